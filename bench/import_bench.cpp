// qelman's collection, mode-2 rescan and copy against find, rsync and cp,
// on three card shapes, through qelcopy and through a bare host, and
// against the previous release.
//
// usage: import_bench [--sizes 10000,100000,500000] [--million] [--rounds 5]
//                     [--copy tiny,medium,large,huge,import|all|none]
//                     [--verify medium,huge,...] [--throttled] [--taken]
//                     [--shapes listed,hashed,spread] [--before COMMIT|none]
//                     [--work FOLDER]
//
// Makes synthetic camera cards below the work folder (kept for later
// runs) in three shapes:
//   listed  chronological, and listed in date order: on an ext4 image
//           without hashed directories, on a loop device (needs root)
//   hashed  chronological, on the work folder's own file system, which
//           (ext4) lists each folder in hash order
//   spread  each file on one of 1,826 days (five years), drawn at random
// and for each card size and shape times, in rounds that alternate the
// order of the commands:
//   collection  a dry run in mirror and day mode, of import_host (its
//               plan handler declines the copy) and of qelcopy --dry-run,
//               against find SRC -type f -printf '%T@ %s %p\n'
//   rescan      overwrite mode 2 over a destination that holds every file
//               already, against rsync -a --dry-run --update
// Both also time syscall_floor, which makes only the system calls the
// work cannot do without (a listing and a stat of each entry, and for the
// rescan one more stat of each file's destination): the part of the time
// that is the kernel's.
//   copy        a real import in mirror and in day mode into an empty
//               folder, against cp -a SRC DST && sync -f DST; the shapes
//               are tiny (10,000 files of 0-4 KiB), medium (2,000 of
//               64-512 KiB), large (400 of 4-12 MiB), huge (4 of 256 MiB)
//               and import (500,000 of 0-4 KiB); "all" is the first four
//   verify      (--verify SHAPES) an import of a copy shape without and
//               with verification, against an uncached read of the card
//               (dd iflag=direct, a process per file): verification costs
//               one uncached read of each copy
//   throttled   (--throttled) a card on a loop device held to 90 MB/s by
//               the block I/O controller, its file system mounted anew
//               before each run so that nothing of it is cached: one
//               read of it (find -exec cat), a verified import into two
//               destinations, and cp -a into two destinations (the card
//               mounted anew between the two, as a card larger than the
//               page cache is read twice); and, into day folders by the
//               date each file was taken and by its file time, an import
//               through import_host and qelcopy and a dry run of qelcopy
//   taken       (--taken) for each size and shape, a card whose files
//               begin with a JPEG head and its EXIF date: a day-mode dry
//               run by the date each file was taken, of import_host
//               --taken and qelcopy --date taken, against syscall_floor
//               --heads (the walk, and each file opened and its first
//               4 KiB read)
// Each workload also runs the qelcopy of the previous release (the last
// release tag, else the commit named in previous_release.cpp; --before
// names another), built once into the work folder.
// Every run is checked (its exit status, and the number of pairs planned
// or files copied), and the tables give medians of wall-clock time;
// ratios are paired, round by round, with their lowest and highest.
// Asserts nothing else.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cards.h"
#include "listed_volume.h"
#include "previous_release.h"
#include "runs.h"
#include "throttled_card.h"

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

// Photo-like sizes that cost no disk: the collection reads only metadata.
constexpr std::uint64_t kPhotoMin = 2 * kMiB;
constexpr std::uint64_t kPhotoMax = 8 * kMiB;
constexpr std::uint64_t kFiveYears = 1826;

// Labels of the commands, which the summary finds them by.
const std::string kHost = "host ";
const std::string kQelcopy = "qelcopy ";
const std::string kBefore = "before ";
const char* const kModes[] = {"mirror", "day"};

// What the throttled card reads at, as a fast memory card does.
constexpr std::uint64_t kCardBytesPerSecond = 90 * 1000 * 1000;

struct Settings {
  std::vector<std::uint64_t> sizes{10000, 100000, 500000};
  bool million = false;
  int rounds = 5;
  std::vector<std::string> copyShapes{"tiny", "medium"};
  std::vector<std::string> verifyShapes;
  bool throttled = false;
  bool taken = false;
  std::vector<std::string> shapes{"listed", "hashed", "spread"};
  std::string before = bench::DefaultPreviousRelease();
  std::string work;
  std::string host;     // import_host, beside this program
  std::string floor;    // syscall_floor, beside it too
  std::string qelcopy;  // of this build
  std::string beforeQelcopy;  // of the previous release; empty for none
};

// A card shape of the collection, and where its cards are made.
struct Shape {
  std::string name;
  std::string folder;
  std::uint64_t spreadDays;
};

// A command and how its run is checked: the first number of its output
// (import_host's planned pairs), or a text its output must hold.
struct Checked {
  bench::Command command;
  long pairs = -1;
  std::string says;
};

// A workload: commands timed against each other on one card.
struct Group {
  std::string title;
  std::string shape;
  bench::Card card;
  std::vector<Checked> commands;
  std::string peer;  // the label the others are compared with
  // A copy's destination, removed after each run; empty for workloads
  // that only read.
  std::string copyFolder;
  bool copies() const { return !copyFolder.empty(); }
};

struct Measured {
  std::vector<double> seconds;  // one a round, in round order
  long peakKilobytes = 0;
};

// A paired ratio: the median of the rounds' ratios, and their range.
struct Ratio {
  double median = 0;
  double low = 0;
  double high = 0;
};

// Paired ratios by row ("collection day: qelcopy / find"), card size and
// shape; and peak bytes a file of the real imports.
std::map<std::string, std::map<std::uint64_t, std::map<std::string, Ratio>>> ratios;
std::map<std::string, double> importPeak;
// µs per file, by workload kind and label, by card size: the growth table.
std::map<std::string, std::map<std::uint64_t, double>> growth;

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: import_bench [--sizes N,N,...] [--million] [--rounds N]\n"
               "                    [--copy tiny,medium,large,huge,import|all|none]\n"
               "                    [--verify SHAPES] [--throttled]\n"
               "                    [--shapes listed,hashed,spread] [--before COMMIT|none]\n"
               "                    [--work FOLDER]\n");
  std::exit(2);
}

std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  for (std::string part; std::getline(stream, part, ',');) parts.push_back(part);
  return parts;
}

Settings ParseSettings(int argc, char** argv) {
  Settings settings;
  settings.work = bench::DefaultWorkFolder();
  const std::filesystem::path here = std::filesystem::path(argv[0]).parent_path();
  settings.host = (here / "import_host").string();
  settings.floor = (here / "syscall_floor").string();
  settings.qelcopy = QEL_QELCOPY;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--million" || option == "--throttled" || option == "--taken") {
      (option == "--million" ? settings.million
       : option == "--throttled" ? settings.throttled
                                 : settings.taken) = true;
      continue;
    }
    if (i + 1 == argc) Usage();
    const std::string value = argv[++i];
    if (option == "--sizes") {
      settings.sizes.clear();
      for (const std::string& size : SplitCommas(value)) settings.sizes.push_back(std::stoull(size));
    } else if (option == "--rounds") {
      settings.rounds = std::stoi(value);
    } else if (option == "--copy") {
      settings.copyShapes = value == "none" ? std::vector<std::string>{}
                            : value == "all" ? std::vector<std::string>{"tiny", "medium", "large", "huge"}
                                             : SplitCommas(value);
    } else if (option == "--verify") {
      settings.verifyShapes = SplitCommas(value);
    } else if (option == "--shapes") {
      settings.shapes = SplitCommas(value);
    } else if (option == "--before") {
      settings.before = value;
    } else if (option == "--work") {
      settings.work = value;
    } else {
      Usage();
    }
  }
  if (settings.rounds < 1) Usage();
  return settings;
}

bench::Command Tool(const Settings& settings, const std::string& label,
                    std::vector<std::string> argv, const std::string& output = "/dev/null") {
  return bench::Command{label, std::move(argv), output, settings.work + "/peak"};
}

// A peer's command, or the floor: only its exit status is checked.
Checked Unchecked(bench::Command command) { return Checked{std::move(command), -1, ""}; }

Checked Host(const Settings& settings, const std::string& mode, const std::string& run,
             const std::string& source, const std::string& destination, long pairs) {
  return Checked{Tool(settings, kHost + mode, {settings.host, mode, run, source, destination},
                      settings.work + "/host_output"),
                 pairs, ""};
}

// qelcopy of this build and of the previous release, with the same
// arguments: `run` is what comes before --mode.
std::vector<Checked> Qelcopies(const Settings& settings, const std::string& mode,
                               const std::vector<std::string>& run, const std::string& source,
                               const std::string& destination, const std::string& says) {
  std::vector<Checked> commands;
  for (const auto& [label, program] :
       {std::pair(kQelcopy, settings.qelcopy), std::pair(kBefore, settings.beforeQelcopy)}) {
    if (program.empty()) continue;
    std::vector<std::string> argv{program};
    // This build's qelcopy files by capture date unless told; the rows
    // that do not say so time the file time, as the previous release has it.
    if (label == kQelcopy && std::find(run.begin(), run.end(), "--date") == run.end()) {
      argv.insert(argv.end(), {"--date", "modified"});
    }
    argv.insert(argv.end(), run.begin(), run.end());
    argv.insert(argv.end(), {"--mode", mode, source, destination});
    commands.push_back(Checked{Tool(settings, label + mode, argv, settings.work + "/qelcopy_output"),
                               -1, says});
  }
  return commands;
}

// Host and qelcopy commands of each mode, then the peer and the floor.
std::vector<Checked> Commands(const Settings& settings, const std::string& run,
                              const std::vector<std::string>& qelcopyRun, const bench::Card& card,
                              const std::map<std::string, std::string>& destinations, long pairs,
                              const std::string& says, std::vector<Checked> others) {
  std::vector<Checked> commands;
  for (const char* mode : kModes) {
    const std::string& destination = destinations.at(mode);
    commands.push_back(Host(settings, mode, run, card.root, destination, pairs));
    for (Checked& qelcopy : Qelcopies(settings, mode, qelcopyRun, card.root, destination, says)) {
      commands.push_back(std::move(qelcopy));
    }
  }
  for (Checked& other : others) commands.push_back(std::move(other));
  return commands;
}

std::string Slurp(const std::string& file) {
  std::ifstream stream(file);
  return std::string(std::istreambuf_iterator<char>(stream), {});
}

// A destination that holds every file of `card` as a `mode` import puts
// it there, made once and kept.
std::string FilledDestination(const Settings& settings, const bench::Card& card,
                              const std::string& mode) {
  const std::string destination = card.root + "-present-" + mode;
  const std::string complete = destination + ".complete";
  if (std::filesystem::exists(complete)) return destination;
  std::printf("filling %s...\n", destination.c_str());
  std::fflush(stdout);
  std::filesystem::remove_all(destination);
  const std::string pairs = settings.work + "/pairs";
  bench::Command plan = Host(settings, mode, "plan", card.root, destination, -1).command;
  plan.argv.push_back(pairs);
  bench::Run(plan);
  bench::LinkPairs(pairs);
  std::filesystem::remove(pairs);
  std::ofstream(complete).put('\n');
  return destination;
}

Group CollectionGroup(const Settings& settings, const std::string& shape, const bench::Card& card) {
  const std::string empty = settings.work + "/empty_destination";
  const long all = static_cast<long>(card.files);
  return Group{"collection", shape, card,
               Commands(settings, "plan", {"--dry-run"}, card, {{"mirror", empty}, {"day", empty}},
                        all, "dry run: " + std::to_string(all) + " file",
                        {Unchecked(Tool(settings, "find -printf",
                                        {"find", card.root, "-type", "f", "-printf", "%T@ %s %p\\n"})),
                         Unchecked(Tool(settings, "floor (syscalls)", {settings.floor, card.root}))}),
               "find -printf", ""};
}

// A day-mode dry run by the date each file was taken, against the walk
// that opens each file and reads its head.
Group CaptureGroup(const Settings& settings, const std::string& shape, const bench::Card& card) {
  const std::string empty = settings.work + "/empty_destination";
  const long all = static_cast<long>(card.files);
  const std::string says = "dry run: " + std::to_string(all) + " file";
  return Group{"taken", shape, card,
               {Checked{Tool(settings, kHost + "day",
                             {settings.host, "--taken", "day", "plan", card.root, empty},
                             settings.work + "/host_output"),
                        all, ""},
                Checked{Tool(settings, kQelcopy + "day",
                             {settings.qelcopy, "--dry-run", "--date", "taken", "--mode", "day",
                              card.root, empty},
                             settings.work + "/qelcopy_output"),
                        -1, says},
                Unchecked(Tool(settings, "floor --heads", {settings.floor, "--heads", card.root})),
                Unchecked(Tool(settings, "floor (syscalls)", {settings.floor, card.root}))},
               "floor --heads", ""};
}

Group RescanGroup(const Settings& settings, const std::string& shape, const bench::Card& card) {
  const std::string mirror = FilledDestination(settings, card, "mirror");
  const std::string day = FilledDestination(settings, card, "day");
  return Group{"rescan", shape, card,
               Commands(settings, "rescan", {"--overwrite", "skip-not-older"}, card,
                        {{"mirror", mirror}, {"day", day}}, 0, "copied 0 files",
                        {Unchecked(Tool(settings, "rsync --update",
                                        {"rsync", "-a", "--dry-run", "--update", card.root + "/",
                                         mirror + "/"})),
                         Unchecked(Tool(settings, "floor (syscalls)", {settings.floor, card.root, mirror}))}),
               "rsync --update", ""};
}

Group CopyGroup(const Settings& settings, const std::string& shape, const bench::Card& card) {
  const std::string copy = settings.work + "/copy";
  const long all = static_cast<long>(card.files);
  return Group{"copy " + shape, "", card,
               Commands(settings, "copy", {"--overwrite", "replace"}, card,
                        {{"mirror", copy}, {"day", copy}}, all,
                        "copied " + std::to_string(all) + " file",
                        {Unchecked(Tool(settings, "cp -a && sync -f",
                                        {"sh", "-c", "cp -a \"$0\" \"$1\" && sync -f \"$1\"",
                                         card.root, copy}))}),
               "cp -a && sync -f", copy};
}

Group VerifyGroup(const Settings& settings, const bench::Card& card) {
  const std::string copy = settings.work + "/copy";
  const std::string output = settings.work + "/host_output";
  const long all = static_cast<long>(card.files);
  return Group{"verify", "", card,
               {Checked{Tool(settings, "qelman mirror",
                             {settings.host, "mirror", "copy", card.root, copy}, output),
                        all, ""},
                Checked{Tool(settings, "qelman verified",
                             {settings.host, "--verify", "mirror", "copy", card.root, copy}, output),
                        all, ""},
                Unchecked(Tool(settings, "dd iflag=direct",
                               {"sh", "-c",
                                "find \"$0\" -type f -exec dd iflag=direct bs=4M of=/dev/null "
                                "status=none if={} \\;",
                                card.root}))},
               "qelman mirror", copy};
}

Group ThrottledGroup(const Settings& settings, const bench::ThrottledCard& throttled) {
  const bench::Card& card = throttled.card();
  const std::string copies = settings.work + "/copies";
  const std::string main = copies + "/main";
  const std::string backup = copies + "/backup";
  const std::string output = settings.work + "/host_output";
  const long all = static_cast<long>(card.files);
  const std::string intoTwo = "mkdir -p \"$3\" && exec \"$0\" $4 --backup \"$3\" mirror copy \"$1\" \"$2\"";
  return Group{"throttled card (" + throttled.controller() + ")", "", card,
               {Unchecked(Tool(settings, "read once (cat)",
                               throttled.Throttled({"sh", "-c",
                                                    "find \"$0\" -type f -exec cat {} + >/dev/null",
                                                    card.root}))),
                Checked{Tool(settings, "qelman, 2 dests",
                             throttled.Throttled({"sh", "-c", intoTwo, settings.host, card.root, main,
                                                  backup, ""}),
                             output),
                        all, ""},
                Checked{Tool(settings, "qelman verified, 2",
                             throttled.Throttled({"sh", "-c", intoTwo, settings.host, card.root, main,
                                                  backup, "--verify"}),
                             output),
                        all, ""},
                Checked{Tool(settings, "host day, file time",
                             throttled.Throttled({settings.host, "day", "copy", card.root, main}),
                             output),
                        all, ""},
                Checked{Tool(settings, "host day, taken",
                             throttled.Throttled(
                                 {settings.host, "--taken", "day", "copy", card.root, main}),
                             output),
                        all, ""},
                Unchecked(Tool(settings, "qelcopy day, file time",
                               throttled.Throttled({settings.qelcopy, "--quiet", "--overwrite",
                                                    "replace", "--date", "modified", card.root,
                                                    main}))),
                Unchecked(Tool(settings, "qelcopy day, taken",
                               throttled.Throttled({settings.qelcopy, "--quiet", "--overwrite",
                                                    "replace", "--date", "taken", card.root,
                                                    main}))),
                // What the heads cost a plan of a cold card, which reads no data else.
                Unchecked(Tool(settings, "dry run, file time",
                               throttled.Throttled({settings.qelcopy, "--dry-run", "--quiet",
                                                    "--date", "modified", card.root, main}))),
                Unchecked(Tool(settings, "dry run, taken",
                               throttled.Throttled({settings.qelcopy, "--dry-run", "--quiet",
                                                    "--date", "taken", card.root, main}))),
                Unchecked(Tool(settings, "cp -a twice",
                               throttled.Throttled(
                                   {"sh", "-c",
                                    "mkdir -p \"$3\" && cp -a \"$0\" \"$1\" && " + throttled.Remount() +
                                        " && cp -a \"$0\" \"$2\" && sync -f \"$1\"",
                                    card.root, main, backup, copies})))},
               "read once (cat)", copies};
}

long FirstNumber(const std::string& file) {
  std::ifstream output(file);
  long number = -1;
  output >> number;
  return number;
}

void RunOnce(const Group& group, const Checked& checked, Measured& measured) {
  const bench::Command& command = checked.command;
  const bench::Cost cost = bench::Run(command);
  if (checked.pairs >= 0 && FirstNumber(command.output) != checked.pairs) {
    std::fprintf(stderr, "%s planned %ld pairs, not %ld\n", command.label.c_str(),
                 FirstNumber(command.output), checked.pairs);
    std::exit(1);
  }
  if (!checked.says.empty() && Slurp(command.output).find(checked.says) == std::string::npos) {
    std::fprintf(stderr, "%s did not say \"%s\"\n", command.label.c_str(), checked.says.c_str());
    std::exit(1);
  }
  measured.seconds.push_back(cost.seconds);
  measured.peakKilobytes = std::max(measured.peakKilobytes, cost.peakKilobytes);
  if (group.copies()) {
    std::filesystem::remove_all(group.copyFolder);
    bench::SyncFileSystem(group.card.root);
  }
}

// One untimed round first for the reading workloads, so that every
// command meets the card in the page cache; then rounds that start each
// with the next command.
std::vector<Measured> Measure(const Group& group, int rounds) {
  const std::size_t count = group.commands.size();
  std::vector<Measured> measured(count);
  if (!group.copies()) {
    std::vector<Measured> warmUp(count);
    for (std::size_t i = 0; i < count; ++i) RunOnce(group, group.commands[i], warmUp[i]);
  }
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t step = 0; step < count; ++step) {
      const std::size_t index = (step + static_cast<std::size_t>(round)) % count;
      RunOnce(group, group.commands[index], measured[index]);
    }
  }
  return measured;
}

double Spread(const std::vector<double>& seconds) {
  const auto [low, high] = std::minmax_element(seconds.begin(), seconds.end());
  return (*high - *low) / bench::Median(seconds) * 100;
}

Ratio Paired(const Measured& a, const Measured& b) {
  std::vector<double> each;
  for (std::size_t i = 0; i < a.seconds.size(); ++i) each.push_back(a.seconds[i] / b.seconds[i]);
  const auto [low, high] = std::minmax_element(each.begin(), each.end());
  return Ratio{bench::Median(each), *low, *high};
}

const Measured* Find(const Group& group, const std::vector<Measured>& measured,
                     const std::string& label) {
  for (std::size_t i = 0; i < group.commands.size(); ++i) {
    if (group.commands[i].command.label == label) return &measured[i];
  }
  return nullptr;
}

// The summary's rows of one workload: qelcopy and the host against the
// peer, qelcopy against the host, and qelcopy against its previous release.
void KeepRatios(const Group& group, const std::vector<Measured>& measured) {
  const Measured& peer = *Find(group, measured, group.peer);
  const std::string shape = group.shape.empty() ? "-" : group.shape;
  const std::uint64_t size = group.shape.empty() ? 0 : group.card.files;
  for (const char* mode : kModes) {
    const std::string work = group.title + " " + mode;
    const Measured* host = Find(group, measured, kHost + mode);
    const Measured* qelcopy = Find(group, measured, kQelcopy + mode);
    const Measured* before = Find(group, measured, kBefore + mode);
    if (host == nullptr || qelcopy == nullptr) continue;  // a workload of other commands
    ratios[work + ": qelcopy / " + group.peer][size][shape] = Paired(*qelcopy, peer);
    ratios[work + ": host / " + group.peer][size][shape] = Paired(*host, peer);
    ratios[work + ": qelcopy / host"][size][shape] = Paired(*qelcopy, *host);
    if (before != nullptr) ratios[work + ": qelcopy now / before"][size][shape] = Paired(*qelcopy, *before);
    if (group.title == "copy import") {
      importPeak[kQelcopy + mode] = static_cast<double>(qelcopy->peakKilobytes) * 1024 / group.card.files;
      importPeak[kHost + mode] = static_cast<double>(host->peakKilobytes) * 1024 / group.card.files;
    }
  }
}

// Capture dates against file times, where a workload runs both ways.
void KeepCaptureRatios(const Group& group, const std::vector<Measured>& measured) {
  const std::string work = group.title.substr(0, group.title.find(" ("));
  for (const char* through : {"host day", "qelcopy day"}) {
    const Measured* taken = Find(group, measured, std::string(through) + ", taken");
    const Measured* fileTime = Find(group, measured, std::string(through) + ", file time");
    if (taken == nullptr || fileTime == nullptr) continue;
    ratios[work + " " + through + ": taken / file time"][0]["-"] = Paired(*taken, *fileTime);
  }
}

void PrintGroup(const Group& group, const std::vector<Measured>& measured) {
  const double files = static_cast<double>(group.card.files);
  const Measured& peer = *Find(group, measured, group.peer);
  std::printf("\n%s, %s (%llu files", group.title.c_str(), group.card.root.c_str(),
              static_cast<unsigned long long>(group.card.files));
  // The collection's cards are sparse: their sizes are no disk's work.
  if (group.copies()) std::printf(", %.0f MB", group.card.bytes / 1e6);
  std::printf(")\n");
  std::printf("  %-18s %10s %9s %8s %9s %10s %9s\n", "command", "median s", "us/file",
              group.copies() ? "MB/s" : "", "ratio", "peak MB", "B/file");
  for (std::size_t i = 0; i < group.commands.size(); ++i) {
    const double seconds = bench::Median(measured[i].seconds);
    const double peakBytes = static_cast<double>(measured[i].peakKilobytes) * 1024;
    char rate[16] = "";
    if (group.copies()) std::snprintf(rate, sizeof rate, "%.0f", group.card.bytes / 1e6 / seconds);
    const std::string& label = group.commands[i].command.label;
    std::printf("  %-18s %10.3f %9.2f %8s %8.2fx %10.1f %9.0f   (spread %.0f%%)\n", label.c_str(),
                seconds, seconds * 1e6 / files, rate, Paired(measured[i], peer).median,
                peakBytes / 1e6, peakBytes / files, Spread(measured[i].seconds));
    if (!group.copies()) {
      growth[group.title + " " + group.shape + ", " + label][group.card.files] = seconds * 1e6 / files;
    }
  }
  std::fflush(stdout);
}

void RunGroup(const Group& group, int rounds) {
  const std::vector<Measured> measured = Measure(group, rounds);
  PrintGroup(group, measured);
  KeepRatios(group, measured);
  KeepCaptureRatios(group, measured);
}

// The verified import beside the unverified one plus one uncached read of
// the data: what verification is to cost.
void RunVerifyGroup(const Group& group, int rounds) {
  const std::vector<Measured> measured = Measure(group, rounds);
  PrintGroup(group, measured);
  const double plain = bench::Median(measured[0].seconds);
  const double verified = bench::Median(measured[1].seconds);
  const double uncachedRead = bench::Median(measured[2].seconds);
  std::printf("  verified / unverified %.2fx; verified / (unverified + uncached read) %.2fx\n",
              verified / plain, verified / (plain + uncachedRead));
}

// µs per file on the largest card over that on the smallest: 1.00 is
// linear growth.
void PrintGrowth() {
  std::printf("\ngrowth of us/file from the smallest to the largest card\n");
  for (const auto& [label, bySize] : growth) {
    if (bySize.size() < 2) continue;
    const auto& [smallest, first] = *bySize.begin();
    const auto& [largest, last] = *bySize.rbegin();
    std::printf("  %-44s %8llu -> %8llu files: %6.2f -> %6.2f us  (%.2fx)\n", label.c_str(),
                static_cast<unsigned long long>(smallest), static_cast<unsigned long long>(largest),
                first, last, last / first);
  }
}

// The goal of a row, as a ratio it must not pass; 0 for none.
double GoalOf(const std::string& row) {
  const std::pair<const char*, double> goals[] = {
      {"collection mirror: qelcopy / find", 1.1}, {"collection day: qelcopy / find", 1.2},
      {"rescan mirror: qelcopy / rsync", 0.6},    {"rescan day: qelcopy / rsync", 0.8},
      {": qelcopy / cp", 1.0},                    {"now / before", 1.0},
      {"taken day: qelcopy / floor --heads", 1.2}, {"taken day: host / floor --heads", 1.2},
      {": taken / file time", 1.05},
  };
  for (const auto& [prefix, goal] : goals) {
    if (row.find(prefix) != std::string::npos) return goal;
  }
  return 0;
}

std::string Shown(const Ratio& ratio) {
  char text[48];
  std::snprintf(text, sizeof text, "%.2f (%.2f-%.2f)", ratio.median, ratio.low, ratio.high);
  return text;
}

// Every row by shape, its worst shape (the highest median), and the goal.
void PrintSummary(const std::vector<std::string>& shapes) {
  std::printf("\nsummary: paired median ratio (lowest-highest round) by card shape; a row's\n"
              "figure is its worst shape's\n");
  std::printf("  %-48s %7s", "row", "files");
  for (const std::string& shape : shapes) std::printf(" %-18s", shape.c_str());
  std::printf(" %6s %6s\n", "worst", "goal");
  for (const auto& [row, bySize] : ratios) {
    for (const auto& [size, byShape] : bySize) {
      std::printf("  %-48s %7s", row.c_str(), size ? std::to_string(size).c_str() : "");
      double worst = 0;
      for (const std::string& shape : size ? shapes : std::vector<std::string>{"-"}) {
        const auto found = byShape.find(shape);
        std::printf(" %-18s", found == byShape.end() ? "" : Shown(found->second).c_str());
        if (found != byShape.end()) worst = std::max(worst, found->second.median);
      }
      const double goal = GoalOf(row);
      if (goal > 0) {
        std::printf(" %6.2f %5.2f%s\n", worst, goal, worst <= goal ? "" : " !");
      } else {
        std::printf(" %6.2f\n", worst);
      }
    }
  }
  for (const auto& [label, bytes] : importPeak) {
    std::printf("  peak memory of a real import, %-18s %6.0f B a file (goal <= 1000)\n",
                label.c_str(), bytes);
  }
}

bench::CardShape CollectionShape(const std::string& name, std::uint64_t files,
                                 std::uint64_t spreadDays) {
  return bench::CardShape{name + std::to_string(files), files, kPhotoMin, kPhotoMax, true, spreadDays};
}

const bench::CardShape& CopyShape(const std::string& name) {
  const bench::CardShape* shape = bench::CopyShape(name);
  if (shape == nullptr) Usage();
  return *shape;
}

// The shapes asked for that can be made here; a listed card needs the
// loop-mounted volume, and says so when it cannot have it.
std::vector<Shape> CardShapes(const Settings& settings, const bench::ListedVolume* listed) {
  std::vector<Shape> shapes;
  for (const std::string& name : settings.shapes) {
    if (name == "listed") {
      if (listed->mounted()) {
        shapes.push_back(Shape{name, listed->root(), 0});
      } else {
        std::printf("shape listed (chronological, listed in date order) not measured: %s\n",
                    listed->why().c_str());
      }
    } else if (name == "hashed") {
      shapes.push_back(Shape{name, settings.work, 0});
    } else if (name == "spread") {
      shapes.push_back(Shape{name, settings.work, kFiveYears});
    } else {
      Usage();
    }
  }
  return shapes;
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings = ParseSettings(argc, argv);
  std::filesystem::create_directories(settings.work);
  const char* tz = std::getenv("TZ");
  std::printf("work folder %s, %d rounds, TZ %s; wall-clock medians\n", settings.work.c_str(),
              settings.rounds, tz ? tz : "unset");
  for (const std::string& shape : settings.copyShapes) CopyShape(shape);
  for (const std::string& shape : settings.verifyShapes) CopyShape(shape);
  if (settings.before != "none") {
    std::string why;
    settings.beforeQelcopy = bench::BuildPreviousRelease(settings.before, settings.work, why);
    if (settings.beforeQelcopy.empty()) {
      std::printf("previous release %s not measured: %s\n", settings.before.c_str(), why.c_str());
    } else {
      std::printf("previous release: %s (%s)\n", settings.before.c_str(),
                  settings.beforeQelcopy.c_str());
    }
  }
  const bool wantsListed =
      std::count(settings.shapes.begin(), settings.shapes.end(), "listed") != 0;
  const auto listed = wantsListed ? std::make_unique<bench::ListedVolume>(settings.work) : nullptr;
  const std::vector<Shape> shapes = CardShapes(settings, listed.get());

  for (const std::uint64_t files : settings.sizes) {
    for (const Shape& shape : shapes) {
      const std::string name = shape.spreadDays ? "spread" : "card";
      const bench::Card card =
          bench::MakeCard(shape.folder, CollectionShape(name, files, shape.spreadDays));
      RunGroup(CollectionGroup(settings, shape.name, card), settings.rounds);
      RunGroup(RescanGroup(settings, shape.name, card), settings.rounds);
      if (settings.taken) {
        bench::CardShape exif = CollectionShape(name, files, shape.spreadDays);
        exif.exifDates = true;
        RunGroup(CaptureGroup(settings, shape.name, bench::MakeCard(shape.folder, exif)),
                 settings.rounds);
      }
    }
  }
  if (settings.million) {
    const bench::Card card = bench::MakeCard(settings.work, CollectionShape("card", 1000000, 0));
    RunGroup(CollectionGroup(settings, "hashed", card), settings.rounds);
  }
  for (const std::string& shape : settings.copyShapes) {
    RunGroup(CopyGroup(settings, shape, bench::MakeCard(settings.work, CopyShape(shape))),
             settings.rounds);
  }
  for (const std::string& shape : settings.verifyShapes) {
    RunVerifyGroup(VerifyGroup(settings, bench::MakeCard(settings.work, CopyShape(shape))),
                   settings.rounds);
  }
  if (settings.throttled) {
    const bench::ThrottledCard throttled(
        settings.work, bench::MakeCard(settings.work, CopyShape("throttled")), kCardBytesPerSecond);
    if (throttled.error().empty()) {
      RunGroup(ThrottledGroup(settings, throttled), settings.rounds);
    } else {
      std::printf("\nthrottled card: skipped: %s\n", throttled.error().c_str());
    }
  }
  PrintGrowth();
  std::vector<std::string> shapeNames;
  for (const Shape& shape : shapes) shapeNames.push_back(shape.name);
  PrintSummary(shapeNames);
  return 0;
}
