/*
 * Runs a program under callgrind twice, for a short and a longer span, and derives the
 * instructions per tick from the difference. Each run leaves an output file, from which the
 * instruction total and the calls to nice are read once the program has ended.
 */
#include "bench/harness/callgrind.h"

#include "bench/harness/child.h"
#include "bench/harness/scratch.h"

#include <fstream>

namespace ambx::bench {
namespace {

struct Count {
    double instructions = 0;
    double ticks = 0;
};

// Reads the totals line and adds up the calls made to nice, from an output
// file written with uncompressed names.
Count read_output(const std::string &path)
{
    Count count;
    std::ifstream in(path);
    std::string line;
    // True for just the line after "cfn=nice", where callgrind puts the call count: "calls=3 0"
    // then adds 3, as stod stops at the space.
    bool calls_to_nice = false;
    while (std::getline(in, line)) {
        if (line.rfind("totals:", 0) == 0) count.instructions = std::stod(line.substr(7));
        if (calls_to_nice && line.rfind("calls=", 0) == 0) count.ticks += std::stod(line.substr(6));
        calls_to_nice = line == "cfn=nice";
    }
    return count;
}

Count run(const std::vector<std::string> &argv, const char *toggle, CallgrindRun how, int length)
{
    const std::string output = scratch_path("callgrind.out");
    std::vector<std::string> command = {"valgrind",
                                        "--tool=callgrind",
                                        "--callgrind-out-file=" + output,
                                        std::string("--toggle-collect=") + toggle,
                                        "--compress-strings=no",
                                        "--compress-pos=no"};
    command.insert(command.end(), argv.begin(), argv.end());
    if (how == CallgrindRun::counted_ticks) {
        command.push_back(std::to_string(length));
        Child(command).wait(std::chrono::seconds{60});
    } else {
        Child child(command);
        sleep_for(std::chrono::milliseconds{length});
        // Callgrind writes its totals as the program ends, so the file may be read only after stop
        // has waited for that.
        child.stop(std::chrono::seconds{20});
    }
    return read_output(output);
}

} // namespace

double idle_instructions_per_tick(const std::vector<std::string> &argv, const char *toggle,
                                  CallgrindRun how)
{
    // Ticks for a program that counts them, milliseconds for one that is stopped.
    const bool counted = how == CallgrindRun::counted_ticks;
    const Count short_run = run(argv, toggle, how, counted ? 40 : 1500);
    const Count long_run = run(argv, toggle, how, counted ? 160 : 3500);
    const double ticks = long_run.ticks - short_run.ticks;
    if (ticks <= 0) return 0;
    // If set-up costs 1,000 and a tick 50, 40 ticks give 3,000 and 160 give 9,000: 6,000 over 120
    // ticks is 50, without the set-up.
    return (long_run.instructions - short_run.instructions) / ticks;
}

} // namespace ambx::bench
