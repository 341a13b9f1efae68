// The system calls a collection cannot do without, and nothing else: a
// walk of the card that lists each folder and stats each entry in it, and,
// given a destination, one more stat of each file at its mirrored place
// there, as a mode-2 rescan must make. The benchmark times it beside the
// others to show how much of their time is the kernel's. With --heads it
// opens each file and reads its first 4 KiB too, as a collection by the
// date each file was taken must at least.
//
// usage: syscall_floor [--heads] SOURCE [DESTINATION]
// Prints the number of files it walked.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t kHeadBytes = 4096;

long files = 0;
bool readsHeads = false;

void ReadHead(int folder, const char* name) {
  const int file = openat(folder, name, O_RDONLY | O_CLOEXEC);
  if (file < 0) return;
  char head[kHeadBytes];
  if (pread(file, head, sizeof head, 0) < 0) std::perror(name);
  close(file);
}

bool IsDotEntry(const char* name) {
  return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// Walks the folder `source` (an open descriptor, taken over) and stats
// each file again in `destination` (an O_PATH descriptor, or -1).
void Walk(int source, int destination) {
  DIR* dir = fdopendir(source);
  if (dir == nullptr) {
    close(source);
    return;
  }
  while (const dirent* entry = readdir(dir)) {
    if (IsDotEntry(entry->d_name)) continue;
    struct stat status;
    if (fstatat(dirfd(dir), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(status.st_mode)) {
      const int folder = openat(dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      const int mirrored = destination < 0 ? -1
                                           : openat(destination, entry->d_name,
                                                    O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (folder >= 0) Walk(folder, mirrored);
      if (mirrored >= 0) close(mirrored);
    } else if (S_ISREG(status.st_mode)) {
      ++files;
      if (readsHeads) ReadHead(dirfd(dir), entry->d_name);
      if (destination >= 0) fstatat(destination, entry->d_name, &status, 0);
    }
  }
  closedir(dir);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--heads") == 0) {
    readsHeads = true;
    --argc;
    ++argv;
  }
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: syscall_floor [--heads] SOURCE [DESTINATION]\n");
    return 2;
  }
  const int source = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (source < 0) {
    std::perror(argv[1]);
    return 1;
  }
  const int destination = argc == 3 ? open(argv[2], O_PATH | O_DIRECTORY | O_CLOEXEC) : -1;
  Walk(source, destination);
  std::printf("%ld\n", files);
  return 0;
}
