#include "enumeration/correct_file.h"

#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "dates_and_checks/date_names.h"
#include "enumeration/destination_probes.h"
#include "enumeration/sidecar_groups.h"
#include "enumeration/type_extensions.h"
#include "platform/file_ticks.h"
#include "platform/killed_renames.h"
#include "platform/notices.h"

namespace qel {

namespace {

constexpr WStringView kLongPathPrefix = WIDE("\\\\?\\");
constexpr WStringView kRootTrim = WIDE("/\\*?");

// The folder text without any long-path prefix and without trailing
// separators or wildcards.
WString CleanRoot(const WString& folder) {
  WString root = folder;
  RemoveAll(root, kLongPathPrefix);
  TrimTrailing(root, kRootTrim);
  return root;
}

// `folder`, then each of `names`, joined by `separator`, written over
// `path`: the room of the file before is reused.
template <typename... Names>
void JoinPath(WString& path, const WString& folder, WCHAR separator, const Names&... names) {
  path.assign(folder);
  ((path += separator, path += names), ...);
}

// `path` with " (n)" before the extension of its last name: the text from
// the name's last dot, unless the name begins with it.
WString Numbered(WStringView path, unsigned number) {
  const std::size_t nameStart = path.find_last_of(WIDE("\\/")) + 1;
  std::size_t dot = path.find_last_of(WIDE('.'));
  if (dot == WString::npos || dot <= nameStart) dot = path.size();
  const std::string suffix = " (" + std::to_string(number) + ")";
  WString numbered(path.substr(0, dot));
  numbered.append(suffix.begin(), suffix.end());
  numbered += path.substr(dot);
  return numbered;
}

// Lends a collection's probes to it and to the file system it walks, for
// the walk only.
class ProbesLent {
 public:
  ProbesLent(DestinationProbes*& slot, IFileSystem& fileSystem, DestinationProbes* probes)
      : slot_(slot), fileSystem_(fileSystem) {
    slot_ = probes;
    fileSystem_.SetDestinationProbes(probes);
  }
  ~ProbesLent() {
    fileSystem_.SetDestinationProbes(nullptr);
    slot_ = nullptr;
  }
  ProbesLent(const ProbesLent&) = delete;
  ProbesLent& operator=(const ProbesLent&) = delete;

 private:
  DestinationProbes*& slot_;
  IFileSystem& fileSystem_;
};

bool SameSize(const WIN32_FIND_DATAW& existing, const WIN32_FIND_DATAW& cardFile) {
  return (existing.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
         existing.nFileSizeHigh == cardFile.nFileSizeHigh &&
         existing.nFileSizeLow == cardFile.nFileSizeLow;
}

// The same file: a file of the card file's size whose last-write time is
// the card file's to the destination's precision. No contents are read
// here; a host may have them compared too (platform::ImportedCopyOf).
bool SameFile(const WIN32_FIND_DATAW& existing, const WIN32_FIND_DATAW& cardFile,
              std::uint64_t timeStep) {
  return SameSize(existing, cardFile) &&
         SameTime(TicksOf(existing.ftLastWriteTime), TicksOf(cardFile.ftLastWriteTime), timeStep);
}

// A file of the card file's size at another time may be a copy that a
// killed transfer renamed into place before it gave it its times again,
// on a drive whose renames lose them: where that is proved, it has its
// times now, and `existing` with them.
void DateKilledRename(const WString& path, WIN32_FIND_DATAW& existing,
                      const WIN32_FIND_DATAW& cardFile, std::uint64_t timeStep) {
  if (SameSize(existing, cardFile) && !SameFile(existing, cardFile, timeStep)) {
    platform::DateKilledRenames(path, existing);
  }
}

// An empty file where the card file is not: no photo to keep beside the
// card file, but what a copy killed on a drive without unnamed files
// leaves under the name it claimed. The copy replaces it.
bool HoldsNoPhoto(const WIN32_FIND_DATAW& existing, const WIN32_FIND_DATAW& cardFile) {
  return (existing.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
         existing.nFileSizeHigh == 0 && existing.nFileSizeLow == 0 &&
         (cardFile.nFileSizeHigh != 0 || cardFile.nFileSizeLow != 0);
}

}  // namespace

CCorrectFile::CCorrectFile() : options_{} {}

void CCorrectFile::BuildExtensionList(std::uint32_t typeMask, std::vector<WString>& extensions) {
  AppendTypeExtensions(typeMask, extensions);
}

QelTransferResult CCorrectFile::Collect(const WString& source, const WString& destination,
                                        const TransferOptions& options, IFileSystem& fileSystem,
                                        std::int32_t* stopFlag) {
  destinationRoot_.clear();
  std::memcpy(&options_, &options, sizeof options_);
  copyList_.Clear();
  assigned_.Start(destinationVolume_.namesDifferByCase);
  missingFolders_.clear();
  held_.Release();
  placing_.Release();
  placingNext_ = 0;
  cardPartlyUnreadable_ = false;
  if (options_.filterByType && options_.typeMask == 0) return 0;

  std::vector<WString> extensions;
  if (options_.filterByType) {
    BuildExtensionList(firstTypesOnly_ ? options_.typeMask & kFirstTypes : options_.typeMask,
                       extensions);
  }
  // A sidecar passes the walk's filter, to go with a photo that passes it.
  typeExtensions_.clear();
  if (GroupsSidecars() && !extensions.empty()) {
    typeExtensions_ = extensions;
    AppendSidecarExtensions(extensions);
  }

  if (!GetFolderNamePattern(extras_.folderNames, options_.folderMode != QEL_FOLDERS_BY_MONTH,
                            datePattern_)) {
    return QEL_RESULT_NO_DATE_PATTERN;
  }
  const WString today = GetTodayText(datePattern_);
  if (today.empty()) return QEL_RESULT_NO_DATE_PATTERN;

  const WString sourceRoot = CleanRoot(source);
  destinationRoot_ = CleanRoot(destination);
  destinationFolder_ = platform::FolderIdentity::Of(destinationRoot_);
  if (options_.folderMode == QEL_FOLDERS_MIRROR && options_.addTodayFolder) {
    destinationRoot_ += WIDE("\\") + today;
  }
  destinationFolders_.Reset(destinationRoot_, UsesDateFolders() ? &datePattern_ : nullptr,
                            cardClock_);

  const WIN32_FIND_DATAW noParent{};
  // The probes of overwrite modes 2 and 3 go to the few destination folders
  // again and again; what they learn of them holds for this walk only.
  std::optional<DestinationProbes> probes;
  if (ProbesEachFile()) probes.emplace(&destinationFolders_);
  const ProbesLent lent(probes_, fileSystem, probes ? &*probes : nullptr);
  const QelTransferResult walked =
      FindFiles(sourceRoot, destinationRoot_, noParent, extensions, stopFlag, fileSystem, 0);
  // The last folder listed, whose listing ended.
  if (GroupsSidecars()) PlaceHeldFiles(SIZE_MAX);
  // Needed only while collecting; the copy that follows needs the memory.
  assigned_.Clear();
  missingFolders_ = std::vector<bool>();
  held_.Release();
  placing_.Release();
  return walked;
}

QelTransferResult CCorrectFile::OnFindFile(const WString& sourceFolder,
                                           const WString& destinationFolder,
                                           const WIN32_FIND_DATAW& findData,
                                           std::int32_t* /*stopFlag*/) {
  if (GroupsSidecars()) return Hold(destinationFolder, findData);
  const WStringView name(findData.cFileName);
  JoinPath(sourcePath_, sourceFolder, WIDE('/'), name);
  if (!destinationFolders_.FolderOf(destinationFolder, findData, destinationPath_)) {
    return QEL_RESULT_NO_FILE_DATE;
  }
  destinationPath_ += name;
  PlaceFile(destinationPath_.size() - name.size(), findData, nullptr);
  return 0;
}

void CCorrectFile::PlaceFile(std::size_t nameStart, const WIN32_FIND_DATAW& cardFile,
                             const HeldListing::Probe* early) {
  WString& sourcePath = sourcePath_;
  WString& destinationPath = destinationPath_;
  bool renamed = false;
  if (options_.overwriteMode == QEL_OVERWRITE_KEEP_BOTH) {
    const Placed placed = KeepBoth(destinationPath, nameStart, cardFile, early);
    if (placed == Placed::kAlreadyThere) return;
    renamed = placed == Placed::kNewName;
  } else {
    renamed = AssignDestination(destinationPath, nameStart);
  }
  if (renamed) platform::Notify(platform::Notice::kRenamed, 0, sourcePath, &destinationPath);

  if (options_.overwriteMode == QEL_OVERWRITE_SKIP_NOT_OLDER &&
      DestinationIsNotOlder(destinationPath, cardFile, renamed ? nullptr : early)) {
    platform::Notify(platform::Notice::kNotNewer, 0, sourcePath, &destinationPath);
    return;
  }
  AddToCopy(cardFile);
}

void CCorrectFile::AddToCopy(const WIN32_FIND_DATAW& cardFile) {
  copyList_.Add(sourcePath_, destinationPath_,
                (std::uint64_t{cardFile.nFileSizeHigh} << 32) | cardFile.nFileSizeLow);
}

void CCorrectFile::OnListingFolder(const WString& sourceFolder, const WString& destinationFolder) {
  if (probes_ != nullptr) probes_->ExpectListing(sourceFolder, destinationFolder);
}

bool CCorrectFile::EntersFolder(const WString& sourcePath) {
  return !destinationFolder_.Matches(sourcePath);
}

void CCorrectFile::OnFolderUnreadable(const WString& sourcePath, DWORD error) {
  cardPartlyUnreadable_ = true;
  platform::Notify(platform::Notice::kFolderUnreadable, error, sourcePath);
}

void CCorrectFile::OnEntryUnreadable(const WString& sourcePath, DWORD error) {
  cardPartlyUnreadable_ = true;
  platform::Notify(platform::Notice::kEntryUnreadable, error, sourcePath);
}

bool CCorrectFile::AssignDestination(WString& destinationPath, std::size_t nameStart) {
  // A number goes into the name only, so the folder stays the same.
  const auto take = [&](const WString& path) {
    const WStringView text(path);
    return assigned_.Take(text.substr(0, nameStart), text.substr(nameStart));
  };
  if (take(destinationPath)) return false;
  WString numbered;
  for (unsigned number = 2;; ++number) {
    numbered = Numbered(destinationPath, number);
    if (take(numbered)) break;
  }
  destinationPath = std::move(numbered);
  return true;
}

CCorrectFile::Placed CCorrectFile::KeepBoth(WString& destinationPath, std::size_t nameStart,
                                            const WIN32_FIND_DATAW& cardFile,
                                            const HeldListing::Probe* early) {
  const WStringView folder = WStringView(destinationPath).substr(0, nameStart);
  WString numbered;
  for (unsigned number = 2;; ++number) {
    const WString& candidate = number == 2 ? destinationPath : numbered;
    const AssignedDestinations::Lookup found =
        assigned_.Find(folder, WStringView(candidate).substr(nameStart));
    // A name given out already goes to another card file; a name that
    // holds a different file may hold another card file's earlier import,
    // so it stays free for that one.
    if (!assigned_.Given(found)) {
      Holder holder = HolderOf(candidate, found.spelling, cardFile, number == 2 ? early : nullptr);
      const platform::ImportedCopy imported = holder == Holder::kSameFile
                                                  ? platform::ImportedCopyOf(sourcePath_, candidate)
                                                  : platform::ImportedCopy::kLeftOut;
      // A look-alike whose bytes differ, where the host has contents
      // compared, is another file.
      if (imported == platform::ImportedCopy::kOtherFile) holder = Holder::kOtherFile;
      if (holder != Holder::kOtherFile) {
        assigned_.Take(found);
        const bool renamed = number > 2;
        if (renamed) destinationPath = std::move(numbered);
        // A copy there already that goes to the copy for the backups
        // arrives under no new name.
        if (holder == Holder::kSameFile) {
          return imported == platform::ImportedCopy::kLeftOut ? Placed::kAlreadyThere
                                                              : Placed::kOwnName;
        }
        return renamed ? Placed::kNewName : Placed::kOwnName;
      }
    }
    numbered = Numbered(destinationPath, number);
  }
}

CCorrectFile::Holder CCorrectFile::HolderOf(const WString& candidate, std::uint32_t folder,
                                            const WIN32_FIND_DATAW& cardFile,
                                            const HeldListing::Probe* early) {
  if (folder < missingFolders_.size() && missingFolders_[folder]) return Holder::kNothing;
  WIN32_FIND_DATAW existing;
  const DWORD error = Probe(candidate, existing, early);
  if (error == ERROR_SUCCESS) {
    if (HoldsNoPhoto(existing, cardFile)) return Holder::kNothing;
    DateKilledRename(candidate, existing, cardFile, destinationVolume_.timeStep);
    return SameFile(existing, cardFile, destinationVolume_.timeStep) ? Holder::kSameFile
                                                                      : Holder::kOtherFile;
  }
  if (error == ERROR_PATH_NOT_FOUND) {
    if (folder >= missingFolders_.size()) missingFolders_.resize(folder + 1);
    missingFolders_[folder] = true;
  }
  return Holder::kNothing;
}

DWORD CCorrectFile::Probe(const WString& path, WIN32_FIND_DATAW& existing,
                          const HeldListing::Probe* early) const {
  if (early != nullptr) return early->Into(existing);
  std::memset(&existing, 0, sizeof existing);
  return probes_->Find(path, existing);
}

bool CCorrectFile::ProbesEachFile() const {
  return options_.overwriteMode == QEL_OVERWRITE_SKIP_NOT_OLDER ||
         options_.overwriteMode == QEL_OVERWRITE_KEEP_BOTH;
}

bool CCorrectFile::UsesDateFolders() const {
  return options_.folderMode == QEL_FOLDERS_BY_MONTH || options_.folderMode == QEL_FOLDERS_BY_DAY;
}

bool CCorrectFile::DestinationIsNotOlder(const WString& destinationPath,
                                         const WIN32_FIND_DATAW& cardFile,
                                         const HeldListing::Probe* early) const {
  // A probe that finds nothing, for whatever reason, says no: the copy
  // keeps any file it then meets.
  WIN32_FIND_DATAW existing;
  if (Probe(destinationPath, existing, early) != ERROR_SUCCESS) return false;
  DateKilledRename(destinationPath, existing, cardFile, destinationVolume_.timeStep);
  return !HoldsNoPhoto(existing, cardFile) &&
         NotEarlier(TicksOf(existing.ftLastWriteTime), TicksOf(cardFile.ftLastWriteTime),
                    destinationVolume_.timeStep);
}

}  // namespace qel
