// How closely the fader keeps its 12.5 ms tick, from the times at which the
// stand-in saw its reports. A tick sends only what changed, so the fades here
// change every channel in every tick: full-range fades over 3000 ms step each
// channel by more than one level per tick. A take-over sends nothing in the
// tick after it, so only the ticks well inside each fade are timed.
#include "bench/harness/figures.h"

#include "bench/harness/child.h"
#include "bench/harness/frame_writer.h"
#include "testing/report_log/report_log.h"
#include "bench/harness/scratch.h"
#include "bench/harness/stats.h"

#include <string>
#include <vector>

namespace ambx::bench {
namespace {

constexpr int64_t tick_ns = 12500000;
constexpr int64_t fade_ns = 3000 * int64_t{1000000};
constexpr int fades = 4; // a little over 10 s of ticks
constexpr auto fade_interval = std::chrono::milliseconds{3250};
constexpr int repeats = 3;
constexpr uint32_t log_capacity = 8192;
// Reports closer than this belong to one tick.
constexpr int64_t burst_ns = 2000000;

struct Window {
    int64_t begin, end;
    bool holds(int64_t t) const { return t >= begin && t <= end; }
};

// Starts of the ticks that sent something.
std::vector<int64_t> tick_starts(const ambx_bench_log *log)
{
    std::vector<int64_t> starts;
    int64_t previous = 0;
    for (uint32_t i = 0; i < ambx_bench_log_count(log); ++i) {
        const int64_t t = ambx_bench_log_record(log, i)->ns;
        if (starts.empty() || t - previous > burst_ns) starts.push_back(t);
        previous = t;
    }
    return starts;
}

// Tick periods whose both ends lie inside one fade, clear of its take-over
// and of its end.
std::vector<double> periods(const std::vector<int64_t> &starts, const std::vector<Window> &fades)
{
    std::vector<double> result;
    for (size_t i = 1; i < starts.size(); ++i)
        for (const Window &fade : fades)
            if (fade.holds(starts[i - 1]) && fade.holds(starts[i]))
                result.push_back(static_cast<double>(starts[i] - starts[i - 1]));
    return result;
}

std::vector<double> run_fades(const Programs &programs)
{
    const std::string log_path = scratch_path("ticks.log");
    ambx_bench_log *log = ambx_bench_log_create(log_path.c_str(), log_capacity);
    if (log == nullptr) return {};
    FrameWriter writer;
    Child ambxd({programs.ambxd_stub, "-f", std::to_string(fade_ns / 1000000)},
                {"AMBX_STUB_LOG=" + log_path});

    std::vector<Window> windows;
    for (int k = 0; k < fades; ++k) {
        uint8_t frame[frame_size];
        fill_frame(frame, k % 2 == 0 ? 0xFF : 0x00);
        int64_t sent_ns = 0;
        if (!writer.send(frame, sent_ns)) break;
        windows.push_back({sent_ns + 3 * tick_ns, sent_ns + fade_ns - tick_ns});
        sleep_for(fade_interval);
    }
    ambxd.stop();
    std::vector<double> result = periods(tick_starts(log), windows);
    ambx_bench_log_close(log);
    return result;
}

} // namespace

void measure_tick_accuracy(const Programs &programs, Figures &figures)
{
    std::vector<double> means, lateness;
    for (int run = 0; run < repeats; ++run) {
        const std::vector<double> measured = run_fades(programs);
        if (measured.empty()) return;
        means.push_back(mean(measured));
        lateness.push_back(percentile(measured, 0.99) - static_cast<double>(tick_ns));
    }
    figures["tick.mean_period_ns"] = median(means);
    figures["tick.p99_lateness_ns"] = median(lateness);
    figures["tick.target_ns"] = static_cast<double>(tick_ns);
}

} // namespace ambx::bench
