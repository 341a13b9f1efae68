// A C++ host linked with the library: the library's version, then one
// transfer by day.
// usage: transfer_by_day CARD DESTINATION (ASCII paths)
#include <cstdio>
#include <string>

#include "qelman.h"

static std::u16string Widen(const char* ascii) {
  return std::u16string(ascii, ascii + std::char_traits<char>::length(ascii));
}

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: transfer_by_day CARD DESTINATION\n");
    return 2;
  }
  if (QelVersion() != QEL_VERSION_NUMBER) {
    std::fprintf(stderr, "library %s, header %s\n", QelVersionText(), QEL_VERSION_TEXT);
    return 1;
  }
  IQelMan* manager = CreateQelManClass();
  if (manager == nullptr) return 1;
  TransferOptions options{};
  options.folderMode = QEL_FOLDERS_BY_DAY;
  bool aborted = true;
  const QelTransferResult result = manager->Transfer(nullptr, &options, Widen(argv[1]).c_str(),
                                                     Widen(argv[2]).c_str(), &aborted);
  std::printf("result %d, aborted %d\n", static_cast<int>(result), aborted ? 1 : 0);
  manager->Release();
  return result == QEL_RESULT_OK && !aborted ? 0 : 1;
}
