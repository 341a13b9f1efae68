// The collector: turns one transfer request into source and destination
// pairs by walking the card.
#pragma once

#include <cstdint>
#include <vector>

#include "dates_and_checks/card_clock.h"
#include "dates_and_checks/date_names.h"
#include "dates_and_checks/destination_volume.h"
#include "enumeration/assigned_destinations.h"
#include "enumeration/capture_dates.h"
#include "enumeration/copy_list.h"
#include "enumeration/destination_folder_namer.h"
#include "enumeration/find_file_base.h"
#include "enumeration/held_listing.h"
#include "platform/folder_identity.h"
#include "platform/notices.h"
#include "qelman.h"

namespace qel {

class DestinationProbes;

class CCorrectFile : public CFindFileBase {
 public:
  CCorrectFile();

  QelTransferResult OnFindFile(const WString& sourceFolder, const WString& destinationFolder,
                               const WIN32_FIND_DATAW& findData, std::int32_t* stopFlag) override;
  // Where each file is probed at its destination (overwrite modes 2 and
  // 3), the probes are told that a listing's files will be, in the order
  // of the listing.
  void OnListingFolder(const WString& sourceFolder, const WString& destinationFolder) override;
  // Where sidecars go with their photo, a listing's files are held until
  // it ends, and placed then (correct_file_groups.cpp).
  QelTransferResult OnListingDone(const WString& sourceFolder,
                                  const WString& destinationFolder) override;
  // The destination folder is never walked, when it lies on the card.
  bool EntersFolder(const WString& sourcePath) override;
  void OnFolderUnreadable(const WString& sourcePath, DWORD error) override;
  void OnEntryUnreadable(const WString& sourcePath, DWORD error) override;

  // How the card's file system keeps its files' times, which the date
  // folders follow. Set before Collect; it holds until set again.
  void SetCardClock(const CardClock& clock) { cardClock_ = clock; }
  // How the destination's file system keeps names and times, which the
  // overwrite rules and the collision check follow. Set before Collect.
  void SetDestinationVolume(const DestinationVolume& volume) { destinationVolume_ = volume; }
  // How files are filed past what TransferOptions hold: the date that
  // names a date folder, the folders' names, sidecars with their photo.
  // Set before Collect; it holds until set again.
  void SetExtras(const QelTransferExtras& extras) { extras_ = extras; }
  // For a host that never set extras, the typeMask bits past the first
  // eight types add nothing, as before those types were known. Set before
  // Collect; it holds until set again.
  void SetFirstTypesOnly(bool firstTypesOnly) { firstTypesOnly_ = firstTypesOnly; }

  // Collects the files of `source` for `destination` as `options` ask.
  // Returns 0, QEL_RESULT_NO_DATE_PATTERN or the walk's result. The list
  // keeps what was collected, also after an early end.
  QelTransferResult Collect(const WString& source, const WString& destination,
                            const TransferOptions& options, IFileSystem& fileSystem,
                            std::int32_t* stopFlag);

  // The upper-case extensions named by the type bits of `typeMask`, in
  // bit order.
  static void BuildExtensionList(std::uint32_t typeMask, std::vector<WString>& extensions);

  const CopyList& copyList() const { return copyList_; }
  const WString& destinationRoot() const { return destinationRoot_; }
  const WString& datePattern() const { return datePattern_; }
  // True when the last Collect met a card folder or entry it could not read.
  bool cardPartlyUnreadable() const { return cardPartlyUnreadable_; }

 private:
  bool UsesDateFolders() const;
  // The folder, with its closing separator, of the card file `findData`
  // (the file in hand, at sourcePath_) of a card folder mirrored as
  // `destinationFolder`; false where its date cannot be named.
  bool DestinationFolderOf(const WString& destinationFolder, const WIN32_FIND_DATAW& findData,
                           WString& folder);
  // Overwrite modes 2 and 3 probe each file's destination.
  bool ProbesEachFile() const;
  // Takes `destinationPath`, whose name starts at `nameStart`, for this
  // file; when another file of this collection already goes there, the
  // first free "<stem> (n)<.ext>" instead, and the answer is true.
  bool AssignDestination(WString& destinationPath, std::size_t nameStart);
  // Places the card file `cardFile`, whose paths are in hand, as the
  // overwrite mode asks: its destination's name starts at `nameStart`.
  // `early`: what a probe of that destination found already, or null.
  void PlaceFile(std::size_t nameStart, const WIN32_FIND_DATAW& cardFile,
                 const HeldListing::Probe* early);
  void AddToCopy(const WIN32_FIND_DATAW& cardFile);
  // Where keep-both mode put a card file.
  enum class Placed { kOwnName, kNewName, kAlreadyThere };
  // Keep-both mode: the first of `destinationPath`, "<stem> (2)<.ext>", ...
  // that neither this collection gave out nor a different file holds, put
  // into `destinationPath`, and whether the card file is there already
  // (platform::ImportedCopyOf has the last word, and tells the host); a
  // card file there already that goes to the copy for the backups' sake
  // is placed under that name.
  Placed KeepBoth(WString& destinationPath, std::size_t nameStart, const WIN32_FIND_DATAW& cardFile,
                  const HeldListing::Probe* early);
  // What holds a destination name, as a probe finds it. An empty file
  // where the card file is not holds no photo (HoldsNoPhoto): the name is
  // the card file's, and its copy replaces the empty file.
  enum class Holder { kNothing, kSameFile, kOtherFile };
  // What holds `candidate`, in the folder whose text has the number
  // `folder` among those this collection gave out. A folder a probe found
  // missing (a new import's day folder) holds nothing for the rest of the
  // collection, without a probe of each of its names: should another
  // program make it meanwhile, the copy of keep-both mode still replaces
  // nothing.
  Holder HolderOf(const WString& candidate, std::uint32_t folder, const WIN32_FIND_DATAW& cardFile,
                  const HeldListing::Probe* early);
  // True when an existing destination is at least as new as the card file,
  // to the precision the destination keeps, and is not an empty file in
  // place of one with data.
  bool DestinationIsNotOlder(const WString& destinationPath, const WIN32_FIND_DATAW& cardFile,
                             const HeldListing::Probe* early) const;
  // What is at `path`: `early`'s answer where there is one, else a probe's.
  DWORD Probe(const WString& path, WIN32_FIND_DATAW& existing,
              const HeldListing::Probe* early) const;

  // Sidecars with their photo (correct_file_groups.cpp).
  bool GroupsSidecars() const { return extras_.sidecars == QEL_SIDECARS_WITH_PHOTO; }
  // Holds a listed file, with the probe of its own destination made while
  // the listing is open.
  QelTransferResult Hold(const WString& sourceFolder, const WString& destinationFolder,
                         const WIN32_FIND_DATAW& findData);
  // Places the next `count` files of the folder listed before, held in
  // placing_; a group where its lead comes.
  void PlaceHeldFiles(std::size_t count);
  // Places held file `file` on its own, as if listed now.
  // `destination`: its name there, which may be memberName_.
  void PlaceHeld(const WString& sourceFolder, std::uint32_t file, WStringView destination);
  void PlaceGroup(const WString& sourceFolder, std::uint32_t group);
  // Puts the paths of held file `member` at `number` of its group in hand;
  // returns what a probe of its destination found already, or null.
  const HeldListing::Probe* GroupPathsOf(const WString& sourceFolder, std::uint32_t member,
                                         unsigned number);
  // True when no destination name of the group at `number` is given out.
  bool GroupNamesFree(unsigned number);
  // Gives out the group's names at `number`; a member whose name another
  // of the group took (names that differ by case only) is placed alone.
  void TakeGroupNames(const WString& sourceFolder, unsigned number);
  // Places `member` on its own, from its name in the group.
  void PlaceMemberAlone(const WString& sourceFolder, std::uint32_t member);
  // Adds the member whose paths are in hand; a name not the card's own is
  // a rename.
  struct Member;
  void AddMemberToCopy(const Member& member);
  // What holds the destination of `member` at `number`; its paths are in
  // hand after.
  Holder MemberHolder(const WString& sourceFolder, std::uint32_t member, unsigned number);
  // Keep-both: whether the group can take `number`, each member's holder
  // found; where the lead is there already, what ImportedCopyOf said.
  bool GroupFitsAt(const WString& sourceFolder, unsigned number,
                   platform::ImportedCopy& leadImported);
  // Keep-both mode for a group: the first number at which no name is
  // given out or holds a different file, or at which the lead is there
  // already (then the whole group stays out).
  void KeepGroupBoth(const WString& sourceFolder);
  // Keep-both: a member of a group whose lead is there already, at the
  // group's `number`.
  void PlaceBesideImportedLead(const WString& sourceFolder, Member& member, unsigned number);
  // Modes 0 to 2 for a group: the first number at which no name is given
  // out; mode 2 leaves the group out where the lead's destination is not
  // older.
  void AssignGroup(const WString& sourceFolder);
  CopyList copyList_;
  // The paths of the file in hand, whose room the next file reuses.
  WString sourcePath_;
  WString destinationPath_;
  WString destinationRoot_;
  TransferOptions options_;
  WString datePattern_;
  AssignedDestinations assigned_;
  // By the number of their text, the destination folders a probe of this
  // collection found missing.
  std::vector<bool> missingFolders_;
  platform::FolderIdentity destinationFolder_;
  bool cardPartlyUnreadable_ = false;
  CardClock cardClock_;
  QelTransferExtras extras_{sizeof(QelTransferExtras), QEL_DATE_MODIFIED, QEL_FOLDER_NAMES_LOCALE,
                            QEL_SIDECARS_APART};
  bool firstTypesOnly_ = false;
  DestinationVolume destinationVolume_;
  DestinationFolderNamer destinationFolders_;
  // Where date folders go by the date each file was taken, while a
  // collection walks; else null, and no file is opened.
  CaptureDates* captureDates_ = nullptr;
  // The probes of each file's destination, while a collection that makes
  // them walks; else null.
  DestinationProbes* probes_ = nullptr;
  // Where sidecars go with their photo: the type filter's own extensions
  // (a sidecar's pass the walk too), the listing held, the one listed
  // before, being placed, and the group in hand, its lead first, with
  // what holds each one's destination.
  std::vector<WString> typeExtensions_;
  HeldListing held_;
  HeldListing placing_;
  WString placingFolder_;
  std::uint32_t placingNext_ = 0;
  struct Member {
    std::uint32_t file;
    Holder holder;
    bool alone;  // placed on its own
  };
  std::vector<Member> members_;
  WString memberName_;
};

}  // namespace qel
