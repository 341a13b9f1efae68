#include "options.h"

#include <cstdint>
#include <utility>

namespace qelcopy {

namespace {

struct Choice {
  const char* name;
  std::uint32_t value;
};

constexpr Choice kFolderModes[] = {
    {"mirror", QEL_FOLDERS_MIRROR}, {"month", QEL_FOLDERS_BY_MONTH}, {"day", QEL_FOLDERS_BY_DAY}};
constexpr Choice kOverwriteModes[] = {{"keep-both", static_cast<std::uint32_t>(Overwrite::kKeepBoth)},
                                      {"ask", static_cast<std::uint32_t>(Overwrite::kAsk)},
                                      {"replace", static_cast<std::uint32_t>(Overwrite::kReplace)},
                                      {"update", static_cast<std::uint32_t>(Overwrite::kUpdate)},
                                      {"skip-not-older",
                                       static_cast<std::uint32_t>(Overwrite::kSkipNotOlder)}};
constexpr Choice kTypes[] = {{"bmp", QEL_TYPE_BMP},   {"png", QEL_TYPE_PNG}, {"jpg", QEL_TYPE_JPG},
                             {"jpeg", QEL_TYPE_JPEG}, {"tif", QEL_TYPE_TIF}, {"tiff", QEL_TYPE_TIFF},
                             {"pdf", QEL_TYPE_PDF},   {"xps", QEL_TYPE_XPS}};

// The library's overwrite mode for each choice: "update" is the mode
// that leaves out card files not newer, with the rest replaced by qelcopy's
// answers (Linux) or asked about by the shell (Windows).
std::uint32_t LibraryOverwriteMode(Overwrite overwrite) {
  switch (overwrite) {
    case Overwrite::kKeepBoth: return QEL_OVERWRITE_KEEP_BOTH;
    case Overwrite::kAsk: return QEL_OVERWRITE_ASK;
    case Overwrite::kReplace: return QEL_OVERWRITE_REPLACE;
    case Overwrite::kUpdate:
    case Overwrite::kSkipNotOlder: return QEL_OVERWRITE_SKIP_NOT_OLDER;
  }
  return QEL_OVERWRITE_KEEP_BOTH;
}

template <std::size_t N>
const char* NameOf(const Choice (&choices)[N], std::uint32_t value) {
  for (const Choice& choice : choices) {
    if (choice.value == value) return choice.name;
  }
  return "?";
}

template <std::size_t N>
bool Choose(const Choice (&choices)[N], TextView name, std::uint32_t& value) {
  for (const Choice& choice : choices) {
    if (EqualsAsciiNoCase(name, choice.name)) {
      value = choice.value;
      return true;
    }
  }
  return false;
}

// The bits of a comma-separated list of type names.
bool ParseTypes(TextView list, std::uint32_t& mask, std::string& error) {
  mask = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = list.find(u',', start);
    const TextView name = list.substr(start, comma == TextView::npos ? TextView::npos : comma - start);
    std::uint32_t bit;
    if (!Choose(kTypes, name, bit)) {
      error = "unknown type '" + ToUtf8(name) + "' (known:";
      for (const Choice& type : kTypes) error += std::string(" ") + type.name;
      error += ")";
      return false;
    }
    mask |= bit;
    if (comma == TextView::npos) return true;
    start = comma + 1;
  }
}

// The options that take no value.
struct Flag {
  const char* name;
  void (*set)(Options& options);
};

constexpr Flag kFlags[] = {
    {"--help", [](Options& o) { o.showHelp = true; }},
    {"-h", [](Options& o) { o.showHelp = true; }},
    {"--version", [](Options& o) { o.showVersion = true; }},
    {"--open", [](Options& o) { o.openFolder = true; }},
    {"--sample", [](Options& o) { o.writeSample = true; }},
    {"--today-folder", [](Options& o) { o.transfer.addTodayFolder = 1; }},
    {"--quiet", [](Options& o) { o.verbosity = Verbosity::kQuiet; }},
    {"-q", [](Options& o) { o.verbosity = Verbosity::kQuiet; }},
#ifndef _WIN32
    // What the Linux copy engine tells of each file; the Windows shell
    // tells its host nothing of the kind.
    {"--dry-run", [](Options& o) { o.dryRun = true; }},
    {"-n", [](Options& o) { o.dryRun = true; }},
    {"--verbose", [](Options& o) { o.verbosity = Verbosity::kVerbose; }},
    {"-v", [](Options& o) { o.verbosity = Verbosity::kVerbose; }},
    {"--json", [](Options& o) { o.json = true; }},
#endif
};

// Reads the argument list one option at a time.
class Parser {
 public:
  Parser(const std::vector<Text>& arguments, Options& options, std::string& error)
      : arguments_(arguments), options_(options), error_(error) {}

  bool Run();

 private:
  bool OptionOrBundle(const Text& argument);
  bool Option(const Text& argument);
  bool TakeValue(const Text& name, const Text* inlineValue, Text& value);
  bool Fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

  const std::vector<Text>& arguments_;
  Options& options_;
  std::string& error_;
  std::size_t next_ = 0;
};

bool Parser::Run() {
  std::vector<Text> paths;
  bool optionsEnded = false;
  while (next_ < arguments_.size()) {
    const Text& argument = arguments_[next_++];
    if (!optionsEnded && argument == Ascii("--")) {
      optionsEnded = true;
    } else if (!optionsEnded && argument.size() > 1 && argument[0] == u'-') {
      if (!OptionOrBundle(argument)) return false;
    } else {
      paths.push_back(argument);
    }
  }
  if (options_.showHelp || options_.showVersion) return true;
  if (paths.size() == 2) {
    options_.source = paths[0];
    options_.destination = paths[1];
  } else if (!paths.empty()) {
    return Fail("give both SOURCE and DESTINATION, or neither for the sample card");
  }
  if (paths.size() == 2 && (paths[0].empty() || paths[1].empty())) {
    return Fail(paths[0].empty() ? "SOURCE is empty" : "DESTINATION is empty");
  }
  if (options_.transfer.addTodayFolder && options_.transfer.folderMode != QEL_FOLDERS_MIRROR) {
    return Fail("--today-folder needs --mode mirror");
  }
  return true;
}

// One option, or short ones bundled as GNU tools take them: "-nv" is "-n -v".
bool Parser::OptionOrBundle(const Text& argument) {
  if (argument[1] == u'-' || argument.size() == 2) return Option(argument);
  for (std::size_t i = 1; i < argument.size(); ++i) {
    if (!Option(Text{argument[0], argument[i]})) return false;
  }
  return true;
}

bool Parser::Option(const Text& argument) {
  // "--name=value" or "--name value".
  const std::size_t equals = argument.find(u'=');
  const Text name = argument.substr(0, equals);
  const Text inlineText = equals == Text::npos ? Text() : argument.substr(equals + 1);
  const Text* inlineValue = equals == Text::npos ? nullptr : &inlineText;

  for (const Flag& flag : kFlags) {
    if (name != Ascii(flag.name)) continue;
    if (inlineValue != nullptr) return Fail(ToUtf8(name) + " takes no value");
    flag.set(options_);
    return true;
  }

  Text value;
  std::uint32_t chosen;
  if (name == Ascii("--mode")) {
    if (!TakeValue(name, inlineValue, value)) return false;
    if (!Choose(kFolderModes, value, chosen)) return Fail("--mode takes mirror, month or day");
    options_.transfer.folderMode = chosen;
    return true;
  }
  if (name == Ascii("--overwrite")) {
    if (!TakeValue(name, inlineValue, value)) return false;
    if (!Choose(kOverwriteModes, value, chosen)) {
      return Fail("--overwrite takes keep-both, ask, replace, update or skip-not-older");
    }
    options_.overwrite = static_cast<Overwrite>(chosen);
    options_.transfer.overwriteMode = LibraryOverwriteMode(options_.overwrite);
    return true;
  }
  if (name == Ascii("--types")) {
    if (!TakeValue(name, inlineValue, value)) return false;
    if (!ParseTypes(value, options_.transfer.typeMask, error_)) return false;
    options_.transfer.filterByType = 1;
    return true;
  }
#ifdef _WIN32
  if (name == Ascii("--dry-run") || name == Ascii("--verbose") || name == Ascii("--json")) {
    return Fail(ToUtf8(name) + " works on Linux only: the Windows shell's copy tells its host "
                "neither its plan nor each file's outcome");
  }
#endif
  return Fail("unknown option '" + ToUtf8(argument) + "'");
}

bool Parser::TakeValue(const Text& name, const Text* inlineValue, Text& value) {
  if (inlineValue != nullptr) {
    value = *inlineValue;
    return true;
  }
  if (next_ == arguments_.size()) return Fail(ToUtf8(name) + " needs a value");
  value = arguments_[next_++];
  return true;
}

}  // namespace

bool ParseOptions(const std::vector<Text>& arguments, Options& options, std::string& error) {
  return Parser(arguments, options, error).Run();
}

const char* FolderModeName(std::uint32_t folderMode) { return NameOf(kFolderModes, folderMode); }

const char* OverwriteName(Overwrite overwrite) {
  return NameOf(kOverwriteModes, static_cast<std::uint32_t>(overwrite));
}

std::string TypeNames(const TransferOptions& transfer) {
  std::string names;
  if (!transfer.filterByType) return names;
  for (const Choice& type : kTypes) {
    if ((transfer.typeMask & type.value) == 0) continue;
    if (!names.empty()) names += ',';
    names += type.name;
  }
  return names;
}

const char* UsageText() {
  return "usage: qelcopy [options] [SOURCE DESTINATION]\n"
         "\n"
         "Copies the pictures and documents of the memory card at SOURCE into the\n"
         "folder DESTINATION. Without SOURCE and DESTINATION it imports a small sample\n"
         "card, written into a new temporary folder and removed afterwards.\n"
#ifdef _WIN32
         "SOURCE is the card's drive, such as E:\\.\n"
#endif
         "\n"
         "options:\n"
         "  --mode mirror|month|day   the card's own folders, or one folder per month\n"
         "                            or per day of each file's last change\n"
         "                            (default: day)\n"
         "  --today-folder            mirror mode: below a folder named after today\n"
         "  --types LIST              only these types, such as jpg,png,pdf; known are\n"
         "                            bmp png jpg jpeg tif tiff pdf xps\n"
         "  --overwrite WHEN          when a file of that name is at the destination:\n"
         "      keep-both             (the default) a different file keeps its name and\n"
         "                            the card file arrives as NAME (2).EXT; a card file\n"
         "                            already there (same size and time) is left out.\n"
         "                            Costs nothing: no file is ever replaced\n"
#ifdef _WIN32
         "      ask                   the shell asks about each one\n"
         "      replace               replace it: can replace a different photo that\n"
         "                            has the same name\n"
         "      update                leave out card files not newer than it, and the\n"
         "                            shell asks about the others (as skip-not-older):\n"
         "                            can pass over a different, older photo\n"
         "      skip-not-older        leave out card files not newer than it, and the\n"
         "                            shell asks about the others: can pass over a\n"
         "                            different photo that has the same name\n"
#else
         "      ask                   ask on a terminal; without one the file is kept\n"
         "                            and the exit status is 3\n"
         "      replace               replace it: can replace a different photo that\n"
         "                            has the same name\n"
         "      update                replace it only with a newer card file (cp -u):\n"
         "                            can replace a different photo that has the same name\n"
         "      skip-not-older        leave out card files not newer than it, and ask\n"
         "                            about the others as ask does: can pass over a\n"
         "                            different photo that has the same name\n"
#endif
         "  --open                    open DESTINATION in the file browser afterwards\n"
#ifdef _WIN32
         "  --dry-run, --verbose and --json work on Linux only: the shell's copy tells\n"
         "  its host neither its plan nor each file's outcome.\n"
#else
         "  -n, --dry-run             list what would be copied where, and copy nothing\n"
         "  -v, --verbose             one line per file and what became of it\n"
         "  --json                    one JSON object on stdout at the end, in place of\n"
         "                            the summary (see qelcopy(1))\n"
#endif
         "  -q, --quiet               nothing on success; errors only (a dry run: its count)\n"
         "  --sample                  write the sample card into SOURCE first\n"
         "  -h, --help                show this text\n"
         "  --version                 show the version\n"
         "\n"
         "Exit status:\n"
         "  0  every file was copied or left out as the chosen mode asks\n"
         "  1  the transfer failed or was cancelled, a file failed, or part of the\n"
         "     card could not be read\n"
         "  2  usage error\n"
#ifdef _WIN32
         "  3  the shell reports files it skipped or did not copy\n";
#else
         "  3  the transfer completed, but files were skipped because they existed\n"
         "     and nobody answered (see --overwrite)\n";
#endif
}

}  // namespace qelcopy
