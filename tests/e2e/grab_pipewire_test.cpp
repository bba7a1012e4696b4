// ambx-grab's pipewire: source against a real PipeWire and WirePlumber,
// started once for all the cases in a private session, fed by GStreamer's
// pipewiresink: every pixel format offered, lines padded or not, and the
// node that goes away while it is followed.
#include "tests/support/pipewire_session.h"
#include "tests/support/run_process.h"

#include <gtest/gtest.h>

#include <csignal>

namespace ambx {
namespace {

using namespace std::chrono_literals;

test::PipeWireSession &session()
{
    static test::PipeWireSession stack(
        {DBUS_DAEMON, PIPEWIRE_DAEMON, WIREPLUMBER, PW_CLI, GST_LAUNCH});
    return stack;
}

test::ProcessOptions in_session()
{
    test::ProcessOptions options;
    options.environment = session().environment();
    return options;
}

std::vector<std::string> grab(const std::vector<std::string> &args)
{
    std::vector<std::string> argv = {AMBX_GRAB};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

class PipeWireTest : public testing::Test {
  protected:
    void SetUp() override
    {
        if (std::string(PIPEWIRE_DAEMON).empty() || std::string(WIREPLUMBER).empty() ||
            std::string(GST_LAUNCH).empty() || std::string(DBUS_DAEMON).empty())
            GTEST_SKIP() << "PipeWire, WirePlumber, GStreamer or dbus-daemon is not installed";
        ASSERT_EQ(session().failure(), "");
    }

    // Each case its own node: a producer whose consumer left stalls for good.
    std::string node_name() const
    {
        const auto *info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("ambx-") + info->name();
        for (char &c : name)
            if (!isalnum(static_cast<unsigned char>(c))) c = '-';
        return name;
    }
};

struct FormatCase {
    const char *format;
    int width;
    const char *why;
};

void PrintTo(const FormatCase &c, std::ostream *os) { *os << c.format << " " << c.width; }

class Formats : public PipeWireTest, public testing::WithParamInterface<FormatCase> {};

// One colour whose three channels differ: a channel read from the wrong
// byte, or a line started at the wrong offset, shows as another colour.
TEST_P(Formats, GiveThePictureColours)
{
    const FormatCase &c = GetParam();
    const auto producer = session().publish(node_name(),
                                            std::string("format=") + c.format +
                                                ",width=" + std::to_string(c.width) + ",height=180",
                                            0x3366cc);
    ASSERT_NE(producer, nullptr) << "the node did not appear";
    const test::ProcessResult result =
        test::run_process(grab({"--once", "--dry-run", "pipewire:" + node_name()}), in_session());
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out, "3366CC 3366CC 3366CC 3366CC 3366CC\n") << c.why;
}

const FormatCase format_cases[] = {
    {"BGRx", 320, "the desktop's usual layout"},
    {"RGBx", 320, "red first"},
    {"xRGB", 320, "padding first"},
    {"xBGR", 320, "padding first, blue next"},
    {"BGRA", 320, "alpha where the padding was"},
    {"RGBA", 320, "alpha, red first"},
    {"RGB", 320, "three bytes a pixel"},
    {"BGR", 320, "three bytes, blue first"},
    {"RGB", 322, "lines of 966 bytes padded to 968: the stride counts"},
    {"BGR", 321, "lines of 963 bytes padded to 964"},
};

INSTANTIATE_TEST_SUITE_P(PipeWire, Formats, testing::ValuesIn(format_cases), [](const auto &info) {
    return std::string(info.param.format) + std::to_string(info.param.width);
});

// The node named by its serial and by its id as well as its name; one that
// does not exist is a failure of its own.
TEST_F(PipeWireTest, NodesAreFoundByNameIdOrSerialOnly)
{
    const auto producer =
        session().publish(node_name(), "format=BGRx,width=64,height=36", 0x804020);
    ASSERT_NE(producer, nullptr);
    test::ProcessOptions options = in_session();
    const test::ProcessResult dump = test::run_process({PW_CLI, "ls", "Node"}, options);
    const size_t at = dump.out.find("node.name = \"" + node_name() + "\"");
    ASSERT_NE(at, std::string::npos) << dump.out;
    const size_t id_at = dump.out.rfind("\tid ", at) + 4;
    const std::string id = dump.out.substr(id_at, dump.out.find(',', id_at) - id_at);
    const size_t serial_at = dump.out.find("object.serial = \"", id_at) + 17;
    const std::string serial =
        dump.out.substr(serial_at, dump.out.find('"', serial_at) - serial_at);

    for (const std::string &node : {id, serial}) {
        const test::ProcessResult result =
            test::run_process(grab({"--once", "--dry-run", "pipewire:" + node}), options);
        EXPECT_EQ(result.exit_status, 0) << node << ": " << result.err;
        EXPECT_EQ(result.out, "804020 804020 804020 804020 804020\n") << node;
    }
    const test::ProcessResult missing =
        test::run_process(grab({"--once", "--dry-run", "pipewire:no-such-node"}), options);
    EXPECT_EQ(missing.exit_status, 1);
    EXPECT_EQ(missing.err, "ambx-grab: PipeWire has no node no-such-node\n");
}

const std::string black = "000000 000000 000000 000000 000000\n";

// The producer ends while ambx-grab follows it: one clear line, the lights
// black, exit 1, and no busy loop on a node that is gone.
TEST_F(PipeWireTest, NodeGoneEndsWithBlackAndStatusOne)
{
    auto producer = session().publish(node_name(), "format=BGRx,width=160,height=90", 0x3366cc);
    ASSERT_NE(producer, nullptr);
    test::ChildProcess grabber(grab({"--dry-run", "pipewire:" + node_name()}), in_session());
    ASSERT_TRUE(grabber.wait_for_output("3366CC", 20s)) << grabber.err();
    producer.reset();
    const std::optional<int> status = grabber.wait_for_exit(20s);
    ASSERT_TRUE(status.has_value()) << "still following a node that is gone";
    EXPECT_EQ(*status, 1);
    EXPECT_NE(grabber.err().find("ambx-grab: PipeWire node " + node_name() + " is gone"),
              std::string::npos)
        << grabber.err();
    const std::string out = grabber.out();
    EXPECT_EQ(out.substr(out.size() - black.size()), black);
}

// --keep-trying: black while the node is away, its picture again when a
// node of that name comes back, and Ctrl-C still ends it.
TEST_F(PipeWireTest, KeepTryingFollowsTheNodeBack)
{
    auto producer = session().publish(node_name(), "format=BGRx,width=160,height=90", 0x3366cc);
    ASSERT_NE(producer, nullptr);
    test::ChildProcess grabber(grab({"--dry-run", "--keep-trying", "pipewire:" + node_name()}),
                               in_session());
    ASSERT_TRUE(grabber.wait_for_output("3366CC", 20s)) << grabber.err();
    producer.reset();
    ASSERT_TRUE(grabber.wait_for_error("waiting for it to come back", 20s)) << grabber.err();
    ASSERT_TRUE(grabber.wait_for_output(black, 20s)) << grabber.out();

    producer = session().publish(node_name(), "format=RGB,width=160,height=90", 0xc0ffee);
    ASSERT_NE(producer, nullptr);
    EXPECT_TRUE(grabber.wait_for_output("C0FFEE", 20s)) << grabber.err();
    grabber.signal(SIGTERM);
    EXPECT_EQ(grabber.wait_for_exit(20s), 0) << grabber.err();
}

} // namespace
} // namespace ambx
