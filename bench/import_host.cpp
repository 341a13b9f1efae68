// The benchmark's host: one transfer through the public header and the
// built library, as any host program makes it.
//
// usage: import_host [--verify] [--backup DIR]... [--taken]
//                    MODE RUN SOURCE DESTINATION [PAIRS_FILE]
//   --verify  every copy read back from the drive and compared
//   --backup  a backup root (it must exist), written from the same read
//   --taken   day and month folders by the date each file was taken
//   MODE  mirror | month | day
//   RUN   plan    the collection only: the plan handler declines the
//                 request, so nothing is copied
//         rescan  overwrite mode 2 (files whose destination is not older
//                 are left out), then as plan
//         copy    a real copy, replacing what is there
// With PAIRS_FILE the plan's pairs are written there, one
// "SOURCE<TAB>DESTINATION" a line, for a benchmark that fills a
// destination as the import would.
// Prints the number of planned pairs; exits 0 when the transfer did what
// was asked (the declined copy of a plan included).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qelman.h"

namespace {

struct Plan {
  std::size_t pairs = 0;
  std::FILE* list = nullptr;
};

// The benchmark's paths are ASCII, which is the same in UTF-8 and UTF-16.
bool ToWide(const char* text, std::u16string& wide) {
  for (; *text != 0; ++text) {
    if (static_cast<unsigned char>(*text) >= 0x80) return false;
    wide.push_back(static_cast<char16_t>(*text));
  }
  return true;
}

std::string ToAscii(const QelChar* text) {
  std::string ascii;
  for (; *text != 0; ++text) ascii.push_back(static_cast<char>(*text));
  return ascii;
}

int DeclinePlan(void* context, const QelCopyPair* pairs, size_t count) {
  auto* plan = static_cast<Plan*>(context);
  plan->pairs = count;
  for (std::size_t i = 0; plan->list != nullptr && i < count; ++i) {
    std::fprintf(plan->list, "%s\t%s\n", ToAscii(pairs[i].source).c_str(),
                 ToAscii(pairs[i].destination).c_str());
  }
  return 1;
}

int CountPlan(void* context, const QelCopyPair* /*pairs*/, size_t count) {
  static_cast<Plan*>(context)->pairs = count;
  return 0;
}

bool ParseMode(const char* text, std::uint32_t& mode) {
  if (std::strcmp(text, "mirror") == 0) mode = QEL_FOLDERS_MIRROR;
  else if (std::strcmp(text, "month") == 0) mode = QEL_FOLDERS_BY_MONTH;
  else if (std::strcmp(text, "day") == 0) mode = QEL_FOLDERS_BY_DAY;
  else return false;
  return true;
}

int Usage() {
  std::fprintf(stderr,
               "usage: import_host [--verify] [--backup DIR]... [--taken] mirror|month|day "
               "plan|rescan|copy SOURCE DESTINATION [PAIRS_FILE]\n");
  return 2;
}

// The leading options: verification, backup roots and capture dates;
// false on a usage error. `argc` and `argv` are left at MODE.
bool ParseCopyOptions(int& argc, char**& argv, bool& verify, std::vector<std::u16string>& backups,
                      bool& taken) {
  while (argc > 1 && argv[1][0] == '-') {
    if (std::strcmp(argv[1], "--verify") == 0 || std::strcmp(argv[1], "--taken") == 0) {
      (std::strcmp(argv[1], "--verify") == 0 ? verify : taken) = true;
      argc -= 1;
      argv += 1;
      continue;
    }
    if (std::strcmp(argv[1], "--backup") != 0 || argc < 3) return false;
    std::u16string root;
    if (!ToWide(argv[2], root)) return false;
    backups.push_back(root);
    argc -= 2;
    argv += 2;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool verify = false;
  bool taken = false;
  std::vector<std::u16string> backups;
  if (!ParseCopyOptions(argc, argv, verify, backups, taken)) return Usage();
  if (argc != 5 && argc != 6) return Usage();
  TransferOptions options{};
  if (!ParseMode(argv[1], options.folderMode)) return Usage();
  const std::string run = argv[2];
  const bool copies = run == "copy";
  if (!copies && run != "plan" && run != "rescan") return Usage();
  options.overwriteMode = copies ? QEL_OVERWRITE_REPLACE
                          : run == "rescan" ? QEL_OVERWRITE_SKIP_NOT_OLDER
                                            : QEL_OVERWRITE_ASK;
  std::u16string source;
  std::u16string destination;
  if (!ToWide(argv[3], source) || !ToWide(argv[4], destination)) return Usage();

  Plan plan;
  if (argc == 6 && (plan.list = std::fopen(argv[5], "w")) == nullptr) {
    std::perror(argv[5]);
    return 1;
  }
  QelCopyHandlers handlers{};
  handlers.context = &plan;
  handlers.plan = copies ? CountPlan : DeclinePlan;
  QelSetCopyHandlers(&handlers);
  std::vector<const QelChar*> roots;
  for (const std::u16string& root : backups) roots.push_back(root.c_str());
  QelCopyOptions copyOptions{};
  copyOptions.verify = verify ? 1 : 0;
  copyOptions.mainRoot = destination.c_str();
  copyOptions.backupRoots = roots.data();
  copyOptions.backupRootCount = roots.size();
  if ((verify || !roots.empty()) && QelSetCopyOptions(&copyOptions) != QEL_RESULT_OK) return Usage();

  IQelMan* manager = CreateQelManClass();
  if (manager == nullptr) return 1;
  const QelTransferExtras extras{sizeof(QelTransferExtras), QEL_DATE_TAKEN,
                                 QEL_FOLDER_NAMES_LOCALE, QEL_SIDECARS_APART};
  if (taken && QelSetTransferExtras(manager, &extras) != QEL_RESULT_OK) return 1;
  bool aborted = false;
  const QelTransferResult result =
      manager->Transfer(nullptr, &options, source.c_str(), destination.c_str(), &aborted);
  manager->Release();
  if (plan.list != nullptr && std::fclose(plan.list) != 0) return 1;

  std::printf("%zu\n", plan.pairs);
  // A plan that found nothing to copy never reaches the copy.
  const bool done = copies ? result == QEL_RESULT_OK
                           : result == QEL_ERROR_CANCELLED || (result == QEL_RESULT_OK && plan.pairs == 0);
  if (!done) std::fprintf(stderr, "import_host: transfer result %d\n", static_cast<int>(result));
  return done ? 0 : 1;
}
