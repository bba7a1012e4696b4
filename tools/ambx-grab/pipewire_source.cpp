#include "tools/ambx-grab/pipewire_source.h"

#include "frames/clock.h"
#include "tools/ambx-grab/pipewire_stream.h"
#include "tools/ambx-grab/portal_session.h"

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <time.h>
#include <unistd.h>

namespace ambx::grab {
namespace {

// Between two attempts to find the node again: a node comes back when a
// person unlocks the screen or plugs a monitor back in, so a second is soon
// enough, and asking more often costs the daemon work for nothing.
constexpr int64_t retry_pause_ns = frames::nanoseconds_per_second;

struct Attempt {
    std::unique_ptr<PipeWireStream> stream;
    bool worth_retrying = true;
    bool refused = false; // by a person in the portal's dialog
};

// report: whether to say why it failed; retries after the first stay quiet.
using Connect = std::function<Attempt(bool report)>;

const uint8_t black_pixel[3] = {};

class FollowingSource final : public PictureSource {
  public:
    FollowingSource(const char *program, Connect connect, bool keep_trying)
        : program_(program), connect_(std::move(connect)), keep_trying_(keep_trying)
    {
    }

    // False when the first attempt failed and waiting would not help.
    bool start()
    {
        Attempt attempt = connect_(true);
        stream_ = std::move(attempt.stream);
        if (stream_) return true;
        if (!keep_trying_ || !(attempt.worth_retrying || attempt.refused)) return false;
        if (attempt.refused)
            hold_back();
        else
            wait_a_while();
        return true;
    }

    GrabResult grab(Picture &picture) override
    {
        for (;;) {
            if (held_back_) {
                // Only a signal ends the wait: the stop, or the grab loop's wake-up.
                pause();
                return GrabResult::idle;
            }
            if (!stream_) {
                if (!retry_due()) return GrabResult::idle;
                Attempt attempt = connect_(false);
                stream_ = std::move(attempt.stream);
                if (!stream_ && attempt.refused) {
                    hold_back();
                    continue;
                }
                if (!stream_ && !attempt.worth_retrying) return GrabResult::failed;
                if (!stream_) {
                    retry_at_ns_ = frames::monotonic_ns() + retry_pause_ns;
                    continue;
                }
                retrying_ = true;
            }
            switch (stream_->next(picture)) {
            case StreamWait::picture: return shown();
            case StreamWait::interrupted: return GrabResult::idle;
            case StreamWait::gone: break;
            }
            stream_.reset();
            if (!keep_trying_) return GrabResult::failed;
            // A node that is there but sends nothing readable is tried
            // again as quietly as one that is not there.
            if (retrying_)
                retry_at_ns_ = frames::monotonic_ns() + retry_pause_ns;
            else
                wait_a_while();
            if (shown_) {
                // The lights must not stay on a picture that is gone.
                shown_ = false;
                picture = {black_pixel, 1, 1, sizeof black_pixel, PixelFormat{}};
                return GrabResult::picture;
            }
        }
    }

  private:
    // Back once a picture comes, not when a stream merely connects.
    GrabResult shown()
    {
        if (retrying_) fprintf(stderr, "%s: following the picture again\n", program_);
        retrying_ = false;
        shown_ = true;
        return GrabResult::picture;
    }

    // A person who turned the screen cast down is not asked again every
    // second, nor at all until ambx-grab starts again (the session's next start).
    void hold_back()
    {
        fprintf(stderr,
                "%s: the portal's dialog gave no screen cast; not asking again until ambx-grab "
                "starts again (--keep-trying)\n",
                program_);
        held_back_ = true;
    }

    void wait_a_while()
    {
        fprintf(stderr, "%s: waiting for it to come back (--keep-trying)\n", program_);
        retry_at_ns_ = frames::monotonic_ns() + retry_pause_ns;
    }

    // Sleeps until the next attempt; false when a signal came first.
    bool retry_due() const
    {
        const timespec at = frames::to_timespec(retry_at_ns_);
        return clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == 0;
    }

    const char *program_;
    Connect connect_;
    bool keep_trying_;
    std::unique_ptr<PipeWireStream> stream_;
    int64_t retry_at_ns_ = 0;
    bool shown_ = false;
    bool retrying_ = false; // a stream found again that has not shown a picture yet
    bool held_back_ = false;
};

std::unique_ptr<PictureSource> follow(const char *program, Connect connect,
                                      const FollowSettings &settings)
{
    auto source =
        std::make_unique<FollowingSource>(program, std::move(connect), settings.keep_trying);
    if (!source->start()) return nullptr;
    return source;
}

} // namespace

std::unique_ptr<PictureSource> open_pipewire_node(const char *program, const char *node,
                                                  const FollowSettings &settings)
{
    return follow(
        program,
        [program, node = std::string(node), fps = settings.fps](bool report) {
            StreamRequest request;
            request.node = node;
            request.fps = fps;
            request.report = report;
            return Attempt{open_pipewire_stream(program, request)};
        },
        settings);
}

std::unique_ptr<PictureSource> open_portal(const char *program, const char *token_file,
                                           const FollowSettings &settings)
{
    const std::string token_path = token_file ? token_file : default_token_path();
    return follow(
        program,
        [program, token_path, fps = settings.fps](bool report) {
            PortalGrant grant = ask_portal(program, token_path, report);
            if (!grant.session) return Attempt{nullptr, grant.worth_retrying, grant.refused};
            StreamRequest request;
            request.fd = grant.fd;
            request.node = std::to_string(grant.node);
            request.width = grant.width;
            request.height = grant.height;
            request.fps = fps;
            request.report = report;
            // The stream keeps the session: it ends when the stream does.
            request.still_granted = [session = grant.session] { return still_granted(*session); };
            return Attempt{open_pipewire_stream(program, request)};
        },
        settings);
}

} // namespace ambx::grab
