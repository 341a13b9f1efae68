// The collector's cleaning of the source and destination folders, and the
// walk's type filter. Properties: the walk lists the cleaned source and
// the destination root is the cleaned destination (with today's folder
// where asked), where cleaning removes every "\\?\" left to right and then
// the trailing run of "/", "\", "*" and "?"; a card file is collected,
// once, exactly when the type bits name its extension (the text after its
// last dot, a-z upper-cased, shorter than 255 units), or when no filter
// is asked for or its bits name no type. A Linux host's paths, mapped as
// they enter, lose nothing to the cleaning but trailing slashes.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "dates_and_checks/date_names.h"
#include "enumeration/correct_file.h"
#include "fuzz_check.h"
#include "platform/case_fold.h"
#include "platform/host_paths.h"
#include "platform/posix/copy/host_forms.h"
#include "platform/posix/path_names.h"
#include "support/scripted_file_system.h"

namespace {

using qel::WString;
using qel::WStringView;

class RecordingFileSystem : public qel::test::ScriptedFileSystem {
 public:
  HANDLE FindFirst(const WCHAR* pattern, WIN32_FIND_DATAW* findData) override {
    patterns.emplace_back(pattern);
    return ScriptedFileSystem::FindFirst(pattern, findData);
  }
  std::vector<WString> patterns;
};

WString Cleaned(WString folder) {
  constexpr WStringView kPrefix = u"\\\\?\\";
  WString kept;
  for (std::size_t i = 0; i < folder.size();) {
    if (folder.compare(i, kPrefix.size(), kPrefix) == 0) {
      i += kPrefix.size();
    } else {
      kept += folder[i++];
    }
  }
  while (!kept.empty() && WStringView(u"/\\*?").find(kept.back()) != WStringView::npos) {
    kept.pop_back();
  }
  return kept;
}

// Text in the form a Linux host passes paths: bytes that are UTF-8 as
// their characters, only the others escaped.
bool IsLinuxPath(const WString& hostPath) {
  bool replaced = false;
  const std::string bytes = qel::posix::EncodeUtf8Escaped(hostPath, '?', &replaced);
  return !replaced && qel::posix::DecodeUtf8Escaped(bytes) == hostPath;
}

WString WithoutTrailingSlashes(WString path) {
  while (!path.empty() && path.back() == u'/') path.pop_back();
  return path;
}

bool NamesType(const WString& name, const std::vector<WString>& extensions) {
  const std::size_t dot = name.rfind(u'.');
  if (dot == WString::npos || name.size() - dot - 1 >= 255) return false;
  WString extension = name.substr(dot + 1);
  for (char16_t& c : extension) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  for (const WString& type : extensions) {
    if (!extension.empty() && type == extension) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  TransferOptions options{};
  options.folderMode = QEL_FOLDERS_MIRROR;
  options.addTodayFolder = provider.ConsumeBool();
  options.filterByType = provider.ConsumeBool();
  options.typeMask = provider.ConsumeIntegral<std::uint32_t>();
  const bool fromHost = provider.ConsumeBool();
  const WString hostSource = qel::fuzz::ConsumeWideText(provider, 40);
  const WString hostDestination = qel::fuzz::ConsumeWideText(provider, 40);
  // The library's form, as Transfer maps a host's paths, or text in it.
  const WString source = fromHost ? qel::platform::PathFromHost(hostSource.c_str()) : hostSource;
  const WString destination =
      fromHost ? qel::platform::PathFromHost(hostDestination.c_str()) : hostDestination;
  std::vector<qel::test::ScriptedEntry> files;
  // Names a find record holds (up to 259 units), none the same as another
  // but for case: the collector would number those (the collector harness
  // checks that).
  std::set<WString> folded;
  for (int count = provider.ConsumeIntegralInRange(0, 8); count > 0; --count) {
    WString name = qel::fuzz::ConsumeWideText(provider, 259);
    if (!name.empty() && folded.insert(qel::platform::CaseFoldedKey(name)).second) {
      files.push_back({std::move(name), false});
    }
  }

  RecordingFileSystem fileSystem;
  const WString listing = Cleaned(source) + u"/*";
  fileSystem.listings[listing] = files;
  qel::CCorrectFile collector;
  std::int32_t stopFlag = 0;
  FUZZ_CHECK(collector.Collect(source, destination, options, fileSystem, &stopFlag) == 0);

  if (options.filterByType && options.typeMask == 0) {
    FUZZ_CHECK(fileSystem.patterns.empty() && collector.copyList().empty());
    return 0;
  }
  WString root = Cleaned(destination);
  if (options.addTodayFolder) root += u"\\" + qel::GetTodayText(collector.datePattern());
  FUZZ_CHECK(collector.destinationRoot() == root);
  FUZZ_CHECK(fileSystem.patterns == std::vector<WString>{listing});
  if (fromHost && IsLinuxPath(hostSource) && IsLinuxPath(hostDestination)) {
    using qel::posix::PathSide;
    qel::posix::HostForms forms;
    FUZZ_CHECK(forms.Of(Cleaned(source), PathSide::kSource) == WithoutTrailingSlashes(hostSource));
    FUZZ_CHECK(forms.Of(Cleaned(destination), PathSide::kDestination) ==
               WithoutTrailingSlashes(hostDestination));
  }

  std::vector<WString> extensions;
  if (options.filterByType) qel::CCorrectFile::BuildExtensionList(options.typeMask, extensions);
  std::size_t next = 0;
  qel::CopyList::Iterator entries = collector.copyList().begin();
  for (const qel::test::ScriptedEntry& file : files) {
    if (!extensions.empty() && !NamesType(file.name, extensions)) continue;
    FUZZ_CHECK(next < collector.copyList().size());
    const qel::CopyEntry entry = *entries++;
    ++next;
    FUZZ_CHECK(entry.sourcePath == Cleaned(source) + u"/" + file.name);
    FUZZ_CHECK(entry.destinationPath == root + u"\\" + file.name);
  }
  FUZZ_CHECK(next == collector.copyList().size());
  return 0;
}
