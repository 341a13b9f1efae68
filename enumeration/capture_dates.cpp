#include "enumeration/capture_dates.h"

#include "dates_and_checks/capture_date.h"
#include "dates_and_checks/card_file_bytes.h"

namespace qel {

bool CaptureDates::Start(const CardClock& clock) {
  started_ = days_.Start(clock);
  return started_;
}

bool CaptureDates::DayOf(const WString& path, const WIN32_FIND_DATAW& file, SYSTEMTIME& day) {
  if (!started_) return false;
  const std::uint64_t size = (std::uint64_t{file.nFileSizeHigh} << 32) | file.nFileSizeLow;
  CardFileBytes bytes(path.c_str(), size, head_);
  CaptureDate taken;
  return bytes.IsOpen() && ReadCaptureDate(bytes, taken) &&
         days_.DayOf(taken, file.ftLastWriteTime, day);
}

}  // namespace qel
