// --bridge [HOST:]PORT and --priority N on a frame source's command line:
// with them the source sends its colours to ambx-bridge, as one client of its
// light server among the other senders, instead of writing the pipe.
#pragma once

#include "frames/light_server_target.h"

#include <getopt.h>

#include <vector>

namespace ambx::tools {

class BridgeArguments {
  public:
    BridgeArguments(const char *program, int default_priority)
        : program_(program), priority_(default_priority)
    {
    }

    // Adds the two options to a getopt_long table (before its terminating
    // entry, which the caller adds last).
    static void add_options(std::vector<option> &table);
    // Whether getopt_long's code is one of these options.
    static bool owns(int code);

    // False, with a message, when the value is bad.
    bool read_option(int code, const char *value);
    // False, with a message, for --priority without --bridge.
    bool settle(frames::LightServerTarget &target) const;

  private:
    const char *program_;
    frames::LightServerTarget target_;
    int priority_;
    bool priority_given_ = false;
};

} // namespace ambx::tools
