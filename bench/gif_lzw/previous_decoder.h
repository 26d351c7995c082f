// The LZW decoder as it was before its table held strings' first pixels: the benchmark's peer for
// the library's decoder, with the same interface as gif::DecodeLZW.
#pragma once

#include "gif/lzw/lzw.h"

namespace lzw_previous {

gif::LZWDecodeResult DecodeLZW(std::span<const std::uint8_t> data, std::span<std::uint8_t> pixels,
                               int width, int height, bool interlaced);
gif::LZWDecodeResult DecodeLZW(std::span<const std::uint8_t> data, std::span<std::uint8_t> pixels,
                               int width, int height, bool interlaced, std::uint8_t fill);

}  // namespace lzw_previous
