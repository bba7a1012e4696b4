// The fixture of the tests that run ambx-bridge as a whole: the bridge on a
// FIFO of the test's own, whose openings are recorded, with the inputs the
// test names each on a free port and every other input off.
#pragma once

#include "testing/process/child_process.h"
#include "tests/support/fifo_recorder.h"
#include "tests/support/temp_fifo.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ambx::test {

struct BridgeInputs {
    bool e131 = false;
    bool udp_raw = false;
    bool light_server = false;
    bool http = false;
    bool ddp = false;
    bool hyperion_json = false;
    bool artnet = false;
};

class BridgeUnderTest : public ::testing::Test {
  protected:
    static constexpr std::chrono::seconds bound{10};

    BridgeUnderTest(std::string program, BridgeInputs inputs);

    // Starts the bridge with -v, the FIFO, the inputs' ports and then
    // `switches`; with `ready`, waits until it has said that line.
    void start_bridge(const std::vector<std::string> &switches = {}, const std::string &ready = "",
                      const ProcessOptions &options = {});
    // The index of the first frame from `from` on with these bytes.
    std::optional<size_t> frame_seen(const std::string &frame, size_t from = 0);
    // Its exit status, -2 when it did not end in time.
    int stop_bridge(int signal_number = SIGTERM);

    TempFifo fifo;
    FifoRecorder recorder{fifo.path()};
    // Zero for an input that is off.
    uint16_t e131_port = 0;
    uint16_t raw_port = 0;
    uint16_t tcp_port = 0;
    uint16_t http_port = 0;
    uint16_t ddp_port = 0;
    uint16_t hyperion_json_port = 0;
    uint16_t artnet_port = 0;
    std::unique_ptr<ChildProcess> bridge;

  private:
    std::string program_;
};

} // namespace ambx::test
