/*
 * Gives the day of a card file from its capture date, by the clock handed to Start, without which
 * DayOf fails. A date offered beforehand spares DayOf from opening the file.
 */
#include "enumeration/capture_dates.h"

#include "dates_and_checks/capture_date.h"
#include "dates_and_checks/card_file_bytes.h"

namespace qel {

bool CaptureDates::Start(const CardClock& clock) {
  started_ = days_.Start(clock);
  return started_;
}

namespace {

std::uint64_t SizeOf(const WIN32_FIND_DATAW& file) {
  return (std::uint64_t{file.nFileSizeHigh} << 32) | file.nFileSizeLow;
}

bool ReadFrom(CardFileBytes& bytes, CaptureDate& taken) {
  return bytes.IsOpen() && ReadCaptureDate(bytes, taken);
}

}  // namespace

bool CaptureDates::ReadTaken(HANDLE handle, const WIN32_FIND_DATAW& file, CaptureDate& taken) {
  CardFileBytes bytes(handle, SizeOf(file));
  return ReadFrom(bytes, taken);
}

void CaptureDates::Offer(const WCHAR* name, const CaptureDate* taken) {
  offered_ = true;
  offeredName_.assign(name);
  offeredTaken_ = taken != nullptr;
  if (taken != nullptr) offeredDate_ = *taken;
}

bool CaptureDates::DayOf(const WString& path, const WIN32_FIND_DATAW& file, SYSTEMTIME& day) {
  if (!started_) return false;
  CaptureDate taken;
  // The offer is matched by the file's name alone, without its folder, and serves one call; an
  // offer without a date fails at once, with no read of the file. An offer for another name stays
  // until it is matched or replaced.
  if (offered_ && offeredName_ == file.cFileName) {
    offered_ = false;
    if (!offeredTaken_) return false;
    taken = offeredDate_;
  } else {
    CardFileBytes bytes(path.c_str(), SizeOf(file));
    if (!ReadFrom(bytes, taken)) return false;
  }
  return days_.DayOf(taken, file.ftLastWriteTime, day);
}

}  // namespace qel
