// The locale's strftime date format in the Windows date picture language.
#pragma once

#include <string>
#include <string_view>

namespace qel::posix {

// %d -> dd, %m -> MM, %Y -> yyyy, ... with literal letters quoted.
std::u16string DatePictureFromStrftime(std::string_view format);

}  // namespace qel::posix
