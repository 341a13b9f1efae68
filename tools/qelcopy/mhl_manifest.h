// Linux, with --mhl: the text of one generation's manifest of a media
// hash history (ASC MHL v2.0), which lists each file of the run below the
// history's folder with its size, last write and XXH3-128.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace qelcopy {

struct ManifestFile {
  std::string path;  // below the history's folder, '/' between its parts; IsXmlText
  std::uint64_t size;
  std::time_t lastWrite;
  std::string xxh128;  // 32 lowercase hex digits
  bool original;       // copied by the run; else there already and compared equal
  std::time_t hashed;  // when the hash was checked against the copy
};

struct ManifestCreator {
  std::time_t created;
  std::string hostname;  // IsXmlText
  std::string toolVersion;
};

// The manifest's XML; empty when libxml2 failed.
std::string ManifestText(const ManifestCreator& creator, const std::vector<ManifestFile>& files);

// `time` as xs:dateTime in UTC: "2024-07-15T09:30:00Z".
std::string XmlDateTime(std::time_t time);

}  // namespace qelcopy
