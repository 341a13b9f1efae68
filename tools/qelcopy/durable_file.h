// Linux: files that are on the drive, and named in their folder, when the
// call that writes them returns, as a record of copies must be before
// anything relies on it.
#pragma once

#include <string>
#include <string_view>

namespace qelcopy {

// Makes the new file `path` (never one that exists) holding `bytes`,
// synced, and syncs its folder. 0, or the errno of the failure (EEXIST
// when the name is taken); a file partly written goes again.
int CreateDurably(const std::string& path, std::string_view bytes);

// Puts `bytes` in place of the file `path`, or makes it, so that a reader
// finds either the old file whole or the new one whole: written beside it
// under a name of its own, synced, renamed over it, and its folder synced.
// 0, or the errno of the failure; `renamed` tells whether the new file
// took the old one's place (only its folder's sync failed).
int ReplaceDurably(const std::string& path, std::string_view bytes, bool& renamed);

// Syncs the entries of `folder`. 0, or the errno of the failure.
int SyncFolder(const std::string& folder);

}  // namespace qelcopy
