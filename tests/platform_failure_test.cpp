// Every platform call of a small transfer fails in turn. A run first counts
// the calls through the platform table, then the transfer is repeated once
// per call, with that call (the Nth of the run, whatever its kind) failing
// as it plausibly would. Every run must end in a documented result, leave
// no file under a real name that is not its card file whole, and never
// report success, or part of the card unread, while a file it collected is
// missing. The sanitizer build reports any leak.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

#include "manager/qel_man.h"
#include "support/fake_clock_and_locale.h"
#include "support/library_results.h"
#include "support/platform_override.h"
#include "support/temp_tree.h"

namespace qel::test {
namespace {

// The table the sweep hands calls on to, and its count.
platform::Calls inner;
long callsMade = 0;
long failingCall = -1;
// The card's volume reports itself as FAT32 (its driver's offset +60).
bool fatCard = false;

// True when this call is the one to fail; it then sets `error` as the
// failing call would.
bool FailsNow(DWORD error) {
  if (callsMade++ != failingCall) return false;
  SetPlatformError(error);
  return true;
}

// One wrapper per call of the table: how it fails, else the call itself.
HANDLE WINAPI FindFirstFileW(LPCWSTR name, LPWIN32_FIND_DATAW data) {
  return FailsNow(ERROR_ACCESS_DENIED) ? INVALID_HANDLE_VALUE : inner.FindFirstFileW(name, data);
}
BOOL WINAPI FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data) {
  return FailsNow(ERROR_FILE_NOT_FOUND) ? FALSE : inner.FindNextFileW(find, data);
}
BOOL WINAPI FindClose(HANDLE find) {
  // A close that fails has still released nothing the sweep can see; the
  // real one runs, so that no handle leaks.
  const BOOL closed = inner.FindClose(find);
  return FailsNow(ERROR_INVALID_HANDLE) ? FALSE : closed;
}
BOOL WINAPI GetVolumeInformationW(LPCWSTR root, LPWSTR name, DWORD nameSize, DWORD* serial,
                                  DWORD* longest, DWORD* flags, LPWSTR system, DWORD systemSize) {
  if (FailsNow(ERROR_ACCESS_DENIED)) return FALSE;
  const BOOL answered =
      inner.GetVolumeInformationW(root, name, nameSize, serial, longest, flags, system, systemSize);
  if (answered && fatCard && system != nullptr && systemSize > 5) {
    const WStringView fat = WIDE("FAT32");
    std::copy(fat.begin(), fat.end(), system);
    system[fat.size()] = 0;
  }
  return answered;
}
#ifndef _WIN32
BOOL GetFatTimeOffset(LPCWSTR, LONG* minutesEast) {
  if (FailsNow(ERROR_ACCESS_DENIED)) return FALSE;
  *minutesEast = 60;
  return TRUE;
}
#endif
BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime) {
  return FailsNow(ERROR_INVALID_PARAMETER) ? FALSE : inner.FileTimeToLocalFileTime(fileTime, localFileTime);
}
UINT WINAPI GetTempFileNameW(LPCWSTR path, LPCWSTR prefix, UINT unique, LPWSTR name) {
  return FailsNow(ERROR_DISK_FULL) ? 0 : inner.GetTempFileNameW(path, prefix, unique, name);
}
BOOL WINAPI DeleteFileW(LPCWSTR name) {
  return FailsNow(ERROR_ACCESS_DENIED) ? FALSE : inner.DeleteFileW(name);
}
BOOL WINAPI CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES attributes) {
  return FailsNow(ERROR_ACCESS_DENIED) ? FALSE : inner.CreateDirectoryW(path, attributes);
}
int WINAPI LCMapStringW(LCID locale, DWORD flags, LPCWSTR source, int sourceCount,
                        LPWSTR destination, int destinationCount) {
  return FailsNow(ERROR_INSUFFICIENT_BUFFER)
             ? 0
             : inner.LCMapStringW(locale, flags, source, sourceCount, destination,
                                  destinationCount);
}
int WINAPI GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int size) {
  return FailsNow(ERROR_INSUFFICIENT_BUFFER) ? 0 : inner.GetLocaleInfoW(locale, type, data, size);
}
int WINAPI GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCWSTR format,
                          LPWSTR text, int size) {
  return FailsNow(ERROR_INVALID_PARAMETER)
             ? 0
             : inner.GetDateFormatW(locale, flags, date, format, text, size);
}
BOOL WINAPI FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime) {
  return FailsNow(ERROR_INVALID_PARAMETER) ? FALSE : inner.FileTimeToSystemTime(fileTime, systemTime);
}
BOOL WINAPI SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* zone,
                                            const SYSTEMTIME* universal, SYSTEMTIME* local) {
  return FailsNow(ERROR_INVALID_PARAMETER)
             ? FALSE
             : inner.SystemTimeToTzSpecificLocalTime(zone, universal, local);
}
int WINAPI SHFileOperationW(LPSHFILEOPSTRUCTW operation) {
  // The copy as a whole fails before it starts, as on a full disk.
  return FailsNow(ERROR_DISK_FULL) ? static_cast<int>(ERROR_DISK_FULL)
                                   : inner.SHFileOperationW(operation);
}

// Installs the counting table over whatever is installed now. GetLastError
// and GetLocalTime cannot fail; ShellExecuteW is not part of a transfer.
class PlatformSweep {
 public:
  PlatformSweep() {
    inner = platform::api;
    platform_->FindFirstFileW = FindFirstFileW;
    platform_->FindNextFileW = FindNextFileW;
    platform_->FindClose = FindClose;
    platform_->GetVolumeInformationW = GetVolumeInformationW;
    platform_->GetTempFileNameW = GetTempFileNameW;
    platform_->DeleteFileW = DeleteFileW;
    platform_->CreateDirectoryW = CreateDirectoryW;
    platform_->LCMapStringW = LCMapStringW;
    platform_->GetLocaleInfoW = GetLocaleInfoW;
    platform_->GetDateFormatW = GetDateFormatW;
    platform_->FileTimeToSystemTime = FileTimeToSystemTime;
    platform_->FileTimeToLocalFileTime = FileTimeToLocalFileTime;
#ifndef _WIN32
    platform::linuxApi.GetFatTimeOffset = GetFatTimeOffset;
#endif
    platform_->SystemTimeToTzSpecificLocalTime = SystemTimeToTzSpecificLocalTime;
    platform_->SHFileOperationW = SHFileOperationW;
  }

 private:
  PlatformOverride platform_;
};

struct Scenario {
  const char* name;
  std::uint32_t folderMode;
  bool addToday;
  std::uint32_t overwriteMode;
  bool destinationHoldsFiles;  // an older and an equal file before the run
  bool onFatCard;
};

// Every file below `folder` of `tree` with its content, by its name alone
// (the names of the sweep's card are unique). The write check's empty
// probe file is left out: it stays where it could not be deleted.
void ReadTree(const TempTree& tree, const WString& folder, std::map<WString, std::string>& files) {
  for (const WString& name : tree.List(folder)) {
    const WString path = folder.empty() ? name : folder + WIDE("/") + name;
    if (name.find(WIDE('.')) == WString::npos || !tree.List(path).empty()) {
      ReadTree(tree, path, files);
    } else if (name.rfind(WIDE("~ZK"), 0) != 0 && name.rfind(WIDE("~zk"), 0) != 0) {
      files[name] = tree.Read(path);
    }
  }
}

std::map<WString, std::string> FilesByName(const TempTree& tree) {
  std::map<WString, std::string> files;
  ReadTree(tree, WString(), files);
  return files;
}


TEST(PlatformFailure, EveryFailingCallEndsInADocumentedResultAndNeverInAFalseSuccess) {
  FakeClockAndLocale fake(WIDE("yyyy/MM/dd"), Date(2024, 3, 5));
  const std::map<WString, std::string> cardByName = {
      {WIDE("P0001.JPG"), "one"}, {WIDE("P0002.JPG"), "two"}, {WIDE("P0003.PNG"), "three"}};
  const Scenario scenarios[] = {
      {"mirror", QEL_FOLDERS_MIRROR, false, QEL_OVERWRITE_ASK, false, false},
      {"mirror below today's folder", QEL_FOLDERS_MIRROR, true, QEL_OVERWRITE_REPLACE, false, false},
      {"by day", QEL_FOLDERS_BY_DAY, false, QEL_OVERWRITE_REPLACE, false, false},
      {"by day, mode 2 over an existing destination", QEL_FOLDERS_BY_DAY, false,
       QEL_OVERWRITE_SKIP_NOT_OLDER, true, false},
      {"by day from a FAT card", QEL_FOLDERS_BY_DAY, false, QEL_OVERWRITE_REPLACE, false, true},
  };
  std::unique_ptr<TempTree> cardVolume = MakeCardVolume();
  for (const auto& [name, content] : cardByName) {
    const WString folder = name == WIDE("P0003.PNG") ? WIDE("DCIM/101CARD/") : WIDE("DCIM/100CARD/");
    cardVolume->AddFile(folder + name, content, UtcFileTime(2024, 1, 31));
  }

  long runs = 0;
  for (const Scenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    TransferOptions options{};
    options.folderMode = scenario.folderMode;
    options.addTodayFolder = scenario.addToday ? 1 : 0;
    options.overwriteMode = scenario.overwriteMode;
    fatCard = scenario.onFatCard;
    for (long failAt = 0;; ++failAt) {
      TempTree destination;
      if (scenario.destinationHoldsFiles) {
        destination.AddFile(WIDE("20240131/P0001.JPG"), "one", UtcFileTime(2024, 1, 31));
        destination.AddFile(WIDE("20240131/P0002.JPG"), "old", UtcFileTime(2024, 1, 1));
      }
      std::unique_ptr<CQelMan, void (*)(CQelMan*)> manager(CQelMan::Create(),
                                                           [](CQelMan* m) { m->Release(); });
      ASSERT_NE(nullptr, manager);
      QelTransferResult result;
      bool aborted = false;
      {
        PlatformSweep sweep;
        callsMade = 0;
        failingCall = failAt;
        result = manager->Transfer(nullptr, &options, cardVolume->root().c_str(),
                                   destination.root().c_str(), &aborted);
        failingCall = -1;
      }
      const bool failed = callsMade > failAt;
      ++runs;
      SCOPED_TRACE(testing::Message() << "failing call " << failAt << ", result " << result);
      EXPECT_EQ(result, manager->GetLastResult());
      EXPECT_TRUE(kLibraryResults.count(result) != 0 || result > 0);

      // Whatever is there under a card file's name is that card file whole
      // (or, in mode 2, the older file it was not allowed to replace).
      const std::map<WString, std::string> arrived = FilesByName(destination);
      for (const auto& [name, content] : arrived) {
        const auto cardFile = cardByName.find(name);
        ASSERT_NE(cardFile, cardByName.end()) << Utf8(name);
        EXPECT_TRUE(content == cardFile->second || (scenario.destinationHoldsFiles && content == "old"))
            << Utf8(name) << " holds " << content;
      }
      auto arrivedWhole = [&](const WString& name) {
        const auto file = arrived.find(name);
        return file != arrived.end() && file->second == cardByName.at(name);
      };
      // Success, or success with part of the card unread, with no file
      // skipped, means every collected file is there, whole; plain success
      // means the whole card is.
      if ((result == QEL_RESULT_OK || result == QEL_RESULT_CARD_PARTLY_UNREADABLE) && !aborted) {
        for (const CopyEntry& entry : manager->collector().copyList()) {
          const WString name(entry.sourcePath.substr(entry.sourcePath.find_last_of(WIDE('/')) + 1));
          EXPECT_TRUE(arrivedWhole(name)) << Utf8(name);
        }
      }
      if (result == QEL_RESULT_OK && !aborted) {
        for (const auto& [name, content] : cardByName) EXPECT_TRUE(arrivedWhole(name)) << Utf8(name);
      }
      if (!failed) break;  // the transfer made fewer calls
    }
  }
  fatCard = false;
  std::printf("platform-call sweep: %ld runs, each with one call failing\n", runs);
}

}  // namespace
}  // namespace qel::test
