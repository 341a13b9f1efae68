/*
 * Resolves a commit to its full hash, exports that commit's tree with git and builds it with cmake
 * in a folder named by the hash, so a tag and a hash of one commit share one build. A marker file
 * beside the folder decides whether a later call reuses the build or starts over. Failure travels
 * as an empty string from the command helper up to the caller.
 */
#include "previous_release.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace bench {

namespace {

// The release the speed work on several card shapes started from.
constexpr const char* kLastMeasured = "845fc65";

std::string Quote(const std::string& text) { return "'" + text + "'"; }

// What `command` prints, without its last newline; empty when it fails.
std::string Output(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
    // A failed command may have printed something first; dropping it lets callers test for
    // emptiness alone.
    if (pclose(pipe) != 0) text.clear();
  }
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::string Git(const std::string& arguments) {
  return Output("git -C " + Quote(QEL_SOURCE_DIR) + " " + arguments);
}

// qelcopy is built beside the library it loads: in the build's top
// folder, or in its own folder with the library.
std::string QelcopyIn(const std::string& build) {
  for (const char* place : {"/qelcopy", "/tools/qelcopy/qelcopy"}) {
    if (std::filesystem::exists(build + place)) return build + place;
  }
  return {};
}

}  // namespace

std::string DefaultPreviousRelease() {
  const std::string tag = Git("describe --tags --abbrev=0 HEAD");
  return tag.empty() ? kLastMeasured : tag;
}

std::string BuildPreviousRelease(const std::string& commit, const std::string& work,
                                 std::string& why) {
  // The suffix peels an annotated tag to the commit it points at, so the hash is the commit's and
  // not the tag object's.
  const std::string full = Git("rev-parse --verify " + Quote(commit + "^{commit}"));
  if (full.empty()) {
    why = "no commit " + commit + " in " + QEL_SOURCE_DIR;
    return {};
  }
  const std::string folder = work + "/release-" + full;
  const std::string built = folder + ".complete";
  if (std::filesystem::exists(built)) return QelcopyIn(folder + "/build");

  std::printf("building %s (%s) into %s...\n", commit.c_str(), full.substr(0, 12).c_str(),
              folder.c_str());
  std::fflush(stdout);
  // Without the marker, whatever lies here is left from a build that did not finish.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder + "/src");
  const std::string log = Quote(folder + "/build.log");
  const std::string steps =
      "git -C " + Quote(QEL_SOURCE_DIR) + " archive " + full + " | tar -x -C " +
      Quote(folder + "/src") + " && cmake -S " + Quote(folder + "/src") + " -B " +
      Quote(folder + "/build") + " -DCMAKE_BUILD_TYPE=RelWithDebInfo && cmake --build " +
      Quote(folder + "/build") + " -j6 --target qelcopy qelman";
  // The parentheses send the output of all the steps to the log, not just the last one's.
  const std::string qelcopy = std::system(("(" + steps + ") >" + log + " 2>&1").c_str()) == 0
                                  ? QelcopyIn(folder + "/build")
                                  : std::string();
  if (qelcopy.empty()) {
    why = "its build failed; see " + folder + "/build.log";
    return {};
  }
  // Written last, so an interrupted or failed build is never taken for a finished one.
  std::ofstream(built).put('\n');
  return qelcopy;
}

}  // namespace bench
