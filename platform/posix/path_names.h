// Names and paths between Linux and the library's UTF-16.
//
// Linux names are bytes and may hold characters that Windows paths cannot
// (\ : * ? " < > | and control characters) or bytes that are not UTF-8.
// Such a name must still be listed, joined into paths and found again, and
// must never act as a separator or as the "*" that splits the shell's
// lists. So, as SMB servers do:
//   - each of those characters becomes the private-use code point
//     U+F000 + its value, its stand-in;
//   - each byte that is not part of valid UTF-8 becomes U+DC80 + (byte - 0x80),
//     an unpaired low surrogate that no valid text holds;
//   - so does each byte of a character that really lies in the stand-ins'
//     block U+F000..U+F0FF, so that no name reads as a stand-in.
// Both map back to the original byte wherever a wide path goes to the OS.
// So every name (bytes without "/" and NUL) comes back byte for byte, and
// no two names are ever one library name.
#pragma once

#include <string>
#include <string_view>

namespace qel::posix {

// UTF-8 with every undecodable byte escaped to U+DC80..U+DCFF, and back.
// Encoding turns an escaped byte into itself again; any other unpaired
// surrogate becomes `replacement` and sets `usedReplacement`.
std::u16string DecodeUtf8Escaped(std::string_view bytes);
std::string EncodeUtf8Escaped(std::u16string_view text, char replacement = '?',
                              bool* usedReplacement = nullptr);

// One Linux file name (no "/") as the library sees it. The second form
// writes it and its NUL into `text`, of `capacity` units, and answers
// false, with `text` undefined, when they do not fit.
std::u16string NameFromPosix(std::string_view name);
bool NameFromPosix(std::string_view name, char16_t* text, std::size_t capacity);

// A library path, with "\" and "/" both separating components, as a Linux
// path with "/" only and every mapped character back to its byte.
// False for text that holds an unpaired surrogate other than an escaped
// byte: no Linux name corresponds to it.
bool PathToPosix(std::u16string_view path, std::string& posixPath);

// True when `text` holds a wildcard, "*" or "?": in a library path these
// are never a name's own characters, which arrive as their stand-ins.
bool HasWildcard(std::u16string_view text);

// What a pass over `path` tells. It is plain when it holds no surrogate
// and no character of the stand-ins' block: then DecodeUtf8Escaped of its
// Linux path is `path` itself with each "\" made "/", and a host's form of
// it needs no UTF-8 on the way.
struct PathShape {
  bool plain = true;
  bool backslash = false;  // it holds a "\"
};

// Writes `path` into `out`, which has room for its units, with "/" for
// each "\", and tells its shape, in the same pass: a plain path's host
// form, made as it is looked at.
PathShape CopyWithSlashes(std::u16string_view path, char16_t* out);

}  // namespace qel::posix
