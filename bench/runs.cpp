#include "runs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

extern char** environ;

namespace bench {

// The child's peak memory comes from /usr/bin/time, a small parent: a
// process started straight from the benchmark would count the
// benchmark's own pages, which it shares until it starts its program.
long PeakKilobytes(const std::string& file) {
  std::ifstream report(file);
  long kilobytes = -1;
  report >> kilobytes;
  return kilobytes;
}

Cost Run(const Command& command) {
  std::vector<std::string> arguments{"/usr/bin/time", "-f", "%M", "-o", command.peakFile};
  arguments.insert(arguments.end(), command.argv.begin(), command.argv.end());
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, command.output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);

  const auto start = std::chrono::steady_clock::now();
  pid_t child;
  const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    std::fprintf(stderr, "cannot start %s\n", argv[0]);
    std::exit(1);
  }
  int status;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", command.label.c_str());
    std::exit(1);
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return Cost{elapsed.count(), PeakKilobytes(command.peakFile)};
}

// The upper one of the middle two alone would make every figure of two
// rounds its worse round.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace bench
