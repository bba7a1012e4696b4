#include "bench/harness/picture_analysis.h"

#include "tools/ambx-grab/grid_sampler.h"
#include "tools/ambx-grab/picture_analyser.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace ambx::bench {
namespace {

constexpr int width = 1920;
constexpr int height = 1080;
constexpr int bar = 140; // a 2.39:1 film on a 16:9 screen

// rgb24 as a raw stream brings it: noise, so that no run of equal pixels
// flatters the caches, between black bars.
const std::vector<uint8_t> &letterboxed_picture()
{
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b(size_t(width) * height * 3, 0);
        uint32_t state = 12345;
        for (size_t i = size_t(width) * bar * 3; i < size_t(width) * (height - bar) * 3; ++i) {
            state = state * 1664525 + 1013904223;
            b[i] = static_cast<uint8_t>(state >> 24);
        }
        return b;
    }();
    return bytes;
}

grab::Picture picture()
{
    return {letterboxed_picture().data(), width, height, size_t(width) * 3, {}};
}

void AnalysePicture(benchmark::State &state)
{
    grab::PictureAnalyser analyser({});
    const grab::Picture p = picture();
    int64_t now_ns = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(analyser.analyse(p, now_ns));
        now_ns += 40'000'000;
    }
}

// The floor: one pixel in every step x step block of the film between the
// bars, as many as the analyser reads, only added up.
void StridedRead(benchmark::State &state)
{
    const grab::Picture p = picture();
    const int step = grab::automatic_step(width, height - 2 * bar);
    for (auto _ : state) {
        uint32_t sum = 0;
        for (int y = bar + step / 2; y < height - bar; y += step) {
            const uint8_t *line = p.pixels + p.stride * y;
            for (int x = step / 2; x < width; x += step) {
                const uint8_t *pixel = line + x * 3;
                sum += pixel[0] | pixel[1] << 8 | pixel[2] << 16;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}

} // namespace

void register_picture_benchmarks()
{
    for (auto *benchmark : {
             benchmark::RegisterBenchmark("analyse_picture_1080p", AnalysePicture),
             benchmark::RegisterBenchmark("strided_read_1080p", StridedRead),
         })
        benchmark->Unit(benchmark::kNanosecond)->Repetitions(5);
}

} // namespace ambx::bench
