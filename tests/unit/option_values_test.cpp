/*
 * Converts option texts through OptionValues and checks both the number kept and the exact words
 * on standard error. Each case wraps one conversion in a function that writes to an int64_t, so
 * that one loop can serve results of different types. A value is either kept in silence or refused
 * with a message, and the two OptionValues differ in how they word a range.
 */
#include "tools/common/option_values.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace ambx::tools {
namespace {

constexpr OptionValues whole_number_words{"tool", RangeWording::whole_number};
constexpr OptionValues bounds_words{"tool", RangeWording::bounds};

// What a tool keeps of an option's value, and what it says of a wrong one.
TEST(OptionValuesTest, ValuesAreConvertedOrRefusedInTheToolsWords)
{
    struct Case {
        const char *name;
        std::function<bool(int64_t &)> read;
        std::optional<int64_t> kept; // nothing: refused
        std::string said;
    };
    // Builds the whole expected message, including the hint that closes each refusal.
    const auto refused = [](const std::string &what) {
        return "tool: " + what + "\nTry 'tool --help'.\n";
    };
    // The limits are tried from both sides: 1000000000 seconds is kept as 10^18 ns, which still
    // fits an int64_t, and half a second more is refused. 2.01 has no exact binary form, hence the
    // rounding to the nearest nanosecond. 3 frames per second give 10^9 / 3, cut to 333333333.
    const Case cases[] = {
        {"seconds to the nearest nanosecond",
         [](int64_t &ns) { return whole_number_words.seconds("2.01", ns); }, 2'010'000'000, ""},
        {"the longest seconds",
         [](int64_t &ns) { return whole_number_words.seconds("1000000000", ns); },
         1'000'000'000'000'000'000, ""},
        {"seconds beyond the longest",
         [](int64_t &ns) { return whole_number_words.seconds("1000000000.5", ns); }, std::nullopt,
         refused("not a number of seconds: 1000000000.5")},
        {"milliseconds",
         [](int64_t &ns) { return whole_number_words.milliseconds("--delay", "10000", 10000, ns); },
         10'000'000'000, ""},
        {"milliseconds beyond the most",
         [](int64_t &ns) { return whole_number_words.milliseconds("--delay", "10001", 10000, ns); },
         std::nullopt, refused("--delay takes a whole number from 0 to 10000, not 10001")},
        {"frames per second as the period between frames",
         [](int64_t &ns) { return whole_number_words.frames_per_second("3", ns); }, 333'333'333,
         ""},
        {"no frames per second",
         [](int64_t &ns) { return whole_number_words.frames_per_second("0", ns); }, std::nullopt,
         refused("--fps takes a whole number from 1 to 1000, not 0")},
        {"a whole number at the top of its type",
         [](int64_t &kept) {
             // Read into a uint32_t and then widened, so the top value stays 4294967295 and
             // doesn't turn negative. The text also shows that hexadecimal is taken.
             uint32_t window = 0;
             const bool read =
                 whole_number_words.whole_number("--window", "0xFFFFFFFF", 1, UINT32_MAX, window);
             kept = window;
             return read;
         },
         UINT32_MAX, ""},
        {"a range in bare bounds",
         [](int64_t &kept) {
             int priority = 0;
             const bool read = bounds_words.whole_number("--priority", "255", 0, 254, priority);
             kept = priority;
             return read;
         },
         std::nullopt, refused("--priority takes 0 to 254, not 255")},
    };
    for (const Case &c : cases) {
        int64_t kept = 0;
        // Captured for accepted values as well, where the expected text is empty and any output
        // fails the case.
        testing::internal::CaptureStderr();
        const bool read = c.read(kept);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said) << c.name;
        // After a refusal the number is ignored, so a case may leave anything in it.
        EXPECT_EQ(read ? std::optional(kept) : std::nullopt, c.kept) << c.name;
    }
}

} // namespace
} // namespace ambx::tools
