// Feeds arbitrary text to the calibration file reader, and colours through
// the colour stage that the text sets up, so that the sanitizers see every
// line read and every curve and level worked out, at the ends of every range.
//
// Input: the file's text up to the first 0 byte, then colours, three bytes
// each.
#include "frames/calibration_file.h"
#include "frames/colour_stage.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto *end = static_cast<const uint8_t *>(memchr(data, 0, size));
    const size_t text_size = end != nullptr ? static_cast<size_t>(end - data) : size;
    ambx::frames::Calibration calibration;
    ambx::frames::read_calibration_text(
        std::string_view(reinterpret_cast<const char *>(data), text_size), calibration);
    const ambx::frames::ColourStage stage(calibration);
    for (size_t at = text_size + 1; at + 3 <= size; at += 3) {
        const ambx::protocol::Rgb colour =
            stage.apply(ambx::protocol::Rgb{data[at], data[at + 1], data[at + 2]});
        volatile uint8_t sink = colour.red ^ colour.green ^ colour.blue;
        (void)sink;
    }
    return 0;
}
