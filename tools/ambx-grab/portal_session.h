// A screen cast granted by the ScreenCast portal of xdg-desktop-portal: the
// user picks a monitor or a window in the portal's dialog once; the restore
// token it hands back is kept, so that the next start asks nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ambx::grab {

class PortalSession;

struct PortalGrant {
    std::shared_ptr<PortalSession> session; // nullptr when nothing was granted
    int fd = -1;                            // a PipeWire remote that shows the node
    uint32_t node = 0;
    int width = 0; // the picture's size as the portal says it; 0 when it does not
    int height = 0;
    bool worth_retrying = true; // false when the user said no, or a stop came
    // The portal's dialog (the step that shows it) ended without a cast: the
    // person said no, or closed it. Asking again would show it again.
    bool refused = false;
};

// Where the restore token is kept when --portal-token does not say:
// $XDG_STATE_HOME/ambx/portal-token, or under ~/.local/state. Empty when
// neither variable is set.
std::string default_token_path();

// token_path: empty for no restore token. Says why on standard error (when
// report) and returns a grant without a session when it cannot.
PortalGrant ask_portal(const char *program, const std::string &token_path, bool report);

// False once the portal closed the session (the user stopped sharing).
bool still_granted(PortalSession &session);

} // namespace ambx::grab
