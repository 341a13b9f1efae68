// The copy engine behind SHFileOperationW against cp -a.
//
// Builds a card in a temporary folder (under argv[1], else $TMPDIR, else
// /tmp) and copies it within that folder, so on the same disk, in rounds
// that alternate the order of (argv[2], when given, picks the shapes whose
// name holds it)
//   engine       SHFileOperationW, which syncs before it returns;
//   cp -a        which returns with the data still in the page cache;
//   cp -a+sync   cp -a and then sync -f: the fair comparison.
// Between runs the copy is removed and the disk synced, untimed, so no run
// pays for the writeback of another. Prints figures; asserts nothing.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cards.h"
#include "platform/posix/path_names.h"
#include "platform/posix/posix_calls.h"

extern char** environ;

using bench::Die;
using bench::FillPseudoRandom;
using bench::SyncFileSystem;

namespace {

constexpr std::size_t kKiB = 1024;
constexpr std::size_t kMiB = 1024 * kKiB;
constexpr int kRounds = 3;

struct Shape {
  const char* name;
  int files;
  std::size_t minBytes;
  std::size_t maxBytes;
  int filesPerFolder;
};

// Many tiny files, where the cost per file shows; then about 560 MB and
// 512 MB: big enough to outlast caches of the disk, small enough for a
// couple of minutes in all.
constexpr Shape kShapes[] = {
    {"10000 files of 0-4 KiB", 10000, 0, 4 * kKiB, 1000},
    {"2000 files of 64-512 KiB", 2000, 64 * kKiB, 512 * kKiB, 250},
    {"4 files of 128 MiB", 4, 128 * kMiB, 128 * kMiB, 4},
};

struct Card {
  std::vector<std::string> files;  // relative to the card's root
  std::uint64_t bytes = 0;
};


Card BuildCard(const std::string& root, const Shape& shape) {
  Card card;
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  std::vector<char> buffer;
  for (int i = 0; i < shape.files; ++i) {
    char folder[32];
    char name[32];
    std::snprintf(folder, sizeof folder, "DCIM/%03dQELBN", 100 + i / shape.filesPerFolder);
    std::snprintf(name, sizeof name, "IMG_%04d.JPG", i);
    std::filesystem::create_directories(root + "/" + folder);
    const std::size_t span = shape.maxBytes - shape.minBytes;
    const std::size_t size = shape.minBytes + (span ? (state >> 11) % span : 0);
    buffer.resize(size);
    FillPseudoRandom(buffer, state);
    const std::string relative = std::string(folder) + "/" + name;
    const int fd =
        open((root + "/" + relative).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, buffer.data(), size) != static_cast<ssize_t>(size)) Die(relative);
    close(fd);
    card.files.push_back(relative);
    card.bytes += size;
  }
  SyncFileSystem(root);
  return card;
}

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::u16string DoubleNulList(const std::string& root, const std::vector<std::string>& files) {
  std::u16string list;
  for (const std::string& file : files) {
    list += qel::posix::DecodeUtf8Escaped(root + "/" + file);
    list.push_back(u'\0');
  }
  list.push_back(u'\0');
  return list;
}

double TimeEngine(const std::string& card, const std::string& copy, const Card& files) {
  const std::u16string from = DoubleNulList(card, files.files);
  const std::u16string to = DoubleNulList(copy, files.files);
  SHFILEOPSTRUCTW op{nullptr, FO_COPY, from.c_str(), to.c_str(), 0x2251, FALSE, nullptr, nullptr};
  const Clock::time_point start = Clock::now();
  const int result = qel::posix::SHFileOperationW(&op);
  const double seconds = SecondsSince(start);
  if (result != 0 || op.fAnyOperationsAborted) {
    std::fprintf(stderr, "engine failed: %d\n", result);
    std::exit(1);
  }
  return seconds;
}

void Run(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child;
  if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) Die(argv[0]);
  int status;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", argv[0]);
    std::exit(1);
  }
}

double TimeCp(const std::string& card, const std::string& copy, bool thenSync) {
  const Clock::time_point start = Clock::now();
  Run({"cp", "-a", card, copy});
  if (thenSync) Run({"sync", "-f", copy});
  return SecondsSince(start);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void Benchmark(const std::string& work, const Shape& shape) {
  const std::string card = work + "/card";
  const std::string copy = work + "/copy";
  std::printf("\n%s: building the card...\n", shape.name);
  const Card files = BuildCard(card, shape);
  const double megabytes = static_cast<double>(files.bytes) / 1e6;
  std::printf("%zu files, %.0f MB\n", files.files.size(), megabytes);

  enum Method { kEngine, kCp, kCpSync, kMethods };
  const char* const names[kMethods] = {"engine", "cp -a", "cp -a+sync"};
  std::vector<double> times[kMethods];
  for (int round = 0; round < kRounds; ++round) {
    for (int step = 0; step < kMethods; ++step) {
      const int method = round % 2 == 0 ? step : kMethods - 1 - step;
      const double seconds =
          method == kEngine ? TimeEngine(card, copy, files) : TimeCp(card, copy, method == kCpSync);
      times[method].push_back(seconds);
      std::printf("  round %d  %-11s %7.3f s\n", round + 1, names[method], seconds);
      std::filesystem::remove_all(copy);
      SyncFileSystem(work);
    }
  }
  std::printf("  median:\n");
  for (int method = 0; method < kMethods; ++method) {
    const double seconds = Median(times[method]);
    std::printf("  %-11s %7.3f s  %7.1f MB/s\n", names[method], seconds, megabytes / seconds);
  }
  const double engine = Median(times[kEngine]);
  std::printf("  engine / cp -a      = %.2f\n", engine / Median(times[kCp]));
  std::printf("  engine / cp -a+sync = %.2f\n", engine / Median(times[kCpSync]));
  std::filesystem::remove_all(card);
  SyncFileSystem(work);
}

}  // namespace

int main(int argc, char** argv) {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = argc > 1 ? argv[1] : (tmp && *tmp ? tmp : "/tmp");
  std::string work = base + "/qelbench.XXXXXX";
  if (mkdtemp(work.data()) == nullptr) Die("mkdtemp " + work);
  std::printf("working in %s\n", work.c_str());
  const std::string only = argc > 2 ? argv[2] : "";
  for (const Shape& shape : kShapes) {
    if (std::string(shape.name).find(only) != std::string::npos) Benchmark(work, shape);
  }
  std::filesystem::remove_all(work);
  return 0;
}
