/*
 * Answers the portal calls in a build without libportal: asking prints the reason and returns a
 * grant without a session that is not worth retrying.
 */
#include "tools/ambx-grab/portal_session.h"

#include <cstdio>

namespace ambx::grab {

class PortalSession {};

std::string default_token_path() { return {}; }

PortalGrant ask_portal(const char *program, const std::string &, bool)
{
    fprintf(stderr, "%s: this build has no screen cast portal (it was made without libportal)\n",
            program);
    PortalGrant grant;
    grant.worth_retrying = false;
    return grant;
}

bool still_granted(PortalSession &) { return false; }

} // namespace ambx::grab
