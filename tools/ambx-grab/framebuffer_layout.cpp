/*
 * Works out a FramebufferLayout from one of two sources: the structures the kernel fills in for a
 * device, or a geometry text for a plain file. Both ways return nullptr on success or a phrase
 * that completes a message, and both write the caller's layout only as their last step, so a
 * failure leaves it as it was. The picture's size has to pass picture_fits on either path.
 */
#include "tools/ambx-grab/framebuffer_layout.h"

#include "tools/ambx-grab/picture_limit.h"
#include "parsing/arguments.h"

#include <cstdint>
#include <optional>

namespace ambx::grab {
namespace {

constexpr const char beyond_limit[] = "is " AMBX_BEYOND_PICTURE_LIMIT;

std::optional<PixelFormat> usual_format(int bits_per_pixel)
{
    switch (bits_per_pixel) {
    case 16: return PixelFormat{2, {11, 5}, {5, 6}, {0, 5}};
    case 24: return PixelFormat{3, {16, 8}, {8, 8}, {0, 8}};
    case 32: return PixelFormat{4, {16, 8}, {8, 8}, {0, 8}};
    default: return std::nullopt;
    }
}

bool field_of(const fb_bitfield &bits, int bits_per_pixel, ChannelField &field)
{
    // In a 16-bit pixel, offset 11 with length 5 ends at bit 16 and fits; offset 12 would end at
    // 17 and is refused.
    if (bits.length < 1 || bits.length > 16 || bits.msb_right ||
        bits.offset + bits.length > unsigned(bits_per_pixel))
        return false;
    field = {static_cast<uint8_t>(bits.offset), static_cast<uint8_t>(bits.length)};
    return true;
}

// Splits text at its first `separator`; false when there is none.
bool split(std::string_view &text, char separator, std::string_view &head)
{
    const size_t at = text.find(separator);
    if (at == std::string_view::npos) return false;
    head = text.substr(0, at);
    text.remove_prefix(at + 1);
    return true;
}

} // namespace

const char *layout_of_screen(const fb_var_screeninfo &var, const fb_fix_screeninfo &fix,
                             FramebufferLayout &layout)
{
    if (fix.type != FB_TYPE_PACKED_PIXELS || var.grayscale != 0 ||
        (fix.visual != FB_VISUAL_TRUECOLOR && fix.visual != FB_VISUAL_DIRECTCOLOR))
        return "is not a true-colour framebuffer (palette, planes, grey or YUV)";
    const int bits = static_cast<int>(var.bits_per_pixel);
    if (bits != 16 && bits != 24 && bits != 32)
        return "has a pixel size other than 16, 24 or 32 bits";
    FramebufferLayout read;
    read.format.bytes_per_pixel = static_cast<uint8_t>(bits / 8);
    if (!field_of(var.red, bits, read.format.red) ||
        !field_of(var.green, bits, read.format.green) ||
        !field_of(var.blue, bits, read.format.blue))
        return "has a colour field that does not fit its pixels";
    // Divides the line instead of multiplying the width, which could overflow: 7680 bytes at 4 a
    // pixel hold 1920 pixels, so an xres of 1921 is refused.
    if (var.xres < 1 || var.yres < 1 || fix.line_length / read.format.bytes_per_pixel < var.xres)
        return "reports a screen size that does not fit its lines";
    if (!picture_fits(var.xres, var.yres, fix.line_length)) return beyond_limit;
    read.width = static_cast<int>(var.xres);
    read.height = static_cast<int>(var.yres);
    read.line_length = fix.line_length;
    // The offsets come from the driver unchecked; on a 32-bit box their
    // products could wrap to a small, harmless-looking number.
    const size_t picture_bytes = read.bytes_needed();
    // picture_bytes was taken while first_byte was still 0, so it is the picture's extent alone.
    // For 1920x1080 with 7680-byte lines that is 8294400; a yoffset of 1080 puts first_byte at
    // 8294400 too and end at 16588800, which smem_len must reach unless it is 0.
    size_t lines_before = 0, pixels_before = 0, end = 0;
    if (!multiply(var.yoffset, fix.line_length, lines_before) ||
        !multiply(var.xoffset, read.format.bytes_per_pixel, pixels_before) ||
        __builtin_add_overflow(lines_before, pixels_before, &read.first_byte) ||
        __builtin_add_overflow(read.first_byte, picture_bytes, &end) ||
        (fix.smem_len != 0 && end > fix.smem_len))
        return "is panned to a picture beyond its memory";
    layout = read;
    return nullptr;
}

const char *parse_framebuffer_geometry(std::string_view text, FramebufferLayout &layout)
{
    std::string_view width_text, height_text;
    if (!split(text, 'x', width_text) || !split(text, ',', height_text))
        return "wants WxH,BPP or WxH,BPP,LINE, such as 1920x1080,32";
    std::string_view bits_text = text, line_text;
    // Without a second comma split leaves bits_text alone, and it already holds the whole rest.
    const bool has_line = split(text, ',', bits_text);
    if (has_line) line_text = text;

    const auto width = parsing::parse_number(width_text, 1, INT32_MAX);
    const auto height = parsing::parse_number(height_text, 1, INT32_MAX);
    if (!width || !height) return "wants a width and a height of 1 or more";
    const auto bits = parsing::parse_number(bits_text, 0, 64);
    const std::optional<PixelFormat> format = bits ? usual_format(int(*bits)) : std::nullopt;
    if (!format) return "wants 16, 24 or 32 bits a pixel";
    // With the width bounded by INT32_MAX, its product with at most 4 bytes fits 64 bits.
    const int64_t shortest_line = *width * format->bytes_per_pixel;
    const auto line = has_line ? parsing::parse_number(line_text, shortest_line, INT64_MAX)
                               : std::optional<int64_t>(shortest_line);
    if (!line) return "wants a line length of at least width times bytes a pixel";
    // The first test keeps size_t from cutting the number on a 32-bit box, where 4294974976 would
    // turn into 7680.
    if (*line > INT32_MAX || !picture_fits(*width, *height, size_t(*line))) return beyond_limit;

    layout = {static_cast<int>(*width), static_cast<int>(*height), size_t(*line), 0, *format};
    return nullptr;
}

} // namespace ambx::grab
