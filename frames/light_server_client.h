// A frame source's colours sent to a light server (ambx-bridge) instead of
// the pipe: one client among the server's senders, shown while its priority
// wins. When the server is not there or goes away the source goes on (its
// frames dropped), and the client tries again after pauses that grow
// (retry_pause.h), saying so once per outage. Signing off leaves the
// server's list, so that the next sender shows; there is no black frame of
// its own. The sign-off fails when the server did not take the last
// colours, since then the run did not end on what it meant to show.
#pragma once

#include "frames/clock.h"
#include "frames/frame_sink.h"
#include "frames/light_server_connection.h"
#include "frames/light_server_target.h"
#include "frames/result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ambx::frames {

class LightServerClient final : public FrameSink {
  public:
    // `wait_ns` runs_on: a source that runs on, whose frames are dropped
    // while the server is away. Otherwise a source of one frame, whose
    // delivery waits that long for the server to take it, and fails after;
    // meanwhile it is pending whenever it has news to say.
    static constexpr int64_t runs_on = -1;

    LightServerClient(const LightServerTarget &target, int64_t wait_ns);
    ~LightServerClient() override;

    // News of an outage, once per outage, and of its end come back with
    // the delivery that saw them. A source that runs on has its frame
    // dropped while the server is away.
    Result<Delivery> deliver(const protocol::Frame &frame) override;
    Result<Delivery> sign_off(bool stopped) override;
    unsigned long frames_written() const override { return frames_written_; }
    const char *destination() const override { return destination_; }

  private:
    using News = std::vector<std::string>;

    Delivery deliver_patiently(const protocol::Colours &colours, News &news);
    Delivery keep_trying(const protocol::Colours &colours, News &news);
    bool send(const protocol::Colours &colours, News &news);
    bool reach(News &news);
    void note_loss(const Result<bool> &loss, News &news);
    void leave(bool stopped);

    LightServerTarget target_;
    TargetName name_;
    char destination_[sizeof(TargetName::text) + 16];
    int64_t wait_ns_;
    int64_t give_up_ns_ = never; // of the one frame being delivered, while pending
    LightServerConnection connection_;
    int failures_ = 0; // tries in a row that did not reach the server
    int64_t next_try_ns_ = 0;
    bool outage_said_ = false;
    bool last_dropped_ = false; // the last frame of a source that runs on
    unsigned long frames_written_ = 0;
};

} // namespace ambx::frames
