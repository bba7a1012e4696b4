// Where the visible picture lies in a framebuffer's memory and how its pixels
// are laid out, as the kernel describes it or as --fb-geometry gives it for a
// plain file.
#pragma once

#include "tools/ambx-grab/picture.h"

#include <cstddef>
#include <linux/fb.h>
#include <string_view>

namespace ambx::grab {

struct FramebufferLayout {
    int width = 0;
    int height = 0;
    size_t line_length = 0;
    // The visible picture's first byte: a panned framebuffer shows a window
    // of a larger virtual screen (double buffering flips between pages).
    size_t first_byte = 0;
    PixelFormat format;

    // Bytes the memory must hold for the visible picture to lie inside it.
    size_t bytes_needed() const
    {
        return first_byte + line_length * (height - 1) + size_t(width) * format.bytes_per_pixel;
    }
};

// The layout a framebuffer device reports. Returns nullptr, or says why
// the framebuffer is not one that can be read (palette, planes, YUV).
const char *layout_of_screen(const fb_var_screeninfo &var, const fb_fix_screeninfo &fix,
                             FramebufferLayout &layout);

// Reads "WxH,BPP[,LINE]": BPP 16 is RGB565, 24 and 32 are B, G, R (and X)
// bytes, the layouts Linux framebuffers use; LINE is the bytes from one line
// to the next, at least W * BPP / 8, which it is when left out. Returns
// nullptr, or a phrase that says what is wrong with text.
const char *parse_framebuffer_geometry(std::string_view text, FramebufferLayout &layout);

} // namespace ambx::grab
