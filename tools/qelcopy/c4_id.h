// The C4 id of a run of bytes, by which a media hash history's chain
// names each of its manifests: "c4", then the SHA-512 digest of the bytes
// as a base-58 number, most significant digit first, padded with the
// digit for zero ('1') to 88 digits; 90 characters in all.
#pragma once

#include <string>
#include <string_view>

namespace qelcopy {

// Empty only where the digest cannot be made (libcrypto out of memory).
std::string C4Id(std::string_view bytes);

}  // namespace qelcopy
