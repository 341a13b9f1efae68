#include "mhl_history.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>

#include "c4_id.h"
#include "checksum_list.h"
#include "durable_file.h"
#include "mhl_chain.h"
#include "files.h"
#include "mhl_manifest.h"
#include "root_copies.h"
#include "text.h"
#include "xml_writer.h"

namespace qelcopy {

namespace {

constexpr char kFolder[] = "ascmhl";
constexpr char kChain[] = "ascmhl_chain.xml";
constexpr char kManifestEnd[] = ".mhl";

// The bytes of the file `path`; false with errno set when it cannot be read.
bool ReadWhole(const std::string& path, std::string& bytes) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  if (file.bad()) {
    errno = EIO;
    return false;
  }
  return true;
}

bool IsManifestName(const std::string& name) {
  const std::size_t end = sizeof kManifestEnd - 1;
  return name.size() > end && name.compare(name.size() - end, end, kManifestEnd) == 0;
}

// The names of the manifests in `folder`; false when it cannot be listed.
bool ManifestsIn(const std::string& folder, std::vector<std::string>& names) {
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) return false;
  while (const dirent* entry = readdir(listing)) {
    if (IsManifestName(entry->d_name)) names.emplace_back(entry->d_name);
  }
  closedir(listing);
  return true;
}

// Every manifest the chain names is there with its C4 id, and every
// manifest there is named.
bool ChainMatchesFolder(const std::string& folder, const std::vector<ChainLink>& links,
                        std::string& problem) {
  std::vector<std::string> named;
  for (const ChainLink& link : links) {
    std::string bytes;
    if (!ReadWhole(folder + "/" + link.manifest, bytes)) {
      problem =
          "its manifest " + Quoted(link.manifest) + " cannot be read: " + std::strerror(errno);
      return false;
    }
    if (C4Id(bytes) != link.c4) {
      problem = "its manifest " + Quoted(link.manifest) + " is not the one its chain names " +
                "(the C4 id of its bytes differs)";
      return false;
    }
    named.push_back(link.manifest);
  }
  std::vector<std::string> there;
  if (!ManifestsIn(folder, there)) {
    problem = std::string("it cannot be listed: ") + std::strerror(errno);
    return false;
  }
  for (const std::string& name : there) {
    if (std::find(named.begin(), named.end(), name) == named.end()) {
      problem = "it holds the manifest " + Quoted(name) + ", which its chain does not name";
      return false;
    }
  }
  return true;
}

// The start of the message of a history that cannot be continued.
std::string LeftAsItIs(const std::string& folder) {
  return "the media hash history " + Quoted(folder) + " is left as it is: ";
}

// The history's folder, made if it is not there, open and locked against
// another run adding a generation at once; -1 with `problem` set.
int OpenFolder(const std::string& root, const std::string& folder, std::string& problem) {
  if (mkdir(folder.c_str(), 0755) == 0) {
    SyncFolder(root);
  } else if (errno != EEXIST) {
    problem = std::string("it cannot be made: ") + std::strerror(errno);
    return -1;
  }
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    problem = errno == ENOTDIR || errno == ELOOP
                  ? std::string("it is not a folder")
                  : std::string("it cannot be opened: ") + std::strerror(errno);
    return -1;
  }
  // The lock only keeps two runs at once apart: on a drive that takes
  // none the history is kept all the same.
  while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  return fd;
}

// The generations of the history in `folder`; false with `problem` set
// where it cannot be continued.
bool ReadHistory(const std::string& folder, std::vector<ChainLink>& links, std::string& problem) {
  std::string chain;
  if (!ReadWhole(folder + "/" + kChain, chain)) {
    if (errno != ENOENT) {
      problem = std::string("its chain cannot be read: ") + std::strerror(errno);
      return false;
    }
  } else if (!ReadChain(chain, links, problem)) {
    problem = "its chain cannot be continued: " + problem;
    return false;
  }
  return ChainMatchesFolder(folder, links, problem);
}

// The manifest's entries of the verified `copies` below `root`; those
// it cannot hold go to `problems`.
std::vector<ManifestFile> FilesOf(const std::string& root, const std::vector<RootCopy>& copies,
                                  std::vector<std::string>& problems) {
  std::vector<ManifestFile> files;
  for (const RootCopy& copy : copies) {
    const std::string leftOut =
        "left out of the history in " + Quoted(root) + ": " + Quoted(copy.copy->destination);
    if (!IsXmlText(copy.relative)) {
      problems.push_back(leftOut + " (its name is not text that XML can hold)");
      continue;
    }
    struct stat status;
    if (stat(copy.copy->destination.c_str(), &status) != 0) {
      problems.push_back(leftOut + " (it cannot be examined: " + std::strerror(errno) + ")");
      continue;
    }
    files.push_back({copy.relative, static_cast<std::uint64_t>(status.st_size),
                     status.st_mtim.tv_sec, HashText(copy.copy->hash), copy.copy->state == "copied",
                     copy.copy->heard});
  }
  return files;
}

// A card file copied into the history's own folder: the card brought a
// history of its own, which this one would write over.
bool CardFilledFolder(const std::vector<RootCopy>& copies) {
  const std::string folder = std::string(kFolder) + "/";
  return std::any_of(copies.begin(), copies.end(), [&](const RootCopy& copy) {
    return copy.relative.compare(0, folder.size(), folder) == 0;
  });
}

}  // namespace

std::string CardHistoryInTheWay(const Text& card, const std::vector<Text>& roots) {
  if (!IsFolder(JoinPath(card, kFolder))) return {};
  for (const Text& root : roots) {
    const Text history = JoinPath(root, kFolder);
    if (PathExists(history)) {
      return "the card holds an " + std::string(kFolder) + " folder of its own, which a mirror " +
             "would copy onto the media hash history " + Quoted(history) +
             ": import it by day or month, or with --today-folder";
    }
  }
  return {};
}

namespace {

std::string ManifestName(std::size_t generation, const std::string& root, std::time_t created) {
  const std::size_t slash = root.find_last_of('/');
  std::string rootName = slash == std::string::npos ? root : root.substr(slash + 1);
  if (rootName.empty()) rootName = "root";
  std::tm utc{};
  gmtime_r(&created, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H%M%S", &utc);
  char number[24];
  std::snprintf(number, sizeof number, "%04zu", generation);
  return std::string(number) + "_" + rootName + "_" + stamp + "Z" + kManifestEnd;
}

std::string HostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0 || !IsXmlText(name) || name[0] == '\0') {
    return "unknown";
  }
  return name;
}

// The manifest `name` of `text` in `folder`, then the chain of `links`
// and it. False with `problem` set when either is not written; the chain
// is then as it was.
bool AddGeneration(const std::string& folder, const std::string& name, const std::string& text,
                   std::vector<ChainLink> links, std::string& problem) {
  const std::string manifest = folder + "/" + name;
  if (const int failure = CreateDurably(manifest, text)) {
    problem = "its manifest " + Quoted(name) + " cannot be written: " + std::strerror(failure);
    return false;
  }
  links.push_back({name, C4Id(text)});
  const std::string chain = ChainText(links);
  bool renamed = false;
  const int failure = chain.empty() || links.back().c4.empty()
                          ? ENOMEM
                          : ReplaceDurably(folder + "/" + kChain, chain, renamed);
  if (failure != 0) {
    problem = std::string("its chain cannot be written: ") + std::strerror(failure);
    // A manifest no chain names would stop the next run; one the new chain
    // names already stays with it.
    if (!renamed) {
      unlink(manifest.c_str());
      SyncFolder(folder);
    }
    return false;
  }
  return true;
}

// Adds this run's generation to the history in the locked `folder`.
void AddRun(const std::string& folder, std::uint32_t index, const TransferRecord& record,
            const ManifestCreator& creator, MhlHistory& history) {
  const std::string failed = LeftAsItIs(folder);
  const std::vector<RootCopy> copies = VerifiedCopiesIn(history.root, index, record);
  if (CardFilledFolder(copies)) {
    history.problems.push_back(failed + "the card's own " + kFolder + " folder was copied into it");
    return;
  }
  std::vector<ChainLink> links;
  std::string problem;
  if (!ReadHistory(folder, links, problem)) {
    history.problems.push_back(failed + problem);
    return;
  }
  const std::string name = ManifestName(links.size() + 1, history.root, creator.created);
  if (!IsXmlText(name)) {
    history.problems.push_back(failed + "its manifest cannot be named after " +
                               Quoted(history.root) + " (the name is not text that XML can hold)");
    return;
  }
  const std::vector<ManifestFile> files = FilesOf(history.root, copies, history.problems);
  const std::string text = ManifestText(creator, files);
  if (text.empty()) {
    history.problems.push_back(failed + "its manifest cannot be made (out of memory)");
  } else if (!AddGeneration(folder, name, text, std::move(links), problem)) {
    history.problems.push_back(failed + problem);
  } else {
    history.manifest = folder + "/" + name;
  }
}

MhlHistory WriteHistory(const std::string& root, std::uint32_t index, const TransferRecord& record,
                        const ManifestCreator& creator) {
  MhlHistory history{root, {}, {}};
  const std::string folder = (root == "/" ? std::string() : root) + "/" + kFolder;
  std::string problem;
  const int locked = OpenFolder(root, folder, problem);
  if (locked < 0) {
    history.problems.push_back(LeftAsItIs(folder) + problem);
    return history;
  }
  AddRun(folder, index, record, creator, history);
  close(locked);  // and with it the lock
  return history;
}

}  // namespace

std::vector<MhlHistory> WriteMhlHistories(const std::vector<std::string>& roots,
                                          const TransferRecord& record) {
  const ManifestCreator creator{std::time(nullptr), HostName(), QELCOPY_VERSION};
  std::vector<MhlHistory> histories;
  for (std::size_t index = 0; index < roots.size(); ++index) {
    histories.push_back(
        WriteHistory(roots[index], static_cast<std::uint32_t>(index), record, creator));
  }
  return histories;
}

}  // namespace qelcopy
