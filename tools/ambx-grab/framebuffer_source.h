// The source `fb:PATH`: the Linux framebuffer, mapped once and read in place.
//
// ambx-grab's SOURCE dispatch calls open_framebuffer().
#pragma once

#include "tools/ambx-grab/framebuffer_layout.h"
#include "tools/ambx-grab/picture_source.h"

#include <memory>

namespace ambx::grab {

// A framebuffer device asked for its layout, or, with file_layout (from
// --fb-geometry), a plain file that holds pixels in that layout. Says why on
// standard error, starting with program, and returns nullptr when it cannot.
std::unique_ptr<PictureSource> open_framebuffer(const char *program, const char *path,
                                                const FramebufferLayout *file_layout);

} // namespace ambx::grab
