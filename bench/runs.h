// Timed runs of child commands, with what each cost.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct Cost {
  double seconds;      // wall clock, from spawn to exit
  long peakKilobytes;  // the child's peak resident memory
};

struct Command {
  std::string label;
  std::vector<std::string> argv;
  // Where its standard output goes; "/dev/null" unless it is read back.
  std::string output = "/dev/null";
};

// Runs `command` to its end; exits the benchmark when it fails.
Cost Run(const Command& command);

// Middle value (the upper one of an even count).
double Median(std::vector<double> values);

}  // namespace bench
