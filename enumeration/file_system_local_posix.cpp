// Linux: a card folder listed by the local file system itself, its entries
// examined ahead of the walk on threads of their own where that is worth
// it (platform/posix/listing_read_ahead.h), and for a listing whose files
// the collection probes at their destinations, each probe made there
// too (destination_probes_posix.h), and for a collection that files by
// the date each file was taken, each file's date read there (next to the
// folder's own open folder, where the table's file reads are the
// platform's: capture_dates.h), also for the entries read one by one. The
// walk gets the records, errors and end that FindFirstFileW and
// FindNextFileW give, in the same order.
//
// While the call table's find functions are not the platform's own (a
// test's), the walk lists through them, one entry a call. Each call asks
// afresh: a test replaces them before it walks and restores them after.
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dates_and_checks/card_file_bytes.h"
#include "enumeration/capture_dates.h"
#include "enumeration/destination_probes_posix.h"
#include "enumeration/file_system_local.h"
#include "enumeration/find_calls.h"
#include "platform/posix/folder_listing.h"
#include "platform/posix/listing_read_ahead.h"
#include "platform/posix/posix_calls.h"

namespace qel {

namespace {

using posix::Examination;
using posix::ExaminedEntry;
using posix::ListedName;

// Entries of a listing read one by one before the rest may be read ahead:
// a small folder is not worth a thread.
constexpr std::size_t kEntriesBeforeReadAhead = 64;

// The rest is read ahead where several threads can examine it, whose
// stats together outpace any caller; on a single one, only where the
// collection probed about one name a listed entry meanwhile (a rescan, or
// keep-both's look at each destination), whose stats the listing's then
// overlap. A caller that only computes is quicker than the stats of one
// thread, and waiting for it costs more than the overlap gives. The
// threads make the probes ahead only where the collection made them so
// far (where it finds the destination's folders missing, it makes next to
// none), and only where there are several: a single one that stats both
// the card's entries and their destinations takes longer over each than
// the caller, and the caller waits for it. The same holds for a
// collection that reads each file's head for its date: a single thread
// that stats, opens and reads each file while the caller waits takes
// longer than the caller doing it all itself, and so does one that stats
// ahead of a caller that reads the heads; several do them in a fraction
// of the time.
constexpr std::uint64_t kProbesForReadAhead = kEntriesBeforeReadAhead / 2;

class CardListing {
 public:
  // `probes` and `dates`: those of the collection, or null.
  CardListing(std::unique_ptr<posix::FolderListing> folder, DestinationProbes::Kept* probes,
              CaptureDates* dates);
  ~CardListing();
  CardListing(const CardListing&) = delete;
  CardListing& operator=(const CardListing&) = delete;

  // As FindNextFileW.
  BOOL Next(WIN32_FIND_DATAW& record);

 private:
  // The next entry, one by one at first, then read ahead where that is
  // worth it.
  Examination NextExamined(WIN32_FIND_DATAW& record);
  // Starts reading the rest of the listing ahead, where that is worth it:
  // past its first entries, on several threads, or on one where the
  // collection probes as it goes. False where it is not, or no thread can
  // start.
  bool StartReadingAhead();
  // Examines the entry `listed`, and for a file looks it up where the
  // collection's probe of it will, with `ahead` where one is expected, and
  // reads its date where the collection files by it.
  void ExamineAhead(DestinationProbes::Kept::Ahead* ahead, ListedName& listed,
                    ExaminedEntry& entry) const;
  // Reads the date the file `entry`, opened as `file` (or
  // INVALID_HANDLE_VALUE), was taken into it, and closes the file.
  void ReadDate(HANDLE file, ExaminedEntry& entry) const;
  // Offers what was read of `entry` to the collection.
  void OfferDate(const ExaminedEntry& entry) const;

  const std::unique_ptr<posix::FolderListing> folder_;
  DestinationProbes::Kept* const probes_;
  CaptureDates* const dates_;
  // Where the listing reads each file's date for the collection.
  const bool readsDates_;
  ExaminedEntry oneByOne_;  // an entry read one by one, for its date
  // Where the collection expects a probe of each file by name: the
  // destination folder it named for this listing.
  std::optional<WString> expectedDestination_;
  const std::uint64_t probesBefore_;
  std::size_t read_ = 0;  // entries read one by one
  // Once started, the only reader of the folder until it is gone.
  std::unique_ptr<posix::ListingReadAhead> ahead_;
};

CardListing::CardListing(std::unique_ptr<posix::FolderListing> folder,
                         DestinationProbes::Kept* probes, CaptureDates* dates)
    : folder_(std::move(folder)),
      probes_(probes),
      dates_(dates),
      readsDates_(dates != nullptr && FileReadsAreTheSystems()),
      probesBefore_(probes ? probes->probes() : 0) {
  if (probes_ == nullptr) return;
  if (const WString* expected = probes_->ExpectedDestinationFor(folder_->path())) {
    expectedDestination_ = *expected;
  }
}

CardListing::~CardListing() {
  if (expectedDestination_) probes_->WithdrawOffer();
  if (dates_ != nullptr) dates_->WithdrawOffer();
  ahead_.reset();
}

void CardListing::ReadDate(HANDLE file,
                           ExaminedEntry& entry) const {
  entry.datedAhead = true;
  entry.dated = CaptureDates::ReadTaken(file, entry.record, entry.taken);
}

void CardListing::OfferDate(const ExaminedEntry& entry) const {
  if (entry.datedAhead) dates_->Offer(entry.record.cFileName, entry.dated ? &entry.taken : nullptr);
}

void CardListing::ExamineAhead(DestinationProbes::Kept::Ahead* ahead, ListedName& listed,
                               ExaminedEntry& entry) const {
  HANDLE file = INVALID_HANDLE_VALUE;
  entry.examination = folder_->Examine(listed, entry.record, readsDates_ ? &file : nullptr);
  if (!posix::IsFileRecord(entry.examination, entry.record)) return;
  if (readsDates_) ReadDate(file, entry);
  if (ahead == nullptr) return;
  entry.name = std::move(listed.name);
  entry.probedAhead = ahead->Probe(*expectedDestination_, entry.record, entry.name, entry.probe);
}

bool CardListing::StartReadingAhead() {
  if (++read_ != kEntriesBeforeReadAhead) return false;
  const unsigned examiners = posix::ListingReadAhead::Examiners();
  const bool probing = probes_ != nullptr && probes_->probes() - probesBefore_ >= kProbesForReadAhead;
  if (examiners == 0 || (examiners == 1 && !probing)) return false;
  try {
    std::vector<posix::ListingReadAhead::ExamineName> examine;
    for (unsigned slot = 0; slot < examiners; ++slot) {
      DestinationProbes::Kept::Ahead* ahead =
          expectedDestination_ && probing && examiners > 1 ? &probes_->AheadFor(slot) : nullptr;
      examine.emplace_back([this, ahead](ListedName& listed, ExaminedEntry& entry) {
        ExamineAhead(ahead, listed, entry);
      });
    }
    posix::FolderListing& folder = *folder_;
    ahead_ = std::make_unique<posix::ListingReadAhead>(
        [&folder](ListedName& listed, DWORD& endError) { return folder.NextName(listed, endError); },
        std::move(examine));
  } catch (const std::bad_alloc&) {
  }
  if (ahead_ && ahead_->Running()) return true;
  ahead_.reset();  // no thread now: one by one to the end
  return false;
}

Examination CardListing::NextExamined(WIN32_FIND_DATAW& record) {
  using Kind = Examination::Kind;
  if (!ahead_ && !StartReadingAhead()) {
    HANDLE file = INVALID_HANDLE_VALUE;
    const Examination examination = folder_->ReadNext(record, readsDates_ ? &file : nullptr);
    if (readsDates_ && posix::IsFileRecord(examination, record)) {
      oneByOne_.record = record;
      ReadDate(file, oneByOne_);
      OfferDate(oneByOne_);
    }
    return examination;
  }
  const ExaminedEntry& entry = ahead_->Next();
  if (entry.examination.kind == Kind::kRecord || entry.examination.kind == Kind::kUnexaminable) {
    record = entry.record;
    // Offered for the entry handed over, and only for that one.
    if (expectedDestination_ && entry.probedAhead) probes_->Offer(entry.name, entry.probe);
    OfferDate(entry);
  }
  return entry.examination;
}

BOOL CardListing::Next(WIN32_FIND_DATAW& record) {
  // What was offered for the entry before is of no use past it.
  if (expectedDestination_) probes_->WithdrawOffer();
  if (dates_ != nullptr) dates_->WithdrawOffer();
  std::optional<DWORD> taken;
  while (!(taken = folder_->Take(NextExamined(record)))) {
  }
  if (*taken != ERROR_SUCCESS) {
    posix::SetLastError(*taken);
    return FALSE;
  }
  return TRUE;
}

}  // namespace

HANDLE CFileSystemLocal::FindFirst(const WCHAR* pattern, WIN32_FIND_DATAW* findData) {
  if (!FindCallsAreTheSystems()) return platform::api.FindFirstFileW(pattern, findData);
  std::string folder;
  DWORD error = posix::ListedFolderOf(pattern, folder);
  std::unique_ptr<posix::FolderListing> listing;
  if (error == ERROR_SUCCESS) listing = posix::FolderListing::Open(folder, *findData, error);
  if (listing == nullptr) {
    posix::SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  return new CardListing(std::move(listing), probes_ != nullptr ? probes_->kept() : nullptr,
                         dates_);
}

BOOL CFileSystemLocal::FindNext(HANDLE handle, WIN32_FIND_DATAW* findData) {
  if (!FindCallsAreTheSystems()) return platform::api.FindNextFileW(handle, findData);
  return static_cast<CardListing*>(handle)->Next(*findData);
}

BOOL CFileSystemLocal::FindClose(HANDLE handle) {
  if (!FindCallsAreTheSystems()) return platform::api.FindClose(handle);
  delete static_cast<CardListing*>(handle);
  return TRUE;
}

}  // namespace qel
