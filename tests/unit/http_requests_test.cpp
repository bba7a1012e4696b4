// The bodies of the HTTP API's changes: what is taken, and that every fault
// names its field and changes nothing.
#include "tools/ambx-bridge/http_requests.h"

#include <gtest/gtest.h>

namespace ambx::bridge {
namespace {

// One request body and the field its fault must name. An empty string stands for a fault of the
// body as a whole, such as broken JSON. A null field may only appear in a table whose loop tests
// for null before it compares, because the refusal loops pass the field straight to a string
// comparison.
struct BodyCase {
    const char *body;
    const char *field; // null: taken
};

TEST(MoodRequestTest, TakesOneOrFiveColoursAPriorityAndATime)
{
    // The first body leaves out priority and time, so 50 and 0 below are what an absent field
    // reads as.
    MoodRequest mood;
    ASSERT_TRUE(read_mood_request(R"({"colours": ["#ff8000"]})", mood).none());
    EXPECT_EQ(mood.colours[0], (protocol::Rgb{0xFF, 0x80, 0}));
    // A single colour fills every place, so the last of the five is checked along with the first.
    // The leading # is optional: this body has it and the next one does not.
    EXPECT_EQ(mood.colours[4], (protocol::Rgb{0xFF, 0x80, 0}));
    EXPECT_EQ(mood.priority, 50);
    EXPECT_EQ(mood.duration_ns, 0);

    // The same object is read into again, so each value of the first body has to be replaced.
    // Space around the object and the order of the keys do not matter, and 254 is the highest
    // priority taken, as 255 is refused below.
    ASSERT_TRUE(read_mood_request(R"( {"priority": 254, "seconds": 0.25, "colours": )"
                                  R"(["000001", "000002", "000003", "000004", "000005"]} )",
                                  mood)
                    .none());
    EXPECT_EQ(mood.colours[4].blue, 5);
    EXPECT_EQ(mood.priority, 254);
    // 0.25 seconds times 1,000,000,000 is 250,000,000 ns.
    EXPECT_EQ(mood.duration_ns, 250'000'000);
}

TEST(MoodRequestTest, AFaultNamesItsFieldAndChangesNothing)
{
    // The first four bodies fail as a whole and so name no field. The others sit just outside a
    // rule: no colour or two where one or five are taken, five hex digits, priorities 1 and 255,
    // and 86401 seconds, one more than a day. The number 16777215 equals 0xFFFFFF but is still
    // refused, since a colour has to be a string. An unknown key is named as it was written.
    const BodyCase cases[] = {
        {"", ""},
        {"[]", ""},
        {R"({"colours": ["ffffff"]} trailing)", ""},
        {R"({"colours": ["ffffff"])", ""},
        {R"({"priority": 50})", "colours"},
        {R"({"colours": []})", "colours"},
        {R"({"colours": ["ffffff", "ffffff"]})", "colours"},
        {R"({"colours": ["fffff"]})", "colours"},
        {R"({"colours": [16777215]})", "colours"},
        {R"({"colours": "ffffff"})", "colours"},
        {R"({"colours": ["ffffff"], "priority": 1})", "priority"},
        {R"({"colours": ["ffffff"], "priority": 255})", "priority"},
        {R"({"colours": ["ffffff"], "priority": 50.5})", "priority"},
        {R"({"colours": ["ffffff"], "priority": "50"})", "priority"},
        {R"({"colours": ["ffffff"], "seconds": 0})", "seconds"},
        {R"({"colours": ["ffffff"], "seconds": 86401})", "seconds"},
        {R"({"colours": ["ffffff"], "colour": "ff0000"})", "colour"},
    };
    for (const BodyCase &c : cases) {
        MoodRequest mood;
        // 77 is neither the default of 50 nor a value in the table, so both a stored body value
        // and a reset to the default would show up after the refusal.
        mood.priority = 77;
        const BodyFault fault = read_mood_request(c.body, mood);
        EXPECT_FALSE(fault.none()) << c.body;
        EXPECT_EQ(fault.field, c.field) << c.body;
        EXPECT_EQ(mood.priority, 77) << c.body;
    }
}

TEST(EffectRequestTest, TakesAnEffectWithItsParametersOnItsDefaults)
{
    EffectRun run;
    ASSERT_TRUE(read_effect_request(R"({"name": "breathing"})", run).none());
    // The kind is a pointer to the entry that find_effect returns, so identity is compared. This
    // is an ASSERT because the next line reads through the pointer.
    ASSERT_EQ(run.kind, effects::find_effect("breathing"));
    EXPECT_EQ(run.parameters.first, run.kind->defaults.first);
    EXPECT_EQ(run.rank, mood_default_priority);
    EXPECT_EQ(run.duration_ns, 0);

    // Several values lie on the very edge of their range: speed 0.1, brightness 0, 1440 minutes
    // (one day) and seed 4294967295, the largest 32-bit number. The fault table below holds their
    // neighbours just outside, such as 0.09, 1441 and 4294967296.
    ASSERT_TRUE(read_effect_request(R"({"name": "wave", "speed": 0.1, "colours": ["010203", )"
                                    R"("#040506"], "brightness": 0, "seed": 4294967295, )"
                                    R"("minutes": 1440, "priority": 254, "seconds": 2})",
                                    run)
                    .none());
    // Exact equality holds because the JSON text and the C++ literal must both become the double
    // nearest to 0.1. A detour through a float would fail here.
    EXPECT_EQ(run.parameters.speed, 0.1);
    EXPECT_EQ(run.parameters.first, (protocol::Rgb{1, 2, 3}));
    EXPECT_EQ(run.parameters.second, (protocol::Rgb{4, 5, 6}));
    EXPECT_EQ(run.parameters.brightness, 0);
    EXPECT_EQ(run.parameters.seed, 4294967295u);
    EXPECT_EQ(run.parameters.minutes, 1440);
    EXPECT_EQ(run.rank, 254);
    EXPECT_EQ(run.duration_ns, 2'000'000'000);
}

TEST(EffectRequestTest, AFaultNamesItsFieldAndChangesNothing)
{
    // Names are matched with their case, so Rainbow is not rainbow. An effect takes one or two
    // colours, which is why both the empty list and the list of three are refused. The seed has to
    // be a whole number that fits 32 bits without a sign.
    const BodyCase cases[] = {
        {"", ""},
        {R"({"name": "rainbow")", ""},
        {R"({"speed": 1})", "name"},
        {R"({"name": "Rainbow"})", "name"},
        {R"({"name": 3})", "name"},
        {R"({"name": "rainbow", "speed": 0.09})", "speed"},
        {R"({"name": "rainbow", "speed": 10.01})", "speed"},
        {R"({"name": "rainbow", "speed": "fast"})", "speed"},
        {R"({"name": "rainbow", "brightness": 1.0000001})", "brightness"},
        {R"({"name": "rainbow", "brightness": -0.1})", "brightness"},
        {R"({"name": "sunrise", "minutes": 0})", "minutes"},
        {R"({"name": "sunrise", "minutes": 1441})", "minutes"},
        {R"({"name": "candle", "seed": -1})", "seed"},
        {R"({"name": "candle", "seed": 1.5})", "seed"},
        {R"({"name": "candle", "seed": 4294967296})", "seed"},
        {R"({"name": "wave", "colours": []})", "colours"},
        {R"({"name": "wave", "colours": ["000000", "000000", "000000"]})", "colours"},
        {R"({"name": "wave", "colours": ["00000g"]})", "colours"},
        {R"({"name": "rainbow", "priority": 1})", "priority"},
        {R"({"name": "rainbow", "seconds": 0})", "seconds"},
        {R"({"name": "rainbow", "colour": "ff0000"})", "colour"},
    };
    for (const BodyCase &c : cases) {
        EffectRun run;
        run.rank = 77;
        const BodyFault fault = read_effect_request(c.body, run);
        EXPECT_FALSE(fault.none()) << c.body;
        EXPECT_EQ(fault.field, c.field) << c.body;
        EXPECT_EQ(run.rank, 77) << c.body;
        // Most of these bodies carry a valid name before the faulty field. The kind must still be
        // null, so a reader may hand over its result only after the last field has passed.
        EXPECT_EQ(run.kind, nullptr) << c.body;
    }
}

TEST(SettingsChangeTest, TakesTheFileKeysWithTheFileRangesAllOrNothing)
{
    // An empty object is a valid change that alters nothing. 1e400 is too large for a double and
    // counts as a fault of its field. A whole number is judged by its value and not its spelling,
    // so 3.0 is taken for minimum-level while 2.5 is not.
    const BodyCase cases[] = {
        {R"({})", nullptr},
        {R"({"brightness": 0.5, "idle": 10, "gamma-blue": 2.2, "minimum-level": 3})", nullptr},
        {R"({"brightness": 4.01})", "brightness"},
        {R"({"brightness": -1})", "brightness"},
        {R"({"brightness": "1"})", "brightness"},
        {R"({"minimum-level": 2.5})", "minimum-level"},
        {R"({"gamma": 0.05})", "gamma"},
        {R"({"idle": 86401})", "idle"},
        {R"({"brightness": 0.5, "hue": 3})", "hue"},
        {R"({"brightness": 1e400})", "brightness"},
        // A value just past a bound is past it, not rounded into the range.
        {R"({"gamma": 0.0999996})", "gamma"},
        {R"({"brightness": 4.0000004})", "brightness"},
        {R"({"minimum-level": 3.0000001})", "minimum-level"},
        {R"({"idle": 10.0000000001})", "idle"},
        {R"({"gamma": 0.1, "brightness": 4, "saturation": 1e-30, "minimum-level": 3.0})", nullptr},
    };
    for (const BodyCase &c : cases) {
        Settings settings;
        const BodyFault fault = read_settings_change(c.body, settings);
        // The taken rows have to leave the loop here, because their null field must not reach the
        // comparison below.
        if (c.field == nullptr) {
            EXPECT_TRUE(fault.none()) << c.body << ": " << fault.message;
            continue;
        }
        EXPECT_EQ(fault.field, c.field) << c.body;
        EXPECT_FALSE(fault.message.empty()) << c.body;
        // The row with brightness 0.5 and the unknown hue depends on this: its first key is fine,
        // yet it must not be kept once the second is refused.
        EXPECT_EQ(settings, Settings{}) << c.body;
    }
    Settings settings;
    ASSERT_TRUE(
        read_settings_change(R"({"gamma": 2, "gain-red": 0.5, "idle": 0})", settings).none());
    // The plain gamma key sets the last channel too, whereas gain-red goes to index 0 alone.
    EXPECT_EQ(settings.calibration.gamma[2], 2);
    EXPECT_EQ(settings.calibration.gain[0], 0.5);
    EXPECT_EQ(settings.idle_seconds, 0);
}

// A fade's length for a colour, an off and a sleep timer, each on its own scale.
TEST(FadeRequestTest, TakesItsTimeInItsRangeOnly)
{
    struct Case {
        const char *body;
        const char *field; // null: taken
        int64_t ns;
    };
    // An off needs no body, and an empty one means no fade at all. The longest fade is an hour, so
    // 3601 seconds is refused. The ns of a refused row is not used, as the loop expects the old 77
    // there.
    const Case offs[] = {
        {"", nullptr, 0},
        {R"({"transition": 2.5})", nullptr, 2'500'000'000},
        {R"({"transition": 0})", nullptr, 0},
        {R"({"transition": 3601})", "transition", 0},
        {R"({"transition": -1})", "transition", 0},
        {R"({"transition": "2"})", "transition", 0},
        {R"({"minutes": 2})", "minutes", 0},
    };
    for (const Case &c : offs) {
        // Starting at 77 separates a length of 0 that was really written from one that was never
        // touched.
        int64_t ns = 77;
        const BodyFault fault = read_off_request(c.body, ns);
        EXPECT_EQ(fault.field, c.field ? c.field : "") << c.body;
        EXPECT_EQ(ns, c.field ? 77 : c.ns) << c.body;
    }
    // Here the time is required: an empty object names the missing minutes, and an empty body is a
    // fault without a field. 30 minutes are 30 * 60 = 1800 seconds, or 1,800,000,000,000 ns, and
    // half a minute is 30 seconds.
    const Case sleeps[] = {
        {R"({"minutes": 30})", nullptr, 1800'000'000'000},
        {R"({"minutes": 0.5})", nullptr, 30'000'000'000},
        {R"({"minutes": 0})", "minutes", 0},
        {R"({"minutes": 1441})", "minutes", 0},
        {R"({})", "minutes", 0},
        {R"({"minutes": 5, "hours": 1})", "hours", 0},
        {"", "", 0},
    };
    for (const Case &c : sleeps) {
        int64_t ns = 77;
        const BodyFault fault = read_sleep_request(c.body, ns);
        // The field alone cannot tell a taken body from one refused as a whole, since it is empty
        // in both cases, so none() is compared as well.
        EXPECT_EQ(fault.none(), c.field == nullptr) << c.body;
        EXPECT_EQ(fault.field, c.field ? c.field : "") << c.body;
        EXPECT_EQ(ns, c.field ? 77 : c.ns) << c.body;
    }
    // A mood's transition is given in seconds, like that of an off: 1 becomes 1,000,000,000 ns.
    MoodRequest mood;
    ASSERT_TRUE(read_mood_request(R"({"colours": ["ffffff"], "transition": 1})", mood).none());
    EXPECT_EQ(mood.transition_ns, 1'000'000'000);
    EXPECT_EQ(read_mood_request(R"({"colours": ["ffffff"], "transition": 1e9})", mood).field,
              "transition");
}

TEST(EmptyRequestTest, TakesNothingOrAnEmptyObjectOnly)
{
    // No body and an empty object mean the same, with space around the braces allowed. A key is
    // refused under its own name even when its value is harmless.
    EXPECT_TRUE(read_empty_request("").none());
    EXPECT_TRUE(read_empty_request(" {} \n").none());
    EXPECT_EQ(read_empty_request(R"({"now": true})").field, "now");
    EXPECT_FALSE(read_empty_request("nothing").none());
}

} // namespace
} // namespace ambx::bridge
