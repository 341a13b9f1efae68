#include "stdout_lines.h"

namespace qelcopy {

StdoutLines::StdoutLines() : buffer_(new char[kSize]) {}

void StdoutLines::Flush() {
  std::fwrite(buffer_.get(), 1, used_, stdout);
  used_ = 0;
}

}  // namespace qelcopy
