// The file types a transfer may be limited to, by the extensions each
// takes.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/wide_text.h"
#include "qelman.h"

namespace qel {

// The QEL_TYPE_* bits of the eight types of the first library, which a
// host that never set transfer extras is limited to.
constexpr std::uint32_t kFirstTypes = QEL_TYPE_BMP | QEL_TYPE_PNG | QEL_TYPE_JPG | QEL_TYPE_JPEG |
                                      QEL_TYPE_TIF | QEL_TYPE_TIFF | QEL_TYPE_PDF | QEL_TYPE_XPS;

// Appends the upper-case extensions of each QEL_TYPE_* bit set in
// `typeMask`, in bit order; other bits add nothing.
void AppendTypeExtensions(std::uint32_t typeMask, std::vector<WString>& extensions);

}  // namespace qel
