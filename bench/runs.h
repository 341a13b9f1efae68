// Timed runs of child commands, with what each cost.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct Cost {
  double seconds;      // wall clock, from start to exit
  long peakKilobytes;  // the command's peak resident memory
};

struct Command {
  std::string label;
  std::vector<std::string> argv;
  // Where its standard output goes; "/dev/null" unless it is read back.
  std::string output;
  // Where /usr/bin/time leaves its peak memory.
  std::string peakFile;
};

// Runs `command` to its end under /usr/bin/time; exits the benchmark when
// the command fails.
Cost Run(const Command& command);

// Middle value (of an even count, the mean of the middle two).
double Median(std::vector<double> values);

}  // namespace bench
