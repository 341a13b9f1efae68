// A listing read ahead on one thread or several: whatever order the
// examiners finish in, the caller gets every entry in the listing's order,
// then its end with the listing's error, again on every further call.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/listing_read_ahead.h"

namespace qel::posix {
namespace {

using Kind = Examination::Kind;

constexpr int kNames = 1000;

// Names "0" to "999", then an end for `endError`; each examined in a time
// that varies with its number, so that examiners overtake one another.
ListingReadAhead::ListName Names(int& listed, DWORD endError) {
  return [&listed, endError](ListedName& name, DWORD& error) {
    if (listed == kNames) {
      error = endError;
      return false;
    }
    name.name = std::to_string(listed++);
    name.type = 0;
    return true;
  };
}

void ExamineSlowly(ListedName& name, ExaminedEntry& entry) {
  const int number = std::stoi(name.name);
  std::this_thread::sleep_for(std::chrono::microseconds(number % 7 == 0 ? 50 : 0));
  entry.record.nFileSizeLow = static_cast<DWORD>(number);
  entry.examination = {number % 100 == 99 ? Kind::kKeptOut : Kind::kRecord, static_cast<DWORD>(number)};
}

TEST(ListingReadAhead, GivesEveryEntryInTheListingsOrderOnEachNumberOfThreads) {
  for (const unsigned examiners : {1u, 2u, 3u}) {
    int listed = 0;
    ListingReadAhead ahead(Names(listed, ERROR_NO_MORE_FILES),
                           std::vector<ListingReadAhead::ExamineName>(examiners, ExamineSlowly));
    for (int i = 0; i < kNames; ++i) {
      const ExaminedEntry& entry = ahead.Next();
      ASSERT_EQ(DWORD(i), entry.examination.error) << examiners << " examiners";
      EXPECT_EQ(DWORD(i), entry.record.nFileSizeLow);
      EXPECT_EQ(i % 100 == 99 ? Kind::kKeptOut : Kind::kRecord, entry.examination.kind);
    }
    for (int again = 0; again < 2; ++again) {
      const Examination end = ahead.Next().examination;
      EXPECT_EQ(Kind::kEnd, end.kind);
      EXPECT_EQ(DWORD{ERROR_NO_MORE_FILES}, end.error);
    }
  }
}

// A caller that lets go stops the examiners after the entry in hand, not
// at the end of their batch: on a slow card each entry takes long.
TEST(ListingReadAhead, StopsAfterTheEntryInHandWhenTheCallerLetsGo) {
  int listed = 0;
  std::atomic<int> examined{0};
  std::atomic<bool> lettingGo{false};
  std::atomic<int> examinedAfter{0};
  const auto examine = [&](ListedName& name, ExaminedEntry& entry) {
    if (lettingGo) ++examinedAfter;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ++examined;
    ExamineSlowly(name, entry);
  };
  {
    ListingReadAhead ahead(Names(listed, 0), std::vector<ListingReadAhead::ExamineName>(1, examine));
    ahead.Next();
    // The first batch is the caller's; the examiner is in the next.
    while (examined < 40) std::this_thread::yield();
    lettingGo = true;
  }
  EXPECT_LE(examinedAfter, 1);
  EXPECT_LT(listed, kNames);
}

}  // namespace
}  // namespace qel::posix
