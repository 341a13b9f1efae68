// qelman's collection, mode-2 rescan and copy against find, rsync and cp.
//
// usage: import_bench [--sizes 10000,100000,500000] [--million] [--rounds 5]
//                     [--copy tiny,medium,large,huge,import|all|none]
//                     [--verify medium,huge,...] [--throttled] [--work FOLDER]
//
// Makes synthetic camera cards below the work folder (kept for later
// runs), then for each card size times, in rounds that alternate the
// order of the commands:
//   collection  import_host's dry run (the plan is declined, nothing is
//               copied) in mirror and day mode, against
//               find SRC -type f -printf '%T@ %s %p\n'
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
//               page cache is read twice)
// Every run is checked (its exit status, and the number of pairs qelman
// planned), and the table gives medians of wall-clock time. Asserts
// nothing else.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cards.h"
#include "runs.h"
#include "throttled_card.h"

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

// Photo-like sizes that cost no disk: the collection reads only metadata.
constexpr std::uint64_t kPhotoMin = 2 * kMiB;
constexpr std::uint64_t kPhotoMax = 8 * kMiB;

// What the throttled card reads at, as a fast memory card does.
constexpr std::uint64_t kCardBytesPerSecond = 90 * 1000 * 1000;

struct Settings {
  std::vector<std::uint64_t> sizes{10000, 100000, 500000};
  bool million = false;
  int rounds = 5;
  std::vector<std::string> copyShapes{"tiny", "medium"};
  std::vector<std::string> verifyShapes;
  bool throttled = false;
  std::string work;
  std::string host;   // import_host, beside this program
  std::string floor;  // syscall_floor, beside it too
};

// A workload: commands timed against each other on one card.
struct Group {
  std::string title;
  bench::Card card;
  std::vector<bench::Command> commands;
  std::vector<long> expectedPairs;  // per command; -1 when it plans none
  std::string peer;                  // the label the others are compared with
  // A copy's destination, removed after each run; empty for workloads
  // that only read.
  std::string copyFolder;
  bool copies() const { return !copyFolder.empty(); }
};

struct Measured {
  std::vector<double> seconds;
  long peakKilobytes = 0;
};

// µs per file, by workload kind and label, by card size: the growth table.
std::map<std::string, std::map<std::uint64_t, double>> growth;

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: import_bench [--sizes N,N,...] [--million] [--rounds N]\n"
               "                    [--copy tiny,medium,large,huge,import|all|none]\n"
               "                    [--verify SHAPES] [--throttled] [--work FOLDER]\n");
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
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--million" || option == "--throttled") {
      (option == "--million" ? settings.million : settings.throttled) = true;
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

bench::Command Host(const Settings& settings, const std::string& label, const std::string& mode,
                    const std::string& run, const std::string& source,
                    const std::string& destination) {
  return Tool(settings, label, {settings.host, mode, run, source, destination},
              settings.work + "/host_output");
}

long PlannedPairs(const bench::Command& command) {
  std::ifstream output(command.output);
  long pairs = -1;
  output >> pairs;
  return pairs;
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
  bench::Command plan = Host(settings, "plan", mode, "plan", card.root, destination);
  plan.argv.push_back(pairs);
  bench::Run(plan);
  bench::LinkPairs(pairs);
  std::filesystem::remove(pairs);
  std::ofstream(complete).put('\n');
  return destination;
}

Group CollectionGroup(const Settings& settings, const bench::Card& card) {
  const std::string destination = settings.work + "/empty_destination";
  const long all = static_cast<long>(card.files);
  return Group{"collection",
               card,
               {Host(settings, "qelman mirror", "mirror", "plan", card.root, destination),
                Host(settings, "qelman day", "day", "plan", card.root, destination),
                Tool(settings, "find -printf",
                     {"find", card.root, "-type", "f", "-printf", "%T@ %s %p\\n"}),
                Tool(settings, "floor (syscalls)", {settings.floor, card.root})},
               {all, all, -1, -1},
               "find -printf",
               ""};
}

Group RescanGroup(const Settings& settings, const bench::Card& card) {
  const std::string mirror = FilledDestination(settings, card, "mirror");
  const std::string day = FilledDestination(settings, card, "day");
  return Group{"rescan",
               card,
               {Host(settings, "qelman mirror", "mirror", "rescan", card.root, mirror),
                Host(settings, "qelman day", "day", "rescan", card.root, day),
                Tool(settings, "rsync --update",
                     {"rsync", "-a", "--dry-run", "--update", card.root + "/", mirror + "/"}),
                Tool(settings, "floor (syscalls)", {settings.floor, card.root, mirror})},
               {0, 0, -1, -1},
               "rsync --update",
               ""};
}

Group CopyGroup(const Settings& settings, const bench::Card& card) {
  const std::string copy = settings.work + "/copy";
  return Group{"copy",
               card,
               {Host(settings, "qelman mirror", "mirror", "copy", card.root, copy),
                Host(settings, "qelman day", "day", "copy", card.root, copy),
                Tool(settings, "cp -a && sync -f",
                     {"sh", "-c", "cp -a \"$0\" \"$1\" && sync -f \"$1\"", card.root, copy})},
               {static_cast<long>(card.files), static_cast<long>(card.files), -1},
               "cp -a && sync -f",
               copy};
}

Group VerifyGroup(const Settings& settings, const bench::Card& card) {
  const std::string copy = settings.work + "/copy";
  const long all = static_cast<long>(card.files);
  return Group{"verify",
               card,
               {Host(settings, "qelman mirror", "mirror", "copy", card.root, copy),
                Tool(settings, "qelman verified",
                     {settings.host, "--verify", "mirror", "copy", card.root, copy},
                     settings.work + "/host_output"),
                Tool(settings, "dd iflag=direct",
                     {"sh", "-c",
                      "find \"$0\" -type f -exec dd iflag=direct bs=4M of=/dev/null status=none "
                      "if={} \\;",
                      card.root})},
               {all, all, -1},
               "qelman mirror",
               copy};
}

Group ThrottledGroup(const Settings& settings, const bench::ThrottledCard& throttled) {
  const bench::Card& card = throttled.card();
  const std::string copies = settings.work + "/copies";
  const std::string main = copies + "/main";
  const std::string backup = copies + "/backup";
  const std::string output = settings.work + "/host_output";
  const long all = static_cast<long>(card.files);
  const std::string intoTwo = "mkdir -p \"$3\" && exec \"$0\" $4 --backup \"$3\" mirror copy \"$1\" \"$2\"";
  return Group{"throttled card (" + throttled.controller() + ")",
               card,
               {Tool(settings, "read once (cat)",
                     throttled.Throttled(
                         {"sh", "-c", "find \"$0\" -type f -exec cat {} + >/dev/null", card.root})),
                Tool(settings, "qelman, 2 dests",
                     throttled.Throttled({"sh", "-c", intoTwo, settings.host, card.root, main,
                                          backup, ""}),
                     output),
                Tool(settings, "qelman verified, 2",
                     throttled.Throttled({"sh", "-c", intoTwo, settings.host, card.root, main,
                                          backup, "--verify"}),
                     output),
                Tool(settings, "cp -a twice",
                     throttled.Throttled(
                         {"sh", "-c",
                          "mkdir -p \"$3\" && cp -a \"$0\" \"$1\" && " + throttled.Remount() +
                              " && cp -a \"$0\" \"$2\" && sync -f \"$1\"",
                          card.root, main, backup, copies}))},
               {-1, all, all, -1},
               "read once (cat)",
               copies};
}

void RunOnce(const Group& group, std::size_t index, Measured& measured) {
  const bench::Command& command = group.commands[index];
  const bench::Cost cost = bench::Run(command);
  if (group.expectedPairs[index] >= 0 && PlannedPairs(command) != group.expectedPairs[index]) {
    std::fprintf(stderr, "%s planned %ld pairs, not %ld\n", command.label.c_str(),
                 PlannedPairs(command), group.expectedPairs[index]);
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
    for (std::size_t i = 0; i < count; ++i) RunOnce(group, i, warmUp[i]);
  }
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t step = 0; step < count; ++step) {
      const std::size_t index = (step + static_cast<std::size_t>(round)) % count;
      RunOnce(group, index, measured[index]);
    }
  }
  return measured;
}

double Spread(const std::vector<double>& seconds) {
  const auto [low, high] = std::minmax_element(seconds.begin(), seconds.end());
  return (*high - *low) / bench::Median(seconds) * 100;
}

void PrintGroup(const Group& group, const std::vector<Measured>& measured) {
  const double files = static_cast<double>(group.card.files);
  double peerSeconds = 0;
  for (std::size_t i = 0; i < group.commands.size(); ++i) {
    if (group.commands[i].label == group.peer) peerSeconds = bench::Median(measured[i].seconds);
  }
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
    std::printf("  %-18s %10.3f %9.2f %8s %8.2fx %10.1f %9.0f   (spread %.0f%%)\n",
                group.commands[i].label.c_str(), seconds, seconds * 1e6 / files, rate,
                seconds / peerSeconds, peakBytes / 1e6, peakBytes / files,
                Spread(measured[i].seconds));
    if (!group.copies()) {
      growth[group.title + ", " + group.commands[i].label][group.card.files] = seconds * 1e6 / files;
    }
  }
  std::fflush(stdout);
}

void RunGroup(const Group& group, int rounds) { PrintGroup(group, Measure(group, rounds)); }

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
    std::printf("  %-36s %8llu -> %8llu files: %6.2f -> %6.2f us  (%.2fx)\n", label.c_str(),
                static_cast<unsigned long long>(smallest), static_cast<unsigned long long>(largest),
                first, last, last / first);
  }
}

bench::CardShape CollectionShape(std::uint64_t files) {
  return bench::CardShape{"card" + std::to_string(files), files, kPhotoMin, kPhotoMax, true};
}

const bench::CardShape& CopyShape(const std::string& name) {
  const bench::CardShape* shape = bench::CopyShape(name);
  if (shape == nullptr) Usage();
  return *shape;
}

}  // namespace

int main(int argc, char** argv) {
  const Settings settings = ParseSettings(argc, argv);
  std::filesystem::create_directories(settings.work);
  const char* tz = std::getenv("TZ");
  std::printf("work folder %s, %d rounds, TZ %s; wall-clock medians\n", settings.work.c_str(),
              settings.rounds, tz ? tz : "unset");
  for (const std::string& shape : settings.copyShapes) CopyShape(shape);
  for (const std::string& shape : settings.verifyShapes) CopyShape(shape);

  for (const std::uint64_t files : settings.sizes) {
    const bench::Card card = bench::MakeCard(settings.work, CollectionShape(files));
    RunGroup(CollectionGroup(settings, card), settings.rounds);
    RunGroup(RescanGroup(settings, card), settings.rounds);
  }
  if (settings.million) {
    const bench::Card card = bench::MakeCard(settings.work, CollectionShape(1000000));
    RunGroup(CollectionGroup(settings, card), settings.rounds);
  }
  for (const std::string& shape : settings.copyShapes) {
    RunGroup(CopyGroup(settings, bench::MakeCard(settings.work, CopyShape(shape))),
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
  return 0;
}
