/*
 * Makes reproducible folders of camera-like files for the benchmarks to read and copy, and keeps
 * them for later runs. MakeCard draws the file sizes from a fixed seed, then, unless a finished
 * card is there, writes the files in sequence, syncs them and leaves a mark beside the card. One
 * xorshift state runs through the sizes and then the contents, so the order of draws decides what
 * a file holds. A failed open, write, link or sync ends the process through Die.
 */
#include "cards.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "support/capture_files.h"

namespace bench {

// perror reads errno, so call this before anything else can change it. exit does not unwind the
// stack: destructors of the callers' locals do not run.
void Die(const std::string& what) {
  std::perror(what.c_str());
  std::exit(1);
}

namespace {

constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = 1024 * kKiB;

const CardShape kCopyShapes[] = {
    {"tiny", 10000, 0, 4 * kKiB, false},
    {"medium", 2000, 64 * kKiB, 512 * kKiB, false},
    {"large", 400, 4 * kMiB, 12 * kMiB, false},
    {"huge", 4, 256 * kMiB, 256 * kMiB, false},
    // A whole card of small files: minutes a run, so only when named.
    {"import", 500000, 0, 4 * kKiB, false},
    // The card of the throttled rows: some 200 MB, two seconds a read.
    {"throttled", 200, 512 * kKiB, 1536 * kKiB, false, 0, true},
};

constexpr std::uint64_t kFilesPerFolder = 1000;
// A camera's day of shooting: files are written in sequence, this many a
// day from 1 January 2024 on, at noon UTC so that every time zone of the
// benchmark's machine sees the same date.
constexpr std::uint64_t kFilesPerDay = 250;
constexpr time_t kFirstNoon = 1704110400;  // 2024-01-01 12:00:00 UTC
constexpr time_t kSecondsPerDay = 86400;
// Beside the card, not on it, so that no walk sees it.
constexpr const char* kCompleteMark = ".complete";

// The state must not be zero, since zero maps to itself and every draw would then be zero.
std::uint64_t NextRandom(std::uint64_t& state) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}

// Both bounds are included: for tiny the span is 4096, and random % 4097 gives 0 to 4096. A number
// is drawn even when the span is 0, so each file advances the state by one step.
std::uint64_t NextSize(const CardShape& shape, std::uint64_t& state) {
  const std::uint64_t span = shape.maxBytes - shape.minBytes;
  const std::uint64_t random = NextRandom(state);
  return shape.minBytes + (span ? random % (span + 1) : 0);
}

std::uint64_t NextDay(std::uint64_t days, std::uint64_t& state) { return NextRandom(state) % days; }

// A JPEG head taken at 09:30 on the UTC day of `written`.
std::string ExifHead(time_t written) {
  tm day{};
  gmtime_r(&written, &day);
  char taken[64];
  // tm counts years from 1900 and months from 0, so kFirstNoon gives "2024:01:01 09:30:00".
  std::snprintf(taken, sizeof taken, "%04d:%02d:%02d 09:30:00", day.tm_year + 1900, day.tm_mon + 1,
                day.tm_mday);
  return qel::test::Jpeg(qel::test::TiffWithOriginal(taken));
}

void WriteFile(const std::string& path, const CardShape& shape, std::uint64_t size,
               time_t written, std::vector<char>& buffer, std::uint64_t& state) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Die(path);
  const std::string head = shape.exifDates ? ExifHead(written) : std::string();
  // ftruncate extends the file with a hole that reads as zeros and takes no data blocks. The
  // larger of the two lengths keeps it from cutting the head off.
  if (shape.sparse) {
    if (write(fd, head.data(), head.size()) != static_cast<ssize_t>(head.size()) ||
        ftruncate(fd, static_cast<off_t>(std::max<std::uint64_t>(size, head.size()))) != 0) {
      Die(path);
    }
  } else {
    buffer.resize(size);
    FillPseudoRandom(buffer, state);
    // The size wins over the head here: a file smaller than its head gets only the head's first
    // bytes.
    std::copy_n(head.begin(), std::min<std::size_t>(head.size(), size), buffer.begin());
    if (write(fd, buffer.data(), size) != static_cast<ssize_t>(size)) Die(path);
  }
  // Set after the writes, which would otherwise move the modification time to now.
  const timespec times[2] = {{written, 0}, {written, 0}};
  if (futimens(fd, times) != 0 || close(fd) != 0) Die(path);
}

}  // namespace

void FillPseudoRandom(std::vector<char>& buffer, std::uint64_t& state) {
  // Fills whole 8-byte words only: of 13 bytes, the last 5 keep what the buffer held.
  for (std::size_t i = 0; i + 8 <= buffer.size(); i += 8) {
    const std::uint64_t random = NextRandom(state);
    std::copy_n(reinterpret_cast<const char*>(&random), 8, buffer.data() + i);
  }
}

const CardShape* CopyShape(const std::string& name) {
  for (const CardShape& shape : kCopyShapes) {
    if (shape.name == name) return &shape;
  }
  return nullptr;
}

std::string CardFile(std::uint64_t index) {
  char name[64];
  // Index 12345 gives DCIM/112CARD/P0012345.JPG.
  std::snprintf(name, sizeof name, "DCIM/%lluCARD/P%07llu.JPG",
                static_cast<unsigned long long>(100 + index / kFilesPerFolder),
                static_cast<unsigned long long>(index));
  return name;
}

std::string DefaultWorkFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/qel_bench";
}

Card MakeCard(const std::string& work, const CardShape& shape) {
  Card card{work + "/" + shape.name + (shape.exifDates ? "-exif" : ""), shape.files, 0};
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  std::vector<std::uint64_t> sizes(shape.files);
  // Drawn before the mark is looked for, so a reused card reports its bytes without a walk. The
  // mark vouches only for the name: after changing a shape's numbers, delete its old card and
  // mark.
  for (std::uint64_t& size : sizes) card.bytes += size = NextSize(shape, state);
  if (std::filesystem::exists(card.root + kCompleteMark)) return card;

  std::printf("making the card %s (%llu files)...\n", card.root.c_str(),
              static_cast<unsigned long long>(shape.files));
  std::fflush(stdout);
  std::filesystem::remove_all(card.root);
  std::vector<char> buffer;
  // Days have a state of their own, so spreading the files changes neither sizes nor contents.
  std::uint64_t dayState = 0x2545F4914F6CDD1DULL;
  for (std::uint64_t i = 0; i < shape.files; ++i) {
    const std::filesystem::path file = card.root + "/" + CardFile(i);
    if (i % kFilesPerFolder == 0) std::filesystem::create_directories(file.parent_path());
    const auto day = static_cast<time_t>(
        shape.spreadDays == 0 ? i / kFilesPerDay : NextDay(shape.spreadDays, dayState));
    WriteFile(file.string(), shape, sizes[i], kFirstNoon + day * kSecondsPerDay, buffer, state);
  }
  // The mark comes last: a run cut short leaves none, and the next one removes the remains and
  // starts over.
  SyncFileSystem(card.root);
  std::ofstream(card.root + kCompleteMark).put('\n');
  return card;
}

void LinkPairs(const std::string& pairsFile) {
  std::ifstream pairs(pairsFile);
  std::string line;
  std::filesystem::path madeFolder;
  while (std::getline(pairs, line)) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) Die("pair without a tab in " + pairsFile);
    const std::filesystem::path destination = line.substr(tab + 1);
    if (destination.parent_path() != madeFolder) {
      madeFolder = destination.parent_path();
      std::filesystem::create_directories(madeFolder);
    }
    // link fails if the destination exists or lies on another file system, and either ends the
    // run.
    if (link(line.substr(0, tab).c_str(), destination.c_str()) != 0) Die(destination);
  }
}

void SyncFileSystem(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || syncfs(fd) != 0) Die("syncfs " + path);
  close(fd);
}

}  // namespace bench
