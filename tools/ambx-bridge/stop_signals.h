// SIGINT, SIGTERM and SIGHUP as readable events of the poller rather than handlers:
// the loop ends between two rounds, never inside one.
#pragma once

#include "signals/stop_flag.h"
#include "tools/ambx-bridge/poller.h"

namespace ambx::bridge {

class StopSignals final : private Watcher {
  public:
    StopSignals() = default;
    ~StopSignals();
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    // Also ignores SIGPIPE: a reader that leaves is seen as EPIPE.
    bool start(Poller &poller);
    bool stop_requested() const { return stops_.requested(); }

  private:
    void on_ready(uint32_t events, int64_t now_ns) override;

    int fd_ = -1;
    signals::StopFlag stops_;
};

} // namespace ambx::bridge
