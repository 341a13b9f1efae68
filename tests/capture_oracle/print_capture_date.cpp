// Prints the capture date the reader finds in each file named, one line
// each: "YYYY-MM-DD HH:MM:SS utc=0|1 duration=SECONDS", or "none".
#include <cstdio>

#include "dates_and_checks/capture_date.h"

namespace {

// Borrows an open stream, which the caller must keep open while this is read and then close. The
// size is measured once, at construction.
class FileCaptureBytes : public qel::CaptureBytes {
 public:
  explicit FileCaptureBytes(std::FILE* file) : file_(file) {
    // If seeking or ftell (-1) fails, the size stays 0.
    if (std::fseek(file_, 0, SEEK_END) == 0) {
      const long end = std::ftell(file_);
      size_ = end > 0 ? static_cast<std::uint64_t>(end) : 0;
    }
  }
  std::uint64_t Size() const override { return size_; }
  // Seeks on every call, so reads may come in any order. Near the end the count falls short: 20
  // bytes at offset 90 of a 100-byte file give 10.
  std::size_t Read(std::uint64_t offset, std::size_t length, std::uint8_t* buffer) override {
    if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) return 0;
    return std::fread(buffer, 1, length, file_);
  }

 private:
  std::FILE* file_;
  std::uint64_t size_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    std::FILE* file = std::fopen(argv[i], "rb");
    if (file == nullptr) {
      std::perror(argv[i]);
      // A file that cannot be opened gets no output line, yet the rest still run; "none" leaves
      // the status at 0.
      status = 1;
      continue;
    }
    FileCaptureBytes bytes(file);
    qel::CaptureDate date;
    if (qel::ReadCaptureDate(bytes, date)) {
      std::printf("%04d-%02d-%02d %02d:%02d:%02d utc=%d duration=%u\n", date.year, date.month,
                  date.day, date.hour, date.minute, date.second, date.utc ? 1 : 0,
                  static_cast<unsigned>(date.durationSeconds));
    } else {
      std::printf("none\n");
    }
    std::fclose(file);
  }
  return status;
}
