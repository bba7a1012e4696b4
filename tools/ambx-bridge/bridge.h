// The bridge's loop: wait for any input or the next deadline, let the chooser
// pick the offer to show, hand it to the output, until a stop signal.
#pragma once

#include "tools/ambx-bridge/chooser.h"
#include "tools/ambx-bridge/input.h"
#include "tools/ambx-bridge/output.h"
#include "tools/ambx-bridge/poller.h"
#include "tools/ambx-bridge/stop_signals.h"

#include <span>

namespace ambx::bridge {

class StatePublisher;

struct LoopSettings {
    int64_t idle_ns = 0; // 0: keep the last colours
    bool verbose = false;
};

class Bridge {
  public:
    Bridge(std::span<Input *const> inputs, Output &output, Poller &poller, const StopSignals &stop,
           const LoopSettings &settings)
        : inputs_(inputs), output_(output), poller_(poller), stop_(stop), settings_(settings)
    {
    }

    // False when waiting itself failed.
    bool run();
    // One round at `now_ns`, as run() makes them: for a loop driven by hand.
    void round(int64_t now_ns);

    void set_idle_ns(int64_t idle_ns) { settings_.idle_ns = idle_ns; }
    // After every round, the publisher gets the chooser's view.
    void publish_to(StatePublisher *publisher) { publisher_ = publisher; }

  private:
    void follow(const Choice &choice, int64_t now_ns);
    void say_shown(const Choice &choice) const;
    int64_t next_deadline_ns() const;

    std::span<Input *const> inputs_;
    Output &output_;
    Poller &poller_;
    const StopSignals &stop_;
    LoopSettings settings_;
    StatePublisher *publisher_ = nullptr;
    Choice shown_;
    // When the last live sender stopped (or the bridge started): --idle counts from here.
    int64_t idle_since_ns_ = 0;
    bool black_for_idle_ = false;
};

} // namespace ambx::bridge
