/*
 * Takes the place of the PipeWire and portal sources in a build without their libraries: both open
 * functions ignore the node, token file and settings, print one line on standard error and return
 * nullptr like any failed open.
 */
#include "tools/ambx-grab/pipewire_source.h"

#include <cstdio>

namespace ambx::grab {
namespace {

std::unique_ptr<PictureSource> not_built_in(const char *program, const char *source)
{
    fprintf(stderr, "%s: this build reads no %s (it was made without libpipewire and libportal)\n",
            program, source);
    return nullptr;
}

} // namespace

std::unique_ptr<PictureSource> open_pipewire_node(const char *program, const char *,
                                                  const FollowSettings &)
{
    return not_built_in(program, "PipeWire node");
}

std::unique_ptr<PictureSource> open_portal(const char *program, const char *,
                                           const FollowSettings &)
{
    return not_built_in(program, "screen cast portal");
}

} // namespace ambx::grab
