// A transfer's result in words, for the message of a failed run.
#pragma once

#include <string>

#include "qelman.h"
#include "text.h"

namespace qelcopy {

// The header's words for `result`, else its code.
std::string DescribeResult(QelTransferResult result);

// A failed transfer's message: for a card that cannot be read or a
// destination that cannot be written, with the path and the cause found
// out from it ("cannot read the card '/media/x': No such file or
// directory"); for a destination inside the card, with both paths;
// otherwise the result in words.
std::string ExplainFailure(QelTransferResult result, const Text& source, const Text& destination);

}  // namespace qelcopy
