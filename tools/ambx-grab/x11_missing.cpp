/*
 * Refuses every request for an X11 source with a message, whatever display or window is given.
 */
#include "tools/ambx-grab/x11_source.h"

#include <cstdio>

namespace ambx::grab {

std::unique_ptr<PictureSource> open_x11(const char *program, const char *, uint32_t)
{
    fprintf(stderr, "%s: this build reads no X11 screen (it was made without libxcb)\n", program);
    return nullptr;
}

} // namespace ambx::grab
