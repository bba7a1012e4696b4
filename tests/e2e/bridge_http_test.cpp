// ambx-bridge's page and HTTP API from outside, next to real senders: an
// E1.31 packet as a desk sends it and a light-server client. Which sender the
// ranks pick, what the event stream says, who may change anything, and that
// settings outlive the process, even one killed while it writes them.
#include "frames/calibration_file.h"
#include "tests/support/bridge_peers.h"
#include "tests/support/bridge_under_test.h"
#include "tests/support/built_program.h"
#include "testing/process/child_process.h"
#include "testing/e131_builder/e131_builder.h"
#include "tests/support/fifo_recorder.h"
#include "testing/http_client/http_client.h"
#include "tests/support/temp_fifo.h"
#include "tools/ambx-bridge/settings.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

namespace ambx {
namespace {

using namespace std::chrono_literals;
using test::five_colours;
using test::frame_bytes;
using test::http_exchange;
using test::HttpReply;
using test::HttpRequest;
using test::json_request;
using test::other_address;

std::string one_colour(uint32_t c) { return frame_bytes(c, c, c, c, c); }

// A file that cannot be opened gives an empty text and no error.
std::string read_file(const std::string &path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Each test has a folder of its own for settings and token files, made before the bridge starts
// and removed with all that is in it. The ports stay the same within a test, so a bridge started
// again is reached by the same helpers.
class BridgeHttpTest : public test::BridgeUnderTest {
  protected:
    BridgeHttpTest()
        : BridgeUnderTest(AMBX_BRIDGE, {.e131 = true, .light_server = true, .http = true})
    {
    }

    // mkdtemp writes the name it chose into folder_template itself, which therefore is a char
    // array and not a literal.
    void SetUp() override { folder = mkdtemp(folder_template); }
    // The path is a fixed prefix and letters or digits from mkdtemp, so the shell needs no quotes
    // around it.
    void TearDown() override { std::system(("rm -rf " + folder).c_str()); }

    void start(const std::vector<std::string> &switches = {})
    {
        start_bridge(switches, "page and HTTP API on TCP port");
    }

    HttpReply get(const std::string &path)
    {
        HttpRequest request;
        request.path = path;
        return http_exchange(http_port, request);
    }

    // The request declares its body as JSON, without which the bridge answers 415. The body may be
    // left empty where the path needs no values, as with /api/off or a DELETE.
    HttpReply change(const std::string &method, const std::string &path,
                     const std::string &body = "")
    {
        return http_exchange(http_port, json_request(method, path, body));
    }

    // One colour on all five lights. E1.31 numbers the packets of a source so that receivers can
    // discard repeated and late ones, so a test that sends again passes a higher sequence; the
    // default of 0 suits a first packet only.
    void send_e131(uint8_t priority, uint32_t colour, uint8_t sequence = 0)
    {
        test::E131Fields fields;
        fields.priority = priority;
        fields.sequence = sequence;
        fields.slots = five_colours(colour, colour, colour, colour, colour);
        test::send_datagram(e131_port, test::e131_packet(fields));
    }

    // mkdtemp needs the six X at the end. The 23 characters and the terminator fit the 32 bytes.
    char folder_template[32] = "/tmp/bridge-http-XXXXXX";
    std::string folder;
};

TEST_F(BridgeHttpTest, RanksDecideAndAReleaseHandsBackToThePreviousSender)
{
    // The lower rank number wins, so each step comes in below the one before: E1.31 at 100, the
    // client at 60, the mood colour at 50, then the off. at moves along with every frame found, so
    // each search begins where the last one ended.
    start();
    send_e131(100, 0xFF0000); // rank 100
    auto at = frame_seen(one_colour(0xFF0000));
    ASSERT_TRUE(at);

    // Stays connected to the end of the test, because its green is what the lights return to both
    // times.
    test::LightClient client(tcp_port);
    ASSERT_TRUE(client.send("set priority 60\nset light left rgb 0 1 0\nset light centre rgb 0 1 "
                            "0\nset light right rgb 0 1 0\nset light topleft rgb 0 1 0\nset light "
                            "topright rgb 0 1 0\nsync\n"));
    ASSERT_TRUE(at = frame_seen(one_colour(0x00FF00), *at));

    // A single colour in the list stands for all five lights.
    EXPECT_EQ(change("POST", "/api/colour", R"({"colours": ["0000ff"], "priority": 50})").status,
              200);
    ASSERT_TRUE(at = frame_seen(one_colour(0x0000FF), *at));
    // The covered senders stay listed: all three kinds must be in the state although only one is
    // shown.
    const std::string state = get("/api/state").body;
    for (const char *kind : {"\"e131\"", "\"light-server\"", "\"http\""})
        EXPECT_NE(state.find(kind), std::string::npos) << kind << " missing in " << state;
    EXPECT_NE(
        state.find(R"("shown":{"kind":"http","name":"HTTP mood colour, priority 50","rank":50)"),
        std::string::npos)
        << state;

    // The off ranks above every priority that the API accepts for a colour: 1 is refused as a tie
    // with it, so the 2 used next is the nearest that is allowed.
    EXPECT_EQ(change("POST", "/api/off").status, 200);
    ASSERT_TRUE(at = frame_seen(one_colour(0), *at));
    // Below the off, a new mood colour changes nothing that the room sees.
    EXPECT_EQ(change("POST", "/api/colour", R"({"colours": ["ffff00"], "priority": 2})").status,
              200);
    // One DELETE releases the off and the yellow set beneath it together. If it released the off
    // alone, yellow would show next instead of the client's green.
    EXPECT_EQ(change("DELETE", "/api/colour").status, 200);
    const auto handed_back = frame_seen(one_colour(0x00FF00), *at);
    ASSERT_TRUE(handed_back);
    // From the first black to the returning green there may be nothing but black: yellow in
    // between would mean that the colour below the off had reached the room.
    for (size_t i = *at; i < *handed_back; ++i)
        EXPECT_EQ(recorder.openings()[i], one_colour(0)) << i;

    // Released by time alone: the client's colour again afterwards.
    EXPECT_EQ(change("POST", "/api/colour",
                     R"({"colours": ["010203", "040506", "070809", "0a0b0c", "0d0e0f"],)"
                     R"( "priority": 3, "seconds": 0.3})")
                  .status,
              200);
    // Five different colours prove the order as well: the first goes to triplet 0 and the last to
    // triplet 4.
    ASSERT_TRUE(at = frame_seen(frame_bytes(0x010203, 0x040506, 0x070809, 0x0a0b0c, 0x0d0e0f),
                                *handed_back));
    // Nobody sends a DELETE here; the 0.3 seconds given with the colour end it.
    EXPECT_TRUE(frame_seen(one_colour(0x00FF00), *at));
}

// An effect is a sender like the others: the state names it, the frames
// move with it, a colour of a better rank covers it while it runs on below,
// and its release hands the lights back.
TEST_F(BridgeHttpTest, AnEffectRunsAsASenderUntilReleased)
{
    start();
    // The list names the effects there are and the one that runs, which is null before a start and
    // again after the release at the end.
    const HttpReply list = get("/api/effects");
    ASSERT_EQ(list.status, 200);
    for (const char *name : {"rainbow", "candle", "sunrise"})
        EXPECT_NE(list.body.find("\"name\":\"" + std::string(name) + "\""), std::string::npos)
            << name << " missing in " << list.body;
    EXPECT_NE(list.body.find(R"("running":null)"), std::string::npos) << list.body;

    // An unknown name is refused with the field at fault, and the later check for a running effect
    // starts from none.
    const HttpReply refused = change("POST", "/api/effect", R"({"name": "disco"})");
    EXPECT_EQ(refused.status, 400);
    EXPECT_NE(refused.body.find(R"("field":"name")"), std::string::npos) << refused.body;

    // Gives the lights something to return to once the effect is released. At rank 100 it lies
    // below the effect's default of 50.
    send_e131(100, 0x00FF00);
    auto at = frame_seen(one_colour(0x00FF00));
    ASSERT_TRUE(at);
    const HttpReply started =
        change("POST", "/api/effect", R"({"name": "colour-loop", "speed": 10})");
    EXPECT_EQ(started.status, 200) << started.body;
    EXPECT_NE(started.body.find(R"("running":{"name":"colour-loop","priority":50)"),
              std::string::npos)
        << started.body;
    // A hue that goes round in 6 s: frame after frame a new colour.
    ASSERT_TRUE(recorder.wait_for_openings(*at + 10, bound));
    // Ten openings beyond *at were awaited, so the indexes *at + 8 and *at + 9 exist. The two are
    // neighbours and must differ: an effect that only sent one colour again and again would fail.
    const std::vector<std::string> moving = recorder.openings();
    EXPECT_NE(moving[*at + 8], moving[*at + 9]);
    EXPECT_NE(
        get("/api/state")
            .body.find(R"("shown":{"kind":"effect","name":"effect colour-loop, priority 50")"),
        std::string::npos);

    EXPECT_EQ(change("POST", "/api/colour", R"({"colours": ["0000ff"], "priority": 3})").status,
              200);
    // Searched from the end of the copied record on, because a hue that goes round can pass
    // through blue by itself.
    ASSERT_TRUE(at = frame_seen(one_colour(0x0000FF), moving.size()));
    // The colour and the effect are released by separate paths. The DELETE of the colour leaves
    // the effect running, so both are needed before the E1.31 green is back.
    EXPECT_EQ(change("DELETE", "/api/colour").status, 200);
    EXPECT_EQ(change("DELETE", "/api/effect").status, 200);
    EXPECT_TRUE(frame_seen(one_colour(0x00FF00), *at));
    EXPECT_NE(get("/api/effects").body.find(R"("running":null)"), std::string::npos);
}

// The sleep timer fades what the lights show to black and holds it, over
// every sender, until released.
TEST_F(BridgeHttpTest, TheSleepTimerFadesToBlackAndHolds)
{
    start();
    send_e131(100, 0x00FF00);
    auto at = frame_seen(one_colour(0x00FF00));
    ASSERT_TRUE(at);
    // 0.01 minutes are 0.6 seconds, long enough for frames between green and black.
    EXPECT_EQ(change("POST", "/api/sleep", R"({"minutes": 0.01})").status, 200);
    const auto dark = frame_seen(one_colour(0), *at);
    ASSERT_TRUE(dark);
    const std::vector<std::string> frames = recorder.openings();
    // Looks only at the openings after the full green and before the first black.
    const bool dimmer_green_between =
        std::any_of(frames.begin() + *at + 1, frames.begin() + *dark, [](const std::string &f) {
            // Neither black nor full. The cast matters where char is signed: 0xFF would be -1
            // there, thus below 0xFF, and an undimmed frame would count as a fade.
            return f[5] != 0 && static_cast<uint8_t>(f[5]) < 0xFF;
        });
    EXPECT_TRUE(dimmer_green_between) << "no fade: straight to black";
    // A fresh packet with the next sequence number, so that the sender is plainly alive while the
    // black holds over it.
    send_e131(100, 0x00FF00, 1);
    EXPECT_NE(get("/api/state").body.find(R"("shown":{"kind":"http","name":"HTTP off")"),
              std::string::npos);
    // The black that the timer leaves is released like an off, by the DELETE of the colour.
    EXPECT_EQ(change("DELETE", "/api/colour").status, 200);
    EXPECT_TRUE(frame_seen(one_colour(0x00FF00), *dark));
}

TEST_F(BridgeHttpTest, TheEventStreamFollowsTheLightsToTheLatestState)
{
    start();
    test::EventStream events(http_port);
    // A new stream gets the present state without waiting for a change: nothing is shown yet, and
    // it says so.
    const auto first = events.next_event(bound);
    ASSERT_TRUE(first);
    EXPECT_NE(first->find(R"("shown":null)"), std::string::npos) << *first;

    send_e131(100, 0x123456);
    EXPECT_TRUE(events.event_with(R"("lights":["123456")", bound));
    // Faster than the stream may carry: the last colour still arrives. The
    // flood may overrun the socket, so the last packet is sent again until
    // it is seen.
    for (int i = 1; i < 100; ++i)
        send_e131(100, 0x100000 + static_cast<uint32_t>(i), static_cast<uint8_t>(i));
    // The flood ends at 0x100063, since 99 is 0x63, so 0x100064 can come only from this loop. Up
    // to ten packets carry it, each with a new sequence number and a second for the event to
    // arrive.
    std::optional<std::string> last;
    for (int i = 100; i < 110 && !last; ++i) {
        send_e131(100, 0x100064, static_cast<uint8_t>(i));
        last = events.event_with(R"("lights":["100064")", 1s);
    }
    ASSERT_TRUE(last);
    EXPECT_NE(last->find(R"("kind":"e131")"), std::string::npos) << *last;
}

// Hand-written lines and comments stay; what the API changes is there after
// a restart.
TEST_F(BridgeHttpTest, SettingsChangedThroughTheApiSurviveARestart)
{
    const std::string config = folder + "/bridge.conf";
    // The unnamed stream is closed at the end of the statement, so the file is complete before the
    // bridge reads it.
    std::ofstream(config) << "# the living room\nsaturation = 0.8  # a little muted\n";
    start({"--config", config});
    // White stays white whatever the saturation, so the 0.8 in the file does not disturb the
    // brightness check below.
    EXPECT_EQ(change("POST", "/api/colour", R"({"colours": ["ffffff"]})").status, 200);
    ASSERT_TRUE(frame_seen(one_colour(0xFFFFFF)));
    const HttpReply changed = change("POST", "/api/settings", R"({"brightness": 0.5, "idle": 9})");
    EXPECT_EQ(changed.status, 200) << changed.body;
    // No colour is sent again: the change alone must redraw the white that is held. 255 * 0.5 is
    // 127.5, shown as 0x80 in each channel.
    EXPECT_TRUE(frame_seen(one_colour(0x808080))) << "not applied at once";
    // Compared as a whole: the old lines keep their order and comments, and the new keys follow at
    // the end.
    EXPECT_EQ(read_file(config), "# the living room\nsaturation = 0.8  # a little muted\n"
                                 "brightness = 0.5\nidle = 9\n");

    // The first process must be gone before the next one starts on the same ports; what the second
    // one knows of the changes can only come from the file.
    bridge->signal(SIGTERM);
    ASSERT_EQ(bridge->wait_for_exit(bound), 0);
    start({"--config", config});
    const std::string settings = get("/api/settings").body;
    for (const char *kept : {R"("brightness":0.5)", R"("saturation":0.8)", R"("idle":9)"})
        EXPECT_NE(settings.find(kept), std::string::npos) << kept << " lost: " << settings;
}

// A scene keeps what runs, in the file beside the settings, and comes back
// by its name after a restart.
TEST_F(BridgeHttpTest, ScenesSurviveARestartAndComeBackByName)
{
    const std::string config = folder + "/bridge.conf";
    std::ofstream(config) << "# the den\n";
    // With no sender running there is nothing for a scene to keep, hence the 409 for the first
    // attempt.
    start({"--config", config});
    EXPECT_EQ(change("POST", "/api/scenes", R"({"name": "evening"})").status, 409)
        << "nothing runs yet";
    EXPECT_EQ(change("POST", "/api/effect", R"({"name": "candle", "seed": 3})").status, 200);
    HttpReply kept = change("POST", "/api/scenes", R"({"name": "evening"})");
    EXPECT_EQ(kept.status, 200) << kept.body;
    // Released before the second scene is made, so that "reading" holds the colour alone and
    // "evening" the effect alone.
    EXPECT_EQ(change("DELETE", "/api/effect").status, 200);
    EXPECT_EQ(change("POST", "/api/colour", R"({"colours": ["102030"], "priority": 40})").status,
              200);
    EXPECT_EQ(change("POST", "/api/scenes", R"({"name": "reading"})").status, 200);
    EXPECT_EQ(change("DELETE", "/api/colour").status, 200);
    // The scene is a line of the settings file itself, written while the bridge runs and not at
    // its exit.
    EXPECT_NE(read_file(config).find("scene = evening effect=candle "), std::string::npos)
        << read_file(config);

    bridge->signal(SIGTERM);
    ASSERT_EQ(bridge->wait_for_exit(bound), 0);
    start({"--config", config});
    // An unknown name is a 404 and starts nothing. The two scenes are then recalled in turn, the
    // colour seen on the lights and the effect in the list of what runs.
    EXPECT_EQ(change("POST", "/api/scene", R"({"name": "morning"})").status, 404);
    EXPECT_EQ(change("POST", "/api/scene", R"({"name": "reading"})").status, 200);
    EXPECT_TRUE(frame_seen(one_colour(0x102030)));
    EXPECT_EQ(change("POST", "/api/scene", R"({"name": "evening"})").status, 200);
    // The priority comes back with the scene: 50, the default that the effect had when it was
    // kept.
    EXPECT_NE(get("/api/effects").body.find(R"("running":{"name":"candle","priority":50)"),
              std::string::npos);
    // Removing a scene must take it out of both the list and the file, or it would be back after
    // the next start.
    EXPECT_EQ(change("DELETE", "/api/scenes", R"({"name": "evening"})").status, 200);
    EXPECT_EQ(get("/api/scenes").body.find("evening"), std::string::npos);
    EXPECT_EQ(read_file(config).find("evening"), std::string::npos);
}

// Killed at random moments while settings are being written: the file is
// always the old one or the new one, and always reads.
TEST_F(BridgeHttpTest, AKillDuringWritesNeverLeavesATornFile)
{
    const std::string config = folder + "/bridge.conf";
    std::ofstream(config) << "# kept through every write\nbrightness = 1\n";
    // A fixed seed gives the same write counts in every run; where in a write the kill falls still
    // depends on timing.
    std::mt19937 random(12345);
    for (int round = 0; round < 15; ++round) {
        // Each round starts on the file that the kill before it left, so damage would carry over
        // to the next round and not be hidden by a fresh file.
        start({"--config", config});
        // Shared with the writer thread, hence atomic.
        std::atomic<bool> stop{false};
        std::atomic<int> answered{0};
        std::thread writer([&] {
            // Goes round the values 1, 2, 3, so consecutive writes differ. After the kill the
            // requests fail and are not counted, and the loop runs on until stop is set.
            for (int i = 0; !stop; ++i)
                if (change("POST", "/api/settings",
                           R"({"brightness": )" + std::to_string(1 + i % 3) + "}")
                        .status == 200)
                    ++answered;
        });
        // The kill comes after 1 to 30 answered writes. The deadline keeps a bridge that answers
        // nothing from holding the test for ever.
        const int writes = std::uniform_int_distribution<int>(1, 30)(random);
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (answered < writes && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        // Killed while the writer is still sending, so that a write can be under way. Setting stop
        // first would let the writes run out and leave nothing to interrupt.
        bridge->kill();
        stop = true;
        // Joined before the checks: an ASSERT that fails returns from the test, and destroying a
        // thread that can still be joined ends the program.
        writer.join();

        const std::string text = read_file(config);
        frames::Calibration calibration;
        // The idle key is the bridge's own and no part of the calibration, so the reader is told
        // of it; any value is accepted here.
        const frames::OwnKey idle[] = {
            {bridge::idle_key, "", [](std::string_view) { return true; }}};
        const frames::FileError error = frames::read_calibration_text(text, calibration, idle);
        ASSERT_EQ(error.line, 0u) << error.message << " in round " << round << ":\n" << text;
        // rfind with position 0 looks at the start only, so this asks whether the text begins with
        // the comment.
        ASSERT_EQ(text.rfind("# kept through every write\n", 0), 0u) << text;
        // Any of the three values is right, as the kill may fall before or after the last write
        // took effect.
        EXPECT_TRUE(calibration.brightness >= 1 && calibration.brightness <= 3) << text;
    }
    // Whatever temporary files the kills left go with the next start.
    start({"--config", config});
    // The listing holds whatever lies in the folder, so a temporary copy of any name would be
    // found.
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename(), "bridge.conf");
}

// A kill between the temporary file and its rename leaves the temporary one:
// the next start clears them, and nothing else beside the file.
TEST_F(BridgeHttpTest, AStartClearsTheCopiesAKilledWriteLeft)
{
    const std::string config = folder + "/bridge.conf";
    std::ofstream(config) << "brightness = 1\n";
    // The name of a copy is the settings file's name, a fixed middle part and exactly six letters
    // or digits.
    const char *const leftovers[] = {"bridge.conf.ambx-bridge-a1B2c3",
                                     "bridge.conf.ambx-bridge-ZZZZZZ"};
    // A person's copies, whatever they look like, stay.
    const char *const others[] = {"bridge.conf.backup",
                                  "bridge.conf.a1B2c3",
                                  "bridge.conf.ambx-bridge-a1B2c",
                                  "bridge.conf.ambx-bridge-a1B2c3d",
                                  "bridge.conf.ambx-bridge-a-B2c3",
                                  "other.conf.ambx-bridge-a1B2c3"};
    // Others differ from that pattern in one point each: no middle part, five characters, seven, a
    // dash among the six, or another file's name in front.
    for (const char *name : leftovers) std::ofstream(folder + "/" + name) << "brightness = 2\n";
    for (const char *name : others) std::ofstream(folder + "/" + name) << "mine\n";
    // The names of the folder and the link fit the pattern, with "Folder" and "Linked" as the six
    // letters. They must stay for what they are: a start removes regular files only.
    ASSERT_EQ(mkdir((folder + "/bridge.conf.ambx-bridge-Folder").c_str(), 0700), 0);
    ASSERT_EQ(symlink(config.c_str(), (folder + "/bridge.conf.ambx-bridge-Linked").c_str()), 0);
    start({"--config", config});
    for (const char *name : leftovers)
        EXPECT_NE(access((folder + "/" + name).c_str(), F_OK), 0) << name << " is still there";
    // The content is compared too, so a file that was emptied or written over does not pass as
    // kept.
    for (const char *name : others) EXPECT_EQ(read_file(folder + "/" + name), "mine\n") << name;
    // access follows the link, so its check holds only while both the link and the settings file
    // it points to are there.
    for (const char *name :
         {"bridge.conf.ambx-bridge-Folder", "bridge.conf.ambx-bridge-Linked", "bridge.conf"})
        EXPECT_EQ(access((folder + "/" + name).c_str(), F_OK), 0) << name << " is gone";
}

// One request with the status it must get and a text that the body must hold; the name only labels
// a failure.
struct AccessCase {
    const char *name;
    HttpRequest request;
    int status;
    const char *answer_holds = "";
};

// Adds to the headers that are there, so the JSON type stays. Each header line has to bring its
// own \r\n. Like the two helpers below it works on a copy, so one request can serve as the base of
// many cases.
HttpRequest with_headers(HttpRequest request, const std::string &headers)
{
    request.headers += headers;
    return request;
}

// Replaces all the headers, the JSON type among them; the caller gives the type to send instead,
// or none.
HttpRequest without_json(HttpRequest request, const std::string &headers)
{
    request.headers = headers;
    return request;
}

// The host goes in as given, so the caller decides whether a port follows it.
HttpRequest for_host(HttpRequest request, const std::string &host)
{
    request.host = host;
    return request;
}

// Runs the cases in order against one bridge and goes on after a failure. What an accepted change
// does stays in force for the cases after it.
void check(uint16_t port, const std::vector<AccessCase> &cases)
{
    for (const AccessCase &c : cases) {
        const HttpReply reply = http_exchange(port, c.request);
        EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body;
        EXPECT_NE(reply.body.find(c.answer_holds), std::string::npos)
            << c.name << ": " << reply.body;
    }
}

TEST_F(BridgeHttpTest, ChangesFromThisMachineNeedJsonFromNoForeignPage)
{
    start();
    const HttpRequest off = json_request("POST", "/api/off", "{}");
    // The page's origin as a browser writes it: scheme, address and port. Another port is another
    // origin, which the case with port 1 relies on.
    const std::string own_origin = "Origin: http://127.0.0.1:" + std::to_string(http_port) + "\r\n";
    // The size limit is tried from both sides: 4097 bytes are refused, while "{}" and 4094 spaces
    // make 4096 and pass, blanks after the JSON being allowed. A refused value is answered with
    // the name of its field.
    const std::vector<AccessCase> cases = {
        {"reading", HttpRequest{}, 200},
        {"plain change", off, 200},
        {"from the page itself", with_headers(off, own_origin), 200},
        {"JSON with a charset",
         without_json(off, "Content-Type: application/json; charset=utf-8\r\n"), 200},
        {"a form's type", without_json(off, "Content-Type: application/x-www-form-urlencoded\r\n"),
         415},
        {"text", without_json(off, "Content-Type: text/plain\r\n"), 415},
        {"no type", without_json(off, ""), 415},
        {"another site's page", with_headers(off, "Origin: http://example.com\r\n"), 403, "origin"},
        {"another port's page", with_headers(off, "Origin: http://127.0.0.1:1\r\n"), 403},
        {"an opaque origin", with_headers(off, "Origin: null\r\n"), 403},
        {"a body over 4 KiB", json_request("POST", "/api/colour", std::string(4097, ' ')), 413},
        {"a body of 4 KiB", json_request("POST", "/api/off", "{}" + std::string(4094, ' ')), 200},
        {"not JSON", json_request("POST", "/api/colour", "{colours:"), 400},
        {"an unknown key", json_request("POST", "/api/colour", R"({"colors":["ffffff"]})"), 400,
         "\"field\":\"colors\""},
        {"out of range", json_request("POST", "/api/settings", R"({"gamma-red": 11})"), 400,
         "\"field\":\"gamma-red\""},
        {"a priority that ties the off",
         json_request("POST", "/api/colour", R"({"colours":["ffffff"],"priority":1})"), 400,
         "\"field\":\"priority\""},
        {"a wrong method", json_request("PUT", "/api/colour", "{}"), 405},
        {"no such path", json_request("POST", "/api/nothing", "{}"), 404},
    };
    check(http_port, cases);
    // The refused ones changed nothing: only the off is there.
    EXPECT_EQ(get("/api/settings").body.find("\"gamma-red\":11"), std::string::npos);
    // The mood colours in the list were all refused, so none may appear among the senders.
    EXPECT_EQ(get("/api/state").body.find("HTTP mood"), std::string::npos);
}

// A page of another site whose name resolves to this machine reaches the
// server with that name in its Host header: it gets nothing, not even the page.
TEST_F(BridgeHttpTest, OnlyAddressesAndTheNamesOfThisMachineAreServed)
{
    // The switch is given twice and both names must count, the second one in any letter case.
    start({"--http-host", "lights.example", "--http-host", "Lamp"});
    // A name that fills the buffer may come back without a terminator; one byte less is offered
    // and the array starts zeroed, so it ends in any case.
    char own[256] = "";
    ASSERT_EQ(gethostname(own, sizeof own - 1), 0);
    const std::string name = own;
    // The part before the first dot. Without a dot find gives npos and the whole name is kept.
    const std::string label = name.substr(0, name.find('.'));
    const std::string port = ":" + std::to_string(http_port);
    const HttpRequest page;
    HttpRequest state;
    state.path = "/api/state";
    const HttpRequest magenta =
        json_request("POST", "/api/colour", R"({"colours":["ff00ff"],"priority":2})");
    // Addresses pass even when they are not this machine's, as only a name can be pointed here by
    // another site. Names must match as a whole, apart from letter case, a final dot and the port:
    // one that merely begins or ends like a served name gets 421. For a change the Origin must
    // also agree with the Host: two served names that differ give 403, while an unserved Host
    // gives 421 even with an Origin that matches it.
    const std::vector<AccessCase> cases = {
        {"localhost", for_host(page, "localhost" + port), 200},
        {"localhost in capitals, without the port", for_host(page, "LOCALHOST"), 200},
        {"an IPv4 address", for_host(page, "192.0.2.7" + port), 200},
        {"an IPv6 address", for_host(state, "[::1]" + port), 200},
        {"the own name", for_host(state, name + port), 200},
        {"the own name without its domain", for_host(state, label), 200},
        {"the own name over mDNS", for_host(state, label + ".local" + port), 200},
        {"a name of --http-host", for_host(state, "lights.example" + port), 200},
        {"a name of --http-host in full", for_host(state, "lights.example."), 200},
        {"another --http-host in other letters", for_host(state, "lamp" + port), 200},
        {"another name: the page", for_host(page, "evil.example" + port), 421, "--http-host"},
        {"another name: the state", for_host(state, "evil.example" + port), 421},
        {"another name: a change",
         with_headers(for_host(magenta, "evil.example" + port),
                      "Origin: http://evil.example" + port + "\r\n"),
         421},
        {"a name that begins like one served", for_host(state, "localhost.evil.example"), 421},
        {"a name that begins like an address", for_host(state, "127.0.0.1.evil.example"), 421},
        {"a name ending in one served", for_host(state, "evil-lights.example"), 421},
        {"a port that is none", for_host(state, "localhost:80:1"), 421},
        {"an unclosed IPv6 address", for_host(state, "[::1" + port), 421},
        {"IPv6 without brackets", for_host(state, "::1"), 421},
        {"no name", for_host(state, port), 421},
        {"a change from the page by name",
         with_headers(for_host(magenta, "lights.example" + port),
                      "Origin: http://lights.example" + port + "\r\n"),
         200},
        {"a change from a page of another served name",
         with_headers(for_host(magenta, "localhost" + port),
                      "Origin: http://lights.example" + port + "\r\n"),
         403, "origin"},
    };
    check(http_port, cases);
}

TEST_F(BridgeHttpTest, ChangesFromAnotherMachineNeedTheToken)
{
    const std::optional<in_addr> other = other_address();
    // Needs an address beside the loopback ones to play the other machine; without it the test is
    // skipped, not failed.
    if (!other) GTEST_SKIP() << "no address of 192.0.2.0/24 here";
    const std::string token_file = folder + "/token";
    // The line end in the file is not part of the token, as the accepted case below shows.
    std::ofstream(token_file) << "s3cret-token\n";
    start({"--http-token", token_file});
    HttpRequest off = json_request("POST", "/api/off", "{}");
    // Both ends use the other address, so the bridge sees a sender that is not loopback although
    // it runs on the same machine.
    off.from = off.to = *other;
    HttpRequest read;
    read.from = read.to = *other;
    // Reading needs no token. The wrong ones are near misses: the same length with another last
    // letter, a part of the token, and the token with more behind it. The right one does not stand
    // in for the JSON type, hence the 415 in the last case.
    const std::vector<AccessCase> cases = {
        {"reading", read, 200},
        {"no token", off, 401, "Bearer"},
        {"a wrong token", with_headers(off, "Authorization: Bearer s3cret-tokem\r\n"), 401},
        {"a prefix of the token", with_headers(off, "Authorization: Bearer s3cret\r\n"), 401},
        {"the token and more", with_headers(off, "Authorization: Bearer s3cret-token2\r\n"), 401},
        {"another scheme", with_headers(off, "Authorization: Basic s3cret-token\r\n"), 401},
        {"the token", with_headers(off, "Authorization: Bearer s3cret-token\r\n"), 200},
        {"the token, not JSON",
         without_json(off, "Authorization: Bearer s3cret-token\r\nContent-Type: text/plain\r\n"),
         415},
    };
    check(http_port, cases);
}

TEST_F(BridgeHttpTest, WithoutATokenFileOtherMachinesAreToldHowToBeAllowed)
{
    const std::optional<in_addr> other = other_address();
    if (!other) GTEST_SKIP() << "no address of 192.0.2.0/24 here";
    start();
    HttpRequest off = json_request("POST", "/api/off", "{}");
    off.from = off.to = *other;
    // 403 and not 401: without a token file no token can be right, so asking for one would be no
    // help. The answer names the switch to use instead.
    check(http_port, {{"a change", off, 403, "--http-token"},
                      {"with a token", with_headers(off, "Authorization: Bearer x\r\n"), 403}});
}

// More connections than the server takes, and an event stream nobody reads
// while the lights change fast: the server goes on answering.
TEST_F(BridgeHttpTest, AConnectionFloodAndAnUnreadStreamLeaveTheServerServing)
{
    start();
    std::vector<int> idle;
    // Opened and closed again without a byte sent, so the server has to clear away connections
    // that never became requests.
    for (int i = 0; i < 48; ++i) idle.push_back(test::open_connection(http_port));
    for (int fd : idle) close(fd);
    {
        // The block keeps the stream open and unread through the flood and the state request, and
        // closes it before the page is fetched.
        test::EventStream unread(http_port);
        // The largest colour is 1999 * 7919 = 15830081, which still fits 24 bits, so all 2000
        // differ and each packet is a change. The sequence number wraps from 255 to 0.
        for (int i = 0; i < 2000; ++i)
            send_e131(100, static_cast<uint32_t>(i * 7919), static_cast<uint8_t>(i));
        EXPECT_EQ(get("/api/state").status, 200);
    }
    EXPECT_EQ(get("/").status, 200);
    // With no time to wait this only asks whether the bridge has exited. Any exit status gives a
    // value, so even an orderly end fails the check.
    EXPECT_FALSE(bridge->wait_for_exit(0ms)) << bridge->err();
}

// A slow attack from one address: hundreds of connections that send
// nothing, or a change without the rest of its body, more than the server
// takes at once. A request from the same address, as from the person's own
// browser beside it, or from another address is still answered.
TEST_F(BridgeHttpTest, IdleConnectionsFromOneAddressLockNobodyOut)
{
    start();
    // Announces 99 bytes of body and sends one, so the request stays incomplete.
    const std::string unfinished = "POST /api/colour HTTP/1.1\r\nHost: localhost\r\n"
                                   "Content-Type: application/json\r\nContent-Length: 99\r\n"
                                   "\r\n{";
    std::vector<int> idle;
    for (int i = 0; i < 300; ++i) {
        idle.push_back(test::open_connection(http_port));
        // Half of the 300 connections send the unfinished change and half stay silent. The result
        // is not checked, since the bridge may already have dropped the connection; MSG_NOSIGNAL
        // keeps that from ending the test.
        if (i % 2 == 1) send(idle.back(), unfinished.data(), unfinished.size(), MSG_NOSIGNAL);
    }
    // Asked while the test still holds its end of all 300 connections; they are closed only after
    // both answers.
    EXPECT_EQ(get("/").status, 200);
    HttpRequest from_another;
    inet_pton(AF_INET, "127.0.0.2", &from_another.from);
    EXPECT_EQ(http_exchange(http_port, from_another).status, 200);
    for (int fd : idle) close(fd);
}

// A client that asks for the event stream and never reads it: once it has
// left more than the bound unread, the bridge drops it, with a reset that
// the client sees without reading. The client's receive buffer is kept
// small, so that what it leaves unread waits at the bridge's end.
TEST_F(BridgeHttpTest, AnEventStreamThatIsNeverReadIsDropped)
{
    start();
    const int stream = test::open_connection(http_port, in_addr{htonl(INADDR_LOOPBACK)}, 4096);
    ASSERT_GE(stream, 0);
    const std::string ask = "GET /api/events HTTP/1.1\r\nHost: localhost\r\n\r\n";
    // The whole request has to go out, or no stream would be started and there would be nothing to
    // drop.
    ASSERT_EQ(send(stream, ask.data(), ask.size(), MSG_NOSIGNAL), static_cast<ssize_t>(ask.size()));
    // Eight senders with long names make each event large, and every packet
    // changes the lights.
    test::E131Fields fields;
    bool dropped = false;
    // Three times the usual bound, because the unread events have to pile up past the bridge's
    // limit first.
    const auto deadline = std::chrono::steady_clock::now() + 3 * bound;
    for (uint32_t i = 0; !dropped && std::chrono::steady_clock::now() < deadline; ++i) {
        // Eight sources take turns, each with its own identifier and letter. The sequence goes up
        // once per round: packets 0 to 7 carry 0, packets 8 to 15 carry 1, so each source counts
        // by itself without gaps.
        fields.cid_byte = static_cast<uint8_t>(1 + i % 8);
        fields.name = std::string(60, static_cast<char>('a' + i % 8));
        fields.sequence = static_cast<uint8_t>(i / 8);
        fields.slots = five_colours(i, i, i, i, i);
        test::send_datagram(e131_port, test::e131_packet(fields));
        // POLLERR and POLLHUP are reported without being asked for.
        pollfd closed{stream, POLLRDHUP, 0};
        // Only those two count as dropped; an end of the stream alone, POLLRDHUP, does not. Every
        // eighth packet waits up to 10 ms, which gives the bridge time to write events between the
        // bursts, and the rest go out without a pause.
        dropped = poll(&closed, 1, i % 8 == 7 ? 10 : 0) == 1 &&
                  (closed.revents & (POLLERR | POLLHUP)) != 0;
    }
    close(stream);
    EXPECT_TRUE(dropped) << "still open";
    EXPECT_EQ(get("/api/state").status, 200);
}

} // namespace
} // namespace ambx
