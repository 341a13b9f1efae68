// Writes the seed corpus of the capture-date fuzzer: one small file of
// each format the reader knows, made as its tests make them, and three
// whose date lies just past the head (a movie box after the media, one
// larger than a window, a HEIF item after the media).
//   capture_date_seeds tests/fuzz/corpus/capture_date_fuzzer
#include <cstdio>
#include <fstream>
#include <string>

#include "dates_and_checks/capture_date.h"
#include "support/capture_files.h"

int main(int argc, char** argv) {
  using namespace qel::test;
  using qel::kCaptureHeadBytes;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const char* const date = "2024:07:15 06:30:05";
  MovieLayout atEnd;
  atEnd.creation = Seconds1904(2024, 7, 14, 21, 30, 5);
  atEnd.keyedDate = "2024-07-15T06:30:00+0900";
  atEnd.mediaBefore = kCaptureHeadBytes;
  MovieLayout large = atEnd;
  large.trackBytes = kCaptureHeadBytes;
  MovieLayout v1;
  v1.headerVersion = 1;
  v1.creation = atEnd.creation;
  v1.largeMediaSize = true;
  v1.quickTime = true;
  const struct {
    const char* name;
    FileBytes bytes;
  } seeds[] = {
      {"jpeg", Jpeg(TiffWithOriginal(date, true))},
      {"tiff_big_endian", TiffWithOriginal(date, false)},
      {"cr3", Cr3(date)},
      {"heic", Heif(date)},
      {"heic_item_past_head", Heif(date, "heic", kCaptureHeadBytes)},
      {"avif_idat", Heif(date, "avif", 0, true)},
      {"raf", Raf(date)},
      {"mov_keys_at_end", Movie(atEnd)},
      {"mov_large_movie_box", Movie(large)},
      {"quicktime_v1", Movie(v1)},
  };
  for (const auto& seed : seeds) {
    std::ofstream out(std::string(argv[1]) + "/" + seed.name, std::ios::binary);
    out << seed.bytes;
    if (!out) return 1;
  }
  return 0;
}
