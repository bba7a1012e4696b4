// --bridge [HOST:]PORT and --priority N on a frame source's command line:
// with them the source sends its colours to ambx-bridge, as one client of its
// light server among the other senders, instead of writing the pipe.
#pragma once

#include "frames/light_server_target.h"
#include "tools/common/option_scan.h"

namespace ambx::tools {

class BridgeArguments final : public OptionGroup {
  public:
    BridgeArguments(const char *program, int default_priority)
        : program_(program), priority_(default_priority)
    {
    }

    void add_options(std::vector<option> &table) const override;
    bool owns(int code) const override;
    bool read_option(int code, const char *value) override;

    // False, with a message, for --priority without --bridge.
    bool settle(frames::LightServerTarget &target) const;

  private:
    const char *program_;
    frames::LightServerTarget target_;
    int priority_;
    bool priority_given_ = false;
};

} // namespace ambx::tools
