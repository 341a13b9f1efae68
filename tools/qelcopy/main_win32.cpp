#include <windows.h>

#include <vector>

#include "program.h"

// The console shows the program's UTF-8 output as such.
int wmain(int argc, wchar_t** argv) {
  SetConsoleOutputCP(CP_UTF8);
  return qelcopy::Main(std::vector<qelcopy::Text>(argv + 1, argv + argc));
}
