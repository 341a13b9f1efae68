/* A C host linked with the library through pkg-config: the library's
 * version, then one transfer by day through the manager's table of slots.
 * usage: transfer_by_day CARD DESTINATION (ASCII paths) */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "qelman.h"

static QelChar* Widen(const char* ascii) {
  const size_t length = strlen(ascii);
  QelChar* wide = malloc((length + 1) * sizeof(QelChar));
  if (wide == NULL) exit(1);
  for (size_t i = 0; i <= length; ++i) wide[i] = (QelChar)(unsigned char)ascii[i];
  return wide;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: transfer_by_day CARD DESTINATION\n");
    return 2;
  }
  if (QelVersion() != QEL_VERSION_NUMBER) {
    fprintf(stderr, "library %s, header %s\n", QelVersionText(), QEL_VERSION_TEXT);
    return 1;
  }
  IQelMan* manager = CreateQelManClass();
  if (manager == NULL) return 1;
  TransferOptions options;
  memset(&options, 0, sizeof options);
  options.folderMode = QEL_FOLDERS_BY_DAY;
  unsigned char aborted = 1;
  QelChar* card = Widen(argv[1]);
  QelChar* destination = Widen(argv[2]);
  const QelTransferResult result =
      manager->lpVtbl->Transfer(manager, NULL, &options, card, destination, &aborted);
  printf("result %d, aborted %d\n", (int)result, (int)aborted);
  manager->lpVtbl->Release(manager);
  free(card);
  free(destination);
  return result == QEL_RESULT_OK && !aborted ? 0 : 1;
}
