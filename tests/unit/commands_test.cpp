/*
 * Checks the exact bytes that the driver's command calls put on USB, and what they return when a
 * command is too long, a write fails, or the controller is silent or closed. The fixture's
 * controller records each transfer and plays the faults and replies a test sets. A report's header
 * byte holds the low four bits of the shared sequence_counter above the four-bit kind. That
 * counter moves on with each report handed to USB, even if the write fails, and stays put when a
 * call is refused, so the cases in the table depend on their order.
 */
#include "driver/ambx_internal.h"
#include "tests/support/open_controller.h"
#include "tests/support/read_timed_out.h"
#include "tests/support/stdout_capture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>

namespace ambx {
namespace {

using CommandsTest = test::OpenController;

// Colour number n is 0x010203 times n, so each one is different. The bytes don't carry into each
// other at the counts used here: the largest component is 3 * 21 = 63.
std::vector<uint32_t> colours(int count)
{
    std::vector<uint32_t> result;
    for (int i = 0; i < count; ++i) result.push_back(0x010203u * static_cast<uint32_t>(i + 1));
    return result;
}

// The same colours as they must appear in a report, red first. The pattern has to stay in step
// with colours().
Bytes colour_bytes(int count)
{
    Bytes result;
    for (int i = 1; i <= count; ++i)
        result.insert(result.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(2 * i),
                                     static_cast<uint8_t>(3 * i)});
    return result;
}

Bytes concat(Bytes head, const Bytes &tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// Counts up from 0xA0, so a byte that is lost or moved shows in the comparison.
Bytes request_bytes(int count)
{
    Bytes result(static_cast<size_t>(count));
    for (size_t i = 0; i < result.size(); ++i) result[i] = static_cast<uint8_t>(0xA0 + i);
    return result;
}

// The length is narrowed to eight bits, so a list of more than 255 bytes would arrive with a wrong
// length; the longest used here is 62.
int request(int address, uint8_t command, const Bytes &bytes)
{
    return ambx_request(0, address, command, bytes.data(), static_cast<uint8_t>(bytes.size()));
}

int sequence(int address, int16_t prefix, int count)
{
    const std::vector<uint32_t> list = colours(count);
    return ambx_set_color_sequence(0, address, prefix, list.data(), count);
}

struct CommandCase {
    const char *name;
    // Kept as a function so that the call runs only after its faults are set and its output is
    // being captured.
    std::function<int()> call;
    int result;
    std::optional<Bytes>
        written; // everything after the header byte; nullopt: refused, nothing sent
    uint8_t kind = 1;
    ControllerFaults faults{};
    const char *output = "";
};

// The cases run in order on one controller: a refused command must leave the
// sequence number to the report after it.
TEST_F(CommandsTest, ReportBytesLimitsAndResults)
{
    // The first byte after the header is the address above the code: address 3 with code 5 gives
    // 0x35. In a sequence the next byte grows by 3 for each colour, from 0x42 with none to 0x7E
    // with twenty, and the prefix follows high byte first. Sequence and command calls return the
    // report length, so twenty colours give 1 + 4 + 60 = 65, or the negative error of a failed
    // write. A request returns 1 with a reply and 0 without one, whether the write or the read
    // failed.
    const CommandCase cases[] = {
        {"sequence without colours", [] { return sequence(2, 0x1234, 0); }, 5,
         Bytes{0x2B, 0x42, 0x12, 0x34}},
        {"sequence of twenty colours", [] { return sequence(4, -2, 20); }, 65,
         concat({0x4B, 0x7E, 0xFF, 0xFE}, colour_bytes(20))},
        {"sequence of twenty-one colours", [] { return sequence(4, 0, 21); }, AMBX_ERR_TOO_LONG,
         std::nullopt},
        {"sequence of one colour", [] { return sequence(1, 1, 1); }, 8,
         Bytes{0x1B, 0x45, 0x00, 0x01, 0x01, 0x02, 0x03}},
        {"command with the caller's kind and code",
         [] { return ambx_send_command(0, 3, 0x7F, 2, 5); }, 4, Bytes{0x35, 0x01, 0x7F}, 2},
        {"request of sixty-one bytes", [] { return request(7, 0x9, request_bytes(61)); }, 1,
         concat({0x79}, request_bytes(61))},
        {"request of sixty-two bytes", [] { return request(7, 0x9, request_bytes(62)); },
         AMBX_ERR_TOO_LONG, std::nullopt},
        {"request to a silent controller",
         [] {
             return request(1, 0x2, {0x01, 0x0F});
         },
         0,
         Bytes{0x12, 0x01, 0x0F},
         1,
         {.silent = true},
         test::read_timed_out.c_str()},
        {"request with a failed write",
         [] {
             return request(1, 0x2, {0x01, 0x0F});
         },
         0,
         Bytes{0x12, 0x01, 0x0F},
         1,
         {.write_error = -EIO},
         "Not all bytes sent\n"},
        {"command with a failed write",
         [] { return ambx_send_command(0, 1, 0, 1, 0xC); },
         -EPIPE,
         Bytes{0x1C, 0x01, 0x00},
         1,
         {.write_error = -EPIPE}},
        {"sequence with a failed write",
         [] { return sequence(0, 0, 0); },
         -EPIPE,
         Bytes{0x0B, 0x42, 0x00, 0x00},
         1,
         {.write_error = -EPIPE}},
    };
    // The counter is shared by the whole process and may stand anywhere by now, so the expected
    // numbers start from its present value.
    uint8_t next_sequence = sequence_counter & 0x0F;
    for (const CommandCase &c : cases) {
        // Assigned for each case, so a case that names no faults also clears those of the case
        // before.
        controller.faults = c.faults;
        controller.clear_events();
        test::StdoutCapture output;
        EXPECT_EQ(c.call(), c.result) << c.name;
        EXPECT_EQ(output.take(), c.output) << c.name;

        const std::vector<UsbEvent> writes = controller.writes();
        if (!c.written) {
            // A refused call must not even start a transfer. The `continue` skips the step at the
            // end of the loop, so the next report is expected to carry the number this one did not
            // use.
            EXPECT_TRUE(controller.events().empty()) << c.name;
            continue;
        }
        // Must stop the test on failure, since writes[0] is read below.
        ASSERT_EQ(writes.size(), 1u) << c.name;
        // Sequence number 15 with kind 1 gives the header 0xF1.
        const Bytes expected =
            concat({static_cast<uint8_t>(next_sequence << 4 | c.kind)}, *c.written);
        EXPECT_EQ(writes[0].bytes, expected) << c.name;
        EXPECT_EQ(writes[0].endpoint, AMBX_OUT_ENDPOINT) << c.name;
        EXPECT_EQ(writes[0].timeout_ms, AMBX_TIMEOUT_MS) << c.name;
        // Wraps from 15 to 0, as only four bits fit into the header.
        next_sequence = (next_sequence + 1) & 0x0F;
    }
}

TEST_F(CommandsTest, RequestOffersTheWholeReplyCapacity)
{
    EXPECT_EQ(request(7, 0x9, request_bytes(61)), 1);
    const std::vector<UsbEvent> events = controller.events();
    ASSERT_EQ(events.size(), 2u);
    // 63 is the header, the byte with address and code, and the 61 bytes of the longest request
    // accepted.
    EXPECT_EQ(events[0].length, 63);
    EXPECT_EQ(events[1].call, UsbCall::interrupt_read);
    EXPECT_EQ(events[1].endpoint, AMBX_IN_ENDPOINT);
    // The read offers the full capacity however long the request was.
    EXPECT_EQ(events[1].length, AMBX_REPLY_CAPACITY);
}

TEST_F(CommandsTest, RequestReplyHandsTheReplyBack)
{
    // `capacity` goes in through the length argument and `length` is what must be there
    // afterwards, as the call uses one variable for both.
    struct Case {
        const char *name;
        std::optional<Bytes> reply;
        int capacity;
        int result;
        int length; // after the call
    };
    // A reply of no bytes still counts as a reply: result 1, length 0. Five bytes offered to a
    // buffer of three are a failure, not a shortened reply, and the length stays 3, just as it
    // stays when no reply comes.
    const Case cases[] = {
        {"a reply", Bytes{0x00, 0x21, 0x02, 0xAB, 0xCD}, AMBX_REPLY_CAPACITY, 1, 5},
        {"an empty reply", Bytes{}, AMBX_REPLY_CAPACITY, 1, 0},
        {"no reply: the length stays", std::nullopt, AMBX_REPLY_CAPACITY, 0, AMBX_REPLY_CAPACITY},
        {"a reply larger than the capacity", Bytes{0x00, 0x21, 0x02, 0xAB, 0xCD}, 3, 0, 3},
    };
    for (const Case &c : cases) {
        controller.clear_events();
        controller.script_reply(c.reply);
        const Bytes sent = request_bytes(3);
        // The buffer is filled with 0xEE, a value that is in none of the replies, so bytes that
        // were not written can't pass for received ones.
        Bytes reply(AMBX_REPLY_CAPACITY, 0xEE);
        int length = c.capacity;
        int result = 0;
        {
            // Holds back what the driver prints when a read fails. The block ends the capture
            // before the checks run.
            test::StdoutCapture quiet;
            result = ambx_request_reply(0, 7, 0x9, sent.data(), 3, reply.data(), &length);
        }
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(length, c.length) << c.name;
        if (c.reply && c.result == 1) {
            EXPECT_EQ(Bytes(reply.begin(), reply.begin() + length),
                      Bytes(c.reply->begin(), c.reply->begin() + length))
                << c.name;
        }
        const std::vector<UsbEvent> events = controller.events();
        ASSERT_EQ(events.size(), 2u) << c.name;
        // The header byte is skipped because its sequence number changes from case to case.
        EXPECT_EQ(Bytes(events[0].bytes.begin() + 1, events[0].bytes.end()), concat({0x79}, sent))
            << c.name;
        // The read must be offered the caller's capacity and not a fixed size, or the case with 3
        // bytes could overrun the caller's buffer.
        EXPECT_EQ(events[1].length, c.capacity) << c.name;
    }
}

TEST_F(CommandsTest, ClosedControllerRefusesEveryCommandAndKeepsTheSequence)
{
    ambx_close(0);
    controller.clear_events();
    // Taken after the close, so reports that closing itself may send are not counted.
    const uint8_t before = sequence_counter;
    const uint32_t colour = 0xFFFFFF;
    const unsigned char byte = 0x01;
    EXPECT_EQ(ambx_set_color_sequence(0, 1, 0, &colour, 1), AMBX_ERR_NOT_OPEN);
    // Twenty-one colours would be too long on an open controller, so this shows that the open
    // check comes before the length check. It also means the single `colour` is not read past its
    // end.
    EXPECT_EQ(ambx_set_color_sequence(0, 1, 0, &colour, 21), AMBX_ERR_NOT_OPEN);
    EXPECT_EQ(ambx_send_command(0, 1, 0x7F, 2, 5), AMBX_ERR_NOT_OPEN);
    EXPECT_EQ(ambx_request(0, 1, 2, &byte, 1), AMBX_ERR_NOT_OPEN);
    // The same order of checks for a request that is one byte too long, on a controller this test
    // has not opened.
    EXPECT_EQ(ambx_request(5, 1, 2, &byte, 62), AMBX_ERR_NOT_OPEN);
    unsigned char reply[AMBX_REPLY_CAPACITY];
    int length = AMBX_REPLY_CAPACITY;
    EXPECT_EQ(ambx_request_reply(0, 1, 2, &byte, 1, reply, &length), AMBX_ERR_NOT_OPEN);
    EXPECT_EQ(sequence_counter, before);
    EXPECT_TRUE(controller.events().empty());
}

} // namespace
} // namespace ambx
