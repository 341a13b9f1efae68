// The journal of copies renamed into place on drives whose renames lose
// the file's times.
//
// fusefat gives a renamed file the time of the rename, so there a copy's
// times are given again after it is renamed over its placeholder
// (part_file.h). A copy killed between the two leaves a whole file under
// its real name, dated at the rename, which a later run would take for
// another photo. So before each such rename the copy appends a short
// record to its folder's journal ".~qel-renames": its temporary name,
// its real name, its size and its times. The journal is opened once a
// run for each folder, written by appends that the kernel keeps after
// the process is killed, and held with a shared lock while runs write to
// it; at the end of the last run it is removed.
//
// A record is written only once the copy is whole, so where a journal
// that nobody holds names a file whose temporary name is gone and which
// has the record's size, that file is the record's copy, renamed but not
// dated: RepairAbandonedRenames gives it its times. Nothing else is ever
// dated: only a record proves what a file is.
//
// Drives with a block device of their own keep the times in a rename:
// the kernel's drivers, and the FUSE drivers over a device (exfat-fuse,
// ntfs-3g; fuse_status.h tells them by their device number). Whether
// another FUSE driver (fusefat, which reads an image file) does is learnt
// from its first rename of a run (LearnRenameKeepsTimes); until then its
// renames are recorded too.
#pragma once

#include <sys/types.h>

#include <time.h>

#include <string>
#include <string_view>

namespace qel::posix {

// While one lives (one for each copy request), copies record their
// renames on drives that may lose the times. When the last of those alive
// at once ends, each journal is removed (its copies are all dated, failed
// or gone) and what was learnt of drives is forgotten.
class RenameJournalRun {
 public:
  RenameJournalRun();
  ~RenameJournalRun();
  RenameJournalRun(const RenameJournalRun&) = delete;
  RenameJournalRun& operator=(const RenameJournalRun&) = delete;
};

// One rename into place, as a journal records it.
struct JournaledRename {
  int folder;                      // open
  const std::string& folderPath;   // its Linux path, which names its journal
  dev_t device;                    // of the copy
  const std::string& part;         // the temporary name
  const std::string& name;         // the real name
  off_t size;
  const timespec* times;           // access and last-write
};

// Before the rename: records it where a run is under way and the drive
// is not known to keep times in a rename. Best effort: a journal that
// cannot be written leaves the copy as it was without one.
void RecordRename(const JournaledRename& rename);
// The recorded rename did not take place, or its name was taken away
// again: its record proves nothing any more.
void RecordRenameUndone(const JournaledRename& rename);
// What a rename on `device` showed: whether the file kept its last-write
// time, where that time was not the time of the rename itself.
void LearnRenameKeepsTimes(dev_t device, bool kept);

// Where `folder` holds a journal that no run holds: gives each file that
// one of its records proves a renamed but undated copy the record's
// times, then removes the journal. Best effort. True when there was one.
bool RepairAbandonedRenames(int folder);

// Whether `name` is a journal's.
bool IsRenameJournalName(std::string_view name);

}  // namespace qel::posix
