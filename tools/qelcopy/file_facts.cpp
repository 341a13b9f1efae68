/*
 * Reads a file's size and last-write time through stat, which follows links, and orders files by
 * that time down to the nanosecond.
 */
#include "file_facts.h"

#include <sys/stat.h>

namespace qelcopy {

bool ReadFileFacts(const char* path, FileFacts& facts) {
  struct stat status;
  if (stat(path, &status) != 0) return false;
  facts.size = static_cast<std::uint64_t>(status.st_size);
  facts.lastWrite = status.st_mtim;
  return true;
}

bool WrittenLater(const FileFacts& a, const FileFacts& b) {
  // Nanoseconds decide only between equal seconds, and two equal times make neither file the later
  // one.
  if (a.lastWrite.tv_sec != b.lastWrite.tv_sec) return a.lastWrite.tv_sec > b.lastWrite.tv_sec;
  return a.lastWrite.tv_nsec > b.lastWrite.tv_nsec;
}

bool CardIsNewer(const char* source, const char* destination) {
  FileFacts card;
  FileFacts existing;
  return ReadFileFacts(source, card) && ReadFileFacts(destination, existing) &&
         WrittenLater(card, existing);
}

std::string FormatLastWrite(const FileFacts& facts) {
  struct tm local;
  char text[32];
  // strftime returns 0 when the text does not fit, and the buffer must not be read then.
  if (localtime_r(&facts.lastWrite.tv_sec, &local) == nullptr ||
      std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0) {
    return "an unknown time";
  }
  return text;
}

}  // namespace qelcopy
