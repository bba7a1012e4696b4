// The daemon's steady state takes no memory from the heap: a pass of the pipe
// loop in either mode, and the fader's ticks, run on what start-up set up.
// Counted on the USB stand-in, which allocates nothing itself: operator new is
// replaced and malloc, calloc and realloc are wrapped at link time, which sees
// every C++ allocation and every direct call; what the C library allocates
// inside its own functions (strdup, fopen) goes by unseen.
#include "testing/usb_stub/usb_stub.h"
#include "handoff/handoff.h"
#include "daemon/pipe_loop.h"
#include "daemon/settings.h"
#include "driver/ambx.h"
#include "fader/fader.h"
#include "tests/support/fader_ticks.h"
#include "tests/support/frame_bytes.h"
#include "tests/support/stdout_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <new>

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void count() noexcept
{
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

extern "C" {
void *__real_malloc(size_t size);
void *__real_calloc(size_t count, size_t size);
void *__real_realloc(void *memory, size_t size);
void __real_free(void *memory);

void *__wrap_malloc(size_t size)
{
    count();
    return __real_malloc(size);
}

void *__wrap_calloc(size_t count_of, size_t size)
{
    count();
    return __real_calloc(count_of, size);
}

void *__wrap_realloc(void *memory, size_t size)
{
    count();
    return __real_realloc(memory, size);
}

void __wrap_free(void *memory) { __real_free(memory); }
}

void *operator new(size_t size)
{
    count();
    if (void *memory = __real_malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

// Through the real free by its own name, which the compiler does not take for
// free, so that it sees no new paired with free.
void operator delete(void *memory) noexcept { __real_free(memory); }
void operator delete(void *memory, size_t) noexcept { __real_free(memory); }

namespace ambx {
namespace {

// Heap allocations made while the scope lasts, on any thread.
class AllocationCount {
  public:
    AllocationCount()
    {
        allocations = 0;
        counting = true;
    }
    ~AllocationCount() { counting = false; }
    long made() const { return allocations.load(); }
};

class HotPathAllocations : public testing::Test {
  protected:
    void SetUp() override
    {
        test::StdoutCapture quiet;
        handoff_init();
        ambx_init();
        ASSERT_EQ(ambx_open(0), AMBX_OK);
    }

    void TearDown() override
    {
        stop_fader();
        fader_switch = false;
        ambx_close(0);
    }

    // Frame `number` differs from the one before it in every colour, so that
    // every one changes the lights.
    static void take_frame_number(int number)
    {
        const uint32_t grey = static_cast<uint32_t>(number % 256) * 0x010101;
        const test::FrameBytes bytes = test::frame_bytes({grey, grey, ~grey, grey, grey});
        uint8_t frame[frame_size];
        std::copy(bytes.begin(), bytes.end(), frame);
        take_frame(frame, frame_size);
    }
};

TEST_F(HotPathAllocations, DirectModePassesAllocateNothing)
{
    fader_switch = false;
    take_frame_number(0); // a first pass may set up what lasts
    const uint64_t writes_before = bench::stub_writes();
    const AllocationCount passes;
    for (int number = 1; number <= 1000; ++number) take_frame_number(number);
    EXPECT_EQ(passes.made(), 0);
    EXPECT_EQ(bench::stub_writes() - writes_before, 5000u);
}

// A frame in each of forty ticks, each of which takes it over, fades and sends.
TEST_F(HotPathAllocations, FaderModePassesAndTicksAllocateNothing)
{
    fader_switch = true;
    {
        test::StdoutCapture quiet;
        ASSERT_EQ(start_fader({0, 125, false}), 0);
    }
    take_frame_number(0);
    test::TickWatcher ticks;
    const uint64_t writes_before = bench::stub_writes();
    const AllocationCount passes_and_ticks;
    for (int number = 1; number <= 40; ++number) {
        ASSERT_TRUE(ticks.wait_for_a_new_tick(std::chrono::seconds(10)));
        take_frame_number(number);
    }
    EXPECT_EQ(passes_and_ticks.made(), 0);
    EXPECT_GT(bench::stub_writes(), writes_before) << "no tick sent while counted";
}

} // namespace
} // namespace ambx
