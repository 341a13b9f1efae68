// The bytes of the sample card's files: the smallest valid file of each
// kind, so that viewers open them.
#pragma once

#include <cstddef>

namespace qelcopy {

enum class SampleKind { kJpeg, kPng, kTiff, kPdf };

struct SampleBytes {
  const void* data;
  std::size_t size;
};

SampleBytes SampleContents(SampleKind kind);

}  // namespace qelcopy
