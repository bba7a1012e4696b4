// The reader of Hyperion's JSON API requests: what Home Assistant and
// hyperion-remote send is read field by field, and every fault refuses the
// whole request with a reason that names what is wrong.
#include "tools/ambx-bridge/hyperion_json/hyperion_request.h"

#include <gtest/gtest.h>

namespace ambx::bridge {
namespace {

using Command = HyperionCommand;

TEST(HyperionRequest, ReadsWhatTheClientsSend)
{
    // What a line must be read as. Every member is compared for each row, so a field that the line
    // leaves out is expected at its default: tan 0, duration 0, no origin and no leds.
    struct Case {
        const char *line;
        Command command;
        int64_t tan;
        int priority;
        int64_t duration_ms;
        const char *origin;
        std::vector<uint8_t> leds;
    };
    // A duration of -1 reads as 0, the same as no duration. Six colour values are kept as one flat
    // list, three per light. A clear with priority -1 and the older clearall end in the same
    // command and priority, so later code has one case to handle. hyperion_clear_all is also what
    // a command without a priority holds, as sysinfo shows. The spaces before that line and the
    // carriage return after it do no harm.
    const Case cases[] = {
        {R"({"command":"color","priority":128,"color":[255,0,0],"origin":"Home Assistant","tan":4})",
         Command::color,
         4,
         128,
         0,
         "Home Assistant",
         {255, 0, 0}},
        // hyperion-remote -c 00FF00 -p 50 -d 2000
        {R"({"command":"color","priority":50,"color":[0,255,0],"duration":2000})",
         Command::color,
         0,
         50,
         2000,
         "",
         {0, 255, 0}},
        {R"({"command":"color","priority":2,"color":[1,2,3,4,5,6],"duration":-1})",
         Command::color,
         0,
         2,
         0,
         "",
         {1, 2, 3, 4, 5, 6}},
        // Control bytes in a name are not printed as they came.
        {"{\"command\":\"color\",\"priority\":254,\"color\":[0,0,0],\"origin\":\"a\\u0007b\"}",
         Command::color,
         0,
         254,
         0,
         "a?b",
         {0, 0, 0}},
        {R"({"command":"clear","priority":128,"tan":7})", Command::clear, 7, 128, 0, "", {}},
        {R"({"command":"clear","priority":-1})", Command::clear, 0, hyperion_clear_all, 0, "", {}},
        {R"({"command":"clearall"})", Command::clear, 0, hyperion_clear_all, 0, "", {}},
        {R"({"command":"effect","priority":128,"effect":{"name":"rainbow"},"duration":500})",
         Command::effect,
         0,
         128,
         500,
         "",
         {}},
        {"  {\"command\":\"sysinfo\",\"tan\":1}\r",
         Command::sysinfo,
         1,
         hyperion_clear_all,
         0,
         "",
         {}},
    };
    for (const Case &c : cases) {
        const HyperionRequest read = read_hyperion_request(c.line);
        // An empty error is the sign that a request was taken.
        EXPECT_EQ(read.error, "") << c.line;
        EXPECT_EQ(read.command, c.command) << c.line;
        EXPECT_EQ(read.tan, c.tan) << c.line;
        EXPECT_EQ(read.priority, c.priority) << c.line;
        EXPECT_EQ(read.duration_ms, c.duration_ms) << c.line;
        EXPECT_EQ(read.origin, c.origin) << c.line;
        EXPECT_EQ(read.leds, c.leds) << c.line;
    }
}

TEST(HyperionRequest, ReadsTheSessionCommandsOfHomeAssistant)
{
    // Each known update name sets one bit in subscribe. The leds-update is asked for too, but it
    // adds no bit and does not get the request refused.
    HyperionRequest read = read_hyperion_request(
        R"({"command":"serverinfo","subscribe":["priorities-update","adjustment-update",)"
        R"("components-update","leds-update"],"tan":3})");
    EXPECT_EQ(read.error, "");
    EXPECT_EQ(read.subscribe, priorities_update | adjustment_update | components_update);

    // Each read returns a new request that replaces the last one whole, so nothing from an earlier
    // line can satisfy a later check.
    read = read_hyperion_request(R"({"command":"authorize","subcommand":"tokenRequired"})");
    EXPECT_EQ(read.command, Command::authorize);
    EXPECT_EQ(read.subcommand, "tokenRequired");

    read = read_hyperion_request(R"({"command":"authorize","subcommand":"login","token":"s3"})");
    EXPECT_EQ(read.token, "s3");

    // The brightness sits in a nested object under the command's own name, and the id beside it
    // does not get in its way. The component and its state below are nested in the same manner.
    read = read_hyperion_request(R"({"command":"adjustment","adjustment":{"brightness":40,)"
                                 R"("id":"default"}})");
    EXPECT_EQ(read.brightness, 40);

    read = read_hyperion_request(R"({"command":"componentstate","componentstate":)"
                                 R"({"component":"LEDDEVICE","state":false}})");
    EXPECT_EQ(read.component, "LEDDEVICE");
    EXPECT_FALSE(read.state);

    read = read_hyperion_request(R"({"command":"instance","subcommand":"switchTo","instance":0})");
    EXPECT_EQ(read.command, Command::instance);
    EXPECT_EQ(read.instance, 0);
}

TEST(HyperionRequest, RefusesAFaultWithItsReason)
{
    // The line is a std::string because one row is put together at run time. The error is given
    // only by its beginning, so that the rest of a message can be reworded without touching the
    // table.
    struct Case {
        std::string line;
        const char *command_name; // echoed in the reply
        const char *error_start;
    };
    // One zero and then 4097 more make 3 * 1366 = 4098 values. That is a multiple of three, so the
    // list is refused for its length and not for an incomplete colour.
    const std::string too_many = "[" + [] {
        std::string values = "0";
        for (int i = 1; i < 3 * 1366; ++i) values += ",0";
        return values;
    }() + "]";
    // The command name is empty where the line is not one whole JSON object, even if a command
    // could be seen in it, as in the row with trailing text. Once the object is read, the name is
    // echoed even for an unknown command such as reboot. A missing priority gets the same reason
    // as one outside 2 to 254, and 86400001 milliseconds is one more than a day.
    const Case cases[] = {
        {"", "", "a request is one JSON object on a line"},
        {"not json", "", "a request is one JSON object on a line"},
        {"[1,2]", "", "a request is one JSON object on a line"},
        {R"({"command":"sysinfo"} trailing)", "", "a request is one JSON object on a line"},
        {R"({"tan":1})", "", "a request names its command"},
        {R"({"command":"reboot","tan":1})", "reboot", "no such command: reboot"},
        {R"({"command":"color","priority":128})", "color", "color takes [r, g, b]"},
        {R"({"command":"color","priority":128,"color":[1,2]})", "color", "color takes [r, g, b]"},
        {R"({"command":"color","priority":128,"color":)" + too_many + "}", "color",
         "color takes [r, g, b]"},
        {R"({"command":"color","priority":128,"color":[256,0,0]})", "color",
         "color takes whole numbers from 0 to 255"},
        {R"({"command":"color","priority":128,"color":[1.5,0,0]})", "color",
         "color takes whole numbers from 0 to 255"},
        {R"({"command":"color","priority":1,"color":[0,0,0]})", "color",
         "priority takes a whole number from 2 to 254"},
        {R"({"command":"color","color":[0,0,0]})", "color",
         "priority takes a whole number from 2 to 254"},
        {R"({"command":"color","priority":255,"color":[0,0,0]})", "color",
         "priority takes a whole number from 2 to 254"},
        {R"({"command":"color","priority":50,"color":[0,0,0],"duration":86400001})", "color",
         "duration takes whole milliseconds"},
        {R"({"command":"color","priority":50,"color":[0,0,0],"origin":5})", "color",
         "origin takes a string"},
        {R"({"command":"clear","priority":"all"})", "clear", "priority takes -1 (all)"},
        {R"({"command":"effect","priority":128,"effect":{"name":"Rainbow swirl"}})", "effect",
         "no such effect: Rainbow swirl; serverinfo lists the effects"},
        {R"({"command":"effect","priority":128,"effect":"rainbow"})", "effect",
         "effect takes {\"name\": NAME}"},
        {R"({"command":"adjustment","adjustment":{"brightness":101}})", "adjustment",
         "adjustment takes {\"brightness\": a whole number from 0 to 100}"},
        {R"({"command":"componentstate","componentstate":{"component":"ALL"}})", "componentstate",
         "componentstate takes"},
        {R"({"command":"serverinfo","subscribe":"priorities-update"})", "serverinfo",
         "subscribe takes a list of update names"},
        {R"({"command":"authorize","subcommand":"login","token":7})", "authorize",
         "authorize takes a subcommand and a token as strings"},
    };
    for (const Case &c : cases) {
        const HyperionRequest read = read_hyperion_request(c.line);
        // Searching backwards from position 0 can only match at the very start, so a result of 0
        // means that the error begins with the expected text.
        EXPECT_EQ(read.error.rfind(c.error_start, 0), 0u) << c.line << ": " << read.error;
        EXPECT_EQ(read.command_name, c.command_name) << c.line;
    }
}

TEST(HyperionRequest, EchoesTheTanOfARefusedRequest)
{
    // This request lacks both priority and colour, yet its tan is kept, so the tan may not be lost
    // when another field is refused. A client can then tell which request the refusal answers. A
    // tan of the wrong type reads as 0.
    EXPECT_EQ(read_hyperion_request(R"({"command":"color","tan":12})").tan, 12);
    EXPECT_EQ(read_hyperion_request(R"({"command":"color","tan":"x"})").tan, 0);
}

} // namespace
} // namespace ambx::bridge
