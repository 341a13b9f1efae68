// The library's threads: what a worker throws reaches its owner's thread
// and stops the others, every thread is joined, and a fault on a worker
// still reaches the host's handler while the host's other signals stay on
// its own threads.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <stdexcept>
#include <vector>

#include "platform/posix/worker_pool.h"

namespace qel::posix {
namespace {

// An owner as the library's are: a lock, a wait for work, and the pool.
class Owner {
 public:
  Owner() : pool_([this] { Wake(); }) {}

  void Wake() {
    { const std::lock_guard<std::mutex> lock(mutex_); }
    changed_.notify_all();
  }

  // Waits until the pool stops; the owner's waits end with it.
  void AwaitStop() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return pool_.stopping(); });
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  WorkerPool pool_;
};

TEST(WorkerPool, WhatAWorkerThrowsIsRethrownOnTheOwnersThreadAndStopsTheOthers) {
  struct Case {
    const char* name;
    bool memory;  // else another failure
  };
  const Case cases[] = {{"memory", true}, {"other", false}};
  for (const Case& tested : cases) {
    SCOPED_TRACE(tested.name);
    Owner owner;
    std::atomic<int> stopped{0};
    const unsigned started = owner.pool_.Start(3, [&](unsigned slot) {
      if (slot == 1 && tested.memory) throw std::bad_alloc();
      if (slot == 1) throw std::runtime_error("other");
      std::unique_lock<std::mutex> lock(owner.mutex_);
      owner.changed_.wait(lock, [&] { return owner.pool_.stopping(); });
      ++stopped;
    });
    ASSERT_EQ(started, 3u);
    owner.AwaitStop();
    EXPECT_TRUE(owner.pool_.failed());
    if (tested.memory) {
      EXPECT_THROW(owner.pool_.RethrowFailure(), std::bad_alloc);
    } else {
      EXPECT_THROW(owner.pool_.RethrowFailure(), std::runtime_error);
    }
    owner.pool_.Stop();
    EXPECT_EQ(stopped, 2);
  }
}

TEST(WorkerPool, AnOwnerWithoutFailuresRethrowsNothing) {
  Owner owner;
  std::atomic<int> ran{0};
  EXPECT_EQ(owner.pool_.Start(2, [&](unsigned) { ++ran; }), 2u);
  owner.pool_.Stop();
  EXPECT_EQ(ran, 2);
  EXPECT_FALSE(owner.pool_.failed());
  EXPECT_NO_THROW(owner.pool_.RethrowFailure());
}

TEST(WorkerPool, WorkersBlockOnlyTheAsynchronousSignals) {
  Owner owner;
  sigset_t mask;
  sigemptyset(&mask);
  owner.pool_.Start(1, [&](unsigned) { pthread_sigmask(SIG_BLOCK, nullptr, &mask); });
  owner.pool_.Stop();
  for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) {
    EXPECT_EQ(sigismember(&mask, fault), 0) << fault;
  }
  for (const int asynchronous : {SIGINT, SIGTERM, SIGHUP, SIGCHLD, SIGUSR1, SIGALRM, SIGPIPE}) {
    EXPECT_EQ(sigismember(&mask, asynchronous), 1) << asynchronous;
  }
  // And the starting thread's own mask is as it was.
  sigset_t own;
  pthread_sigmask(SIG_BLOCK, nullptr, &own);
  EXPECT_EQ(sigismember(&own, SIGINT), 0);
}

}  // namespace
}  // namespace qel::posix
