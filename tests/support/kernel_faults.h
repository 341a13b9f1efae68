// Faults injected into the Linux layer's own system calls (Linux).
//
// While a KernelFaults lives, every entry of qel::posix::kernel goes
// through one decision, which sees the entry's name and the call's number
// (from 1, counting every call of any entry) and either lets the call
// happen, through the table installed before (the kernel's own, or one
// that acts as another file system), or makes it fail with an errno of
// its choice. A failed close or
// closedir still releases its descriptor, as the kernel's does. Single
// entries can be replaced on top through entries(). The whole table is
// restored when the object goes away.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/posix/kernel_calls.h"

namespace qel::test {

class KernelFaults {
 public:
  // The errno to fail call `number` of entry `call` with, or 0 to make it.
  using Decide = std::function<int(std::string_view call, long number)>;

  explicit KernelFaults(Decide decide = {});
  ~KernelFaults();
  KernelFaults(const KernelFaults&) = delete;
  KernelFaults& operator=(const KernelFaults&) = delete;

  // Calls made so far, failed ones included.
  long calls() const;

  posix::KernelCalls& entries() { return posix::kernel; }

 private:
  posix::KernelCalls saved_;
};

// While one lives, the Linux layer sees `count` processors for this
// process, whatever the machine has, so that a test drives the threads
// that examine a listing and copy small files ahead as on a machine of
// that many, a CI machine of two processors too.
class ProcessorsPretended {
 public:
  explicit ProcessorsPretended(int count);
  ~ProcessorsPretended();
  ProcessorsPretended(const ProcessorsPretended&) = delete;
  ProcessorsPretended& operator=(const ProcessorsPretended&) = delete;

 private:
  decltype(posix::KernelCalls::sched_getaffinity) saved_;
};

// Makes `entries` refuse unnamed files (O_TMPFILE) as a file system
// without them does, so the copy engine falls back to temporary names.
void RefuseUnnamedFiles(posix::KernelCalls& entries);

// FUSE's magic number in statfs(), which every FUSE driver gives.
constexpr long kFuseMagic = 0x65735546;

// Makes `entries` act as a FAT or exFAT drive through FUSE: statfs() says
// FUSE (whose drivers hear no syncfs()), no unnamed files, a rename that
// takes no flags (RENAME_NOREPLACE fails with EINVAL) and no links.
void ActAsFuseFatDrive(posix::KernelCalls& entries);

// Makes `entries` examine no entry named `name`: fstatat of it fails with
// `error`, as a card's driver does for a name it lists but cannot find
// again.
void RefuseExamining(posix::KernelCalls& entries, std::string name, int error);

// A plausible errno for a failure of `call`: what that kind of call
// answers when the disk, the folder or the file system lets it down.
int PlausibleError(std::string_view call);

}  // namespace qel::test
