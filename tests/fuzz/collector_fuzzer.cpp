// The collector over a generated card tree, in every folder mode, folder
// naming and overwrite mode. Against a walk of the script of its own, the harness checks:
//   - every card file the filter accepts is placed once, in walk order
//     (in overwrite mode 2 skipped exactly when its destination exists and
//     is not older), and the walk ends in 0, or -12 where it is too deep;
//   - in overwrite mode 3 a name that holds another file is passed over
//     for the next number, each name probed once;
//   - every destination lies below the destination root, with no empty,
//     "." or ".." component;
//   - each destination is the file's own (its mirrored folder, or its date
//     folder, and its name) unless an earlier file of the collection took
//     that one, compared case-insensitively as Windows compares names:
//     then it is the first "<stem> (N)<.ext>", N from 2, that none took.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dates_and_checks/date_names.h"
#include "enumeration/correct_file.h"
#include "enumeration/extension_match.h"
#include "fuzz_check.h"
#include "support/platform_override.h"
#include "support/scripted_file_system.h"

namespace {

using qel::WString;
using qel::test::ScriptedEntry;

constexpr std::uint64_t kTicksPerDay = 864'000'000'000;
constexpr std::uint64_t kMay14Of2013 = 130'130'064'000'000'000;  // 00:00 UTC
constexpr int kMaxEntries = 48;
constexpr int kMaxDepth = 34;  // a little deeper than the walk goes

// Names are made of these, so that case and the type filter both matter.
// Every letter's upper case is in the table of Folded.
const char16_t* const kNamePieces[] = {u"img",    u"IMG",    u"_0001",  u".jpg",   u".JPG",
                                       u".jpeg",  u".png",   u".pdf",   u".",      u" ",
                                       u"(2)",    u" (2)",   u"\u00e9", u"\u00c9", u"\u0434",
                                       u"\u0414", u"\u03c9", u"\u03a9", u"x",      u"DCIM",
                                       u".CR3",   u".Heic"};

std::uint32_t Hash(const WString& text) {
  std::uint32_t hash = 2166136261u;
  for (const char16_t c : text) hash = (hash ^ c) * 16777619u;
  return hash;
}

// Upper case, for the letters the names hold (ASCII, Latin-1, Greek and
// Cyrillic lower case all lie 0x20 above theirs).
WString Folded(WString text) {
  for (char16_t& c : text) {
    const bool lower = (c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) ||
                       (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) || (c >= 0x430 && c <= 0x44F);
    if (lower) c = static_cast<char16_t>(c - 0x20);
  }
  return text;
}

// A card file's last-write time follows from its name: one of three days.
FILETIME CardTime(const WString& name) {
  const std::uint64_t ticks = kMay14Of2013 + Hash(name) % 3 * kTicksPerDay + kTicksPerDay / 2;
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// The scripted card, its files dated by CardTime.
class CardFileSystem : public qel::test::ScriptedFileSystem {
 public:
  HANDLE FindFirst(const WCHAR* pattern, WIN32_FIND_DATAW* findData) override {
    const HANDLE handle = ScriptedFileSystem::FindFirst(pattern, findData);
    if (handle != INVALID_HANDLE_VALUE) Date(*findData);
    return handle;
  }
  BOOL FindNext(HANDLE handle, WIN32_FIND_DATAW* findData) override {
    const BOOL found = ScriptedFileSystem::FindNext(handle, findData);
    if (found) Date(*findData);
    return found;
  }

 private:
  static void Date(WIN32_FIND_DATAW& record) {
    record.ftLastWriteTime = CardTime(record.cFileName);
  }
};

// The destination as overwrite modes 2 and 3 probe it: a path exists
// when its hash says so, and is then older or newer than every card file
// (so never the same file).
struct Probe {
  WString path;
  bool exists;
  bool notOlder;
};
std::vector<Probe> probes;
HANDLE const kProbeHandle = reinterpret_cast<HANDLE>(std::uintptr_t{0x5eed});

HANDLE WINAPI ProbeDestination(LPCWSTR path, LPWIN32_FIND_DATAW findData) {
  const std::uint32_t hash = Hash(Folded(path));
  const bool exists = hash % 3 == 0;
  probes.push_back({path, exists, exists && hash % 2 == 0});
  if (!exists) return INVALID_HANDLE_VALUE;
  *findData = WIN32_FIND_DATAW{};
  const DWORD time = probes.back().notOlder ? 0x7FFFFFFF : 0;
  findData->ftLastWriteTime = FILETIME{time, time};
  return kProbeHandle;
}

BOOL WINAPI CloseProbe(HANDLE handle) { return handle == kProbeHandle; }

// One card file as the walk of the script meets it.
struct CardFile {
  WString sourcePath;
  WString mirrorFolder;  // its folder below the destination root, "" or "\a\b"
  WString name;
};

class CardTree {
 public:
  explicit CardTree(FuzzedDataProvider& data) : data_(data) { AddFolder(u"E:", 0); }

  CardFileSystem fileSystem;
  std::vector<CardFile> files;  // in walk order
  bool tooDeep = false;

 private:
  struct Folder {
    WString path;
    WString mirror;
    int depth;
  };

  WString Name() {
    WString name;
    for (int pieces = data_.ConsumeIntegralInRange(1, 4); pieces > 0; --pieces) {
      name += data_.PickValueInArray(kNamePieces);
    }
    return name;
  }

  // Scripts a folder and, as the walk would, first meets its files, then
  // enters its subfolders.
  void AddFolder(const WString& path, int depth, const WString& mirror = {}) {
    std::vector<ScriptedEntry> entries;
    if (depth > 0 && data_.ConsumeBool()) entries = {{u".", true}, {u"..", true}};
    std::set<WString> names;
    std::vector<Folder> subfolders;
    for (int count = data_.ConsumeIntegralInRange(0, 6); count > 0 && entries_ < kMaxEntries;
         --count) {
      const bool isFolder = depth < kMaxDepth && data_.ConsumeBool();
      const WString name = Name();
      if (name == u"." || name == u".." || !names.insert(name).second) continue;
      ++entries_;
      entries.push_back({name, isFolder});
      if (isFolder) {
        subfolders.push_back({path + u"/" + name, mirror + u"\\" + name, depth + 1});
      } else {
        files.push_back({path + u"/" + name, mirror, name});
      }
    }
    fileSystem.listings[path + u"/*"] = entries;
    for (const Folder& subfolder : subfolders) {
      if (tooDeep) return;
      if (subfolder.depth > qel::kMaxWalkDepth) {
        tooDeep = true;
        return;
      }
      AddFolder(subfolder.path, subfolder.depth, subfolder.mirror);
    }
  }

  FuzzedDataProvider& data_;
  int entries_ = 0;
};

// `path`, whose last component is `name`, with " (number)" before the
// name's extension.
WString Suffixed(const WString& path, const WString& name, int number) {
  const std::size_t dot = name.rfind(u'.');
  const std::size_t stemEnd = dot == WString::npos || dot == 0 ? name.size() : dot;
  const std::string digits = std::to_string(number);
  return path.substr(0, path.size() - name.size()) + name.substr(0, stemEnd) + u" (" +
         WString(digits.begin(), digits.end()) + u")" + name.substr(stemEnd);
}

void CheckBelowRoot(const WString& destination, const WString& root) {
  FUZZ_CHECK(destination.compare(0, root.size() + 1, root + u"\\") == 0);
  std::size_t start = root.size() + 1;
  while (true) {
    const std::size_t end = destination.find(u'\\', start);
    const WString component = destination.substr(start, end - start);
    FUZZ_CHECK(!component.empty() && component != u"." && component != u"..");
    if (end == WString::npos) break;
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("TZ", "UTC", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  TransferOptions options{};
  options.folderMode = provider.ConsumeIntegralInRange<std::uint32_t>(0, 2);
  options.addTodayFolder = provider.ConsumeBool();
  options.overwriteMode = provider.ConsumeIntegralInRange<std::uint32_t>(0, 3);
  options.filterByType = provider.ConsumeBool();
  options.typeMask = provider.PickValueInArray<std::uint32_t>(
      {QEL_TYPE_JPG, QEL_TYPE_JPG | QEL_TYPE_PNG, QEL_TYPE_JPEG | QEL_TYPE_PDF, 0x40,
       QEL_TYPE_RAW | QEL_TYPE_HEIF | QEL_TYPE_JPG});
  const std::uint32_t folderNames = provider.PickValueInArray<std::uint32_t>(
      {QEL_FOLDER_NAMES_LOCALE, QEL_FOLDER_NAMES_ISO, QEL_FOLDER_NAMES_YEAR});
  CardTree card(provider);

  qel::test::PlatformOverride platform;
  platform->FindFirstFileW = &ProbeDestination;
  platform->FindClose = &CloseProbe;
  probes.clear();
  qel::CCorrectFile collector;
  collector.SetExtras(
      {sizeof(QelTransferExtras), QEL_DATE_MODIFIED, folderNames, QEL_SIDECARS_APART});
  std::int32_t stopFlag = 0;
  const QelTransferResult result =
      collector.Collect(u"E:", u"C:\\Photos", options, card.fileSystem, &stopFlag);
  FUZZ_CHECK(result == (card.tooDeep ? QEL_RESULT_FOLDERS_TOO_DEEP : 0));

  std::vector<WString> extensions;
  if (options.filterByType) qel::CCorrectFile::BuildExtensionList(options.typeMask, extensions);
  const WString& root = collector.destinationRoot();
  const bool byDate = options.folderMode != QEL_FOLDERS_MIRROR;
  const bool probed = options.overwriteMode == QEL_OVERWRITE_SKIP_NOT_OLDER;
  const bool keepsBoth = options.overwriteMode == QEL_OVERWRITE_KEEP_BOTH;
  std::set<WString> taken;  // folded
  std::size_t listed = 0;
  qel::CopyList::Iterator entries = collector.copyList().begin();
  std::size_t probe = 0;
  for (const CardFile& file : card.files) {
    if (!extensions.empty() && !qel::MatchesExtension(file.name.c_str(), extensions)) continue;
    const WString own = byDate
                            ? root + u"\\" +
                                  qel::GetFileDateText(CardTime(file.name), collector.datePattern(),
                                                       qel::CardClock{}) +
                                  u"\\" + file.name
                            : root + file.mirrorFolder + u"\\" + file.name;
    WString destination = own;
    for (int number = 2;; ++number) {
      if (taken.count(Folded(destination)) == 0) {
        if (!keepsBoth) break;
        FUZZ_CHECK(probe < probes.size() && probes[probe].path == destination);
        if (!probes[probe++].exists) break;
      }
      destination = Suffixed(own, file.name, number);
    }
    taken.insert(Folded(destination));
    CheckBelowRoot(destination, root);

    bool skipped = false;
    if (probed) {
      FUZZ_CHECK(probe < probes.size() && probes[probe].path == destination);
      skipped = probes[probe++].notOlder;
    }
    if (skipped) continue;
    FUZZ_CHECK(listed < collector.copyList().size());
    const qel::CopyEntry entry = *entries++;
    ++listed;
    FUZZ_CHECK(entry.sourcePath == file.sourcePath);
    FUZZ_CHECK(entry.destinationPath == destination);
  }
  FUZZ_CHECK(listed == collector.copyList().size() && probe == probes.size());
  return 0;
}
