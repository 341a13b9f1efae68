/*
 * Copies a card onto an ext4 image on a loop device and limits how fast one cgroup may read from
 * that device. The constructor makes the image first, since the limit needs its device, and leaves
 * an error text at the first step that fails. Only processes in the group are slowed, so a command
 * has to be started through the wrapped argument list. The destructor goes by which members were
 * filled in, and so also cleans up after a half-made card.
 */
#include "throttled_card.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace bench {

namespace {

// Runs a shell command; true when it succeeded.
bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string Quote(const std::string& text) { return "'" + text + "'"; }

// Writes `text` into a control file; true when the kernel took it.
bool WriteControl(const std::string& path, const std::string& text) {
  // The flush makes the write happen here, so a refusal by the kernel shows in the stream's state.
  std::ofstream file(path);
  file << text << std::flush;
  return static_cast<bool>(file);
}

bool OffersIo(const std::string& controllers) {
  std::ifstream file(controllers);
  for (std::string name; file >> name;) {
    if (name == "io") return true;
  }
  return false;
}

}  // namespace

ThrottledCard::ThrottledCard(const std::string& work, const Card& card,
                             std::uint64_t bytesPerSecond)
    : work_(work + "/throttled-drive"), image_(work_ + "/card.img"), mount_(work_ + "/mnt") {
  if (geteuid() != 0) {
    Fail("needs root (a loop device and a cgroup)");
    return;
  }
  if (Make(card)) Limit(bytesPerSecond);
}

ThrottledCard::~ThrottledCard() {
  // A cgroup's folder goes by rmdir, control files included, but only once no process is left in
  // it.
  if (!group_.empty()) rmdir(group_.c_str());
  if (!device_.empty()) {
    Shell("umount " + Quote(mount_) + " 2>/dev/null; losetup -d " + Quote(device_));
  }
  std::filesystem::remove_all(work_);
}

bool ThrottledCard::Fail(const std::string& what) {
  error_ = what;
  return false;
}

bool ThrottledCard::Make(const Card& card) {
  std::filesystem::remove_all(work_);
  std::filesystem::create_directories(mount_);
  // Whole MiB, as a loop device takes whole sectors.
  const std::uint64_t imageMiB = (card.bytes + card.bytes / 4) / (1 << 20) + 64;
  // A card of 400 MiB gets 400 + 100 + 64 = 564 MiB.
  const std::uint64_t imageBytes = imageMiB << 20;
  if (!Shell("truncate -s " + std::to_string(imageBytes) + " " + Quote(image_))) {
    return Fail("cannot make the image");
  }
  const std::string deviceFile = work_ + "/device";
  if (!Shell("losetup -f --show " + Quote(image_) + " >" + Quote(deviceFile))) {
    return Fail("no loop device");
  }
  std::ifstream(deviceFile) >> device_;
  if (!Shell("mkfs.ext4 -q " + Quote(device_) + " && mount " + Quote(device_) + " " +
             Quote(mount_) + " && cp -a " + Quote(card.root) + " " + Quote(mount_ + "/card") +
             " && sync -f " + Quote(mount_))) {
    return Fail("cannot make the card's file system");
  }
  card_ = Card{mount_ + "/card", card.files, card.bytes};
  return true;
}

bool ThrottledCard::Limit(std::uint64_t bytesPerSecond) {
  struct stat device;
  if (stat(device_.c_str(), &device) != 0) return Fail("cannot stat " + device_);
  // Both controllers name a device by its numbers, such as 7:3 for loop3; st_rdev is the device
  // the node stands for, not the one holding the node.
  const std::string number =
      std::to_string(major(device.st_rdev)) + ":" + std::to_string(minor(device.st_rdev));
  const std::string rate = std::to_string(bytesPerSecond);
  if (OffersIo("/sys/fs/cgroup/cgroup.controllers")) {
    group_ = "/sys/fs/cgroup/qel_bench_card";
    controller_ = "cgroup v2 io.max";
    mkdir(group_.c_str(), 0755);
    // A child group has io.max only when its parent passes the io controller down.
    WriteControl("/sys/fs/cgroup/cgroup.subtree_control", "+io");
    if (!WriteControl(group_ + "/io.max", number + " rbps=" + rate)) return Fail("io.max refused");
    return true;
  }
  if (std::filesystem::exists("/sys/fs/cgroup/blkio")) {
    group_ = "/sys/fs/cgroup/blkio/qel_bench_card";
    controller_ = "cgroup v1 blkio.throttle.read_bps_device (the unified hierarchy has no io)";
    mkdir(group_.c_str(), 0755);
    if (!WriteControl(group_ + "/blkio.throttle.read_bps_device", number + " " + rate)) {
      return Fail("blkio.throttle.read_bps_device refused");
    }
    return true;
  }
  return Fail("the kernel offers no block I/O controller");
}

std::string ThrottledCard::Remount() const {
  return "umount " + Quote(mount_) + " && mount " + Quote(device_) + " " + Quote(mount_);
}

std::vector<std::string> ThrottledCard::Throttled(const std::vector<std::string>& argv) const {
  // The second "sh" becomes $0, so the command arrives unchanged as "$@". The shell joins the
  // group by its own process id, which exec keeps.
  std::vector<std::string> wrapped{"sh", "-c",
                                   Remount() + " && echo $$ >" + Quote(group_ + "/cgroup.procs") +
                                       " && exec \"$@\"",
                                   "sh"};
  wrapped.insert(wrapped.end(), argv.begin(), argv.end());
  return wrapped;
}

}  // namespace bench
