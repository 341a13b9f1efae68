#include "listed_volume.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace bench {

namespace {

// Room for the benchmark's cards and the destinations linked beside them
// (links take no inode); the image is sparse, so its size costs no disk.
constexpr const char* kImageSize = "16G";
constexpr const char* kInodes = "1200000";

// Runs `command` through the shell, its output out of the table.
bool Shell(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Quote(const std::string& path) { return "'" + path + "'"; }

}  // namespace

ListedVolume::ListedVolume(const std::string& work)
    : image_(work + "/listed.img"), root_(work + "/listed") {
  if (geteuid() != 0) {
    why_ = "mounting a loop device needs root";
    return;
  }
  std::filesystem::create_directories(root_);
  if (Shell("mountpoint -q " + Quote(root_))) return;
  if (!std::filesystem::exists(image_)) {
    std::printf("making %s (ext4 without hashed directories)...\n", image_.c_str());
    std::fflush(stdout);
    if (!Shell("truncate -s " + std::string(kImageSize) + " " + Quote(image_)) ||
        !Shell("mkfs.ext4 -q -F -O ^dir_index -N " + std::string(kInodes) + " " + Quote(image_))) {
      std::filesystem::remove(image_);
      why_ = "mkfs.ext4 -O ^dir_index could not make the image (e2fsprogs)";
      return;
    }
  }
  if (!Shell("mount -o loop,noatime " + Quote(image_) + " " + Quote(root_))) {
    why_ = "the image could not be mounted on a loop device";
  }
}

ListedVolume::~ListedVolume() {
  if (mounted()) Shell("umount " + Quote(root_));
}

}  // namespace bench
