/*
 * Writes a small card of sample files and takes it away again. WriteSampleCard makes the folders
 * and files from two tables, and FreshSample places such a card in a new temporary folder, with a
 * destination path beside it. RemoveCard walks the same tables, so an entry added to them is both
 * written and removed. Make has to succeed before source() or RemoveCard is used.
 */
#include "sample_card.h"

#include <ctime>
#include <iterator>

#include "sample_contents.h"

namespace qelcopy {

namespace {

constexpr std::time_t kSecondsPerDay = 24 * 60 * 60;

// Parents stand before their children: folders are made in this order and removed in reverse, so
// DCIM/101SAMPL is gone before DCIM has to be empty.
const char* const kFolders[] = {"DCIM", "DCIM/100SAMPL", "DCIM/101SAMPL", "DOCS"};

struct SampleFile {
  const char* path;
  SampleKind kind;
  int daysAgo;  // its last-write time: this many days before now
};

constexpr SampleFile kFiles[] = {
    {"DCIM/100SAMPL/IMG_0001.JPG", SampleKind::kJpeg, 6},
    {"DCIM/100SAMPL/IMG_0002.JPG", SampleKind::kJpeg, 6},
    {"DCIM/100SAMPL/IMG_0003.PNG", SampleKind::kPng, 5},
    {"DCIM/101SAMPL/IMG_0101.JPG", SampleKind::kJpeg, 3},
    {"DCIM/101SAMPL/IMG_0102.TIF", SampleKind::kTiff, 3},
    {"DOCS/NOTES.PDF", SampleKind::kPdf, 1},
};

}  // namespace

bool WriteSampleCard(const Text& card, std::string& error) {
  if (PathExists(JoinPath(card, "DCIM")) || PathExists(JoinPath(card, "DOCS"))) {
    error = ToUtf8(card) + " holds a DCIM or DOCS folder already; the sample card needs one without";
    return false;
  }
  bool written = MakeFolder(card);
  // After the first failure the && skips every later call, here and for the files below; what was
  // already written stays.
  for (const char* folder : kFolders) written = written && MakeFolder(JoinPath(card, folder));
  // Read once, so that files with equal daysAgo get the same time: 6 days is 518,400 seconds
  // before it.
  const std::time_t now = std::time(nullptr);
  for (const SampleFile& file : kFiles) {
    const SampleBytes bytes = SampleContents(file.kind);
    written = written && WriteNewFile(JoinPath(card, file.path), bytes.data, bytes.size,
                                      now - file.daysAgo * kSecondsPerDay);
  }
  if (!written) error = "cannot write the sample card into " + ToUtf8(card);
  return written;
}

bool FreshSample::Make(std::string& error) {
  const Text folder = MakeFreshTempFolder("qelcopy-sample-");
  if (folder.empty()) {
    error = "cannot make a folder for the sample card in the temporary folder";
    return false;
  }
  cardFolder_ = JoinPath(folder, "card");
  destination_ = JoinPath(folder, "pictures");
  if (!WriteSampleCard(cardFolder_, error)) return false;
#ifdef _WIN32
  if (!drive_.Show(cardFolder_, "DCIM")) {
    error = "the sample card in " + ToUtf8(cardFolder_) +
            " cannot be shown as a drive, which a card is on Windows; with an empty drive X:, "
            "run: qelcopy --sample X:\\ DESTINATION";
    return false;
  }
#endif
  return true;
}

void FreshSample::RemoveCard() {
#ifdef _WIN32
  drive_.Hide();
#endif
  for (const SampleFile& file : kFiles) RemoveFile(JoinPath(cardFolder_, file.path));
  for (auto folder = std::rbegin(kFolders); folder != std::rend(kFolders); ++folder) {
    RemoveEmptyFolder(JoinPath(cardFolder_, *folder));
  }
  RemoveEmptyFolder(cardFolder_);
}

const Text& FreshSample::source() const {
#ifdef _WIN32
  return drive_.root();
#else
  return cardFolder_;
#endif
}

}  // namespace qelcopy
