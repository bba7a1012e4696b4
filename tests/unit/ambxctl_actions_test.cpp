// ambxctl's actions against the controller model, for what the emulated
// controller cannot easily show: the order of identify, and every failure path.
#include "tools/ambxctl/actions.h"
#include "tests/support/colour_report.h"
#include "tests/support/stdout_capture.h"
#include "testing/usb_double/usb_double.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

namespace ambx::ctl {
namespace {

struct Outcome {
    ExitStatus status;
    std::string out;
    std::string err;
};

// Each test starts with one model plugged in as controller 0. Tests with tables of devices plug in
// a model of their own for each case, and TearDown leaves the double without controllers for the
// next test.
class AmbxctlActionsTest : public testing::Test {
  protected:
    void SetUp() override { usb_double::plug({{&controller}}); }
    void TearDown() override { usb_double::plug({}); }

    // Calls the action in this process with both streams captured, so that status and exact text
    // can be checked together. GoogleTest allows one capture of a stream at a time, so these calls
    // must not nest.
    Outcome run_quickly(const Invocation &invocation)
    {
        test::StdoutCapture out;
        testing::internal::CaptureStderr();
        const ExitStatus status = run(invocation, std::chrono::milliseconds(0));
        std::string err = testing::internal::GetCapturedStderr();
        return {status, out.take(), err};
    }

    std::vector<test::LightColour> lights_told() const
    {
        // The prefix is needed: inside the class the bare name finds this member instead of the
        // free function.
        return test::lights_told(test::colour_reports(controller.writes()));
    }

    // The controller takes on `faults` once the start handshake's last reply
    // is read, so that the open stands and the command meets them.
    void fault_after_handshake(const ControllerFaults &faults)
    {
        // The count lives in the closure, so each call of fault_after_handshake begins again at 0.
        // The handshake writes twice, the start report and the device count request, so a read
        // seen while the count is 2 is for the second reply. Faults set earlier would strike the
        // open itself.
        controller.on_event = [this, faults, writes = 0](const UsbEvent &event) mutable {
            if (event.call == UsbCall::interrupt_write) ++writes;
            if (writes == 2 && event.call == UsbCall::interrupt_read) controller.faults = faults;
        };
    }

    ControllerModel controller;
};

TEST_F(AmbxctlActionsTest, OffBlacksOutTheDaemonsFiveLightsAndCloses)
{
    const Outcome outcome = run_quickly({.action = Action::off});
    EXPECT_EQ(outcome.status, exit_done);
    EXPECT_EQ(outcome.err, "");
    // Each pair is an address and a colour, 0 being black; addresses 0 to 4 must be told once
    // each, in this order.
    const std::vector<test::LightColour> expected{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}};
    EXPECT_EQ(lights_told(), expected);
    EXPECT_EQ(controller.events().back().call, UsbCall::close);
}

TEST_F(AmbxctlActionsTest, IdentifyLightsOneAddressAtATimeAndNamesIt)
{
    const Outcome outcome = run_quickly({.action = Action::identify});
    EXPECT_EQ(outcome.status, exit_done);
    // Five blacks come first, then white and black for each address in turn, 5 + 5 * 2 = 15 in
    // all, so no two lights are on together.
    std::vector<test::LightColour> expected{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}};
    for (int address = 0; address < 5; ++address)
        expected.insert(expected.end(), {{address, 0xFFFFFF}, {address, 0}});
    EXPECT_EQ(lights_told(), expected);
    // The model reports the light, the fan and the rumbler at addresses 0 to 2.
    EXPECT_EQ(outcome.out, "light address 0 (left)\n"
                           "light address 1 (middle)\n"
                           "light address 2 (right)\n"
                           "light address 3\n"
                           "light address 4\n");
    // Beside the history above, the model's final state: all 16 lights are dark.
    EXPECT_EQ(controller.lights(), (std::array<uint32_t, 16>{}));
}

TEST_F(AmbxctlActionsTest, InfoTabulatesEachDeviceAsTheDriverReadIt)
{
    struct Case {
        const char *name;
        std::vector<EmulatedDevice> devices;
        std::string table;
    };
    // A device begins with its type and position codes: 2 and 1 come out as Fan and Left, while 5
    // and 0 have no name and come out as Unknown. The third case has a description that looks like
    // the driver's own lines, yet type and position must still follow the codes.
    const Case cases[] = {
        {"light, fan and rumbler", default_devices(),
         "controller 0: 3 devices\n"
         "device  type     position description\n"
         "0       Light    Left     Left wall washer light\n"
         "1       Fan      Middle   Fan\n"
         "2       Rumbler  Right    Rumbler\n"},
        {"codes the driver does not know",
         {{5, 0, "", false}},
         "controller 0: 1 device\n"
         "device  type     position description\n"
         "0       Unknown  Unknown  \n"},
        {"a description that mimics the driver's lines",
         {{2, 1, "x\nReported position: Right\nReported type: Light", true}},
         "controller 0: 1 device\n"
         "device  type     position description\n"
         "0       Fan      Left     x\nReported position: Right\nReported type: Light\n"},
        {"no devices", {}, "controller 0: 0 devices\n"},
    };
    for (const Case &c : cases) {
        // Each case runs without and with -v, 4 * 2 = 8 runs, each on a new model.
        for (const bool verbose : {false, true}) {
            ControllerModel model(c.devices);
            usb_double::plug({{&model}});
            const Outcome outcome = run_quickly({.action = Action::info, .verbose = verbose});
            EXPECT_EQ(outcome.status, exit_done) << c.name;
            EXPECT_EQ(outcome.err, "") << c.name;
            if (!verbose) {
                EXPECT_EQ(outcome.out, c.table) << c.name;
                continue;
            }
            // With -v the driver's own lines come through, ahead of the table.
            ASSERT_GE(outcome.out.size(), c.table.size()) << c.name;
            // The table must be the tail of the output; the size check before this keeps the
            // unsigned subtraction from wrapping.
            const size_t table_start = outcome.out.size() - c.table.size();
            EXPECT_EQ(outcome.out.substr(table_start), c.table) << c.name;
            // A missing line fails as well, since find then returns npos, which is larger than
            // table_start.
            for (const EmulatedDevice &device : c.devices)
                EXPECT_LT(outcome.out.find("Description: " + device.description + "\n"),
                          table_start)
                    << c.name;
        }
    }
}

TEST_F(AmbxctlActionsTest, InfoAndListInJson)
{
    struct Case {
        const char *name;
        std::vector<EmulatedDevice> devices;
        Invocation invocation;
        std::string out;
    };
    const Case cases[] = {
        {"info",
         default_devices(),
         {.action = Action::info, .json = true},
         "{\"controller\": 0, \"device_count\": 3, \"devices\": ["
         "{\"number\": 0, \"type\": \"light\", \"position\": \"left\", "
         "\"description\": \"Left wall washer light\"}, "
         "{\"number\": 1, \"type\": \"fan\", \"position\": \"middle\", \"description\": \"Fan\"}, "
         "{\"number\": 2, \"type\": \"rumbler\", \"position\": \"right\", "
         "\"description\": \"Rumbler\"}]}\n"},
        {"unknown codes and bytes that need escaping",
         {{5, 0, "\"q\"\\\n\xE9", false}},
         {.action = Action::info, .json = true},
         "{\"controller\": 0, \"device_count\": 1, \"devices\": ["
         "{\"number\": 0, \"type\": \"unknown\", \"position\": \"unknown\", "
         "\"description\": \"\\\"q\\\"\\\\\\u000a\\u00e9\"}]}\n"},
        {"no devices",
         {},
         {.action = Action::info, .json = true},
         "{\"controller\": 0, \"device_count\": 0, \"devices\": []}\n"},
        {"list",
         default_devices(),
         {.action = Action::list, .json = true},
         "{\"controllers\": [{\"index\": 0, \"open\": false}]}\n"},
    };
    for (const Case &c : cases) {
        ControllerModel model(c.devices);
        usb_double::plug({{&model}});
        const Outcome outcome = run_quickly(c.invocation);
        EXPECT_EQ(outcome.status, exit_done) << c.name;
        EXPECT_EQ(outcome.err, "") << c.name;
        EXPECT_EQ(outcome.out, c.out) << c.name;
    }
}

TEST_F(AmbxctlActionsTest, RequestPrintsTheReply)
{
    struct Case {
        std::optional<Bytes> reply;
        std::string out;
    };
    // An empty reply is still a reply: the action succeeds and prints none. Silence counts as a
    // failure instead, as DriverFailuresNameTheResultCode checks.
    for (const Case &c : {Case{Bytes{0x21, 0x79, 0x01, 0xAB}, "reply: 0x21 0x79 0x01 0xAB\n"},
                          Case{Bytes{}, "reply: none\n"}}) {
        // Replies are used in the order scripted, so the two for the open must come before the one
        // under test, in each round anew.
        controller.script_reply(Bytes{0x00, 0x00, 0x01}); // the start report
        controller.script_reply(Bytes{0x00, 0x00, 0x01}); // the device count request
        controller.script_reply(c.reply);
        const Outcome outcome =
            run_quickly({.action = Action::request, .address = 7, .code = 9, .bytes = {0x01}});
        EXPECT_EQ(outcome.status, exit_done) << c.out << outcome.err;
        EXPECT_EQ(outcome.out, c.out);
    }
}

TEST_F(AmbxctlActionsTest, DriverFailuresNameTheResultCode)
{
    struct Case {
        const char *name;
        Invocation invocation;
        ControllerFaults faults;
        std::string err;
        bool from_the_open = false; // else the faults start once the handshake is over
    };
    // The number in brackets is the driver's result, for a failed transfer the negative errno,
    // such as -32 for EPIPE. short_write is how many bytes go missing: 6 of 6 leave 0 sent, 1 of 8
    // leaves 7. The length 256 + 2 would wrap to 2 in a single byte, so that case shows that the
    // full length is checked. The same silence gives one message during the open and another after
    // it.
    const Case cases[] = {
        {"unregistered controller",
         {.action = Action::off, .controller = 3},
         {},
         "ambxctl: controller 3: no controller registered (-2)\n",
         true},
        {"configuration refused",
         {.action = Action::set},
         {.configuration_refused = true},
         "ambxctl: controller 0: controller could not be configured (-8)\n",
         true},
        {"silent from the start",
         {.action = Action::off},
         {.silent = true},
         "ambxctl: controller 0 does not answer: its start handshake got no reply\n",
         true},
        {"colour write failed",
         {.action = Action::set, .address = 2},
         {.write_error = -EPIPE},
         "ambxctl: controller 0: light address 2: USB transfer failed (-32)\n"},
        {"colour write stalled",
         {.action = Action::set, .address = 2},
         {.short_write = 6},
         "ambxctl: controller 0: light address 2: 0 of 6 bytes sent (0)\n"},
        {"sequence written short",
         {.action = Action::sequence, .colours = {0xFFFFFF}},
         {.short_write = 1},
         "ambxctl: controller 0: sequence: 7 of 8 bytes sent (7)\n"},
        {"off stops at the first failure",
         {.action = Action::off},
         {.write_error = -ENODEV},
         "ambxctl: controller 0: light address 0: USB transfer failed (-19)\n"},
        {"sequence too long",
         {.action = Action::sequence, .colours = std::vector<uint32_t>(21)},
         {},
         "ambxctl: controller 0: sequence: payload too long for one report (-9)\n"},
        {"command write failed",
         {.action = Action::command},
         {.write_error = -EIO},
         "ambxctl: controller 0: command: USB transfer failed (-5)\n"},
        {"request too long",
         {.action = Action::request, .bytes = std::vector<unsigned char>(62)},
         {},
         "ambxctl: controller 0: request: payload too long for one report (-9)\n"},
        {"request longer than its count byte",
         {.action = Action::request, .bytes = std::vector<unsigned char>(256 + 2)},
         {},
         "ambxctl: controller 0: request: payload too long for one report (-9)\n"},
        {"request without reply",
         {.action = Action::request, .bytes = {0x01, 0x0F}},
         {.silent = true},
         "ambxctl: controller 0: request: exchange failed (0)\n"},
    };
    for (const Case &c : cases) {
        // All cases share this controller, so faults left by the case before are cleared first.
        controller.faults = c.from_the_open ? c.faults : ControllerFaults{};
        // Only this branch replaces the handler, so one set by an earlier case stays on the
        // controller. The cases that fail from the open stand first in the table, before a handler
        // is set.
        if (!c.from_the_open) fault_after_handshake(c.faults);
        controller.clear_events();
        const Outcome outcome = run_quickly(c.invocation);
        EXPECT_EQ(outcome.status, exit_driver_failed) << c.name;
        // The whole text is compared, so off going on to address 1 after its failure would add a
        // line and fail here.
        EXPECT_EQ(outcome.err, c.err) << c.name;
        const std::vector<UsbEvent> events = controller.events();
        // A controller that was never opened may leave no events; otherwise close must come last,
        // although the command failed.
        EXPECT_TRUE(events.empty() || events.back().call == UsbCall::close) << c.name;
    }
}

} // namespace
} // namespace ambx::ctl
