// The extensions of the camera's own files, upper-case ASCII: the type
// filter's RAW, video and HEIF bits and the sidecar groups' kinds both
// take them from here.
#pragma once

#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/wide_text.h"

namespace qel {

inline constexpr const char* kRawExtensions[] = {
    "CR2", "CR3", "CRW", "NEF", "NRW", "ARW", "SRF", "SR2", "DNG", "RAF", "ORF", "RW2",
    "PEF", "SRW", "X3F", "3FR", "IIQ", "ERF", "MOS", "RWL", "DCR", "KDC", "MRW"};
inline constexpr const char* kHeifExtensions[] = {"HEIC", "HEIF", "HIF", "AVIF"};
// LRV, an action camera's low-resolution copy of a video, is a video to
// the type filter and a sidecar beside its video.
inline constexpr const char* kVideoExtensions[] = {"MP4", "MOV", "M4V", "MTS",  "M2TS",
                                                   "AVI", "MXF", "3GP", "LRV", "INSV"};
inline constexpr const char* kSidecarExtensions[] = {"XMP", "THM", "WAV", "LRV", "AAE"};

// Appends `names` to `extensions` as the walk's filter takes them.
template <std::size_t N>
void AppendExtensions(const char* const (&names)[N], std::vector<WString>& extensions) {
  for (const char* name : names) extensions.emplace_back(name, name + std::strlen(name));
}

}  // namespace qel
