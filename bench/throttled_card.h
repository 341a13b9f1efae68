// A card that reads as slowly as a real one: a copy of a benchmark card
// on an ext4 image on a loop device, whose reads the block I/O
// controller holds to a rate (cgroup v2 io.max where the kernel offers it
// in the unified hierarchy, else cgroup v1 blkio.throttle.read_bps_device).
// Needs root and loop devices.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cards.h"

namespace bench {

class ThrottledCard {
 public:
  // Makes it from `card`; `error()` says why when it could not.
  ThrottledCard(const std::string& work, const Card& card, std::uint64_t bytesPerSecond);
  ~ThrottledCard();
  ThrottledCard(const ThrottledCard&) = delete;
  ThrottledCard& operator=(const ThrottledCard&) = delete;

  const std::string& error() const { return error_; }
  const std::string& controller() const { return controller_; }
  const Card& card() const { return card_; }

  // `argv` as run on the card: its file system mounted anew first, so that
  // nothing of it is cached, then inside the throttled group.
  std::vector<std::string> Throttled(const std::vector<std::string>& argv) const;
  // A shell command that mounts the card anew, to drop its cache within
  // a command.
  std::string Remount() const;

 private:
  bool Fail(const std::string& what);
  bool Make(const Card& card);
  bool Limit(std::uint64_t bytesPerSecond);

  std::string work_;
  std::string image_;
  std::string mount_;
  std::string device_;
  std::string group_;  // the cgroup's folder
  std::string controller_;
  std::string error_;
  Card card_;
};

}  // namespace bench
