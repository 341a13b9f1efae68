/*
 * Hands the arguments after the program's name, as Text, to Main.
 */
#include <vector>

#include "program.h"

int main(int argc, char** argv) {
  std::vector<qelcopy::Text> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(qelcopy::FromUtf8(argv[i]));
  return qelcopy::Main(arguments);
}
