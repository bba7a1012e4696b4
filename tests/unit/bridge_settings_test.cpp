// The bridge's settings on their way to and from the configuration file:
// a rewrite keeps what a person wrote and always reads back as the settings
// it was given.
#include "frames/calibration_file.h"
#include "tools/ambx-bridge/config_text.h"
#include "parsing/arguments.h"

#include <gtest/gtest.h>

namespace ambx::bridge {
namespace {

// Reads configuration text over default settings. The calibration reader does not know the idle
// key itself, so it is passed in as an extra key whose callback stores the value in the same
// Settings object.
Settings read_back(const std::string &text)
{
    Settings settings;
    const frames::OwnKey idle[] = {{idle_key, idle_range, [&](std::string_view value) {
                                        return set_settings_key(settings, idle_key, value);
                                    }}};
    const frames::FileError error = frames::read_calibration_text(text, settings.calibration, idle);
    EXPECT_EQ(error.line, 0u) << error.message << " in:\n" << text;
    return settings;
}

// Builds settings from the defaults by setting keys through set_settings_key, with values spelled
// as in a file. A pair that is refused fails the test under its key's name.
Settings with(std::initializer_list<std::pair<const char *, const char *>> keys)
{
    Settings settings;
    for (const auto &[key, value] : keys)
        EXPECT_TRUE(set_settings_key(settings, key, value)) << key;
    return settings;
}

// One rewrite: `old_text` with `settings` put into it must give `new_text` to the byte, spacing
// included.
struct RewriteCase {
    const char *name;
    const char *old_text;
    Settings settings;
    const char *new_text;
    bool readable = true; // false: the reader refuses the line kept
};

TEST(ConfigRewriteTest, KeepsWhatAPersonWroteAndReadsBackAsTheSettings)
{
    // A rewritten line gets one space on each side of the equals sign and two before its comment,
    // so `gamma = 2.2 # all` turns into `gamma = 1.8  # all`. One gamma line can't hold channels
    // that differ: it is dropped and three channel lines are added at the end. With gamma-red = 3
    // ahead of gamma = 2, a new gamma of 2.5 goes into both lines. A missing final line end is
    // supplied.
    const RewriteCase cases[] = {
        {"an empty file gets only what differs from the defaults", "",
         with({{"brightness", "0.5"}, {"idle", "0"}}), "brightness = 0.5\nidle = 0\n"},
        {"a key keeps its place and its comment",
         "# room\nbrightness = 1   # evening\n\nsaturation = 1.2\n",
         with({{"brightness", "0.25"}, {"saturation", "1.2"}}),
         "# room\nbrightness = 0.25  # evening\n\nsaturation = 1.2\n"},
        {"a line this program does not know stays", "colour-temperature 6500\nbrightness=2\n",
         with({{"brightness", "3"}}), "colour-temperature 6500\nbrightness = 3\n", false},
        {"a key given twice is said once, where it first stood",
         "brightness = 1\n# between\nbrightness = 2\n", with({{"brightness", "0.5"}}),
         "brightness = 0.5\n# between\n"},
        {"one gamma stays one gamma line", "gamma = 2.2 # all\n", with({{"gamma", "1.8"}}),
         "gamma = 1.8  # all\n"},
        {"channels that part take the gamma line's place at the end",
         "gamma = 2.2\nbrightness = 1\n",
         with({{"gamma-red", "2"}, {"gamma-green", "2.2"}, {"gamma-blue", "2.4"}}),
         "brightness = 1\ngamma-red = 2\ngamma-green = 2.2\ngamma-blue = 2.4\n"},
        {"a per-channel gamma before a gamma line agrees with it", "gamma-red = 3\ngamma = 2\n",
         with({{"gamma", "2.5"}}), "gamma-red = 2.5\ngamma = 2.5\n"},
        {"a last line without its end", "# no end\nidle = 3", with({{"idle", "4"}}),
         "# no end\nidle = 4\n"},
    };
    for (const RewriteCase &c : cases) {
        const std::string text = config_with_settings(c.old_text, c.settings);
        EXPECT_EQ(text, c.new_text) << c.name;
        // The row with `colour-temperature 6500` is not read back: that line has no equals sign,
        // so the reader would stop at it with an error.
        if (c.readable) {
            EXPECT_EQ(read_back(text), c.settings) << c.name;
        }
    }
}

// Every key at a value of its own, written into a file that says other
// values: reading it gives exactly those settings, at the precision kept.
TEST(ConfigRewriteTest, EveryKeyReadsBackAtItsOwnValue)
{
    // The three gammas differ on purpose, so the old `gamma = 1` line can't carry them. Brightness
    // has six decimals, to show a loss of digits in writing, and the gamma and gain values include
    // both ends of their ranges.
    Settings settings = with({{"brightness", "0.123456"},
                              {"saturation", "3.5"},
                              {"minimum-level", "7"},
                              {"gamma-red", "0.1"},
                              {"gamma-green", "10"},
                              {"gamma-blue", "2.2"},
                              {"gain-red", "0"},
                              {"gain-green", "4"},
                              {"gain-blue", "0.9"},
                              {"idle", "86400"}});
    // The old text gives three of the keys other values, so an old line that survived the rewrite
    // would show up as a difference.
    EXPECT_EQ(read_back(config_with_settings("gamma = 1\nbrightness = 4\nidle = 1\n", settings)),
              settings);
}

} // namespace
} // namespace ambx::bridge
