/*
 * Opens a modelled controller through the driver and checks what is sent, what is printed and what
 * the driver reports afterwards. Faults and scripted replies are set on the model before the open,
 * and they decide which way the handshake goes. The model records its USB events, which are
 * reduced to plain transfers that can be compared with a list. Printed text is captured and
 * compared in full, so the wording and order of the driver's messages count. The sequence counter
 * is shared with the driver, so tests that depend on its value set it before they open.
 */
#include "driver/ambx_internal.h"
#include "tests/support/open_controller.h"
#include "tests/support/read_timed_out.h"
#include "tests/support/scribbled_stack.h"
#include "tests/support/stdout_capture.h"

#include <gtest/gtest.h>
#include <usb.h>

#include <cerrno>
#include <optional>

namespace ambx {
namespace {

using HandshakeTest = test::PluggedController;
using OpenedHandshakeTest = test::OpenController;

// What the open prints after "Claiming interface 0" when the model answers
// as a controller does, and when every reply comes back empty.
const std::string answered_output = "success, received count=4, data length=1\n"
                                    "Received 4 bytes in response\n"
                                    "init done\n";
// A read of zero bytes prints an error line and still counts as a reply, so the line with the
// received count follows the error both times.
const std::string empty_replies_output = "Error reading data 0\n"
                                         "success, received count=0, data length=0\n"
                                         "Error reading data 0\n"
                                         "Received 0 bytes in response\n"
                                         "init done\n";

// The part of a UsbEvent that the handshake fixes, with a defaulted comparison so that whole lists
// can be compared at once.
struct Transfer {
    UsbCall call;
    int endpoint;
    int length;
    // Stays empty for reads, so the expected list does not depend on what the model answers.
    Bytes written;
    bool operator==(const Transfer &) const = default;
};

// Keeps the interrupt transfers in the order they happened and leaves out other calls, such as
// claiming the interface. The timeout is checked here because Transfer does not carry it.
std::vector<Transfer> transfers(const ControllerModel &controller)
{
    std::vector<Transfer> found;
    for (const UsbEvent &event : controller.events()) {
        if (event.call != UsbCall::interrupt_write && event.call != UsbCall::interrupt_read)
            continue;
        EXPECT_EQ(event.timeout_ms, AMBX_TIMEOUT_MS);
        found.push_back({event.call, event.endpoint, event.length,
                         event.call == UsbCall::interrupt_write ? event.bytes : Bytes{}});
    }
    return found;
}

TEST_F(HandshakeTest, OpenGreetsTheControllerAndAsksForItsDeviceCount)
{
    // The low four bits of the counter go into the upper half of the count request's first byte,
    // so 0x35 gives 0x51 and the 3 is dropped.
    sequence_counter = 0x35;
    test::StdoutCapture output;
    ASSERT_EQ(ambx_open(0), AMBX_OK);
    EXPECT_EQ(output.take(), "Claiming interface 0\n" + answered_output);
    // Both reads ahead of the first write empty the queues, so that the read after each write gets
    // the reply to that write.
    const std::vector<Transfer> expected = {
        {UsbCall::interrupt_read, 0x81, 32, {}},
        {UsbCall::interrupt_read, 0x83, 64, {}},
        {UsbCall::interrupt_write, 0x02, 1, {0x00}},
        {UsbCall::interrupt_read, 0x81, 64, {}},
        {UsbCall::interrupt_write, 0x02, 4, {0x51, 0xF0, 0x01, 0x00}},
        {UsbCall::interrupt_read, 0x81, 64, {}},
    };
    EXPECT_EQ(transfers(controller), expected);
}

TEST_F(HandshakeTest, FirstColourReportAfterOpenCarriesSequenceTwo)
{
    // The start report is a lone zero byte without a sequence number. The count request uses 1 and
    // leaves the counter at 2, which makes the colour report begin with 0x21.
    sequence_counter = 1;
    {
        test::StdoutCapture quiet;
        ASSERT_EQ(ambx_open(0), AMBX_OK);
    }
    EXPECT_EQ(sequence_counter, 2);
    controller.clear_events();
    ambx_set_light_color(0, 0, 0x000000);
    ASSERT_EQ(controller.writes().size(), 1u);
    EXPECT_EQ(controller.writes()[0].bytes.at(0), 0x21);
}

TEST_F(HandshakeTest, WhateverTheControllerAnswersTheOpenStands)
{
    struct Case {
        const char *name;
        ControllerFaults faults;
        // A std::nullopt lets that read time out. Requests beyond the end of the list get the
        // model's usual answer, which is why a row with only a start reply still prints 4 received
        // bytes.
        std::vector<std::optional<Bytes>> replies; // to the start report, then the count request
        std::string output;                        // after "Claiming interface 0\n"
        // 1 as soon as either request got a reply, even an empty one; 0 when neither did.
        int answered;
    };
    // The third byte of the start reply is its length byte. A reply of two bytes leaves it at
    // zero, and 0xFF is printed as -1 because it is taken as a signed char.
    const Case cases[] = {
        {"silent",
         {.silent = true},
         {},
         test::read_timed_out + "No response on start transactions\n" + test::read_timed_out,
         0},
        {"empty replies", {.empty_replies = true}, {}, empty_replies_output, 1},
        {"start reply too short for its length byte",
         {},
         {Bytes{0xAA, 0xBB}},
         "success, received count=2, data length=0\n"
         "Received 4 bytes in response\n"
         "init done\n",
         1},
        {"length byte read as signed",
         {},
         {Bytes{0x00, 0x00, 0xFF}},
         "success, received count=3, data length=-1\n"
         "Received 4 bytes in response\n"
         "init done\n",
         1},
        {"only the count request answered",
         {},
         {std::nullopt, Bytes(64, 0x01)},
         test::read_timed_out + "No response on start transactions\n"
                                "Received 64 bytes in response\n"
                                "init done\n",
         1},
        {"only the start report answered",
         {},
         {Bytes{0x00, 0x00, 0x01}, std::nullopt},
         "success, received count=3, data length=1\n" + test::read_timed_out,
         1},
        {"writes refused",
         {.write_error = -EPIPE},
         {},
         "Not all bytes sent\n"
         "No response on start transactions\n"
         "Not all bytes sent\n",
         0},
    };
    for (const Case &c : cases) {
        ControllerModel model;
        model.faults = c.faults;
        for (const std::optional<Bytes> &reply : c.replies) model.script_reply(reply);
        // Replaces the controller plugged in before. ambx_init has to come after it, so that index
        // 0 stands for this row's model when it is opened.
        usb_double::plug({{&model}});
        {
            test::StdoutCapture quiet;
            ambx_init();
        }
        test::StdoutCapture output;
        EXPECT_EQ(ambx_open(0), AMBX_OK) << c.name;
        EXPECT_EQ(output.take(), "Claiming interface 0\n" + c.output) << c.name;
        EXPECT_EQ(ambx_controller_status(0), 3) << c.name;
        EXPECT_EQ(ambx_handshake_answered(0), c.answered) << c.name;
        ambx_close(0);
        EXPECT_EQ(ambx_handshake_answered(0), 0) << c.name << ": closed";
    }
    // An index below zero is out of range, while 1 is a possible index with no controller behind
    // it, as each row plugs in just one.
    EXPECT_EQ(ambx_handshake_answered(-1), AMBX_ERR_INDEX);
    EXPECT_EQ(ambx_handshake_answered(1), AMBX_ERR_NOT_REGISTERED);
}

TEST_F(OpenedHandshakeTest, StaleReplyIsDrainedBeforeTheStartReport)
{
    // A device query whose reply nobody reads stays queued in the controller.
    char query[] = {0x11, 0x20, 0x01, 0x0F};
    ASSERT_EQ(usb_interrupt_write(handle(), AMBX_OUT_ENDPOINT, query, 4, AMBX_TIMEOUT_MS), 4);
    ambx_close(0);
    // Forgets the query and the close, so that the first write found below belongs to the second
    // open.
    controller.clear_events();
    test::StdoutCapture output;
    ASSERT_EQ(ambx_open(0), AMBX_OK);
    // The output of an ordinary open shows that the stale reply was not taken for the answer to
    // the start report.
    EXPECT_EQ(output.take(), "Claiming interface 0\n" + answered_output);
    const std::vector<UsbEvent> writes = controller.writes();
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes[0].bytes, Bytes{0x00});
}

// Before the handshake buffer was zeroed, a reply without a length byte
// printed whatever an earlier call had left on the stack.
TEST_F(OpenedHandshakeTest, ReplyWithoutLengthBytePrintsADefinedLength)
{
    controller.faults.empty_replies = true;
    test::StdoutCapture output;
    // Must stay right before the call under test, as a call in between could overwrite the stack
    // again. A length byte left unset would then print as 85, which is 0x55.
    test::scribble_stack(0x55);
    EXPECT_EQ(ambx_start_transactions(handle()), AMBX_OK);
    EXPECT_EQ(output.take(), empty_replies_output);
}

} // namespace
} // namespace ambx
