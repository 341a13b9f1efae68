// The day each card file of a collection was taken, for its date folder:
// the file's first bytes read for the date they hold, by the collection
// itself or, on Linux, ahead of it by the threads that examine a card
// folder's listing (file_system_local_posix.cpp). A file whose bytes
// hold none, or cannot be read, has none here, and the collection files
// it by its file time; a failed read is no failure of the transfer, and
// no notice, as a file without a date is none either.
#pragma once

#include <cstdint>

#include "dates_and_checks/capture_date.h"
#include "dates_and_checks/capture_time.h"
#include "dates_and_checks/card_clock.h"
#include "platform/wide_text.h"

namespace qel {

class CaptureDates {
 public:
  // For the files of a card with `clock`. False where today cannot be
  // told: then no file has a day.
  bool Start(const CardClock& clock);
  // The local date and time by which the file at `path`, with the find
  // record `file`, was taken; false where it has none.
  bool DayOf(const WString& path, const WIN32_FIND_DATAW& file, SYSTEMTIME& day);

  // Reads the date the file `file`, opened for reading as `handle` (or
  // INVALID_HANDLE_VALUE), was taken, and closes it: on any thread.
  static bool ReadTaken(HANDLE handle, const WIN32_FIND_DATAW& file, CaptureDate& taken);
  // What was read ahead for the file named `name` (`taken`, or null for no
  // date): the next DayOf of a file of that name takes it in place of a
  // read of its own. It holds until withdrawn or offered anew.
  void Offer(const WCHAR* name, const CaptureDate* taken);
  void WithdrawOffer() { offered_ = false; }

 private:
  CaptureDays days_;
  bool started_ = false;
  bool offered_ = false;
  WString offeredName_;
  bool offeredTaken_ = false;
  CaptureDate offeredDate_;
};

}  // namespace qel
