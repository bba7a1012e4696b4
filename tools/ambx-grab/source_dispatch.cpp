/*
 * Turns parsed options into one open picture source. A stream source takes two steps, opening the
 * descriptor and then wrapping it as raw or PPM, while each other kind is opened by a single call.
 * A failed opening comes back as nullptr.
 */
#include "tools/ambx-grab/source_dispatch.h"

#include "tools/ambx-grab/framebuffer_source.h"
#include "tools/ambx-grab/pipewire_source.h"
#include "tools/ambx-grab/stream_sources.h"
#include "tools/ambx-grab/x11_source.h"

namespace ambx::grab {
namespace {

constexpr char program[] = "ambx-grab";

FollowSettings follow_settings(const Options &options)
{
    // The period in nanoseconds becomes whole pictures a second, rounded down: 33,333,333 ns gives
    // 30. The period must not be zero here.
    return {static_cast<int>(1'000'000'000 / options.grab_period_ns), options.keep_trying};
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
    case SourceKind::framebuffer:
        return open_framebuffer(program, options.source_path,
                                options.fb_geometry ? &options.fb_layout : nullptr);
    case SourceKind::x11: return open_x11(program, options.source_path, options.window);
    case SourceKind::pipewire:
        return open_pipewire_node(program, options.source_path, follow_settings(options));
    case SourceKind::portal:
        return open_portal(program, options.portal_token, follow_settings(options));
    }
    // Each listed kind returns by itself, so only a value outside them gets here.
    return nullptr;
}

} // namespace ambx::grab
