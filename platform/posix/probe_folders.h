// The folders of a run of single-path lookups made close together, as a
// collection's probes of existing destination files are: open where the
// lookups come back to them, for as long as the object lives, so that a
// folder replaced after it is never reached through what was kept of the
// old one.
//
// Each name of an open folder is looked up relative to the folder's
// descriptor, which spares the kernel the walk of the whole path for every
// file. A folder probed only once in a while (a card of many days in no
// order sends nearly every file to another day folder) is not worth a
// descriptor: its names are looked up by the whole path, one call where an
// open, a lookup and a close make three; until a name of it is not found,
// when one open tells whether the folder itself is there (ERROR_PATH_NOT_FOUND
// where it is not). Each folder's text is converted once. A folder that
// could not be opened is remembered as such for the names that follow in
// it.
//
// A card of many days sends its first import into as many new day folders,
// each found missing by a failed stat and a failed open. Once a few
// folders of one parent were found so, the parent is listed (names only,
// one read of the folder), and a folder of it that the listing lacks is
// missing without a call of its own. Only names of digits are taken as
// missing on the listing's word, as no file system spells them in another
// case (a date folder's are such). Like an open folder, the listing holds
// while the object lives: a folder another program makes meanwhile is
// found missing, as a folder found missing by a probe stays missing.
//
// An answer of Stat made ahead, elsewhere, may be offered: the lookup of
// that name in that folder that comes next takes it, as made a moment
// earlier, without a call of its own.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/kept_texts.h"
#include "platform/wide_text.h"
#include "platform/win32_headers.h"

namespace qel::platform {

class ProbeFolders {
 public:
  // The caller's.
  ProbeFolders();
  // One that serves one thread of a listing at a time, which keeps fewer
  // folders open.
  struct ForListingThread {};
  explicit ProbeFolders(ForListingThread);
  ~ProbeFolders();
  ProbeFolders(const ProbeFolders&) = delete;
  ProbeFolders& operator=(const ProbeFolders&) = delete;

  // Status, as stat gives it, of the entry `name` (a Linux name) of
  // `folder`, the library's text of a folder up to and with its last
  // separator. ERROR_SUCCESS, ERROR_INVALID_NAME for a folder text that
  // names no Linux path or holds a wildcard, or the error of the open or
  // the stat, as FindFirstFileW gives it. With `folderPath`, that is set
  // to the folder's Linux path, with its closing separator, which lives as
  // long as this.
  DWORD Stat(std::u16string_view folder, const std::string& name, struct stat& status,
             const std::string** folderPath = nullptr);

  // The answer of Stat of `name` in the folder of the Linux path `folder`
  // (which outlives the offer), made ahead of the probe. It answers the
  // next probe if that is of `name` in `folder`, and no other.
  void OfferProbe(const std::string& folder, const std::string& name, DWORD error,
                  const struct stat& status);
  void WithdrawOffer() { offer_.valid = false; }
  // The probes made so far.
  std::uint64_t probes() const { return probes_; }

 private:
  // A folder whose folders were found missing, and what a listing of it
  // told.
  struct Parent {
    enum class Listing { kNone, kRead, kUnreadable } listing = Listing::kNone;
    std::uint32_t missingFound = 0;        // its folders found missing by an open
    std::unordered_set<std::string> names;  // its entries, once read
  };

  struct Folder {
    std::string path;      // the Linux path, with its closing separator
    bool named;            // false when the text names no Linux path or holds a wildcard
    int descriptor;        // -1 while not open
    DWORD openError;       // why its open failed, or ERROR_SUCCESS
    std::uint64_t probed;  // the number of its last probe; 0 for none yet
    Parent* parent;        // where its last name is one of digits, else null
  };

  Folder& FolderOf(std::u16string_view folder);
  void Open(Folder& folder);
  // Sets `parent` of a folder just added.
  void FindParent(Folder& folder);
  // True when the parent's listing lacks the folder.
  static bool ListedAsMissing(const Folder& folder);
  static void List(const std::string& path, Parent& parent);

  const std::size_t maxOpenFolders_;
  // By their texts, which folderTexts_ keeps; the elements stay in place
  // as the table grows.
  KeptTexts folderTexts_;
  TextViewMap<Folder> folders_;
  // By their Linux paths, with the closing separator; and the one found
  // last, which the next new folder nearly always shares.
  std::unordered_map<std::string, Parent> parents_;
  std::pair<const std::string, Parent>* lastParent_ = nullptr;
  std::vector<Folder*> open_;
  std::uint64_t probes_ = 0;
  struct Offer {
    bool valid = false;
    const std::string* folder = nullptr;
    std::string name;
    DWORD error = ERROR_SUCCESS;
    struct stat status;
  };
  Offer offer_;
  std::string path_;    // a whole path being looked up
};

}  // namespace qel::platform
