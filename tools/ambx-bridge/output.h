// The bridge's end of the pipe: the shared pacing policy, and writes that
// never wait. When ambxd is not reading (busy with the controller between two
// frames, or not running) the frame is tried again after a pause that grows
// to a second, so that the loop neither spins nor blocks. A frame written is
// looked at again in the rounds that come until ambxd has taken it, and
// nothing new goes in before. No sooner frame is due anyway: pacing keeps a
// reader's tick between two writes, and the frame is decided by then.
#pragma once

#include "frames/calibration.h"
#include "frames/colour_stage.h"
#include "protocol/pipe_protocol.h"
#include "frames/frame_pipe.h"
#include "frames/output_pacing.h"

#include <cstdint>
#include <optional>

namespace ambx::bridge {

class Output {
  public:
    Output(const char *path, const frames::Calibration &calibration);

    // The winning input's colours, which go through the colour stage.
    void show(const protocol::Colours &colours);
    // An off: black past the colour stage, kept alive as shown colours are.
    void show_dark();
    // No input is live: the lights keep what they show, with no keep-alive.
    void stop_showing();
    // One black frame, past the colour stage (its minimum level would keep
    // the lights on), and quiet after it.
    void go_black();

    // On the monotonic clock; frames::never while nothing is to be written.
    int64_t due_ns() const;
    void write_if_due(int64_t now_ns);
    // At the end: one black frame, after the frame in flight, waiting at
    // most until the deadline for a reader to take it. False, said, when it
    // was not taken.
    bool write_black_before(int64_t deadline_ns);

    // Frames that ambxd has taken.
    unsigned long frames_written() const { return pipe_.frames_written(); }
    // Whether ambxd takes the frames: true since a frame was taken, false
    // since the pipe failed in a way worth saying (no reader for a second, no
    // pipe), nothing before either.
    std::optional<bool> reader_takes_frames() const { return reader_takes_frames_; }
    // The colours of the last frame taken: what the room sees.
    const protocol::Colours &written() const { return written_; }
    // From the next colours shown on, even when they are the same colours.
    void set_calibration(const frames::Calibration &calibration)
    {
        stage_ = frames::ColourStage(calibration);
        staged_ = false;
    }

  private:
    void settle(int64_t now_ns);
    void note_failure(const frames::Result<frames::Attempt> &attempt, int64_t now_ns);

    frames::FramePipe pipe_;
    frames::ColourStage stage_;
    frames::OutputPacing pacing_;
    protocol::Colours shown_{}; // the input's colours that latest_ was staged from
    bool staged_ = false;
    protocol::Colours latest_{};
    protocol::Colours in_flight_{}; // written, not yet taken
    int64_t in_flight_since_ns_ = 0;
    protocol::Colours written_{};
    bool live_ = false;
    int64_t retry_ns_ = 0;
    int64_t retry_pause_ns_ = 0;
    frames::Attempt reported_ = frames::Attempt::written;
    std::optional<bool> reader_takes_frames_;
};

} // namespace ambx::bridge
