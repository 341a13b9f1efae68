// What a probe scope (platform/probe_scope.h) keeps on Linux: the folders
// of its finds, open where the finds come back to them.
//
// FindFirstFileW of a path without wildcards, inside a scope, looks each
// further name of an open folder up relative to the folder's descriptor,
// which spares the kernel the walk of the whole path for every file. A
// folder probed only once in a while (a card of many days in no order
// sends nearly every file to another day folder) is not worth a
// descriptor: its names are looked up by the whole path, one call where an
// open, a lookup and a close make three; until a name of it is not found,
// when one open tells whether the folder itself is there (ERROR_PATH_NOT_FOUND
// where it is not). Each folder's text is converted once a scope. A folder
// that could not be opened is remembered as such for the names that
// follow in it.
//
// A card of many days sends its first import into as many new day folders,
// each found missing by a failed stat and a failed open. Once a few
// folders of one parent were found so, the parent is listed (names only,
// one read of the folder), and a folder of it that the listing lacks is
// missing without a call of its own. Only names of digits are taken as
// missing on the listing's word, as no file system spells them in another
// case (a date folder's are such). Like an open folder, the listing holds
// for the scope: a folder another program makes meanwhile is found
// missing, as a folder found missing by a probe stays missing.
//
// A listing of a card folder whose files the caller probes by name, as
// ProbeScope::ExpectProbes announced, has each file looked up where the
// scope's namer puts it (its mirrored folder, its date folder) on the
// threads that examine the listing (listing_read_ahead.h), each with a
// ProbeFolders of its own (probes_ahead.h), and offers the scope each
// entry's answer as it hands the entry over: the probe of that name in
// that folder that comes next takes it, as made a moment earlier, without
// a call of its own.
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
#include "platform/probe_scope.h"
#include "platform/wide_text.h"
#include "platform/win32_headers.h"

namespace qel::platform {

class ProbesAhead;

class ProbeFolders {
 public:
  // A scope's, the innermost of its thread while it lives.
  explicit ProbeFolders(MakeProbedFolderNamer makeNamer);
  // One that serves one thread of a listing at a time, for a scope.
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

  // Those of the innermost scope of this thread, or null.
  static ProbeFolders* Current();

  // As ProbeScope::ExpectProbes says.
  void ExpectProbes(std::u16string_view cardFolder, std::u16string_view destinationFolder);
  // The destination folder that ExpectProbes named for a listing of
  // `listedFolder` (a Linux path), where this scope can probe ahead for
  // it; else null.
  const std::u16string* ExpectedDestinationFor(std::string_view listedFolder) const;
  // The probes made ahead by a listing's thread `slot`: made at the first
  // call, on this scope's thread, and kept for the scope, so that what
  // they learnt of the destination's folders holds from listing to
  // listing.
  ProbesAhead& AheadFor(std::size_t slot);
  // The answer of Stat of `name` in the folder of the Linux path `folder`
  // (which outlives the offer), made ahead of the probe. It answers the
  // next probe if that is of `name` in `folder`, and no other.
  void OfferProbe(const std::string& folder, const std::string& name, DWORD error,
                  const struct stat& status);
  void WithdrawOffer() { offer_.valid = false; }
  // The probes made in this scope so far.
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

  // False for one that serves a listing's threads, which is no scope.
  const bool threadScope_;
  ProbeFolders* outer_ = nullptr;
  std::size_t maxOpenFolders_;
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
  MakeProbedFolderNamer makeNamer_;
  std::vector<std::unique_ptr<ProbesAhead>> ahead_;
  // The card folder ExpectProbes named last, as a Linux path without its
  // closing separator, and its destination folder's text.
  std::string expectedCardFolder_;
  std::u16string expectedDestination_;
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
