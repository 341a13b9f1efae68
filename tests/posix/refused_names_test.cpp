// The characters of a name that drives formatted for Windows refuse, as
// qelcopy's message about such a name lists them.
#include <gtest/gtest.h>

#include <string>

#include "tools/qelcopy/refused_names.h"

namespace qelcopy {
namespace {

TEST(RefusedNames, ListsEachRefusedCharacterOnceInTheOrderItComes) {
  const struct {
    std::string name;
    std::string refused;
  } cases[] = {
      {"IMG_0001.JPG", ""},
      {"café [1] +=,;.jpg", ""},  // taken by long names on each of them
      {"a:b.jpg", "':'"},
      {"a?b:c?d.jpg", "'?' and ':'"},
      {"\"*<>?\\|", "'\"', '*', '<', '>', '?', '\\' and '|'"},
      {std::string("tab\there\x01.jpg"), "a control character"},
      {std::string("del\x7F:.jpg"), "a control character and ':'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RefusedCharacters(c.name), c.refused) << c.name;
  }
}

}  // namespace
}  // namespace qelcopy
