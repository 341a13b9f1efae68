/*
 * Checks the in-place string edits: TrimTrailing takes its second argument as a set of characters,
 * RemoveAll as one sequence.
 */
#include <gtest/gtest.h>

#include "platform/wide_text.h"

namespace qel {
namespace {

TEST(WideText, TrimsRunsAndRemovesEveryOccurrence) {
  WString text = WIDE("E:\\*?/\\");
  TrimTrailing(text, WIDE("/\\*?"));
  EXPECT_EQ(WIDE("E:"), text);

  text = WIDE("...jpg");
  TrimLeading(text, WIDE("."));
  EXPECT_EQ(WIDE("jpg"), text);

  // The second match takes the backslashes between a and b with it, hence ab.
  text = WIDE("\\\\?\\C:\\a\\\\?\\b");
  RemoveAll(text, WIDE("\\\\?\\"));
  EXPECT_EQ(WIDE("C:\\ab"), text);

  text = WIDE("aaa");
  RemoveAll(text, WIDE("aa"));  // left to right, without overlap
  EXPECT_EQ(WIDE("a"), text);

  text = WIDE("////");
  TrimTrailing(text, WIDE("/"));
  EXPECT_TRUE(text.empty());
}

}  // namespace
}  // namespace qel
