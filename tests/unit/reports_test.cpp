/*
 * Checks the exact bytes that the driver sends and how it reports failed transfers. Each report
 * starts with a header from ambx_next_header, which combines the global sequence_counter with the
 * kind of report. That counter carries over from test to test, so a test either sets it or reads
 * it before sending. The ReportsTest cases work on a controller that is already open at index 0,
 * whose model records transfers and can be told to fail them.
 */
#include "driver/ambx_internal.h"
#include "tests/support/open_controller.h"
#include "tests/support/read_timed_out.h"
#include "tests/support/stdout_capture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace ambx {
namespace {

using ReportsTest = test::OpenController;

uint8_t sequence_of(uint8_t header) { return header >> 4; }

TEST(HeaderTest, SequenceNumbersRollThroughSixteenValuesAcrossTheEightBitWrap)
{
    uint8_t previous = sequence_of(ambx_next_header(1));
    // 600 headers take the 8-bit counter past 255 at least twice. 256 is a multiple of 16, so the
    // wrap causes no jump in the 4-bit sequence: 15 is followed by 0 there as well.
    for (int i = 0; i < 600; ++i) {
        const uint8_t header = ambx_next_header(1);
        EXPECT_EQ(header & 0x0F, 1);
        EXPECT_EQ(sequence_of(header), (previous + 1) & 0x0F) << "header " << i;
        previous = sequence_of(header);
    }
}

TEST(HeaderTest, HeaderIsSequenceAboveKind)
{
    // The header uses the counter's low four bits before adding one: 0x2F gives F in the upper
    // half and leaves 0x30, whose low half 0 makes the next header 0x02.
    sequence_counter = 0x2F;
    EXPECT_EQ(ambx_next_header(1), 0xF1);
    EXPECT_EQ(sequence_counter, 0x30);
    EXPECT_EQ(ambx_next_header(2), 0x02);
    sequence_counter = 0xFF;
    EXPECT_EQ(ambx_next_header(1), 0xF1);
    EXPECT_EQ(sequence_counter, 0x00);
    EXPECT_EQ(ambx_next_header(1), 0x01);
}

TEST(ColourEncodingTest, RedFirstAndTopByteIgnored)
{
    unsigned char bytes[3];
    EXPECT_EQ(ambx_put_color(bytes, 0xAB123456), 3);
    EXPECT_EQ(bytes[0], 0x12);
    EXPECT_EQ(bytes[1], 0x34);
    EXPECT_EQ(bytes[2], 0x56);
}

TEST_F(ReportsTest, ColourReportBytes)
{
    struct Case {
        int address;
        uint32_t colour;
        Bytes tail; // bytes 1..5
    };
    // Only the low four bits of the address are sent, in the upper half of byte 1: 18 is 0x12 and
    // gives the same 0x2B as address 2. The top byte of the colour is dropped in the same way.
    const Case cases[] = {
        {2, 0xFF8000, {0x2B, 0x03, 0xFF, 0x80, 0x00}},
        {2, 0xFFFF8000, {0x2B, 0x03, 0xFF, 0x80, 0x00}},
        {18, 0x010203, {0x2B, 0x03, 0x01, 0x02, 0x03}},
        {0, 0, {0x0B, 0x03, 0x00, 0x00, 0x00}},
        {15, 0xFFFFFF, {0xFB, 0x03, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case &c : cases) {
        controller.clear_events();
        // Read before the call, because sending moves the counter on.
        const uint8_t sequence = sequence_counter & 0x0F;
        EXPECT_EQ(ambx_set_light_color(0, c.address, c.colour), 6);
        const std::vector<UsbEvent> writes = controller.writes();
        ASSERT_EQ(writes.size(), 1u);
        Bytes expected{static_cast<uint8_t>(sequence << 4 | 1)};
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(writes[0].bytes, expected) << "address " << c.address;
        EXPECT_EQ(writes[0].endpoint, AMBX_OUT_ENDPOINT);
        EXPECT_EQ(writes[0].timeout_ms, AMBX_TIMEOUT_MS);
    }
}

TEST_F(ReportsTest, ColourReportPassesWriteFailuresOnUnchanged)
{
    controller.faults.write_error = -EPIPE;
    EXPECT_EQ(ambx_set_light_color(0, 1, 0xFFFFFF), -EPIPE);
    // Assigning the whole struct also clears the write error set above. Two of the 6 bytes are
    // held back, and the caller gets the 4 as they are.
    controller.faults = {.short_write = 2};
    EXPECT_EQ(ambx_set_light_color(0, 1, 0xFFFFFF), 4);
}

TEST_F(ReportsTest, ClosedControllerSendsNothingAndKeepsTheSequence)
{
    ambx_close(0);
    controller.clear_events();
    const uint8_t before = sequence_counter;
    EXPECT_EQ(ambx_set_light_color(0, 1, 0xFFFFFF), AMBX_ERR_NOT_OPEN);
    EXPECT_EQ(ambx_set_light_color(7, 1, 0xFFFFFF), AMBX_ERR_NOT_OPEN);
    // A refused report uses up no sequence number, so the next one sent follows the last without a
    // gap.
    EXPECT_EQ(sequence_counter, before);
    EXPECT_TRUE(controller.events().empty());
}

TEST_F(ReportsTest, TransactWritesThenReadsTheReply)
{
    const unsigned char request[] = {0x11, 0x00, 0x01, 0x0F};
    unsigned char reply[AMBX_REPLY_CAPACITY];
    int length = sizeof reply;
    test::StdoutCapture output;
    EXPECT_EQ(ambx_transact(handle(), request, 4, reply, &length), 1);
    EXPECT_EQ(output.take(), "");
    EXPECT_EQ(length, 4);
    const std::vector<UsbEvent> events = controller.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].call, UsbCall::interrupt_read);
    EXPECT_EQ(events[1].endpoint, AMBX_IN_ENDPOINT);
    EXPECT_EQ(events[1].length, AMBX_REPLY_CAPACITY);
    EXPECT_EQ(events[1].timeout_ms, AMBX_TIMEOUT_MS);
}

TEST_F(ReportsTest, TransactFailures)
{
    struct Case {
        const char *name;
        ControllerFaults faults;
        int result;
        int length_after; // 99: left as it was
        std::string output;
        size_t transfers;
    };
    // One transfer means that the exchange ended after the write, without waiting for a reply that
    // cannot come. An empty reply still returns 1 although it prints an error, so a caller has to
    // look at the length too.
    const Case cases[] = {
        {"short write", {.short_write = 1}, 0, 99, "Not all bytes sent\n", 1},
        {"failed write", {.write_error = -EIO}, 0, 99, "Not all bytes sent\n", 1},
        {"no reply", {.silent = true}, 0, 99, test::read_timed_out, 2},
        {"empty reply", {.empty_replies = true}, 1, 0, "Error reading data 0\n", 2},
    };
    for (const Case &c : cases) {
        controller.faults = c.faults;
        controller.clear_events();
        const unsigned char request[] = {0x11, 0x00, 0x01, 0x0F};
        unsigned char reply[AMBX_REPLY_CAPACITY];
        // A value that no case produces, so an untouched length can be told from one set to 0.
        int length = 99;
        test::StdoutCapture output;
        EXPECT_EQ(ambx_transact(handle(), request, 4, reply, &length), c.result) << c.name;
        EXPECT_EQ(output.take(), c.output) << c.name;
        EXPECT_EQ(length, c.length_after) << c.name;
        EXPECT_EQ(controller.events().size(), c.transfers) << c.name;
    }
}

} // namespace
} // namespace ambx
