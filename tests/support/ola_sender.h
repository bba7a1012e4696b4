// OLA, the Open Lighting Architecture from Debian's `ola` package, as an E1.31
// or Art-Net sender that this project did not write: olad with only that
// plugin, one output port patched to a universe, and ola_set_dmx to set
// levels. OLA sends E1.31 to the universe's multicast group on port 5568,
// Art-Net to the broadcast address on port 6454 (its node named "OLA Node"),
// so tests that use it take that port and olad's RPC port: they serialise on
// the CTest resource "olad".
#pragma once

#include "testing/process/child_process.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ambx::test {

class OlaSender {
  public:
    // Why OLA cannot run here (not installed, no multicast interface), or "".
    static std::string missing();

    enum class Plugin { e131, artnet };

    explicit OlaSender(uint16_t universe, Plugin plugin = Plugin::e131);
    ~OlaSender();
    OlaSender(const OlaSender &) = delete;
    OlaSender &operator=(const OlaSender &) = delete;

    // olad runs with its output port patched to the universe; else what went wrong.
    const std::string &failure() const { return failure_; }
    // Channels from 1 on; true once olad has taken them.
    bool set_levels(const std::vector<uint8_t> &levels);

  private:
    std::string folder_;
    std::unique_ptr<ChildProcess> olad_;
    uint16_t universe_;
    std::string failure_;
};

} // namespace ambx::test
