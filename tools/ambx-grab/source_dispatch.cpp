#include "tools/ambx-grab/source_dispatch.h"

#include "tools/ambx-grab/stream_sources.h"

#include <cstdio>

namespace ambx::grab {
namespace {

constexpr char program[] = "ambx-grab";

std::unique_ptr<PictureSource> not_built(const char *what)
{
    fprintf(stderr, "%s: this build has no %s source\n", program, what);
    return nullptr;
}

} // namespace

std::unique_ptr<PictureSource> open_source(const Options &options)
{
    switch (options.source) {
    case SourceKind::raw:
    case SourceKind::ppm: {
        const int fd = open_stream(program, options.source_path);
        if (fd < 0) return nullptr;
        if (options.source == SourceKind::ppm) return ppm_source(program, fd);
        return raw_source(program, fd, options.width, options.height, options.format);
    }
    case SourceKind::framebuffer: return not_built("framebuffer");
    case SourceKind::x11: return not_built("X11");
    }
    return nullptr;
}

} // namespace ambx::grab
