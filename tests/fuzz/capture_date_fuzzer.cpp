// The capture-date reader over any bytes: it ends, keeps its reads within
// their bound, and answers only with calendar dates. Each input is read
// as it is and again with its reads failing past its first bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dates_and_checks/capture_date.h"
#include "fuzz_check.h"
#include "support/recorded_capture_bytes.h"

namespace {

bool IsCalendarDate(const qel::CaptureDate& date) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (date.month < 1 || date.month > 12 || date.year < 1) return false;
  const bool leap = (date.year % 4 == 0 && date.year % 100 != 0) || date.year % 400 == 0;
  const int days = kDays[date.month - 1] + (date.month == 2 && leap ? 1 : 0);
  return date.day >= 1 && date.day <= days && date.hour < 24 && date.minute < 60 &&
         date.second < 60;
}

// Reads that fail once `budget` reads have been answered.
class ShortLivedBytes : public qel::test::RecordedCaptureBytes {
 public:
  ShortLivedBytes(std::string content, int budget)
      : RecordedCaptureBytes(std::move(content)), budget_(budget) {}
  std::size_t Read(std::uint64_t offset, std::size_t length, std::uint8_t* buffer) override {
    const std::size_t count = RecordedCaptureBytes::Read(offset, length, buffer);
    return budget_-- > 0 ? count : 0;
  }

 private:
  int budget_;
};

void Check(qel::test::RecordedCaptureBytes& bytes) {
  qel::CaptureDate date;
  if (qel::ReadCaptureDate(bytes, date)) FUZZ_CHECK(IsCalendarDate(date));
  FUZZ_CHECK(bytes.ReadsKeptTheirBound());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);
  qel::test::RecordedCaptureBytes whole(content);
  Check(whole);
  ShortLivedBytes failing(content, 1);
  Check(failing);
  return 0;
}
