// The header of a binary PPM (P6) picture, as a stream of them carries it
// before every picture: "P6", width, height and the largest sample value,
// separated by blanks and '#' comments, then one blank before the pixels.
// A complete header describes a picture within picture_limit.h.
// A pure function over the bytes at hand, so that a fuzzer can call it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ambx::grab {

enum class HeaderParse { complete, incomplete, invalid };

struct PpmHeader {
    HeaderParse parse = HeaderParse::incomplete;
    int width = 0;
    int height = 0;
    size_t length = 0;           // bytes before the first pixel, when complete
    const char *error = nullptr; // what is wrong, when invalid: "a bad width"
};

// Comments can make a header as long as they like; a real one is short.
constexpr size_t longest_ppm_header = 1024;

PpmHeader parse_ppm_header(const uint8_t *bytes, size_t size);

} // namespace ambx::grab
