// GetFatTimeOffset over stat, statfs, /proc/self/mountinfo and the
// kernel's zone.
#include "platform/posix/fat_time_offset.h"

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/posix/path_names.h"
#include "platform/posix/posix_calls.h"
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

// The zone the kernel keeps for drivers, set by settimeofday. The system
// call itself: the C library's gettimeofday may report zeros in its place.
int KernelMinutesWest() {
  timeval now{};
  struct timezone zone {};
  syscall(SYS_gettimeofday, &now, &zone);
  return zone.tz_minuteswest;
}

std::optional<FatDriver> DriverOf(const std::string& folder) {
  struct statfs fs;
  if (statfs(folder.c_str(), &fs) != 0) return std::nullopt;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case MSDOS_SUPER_MAGIC: return FatDriver::kFat;
    case EXFAT_SUPER_MAGIC: return FatDriver::kExfat;
    default: return std::nullopt;
  }
}

std::string MountInfo() {
  std::ifstream file("/proc/self/mountinfo");
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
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
  if (stat(folder.c_str(), &st) != 0) return Fail(Win32ErrorFromErrno(errno, ERROR_PATH_NOT_FOUND));
  const std::optional<FatDriver> driver = DriverOf(folder);
  if (!driver) return Fail(ERROR_NOT_SUPPORTED);
  // Without the mount's line the driver's defaults are all there is.
  const std::string options = SuperOptionsOf(MountInfo(), st.st_dev).value_or("");
  *minutesEast = FatTimeOffset(*driver, options, KernelMinutesWest());
  return TRUE;
}

}  // namespace qel::posix
