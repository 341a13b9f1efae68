#include "stdout_lines.h"

#include <unistd.h>

#include <cerrno>

namespace qelcopy {

// Straight to the descriptor, after what stdio holds: through stdio each
// byte would be copied once more, into its own buffer. Should a write
// fail, the rest goes through stdio, which then keeps the error for the
// end of the run.
void StdoutLines::Flush() {
  std::fflush(stdout);
  std::size_t written = 0;
  while (written < used_) {
    const ssize_t count = write(STDOUT_FILENO, buffer_ + written, used_ - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    written += static_cast<std::size_t>(count);
  }
  if (written < used_) std::fwrite(buffer_ + written, 1, used_ - written, stdout);
  used_ = 0;
}

}  // namespace qelcopy
