// GetFatTimeOffset over stat, statfs, /proc/self/mountinfo and the
// kernel's zone, each asked through the layer's system-call table.
#include "platform/posix/fat_time_offset.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <sys/vfs.h>

#include <cerrno>
#include <charconv>
#include <sstream>

#include "platform/posix/kernel_calls.h"
#include "platform/posix/path_names.h"
#include "platform/posix/posix_calls.h"
#include "platform/posix/unique_fd.h"
#include "platform/posix/win32_errors.h"

namespace qel::posix {

namespace {

constexpr std::string_view kTimeOffset = "time_offset=";

// The value of the option `name=` among comma-separated `options`.
std::optional<std::string_view> OptionValue(std::string_view options, std::string_view name) {
  while (!options.empty()) {
    const std::size_t comma = options.find(',');
    const std::string_view option = options.substr(0, comma);
    if (option.substr(0, name.size()) == name) return option.substr(name.size());
    if (comma == std::string_view::npos) break;
    options.remove_prefix(comma + 1);
  }
  return std::nullopt;
}

bool HasFlag(std::string_view options, std::string_view flag) {
  const std::optional<std::string_view> rest = OptionValue(options, flag);
  return rest && rest->empty();
}

std::optional<int> TimeOffsetOption(std::string_view options) {
  const std::optional<std::string_view> text = OptionValue(options, kTimeOffset);
  int minutes = 0;
  if (!text || std::from_chars(text->data(), text->data() + text->size(), minutes).ec != std::errc{}) {
    return std::nullopt;
  }
  return minutes;
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

BOOL FailFromErrno() { return Fail(Win32ErrorFromErrno(errno, ERROR_PATH_NOT_FOUND)); }

// The zone the kernel keeps for drivers, set by settimeofday.
bool KernelMinutesWest(int& minutesWest) {
  timeval now{};
  struct timezone zone {};
  if (kernel.gettimeofday(&now, &zone) != 0) return false;
  minutesWest = zone.tz_minuteswest;
  return true;
}

// The card's FAT-family driver; none for other file systems. False when
// the volume does not answer.
bool DriverOf(const std::string& folder, std::optional<FatDriver>& driver) {
  struct statfs fs;
  if (Uninterrupted(kernel.statfs, folder.c_str(), &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case MSDOS_SUPER_MAGIC: driver = FatDriver::kFat; break;
    case EXFAT_SUPER_MAGIC: driver = FatDriver::kExfat; break;
    default: driver = std::nullopt;
  }
  return true;
}

// Reads the whole text of /proc/self/mountinfo; the errno when it cannot be
// read (the mount's options are then unknown, not absent), else 0.
int ReadMountInfo(std::string& text) {
  const UniqueFd file(Uninterrupted(kernel.openat, AT_FDCWD, "/proc/self/mountinfo",
                                    O_RDONLY | O_CLOEXEC, mode_t{0}));
  if (!file.valid()) return errno;
  char buffer[16384];
  for (;;) {
    const ssize_t got = Uninterrupted(kernel.pread, file.get(), buffer, sizeof buffer,
                                      static_cast<off_t>(text.size()));
    if (got < 0) return errno;
    if (got == 0) return 0;
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

int FatTimeOffset(FatDriver driver, std::string_view superOptions, int kernelMinutesWest) {
  if (const std::optional<int> minutes = TimeOffsetOption(superOptions)) return *minutes;
  if (driver == FatDriver::kFat) return HasFlag(superOptions, "tz=UTC") ? 0 : -kernelMinutesWest;
  return HasFlag(superOptions, "sys_tz") ? -kernelMinutesWest : 0;
}

// A line: "36 35 98:0 /root /mount rw,noatime shared:1 - vfat /dev/sdb1
// rw,time_offset=120". Optional fields end at " - "; after it come the
// file system type, the source and the super options.
std::optional<std::string> SuperOptionsOf(std::string_view mountInfo, dev_t device) {
  std::istringstream lines{std::string(mountInfo)};
  const std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string id, parent, numbers;
    if (!(fields >> id >> parent >> numbers) || numbers != wanted) continue;
    const std::size_t separator = line.find(" - ");
    if (separator == std::string::npos) continue;
    std::istringstream tail(line.substr(separator + 3));
    std::string type, source, options;
    if (tail >> type >> source >> options) return options;
  }
  return std::nullopt;
}

BOOL GetFatTimeOffset(LPCWSTR rootPathName, LONG* minutesEast) {
  if (rootPathName == nullptr || minutesEast == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  std::string folder;
  if (!PathToPosix(rootPathName, folder)) return Fail(ERROR_INVALID_NAME);
  struct stat st;
  if (Uninterrupted(kernel.fstatat, AT_FDCWD, folder.c_str(), &st, 0) != 0) return FailFromErrno();
  std::optional<FatDriver> driver;
  if (!DriverOf(folder, driver)) return FailFromErrno();
  if (!driver) return Fail(ERROR_NOT_SUPPORTED);
  std::string mountInfo;
  if (const int error = ReadMountInfo(mountInfo)) {
    return Fail(Win32ErrorFromErrno(error, ERROR_FILE_NOT_FOUND));
  }
  int kernelMinutesWest = 0;
  if (!KernelMinutesWest(kernelMinutesWest)) {
    return Fail(Win32ErrorFromErrno(errno, ERROR_GEN_FAILURE));
  }
  // Without the mount's line the driver's defaults are all there is.
  const std::string options = SuperOptionsOf(mountInfo, st.st_dev).value_or("");
  *minutesEast = FatTimeOffset(*driver, options, kernelMinutesWest);
  return TRUE;
}

}  // namespace qel::posix
