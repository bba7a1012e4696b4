// ambx-grab's pipewire: source against a real PipeWire and WirePlumber,
// started once for all the cases in a private session, fed by GStreamer's
// pipewiresink: every pixel format offered, lines padded or not, and the
// node that goes away while it is followed.
#include "testing/pipewire_session/pipewire_session.h"
#include "testing/process/run_process.h"
#include "tests/support/text_search.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <set>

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

// A node by its id, its serial or its name (each its own producer: one
// whose consumer left may stall); one that does not exist is a failure.
TEST_F(PipeWireTest, NodesAreFoundByIdSerialOrName)
{
    for (const char *way : {"id", "serial", "name"}) {
        const std::string name = node_name() + "-" + way;
        const auto producer = session().publish(name, "format=BGRx,width=64,height=36", 0x804020);
        ASSERT_NE(producer, nullptr);
        const test::NodeNumbers numbers = session().numbers_of(name);
        const std::string node = way == std::string("id")       ? numbers.id
                                 : way == std::string("serial") ? numbers.serial
                                                                : name;
        const test::ProcessResult result =
            test::run_process(grab({"--once", "--dry-run", "pipewire:" + node}), in_session());
        EXPECT_EQ(result.exit_status, 0) << way << " " << node << ": " << result.err;
        EXPECT_EQ(result.out, "804020 804020 804020 804020 804020\n") << way;
    }
    const test::ProcessResult missing =
        test::run_process(grab({"--once", "--dry-run", "pipewire:no-such-node"}), in_session());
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

// A node that offers only a layout ambx-grab cannot read (I420, planar) is
// said and ends the grab as a node that is gone does; with --keep-trying it
// is waited for instead, quietly, until a stop.
TEST_F(PipeWireTest, ANodeOfUnreadableLayoutsIsSaidAndEndsTheGrab)
{
    const auto producer =
        session().publish(node_name(), "format=I420,width=160,height=90", 0x3366cc);
    ASSERT_NE(producer, nullptr);
    const test::ProcessResult once =
        test::run_process(grab({"--once", "--dry-run", "pipewire:" + node_name()}), in_session());
    EXPECT_EQ(once.exit_status, 1) << once.err;
    EXPECT_NE(once.err.find("ambx-grab: PipeWire node " + node_name() +
                            " offers no picture layout ambx-grab can read"),
              std::string::npos)
        << once.err;
    EXPECT_EQ(once.out, "");

    if (std::string(PW_MON).empty()) GTEST_SKIP() << "pw-mon is not installed";
    const std::string waited = node_name() + "-waited";
    const auto second = session().publish(waited, "format=I420,width=160,height=90", 0x3366cc);
    ASSERT_NE(second, nullptr);
    // pw-mon says every link the session manager makes, and why each failed.
    test::ChildProcess links({"/bin/sh", "-c", "exec \"$0\" 1>&2", PW_MON}, in_session());
    test::ChildProcess grabber(grab({"--dry-run", "--keep-trying", "pipewire:" + waited}),
                               in_session());
    ASSERT_TRUE(grabber.wait_for_error("waiting for it to come back", 20s)) << grabber.err();
    // Two more tries turned away by the node, a second apart: the lines
    // above stay the only ones.
    std::optional<size_t> refusal = links.find_in_error("no more input formats", 0, 20s);
    for (int more = 0; more < 2 && refusal; ++more)
        refusal = links.find_in_error("no more input formats", *refusal + 1, 20s);
    EXPECT_TRUE(refusal) << links.err();
    grabber.signal(SIGTERM);
    EXPECT_EQ(grabber.wait_for_exit(20s), 0) << grabber.err();
    EXPECT_EQ(test::count_of(grabber.err(), "offers no picture layout"), 1u) << grabber.err();
    EXPECT_EQ(test::count_of(grabber.err(), "waiting for it to come back"), 1u) << grabber.err();
    EXPECT_EQ(grabber.err().find("following the picture again"), std::string::npos)
        << grabber.err();
}

// The portal: Debian 12's xdg-desktop-portal-wlr casts nothing from a
// compositor without a GPU (it insists on DMA-BUF), so a stand-in ScreenCast
// service on the session bus plays the portal, in front of a real node.
class PortalTest : public PipeWireTest {
  protected:
    void SetUp() override
    {
        PipeWireTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (std::string(PYTHON3).empty()) GTEST_SKIP() << "python3 is not installed";
        log_ = session().folder() + "/" + node_name() + ".log";
        node_file_ = session().folder() + "/" + node_name() + ".node";
        portal_ = std::make_unique<test::ChildProcess>(
            std::vector<std::string>{PYTHON3, SCREEN_CAST_PORTAL, node_file_, log_}, in_session());
        ASSERT_TRUE(portal_->wait_for_output("ready\n", 20s)) << portal_->err();
    }

    std::string asked() const { return read_file(log_); }

    // A new node for the portal to grant next, one per consumer.
    void grant_new_node()
    {
        const std::string name = node_name() + "-" + std::to_string(producers_.size());
        producers_.push_back(session().publish(name, "format=BGRx,width=320,height=180", 0x3366cc));
        ASSERT_NE(producers_.back(), nullptr);
        std::ofstream(node_file_) << session().numbers_of(name).id;
    }

    static std::string read_file(const std::string &path)
    {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::vector<std::unique_ptr<test::ChildProcess>> producers_;
    std::unique_ptr<test::ChildProcess> portal_;
    std::string log_;
    std::string node_file_;
};

// Asked once with a dialog, the next start brings the token back and the
// portal restores the cast without one; --portal-token keeps it elsewhere.
TEST_F(PortalTest, RestoreTokenIsKeptAndBroughtBack)
{
    const std::string kept = session().folder() + "/state/ambx/portal-token";
    const std::string colours = "3366CC 3366CC 3366CC 3366CC 3366CC\n";
    ASSERT_NO_FATAL_FAILURE(grant_new_node());
    test::ProcessResult first =
        test::run_process(grab({"--once", "--dry-run", "portal"}), in_session());
    EXPECT_EQ(first.exit_status, 0) << first.err;
    EXPECT_EQ(first.out, colours);
    EXPECT_NE(asked().find("SelectSources types=3 cursor_mode=1 persist_mode=2 "
                           "restore_token=none\nStart dialog\n"),
              std::string::npos)
        << asked();
    EXPECT_EQ(read_file(kept), "token-1\n");

    ASSERT_NO_FATAL_FAILURE(grant_new_node());
    test::ProcessResult second =
        test::run_process(grab({"--once", "--dry-run", "portal"}), in_session());
    EXPECT_EQ(second.exit_status, 0) << second.err;
    EXPECT_EQ(second.out, colours);
    EXPECT_NE(asked().find("restore_token=token-1\nStart restored\n"), std::string::npos)
        << asked();
    EXPECT_EQ(read_file(kept), "token-2\n");

    const std::string elsewhere = session().folder() + "/elsewhere/token";
    ASSERT_NO_FATAL_FAILURE(grant_new_node());
    test::ProcessResult own = test::run_process(
        grab({"--once", "--dry-run", "--portal-token", elsewhere, "portal"}), in_session());
    EXPECT_EQ(own.exit_status, 0) << own.err;
    EXPECT_EQ(read_file(elsewhere), "token-3\n");
    EXPECT_EQ(read_file(kept), "token-2\n");
}

// The user stops sharing: the portal closes the session while the picture
// is followed.
TEST_F(PortalTest, SessionClosedByThePortalEndsWithBlack)
{
    ASSERT_NO_FATAL_FAILURE(grant_new_node());
    test::ChildProcess grabber(grab({"--dry-run", "portal"}), in_session());
    ASSERT_TRUE(grabber.wait_for_output("3366CC", 20s)) << grabber.err();
    portal_->signal(SIGUSR1);
    const std::optional<int> status = grabber.wait_for_exit(20s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 1);
    EXPECT_NE(grabber.err().find("withdrawn by the screen cast portal"), std::string::npos)
        << grabber.err();
    const std::string out = grabber.out();
    EXPECT_EQ(out.substr(out.size() - black.size()), black);
}

// The portal's dialog ends without a cast, cancelled or closed (some
// backends answer that as a failure): without --keep-trying that ends the
// grab; with it (as the user unit runs it) ambx-grab stays and asks nothing
// more until it starts again, where it used to ask every second.
TEST_F(PortalTest, ARefusalInTheDialogIsNotAskedAgain)
{
    struct Case {
        const char *answer;
        const char *said;
    };
    const Case cases[] = {
        {"refuse 1", "ambx-grab: the screen cast was not allowed in the portal's dialog\n"},
        {"refuse 2", "ambx-grab: the screen cast portal did not start: "},
    };
    int starts = 0;
    for (const Case &c : cases) {
        std::ofstream(node_file_) << c.answer;
        const test::ProcessResult once =
            test::run_process(grab({"--once", "--dry-run", "portal"}), in_session());
        ++starts;
        EXPECT_EQ(once.exit_status, 1) << once.err;
        EXPECT_EQ(once.err.rfind(c.said, 0), 0u) << once.err;

        test::ChildProcess grabber(grab({"--dry-run", "--keep-trying", "portal"}), in_session());
        ASSERT_TRUE(grabber.wait_for_error("not asking again until ambx-grab starts again", 20s))
            << grabber.err();
        ++starts;
        ASSERT_TRUE(portal_->wait_for_output("start " + std::to_string(starts) + "\n", 20s));
        // Past the one second after which the dialog used to come back.
        EXPECT_FALSE(portal_->wait_for_output("start " + std::to_string(starts + 1) + "\n", 3s))
            << c.answer << "\n"
            << asked();
        grabber.signal(SIGTERM);
        EXPECT_EQ(grabber.wait_for_exit(20s), 0) << grabber.err();
        EXPECT_EQ(grabber.out(), "") << "nothing was shown, so nothing to turn black";
    }
}

TEST_F(PipeWireTest, NoPortalOnTheBusIsAFailure)
{
    const test::ProcessResult result =
        test::run_process(grab({"--once", "--dry-run", "portal"}), in_session());
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_NE(result.err.find("ambx-grab: no screen cast portal on the session bus"),
              std::string::npos)
        << result.err;
}

} // namespace
} // namespace ambx
