/*
 * Reads the command line into Options and puts option values back into words for output.
 * ParseOptions hands the arguments to a Parser, which looks each option up in the tables shared by
 * both systems, then in those of the system at hand, and lets the entry found write into the
 * options. Only when the whole list is read does it check the paths and the options that depend on
 * each other, so their order on the command line does not matter. The tables of choices serve both
 * directions, from word to value and back.
 */
#include "options.h"

#include <cstdint>
#include <iterator>
#include <string>
#include <utility>

#include "system_options.h"

namespace qelcopy {

namespace {

// One word of the command line and the value it stands for. Choose goes from name to value and
// NameOf from value to name; should two entries share a value, NameOf gives the first.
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
constexpr Choice kDateSources[] = {{"taken", QEL_DATE_TAKEN}, {"modified", QEL_DATE_MODIFIED}};
constexpr Choice kFolderNames[] = {{"locale", QEL_FOLDER_NAMES_LOCALE},
                                   {"iso", QEL_FOLDER_NAMES_ISO},
                                   {"year", QEL_FOLDER_NAMES_YEAR}};
// The values are used as bits, which ParseTypes joins with OR. TypeNames walks this table, so
// names come back in its order: "png,bmp" is told back with bmp before png.
constexpr Choice kTypes[] = {{"bmp", QEL_TYPE_BMP},   {"png", QEL_TYPE_PNG}, {"jpg", QEL_TYPE_JPG},
                             {"jpeg", QEL_TYPE_JPEG}, {"tif", QEL_TYPE_TIF}, {"tiff", QEL_TYPE_TIFF},
                             {"pdf", QEL_TYPE_PDF},   {"xps", QEL_TYPE_XPS},
                             {"raw", QEL_TYPE_RAW},   {"video", QEL_TYPE_VIDEO},
                             {"heif", QEL_TYPE_HEIF}};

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
  // Reached only by a value that is none of the enumerators; it falls back to the mode that
  // replaces nothing.
  return QEL_OVERWRITE_KEEP_BOTH;
}

template <std::size_t N>
const char* NameOf(const Choice (&choices)[N], std::uint32_t value) {
  for (const Choice& choice : choices) {
    if (choice.value == value) return choice.name;
  }
  // A value outside the table still gives a printable string, so callers need no check for null.
  return "?";
}

// On a match `value` is set; otherwise it is left untouched, so a caller may pass a field of the
// options directly and keep its default when the word is refused.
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
  // Starting from zero makes a second --types replace the first list instead of adding to it.
  mask = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = list.find(u',', start);
    // For "raw,jpg" the first comma is at 3, so the name is "raw" and the next search starts at 4;
    // then no comma is found and the rest, "jpg", ends the list. An empty list or a trailing comma
    // gives an empty name, which is refused as an unknown type.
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

// The options both systems take.
constexpr Flag kFlags[] = {
    {"--help", [](Options& o) { o.showHelp = true; }},
    {"-h", [](Options& o) { o.showHelp = true; }},
    {"--version", [](Options& o) { o.showVersion = true; }},
    {"--open", [](Options& o) { o.openFolder = true; }},
    {"--sample", [](Options& o) { o.writeSample = true; }},
    {"--today-folder", [](Options& o) { o.transfer.addTodayFolder = 1; }},
    {"--quiet", [](Options& o) { o.verbosity = Verbosity::kQuiet; }},
    {"-q", [](Options& o) { o.verbosity = Verbosity::kQuiet; }},
};

bool SetFolderMode(const Text& value, Options& options, std::string& error) {
  std::uint32_t chosen;
  if (!Choose(kFolderModes, value, chosen)) {
    error = "--mode takes mirror, month or day";
    return false;
  }
  options.transfer.folderMode = chosen;
  return true;
}

// Keeps the choice twice: `overwrite` as the user made it, `overwriteMode` as the library takes
// it. Both are needed because update and skip-not-older share one library mode, and only
// `overwrite` still tells them apart.
bool SetOverwrite(const Text& value, Options& options, std::string& error) {
  std::uint32_t chosen;
  if (!Choose(kOverwriteModes, value, chosen)) {
    error = "--overwrite takes keep-both, ask, replace, update or skip-not-older";
    return false;
  }
  options.overwrite = static_cast<Overwrite>(chosen);
  options.transfer.overwriteMode = LibraryOverwriteMode(options.overwrite);
  return true;
}

bool SetTypes(const Text& value, Options& options, std::string& error) {
  if (!ParseTypes(value, options.transfer.typeMask, error)) return false;
  // Set only once the whole list has been read; without this flag the mask counts for nothing and
  // TypeNames returns an empty string.
  options.transfer.filterByType = 1;
  return true;
}

bool SetDateSource(const Text& value, Options& options, std::string& error) {
  if (Choose(kDateSources, value, options.extras.dateSource)) return true;
  error = "--date takes taken or modified";
  return false;
}

bool SetFolderNames(const Text& value, Options& options, std::string& error) {
  if (Choose(kFolderNames, value, options.extras.folderNames)) return true;
  error = "--folder-names takes locale, iso or year";
  return false;
}

// The options with a value that both systems take.
constexpr ValueOption kValueOptions[] = {{"--mode", SetFolderMode},
                                         {"--overwrite", SetOverwrite},
                                         {"--types", SetTypes},
                                         {"--date", SetDateSource},
                                         {"--folder-names", SetFolderNames}};

// The option of `table` named `name`; null when there is none.
template <typename Table>
auto Find(const Table& table, const Text& name) -> decltype(&*std::begin(table)) {
  // The loop variable must be a reference: the address returned then points into the table, which
  // lasts as long as the program, and not at a copy that ends with the loop. Names must match
  // exactly here, unlike the words Choose compares.
  for (const auto& option : table) {
    if (name == Ascii(option.name)) return &option;
  }
  return nullptr;
}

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
  // Returns false in every case, so that a caller can report and leave in one statement.
  bool Fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

  // The parser holds references only; the arguments, options and error text must outlive it.
  const std::vector<Text>& arguments_;
  Options& options_;
  std::string& error_;
  // The index of the first argument not yet used. Run and TakeValue both advance it, which keeps
  // an option's separate value from being read again as a path.
  std::size_t next_ = 0;
};

bool Parser::Run() {
  std::vector<Text> paths;
  bool optionsEnded = false;
  while (next_ < arguments_.size()) {
    // The index moves on before the argument is handled, so that TakeValue finds the following
    // argument at next_.
    const Text& argument = arguments_[next_++];
    // Only the first "--" ends the options; a later one is a path. After "--", "-a" is a path too,
    // and a lone "-" is one anywhere.
    if (!optionsEnded && argument == Ascii("--")) {
      optionsEnded = true;
    } else if (!optionsEnded && argument.size() > 1 && argument[0] == u'-') {
      if (!OptionOrBundle(argument)) return false;
    } else {
      paths.push_back(argument);
    }
  }
  // Help and version pass over the checks of paths and combinations below, but an unknown option
  // anywhere in the list has already failed in the loop.
  if (options_.showHelp || options_.showVersion) return true;
  if (paths.size() == 2) {
    options_.source = paths[0];
    options_.destination = paths[1];
  } else if (!paths.empty()) {
    return Fail("give both SOURCE and DESTINATION, or neither for the sample card");
  }
  // Source and destination both empty mean that none were given, which selects the sample card. An
  // empty argument, as from an unset shell variable, must therefore be refused here.
  if (paths.size() == 2 && (paths[0].empty() || paths[1].empty())) {
    return Fail(paths[0].empty() ? "SOURCE is empty" : "DESTINATION is empty");
  }
  // Checked after the loop because --mode may follow --today-folder. The default mode is day, so
  // --today-folder on its own is refused.
  if (options_.transfer.addTodayFolder && options_.transfer.folderMode != QEL_FOLDERS_MIRROR) {
    return Fail("--today-folder needs --mode mirror");
  }
  // The library leaves out a card file not newer than its destination
  // before the copy, so that no backup would get it: with backups every
  // file goes to the copy, and the answers leave such files out of the
  // main destination.
  if (!options_.backups.empty() && options_.transfer.overwriteMode == QEL_OVERWRITE_SKIP_NOT_OLDER) {
    // Only the library's mode changes. `overwrite` keeps the user's choice, so OverwriteName still
    // says "update" for a run with --backup and --overwrite update.
    options_.transfer.overwriteMode = QEL_OVERWRITE_ASK;
  }
  return true;
}

// One option, or short ones bundled as GNU tools take them: "-nv" is "-n -v".
bool Parser::OptionOrBundle(const Text& argument) {
  // Run passes only arguments longer than one character, so index 1 exists. A long option or a
  // single short one goes on whole.
  if (argument[1] == u'-' || argument.size() == 2) return Option(argument);
  for (std::size_t i = 1; i < argument.size(); ++i) {
    // Each letter becomes an option of two characters, so a bundle cannot carry an inline value:
    // "-q=1" sets quiet, then fails on "-=".
    if (!Option(Text{argument[0], argument[i]})) return false;
  }
  return true;
}

bool Parser::Option(const Text& argument) {
  // "--name=value" or "--name value".
  const std::size_t equals = argument.find(u'=');
  // The first "=" splits the argument, so "--backup=/a=b" has the value "/a=b". With none, npos
  // makes the name the whole argument.
  const Text name = argument.substr(0, equals);
  const Text inlineText = equals == Text::npos ? Text() : argument.substr(equals + 1);
  // The pointer tells an empty value from a missing one: "--backup=" gives an empty text, while
  // "--backup" gives null and takes the next argument.
  const Text* inlineValue = equals == Text::npos ? nullptr : &inlineText;

  const Flag* flag = Find(kFlags, name);
  if (flag == nullptr) flag = Find(SystemFlags(), name);
  if (flag != nullptr) {
    if (inlineValue != nullptr) return Fail(ToUtf8(name) + " takes no value");
    flag->set(options_);
    return true;
  }

  const ValueOption* option = Find(kValueOptions, name);
  if (option == nullptr) option = Find(SystemValueOptions(), name);
  if (option != nullptr) {
    Text value;
    // The setter runs only when there is a value; whichever of the two fails has filled in the
    // error.
    return TakeValue(name, inlineValue, value) && option->set(value, options_, error_);
  }
  // Asked last, with the name cut off before any "=", so an option the system has to turn down
  // gets its reason in place of the general message.
  std::string refusal = RefusalOf(name);
  if (!refusal.empty()) return Fail(std::move(refusal));
  return Fail("unknown option '" + ToUtf8(argument) + "'");
}

bool Parser::TakeValue(const Text& name, const Text* inlineValue, Text& value) {
  if (inlineValue != nullptr) {
    value = *inlineValue;
    return true;
  }
  if (next_ == arguments_.size()) return Fail(ToUtf8(name) + " needs a value");
  // The next argument is the value whatever it looks like, even when it begins with a dash.
  value = arguments_[next_++];
  return true;
}

}  // namespace

// `options` should come in holding the defaults, as only what the arguments name is written. On
// failure it may be partly changed, since options read before the error have already taken effect.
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
    // Tests each type's bit in the mask; the comma goes before every name but the first, so there
    // is none at the end.
    if ((transfer.typeMask & type.value) == 0) continue;
    if (!names.empty()) names += ',';
    names += type.name;
  }
  return names;
}

const char* DateSourceName(std::uint32_t dateSource) { return NameOf(kDateSources, dateSource); }

const char* FolderNamesName(std::uint32_t folderNames) { return NameOf(kFolderNames, folderNames); }

const char* UsageText() {
  // Static, so the text is put together once, on the first call, and the pointer returned stays
  // valid. Beginning with a std::string makes each + join text.
  static const std::string text = std::string() +
         "usage: qelcopy [options] [SOURCE DESTINATION]\n"
         "\n"
         "Copies the pictures and documents of the memory card at SOURCE into the\n"
         "folder DESTINATION. Without SOURCE and DESTINATION it imports a small sample\n"
         "card, written into a new temporary folder and removed afterwards.\n" +
         kSystemUsage.source +
         "\n"
         "options:\n"
         "  --mode mirror|month|day   the card's own folders, or one folder per month\n"
         "                            or per day (default: day)\n"
         "  --date taken|modified     date folders by the date each photo or video was\n"
         "                            taken, where the file tells it, else by its last\n"
         "                            change (the default: taken); or always by its\n"
         "                            last change\n"
         "  --folder-names locale|iso|year\n"
         "                            date folders named as the locale writes dates\n"
         "                            (the default), as 2024-07-15 and 2024-07, or as\n"
         "                            2024/2024-07-15 and 2024/2024-07\n"
         "  --today-folder            mirror mode: below a folder named after today\n"
         "  --types LIST              only these types, such as raw,jpg; known are\n"
         "                            bmp png jpg jpeg tif tiff pdf xps, and raw\n"
         "                            (cr2 cr3 nef arw dng raf orf rw2 ...), video\n"
         "                            (mp4 mov mts ...) and heif (heic heif hif avif)\n"
         "  --overwrite WHEN          when a file of that name is at the destination:\n"
         "      keep-both             (the default) a different file keeps its name and\n"
         "                            the card file arrives as NAME (2).EXT; a card file\n"
         "                            already there (same size and time; with --verify,\n"
         "                            the same bytes) is left out.\n"
         "                            Costs nothing: no file is ever replaced\n" +
         kSystemUsage.overwriteChoices +
         "  --open                    open DESTINATION in the file browser afterwards\n" +
         kSystemUsage.options +
         "  -q, --quiet               nothing on success; errors only (a dry run: its count)\n"
         "  --sample                  write the sample card into SOURCE first\n"
         "  -h, --help                show this text\n"
         "  --version                 show the version\n"
         "\n"
         "Exit status:\n"
         "  0  every file was copied or left out as the chosen mode asks\n"
         "  1  the transfer failed or was cancelled, a file failed, or part of the\n"
         "     card could not be read\n"
         "  2  usage error, a destination inside the card, or a backup folder\n"
         "     whose parent is missing\n" +
         kSystemUsage.exitStatus3;
  return text.c_str();
}

}  // namespace qelcopy
