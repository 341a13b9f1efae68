#include "enumeration/type_extensions.h"

#include "enumeration/camera_extensions.h"

namespace qel {

namespace {

// The types of the first eight bits, one extension each.
struct OldType {
  std::uint32_t bit;
  const WCHAR* extension;
};
const OldType kOldTypes[] = {
    {QEL_TYPE_BMP, WIDE("BMP")}, {QEL_TYPE_PNG, WIDE("PNG")},   {QEL_TYPE_JPG, WIDE("JPG")},
    {QEL_TYPE_JPEG, WIDE("JPEG")}, {QEL_TYPE_TIF, WIDE("TIF")}, {QEL_TYPE_TIFF, WIDE("TIFF")},
    {QEL_TYPE_PDF, WIDE("PDF")}, {QEL_TYPE_XPS, WIDE("XPS")},
};

}  // namespace

void AppendTypeExtensions(std::uint32_t typeMask, std::vector<WString>& extensions) {
  for (const OldType& type : kOldTypes) {
    if ((typeMask & type.bit) != 0) extensions.emplace_back(type.extension);
  }
  if ((typeMask & QEL_TYPE_RAW) != 0) AppendExtensions(kRawExtensions, extensions);
  if ((typeMask & QEL_TYPE_VIDEO) != 0) AppendExtensions(kVideoExtensions, extensions);
  if ((typeMask & QEL_TYPE_HEIF) != 0) AppendExtensions(kHeifExtensions, extensions);
}

}  // namespace qel
