// An input whose socket the bridge's loop cannot watch would never hear a
// sender: its start fails and says so. The kernel's refusal is made by a
// filter in a death test's child.
#include "tools/ambx-bridge/ddp/ddp_input.h"
#include "tools/ambx-bridge/e131_input.h"
#include "tools/ambx-bridge/light_server_input.h"
#include "tools/ambx-bridge/udp_raw_input.h"
#ifdef AMBX_HTTP
#include "tools/ambx-bridge/http_input.h"
#include "tools/ambx-bridge/output.h"
#include "tools/ambx-bridge/settings_desk.h"
#include "tools/ambx-bridge/state_publisher.h"
#endif

#include "tests/support/bridge_peers.h"
#include "tests/support/refused_system_call.h"

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

using namespace ambx::bridge;

// The poller's epoll descriptor, the only one of the process when asked.
int epoll_descriptor()
{
    // Linux lists each open descriptor here as a symbolic link, and the link of an epoll
    // descriptor reads anon_inode:[eventpoll]. The result stays -1 if the folder cannot be opened
    // or holds no such link.
    DIR *fds = opendir("/proc/self/fd");
    int found = -1;
    for (dirent *entry; fds != nullptr && (entry = readdir(fds)) != nullptr;) {
        // readlink writes no terminating zero, so the buffer starts zeroed and its last byte is
        // kept out of the call.
        char target[64] = {};
        const std::string path = std::string("/proc/self/fd/") + entry->d_name;
        if (readlink(path.c_str(), target, sizeof target - 1) > 0 &&
            std::string(target) == "anon_inode:[eventpoll]")
            found = atoi(entry->d_name);
    }
    if (fds != nullptr) closedir(fds);
    return found;
}

// Starts the input on the poller: exits 0 when it started, 1 when it said
// it could not, 3 when the filter could not be set.
[[noreturn]] void start_refused(const std::function<bool(const Endpoint &, Poller &)> &start,
                                int socket_type)
{
    const Endpoint endpoint{true, {htonl(INADDR_LOOPBACK)}, ambx::test::free_port(socket_type)};
    // The poller has to exist before the filter is set, because its descriptor is looked up to
    // build the filter.
    Poller poller;
    // epoll_ctl takes the epoll descriptor as its first argument, which lets the refusal be tied
    // to this poller. ENOSPC is what the kernel itself reports when a user's limit of watches is
    // reached, and it gives the text "No space left on device" that the table expects.
    if (!ambx::test::refuse_system_call(SYS_epoll_ctl, 0, static_cast<uint32_t>(epoll_descriptor()),
                                        ENOSPC))
        _exit(3);
    const bool started = start(endpoint, poller);
    // _exit does not flush the stdio buffers, and the parent judges the child by what arrives on
    // stderr.
    fflush(stderr);
    _exit(started ? 0 : 1);
}

TEST(InputStartTest, AnInputThatCannotBeWatchedSaysSoAndFails)
{
    if (!ambx::test::system_calls_can_be_refused) GTEST_SKIP() << "no system call filter here";
    // The message is a regular expression, as the port is picked at run time. The socket type has
    // to suit the input, so that the port is free for the protocol it will bind.
    struct Case {
        const char *said;
        int socket_type;
        std::function<bool(const Endpoint &, Poller &)> start;
    };
    const Case cases[] = {
        {"cannot listen for E1.31 on UDP port [0-9]+: No space left on device", SOCK_DGRAM,
         [](const Endpoint &at, Poller &poller) {
             // The input is a temporary that lives until start has returned, which is long enough
             // because only the result and the message count.
             return E131Input(1, 1, false).start(at, poller);
         }},
        {"cannot watch the raw UDP socket: No space left on device", SOCK_DGRAM,
         [](const Endpoint &at, Poller &poller) {
             return UdpRawInput(LedGroups{}, false).start(at, poller);
         }},
        {"cannot watch the DDP socket: No space left on device", SOCK_DGRAM,
         [](const Endpoint &at, Poller &poller) {
             return DdpInput(LedGroups{}, false).start(at, poller);
         }},
        {"cannot watch the light server's socket: No space left on device", SOCK_STREAM,
         [](const Endpoint &at, Poller &poller) {
             return LightServerInput(LightServerSettings{}).start(at, poller);
         }},
#ifdef AMBX_HTTP
        {"cannot watch the HTTP server: No space left on device", SOCK_STREAM,
         [](const Endpoint &at, Poller &poller) {
             // The order matters: the desk is built on the output, and the publisher starts from
             // the desk's current settings.
             Output output("/nonexistent/pipe", {});
             SettingsDesk desk({}, nullptr, output);
             StatePublisher publisher(desk.current());
             EffectInput effect;
             return HttpInput(publisher, desk, effect, AccessRules(), HostNames())
                 .start(at, poller);
         }},
#endif
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.said);
        // Each row runs in a child process of its own, so the filter ends with it and cannot reach
        // the next row. Exit code 1 alone passes: 0 would mean that the input started unwatched,
        // and 3 that the filter was never set.
        EXPECT_EXIT(start_refused(c.start, c.socket_type), testing::ExitedWithCode(1),
                    std::string("ambx-bridge: ") + c.said);
    }
}

} // namespace
