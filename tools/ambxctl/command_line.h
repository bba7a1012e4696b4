// What ambxctl was asked to do, read from its command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ambx::ctl {

enum class Action { help, version, list, info, set, off, identify, sequence, command, request };

struct Invocation {
    Action action = Action::help;
    int controller = 0;
    bool verbose = false; // the driver's own lines on standard output too
    bool json = false;    // list, info
    int address = 0;
    uint32_t colour = 0;                // set
    int16_t prefix = 0;                 // sequence
    std::vector<uint32_t> colours{};    // sequence
    uint8_t value = 0;                  // command
    uint8_t kind = 0;                   // command
    uint8_t code = 0;                   // command, request
    std::vector<unsigned char> bytes{}; // request

    bool operator==(const Invocation &) const = default;
};

struct ParsedCommandLine {
    Invocation invocation;
    std::string error; // empty when the command line was understood; else one line naming the fault
};

ParsedCommandLine parse_command_line(int argc, const char *const *argv);

extern const char help_text[];

} // namespace ambx::ctl
