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
#include "platform/folder_identity.h"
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

  // Collects the files of `source` for `destination` as `options` ask.
  // Returns 0, QEL_RESULT_NO_DATE_PATTERN or the walk's result. The list
  // keeps what was collected, also after an early end.
  QelTransferResult Collect(const WString& source, const WString& destination,
                            const TransferOptions& options, IFileSystem& fileSystem,
                            std::int32_t* stopFlag);

  // The upper-case extensions named by the type bits of `typeMask`.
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
  // Where keep-both mode put a card file.
  enum class Placed { kOwnName, kNewName, kAlreadyThere };
  // Keep-both mode: the first of `destinationPath`, "<stem> (2)<.ext>", ...
  // that neither this collection gave out nor a different file holds, put
  // into `destinationPath`, and whether the card file is there already
  // (platform::ImportedCopyOf has the last word, and tells the host); a
  // card file there already that goes to the copy for the backups' sake
  // is placed under that name.
  Placed KeepBoth(WString& destinationPath, std::size_t nameStart, const WIN32_FIND_DATAW& cardFile);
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
  Holder HolderOf(const WString& candidate, std::uint32_t folder, const WIN32_FIND_DATAW& cardFile);
  // True when an existing destination is at least as new as the card file,
  // to the precision the destination keeps, and is not an empty file in
  // place of one with data.
  bool DestinationIsNotOlder(const WString& destinationPath, const WIN32_FIND_DATAW& cardFile) const;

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
  DestinationVolume destinationVolume_;
  DestinationFolderNamer destinationFolders_;
  // Where date folders go by the date each file was taken, while a
  // collection walks; else null, and no file is opened.
  CaptureDates* captureDates_ = nullptr;
  // The probes of each file's destination, while a collection that makes
  // them walks; else null.
  DestinationProbes* probes_ = nullptr;
};

}  // namespace qel
