// The Linux path that a wide test path names, for checking the result
// with POSIX calls (Linux).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/posix/path_names.h"

namespace qel::test {

inline std::string PosixPath(std::u16string_view path) {
  std::string posixPath;
  EXPECT_TRUE(posix::PathToPosix(path, posixPath));
  return posixPath;
}

}  // namespace qel::test
