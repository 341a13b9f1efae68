// Synthetic camera cards for the benchmark: DCIM/1nnCARD folders of
// 1,000 files each, named in one running sequence as a camera numbers its
// shots, and kept between runs of the benchmark.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct CardShape {
  std::string name;           // also the card's folder name
  std::uint64_t files;
  std::uint64_t minBytes;
  std::uint64_t maxBytes;
  bool sparse;                // sizes only, no data: for the collection
  // 0: shot day by day, 250 files a day from the first day on; otherwise
  // each file on one of this many days, drawn at random, as on a card of
  // several cameras or of a year's trips.
  std::uint64_t spreadDays = 0;
  // Each file begins with a JPEG head whose EXIF DateTimeOriginal is the
  // morning of its day (its time is noon UTC of that day); its card
  // folder's name ends in "-exif".
  bool exifDates = false;
};

struct Card {
  std::string root;
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
};

// The shapes of the cards the copies are timed on, by name: tiny (10,000
// files of 0-4 KiB), medium (2,000 of 64-512 KiB), large (400 of 4-12
// MiB), huge (4 of 256 MiB) and import (500,000 of 0-4 KiB). Null for
// another name.
const CardShape* CopyShape(const std::string& name);

// The card of `shape` below `work`, made unless a complete one is there.
Card MakeCard(const std::string& work, const CardShape& shape);

// The path of file `index` of a card, from its root: "DCIM/100CARD/P0000000.JPG".
std::string CardFile(std::uint64_t index);

// Where the benchmarks keep their cards unless told: below $TMPDIR, else /tmp.
std::string DefaultWorkFolder();

// Fills `destination` as an import would have: every "SOURCE<TAB>DEST"
// line of `pairsFile` becomes DEST, a hard link of SOURCE, with its time.
void LinkPairs(const std::string& pairsFile);

// Says what failed, with errno's text, and ends the benchmark.
[[noreturn]] void Die(const std::string& what);

// xorshift: content that no file system can compress or deduplicate.
void FillPseudoRandom(std::vector<char>& buffer, std::uint64_t& state);

// syncfs of the file system holding `path`, so no timed run pays for the
// writeback of another.
void SyncFileSystem(const std::string& path);

}  // namespace bench
