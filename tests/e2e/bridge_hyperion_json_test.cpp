// ambx-bridge's Hyperion JSON API from outside, as Home Assistant's Hyperion
// integration and hyperion-remote use it: the replies and the pushes a
// session reads, the frames in the pipe among another sender's, and the
// bounds of a connection.
#include "tests/support/bridge_peers.h"
#include "tests/support/bridge_under_test.h"
#include "tools/ambx-bridge/json_owner.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ambx {
namespace {

using namespace std::chrono_literals;
using bridge::Json;
using test::frame_bytes;

std::string one_colour(uint32_t c) { return frame_bytes(c, c, c, c, c); }

const cJSON *at(const cJSON *json, const char *name)
{
    return cJSON_GetObjectItemCaseSensitive(json, name);
}

// The first line whose "command" is `command` and that `wanted` accepts;
// the lines before it (other updates) are passed over.
Json await_line(
    test::LightClient &client, const std::string &command,
    const std::function<bool(const cJSON *)> &wanted = [](const cJSON *) { return true; })
{
    for (;;) {
        const std::string line = client.read_lines(1, 10s);
        if (line.empty()) {
            ADD_FAILURE() << "no " << command << " line came";
            return Json(cJSON_CreateObject());
        }
        Json json(cJSON_Parse(line.c_str()));
        EXPECT_TRUE(json) << line;
        const cJSON *name = at(json.get(), "command");
        if (json && cJSON_IsString(name) && name->valuestring == command && wanted(json.get()))
            return json;
    }
}

// The entry of the priorities list at `priority`, or null.
const cJSON *entry_at(const cJSON *priorities, int priority)
{
    for (const cJSON *entry = priorities != nullptr ? priorities->child : nullptr; entry != nullptr;
         entry = entry->next)
        if (cJSON_GetNumberValue(at(entry, "priority")) == priority) return entry;
    return nullptr;
}

const cJSON *pushed_priorities(const cJSON *push) { return at(at(push, "data"), "priorities"); }

class BridgeHyperionJsonTest : public test::BridgeUnderTest {
  protected:
    BridgeHyperionJsonTest()
        : BridgeUnderTest(AMBX_BRIDGE, {.light_server = true, .hyperion_json = true})
    {
    }

    void start() { start_bridge({"--idle", "0"}, "Hyperion JSON API on TCP port"); }

    // Sends the request and returns its reply, checked for its command and tan.
    Json ask(test::LightClient &client, const std::string &command, int tan,
             const std::string &fields = "")
    {
        EXPECT_TRUE(client.send(R"({"command":")" + command + R"(","tan":)" + std::to_string(tan) +
                                fields + "}\n"));
        Json reply = await_line(client, command);
        EXPECT_EQ(cJSON_GetNumberValue(at(reply.get(), "tan")), tan) << command;
        return reply;
    }

    void expect_success(test::LightClient &client, const std::string &command, int tan,
                        const std::string &fields)
    {
        const Json reply = ask(client, command, tan, fields);
        EXPECT_TRUE(cJSON_IsTrue(at(reply.get(), "success")))
            << command << ": " << bridge::printed_json(reply.get());
    }
};

TEST_F(BridgeHyperionJsonTest, AHomeAssistantSessionSeesAndSteersTheLightsAmongOtherSenders)
{
    start();
    test::LightClient home_assistant(hyperion_json_port);
    ASSERT_TRUE(home_assistant.connected());

    Json reply = ask(home_assistant, "sysinfo", 1);
    const cJSON *hyperion = at(at(reply.get(), "info"), "hyperion");
    EXPECT_TRUE(cJSON_IsString(at(hyperion, "version")));
    ASSERT_TRUE(cJSON_IsString(at(hyperion, "id")));
    EXPECT_NE(std::string(at(hyperion, "id")->valuestring), "");

    reply = ask(home_assistant, "authorize", 2, R"(,"subcommand":"tokenRequired")");
    EXPECT_TRUE(cJSON_IsFalse(at(at(reply.get(), "info"), "required")));

    reply = ask(home_assistant, "serverinfo", 3,
                R"(,"subscribe":["priorities-update","adjustment-update","components-update"])");
    const cJSON *info = at(reply.get(), "info");
    EXPECT_TRUE(cJSON_IsTrue(at(cJSON_GetArrayItem(at(info, "instance"), 0), "running")));
    EXPECT_EQ(cJSON_GetNumberValue(at(cJSON_GetArrayItem(at(info, "adjustment"), 0), "brightness")),
              100);
    std::vector<std::string> components;
    for (const cJSON *c = at(info, "components")->child; c != nullptr; c = c->next) {
        components.emplace_back(at(c, "name")->valuestring);
        EXPECT_TRUE(cJSON_IsTrue(at(c, "enabled")));
    }
    EXPECT_EQ(components, (std::vector<std::string>{"ALL", "LEDDEVICE"}));
    EXPECT_NE(bridge::printed_json(at(info, "effects")).find(R"({"name":"rainbow")"),
              std::string::npos);
    EXPECT_EQ(cJSON_GetArraySize(at(info, "priorities")), 0);

    // Another sender at rank 100, which Home Assistant's 128 does not beat.
    test::LightClient desk(tcp_port);
    ASSERT_TRUE(desk.send("set priority 100\nset light left rgb 0 0 1\nset light centre rgb 0 0 "
                          "1\nset light right rgb 0 0 1\nset light topleft rgb 0 0 1\nset light "
                          "topright rgb 0 0 1\nsync\n"));
    auto frame = frame_seen(one_colour(0x0000FF));
    ASSERT_TRUE(frame);

    expect_success(home_assistant, "color", 4,
                   R"(,"priority":128,"color":[255,255,0],"origin":"Home Assistant")");
    await_line(home_assistant, "priorities-update",
               [](const cJSON *json) { return entry_at(pushed_priorities(json), 128) != nullptr; });
    // Hidden below the desk it changes no frame, and still reads back as set.
    expect_success(home_assistant, "color", 40,
                   R"(,"priority":128,"color":[255,0,0],"origin":"Home Assistant")");
    Json push = await_line(home_assistant, "priorities-update", [](const cJSON *json) {
        const cJSON *own = entry_at(pushed_priorities(json), 128);
        return own != nullptr && bridge::printed_json(at(at(own, "value"), "RGB")) == "[255,0,0]";
    });
    const cJSON *own = entry_at(pushed_priorities(push.get()), 128);
    EXPECT_EQ(std::string(at(own, "origin")->valuestring), "Home Assistant");
    EXPECT_EQ(bridge::printed_json(at(at(own, "value"), "RGB")), "[255,0,0]");
    EXPECT_TRUE(cJSON_IsFalse(at(own, "visible")));
    EXPECT_TRUE(cJSON_IsTrue(at(entry_at(pushed_priorities(push.get()), 100), "visible")));

    // hyperion-remote -c 00FF00 -p 50: a connection of its own, which it then leaves.
    {
        test::LightClient remote(hyperion_json_port);
        expect_success(remote, "color", 1, R"(,"priority":50,"color":[0,255,0])");
    }
    ASSERT_TRUE(frame = frame_seen(one_colour(0x00FF00), *frame));
    push = await_line(home_assistant, "priorities-update", [](const cJSON *json) {
        return cJSON_IsTrue(at(entry_at(pushed_priorities(json), 50), "visible"));
    });

    expect_success(home_assistant, "adjustment", 5, R"(,"adjustment":{"brightness":0})");
    push = await_line(home_assistant, "adjustment-update");
    EXPECT_EQ(cJSON_GetNumberValue(at(cJSON_GetArrayItem(at(push.get(), "data"), 0), "brightness")),
              0);
    ASSERT_TRUE(frame = frame_seen(one_colour(0x000000), *frame));
    expect_success(home_assistant, "adjustment", 6, R"(,"adjustment":{"brightness":100})");
    ASSERT_TRUE(frame = frame_seen(one_colour(0x00FF00), *frame));

    // Its switch: the lights off whatever ranks, then on again as they were.
    expect_success(home_assistant, "componentstate", 7,
                   R"(,"componentstate":{"component":"LEDDEVICE","state":false})");
    push = await_line(home_assistant, "components-update");
    EXPECT_TRUE(cJSON_IsFalse(at(at(push.get(), "data"), "enabled")));
    ASSERT_TRUE(frame = frame_seen(one_colour(0x000000), *frame));
    expect_success(home_assistant, "componentstate", 8,
                   R"(,"componentstate":{"component":"LEDDEVICE","state":true})");
    ASSERT_TRUE(frame = frame_seen(one_colour(0x00FF00), *frame));

    expect_success(home_assistant, "clear", 9, R"(,"priority":50)");
    ASSERT_TRUE(frame = frame_seen(one_colour(0x0000FF), *frame));
    desk.finish_sending();
    ASSERT_TRUE(frame = frame_seen(one_colour(0xFF0000), *frame));

    expect_success(home_assistant, "clear", 10, R"(,"priority":128)");
    await_line(home_assistant, "priorities-update",
               [](const cJSON *json) { return entry_at(pushed_priorities(json), 128) == nullptr; });
    EXPECT_EQ(stop_bridge(), 0) << bridge->err();
}

TEST_F(BridgeHyperionJsonTest, AnotherMachineChangesOnlyAfterALoginWithTheHttpToken)
{
    const std::optional<in_addr> other = test::other_address();
    if (!other) GTEST_SKIP() << "no address of 192.0.2.0/24 here";
    char token_file[] = "/tmp/hyperion-token-XXXXXX";
    const int fd = mkstemp(token_file);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "s3cret\n", 7), 7);
    close(fd);
    start_bridge({"--idle", "0", "--http-token", token_file}, "Hyperion JSON API on TCP port");
    test::LightClient client(hyperion_json_port, other);
    ASSERT_TRUE(client.connected());

    expect_success(client, "sysinfo", 1, "");
    Json reply = ask(client, "authorize", 2, R"(,"subcommand":"tokenRequired")");
    EXPECT_TRUE(cJSON_IsTrue(at(at(reply.get(), "info"), "required")));
    const std::string colour = R"(,"priority":60,"color":[0,0,255])";
    struct Case {
        const char *command;
        std::string fields;
        const char *error; // null: it succeeds
    };
    const Case cases[] = {
        {"color", colour, "changes from another machine need an authorize login"},
        {"authorize", R"(,"subcommand":"login","token":"s3cre")", "not the token of --http-token"},
        {"authorize", R"(,"subcommand":"login","token":"s3cret2")",
         "not the token of --http-token"},
        {"color", colour, "changes from another machine need an authorize login"},
        {"authorize", R"(,"subcommand":"login","token":"s3cret")", nullptr},
        {"color", colour, nullptr},
    };
    int tan = 10;
    for (const Case &c : cases) {
        reply = ask(client, c.command, ++tan, c.fields);
        const cJSON *error = at(reply.get(), "error");
        if (c.error == nullptr) {
            EXPECT_TRUE(cJSON_IsTrue(at(reply.get(), "success"))) << tan;
            continue;
        }
        ASSERT_TRUE(cJSON_IsString(error)) << tan;
        EXPECT_EQ(std::string(error->valuestring).rfind(c.error, 0), 0u) << error->valuestring;
    }
    EXPECT_TRUE(frame_seen(one_colour(0x0000FF)));
    unlink(token_file);
}

TEST_F(BridgeHyperionJsonTest, ARefusedRequestSaysWhyAndChangesNothing)
{
    start();
    test::LightClient client(hyperion_json_port);
    struct Case {
        std::string command;
        std::string fields;
        std::string error_start;
    };
    const Case cases[] = {
        {"effect", R"(,"priority":128,"effect":{"name":"Knight rider"})",
         "no such effect: Knight rider"},
        {"image", R"(,"priority":128,"imagewidth":1,"imageheight":1,"imagedata":"AAAA")",
         "image is not supported yet"},
        {"componentstate", R"(,"componentstate":{"component":"SMOOTHING","state":false})",
         "no such component: SMOOTHING"},
        {"instance", R"(,"subcommand":"switchTo","instance":1)", "this bridge has one instance"},
        {"ledcolors", "", "no such command: ledcolors"},
    };
    int tan = 100;
    for (const Case &c : cases) {
        const Json reply = ask(client, c.command, ++tan, c.fields);
        EXPECT_TRUE(cJSON_IsFalse(at(reply.get(), "success"))) << c.command;
        const cJSON *error = at(reply.get(), "error");
        ASSERT_TRUE(cJSON_IsString(error)) << c.command;
        EXPECT_EQ(std::string(error->valuestring).rfind(c.error_start, 0), 0u)
            << error->valuestring;
    }
    // The effect that ran is listed in serverinfo, by the name there.
    expect_success(client, "effect", ++tan, R"(,"priority":128,"effect":{"name":"rainbow"})");
    const Json info = ask(client, "serverinfo", ++tan);
    const cJSON *effect = entry_at(at(at(info.get(), "info"), "priorities"), 128);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(std::string(at(effect, "componentId")->valuestring), "EFFECT");
    EXPECT_EQ(std::string(at(effect, "owner")->valuestring), "rainbow");
}

TEST_F(BridgeHyperionJsonTest, ConnectionsLinesAndUnreadRepliesAreBounded)
{
    start();
    std::vector<std::unique_ptr<test::LightClient>> held;
    for (int i = 0; i < 16; ++i) {
        held.push_back(std::make_unique<test::LightClient>(hyperion_json_port));
        // Answered, so that the bridge has taken it before the next comes.
        Json reply = ask(*held.back(), "sysinfo", i);
    }
    test::LightClient seventeenth(hyperion_json_port);
    EXPECT_TRUE(seventeenth.closed_by_server(10s));
    EXPECT_TRUE(bridge->wait_for_error("refused: 16 are connected", bound)) << bridge->err();

    ASSERT_TRUE(held[0]->send(std::string(64 * 1024 + 1, ' ')));
    EXPECT_TRUE(held[0]->closed_by_server(10s));
    EXPECT_TRUE(bridge->wait_for_error("dropped: a line over 64 KiB", bound)) << bridge->err();

    // A client that asks and never reads: the kernel's buffers fill, then the bridge's bound.
    test::LightClient deaf(hyperion_json_port);
    const std::string asks = [] {
        std::string lines;
        for (int i = 0; i < 1000; ++i) lines += "{\"command\":\"serverinfo\"}\n";
        return lines;
    }();
    for (int i = 0; i < 200 && deaf.send(asks); ++i) {
    }
    EXPECT_TRUE(bridge->wait_for_error("dropped: its replies are left unread", bound))
        << bridge->err();
    EXPECT_EQ(stop_bridge(), 0) << bridge->err();
}

} // namespace
} // namespace ambx
