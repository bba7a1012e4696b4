// The sources `pipewire:NODE` (any PipeWire video node: a capture card, a
// camera, a test pattern) and `portal` (the screen as the ScreenCast portal
// of a Wayland desktop hands it out).
//
// ambx-grab's SOURCE dispatch calls these. Where libpipewire or libportal
// was not found at build time (the small boxes) they say so and return
// nullptr.
#pragma once

#include "tools/ambx-grab/picture_source.h"

#include <memory>

namespace ambx::grab {

struct FollowSettings {
    int fps = 25;
    // When the node goes (screen locked, sharing stopped, the producer
    // ended): one black picture, then waiting for it to come back, instead
    // of the end of the source.
    bool keep_trying = false;
};

// node: an id, object.serial or node.name. Says why on standard error,
// starting with program, and returns nullptr when it cannot.
std::unique_ptr<PictureSource> open_pipewire_node(const char *program, const char *node,
                                                  const FollowSettings &settings);

// token_file: where the portal's restore token is kept; nullptr for the
// default place under $XDG_STATE_HOME.
std::unique_ptr<PictureSource> open_portal(const char *program, const char *token_file,
                                           const FollowSettings &settings);

} // namespace ambx::grab
