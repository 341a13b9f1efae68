// The collector's placement of a card folder's files where sidecars go
// with their photo: each folder's files are held until its listing ends
// (held_listing.h), then placed group by group (sidecar_groups.h). A group
// goes into its lead's folder, every name of it with one number, and the
// overwrite modes take or leave out the group as one.
#include <cstdint>
#include <cstring>
#include <utility>

#include "enumeration/correct_file.h"
#include "enumeration/destination_probes.h"
#include "enumeration/extension_match.h"
#include "platform/notices.h"

namespace qel {

namespace {

// The folder listed before is placed this many files at a time, one
// batch for as many files held: as fast as the next folder is listed, a
// run of like work at a time.
constexpr std::size_t kPlacedAtOnce = 64;

std::uint64_t BytesOf(const WIN32_FIND_DATAW& record) {
  return (std::uint64_t{record.nFileSizeHigh} << 32) | record.nFileSizeLow;
}

}  // namespace

QelTransferResult CCorrectFile::Hold(const WString& sourceFolder, const WString& destinationFolder,
                                     const WIN32_FIND_DATAW& findData) {
  const WStringView name(findData.cFileName);
  // The path the file's capture date is read from.
  sourcePath_.assign(sourceFolder);
  sourcePath_ += WIDE('/');
  sourcePath_ += name;
  if (!DestinationFolderOf(destinationFolder, findData, destinationPath_)) {
    return QEL_RESULT_NO_FILE_DATE;
  }
  HeldListing::File file{BytesOf(findData), findData.ftLastWriteTime,
                         held_.FolderNumber(destinationPath_), probes_ != nullptr, {}};
  // Made now, the probe takes the answer the listing made ahead for it.
  if (file.probed && !held_.FolderMissing(file.folder)) {
    destinationPath_ += name;
    WIN32_FIND_DATAW existing;
    std::memset(&existing, 0, sizeof existing);
    file.probe = HeldListing::Probe::Of(probes_->Find(destinationPath_, existing), existing);
    if (file.probe.error == ERROR_PATH_NOT_FOUND) held_.SetFolderMissing(file.folder);
  }
  const bool takenAlone = typeExtensions_.empty() || KindOf(name) != CardFileKind::kSidecar ||
                          MatchesExtension(findData.cFileName, typeExtensions_);
  held_.Add(name, takenAlone, file);
  // The folder listed before is placed meanwhile, while the listing of
  // this one is examined ahead.
  if (held_.groups().size() % kPlacedAtOnce == 0) PlaceHeldFiles(kPlacedAtOnce);
  return 0;
}

QelTransferResult CCorrectFile::OnListingDone(const WString& sourceFolder,
                                              const WString& /*destinationFolder*/) {
  if (!GroupsSidecars()) return 0;
  PlaceHeldFiles(SIZE_MAX);
  held_.groups().Group();
  std::swap(held_, placing_);
  placingFolder_ = sourceFolder;
  placingNext_ = 0;
  held_.Clear();
  return 0;
}

void CCorrectFile::PlaceHeldFiles(std::size_t count) {
  const SidecarGroups& groups = placing_.groups();
  for (; count > 0 && placingNext_ < groups.size(); --count) {
    const std::uint32_t file = placingNext_++;
    const std::uint32_t group = groups.GroupOf(file);
    if (group == SidecarGroups::kNone) {
      if (groups.TakenAlone(file)) PlaceHeld(placingFolder_, file, groups.NameOf(file));
    } else if (groups.LeadOf(group) == file) {
      PlaceGroup(placingFolder_, group);
    }
  }
}

void CCorrectFile::PlaceHeld(const WString& sourceFolder, std::uint32_t file,
                             WStringView destination) {
  const WStringView name = placing_.groups().NameOf(file);
  sourcePath_.assign(sourceFolder);
  sourcePath_ += WIDE('/');
  sourcePath_ += name;
  HeldListing::File& held = placing_.file(file);
  destinationPath_.assign(placing_.FolderText(held.folder));
  destinationPath_ += destination;
  WIN32_FIND_DATAW record;
  placing_.RecordOf(file, record);
  const bool ownDestination = held.probed && destination == name;
  PlaceFile(destinationPath_.size() - destination.size(), record,
            ownDestination ? &held.probe : nullptr);
}

void CCorrectFile::PlaceGroup(const WString& sourceFolder, std::uint32_t group) {
  const SidecarGroups& groups = placing_.groups();
  const std::uint32_t lead = groups.LeadOf(group);
  if (groups.FirstAfterLead(group) == SidecarGroups::kNone) {
    PlaceHeld(sourceFolder, lead, groups.NameOf(lead));
    return;
  }
  members_.clear();
  members_.push_back(Member{lead, Holder::kNothing, false});
  for (std::uint32_t file = groups.FirstAfterLead(group); file != SidecarGroups::kNone;
       file = groups.NextAfterLead(file)) {
    members_.push_back(Member{file, Holder::kNothing, false});
  }
  if (options_.overwriteMode == QEL_OVERWRITE_KEEP_BOTH) {
    KeepGroupBoth(sourceFolder);
  } else {
    AssignGroup(sourceFolder);
  }
}

const HeldListing::Probe* CCorrectFile::GroupPathsOf(const WString& sourceFolder,
                                                     std::uint32_t member, unsigned number) {
  const SidecarGroups& groups = placing_.groups();
  const WStringView name = groups.NameOf(member);
  sourcePath_.assign(sourceFolder);
  sourcePath_ += WIDE('/');
  sourcePath_ += name;
  const std::uint32_t folder = placing_.file(members_[0].file).folder;
  groups.NameAt(member, number, memberName_);
  destinationPath_.assign(placing_.FolderText(folder));
  destinationPath_ += memberName_;
  const HeldListing::File& held = placing_.file(member);
  const bool ownDestination = held.probed && held.folder == folder && WStringView(memberName_) == name;
  return ownDestination ? &held.probe : nullptr;
}

bool CCorrectFile::GroupNamesFree(unsigned number) {
  const WStringView folder = placing_.FolderText(placing_.file(members_[0].file).folder);
  for (const Member& member : members_) {
    placing_.groups().NameAt(member.file, number, memberName_);
    if (assigned_.Given(assigned_.Find(folder, memberName_))) return false;
  }
  return true;
}

void CCorrectFile::TakeGroupNames(const WString& sourceFolder, unsigned number) {
  const WStringView folder = placing_.FolderText(placing_.file(members_[0].file).folder);
  for (Member& member : members_) {
    placing_.groups().NameAt(member.file, number, memberName_);
    if (assigned_.Take(folder, memberName_)) continue;
    // Placed on its own, from its name in the group; the rest of the
    // group goes on without it.
    member.alone = true;
    PlaceMemberAlone(sourceFolder, member.file);
  }
}

void CCorrectFile::PlaceMemberAlone(const WString& sourceFolder, std::uint32_t member) {
  placing_.groups().NameAt(member, 1, memberName_);
  PlaceHeld(sourceFolder, member, memberName_);
}

void CCorrectFile::AddMemberToCopy(const Member& member) {
  if (memberName_ != placing_.groups().NameOf(member.file)) {
    platform::Notify(platform::Notice::kRenamed, 0, sourcePath_, &destinationPath_);
  }
  WIN32_FIND_DATAW record;
  placing_.RecordOf(member.file, record);
  AddToCopy(record);
}

void CCorrectFile::AssignGroup(const WString& sourceFolder) {
  unsigned number = 1;
  while (!GroupNamesFree(number)) ++number;
  TakeGroupNames(sourceFolder, number);
  bool leftOut = false;
  // The lead takes its name first, so it is never placed alone.
  if (options_.overwriteMode == QEL_OVERWRITE_SKIP_NOT_OLDER) {
    const HeldListing::Probe* early = GroupPathsOf(sourceFolder, members_[0].file, number);
    WIN32_FIND_DATAW record;
    placing_.RecordOf(members_[0].file, record);
    leftOut = DestinationIsNotOlder(destinationPath_, record, early);
  }
  for (const Member& member : members_) {
    if (member.alone) continue;
    const HeldListing::Probe* early = GroupPathsOf(sourceFolder, member.file, number);
    WIN32_FIND_DATAW existing;
    // A member that nothing stands for at the destination is not older
    // than anything there: it comes, so that nothing of the card is missing.
    const bool missing = leftOut && &member != &members_[0] &&
                         Probe(destinationPath_, existing, early) != ERROR_SUCCESS;
    if (leftOut && !missing) {
      platform::Notify(platform::Notice::kNotNewer, 0, sourcePath_, &destinationPath_);
    } else {
      AddMemberToCopy(member);
    }
  }
}

CCorrectFile::Holder CCorrectFile::MemberHolder(const WString& sourceFolder, std::uint32_t member,
                                                unsigned number) {
  const HeldListing::Probe* early = GroupPathsOf(sourceFolder, member, number);
  const WStringView folder = placing_.FolderText(placing_.file(members_[0].file).folder);
  const std::uint32_t spelling = assigned_.Find(folder, memberName_).spelling;
  WIN32_FIND_DATAW record;
  placing_.RecordOf(member, record);
  return HolderOf(destinationPath_, spelling, record, early);
}

bool CCorrectFile::GroupFitsAt(const WString& sourceFolder, unsigned number,
                               platform::ImportedCopy& leadImported) {
  for (Member& member : members_) {
    member.holder = MemberHolder(sourceFolder, member.file, number);
    if (&member == &members_[0] && member.holder == Holder::kSameFile) {
      // The lead there already: the group was imported, whatever has
      // become of its sidecars since.
      leadImported = platform::ImportedCopyOf(sourcePath_, destinationPath_);
      if (leadImported != platform::ImportedCopy::kOtherFile) return true;
      member.holder = Holder::kOtherFile;
    }
    if (member.holder == Holder::kOtherFile) return false;
  }
  return true;
}

void CCorrectFile::KeepGroupBoth(const WString& sourceFolder) {
  unsigned number = 1;
  platform::ImportedCopy leadImported = platform::ImportedCopy::kOtherFile;
  while (!GroupNamesFree(number) || !GroupFitsAt(sourceFolder, number, leadImported)) ++number;
  TakeGroupNames(sourceFolder, number);
  const bool leadThere = members_[0].holder == Holder::kSameFile;
  for (std::size_t i = 0; i < members_.size(); ++i) {
    Member& member = members_[i];
    if (member.alone) continue;
    if (i == 0 && leadThere) {
      // Heard of already, or going to the copy for the backups' sake.
      if (leadImported == platform::ImportedCopy::kToBackups) AddMemberToCopy(member);
      continue;
    }
    if (leadThere) {
      PlaceBesideImportedLead(sourceFolder, member, number);
      continue;
    }
    GroupPathsOf(sourceFolder, member.file, number);
    if (member.holder == Holder::kNothing) {
      AddMemberToCopy(member);
      continue;
    }
    const platform::ImportedCopy imported =
        i == 0 ? leadImported : platform::ImportedCopyOf(sourcePath_, destinationPath_);
    if (imported == platform::ImportedCopy::kToBackups) {
      AddMemberToCopy(member);
    } else if (imported == platform::ImportedCopy::kOtherFile) {
      // A look-alike whose bytes differ: another file.
      PlaceMemberAlone(sourceFolder, member.file);
    }
  }
}

void CCorrectFile::PlaceBesideImportedLead(const WString& sourceFolder, Member& member,
                                           unsigned number) {
  member.holder = MemberHolder(sourceFolder, member.file, number);
  // Nothing holds its name: a member the earlier import did not bring (a
  // type filter that left it, a card that gained it since) comes now, so
  // that nothing of the card is missing.
  if (member.holder == Holder::kNothing) {
    AddMemberToCopy(member);
    return;
  }
  if (member.holder == Holder::kSameFile) {
    const platform::ImportedCopy imported = platform::ImportedCopyOf(sourcePath_, destinationPath_);
    if (imported == platform::ImportedCopy::kToBackups) AddMemberToCopy(member);
    // The host heard of one left out there already.
    if (imported != platform::ImportedCopy::kOtherFile) return;
  }
  // Another file holds its name (a sidecar edited on the computer since):
  // left out with its lead, which the host hears.
  platform::Notify(platform::Notice::kAlreadyImported, 0, sourcePath_, &destinationPath_);
}

}  // namespace qel
