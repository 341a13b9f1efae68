// The capture-date reader over files made in code: each format's date,
// the clock as written, damaged and hostile files, and the reads it asks.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "dates_and_checks/capture_date.h"
#include "support/capture_files.h"
#include "support/recorded_capture_bytes.h"

namespace qel::test {
namespace {

std::string Text(const CaptureDate& date) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d utc=%d duration=%u", date.year,
                date.month, date.day, date.hour, date.minute, date.second, date.utc ? 1 : 0,
                static_cast<unsigned>(date.durationSeconds));
  return text;
}

// The date read, or "none"; the reads are checked against their bound.
std::string Read(const FileBytes& file, RecordedCaptureBytes* record = nullptr) {
  RecordedCaptureBytes own(file);
  RecordedCaptureBytes& bytes = record != nullptr ? *record : own;
  CaptureDate date;
  const bool found = ReadCaptureDate(bytes, date);
  EXPECT_TRUE(bytes.ReadsKeptTheirBound()) << bytes.Reads().size() << " reads, "
                                           << bytes.BytesAsked() << " bytes";
  return found ? Text(date) : "none";
}

constexpr CaptureDate kJuly15{2024, 7, 15, 6, 30, 5, false, 0};
const char* const kJuly15Text = "2024:07:15 06:30:05";

FileBytes WithMagic(const char* magic, bool little) {
  TiffLayout layout;
  layout.littleEndian = little;
  layout.magic = FileBytes(magic, 4);
  layout.exif = {TextEntry(kTagDateTimeOriginal, kJuly15Text)};
  return Tiff(layout);
}

// An EXIF segment that leaves the first read of the head: a large
// comment before it.
FileBytes JpegPastFirstRead() {
  return Jpeg(TiffWithOriginal(kJuly15Text), JpegSegment(0xFE, FileBytes(20000, 'c')));
}

FileBytes TiffEp() {
  TiffLayout layout;
  layout.ifd0 = {TextEntry(kTagDateTimeOriginal, kJuly15Text)};
  return Tiff(layout);
}

FileBytes DigitizedOnly(const std::string& original) {
  TiffLayout layout;
  layout.exif = {TextEntry(kTagDateTimeOriginal, original),
                 TextEntry(kTagDateTimeDigitized, "2023:12:31 23:59:59")};
  return Jpeg(Tiff(layout));
}

FileBytes WithOffset() {
  TiffLayout layout;
  layout.exif = {TextEntry(kTagDateTimeOriginal, kJuly15Text),
                 TextEntry(kTagOffsetTimeOriginal, "+09:00")};
  return Jpeg(Tiff(layout), JpegSegment(0xE0, FileBytes("JFIF\0\1\1\0\0\1\0\1\0\0", 14)));
}

MovieLayout MovieAt(std::uint8_t version, std::size_t mediaBefore = 0) {
  MovieLayout layout;
  layout.headerVersion = version;
  layout.creation = Seconds1904(2024, 7, 14, 21, 30, 5);
  layout.mediaBefore = mediaBefore;
  return layout;
}

MovieLayout Keyed(std::string date, std::size_t mediaBefore = 0) {
  MovieLayout layout = MovieAt(0, mediaBefore);
  layout.keyedDate = std::move(date);
  return layout;
}

MovieLayout KeyedInUserData() {
  MovieLayout layout = Keyed("2024-07-15T06:30:00Z", 70000);
  layout.keysInUserData = true;
  return layout;
}

// A movie box larger than a window, its metadata after a large track.
MovieLayout LargeMovieBox(std::size_t mediaBefore, bool inUserData = false) {
  MovieLayout layout = Keyed("2024-07-15T06:30:00+09:00", mediaBefore);
  layout.keysInUserData = inUserData;
  layout.trackBytes = 100000;
  return layout;
}

MovieLayout LargeMedia() {
  MovieLayout layout = MovieAt(1, 300000);
  layout.largeMediaSize = true;
  return layout;
}

MovieLayout QuickTime() {
  MovieLayout layout = MovieAt(0, 100000);
  layout.quickTime = true;
  return layout;
}

TEST(CaptureDate, EachFormatGivesTheDateItsCameraWrote) {
  constexpr CaptureDate kMovieUtc{2024, 7, 14, 21, 30, 5, true, 90};
  constexpr CaptureDate kKeyed{2024, 7, 15, 6, 30, 0, false, 90};
  const struct {
    const char* name;
    FileBytes file;
    CaptureDate expected;
  } cases[] = {
      {"jpeg, little-endian", Jpeg(TiffWithOriginal(kJuly15Text, true)), kJuly15},
      {"jpeg, big-endian, after JFIF, zone not applied", WithOffset(), kJuly15},
      {"jpeg, exif past the first read", JpegPastFirstRead(), kJuly15},
      {"jpeg, no original: digitized", DigitizedOnly("    :  :     :  :  "),
       {2023, 12, 31, 23, 59, 59, false, 0}},
      {"tiff raw, little-endian", TiffWithOriginal(kJuly15Text, true), kJuly15},
      {"tiff raw, big-endian", TiffWithOriginal(kJuly15Text, false), kJuly15},
      {"orf IIRO", WithMagic("IIRO", true), kJuly15},
      {"orf MMOR", WithMagic("MMOR", false), kJuly15},
      {"rw2", WithMagic("IIU\0", true), kJuly15},
      {"tiff/ep, dates in ifd0", TiffEp(), kJuly15},
      {"cr3", Cr3(kJuly15Text), kJuly15},
      {"heic, item in media data", Heif(kJuly15Text), kJuly15},
      {"avif, item past the head", Heif(kJuly15Text, "avif", 200000), kJuly15},
      {"heic, item in idat", Heif(kJuly15Text, "heic", 0, true), kJuly15},
      {"raf", Raf(kJuly15Text), kJuly15},
      {"raf, preview past the head", Raf(kJuly15Text, 100000), kJuly15},
      {"mp4, header v0", Movie(MovieAt(0)), kMovieUtc},
      {"mp4, header v1", Movie(MovieAt(1)), kMovieUtc},
      {"mp4, movie box at the end", Movie(MovieAt(0, 500000)), kMovieUtc},
      {"mp4, 64-bit media size", Movie(LargeMedia()), kMovieUtc},
      {"quicktime without file type", Movie(QuickTime()), kMovieUtc},
      {"mov, zoned creation date", Movie(Keyed("2024-07-15T06:30:00+0900")), kKeyed},
      {"mov, zoned, at the end", Movie(Keyed("2024-07-15T06:30:00+09:00", 70000)), kKeyed},
      {"mp4, zoned, in the user data", Movie(KeyedInUserData()), kKeyed},
      {"mov, large movie box first", Movie(LargeMovieBox(0)), kKeyed},
      {"mov, large movie box at the end", Movie(LargeMovieBox(300000)), kKeyed},
      {"mp4, large movie box at the end, user data", Movie(LargeMovieBox(300000, true)), kKeyed},
      {"mov, keyed date damaged: header", Movie(Keyed("2024-13-15T06:30:00Z")), kMovieUtc},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Text(c.expected), Read(c.file)) << c.name;
  }
}

TEST(CaptureDate, ImpossibleDatesAreNone) {
  const char* const texts[] = {
      "2024:13:15 06:30:05", "2023:02:29 06:30:05", "2024:04:31 10:00:00",
      "2024:07:15 24:00:00", "2024:07:15 23:60:00", "2024:07:15 23:59:60",
      "0000:00:00 00:00:00", "                   ", "2024:07:15",
      "2024:07-15 06:30:05", "2O24:07:15 06:30:05",
  };
  for (const char* text : texts) {
    TiffLayout layout;
    layout.exif = {TextEntry(kTagDateTimeOriginal, text)};
    EXPECT_EQ("none", Read(Jpeg(Tiff(layout)))) << text;
  }
  EXPECT_EQ("2024-02-29 06:30:05 utc=0 duration=0",
            Read(Jpeg(TiffWithOriginal("2024:02:29 06:30:05"))));
  // The last change of the file is not when it was taken.
  TiffLayout edited;
  edited.ifd0 = {TextEntry(kTagDateTime, kJuly15Text)};
  EXPECT_EQ("none", Read(Jpeg(Tiff(edited))));
  MovieLayout unset = MovieAt(0);
  unset.creation = 0;
  EXPECT_EQ("none", Read(Movie(unset)));
}

// Pointers into themselves, counts far beyond the bytes, sizes that do
// not fit: nothing loops, nothing reads past its bound.
TEST(CaptureDate, HostileStructuresEndWithoutDate) {
  FileBytes loop("II*\0\x08\0\0\0", 8);
  PutLittleEndian(loop, 1, 2);
  PutLittleEndian(loop, 0x8769, 2);
  PutLittleEndian(loop, 4, 2);
  PutLittleEndian(loop, 1, 4);
  PutLittleEndian(loop, 8, 4);  // the Exif IFD is IFD0 again
  PutLittleEndian(loop, 8, 4);  // and so is the next IFD
  FileBytes hugeCount("MM\0*\0\0\0\x08\xFF\xFF", 10);
  hugeCount += FileBytes(100, '\0');
  FileBytes padding("\xFF\xD8", 2);
  padding += FileBytes(200000, '\xFF');
  FileBytes endlessBoxes = FileType("isom", {});
  for (int i = 0; i < 10000; ++i) endlessBoxes += Box("free", {});
  FileBytes shortBox = FileType("isom", {});
  PutBigEndian(shortBox, 4, 4);  // smaller than its header
  shortBox += "moov";
  FileBytes tooLarge = FileType("isom", {});
  PutBigEndian(tooLarge, 1, 4);
  tooLarge += "mdat";
  PutBigEndian(tooLarge, ~0ull, 8);
  // Media data boxes past the head that never reach a movie box.
  FileBytes manyFar = FileType("mp42", {}) + Box("mdat", FileBytes(70000, '\0'));
  for (int i = 0; i < 20; ++i) manyFar += Box("free", FileBytes(100, '\0'));
  FileBytes rafFar = Raf(kJuly15Text);
  rafFar[84] = '\x7F';  // a preview offset beyond the file
  FileBytes heifCount = Heif(kJuly15Text);
  const std::size_t location = heifCount.find("iloc");
  heifCount[location + 10] = '\xFF';  // item count
  heifCount[location + 11] = '\xFF';
  heifCount[location + 13] = '\x02';  // not the Exif item's id
  const FileBytes cases[] = {loop, hugeCount, padding, endlessBoxes, shortBox, tooLarge,
                             manyFar, rafFar, heifCount, FileBytes(), FileBytes("\xFF\xD8\xFF", 3),
                             FileBytes(5, '\0') + "ftyp"};
  for (const FileBytes& file : cases) {
    EXPECT_EQ("none", Read(file)) << file.substr(0, 16);
  }
}

// Every cut of a file the reader knows: no date read past the cut, and
// none from beyond the file.
TEST(CaptureDate, TruncatedFilesNeverReadPastTheirEnd) {
  const FileBytes files[] = {Jpeg(TiffWithOriginal(kJuly15Text)), Cr3(kJuly15Text),
                             Heif(kJuly15Text), Movie(Keyed("2024-07-15T06:30:00Z")),
                             Raf(kJuly15Text)};
  for (const FileBytes& file : files) {
    for (std::size_t cut = 0; cut < file.size(); ++cut) {
      Read(file.substr(0, cut));
    }
  }
  // The date's own bytes gone: none.
  const FileBytes jpeg = Jpeg(TiffWithOriginal(kJuly15Text));
  EXPECT_EQ("none", Read(jpeg.substr(0, jpeg.find("2024:07:15") + 10)));
}

TEST(CaptureDate, ReadsAskNoMoreThanTheDateNeeds) {
  // A small photo: one read of what the head holds.
  RecordedCaptureBytes jpeg(Jpeg(TiffWithOriginal(kJuly15Text)));
  Read({}, &jpeg);
  ASSERT_EQ(1u, jpeg.Reads().size());
  FileBytes large = Jpeg(TiffWithOriginal(kJuly15Text)) + FileBytes(1 << 20, '\0');
  RecordedCaptureBytes photo(large);
  EXPECT_NE("none", Read({}, &photo));
  ASSERT_EQ(1u, photo.Reads().size());
  EXPECT_EQ(kCaptureFirstBytes, photo.Reads()[0].length);
  // A segment past the first read: the rest of the head, once.
  RecordedCaptureBytes past(JpegPastFirstRead() + FileBytes(1 << 20, '\0'));
  Read({}, &past);
  EXPECT_EQ(kCaptureHeadBytes, past.BytesAsked());
  // The movie box at the end of a long movie: the head, a peek at the
  // box after the media, and the movie box.
  RecordedCaptureBytes movie(Movie(MovieAt(0, 3 << 20)));
  EXPECT_NE("none", Read({}, &movie));
  ASSERT_EQ(3u, movie.Reads().size());
  EXPECT_EQ(16u, movie.Reads()[1].length) << "a box header";
  EXPECT_EQ(movie.Reads()[1].offset + 8, movie.Reads()[2].offset);
  // A movie box no window holds: the head, the headers of the movie box
  // (with its header's beside it), its track and its metadata, the
  // metadata, and the movie header apart.
  RecordedCaptureBytes largeMovie(Movie(LargeMovieBox(3 << 20)));
  EXPECT_NE("none", Read({}, &largeMovie));
  ASSERT_EQ(6u, largeMovie.Reads().size());
  EXPECT_EQ(largeMovie.Reads()[1].offset + 16, largeMovie.Reads()[5].offset) << "the movie header";
  EXPECT_EQ(kCapturePeekBytes, largeMovie.Reads()[5].length);
}

TEST(CaptureDate, FailingReadsGiveNone) {
  for (const FileBytes& file : {Jpeg(TiffWithOriginal(kJuly15Text)), Movie(MovieAt(0, 100000))}) {
    RecordedCaptureBytes failing(file, true);
    CaptureDate date;
    date.year = 1999;
    EXPECT_FALSE(ReadCaptureDate(failing, date));
    EXPECT_EQ(1999, date.year) << "left as it was";
  }
}

}  // namespace
}  // namespace qel::test
