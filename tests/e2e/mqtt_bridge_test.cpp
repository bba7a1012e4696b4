// ambx-bridge as Home Assistant's light, against Debian's mosquitto started by
// the test: what the bridge announces, how commands reach the pipe over an
// E1.31 sender that keeps sending, what it says when it comes and goes, and
// how it lives through a broker that goes away or turns it down.
#include "tests/support/bridge_peers.h"
#include "tests/support/bridge_under_test.h"
#include "tests/support/built_program.h"
#include "testing/process/child_process.h"
#include "testing/e131_builder/e131_builder.h"
#include "tests/support/fifo_recorder.h"
#include "tests/support/mosquitto_broker.h"
#include "tests/support/mqtt_client.h"
#include "testing/process/run_process.h"
#include "tests/support/temp_fifo.h"
#include "tests/support/text_search.h"

#include <gtest/gtest.h>

#include <cjson/cJSON.h>
#include <signal.h>
#include <sys/socket.h>

#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

namespace ambx {
namespace {

using namespace std::chrono_literals;
using test::frame_bytes;

// Past the bridge's longest pause between two tries.
constexpr auto retry_bound = 40s;
// These topics follow from the id "den" that start() passes with --mqtt-id, and config_topic also
// from the prefix "homeassistant". A test that gives its own --mqtt-prefix must spell out its
// config topic, while the three ambx/den topics stay as they are.
const std::string config_topic = "homeassistant/light/den/config";
const std::string command_topic = "ambx/den/set";
const std::string state_topic = "ambx/den/state";
const std::string availability_topic = "ambx/den/availability";

// The frame in which all five lights have the colour c, written 0xRRGGBB: red 255, green 0, blue
// 10 is 0xFF000A.
std::string one_colour(uint32_t c) { return frame_bytes(c, c, c, c, c); }

// An E1.31 sender at the default priority that keeps sending one colour, as a
// lighting desk or a grabber does, until it goes.
class E131Stream {
  public:
    // The thread runs as soon as it is built and uses the mutex, the condition variable and the
    // flag at once. That works because members are initialised in the order of their declaration
    // and thread_ is the last of them.
    E131Stream(uint16_t port, uint32_t colour)
        : thread_([this, port, colour] { send(port, colour); })
    {
    }
    // Ends the stream and returns once the thread is gone, so nothing more is sent after a block
    // that holds an E131Stream. A std::thread destroyed without the join would end the whole test
    // program.
    ~E131Stream()
    {
        {
            // The flag changes under the lock, so the sender cannot test it, find it false and
            // then miss the notification before it waits. The inner block lets go of the lock
            // before the join, which would otherwise wait for a thread that needs it.
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        stopped_.notify_all();
        thread_.join();
    }

  private:
    // Sends at once and then about ten times a second. The lock is held except during the wait,
    // which is both the pause between packets and the way to stop early.
    void send(uint16_t port, uint32_t colour)
    {
        test::E131Fields fields;
        fields.slots = test::five_colours(colour, colour, colour, colour, colour);
        std::unique_lock lock(mutex_);
        while (!done_) {
            test::send_datagram(port, test::e131_packet(fields));
            // E1.31 receivers drop a packet whose sequence number is not newer than the last one,
            // so a stream that repeated its number would seem to fall silent.
            ++fields.sequence;
            // The predicate keeps a spurious wake-up from shortening the pause, and ends the wait
            // at once when the destructor has set done_.
            stopped_.wait_for(lock, 100ms, [&] { return done_; });
        }
    }

    std::mutex mutex_;
    std::condition_variable stopped_;
    bool done_ = false;
    // Must stay the last member: declared earlier, the thread could touch the members below it
    // before they exist.
    std::thread thread_;
};

// Runs one bridge with E1.31 on beside one broker. A test calls start() itself, so it can first
// change the broker, subscribe a client or choose more switches.
class MqttBridgeTest : public test::BridgeUnderTest {
  protected:
    MqttBridgeTest() : BridgeUnderTest(AMBX_BRIDGE, {.e131 = true}) {}

    // Runs before each test body. A failed assertion here keeps the body from running, so no test
    // waits for a broker that never came up.
    void SetUp() override { ASSERT_TRUE(broker->start()) << broker->log(); }

    // May be called again in one test after the bridge before it has ended. The extra switches go
    // after the fixed ones, and the options reach the bridge's process alone.
    void start(const std::vector<std::string> &switches = {},
               const test::ProcessOptions &options = {})
    {
        std::vector<std::string> argv = {"--idle",         "0",         "--mqtt",
                                         broker_address(), "--mqtt-id", "den"};
        argv.insert(argv.end(), switches.begin(), switches.end());
        start_bridge(argv, "", options);
    }

    // What follows --mqtt. It is virtual so that start() also serves a fixture whose broker wants
    // a user name in front of the address.
    virtual std::string broker_address() const { return broker->address(); }

    bool bridge_connected() { return bridge->wait_for_error("MQTT broker", bound); }

    // A client of the test's own that has seen the bridge announce itself.
    std::unique_ptr<test::MqttClient> watcher(const std::string &topic = "#")
    {
        // The checks below are EXPECT and not ASSERT because a fatal assertion returns without a
        // value, which a function that returns the client cannot do.
        auto client = std::make_unique<test::MqttClient>(broker->port(), user);
        EXPECT_TRUE(client->connected());
        EXPECT_TRUE(client->subscribe(topic));
        return client;
    }

    // Empty for a broker that asks for no login. The clients made by watcher() log in with it, so
    // it must match what the broker was built with.
    std::optional<test::MqttUser> user;
    // Held by pointer so that a test can put a differently configured broker in place of the one
    // SetUp() started.
    std::unique_ptr<test::MosquittoBroker> broker = std::make_unique<test::MosquittoBroker>();
};

TEST_F(MqttBridgeTest, DiscoveryNamesEveryFieldOfHomeAssistantsJsonLight)
{
    // A prefix other than the default shows that it moves the discovery topic only: the command,
    // state and availability topics expected below still begin with ambx/den.
    start({"--mqtt-prefix", "ha-test"});
    ASSERT_TRUE(bridge_connected()) << bridge->err();
    // Read by a client this project did not write, as Home Assistant would
    // read it when it subscribes later: retained.
    const auto read =
        test::run_process({MOSQUITTO_SUB, "-h", "127.0.0.1", "-p", std::to_string(broker->port()),
                           "-C", "1", "-W", "10", "-t", "ha-test/light/den/config"});
    ASSERT_EQ(read.exit_status, 0) << read.err;
    // cJSON_Parse returns null for text that is not JSON, which the next assertion catches before
    // any key is looked up. The deleter frees the whole tree on every way out of the test.
    const std::unique_ptr<cJSON, decltype(&cJSON_Delete)> config(cJSON_Parse(read.out.c_str()),
                                                                 cJSON_Delete);
    ASSERT_TRUE(config) << read.out;
    // mosquitto_sub ends the message with a newline that is not part of it. Without the cut, the
    // exact comparisons with the republished payload below would fail.
    const std::string payload = read.out.substr(0, read.out.find('\n'));

    // The json member is the value's compact text, just as cJSON_PrintUnformatted writes it, so
    // strings keep their quotes and one comparison serves strings, booleans, arrays and objects
    // alike.
    struct Field {
        const char *key;
        const char *json;
    };
    const Field fields[] = {
        {"name", R"("Lights")"},
        {"unique_id", R"("den")"},
        {"device",
         R"({"identifiers":["den"],"name":"amBX","model":"amBX","sw_version":")" AMBX_VERSION
         R"("})"},
        {"schema", R"("json")"},
        {"command_topic", R"("ambx/den/set")"},
        {"state_topic", R"("ambx/den/state")"},
        {"availability_topic", R"("ambx/den/availability")"},
        {"brightness", "true"},
        {"supported_color_modes", R"(["rgb"])"},
        {"flash", "true"},
        {"transition", "true"},
        {"effect", "true"},
        {"effect_list", R"(["Follow","Mood","colour-loop","rainbow","breathing","wave","candle",)"
                        R"("fire","television","aurora","sunrise"])"},
    };
    for (const Field &field : fields) {
        const cJSON *item = cJSON_GetObjectItemCaseSensitive(config.get(), field.key);
        ASSERT_NE(item, nullptr) << field.key;
        // cJSON hands over a buffer from malloc, hence free as the deleter.
        const std::unique_ptr<char, decltype(&free)> text(cJSON_PrintUnformatted(item), free);
        EXPECT_STREQ(text.get(), field.json) << field.key;
    }
    // The loop has found each expected key, so an equal count leaves no room for another: with
    // thirteen fields listed, a fourteenth key in the payload fails here.
    EXPECT_EQ(cJSON_GetArraySize(config.get()), static_cast<int>(std::size(fields)))
        << "a key Home Assistant does not document: " << read.out;

    // Home Assistant's birth message after a restart of its own, which it
    // sends on homeassistant/status whatever its discovery prefix; and on
    // the prefix's own status topic, where the bridge listened before.
    auto client = watcher("ha-test/light/den/config");
    auto seen = client->wait_for("ha-test/light/den/config", payload, bound);
    ASSERT_TRUE(seen);
    for (const char *birth : {"homeassistant/status", "ha-test/status"}) {
        ASSERT_TRUE(client->publish(birth, "online"));
        // wait_for returns the position of the message it found. Starting one past it demands a
        // new announcement for each birth message; from the start, the retained copy already
        // received would satisfy both rounds.
        seen = client->wait_for("ha-test/light/den/config", payload, bound, *seen + 1);
        ASSERT_TRUE(seen) << birth;
    }
}

// Each command in order: the frame it leads to over a green E1.31 stream, and
// the state the bridge publishes.
TEST_F(MqttBridgeTest, CommandsHoldAColourSwitchOffAndHandBack)
{
    struct Step {
        const char *command;
        std::string frame;
        const char *state;
    };
    // The order matters, since each command builds on the state left by those before it.
    // Brightness 128 scales red 255 to 128 (0x80) and blue 10 to 5, hence 0x800005, while the
    // published colour stays unscaled. OFF keeps colour, brightness and effect, so a bare ON
    // brings back Mood or Follow, whichever was in force.
    const Step steps[] = {
        {R"({"state":"ON","color":{"r":255,"g":0,"b":10},"brightness":255})", one_colour(0xFF000A),
         R"({"state":"ON","color_mode":"rgb","brightness":255,"color":{"r":255,"g":0,"b":10},"effect":"Mood"})"},
        {R"({"state":"ON","brightness":128})", one_colour(0x800005),
         R"({"state":"ON","color_mode":"rgb","brightness":128,"color":{"r":255,"g":0,"b":10},"effect":"Mood"})"},
        {R"({"state":"OFF"})", one_colour(0),
         R"({"state":"OFF","color_mode":"rgb","brightness":128,"color":{"r":255,"g":0,"b":10},"effect":"Mood"})"},
        {R"({"state":"ON"})", one_colour(0x800005),
         R"({"state":"ON","color_mode":"rgb","brightness":128,"color":{"r":255,"g":0,"b":10},"effect":"Mood"})"},
        {R"({"state":"ON","effect":"Follow"})", one_colour(0x00FF00),
         R"({"state":"ON","color_mode":"rgb","brightness":128,"color":{"r":255,"g":0,"b":10},"effect":"Follow"})"},
        {R"({"state":"OFF"})", one_colour(0),
         R"({"state":"OFF","color_mode":"rgb","brightness":128,"color":{"r":255,"g":0,"b":10},"effect":"Follow"})"},
        {R"({"state":"ON"})", one_colour(0x00FF00),
         R"({"state":"ON","color_mode":"rgb","brightness":128,"color":{"r":255,"g":0,"b":10},"effect":"Follow"})"},
        // One of the bridge's effects over the stream: a sunrise starts dark.
        {R"({"state":"ON","effect":"sunrise"})", one_colour(0),
         R"({"state":"ON","color_mode":"rgb","brightness":128,"color":{"r":255,"g":0,"b":10},"effect":"sunrise"})"},
        {R"({"state":"ON","effect":"Mood"})", one_colour(0x800005),
         R"({"state":"ON","color_mode":"rgb","brightness":128,"color":{"r":255,"g":0,"b":10},"effect":"Mood"})"},
        {R"({"state":"ON","effect":"Follow"})", one_colour(0x00FF00),
         R"({"state":"ON","color_mode":"rgb","brightness":128,"color":{"r":255,"g":0,"b":10},"effect":"Follow"})"},
    };
    start();
    ASSERT_TRUE(bridge_connected()) << bridge->err();
    auto client = watcher("ambx/den/state");
    // The first state published: white at full brightness, following the other senders. Its
    // position is where the search for the steps' states begins.
    auto seen = client->wait_for(
        state_topic,
        R"({"state":"ON","color_mode":"rgb","brightness":255,"color":{"r":255,"g":255,"b":255},"effect":"Follow"})",
        bound);
    ASSERT_TRUE(seen) << "the state after start";
    E131Stream green(e131_port, 0x00FF00);
    // Green must be on the lights before the first command, so that the frames that follow show
    // commands winning over a running stream.
    auto shown = recorder.wait_for_opening(one_colour(0x00FF00), bound);
    ASSERT_TRUE(shown);
    for (const Step &step : steps) {
        ASSERT_TRUE(client->publish(command_topic, step.command));
        // Frames and states are each searched from just past the last match. The steps expect
        // 0x800005 and green three times each, so a search from the start would accept an earlier
        // step's frame.
        shown = recorder.wait_for_opening(step.frame, bound, *shown + 1);
        ASSERT_TRUE(shown) << step.command;
        seen = client->wait_for(state_topic, step.state, bound, *seen + 1);
        ASSERT_TRUE(seen) << step.command;
    }
}

// Home Assistant's flash on a light that follows: white and dark over the
// stream, then the stream again.
TEST_F(MqttBridgeTest, AFlashBlinksOverTheOtherSendersAndGivesTheLightsBack)
{
    start();
    ASSERT_TRUE(bridge_connected()) << bridge->err();
    auto client = watcher("ambx/den/state");
    ASSERT_TRUE(client->wait_for(state_topic, std::nullopt, bound));
    E131Stream green(e131_port, 0x00FF00);
    auto shown = recorder.wait_for_opening(one_colour(0x00FF00), bound);
    ASSERT_TRUE(shown);
    ASSERT_TRUE(client->publish(command_topic, R"({"state":"ON","flash":"short"})"));
    // Two white blinks with dark between them, then green again. As each search starts after the
    // frame found before, the four must come in this order.
    for (const uint32_t colour : {0xFFFFFFu, 0u, 0xFFFFFFu, 0x00FF00u}) {
        shown = recorder.wait_for_opening(one_colour(colour), bound, *shown + 1);
        ASSERT_TRUE(shown) << std::hex << colour;
    }
}

// Each bad command carries red; a sound one then carries blue. Red must never
// reach the pipe, nor a state for a bad one reach the broker.
TEST_F(MqttBridgeTest, MalformedCommandsChangeNothing)
{
    start();
    ASSERT_TRUE(bridge_connected()) << bridge->err();
    auto client = watcher("ambx/den/state");
    // The state from the start takes position 0 among this client's messages, as it subscribes to
    // the state topic alone. The check for the blue state below counts on that.
    ASSERT_TRUE(client->wait_for(state_topic, std::nullopt, bound));
    // In turn: text after a complete object, no state, a colour without blue, a brightness above
    // 255, an effect that is a number, an escaped NUL that a C string comparison would take for
    // plain OFF, and an empty payload. The last two carry no colour.
    const char *const bad[] = {
        R"({"state":"ON","color":{"r":255,"g":0,"b":0}} trailing)",
        R"({"color":{"r":255,"g":0,"b":0}})",
        R"({"state":"ON","color":{"r":255,"g":0}})",
        R"({"state":"ON","color":{"r":255,"g":0,"b":0},"brightness":300})",
        R"({"state":"ON","color":{"r":255,"g":0,"b":0},"effect":7})",
        R"({"state":"OFF\u0000junk"})",
        "",
    };
    for (const char *command : bad) ASSERT_TRUE(client->publish(command_topic, command));
    // The sound command marks the end of the bad ones: MQTT keeps the order of one client's
    // messages on a topic, so once blue is shown the bridge has dealt with all seven before it.
    ASSERT_TRUE(client->publish(command_topic, R"({"state":"ON","color":{"r":0,"g":0,"b":255}})"));
    ASSERT_TRUE(recorder.wait_for_opening(one_colour(0x0000FF), bound));
    for (const std::string &frame : recorder.openings())
        EXPECT_NE(frame, one_colour(0xFF0000)) << "a refused command reached the lights";
    // Position 1 is the first state after the one from the start. Had a red command been accepted,
    // its state would stand here, with blue at 0.
    const auto blue_state = client->wait_for(state_topic, std::nullopt, bound, 1);
    ASSERT_TRUE(blue_state);
    EXPECT_NE(client->messages()[*blue_state].payload.find(R"("b":255)"), std::string::npos)
        << "a state for a refused command";
    EXPECT_EQ(test::count_of(bridge->err(), "MQTT command ignored"), 1u)
        << "one line for a run of bad commands:\n"
        << bridge->err();
}

// Home Assistant passes on any effect name a user types: the colour meant
// still reaches the lights, and the name is said to be unknown. Brightness 0,
// which Home Assistant shows as on, is off.
TEST_F(MqttBridgeTest, AnUnknownEffectKeepsTheColourAndBrightnessZeroIsOff)
{
    start();
    ASSERT_TRUE(bridge_connected()) << bridge->err();
    auto client = watcher("ambx/den/state");
    auto seen = client->wait_for(state_topic, std::nullopt, bound);
    ASSERT_TRUE(seen);
    // "Rainbow" differs from the announced "rainbow" only in its capital, so effect names are
    // matched by case. With the name refused, the colour is held as Mood.
    ASSERT_TRUE(client->publish(
        command_topic, R"({"state":"ON","color":{"r":0,"g":0,"b":255},"effect":"Rainbow"})"));
    ASSERT_TRUE(recorder.wait_for_opening(one_colour(0x0000FF), bound));
    EXPECT_TRUE(bridge->wait_for_error("effect is unknown", bound)) << bridge->err();
    seen = client->wait_for(
        state_topic,
        R"({"state":"ON","color_mode":"rgb","brightness":255,"color":{"r":0,"g":0,"b":255},"effect":"Mood"})",
        bound, *seen + 1);
    ASSERT_TRUE(seen);

    // The state turns to OFF but still reports brightness 255: a zero switches off and does not
    // replace the stored brightness.
    ASSERT_TRUE(client->publish(command_topic, R"({"state":"ON","brightness":0})"));
    EXPECT_TRUE(client->wait_for(
        state_topic,
        R"({"state":"OFF","color_mode":"rgb","brightness":255,"color":{"r":0,"g":0,"b":255},"effect":"Mood"})",
        bound, *seen + 1));
}

// A broker whose access list turns down the command topic still takes the
// connection: the bridge would wait for commands that never come.
TEST_F(MqttBridgeTest, ARefusedSubscriptionIsSaid)
{
    // SetUp() has already started a broker with no refusals, so a fresh one takes its place and
    // learns of the refusal before it starts.
    broker = std::make_unique<test::MosquittoBroker>();
    broker->refuse_subscriptions_to(command_topic);
    ASSERT_TRUE(broker->start()) << broker->log();
    start();
    EXPECT_TRUE(bridge->wait_for_error("refused the subscription to " + command_topic, bound))
        << bridge->err();
    EXPECT_EQ(test::count_of(bridge->err(), "refused the subscription"), 1u) << bridge->err();
}

// A connection epoll will not watch would never be read: it is an outage,
// said and tried again, while the bridge runs on.
TEST_F(MqttBridgeTest, AConnectionThatCannotBeWatchedIsSaidAndTriedAgain)
{
    test::ProcessOptions refused_watches;
    // LD_PRELOAD loads this library ahead of the C library, in the bridge's process only; the test
    // and the broker keep their normal calls.
    refused_watches.environment = {std::string("LD_PRELOAD=") + REFUSE_STREAM_WATCH};
    start({}, refused_watches);
    ASSERT_TRUE(bridge->wait_for_error("cannot watch its socket", bound)) << bridge->err();
    // No client of the test's own connects here, as it would add a "New connection" to the log and
    // pass for the bridge's second try.
    const auto first = broker->find_in_log("New connection", 0, bound);
    ASSERT_TRUE(first) << broker->log();
    EXPECT_TRUE(broker->find_in_log("New connection", *first + 1, retry_bound)) << broker->log();
    // A wait of zero only asks whether the process has ended; no value means it still runs.
    EXPECT_EQ(bridge->wait_for_exit(0ms), std::nullopt) << "the bridge must keep running";
}

TEST_F(MqttBridgeTest, AvailabilityTurnsOfflineHoweverTheBridgeEnds)
{
    // SIGTERM lets the bridge take its leave. SIGKILL cannot be caught, so there "offline" has to
    // come from the broker, as the will the bridge left when it connected.
    for (const int signal_number : {SIGTERM, SIGKILL}) {
        auto client = watcher(availability_topic);
        start();
        const auto online = client->wait_for(availability_topic, "online", bound);
        ASSERT_TRUE(online) << signal_number;
        bridge->signal(signal_number);
        // The search starts after "online" because the second round's client can first receive the
        // "offline" retained from the first.
        EXPECT_TRUE(client->wait_for(availability_topic, "offline", bound, *online + 1))
            << signal_number;
        bridge->wait_for_exit(bound);
    }
}

// The broker is not there when the bridge starts, comes, goes and comes back:
// E1.31 is shown all along, and every return brings discovery, availability
// and the state that Home Assistant set before the outage.
TEST_F(MqttBridgeTest, ABrokerThatComesAndGoesIsTriedAgainWhileOtherInputsRun)
{
    // Undoes the start in SetUp(), so that the bridge's first try finds no broker.
    broker->stop();
    start();
    ASSERT_TRUE(bridge->wait_for_error("cannot use the MQTT broker", bound)) << bridge->err();
    {
        // The block ends the stream once it has shown that E1.31 works without a broker.
        E131Stream green(e131_port, 0x00FF00);
        ASSERT_TRUE(recorder.wait_for_opening(one_colour(0x00FF00), bound));
    }
    ASSERT_TRUE(broker->start()) << broker->log();
    // The address and "connected" are needed here: the outage message already holds the words
    // "MQTT broker", so bridge_connected() would return at once.
    ASSERT_TRUE(
        bridge->wait_for_error("MQTT broker " + broker->address() + " connected", retry_bound))
        << bridge->err();
    {
        test::MqttClient client(broker->port());
        ASSERT_TRUE(client.connected());
        // No brightness is given and none was set before, so the full 255 applies and the frame is
        // the colour itself, 0x010203.
        ASSERT_TRUE(client.publish(command_topic, R"({"state":"ON","color":{"r":1,"g":2,"b":3}})"));
        ASSERT_TRUE(recorder.wait_for_opening(one_colour(0x010203), bound));
    }

    broker->stop();
    ASSERT_TRUE(bridge->wait_for_error("lost the MQTT broker", bound)) << bridge->err();
    ASSERT_TRUE(broker->start()) << broker->log();
    auto client = watcher();
    EXPECT_TRUE(client->wait_for(config_topic, std::nullopt, retry_bound));
    EXPECT_TRUE(client->wait_for(availability_topic, "online", bound));
    const auto state = client->wait_for(state_topic, std::nullopt, bound);
    ASSERT_TRUE(state);
    EXPECT_NE(client->messages()[*state].payload.find(R"("color":{"r":1,"g":2,"b":3})"),
              std::string::npos);
    // The word "the" picks out the outage messages, "cannot use the MQTT broker" and "lost the
    // MQTT broker". The message for a connection has no such word and is not counted, nor may
    // repeated tries add lines.
    EXPECT_EQ(test::count_of(bridge->err(), "the MQTT broker"), 2u)
        << "one message for each outage:\n"
        << bridge->err();
}

class MqttPasswordTest : public MqttBridgeTest {
  protected:
    MqttPasswordTest()
    {
        // The constructor runs before SetUp(), so the broker that gets started is already the one
        // with a password. The user is set first because the broker is built from it.
        user = test::MqttUser{"lights", "s3cret"};
        broker = std::make_unique<test::MosquittoBroker>(user);
    }
    // Only the name goes on the command line; the password reaches the bridge through
    // --mqtt-password-file.
    std::string broker_address() const override { return "lights@" + broker->address(); }
};

TEST_F(MqttPasswordTest, TheRightPasswordConnectsAWrongOneIsSaidOnceAndTriedAgain)
{
    // The file ends in a newline that the password lacks, so this connection also shows that the
    // line end is not taken as part of it.
    start({"--mqtt-password-file", broker->write_file("bridge-password", "s3cret\n")});
    ASSERT_TRUE(bridge_connected()) << bridge->err();
    auto client = watcher(availability_topic);
    EXPECT_TRUE(client->wait_for(availability_topic, "online", bound));
    bridge->signal(SIGTERM);
    ASSERT_EQ(bridge->wait_for_exit(bound), 0);

    start({"--mqtt-password-file", broker->write_file("wrong-password", "guess\n")});
    ASSERT_TRUE(bridge->wait_for_error("Connection Refused: not authorised", bound))
        << bridge->err();
    // Two more tries, both turned down by the broker, say nothing more.
    const std::string refusal = "disconnected, not authorised";
    auto turned_down = broker->find_in_log(refusal, 0, bound);
    // The first refusal is found above and two more here, each searched past the last and given
    // time for the bridge's pause. A search that fails ends the loop with an empty value, which
    // the assertion after it reports.
    for (int more = 0; more < 2 && turned_down; ++more)
        turned_down = broker->find_in_log(refusal, *turned_down + 1, retry_bound);
    ASSERT_TRUE(turned_down) << broker->log();
    EXPECT_EQ(test::count_of(bridge->err(), "Connection Refused"), 1u) << bridge->err();
    EXPECT_EQ(bridge->wait_for_exit(0ms), std::nullopt) << "the bridge must keep running";
}

// Each case a bridge of its own against a broker that takes TLS only: the
// certificate it must trust, the address it gives, and what it then says.
TEST_F(MqttBridgeTest, TlsChecksTheBrokerAndSaysOnceWhatFailed)
{
    broker = std::make_unique<test::MosquittoBroker>();
    // TLS is set up before the start, and the path of the certificate authority to trust comes
    // back for --mqtt-cafile.
    const std::string ca = broker->use_tls();
    ASSERT_TRUE(broker->start()) << broker->log();
    const std::string port = std::to_string(broker->port());
    struct Case {
        std::string cafile;
        std::string address;
        const char *said;
    };
    // The first two show that the certificate holds for the name and for the numeric address. The
    // third trusts an authority that did not sign it, so the handshake fails. In the last nothing
    // listens on the port, so it fails before TLS begins.
    const Case cases[] = {
        {ca, "localhost:" + port, "connected"},
        {ca, "127.0.0.1:" + port, "connected"},
        {broker->unrelated_ca(), "localhost:" + port, "TLS: "},
        {ca, "127.0.0.1:" + std::to_string(test::free_port(SOCK_STREAM)), "cannot use"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> argv = test::built_program(AMBX_BRIDGE);
        for (const std::string &word : {std::string("-v"),
                                        std::string("--pipe"),
                                        fifo.path(),
                                        std::string("--e131"),
                                        std::string("off"),
                                        std::string("--udp-raw"),
                                        std::string("off"),
                                        std::string("--ddp"),
                                        std::string("off"),
                                        std::string("--artnet"),
                                        std::string("off"),
                                        std::string("--light-server"),
                                        std::string("off"),
                                        std::string("--http"),
                                        std::string("off"),
                                        std::string("--hyperion-json"),
                                        std::string("off"),
                                        std::string("--mqtt"),
                                        c.address,
                                        std::string("--mqtt-cafile"),
                                        c.cafile})
            argv.push_back(word);
        bridge = std::make_unique<test::ChildProcess>(argv);
        EXPECT_TRUE(bridge->wait_for_error(c.said, bound)) << c.address << "\n" << bridge->err();
        bridge->signal(SIGTERM);
        EXPECT_EQ(bridge->wait_for_exit(bound), 0) << c.address;
        // Counted after the exit, when the output is complete. Success and failure alike leave one
        // line with these words, so a repeated message fails in either case.
        EXPECT_EQ(test::count_of(bridge->err(), "MQTT broker"), 1u) << bridge->err();
    }
}

// A plain TEST, as each case must end before a broker or a pipe matters.
TEST(MqttCommandLineTest, WrongSettingsAreRefusedBeforeAnythingStarts)
{
    struct Case {
        std::vector<std::string> switches;
        int status;
        const char *message;
    };
    // Status 2 marks switches that are wrong in themselves, status 1 a file that cannot be read. A
    // slash in the id would add a topic level, and # is a wildcard that cannot be published to.
    // /dev/null can be read, so that case fails for want of a user name alone.
    const Case cases[] = {
        {{"--mqtt", "user@"}, 2, "--mqtt takes [USER@]HOST[:PORT]"},
        {{"--mqtt", "broker:0"}, 2, "--mqtt takes [USER@]HOST[:PORT]"},
        {{"--mqtt", "broker", "--mqtt-id", "a/b"}, 2, "--mqtt-id takes"},
        {{"--mqtt", "broker", "--mqtt-prefix", "home/#"}, 2, "--mqtt-prefix takes"},
        {{"--mqtt", "broker", "--mqtt-priority", "255"}, 2, "--mqtt-priority takes 0 to 254"},
        {{"--mqtt", "broker", "--mqtt-password-file", "/dev/null"}, 2, "needs a user"},
        {{"--mqtt", "u@broker", "--mqtt-password-file", "/nonexistent"},
         1,
         "cannot read the MQTT password from /nonexistent"},
        {{"--mqtt", "broker", "--mqtt-cafile", "/nonexistent"}, 1, "/nonexistent"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> argv = test::built_program(AMBX_BRIDGE);
        for (const char *word :
             {"--e131", "off", "--udp-raw", "off", "--ddp", "off", "--artnet", "off",
              "--light-server", "off", "--http", "off", "--hyperion-json", "off"})
            argv.push_back(word);
        argv.insert(argv.end(), c.switches.begin(), c.switches.end());
        // Returns when the bridge has ended, so a case passes only if the bridge gives up by
        // itself.
        const auto result = test::run_process(argv);
        EXPECT_EQ(result.exit_status, c.status) << c.switches.back();
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        // rfind with position 0 looks at the very start only, so the message must open with the
        // program's name.
        EXPECT_EQ(result.err.rfind("ambx-bridge: ", 0), 0u) << result.err;
    }
}

} // namespace
} // namespace ambx
