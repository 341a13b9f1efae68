/*
 * Turns a mask of type bits into file extensions by walking one constant table from top to bottom,
 * so the order of the rows is the order of the output.
 */
#include "enumeration/type_extensions.h"

#include <initializer_list>

namespace qel {

namespace {

struct TypeBit {
  std::uint32_t bit;
  // Does not own its strings: the backing array lives as long as the static table, but a copy of a
  // temporary TypeBit would dangle.
  std::initializer_list<const WCHAR*> extensions;
};

// The first eight types come first, so that a filter of them alone
// compares a name with no more entries than it always did.
const TypeBit kTypeBits[] = {
    {QEL_TYPE_BMP, {WIDE("BMP")}},
    {QEL_TYPE_PNG, {WIDE("PNG")}},
    {QEL_TYPE_JPG, {WIDE("JPG")}},
    {QEL_TYPE_JPEG, {WIDE("JPEG")}},
    {QEL_TYPE_TIF, {WIDE("TIF")}},
    {QEL_TYPE_TIFF, {WIDE("TIFF")}},
    {QEL_TYPE_PDF, {WIDE("PDF")}},
    {QEL_TYPE_XPS, {WIDE("XPS")}},
    {QEL_TYPE_RAW, {WIDE("CR2"), WIDE("CR3"), WIDE("CRW"), WIDE("NEF"), WIDE("NRW"), WIDE("ARW"),
                    WIDE("SRF"), WIDE("SR2"), WIDE("DNG"), WIDE("RAF"), WIDE("ORF"), WIDE("RW2"),
                    WIDE("PEF"), WIDE("SRW"), WIDE("X3F"), WIDE("3FR"), WIDE("IIQ"), WIDE("ERF"),
                    WIDE("MOS"), WIDE("RWL"), WIDE("DCR"), WIDE("KDC"), WIDE("MRW")}},
    {QEL_TYPE_VIDEO,
     {WIDE("MP4"), WIDE("MOV"), WIDE("M4V"), WIDE("MTS"), WIDE("M2TS"), WIDE("AVI"), WIDE("MXF"),
      WIDE("3GP"), WIDE("LRV"), WIDE("INSV")}},
    {QEL_TYPE_HEIF, {WIDE("HEIC"), WIDE("HEIF"), WIDE("HIF"), WIDE("AVIF")}},
};

}  // namespace

// Entries already in the vector stay and duplicates are not checked, so a repeated call lists them
// twice.
void AppendTypeExtensions(std::uint32_t typeMask, std::vector<WString>& extensions) {
  for (const TypeBit& type : kTypeBits) {
    // A mask of 0x404 passes two rows, giving JPG and then the 23 RAW extensions, but not JPEG,
    // which has its own bit.
    if ((typeMask & type.bit) == 0) continue;
    for (const WCHAR* extension : type.extensions) extensions.emplace_back(extension);
  }
}

}  // namespace qel
