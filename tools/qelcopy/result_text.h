// A transfer's result in words, for the message of a failed run.
#pragma once

#include <string>

#include "qelman.h"

namespace qelcopy {

// The shell copy's code for a copy the user cancelled.
constexpr QelTransferResult kResultCancelled = 1223;

std::string DescribeResult(QelTransferResult result);

}  // namespace qelcopy
