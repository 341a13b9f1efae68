// The copy engine behind SHFileOperationW against cp -a.
//
// usage: copy_bench [FOLDER [SHAPE]]
//
// Copies a card of each shape (the copy shapes of cards.h: tiny, medium
// and huge, or the one SHAPE names), made below FOLDER and kept there for
// later runs, to a folder beside it, so on the same disk, in rounds that
// alternate the order of
//   engine       SHFileOperationW, which syncs before it returns;
//   cp -a        which returns with the data still in the page cache;
//   cp -a+sync   cp -a and then sync -f: the fair comparison.
// Between runs the copy is removed and the disk synced, untimed, so no run
// pays for the writeback of another. Prints figures; asserts nothing.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cards.h"
#include "platform/posix/path_names.h"
#include "platform/posix/posix_calls.h"
#include "runs.h"

namespace {

constexpr int kRounds = 3;
const char* const kDefaultShapes[] = {"tiny", "medium", "huge"};

std::u16string DoubleNulList(const std::string& root, std::uint64_t files) {
  std::u16string list;
  for (std::uint64_t i = 0; i < files; ++i) {
    list += qel::posix::DecodeUtf8Escaped(root + "/" + bench::CardFile(i));
    list.push_back(u'\0');
  }
  list.push_back(u'\0');
  return list;
}

double TimeEngine(const bench::Card& card, const std::string& copy) {
  const std::u16string from = DoubleNulList(card.root, card.files);
  const std::u16string to = DoubleNulList(copy, card.files);
  SHFILEOPSTRUCTW op{};
  op.wFunc = FO_COPY;
  op.pFrom = from.c_str();
  op.pTo = to.c_str();
  op.fFlags = FOF_MULTIDESTFILES | FOF_ALLOWUNDO | FOF_NOCONFIRMMKDIR |
              FOF_NO_CONNECTED_ELEMENTS | FOF_NOCONFIRMATION;
  const auto start = std::chrono::steady_clock::now();
  const int result = qel::posix::SHFileOperationW(&op);
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  if (result != 0 || op.fAnyOperationsAborted) {
    std::fprintf(stderr, "engine failed: %d\n", result);
    std::exit(1);
  }
  return seconds.count();
}

void Benchmark(const std::string& work, const bench::CardShape& shape) {
  const bench::Card card = bench::MakeCard(work, shape);
  const std::string copy = work + "/copy";
  const double megabytes = static_cast<double>(card.bytes) / 1e6;
  std::printf("\n%s: %llu files, %.0f MB\n", shape.name.c_str(),
              static_cast<unsigned long long>(card.files), megabytes);

  enum Method { kEngine, kCp, kCpSync, kMethods };
  const char* const names[kMethods] = {"engine", "cp -a", "cp -a+sync"};
  const std::string peak = work + "/peak";
  const bench::Command commands[kMethods] = {
      {},
      {names[kCp], {"cp", "-a", card.root, copy}, "/dev/null", peak},
      {names[kCpSync], {"sh", "-c", "cp -a \"$0\" \"$1\" && sync -f \"$1\"", card.root, copy},
       "/dev/null", peak},
  };
  std::vector<double> times[kMethods];
  for (int round = 0; round < kRounds; ++round) {
    for (int step = 0; step < kMethods; ++step) {
      const int method = round % 2 == 0 ? step : kMethods - 1 - step;
      const double seconds =
          method == kEngine ? TimeEngine(card, copy) : bench::Run(commands[method]).seconds;
      times[method].push_back(seconds);
      std::printf("  round %d  %-11s %7.3f s\n", round + 1, names[method], seconds);
      std::filesystem::remove_all(copy);
      bench::SyncFileSystem(work);
    }
  }
  std::printf("  median:\n");
  for (int method = 0; method < kMethods; ++method) {
    const double seconds = bench::Median(times[method]);
    std::printf("  %-11s %7.3f s  %7.1f MB/s\n", names[method], seconds, megabytes / seconds);
  }
  const double engine = bench::Median(times[kEngine]);
  std::printf("  engine / cp -a      = %.2f\n", engine / bench::Median(times[kCp]));
  std::printf("  engine / cp -a+sync = %.2f\n", engine / bench::Median(times[kCpSync]));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string work = argc > 1 ? argv[1] : bench::DefaultWorkFolder();
  std::vector<std::string> shapes(std::begin(kDefaultShapes), std::end(kDefaultShapes));
  if (argc > 2) shapes = {argv[2]};
  for (const std::string& name : shapes) {
    if (bench::CopyShape(name) == nullptr) {
      std::fprintf(stderr, "usage: copy_bench [FOLDER [tiny|medium|large|huge|import]]\n");
      return 2;
    }
  }
  std::filesystem::create_directories(work);
  std::printf("working in %s\n", work.c_str());
  for (const std::string& name : shapes) Benchmark(work, *bench::CopyShape(name));
  return 0;
}
