// Google Benchmark micro-benchmarks of the hot paths, each beside the least
// its job needs; the medians of their repetitions become figures.
#include "bench/harness/figures.h"

#include "driver/ambx_internal.h"
#include "fader/fade.h"
#include "daemon/frame.h"
#include "handoff/handoff.h"
#include "daemon/settings.h"
#include "bench/harness/picture_analysis.h"
#include "bench/harness/stand_in_controller.h"

#include <benchmark/benchmark.h>
#include <usb.h>

#include <cstring>

namespace ambx::bench {
namespace {

constexpr uint8_t sample_frame[frame_size] = {
    0xA5, 0, 0, 0, 1, 2, 3, 0x10, 0x20, 0xC8, 0x30, 0x40, 0xFF, 0x50, 0x60, 0x70, 4, 5, 6};

void ClockRead(benchmark::State &state)
{
    for (auto _ : state) benchmark::DoNotOptimize(handoff_now());
}

// A direct-mode pass waits on a zero deadline: handoff_wait_until must see
// that it is past without asking the kernel.
void HandoffWaitPastDeadline(benchmark::State &state)
{
    const timespec zero = {0, 0};
    pthread_mutex_lock(&fader_lock);
    for (auto _ : state) handoff_wait_until(zero);
    pthread_mutex_unlock(&fader_lock);
}

// What that wait would cost if it went to the kernel every time.
void KernelWaitPastDeadline(benchmark::State &state)
{
    const timespec zero = {0, 0};
    pthread_mutex_lock(&fader_lock);
    for (auto _ : state)
        benchmark::DoNotOptimize(pthread_cond_timedwait(&fader_cond, &fader_lock, &zero));
    pthread_mutex_unlock(&fader_lock);
}

void DecodeFrame(benchmark::State &state)
{
    uint8_t frame[frame_size];
    memcpy(frame, sample_frame, sizeof frame);
    for (auto _ : state) {
        benchmark::DoNotOptimize(frame);
        benchmark::DoNotOptimize(decode_frame(frame));
    }
}

void CopyFrame(benchmark::State &state)
{
    uint8_t frame[frame_size];
    for (auto _ : state) {
        memcpy(frame, sample_frame, sizeof frame);
        benchmark::DoNotOptimize(frame);
        benchmark::ClobberMemory();
    }
}

void SetLightColor(benchmark::State &state)
{
    uint32_t colour = 0x102030;
    for (auto _ : state)
        benchmark::DoNotOptimize(ambx_set_light_color(active_controller, 2, ++colour));
}

void StandInWrite(benchmark::State &state)
{
    usb_dev_handle *handle = ambx_controllers[active_controller].usb_handle;
    const char report[6] = {0x21, 0x2B, 0x03, 0x10, 0x20, 0x30};
    for (auto _ : state)
        benchmark::DoNotOptimize(
            usb_interrupt_write(handle, AMBX_OUT_ENDPOINT, report, sizeof report, AMBX_TIMEOUT_MS));
}

constexpr uint32_t fader_channels = 15;
constexpr uint32_t fade_span_ms = 125;

// A fade of the fader's 15 channels from black to full; `at` picks the time
// of each update from the iteration number.
template <typename At> void fade_updates(benchmark::State &state, At at)
{
    fade_state fade;
    if (fade_init(&fade, fader_channels) != 0) {
        state.SkipWithError("no fade record");
        return;
    }
    memset(fade.target, 0xFF, fader_channels);
    fade_start(&fade, 0, fade_span_ms);
    uint32_t iteration = 0;
    for (auto _ : state) {
        fade_update(&fade, at(iteration++));
        benchmark::DoNotOptimize(fade.current);
        benchmark::ClobberMemory();
    }
    fade_free(&fade);
}

// Every channel interpolated: a time inside the fade.
void FadeUpdate(benchmark::State &state)
{
    fade_updates(state, [](uint32_t i) { return 1 + i % (fade_span_ms - 1); });
}

// The least an update can do: a finished fade only copies its target.
void FadeUpdateFinished(benchmark::State &state)
{
    fade_updates(state, [](uint32_t i) { return fade_span_ms + i % 1000; });
}

// Keeps the median of each benchmark's repetitions, in nanoseconds of CPU.
class MedianCollector : public benchmark::BenchmarkReporter {
  public:
    explicit MedianCollector(Figures &figures) : figures_(figures) {}

    bool ReportContext(const Context &) override { return true; }
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            if (run.aggregate_name == "median")
                figures_["micro." + run.run_name.function_name] = run.GetAdjustedCPUTime();
    }

  private:
    Figures &figures_;
};

void register_benchmarks()
{
    for (auto *benchmark : {
             benchmark::RegisterBenchmark("clock_read", ClockRead),
             benchmark::RegisterBenchmark("handoff_wait_past", HandoffWaitPastDeadline),
             benchmark::RegisterBenchmark("kernel_wait_past", KernelWaitPastDeadline),
             benchmark::RegisterBenchmark("decode_frame", DecodeFrame),
             benchmark::RegisterBenchmark("copy_frame", CopyFrame),
             benchmark::RegisterBenchmark("set_light_color", SetLightColor),
             benchmark::RegisterBenchmark("stand_in_write", StandInWrite),
             benchmark::RegisterBenchmark("fade_update", FadeUpdate),
             benchmark::RegisterBenchmark("fade_update_finished", FadeUpdateFinished),
         })
        benchmark->Unit(benchmark::kNanosecond)->Repetitions(5);
    register_picture_benchmarks();
}

} // namespace

void measure_micro(Figures &figures)
{
    open_stand_in_controller();
    register_benchmarks();
    char name[] = "ambx-bench";
    char min_time[] = "--benchmark_min_time=0.05";
    char *argv[] = {name, min_time, nullptr};
    int argc = 2;
    benchmark::Initialize(&argc, argv);
    MedianCollector collector(figures);
    benchmark::RunSpecifiedBenchmarks(&collector);
}

} // namespace ambx::bench
