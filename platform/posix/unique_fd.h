// A file descriptor that is closed when its owner goes away.
#pragma once

#include <utility>

#include "platform/posix/kernel_calls.h"

namespace qel::posix {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~UniqueFd() { Reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

  void Reset(int fd = -1) {
    if (fd_ >= 0) kernel.close(fd_);
    fd_ = fd;
  }

  // Closes now and returns close()'s answer: some file systems (NFS) only
  // report a failed write there.
  int Close() { return kernel.close(std::exchange(fd_, -1)); }

 private:
  int fd_ = -1;
};

}  // namespace qel::posix
