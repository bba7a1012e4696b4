// A desktop's media stack of its own for the tests: a session bus, PipeWire
// and WirePlumber in a private runtime folder, so that nothing of the
// machine's (or another test run's) is seen, and video nodes of known
// pictures published by GStreamer, a producer this project did not write.
#pragma once

#include "testing/process/child_process.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ambx::test {

// Tries `done` until it holds or `bound` passes: for what a test can only
// look at, not be told of (a node that appears in another process).
bool eventually(std::chrono::milliseconds bound, const std::function<bool()> &done);

struct NodeNumbers {
    std::string id, serial; // empty when there is no such node
};

struct MediaPrograms {
    std::string dbus_daemon, pipewire, wireplumber, pw_cli, gst_launch;
};

class PipeWireSession {
  public:
    explicit PipeWireSession(const MediaPrograms &programs);
    ~PipeWireSession();
    PipeWireSession(const PipeWireSession &) = delete;
    PipeWireSession &operator=(const PipeWireSession &) = delete;

    // Empty when the stack runs; what went wrong otherwise.
    const std::string &failure() const { return failure_; }
    // NAME=value entries that put a program into this session.
    const std::vector<std::string> &environment() const { return environment_; }
    const std::string &folder() const { return folder_; }

    // A producer of `caps` (a GStreamer video/x-raw caps string without its
    // media type) painted in one colour 0xRRGGBB, as node `name`; nullptr
    // when the node did not appear.
    std::unique_ptr<ChildProcess> publish(const std::string &name, const std::string &caps,
                                          uint32_t colour);
    bool has_node(const std::string &name) const;
    NodeNumbers numbers_of(const std::string &name) const;

  private:
    std::unique_ptr<ChildProcess> start(const std::vector<std::string> &argv);
    bool answers(const std::vector<std::string> &pw_cli_args, const std::string &text) const;

    MediaPrograms programs_;
    std::string folder_;
    std::vector<std::string> environment_;
    std::string failure_;
    std::unique_ptr<ChildProcess> bus_, pipewire_, wireplumber_;
};

} // namespace ambx::test
