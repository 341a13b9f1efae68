#include "platform/posix/path_names.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "platform/posix/unit_lanes.h"

namespace qel::posix {

namespace {

constexpr char16_t kEscapedByteBase = 0xDC00;   // + byte (0x80..0xFF)
constexpr char16_t kMappedCharBase = 0xF000;    // + character (0x01..0x7F)

// The ASCII characters Windows paths cannot hold in a name: the controls
// and these. A table, as every unit of every name is looked up.
constexpr char kUnholdable[] = {'\\', ':', '*', '?', '"', '<', '>', '|'};
constexpr char16_t kFirstPrintable = 0x20;
struct MappedAscii {
  bool mapped[0x80] = {};
  constexpr MappedAscii() {
    for (int c = 0x01; c < kFirstPrintable; ++c) mapped[c] = true;
    for (const char c : kUnholdable) mapped[static_cast<int>(c)] = true;
  }
};
constexpr MappedAscii kMappedAscii;

// Each lane all ones where `lanes` may hold one of kUnholdable, in three
// compares for all eight: " and * are the units whose bit 0x08 set makes
// "*", \ and | those whose bit 0x20 set makes "|", and : < > ? lie in
// 0x3A..0x3F, with ; and = (which are seldom in a name, and then take the
// way unit by unit).
UnitLanes MaybeUnholdable(const UnitLanes& lanes) {
  return LanesEqual(lanes | Splat(0x08), u'*') | LanesEqual(lanes | Splat(0x20), u'|') |
         LanesBelow(lanes - Splat(u':'), 6);
}

bool IsMappedChar(char32_t c) { return c < 0x80 && kMappedAscii.mapped[c]; }

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Length of the valid UTF-8 sequence at `s[i]`, or 0 when it is not one.
std::size_t ValidSequenceLength(std::string_view s, std::size_t i, char32_t& codePoint) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t length;
  char32_t minimum;
  if (b0 < 0x80) {
    codePoint = b0;
    return 1;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2; codePoint = b0 & 0x1F; minimum = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3; codePoint = b0 & 0x0F; minimum = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4; codePoint = b0 & 0x07; minimum = 0x10000;
  } else {
    return 0;
  }
  if (i + length > s.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (!IsContinuation(b)) return 0;
    codePoint = (codePoint << 6) | (b & 0x3F);
  }
  const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
  if (codePoint < minimum || codePoint > 0x10FFFF || surrogate) return 0;
  return length;
}

void AppendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Walks UTF-16 text code point by code point. An unpaired surrogate is
// delivered as itself (`isLoneSurrogate` set).
template <typename Visit>
void ForEachCodePoint(std::u16string_view text, Visit visit) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    const bool high = u >= 0xD800 && u <= 0xDBFF;
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      visit(0x10000 + ((char32_t{u} - 0xD800) << 10) + (text[i + 1] - 0xDC00), false);
      ++i;
    } else {
      visit(char32_t{u}, u >= 0xD800 && u <= 0xDFFF);
    }
  }
}

// Names and paths are ASCII nearly always, and ASCII maps unit for byte
// either way; every walked file and every probe passes here. Fills `out`
// with `map` of each unit of `text` and answers true, or answers false at
// the first unit that is not ASCII.
template <typename Text, typename Out, typename Map>
bool MapAscii(Text text, Out& out, Map map) {
  out.resize(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto unit = static_cast<std::make_unsigned_t<typename Text::value_type>>(text[i]);
    if (unit >= 0x80) return false;
    out[i] = static_cast<typename Out::value_type>(map(char32_t{unit}));
  }
  return true;
}

void AppendEscapedBytes(std::u16string& out, std::string_view bytes) {
  for (const char b : bytes) {
    out.push_back(static_cast<char16_t>(kEscapedByteBase + static_cast<unsigned char>(b)));
  }
}

// The stand-ins' block. A name that really holds one of these characters
// has its bytes escaped instead, so that it cannot meet the name whose
// character the stand-in maps.
bool IsInStandInBlock(char32_t c) { return c >= kMappedCharBase && c <= kMappedCharBase + 0xFF; }

// A name's character as the library holds it: its stand-in where Windows
// paths cannot hold it.
char32_t NameCharacter(char32_t c) { return IsMappedChar(c) ? kMappedCharBase + c : c; }

// UTF-8 to UTF-16 with every undecodable byte escaped. For a name
// (`asName`) the characters Windows paths cannot hold become their
// stand-ins and real characters of the stand-ins' block are escaped too.
void Decode(std::string_view bytes, bool asName, std::u16string& out) {
  if (MapAscii(bytes, out, [asName](char32_t c) { return asName ? NameCharacter(c) : c; })) {
    return;
  }
  out.clear();
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t c;
    const std::size_t length = ValidSequenceLength(bytes, i, c);
    if (length == 0) {
      AppendEscapedBytes(out, bytes.substr(i, 1));
      ++i;
      continue;
    }
    if (asName && IsInStandInBlock(c)) {
      AppendEscapedBytes(out, bytes.substr(i, length));
    } else {
      AppendUtf16(out, asName ? NameCharacter(c) : c);
    }
    i += length;
  }
}

bool IsEscapedByte(char32_t c) { return c >= kEscapedByteBase + 0x80 && c <= kEscapedByteBase + 0xFF; }

}  // namespace

std::u16string DecodeUtf8Escaped(std::string_view bytes) {
  std::u16string text;
  Decode(bytes, false, text);
  return text;
}

std::string EncodeUtf8Escaped(std::u16string_view text, char replacement, bool* usedReplacement) {
  std::string out;
  out.reserve(text.size());
  bool replaced = false;
  ForEachCodePoint(text, [&](char32_t c, bool loneSurrogate) {
    if (IsEscapedByte(c)) {
      out.push_back(static_cast<char>(c - kEscapedByteBase));
    } else if (loneSurrogate) {
      out.push_back(replacement);
      replaced = true;
    } else {
      AppendUtf8(out, c);
    }
  });
  if (usedReplacement) *usedReplacement = replaced;
  return out;
}

std::u16string NameFromPosix(std::string_view name) {
  std::u16string text;
  Decode(name, true, text);
  return text;
}

namespace {

// A caller's buffer as the output of MapAscii, which sizes it first.
struct BufferText {
  using value_type = char16_t;
  char16_t* data;
  std::size_t size = 0;
  void resize(std::size_t units) { size = units; }
  char16_t& operator[](std::size_t i) { return data[i]; }
};

// A name of printable ASCII that Windows paths can hold (nearly every
// one) is its bytes as units: looked at and written eight bytes at a
// time, the last eight overlapping the ones before. False, with `text`
// undefined, for any other name and for one shorter than eight bytes.
bool PlainAsciiName(std::string_view name, char16_t* text) {
  if (name.size() < kLaneCount) return false;
  UnitLanes other{};
  const auto widen = [&](std::size_t at) {
    const UnitLanes lanes = LoadWidenedBytes(name.data() + at);
    other |= LanesBelow(lanes, kFirstPrintable) | LanesAtLeast(lanes, 0x80) | MaybeUnholdable(lanes);
    StoreLanes(lanes, text + at);
  };
  for (std::size_t i = 0; i + kLaneCount < name.size(); i += kLaneCount) widen(i);
  widen(name.size() - kLaneCount);
  return !AnyLane(other);
}

}  // namespace

bool NameFromPosix(std::string_view name, char16_t* text, std::size_t capacity) {
  BufferText buffer{text};
  if (name.size() < capacity &&
      (PlainAsciiName(name, text) || MapAscii(name, buffer, NameCharacter))) {
    text[name.size()] = 0;
    return true;
  }
  const std::u16string decoded = NameFromPosix(name);
  if (decoded.size() >= capacity) return false;
  std::copy(decoded.begin(), decoded.end(), text);
  text[decoded.size()] = 0;
  return true;
}

namespace {

// Eight units with "/" for each "\", where `isBackslash` is all ones.
UnitLanes WithSlashes(const UnitLanes& lanes, const UnitLanes& isBackslash) {
  constexpr char16_t kSlashXorBackslash = u'/' ^ u'\\';
  return lanes ^ (isBackslash & Splat(kSlashXorBackslash));
}

// An ASCII path (nearly every one) is its units as bytes with "/" for
// each "\": made eight units at a time, the last eight overlapping the
// ones before. False, with `posixPath` undefined, for any other path.
bool AsciiPathToPosix(std::u16string_view path, std::string& posixPath) {
  const auto slash = [](char32_t c) { return c == u'\\' ? char32_t{u'/'} : c; };
  if (path.size() < kLaneCount) return MapAscii(path, posixPath, slash);
  posixPath.resize(path.size());
  UnitLanes above{};
  const auto narrow = [&](std::size_t at) {
    const UnitLanes lanes = LoadLanes(path.data() + at);
    above |= LanesAtLeast(lanes, 0x80);
    StoreLowBytes(WithSlashes(lanes, LanesEqual(lanes, u'\\')), posixPath.data() + at);
  };
  for (std::size_t i = 0; i + kLaneCount < path.size(); i += kLaneCount) narrow(i);
  narrow(path.size() - kLaneCount);
  return !AnyLane(above);
}

}  // namespace

bool PathToPosix(std::u16string_view path, std::string& posixPath) {
  if (AsciiPathToPosix(path, posixPath)) return true;
  posixPath.clear();
  posixPath.reserve(path.size());
  bool valid = true;
  ForEachCodePoint(path, [&](char32_t c, bool loneSurrogate) {
    if (c == u'\\' || c == u'/') {
      posixPath.push_back('/');
    } else if (c > kMappedCharBase && c < kMappedCharBase + 0x80 && IsMappedChar(c - kMappedCharBase)) {
      posixPath.push_back(static_cast<char>(c - kMappedCharBase));
    } else if (IsEscapedByte(c)) {
      posixPath.push_back(static_cast<char>(c - kEscapedByteBase));
    } else if (loneSurrogate) {
      valid = false;
    } else {
      AppendUtf8(posixPath, c);
    }
  });
  return valid;
}

namespace {

// The first unit that may make a path other than plain.
constexpr char16_t kFirstHigh = 0xD800;

// Whether `path`, of eight units or more, holds a unit of kFirstHigh or
// above: eight at a time, the last eight overlapping the ones before.
bool HoldsHighUnit(std::u16string_view path) {
  UnitLanes high{};
  const auto gather = [&](std::size_t at) { high |= LanesAtLeast(LoadLanes(path.data() + at), kFirstHigh); };
  for (std::size_t i = 0; i + kLaneCount < path.size(); i += kLaneCount) gather(i);
  gather(path.size() - kLaneCount);
  return AnyLane(high);
}

void NoteUnit(char16_t unit, PathShape& shape) {
  if (unit == u'\\') {
    shape.backslash = true;
  } else if (unit >= kFirstHigh && (unit <= 0xDFFF || IsInStandInBlock(unit))) {
    shape.plain = false;
  }
}

}  // namespace

bool HasWildcard(std::u16string_view text) {
  if (text.size() < kLaneCount) {
    return text.find_first_of(u"*?") != std::u16string_view::npos;
  }
  // Eight units at a time, the last eight overlapping the block before.
  const auto holds = [&](std::size_t at) {
    const UnitLanes lanes = LoadLanes(text.data() + at);
    return AnyLane(LanesEqual(lanes, u'*') | LanesEqual(lanes, u'?'));
  };
  for (std::size_t i = 0; i + kLaneCount < text.size(); i += kLaneCount) {
    if (holds(i)) return true;
  }
  return holds(text.size() - kLaneCount);
}

PathShape CopyWithSlashes(std::u16string_view path, char16_t* out) {
  PathShape shape;
  if (path.size() < kLaneCount) {
    std::replace_copy(path.begin(), path.end(), out, u'\\', u'/');
    for (const char16_t unit : path) NoteUnit(unit, shape);
    return shape;
  }
  // One pass, eight units at a time and without a branch: each block is
  // written with its "\"s made "/", and the "\"s and the or of all units
  // are gathered over the whole path. The last eight units overlap the
  // block before them, which they write again as it was. Only where that
  // or reaches 0xD800 (never for ASCII) is the path looked at again for a
  // unit that does, and only a path that holds one (few do) unit by unit.
  UnitLanes backslashes{};
  UnitLanes units{};
  const auto copy = [&](std::size_t at) {
    const UnitLanes lanes = LoadLanes(path.data() + at);
    const UnitLanes isBackslash = LanesEqual(lanes, u'\\');
    backslashes |= isBackslash;
    units |= lanes;
    StoreLanes(WithSlashes(lanes, isBackslash), out + at);
  };
  for (std::size_t i = 0; i + kLaneCount < path.size(); i += kLaneCount) copy(i);
  copy(path.size() - kLaneCount);
  shape.backslash = AnyLane(backslashes);
  if (AnyLane(LanesAtLeast(units, kFirstHigh)) && HoldsHighUnit(path)) {
    for (const char16_t unit : path) NoteUnit(unit, shape);
  }
  return shape;
}

}  // namespace qel::posix
