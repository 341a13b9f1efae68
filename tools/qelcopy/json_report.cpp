#include "json_report.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "checksum_list.h"
#include "text.h"

namespace qelcopy {

namespace {

// A UTF-16 unit in a JSON string: printable ASCII as itself (a quote and
// a backslash escaped), any other as \uXXXX, so that escaped bytes (lone
// surrogates) survive too.
void AppendUnit(std::string& json, QelChar unit) {
  if (unit == u'"' || unit == u'\\') {
    json += '\\';
    json += static_cast<char>(unit);
  } else if (unit >= 0x20 && unit < 0x7F) {
    json += static_cast<char>(unit);
  } else {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(unit));
    json += escape;
  }
}

#ifdef __SSE2__

// A bit for each byte of `bytes` that does not stand for itself.
unsigned Stops(__m128i bytes) {
  // Compared as signed, the bytes from 0x80 up are below 0x20 too.
  const __m128i control = _mm_or_si128(_mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20)),
                                       _mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x7F)));
  const __m128i escaped = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')),
                                       _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\')));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(control, escaped)));
}

// How many bytes at the start of `utf8` stand for themselves, sixteen at
// a time, as a report holds 200,000 paths.
std::size_t PlainRun(std::string_view utf8) {
  constexpr std::size_t kBlock = sizeof(__m128i);
  std::size_t run = 0;
  for (; run + kBlock <= utf8.size(); run += kBlock) {
    const unsigned stops =
        Stops(_mm_loadu_si128(reinterpret_cast<const __m128i*>(utf8.data() + run)));
    if (stops != 0) return run + static_cast<std::size_t>(__builtin_ctz(stops));
  }
  // The last few in a block filled up with a byte that stops the run.
  char last[kBlock];
  std::memset(last, '"', sizeof last);
  std::memcpy(last, utf8.data() + run, utf8.size() - run);
  return run + static_cast<std::size_t>(
                   __builtin_ctz(Stops(_mm_loadu_si128(reinterpret_cast<const __m128i*>(last)))));
}

#else

bool StandsForItself(char byte) {
  return byte >= 0x20 && byte < 0x7F && byte != '"' && byte != '\\';
}

// How many bytes at the start of `utf8` stand for themselves.
std::size_t PlainRun(std::string_view utf8) {
  std::size_t run = 0;
  while (run < utf8.size() && StandsForItself(utf8[run])) ++run;
  return run;
}

#endif

// Appends UTF-8 text as a JSON string, unit by unit as AppendUnit writes
// them. Runs of printable ASCII, most of a path, are copied as they are;
// the bytes from 0x80 up are decoded a run at a time, which decodes them
// as the whole text would, since no ASCII byte is part of a sequence.
void AppendJsonString(std::string& json, std::string_view utf8) {
  json += '"';
  while (!utf8.empty()) {
    std::size_t run = PlainRun(utf8);
    json.append(utf8.data(), run);
    utf8.remove_prefix(run);
    if (utf8.empty()) break;
    if (static_cast<unsigned char>(utf8[0]) < 0x80) {
      AppendUnit(json, static_cast<QelChar>(utf8[0]));
      utf8.remove_prefix(1);
      continue;
    }
    run = 0;
    while (run < utf8.size() && static_cast<unsigned char>(utf8[run]) >= 0x80) ++run;
    for (const QelChar unit : FromUtf8(utf8.substr(0, run))) AppendUnit(json, unit);
    utf8.remove_prefix(run);
  }
  json += '"';
}

// Appends the decimal digits of `number`.
template <typename Number>
void AppendNumber(std::string& json, Number number) {
  char digits[24];
  json.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}

const char* ReasonName(NotCopied why) {
  switch (why) {
    case NotCopied::kNotNewer: return "not_newer";
    case NotCopied::kAlreadyImported: return "already_imported";
    case NotCopied::kSkippedByAnswer: return "skipped_by_answer";
    case NotCopied::kSkippedUnanswered: return "skipped_unanswered";
    case NotCopied::kFailed: return "failed";
    case NotCopied::kNotReached: return "not_reached";
  }
  return "unknown";
}

// Writes the members of one object, separated by commas.
class JsonObject {
 public:
  explicit JsonObject(std::string& out) : out_(out) { out_ += '{'; }
  ~JsonObject() { out_ += '}'; }
  JsonObject(const JsonObject&) = delete;
  JsonObject& operator=(const JsonObject&) = delete;

  std::string& Key(const char* name) {
    if (!first_) out_ += ',';
    first_ = false;
    AppendJsonString(out_, name);
    out_ += ':';
    return out_;
  }
  void Add(const char* name, std::string_view text) { AppendJsonString(Key(name), text); }
  void Add(const char* name, std::uint64_t number) { AppendNumber(Key(name), number); }
  void AddSigned(const char* name, long long number) { AppendNumber(Key(name), number); }
  void AddBool(const char* name, bool value) { Key(name) += value ? "true" : "false"; }

 private:
  std::string& out_;
  bool first_ = true;
};

// What the report has written so far goes to stdout once it is this
// long: a report of 100,000 files is never held whole.
constexpr std::size_t kWrittenFrom = std::size_t{1} << 20;

// An array of objects, one per item, written by `member`.
template <typename Items, typename Write>
void AddArray(JsonObject& object, const char* name, const Items& items, Write write) {
  std::string& out = object.Key(name);
  out += '[';
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += ',';
    first = false;
    {
      JsonObject element(out);
      write(element, item);
    }
    if (out.size() >= kWrittenFrom) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  out += ']';
}

void AddStrings(JsonObject& object, const char* name, const std::vector<std::string>& strings) {
  std::string& out = object.Key(name);
  out += '[';
  for (std::size_t i = 0; i < strings.size(); ++i) {
    if (i > 0) out += ',';
    AppendJsonString(out, strings[i]);
  }
  out += ']';
}

// With --verify: the verdict, the lists written, and each card file at
// each destination with its hash and whether it was read back and equal.
void AddVerification(JsonObject& report, const Options& options, const TransferRecord& record,
                     const RunFacts& run) {
  if (options.verify) {
    {
      JsonObject verdict(report.Key("verdict"));
      verdict.AddBool("safe_to_format", run.verdict.safe);
      verdict.Add("text", run.verdict.line);
    }
    AddStrings(report, "checksum_lists", run.checksumLists);
  }
  if (options.mhl) {
    AddArray(report, "mhl_histories", run.mhlHistories, [](JsonObject& o, const MhlHistory& history) {
      o.Add("root", history.root);
      o.Add("manifest", history.manifest);
      AddStrings(o, "problems", history.problems);
    });
  }
  if (!record.tracksDestinations()) return;
  AddArray(report, "copies", record.destinationCopies(),
           [](JsonObject& o, const DestinationCopy& copy) {
             o.Add("source", copy.source);
             o.Add("destination", copy.destination);
             o.Add("destination_index", std::uint64_t{copy.index});
             o.Add("state", copy.state);
             o.AddBool("verified", copy.verified);
             o.Add("hash", copy.hashed ? HashText(copy.hash) : std::string());
           });
}

void AddOptions(JsonObject& report, const Options& options) {
  std::string& out = report.Key("options");
  JsonObject object(out);
  object.Add("mode", std::string(FolderModeName(options.transfer.folderMode)));
  object.AddBool("today_folder", options.transfer.addTodayFolder != 0);
  object.Add("date", std::string(DateSourceName(options.extras.dateSource)));
  object.Add("folder_names", std::string(FolderNamesName(options.extras.folderNames)));
  object.Add("types", TypeNames(options.transfer));
  object.Add("overwrite", std::string(OverwriteName(options.overwrite)));
  object.AddBool("dry_run", options.dryRun);
  object.AddBool("verify", options.verify);
  object.AddBool("mhl", options.mhl);
  std::vector<std::string> backups;
  for (const Text& backup : options.backups) backups.push_back(ToUtf8(backup));
  AddStrings(object, "backups", backups);
}

void AddCounts(JsonObject& report, const FileCounts& counts) {
  std::string& out = report.Key("files");
  JsonObject object(out);
  object.Add("planned", counts.planned);
  object.Add("copied", counts.copied);
  object.Add("not_newer", counts.notNewer);
  object.Add("already_imported", counts.alreadyImported);
  object.Add("skipped_by_answer", counts.skippedByAnswer);
  object.Add("skipped_unanswered", counts.skippedUnanswered);
  object.Add("failed", counts.failed);
  object.Add("not_reached", counts.notReached);
}

void AddBytes(JsonObject& report, const FileCounts& counts) {
  std::string& out = report.Key("bytes");
  JsonObject object(out);
  object.Add("planned", counts.plannedBytes);
  object.Add("copied", counts.copiedBytes);
}

}  // namespace

void PrintJsonReport(const Options& options, const TransferRecord& record, const RunFacts& run) {
  std::string out;
  {
    JsonObject report(out);
    report.Add("source", ToUtf8(options.source));
    report.Add("destination", ToUtf8(options.destination));
    AddOptions(report, options);
    report.AddSigned("result", run.result);
    report.AddSigned("exit_status", run.exitStatus);
    report.Add("error", run.error);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", run.seconds);
    report.Key("seconds") += seconds;
    AddCounts(report, record.counts());
    AddBytes(report, record.counts());
    // In the order of the card's paths, as the summary lists them.
    AddArray(report, "planned", BySource(record.planned()), [](JsonObject& o, const PlannedCopy* pair) {
      o.Add("source", pair->source());
      o.Add("destination", pair->destination());
      o.Add("bytes", pair->bytes);
    });
    AddArray(report, "not_copied", BySource(record.notCopied()),
             [](JsonObject& o, const FileNotCopied* file) {
               o.Add("source", file->source());
               o.Add("destination", file->destination());
               o.Add("reason", std::string(ReasonName(file->why)));
               o.Add("error", std::uint64_t{file->error});
             o.AddSigned("system_error", file->systemError);
               o.Add("message", file->reason);
             });
    AddArray(report, "renamed", BySource(record.renamed()), [](JsonObject& o, const RenamedCopy* file) {
      o.Add("source", file->source);
      o.Add("destination", file->destination);
      o.AddBool("arrived", file->arrived);
    });
    const auto addPart = [](JsonObject& o, const UnreadablePart& part) {
      o.Add("path", part.path);
      o.Add("error", std::uint64_t{part.error});
      o.Add("message", part.reason);
    };
    AddArray(report, "unreadable_folders", record.unreadableFolders(), addPart);
    AddArray(report, "unreadable_entries", record.unreadableEntries(), addPart);
    AddVerification(report, options, record, run);
  }
  out += '\n';
  std::fwrite(out.data(), 1, out.size(), stdout);
}

}  // namespace qelcopy
