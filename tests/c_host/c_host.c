/*
 * A host written in C: loads the library at run time and calls each slot
 * of the manager's virtual table by its index, so no C++ ABI is involved.
 * On Windows the slots are called with thiscall, as a host built with
 * Microsoft's compiler calls them.
 *
 * usage: c_host LIBRARY CARD_ROOT WORK_FOLDER
 *   LIBRARY      the library to load
 *   CARD_ROOT    an empty folder to use as the card (a drive root on Windows)
 *   WORK_FOLDER  an empty folder for the destination
 */
#ifndef _WIN32
#define _DEFAULT_SOURCE /* timegm */
#endif
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "qelman.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#endif

/* C has no implicit object, so each slot type names it as the first parameter. The convention and
   the parameter list must match the library's method, because a call through an untyped table
   entry gets no check from the compiler or the linker. */
typedef void(QEL_THISCALL* ReleaseSlot)(void* self);
typedef unsigned char(QEL_THISCALL* OpenFolderSlot)(void* self, const QelChar* folder);
typedef QelTransferResult(QEL_THISCALL* TransferSlot)(void* self, void* window,
                                                      const TransferOptions* options,
                                                      const QelChar* source,
                                                      const QelChar* destination,
                                                      unsigned char* anyAborted);
typedef QelTransferResult(QEL_THISCALL* GetLastResultSlot)(void* self);

/* These indices are positions in the manager's virtual table, counted from 0. Moving a virtual
   method in the library changes them, and the call would then reach another function with the
   wrong parameters. */
enum { kSlotRelease = 1, kSlotOpenFolder = 2, kSlotTransfer = 3, kSlotGetLastResult = 4 };

static int passed;
static int failed;

/* A failed check is only counted and the run goes on, so main returns by itself wherever the
   following steps cannot work without the thing checked. */
static void Check(int ok, const char* what) {
  printf("%s: %s\n", ok ? "ok" : "FAILED", what);
  if (ok) ++passed;
  else ++failed;
}

/* The object's first pointer-sized field is the address of its virtual table, which is read here
   as a plain array of pointers. The object must be non-null and alive, and the index is not
   checked. */
static void* Slot(void* object, int index) { return (*(void***)object)[index]; }

/* Counts QelChar units without the terminator, so callers that allocate add room for it
   themselves. */
static size_t TextLength(const QelChar* text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

/* `folder` + separator + `name` as library text; names are ASCII. */
static QelChar* Join(const QelChar* folder, const char* name) {
  const size_t length = TextLength(folder);
  /* The two extra units hold the separator and the terminator: a folder of 5 units and a name of 4
     need 11. The caller frees the result. */
  QelChar* path = malloc((length + strlen(name) + 2) * sizeof(QelChar));
  memcpy(path, folder, length * sizeof(QelChar));
  path[length] = '/';
  for (size_t i = 0; name[i]; ++i) path[length + 1 + i] = (QelChar)(name[i] == '/' ? '\\' : name[i]);
  path[length + 1 + strlen(name)] = 0;
#ifdef _WIN32
  path[length] = '\\';
#else
  /* The name's slashes were turned into backslashes above for Windows, so here every backslash is
     turned back, including any that came with the folder. */
  for (size_t i = 0; path[i]; ++i) if (path[i] == '\\') path[i] = '/';
#endif
  return path;
}

#ifdef _WIN32
typedef HMODULE Library;
static Library LoadTheLibrary(const char* path) { return LoadLibraryA(path); }
static void* FindSymbol(Library library, const char* name) {
  return (void*)GetProcAddress(library, name);
}
static QelChar* FromArgument(const char* text) {
  /* With a length of -1 the terminator is part of the converted text, so the size returned already
     has room for it. This first call only measures, and the second one converts. */
  const int size = MultiByteToWideChar(CP_ACP, 0, text, -1, NULL, 0);
  QelChar* wide = malloc((size_t)size * sizeof(QelChar));
  MultiByteToWideChar(CP_ACP, 0, text, -1, wide, size);
  return wide;
}
static int MakeFolder(const QelChar* path) { return CreateDirectoryW(path, NULL); }
/* A file holding `contents`, written at noon UTC on the given day. */
static int MakeFile(const QelChar* path, const char* contents, int year, int month, int day) {
  HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
  if (file == INVALID_HANDLE_VALUE) return 0;
  /* The third field is the day of the week, which SystemTimeToFileTime ignores. Noon keeps the
     local date equal to the UTC date in zones up to almost twelve hours either way, so the
     expected day folder does not depend on where the test runs. */
  SYSTEMTIME time = {(WORD)year, (WORD)month, 0, (WORD)day, 12, 0, 0, 0};
  FILETIME written;
  DWORD count;
  SystemTimeToFileTime(&time, &written);
  /* The time is set after the write, since writing would move it to now. The two null pointers
     leave the creation and access times alone. */
  const int ok = WriteFile(file, contents, (DWORD)strlen(contents), &count, NULL) &&
                 SetFileTime(file, NULL, NULL, &written);
  CloseHandle(file);
  return ok;
}
/* A folder counts as existing too, since only the presence of attributes is tested. */
static int FileExists(const QelChar* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }
/* True when the file holds exactly `contents` (short). */
static int Holds(const QelChar* path, const char* contents) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  if (file == INVALID_HANDLE_VALUE) return 0;
  char buffer[64];
  DWORD count = 0;
  /* Reading up to the whole buffer rather than the expected length exposes a longer file: looking
     for "picture" in a file with "another camera" gives a count of 14, not 7. Contents over 64
     bytes could never match. */
  const int read = ReadFile(file, buffer, sizeof buffer, &count, NULL);
  CloseHandle(file);
  return read && count == strlen(contents) && memcmp(buffer, contents, count) == 0;
}
#else
typedef void* Library;
static Library LoadTheLibrary(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
static void* FindSymbol(Library library, const char* name) { return dlsym(library, name); }
static QelChar* FromArgument(const char* text) {
  /* The test's folders are ASCII. */
  QelChar* wide = malloc((strlen(text) + 1) * sizeof(QelChar));
  /* The bound includes the terminator. The cast through unsigned char keeps a byte above 127 from
     turning into a negative value first. */
  for (size_t i = 0; i <= strlen(text); ++i) wide[i] = (QelChar)(unsigned char)text[i];
  return wide;
}
static char* Narrow(const QelChar* text) {
  char* narrow = malloc(TextLength(text) + 1);
  /* Only the low byte of each unit survives, which is enough for the ASCII paths used here. The
     caller frees the result. */
  for (size_t i = 0; i <= TextLength(text); ++i) narrow[i] = (char)text[i];
  return narrow;
}
/* mkdir fails on a folder that already exists or whose parent is missing, so a leftover from an
   earlier run shows up as a failed preparation. */
static int MakeFolder(const QelChar* path) {
  char* narrow = Narrow(path);
  const int ok = mkdir(narrow, 0755) == 0;
  free(narrow);
  return ok;
}
static int MakeFile(const QelChar* path, const char* contents, int year, int month, int day) {
  char* narrow = Narrow(path);
  const int fd = open(narrow, O_CREAT | O_WRONLY | O_TRUNC, 0644);
  int ok = fd >= 0 && write(fd, contents, strlen(contents)) == (ssize_t)strlen(contents);
  if (fd >= 0) {
    struct tm noon = {0};
    /* struct tm counts years from 1900 and months from 0, so 14 May 2013 becomes 113, 4 and 14. */
    noon.tm_year = year - 1900;
    noon.tm_mon = month - 1;
    noon.tm_mday = day;
    noon.tm_hour = 12;
    /* The first entry is the access time, left as it is, and the second the modification time.
       timegm reads the fields as UTC, where mktime would shift them by the local zone. */
    const struct timespec times[2] = {{0, UTIME_OMIT}, {timegm(&noon), 0}};
    ok = ok && futimens(fd, times) == 0;
    close(fd);
  }
  free(narrow);
  return ok;
}
static int FileExists(const QelChar* path) {
  char* narrow = Narrow(path);
  struct stat st;
  const int exists = stat(narrow, &st) == 0;
  free(narrow);
  return exists;
}
static int Holds(const QelChar* path, const char* contents) {
  char* narrow = Narrow(path);
  const int fd = open(narrow, O_RDONLY);
  free(narrow);
  if (fd < 0) return 0;
  char buffer[64];
  /* A failed read gives -1, which equals no length, so the comparison ends before the count is
     used as a size. */
  const ssize_t count = read(fd, buffer, sizeof buffer);
  close(fd);
  return count == (ssize_t)strlen(contents) && memcmp(buffer, contents, (size_t)count) == 0;
}
#endif

/* True when the file arrived in its day folder, in any of the three orders. */
static int ArrivedByDay(const QelChar* destination, const char* month, const char* day,
                        const char* year, const char* name) {
  /* The order of the date's parts is not fixed by this test, so all three are tried: for 14 May
     2013 the folders 05142013, 14052013 and 20130514. */
  char names[3][64];
  snprintf(names[0], sizeof names[0], "%s%s%s/%s", month, day, year, name);
  snprintf(names[1], sizeof names[1], "%s%s%s/%s", day, month, year, name);
  snprintf(names[2], sizeof names[2], "%s%s%s/%s", year, month, day, name);
  for (int i = 0; i < 3; ++i) {
    QelChar* path = Join(destination, names[i]);
    const int exists = FileExists(path);
    free(path);
    if (exists) return 1;
  }
  return 0;
}

/* The loaded library is the one this host was compiled against, and its
 * number and text tell the same version. */
static void CheckVersion(uint32_t number, const char* text) {
  printf("library version %s (%u), header version %s\n", text, (unsigned)number, QEL_VERSION_TEXT);
  Check(number == QEL_VERSION_NUMBER, "QelVersion is the header's QEL_VERSION_NUMBER");
  Check(strcmp(text, QEL_VERSION_TEXT) == 0, "QelVersionText is the header's QEL_VERSION_TEXT");
  unsigned major = 0, minor = 0, patch = 0;
  /* The number packs three decimal digits each for minor and patch: 2.5.13 would be 2005013. If
     fewer than three parts parse, the sum is not evaluated. */
  Check(sscanf(text, "%u.%u.%u", &major, &minor, &patch) == 3 &&
            major * 1000000u + minor * 1000u + patch == number,
        "the version's text and number agree");
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: c_host LIBRARY CARD_ROOT WORK_FOLDER\n");
    return 2;
  }
  Library library = LoadTheLibrary(argv[1]);
  Check(library != NULL, "the library loads");
  if (library == NULL) return 1;
  CreateQelManClassFn create = (CreateQelManClassFn)FindSymbol(library, "CreateQelManClass");
  Check(create != NULL, "CreateQelManClass is exported under its plain name");
  if (create == NULL) return 1;
  const QelVersionFn version = (QelVersionFn)FindSymbol(library, "QelVersion");
  const QelVersionTextFn versionText = (QelVersionTextFn)FindSymbol(library, "QelVersionText");
  Check(version != NULL && versionText != NULL, "QelVersion and QelVersionText are exported");
  if (version == NULL || versionText == NULL) return 1;
  CheckVersion(version(), versionText());

  void* manager = create();
  Check(manager != NULL, "the factory makes a manager");
  if (manager == NULL) return 1;
  /* The entries are fetched once and reused, which holds as long as the manager lives. */
  const GetLastResultSlot getLastResult = (GetLastResultSlot)Slot(manager, kSlotGetLastResult);
  const TransferSlot transfer = (TransferSlot)Slot(manager, kSlotTransfer);
  const OpenFolderSlot openFolder = (OpenFolderSlot)Slot(manager, kSlotOpenFolder);

  Check(getLastResult(manager) == 0, "slot 4: a new manager's last result is 0");
  Check(openFolder(manager, NULL) == 0, "slot 2: OpenFolder(null) is false");

  QelChar* card = FromArgument(argv[2]);
  QelChar* work = FromArgument(argv[3]);
  QelChar* destination = Join(work, "pictures");
  /* 7 is a marker that is neither false nor true, so a later check can tell an untouched flag from
     one set to 0. */
  unsigned char aborted = 7;
  TransferOptions options;
  /* Clearing the whole structure gives every option not set below the value 0. */
  memset(&options, 0, sizeof options);
  Check(transfer(manager, NULL, NULL, card, destination, &aborted) == QEL_RESULT_INVALID_ARGUMENTS,
        "slot 3: a null options pointer gives -4");
  options.folderMode = 3;
  Check(transfer(manager, NULL, &options, card, destination, &aborted) ==
            QEL_RESULT_INVALID_ARGUMENTS,
        "slot 3: folder mode 3 gives -4");
  Check(getLastResult(manager) == QEL_RESULT_INVALID_ARGUMENTS, "slot 4: the last result is -4");
  Check(aborted == 7, "anyAborted is untouched when no copy starts");

  QelChar* dcim = Join(card, "DCIM");
  QelChar* folder = Join(card, "DCIM/100TEST");
  QelChar* first = Join(card, "DCIM/100TEST/P0001.JPG");
  QelChar* second = Join(card, "DCIM/100TEST/P0002.JPG");
  /* The order matters, as each folder needs its parent and each file its folder. The two dates
     differ by a day, so the pictures must land in separate folders. */
  Check(MakeFolder(dcim) && MakeFolder(folder) && MakeFile(first, "picture", 2013, 5, 14) &&
            MakeFile(second, "picture", 2013, 5, 15),
        "the card is prepared");
  options.folderMode = QEL_FOLDERS_BY_DAY;
  const QelTransferResult result = transfer(manager, NULL, &options, card, destination, &aborted);
  printf("transfer result %d (%s), aborted %d\n", (int)result, QelResultText(result), (int)aborted);
  Check(result == 0, "slot 3: the transfer by day succeeds");
  Check(aborted == 0, "no operation was aborted");
  Check(ArrivedByDay(destination, "05", "14", "2013", "P0001.JPG") &&
            ArrivedByDay(destination, "05", "15", "2013", "P0002.JPG"),
        "each file is in its day folder");
  Check(getLastResult(manager) == 0, "slot 4: the last result is 0");

  /* Keep both, into a mirror that holds a different P0001.JPG and the same
   * P0002.JPG (its size and time; other bytes show that it stayed). */
  QelChar* mirror = Join(work, "mirror");
  QelChar* mirrorDcim = Join(work, "mirror/DCIM");
  QelChar* mirrorFolder = Join(work, "mirror/DCIM/100TEST");
  QelChar* different = Join(work, "mirror/DCIM/100TEST/P0001.JPG");
  QelChar* numbered = Join(work, "mirror/DCIM/100TEST/P0001 (2).JPG");
  QelChar* same = Join(work, "mirror/DCIM/100TEST/P0002.JPG");
  QelChar* sameNumbered = Join(work, "mirror/DCIM/100TEST/P0002 (2).JPG");
  QelChar* third = Join(work, "mirror/DCIM/100TEST/P0001 (3).JPG");
  /* P0001.JPG differs from the card's file in size, 14 bytes against 7. P0002.JPG has the card
     file's size and time but capital letters, so an overwrite would be visible in its bytes. */
  Check(MakeFolder(mirror) && MakeFolder(mirrorDcim) && MakeFolder(mirrorFolder) &&
            MakeFile(different, "another camera", 2013, 5, 14) &&
            MakeFile(same, "PICTURE", 2013, 5, 15),
        "the mirror is prepared");
  options.folderMode = QEL_FOLDERS_MIRROR;
  options.overwriteMode = QEL_OVERWRITE_KEEP_BOTH + 1;
  Check(transfer(manager, NULL, &options, card, mirror, &aborted) == QEL_RESULT_INVALID_ARGUMENTS,
        "slot 3: overwrite mode 4 gives -4");
  options.overwriteMode = QEL_OVERWRITE_KEEP_BOTH;
  /* The first run has to add P0001 (2).JPG, and the second must recognise that copy as the card's
     file and add nothing. */
  for (int run = 1; run <= 2; ++run) {
    /* Without this reset the 0 written by the first run would remain, and the second run could not
       show that the flag was left alone. */
    aborted = 7;
    const QelTransferResult kept = transfer(manager, NULL, &options, card, mirror, &aborted);
    printf("keep-both run %d: result %d, aborted %d\n", run, (int)kept, (int)aborted);
    Check(kept == 0, "slot 3: overwrite mode 3 is accepted and succeeds");
    Check(aborted == (run == 1 ? 0 : 7), run == 1 ? "no operation was aborted"
                                                  : "a rerun starts no copy at all");
    Check(Holds(different, "another camera") && Holds(numbered, "picture"),
          "the different file keeps its name; the card file arrives as P0001 (2).JPG");
    Check(Holds(same, "PICTURE") && !FileExists(sameNumbered),
          "the same file is left out, and not copied again under another name");
    /* This name would appear if the rerun compared the card's file with P0001.JPG only and then
       took the next free number. */
    Check(!FileExists(third), "a rerun adds nothing");
  }
  free(mirror); free(mirrorDcim); free(mirrorFolder); free(different); free(numbered);
  free(same); free(sameNumbered); free(third);

  /* Slot 1 ends the manager; a wrong slot or convention crashes the host. */
  ((ReleaseSlot)Slot(manager, kSlotRelease))(manager);

  free(card); free(work); free(destination); free(dcim); free(folder); free(first); free(second);
  printf("%d passed, %d failed\n", passed, failed);
  /* The exit code is 0 only when every check passed. It is 1 after a failed check or an early
     stop, and 2 for wrong arguments. */
  return failed == 0 ? 0 : 1;
}
