/*
 * Runs the driver's device queries against a controller model and checks the requests sent, the
 * text printed and the records handed out. A typical test queues replies with script_reply, calls
 * one entry, then looks at controller.writes() and the captured stdout; std::nullopt queues a
 * reply that never comes. Where a test queues nothing, the model answers by itself and describes
 * three devices. Queued replies are taken in the order the driver asks: the count first, then the
 * block parts of each device. Loops call clear_events per case so that one case's requests are not
 * counted in the next.
 */
#include "driver/ambx_internal.h"
#include "tests/support/open_controller.h"
#include "tests/support/read_timed_out.h"
#include "tests/support/scribbled_stack.h"
#include "tests/support/stdout_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

namespace ambx {
namespace {

using DeviceQueriesTest = test::OpenController;

// A count reply: two bytes the driver never looks at, then `payload`.
Bytes count_reply(const Bytes &payload)
{
    // The first payload byte says how many value bytes follow. count_reply({2, 0x01, 0x02})
    // becomes 00 F0 02 01 02, which the driver reads as 258.
    Bytes reply{0x00, 0xF0};
    reply.insert(reply.end(), payload.begin(), payload.end());
    return reply;
}

// A block read reply carrying `data`, with the length byte it announces.
Bytes part_reply(const Bytes &data, int length_byte)
{
    // The length byte sits at index 2 and the data starts at index 5. It is a separate argument so
    // that a test can announce more or less than the reply holds.
    Bytes reply{0x00, 0x01, static_cast<uint8_t>(length_byte), 0x00, 0x00};
    reply.insert(reply.end(), data.begin(), data.end());
    return reply;
}
// The length byte counts two bytes more than the data: 59 data bytes are announced as 61, or 0x3D.
Bytes part_reply(const Bytes &data) { return part_reply(data, static_cast<int>(data.size()) + 2); }

// One part of an info block, 59 bytes unless `size` says otherwise.
Bytes block(uint8_t mark, uint8_t position, uint8_t type, const std::string &description,
            size_t size = 59)
{
    // Offsets the tests below rely on: the mark at 1, the position code at 23, the description
    // length at 47 and its text from 48. A smaller `size` cuts the block without adjusting the
    // length: 52 bytes leave four characters of text.
    return info_block(mark, position, type, description, size);
}

// Picks block reads out of all the writes by their size and the low half of byte 1. Count requests
// and device queries are four bytes long, so they drop out here.
std::vector<UsbEvent> block_reads(const ControllerModel &controller)
{
    std::vector<UsbEvent> found;
    for (const UsbEvent &event : controller.writes())
        if (event.bytes.size() == 6 && (event.bytes[1] & 0x0F) == 0x1) found.push_back(event);
    return found;
}

// The block reads that start a device's block: one per device requested.
std::vector<UsbEvent> first_part_reads(const ControllerModel &controller)
{
    // Byte 4 holds the offset asked for: 0x00 in a first part, 0x3B in the second. Counting the
    // zeros therefore counts devices, whether or not their blocks needed a second read.
    std::vector<UsbEvent> found;
    for (const UsbEvent &event : block_reads(controller))
        if (event.bytes[4] == 0x00) found.push_back(event);
    return found;
}

// Keeps every record it is handed; stops the enumeration after `stop_after`
// records when that is set.
struct Recorder {
    std::vector<ambx_device_info> records;
    // SIZE_MAX is never reached, so a default Recorder lets the enumeration run to its end.
    size_t stop_after = SIZE_MAX;

    // Static, so that it fits the driver's plain function pointer; the Recorder itself travels
    // through `user`.
    static int keep(const ambx_device_info *info, void *user)
    {
        auto &self = *static_cast<Recorder *>(user);
        // Copies the record, so the tests can read it after the driver has returned.
        self.records.push_back(*info);
        // The record is stored before the comparison, so the one that stops the enumeration is
        // kept too. With stop_after 1, the first call leaves one record and returns 0, which means
        // stop.
        return self.records.size() < self.stop_after ? 1 : 0;
    }
};

// The three lines the driver prints for a parsed block, in its order. They appear for unknown
// codes and empty descriptions as well.
std::string info_lines(const char *position, const char *type, const std::string &description)
{
    return std::string("Reported position: ") + position + "\nReported type: " + type +
           "\nDescription: " + description + "\n";
}

// Queues no replies, so the expected devices are the model's own. The output shows the order of
// work: each device is requested, parsed and handed to the callback before the next one is
// requested.
TEST_F(DeviceQueriesTest, EnumerationListsEveryDeviceTheControllerDescribes)
{
    test::StdoutCapture output;
    EXPECT_EQ(ambx_enumerate_devices(0, ambx_print_available_device, nullptr), AMBX_OK);
    EXPECT_EQ(output.take(), "Requesting device info for device 0\n" +
                                 info_lines("Left", "Light", "Left wall washer light") +
                                 "Device 0 is available\n"
                                 "Requesting device info for device 1\n" +
                                 info_lines("Middle", "Fan", "Fan") +
                                 "Device 1 is available\n"
                                 "Requesting device info for device 2\n" +
                                 info_lines("Right", "Rumbler", "Rumbler") +
                                 "Device 2 is available\n");

    // A second run with a recording callback, because the printing callback shows the device
    // number but not the stored codes.
    Recorder recorder;
    test::StdoutCapture quiet;
    ambx_enumerate_devices(0, Recorder::keep, &recorder);
    ASSERT_EQ(recorder.records.size(), 3u);
    const int expected[3][3] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}; // number, type, position
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(recorder.records[i].device_number, expected[i][0]);
        EXPECT_EQ(recorder.records[i].type, expected[i][1]);
        EXPECT_EQ(recorder.records[i].position, expected[i][2]);
    }
}

// Each case queues its replies, then checks the count and how often the driver asked. A zero or
// unusable first answer leads to one more request, and the second answer is final: two zeros give
// 0 after two requests, not three.
TEST_F(DeviceQueriesTest, DeviceCountReplies)
{
    struct Case {
        const char *name;
        std::vector<std::optional<Bytes>> replies;
        int count;
        size_t requests;
    };
    // Value bytes are unsigned, high byte first, and limited to those that arrived. {9, 0x01,
    // 0x02, 0x03} announces nine but yields 0x010203 from three. With more than four the leading
    // ones fall away: 0, 0, 0, 1, 2 keeps 0, 0, 1, 2, which is 258.
    const Case cases[] = {
        {"one byte", {count_reply({1, 0x05})}, 5, 1},
        {"two bytes, high first", {count_reply({2, 0x01, 0x02})}, 258, 1},
        {"bytes are unsigned", {count_reply({1, 0x80})}, 128, 1},
        {"zero, then zero again", {count_reply({0}), count_reply({0})}, 0, 2},
        {"zero, then a count", {count_reply({1, 0x00}), count_reply({1, 0x03})}, 3, 2},
        {"no reply, then a count", {std::nullopt, count_reply({1, 0x07})}, 7, 2},
        {"no reply at all", {std::nullopt, std::nullopt}, 0, 2},
        // Length bytes that claim more than arrived.
        {"two value bytes announced, one received", {count_reply({2, 0x05})}, 5, 1},
        {"nine announced, three received", {count_reply({9, 0x01, 0x02, 0x03})}, 0x010203, 1},
        {"five value bytes keep the low four", {count_reply({5, 0, 0, 0, 0x01, 0x02})}, 258, 1},
        {"six value bytes keep the low four",
         {count_reply({6, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06})},
         0x03040506,
         1},
        {"no length byte", {Bytes{0x00, 0xF0}, count_reply({1, 0x04})}, 4, 2},
    };
    for (const Case &c : cases) {
        controller.clear_events();
        for (const std::optional<Bytes> &reply : c.replies) controller.script_reply(reply);
        // Left-overs of earlier exchanges must not be taken for value bytes.
        std::memset(device_count_buffer, 0xEE, sizeof device_count_buffer);
        test::StdoutCapture quiet;
        EXPECT_EQ(ambx_query_device_count(handle()), c.count) << c.name;
        const std::vector<UsbEvent> writes = controller.writes();
        ASSERT_EQ(writes.size(), c.requests) << c.name;
        // Byte 0 differs from one request to the next, so the comparison starts at byte 1.
        for (const UsbEvent &write : writes)
            EXPECT_EQ(Bytes(write.bytes.begin() + 1, write.bytes.end()), (Bytes{0xF0, 0x01, 0x00}))
                << c.name;
        // A repeated request must carry a new first byte; it is not the same packet sent twice.
        if (writes.size() == 2) {
            EXPECT_NE(writes[0].bytes[0], writes[1].bytes[0]) << c.name;
        }
    }
}

// The result says whether the device answered at all, and a silent one is asked once, without the
// repeat that the count query makes. The address is the low four bits of the device number, moved
// to the upper half of the byte: 17 & 0x0F is 1, giving 0x10.
TEST_F(DeviceQueriesTest, DeviceQueryAsksTheAddressWithSelectorFifteen)
{
    struct Case {
        int device;
        bool answered;
        int result;
        uint8_t address_byte;
    };
    for (const Case c :
         {Case{2, true, 1, 0x20}, Case{17, true, 1, 0x10}, Case{2, false, 0, 0x20}}) {
        controller.clear_events();
        // Set on each pass rather than once, because the fault stays on until it is changed.
        controller.faults.silent = !c.answered;
        test::StdoutCapture quiet;
        EXPECT_EQ(ambx_query_device(handle(), c.device), c.result) << c.device;
        const std::vector<UsbEvent> writes = controller.writes();
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(Bytes(writes[0].bytes.begin() + 1, writes[0].bytes.end()),
                  (Bytes{c.address_byte, 0x01, 0x0F}));
    }
}

// The mark in the first part decides whether a second one is read. 0x3A to 0x7F ask for it, while
// 0x39 and 0x80 do not, so both edges of the range are covered. 0x80 is the value that would
// change sides if the way the byte's sign is treated were altered.
TEST_F(DeviceQueriesTest, ContinuationMarkDecidesOnTheSecondPart)
{
    struct Case {
        uint8_t mark;
        bool second_part;
    };
    for (const Case c : {Case{0x39, false}, Case{0x3A, true}, Case{0x41, true}, Case{0x7F, true},
                         Case{0x80, false}, Case{0x00, false}}) {
        controller.clear_events();
        // Scripts the first part alone; when the mark asks for more, the model supplies the
        // second.
        controller.script_reply(part_reply(block(c.mark, 2, 3, "x")));
        Recorder recorder;
        test::StdoutCapture quiet;
        EXPECT_EQ(ambx_request_device_info(handle(), 5, Recorder::keep, &recorder), 1);
        const std::vector<UsbEvent> reads = block_reads(controller);
        ASSERT_EQ(reads.size(), c.second_part ? 2u : 1u) << int{c.mark};
        // Device 5 gives address byte 0x51. The last two bytes are the offset and the size wanted,
        // so the second read below starts at 0x3B, or 59, right after a full first part.
        EXPECT_EQ(Bytes(reads[0].bytes.begin() + 1, reads[0].bytes.end()),
                  (Bytes{0x51, 0x03, 0x00, 0x00, 0x3B}));
        if (c.second_part) {
            EXPECT_EQ(Bytes(reads[1].bytes.begin() + 1, reads[1].bytes.end()),
                      (Bytes{0x51, 0x03, 0x00, 0x3B, 0x3B}));
            EXPECT_NE(reads[0].bytes[0], reads[1].bytes[0]);
        }
        EXPECT_EQ(recorder.records.size(), 1u);
    }
}

// The second part must be joined where the received data ended, not at the fixed offset 59. The
// description length at offset 47 comes from index 9 of the second part here (47 - 38), so joining
// at 59 would lose both the length and the text.
TEST_F(DeviceQueriesTest, SecondPartContinuesRightAfterAShortFirstPart)
{
    // 38 data bytes in the first part: offsets 38 on come from the second.
    Bytes whole = block('A', 4, 2, "Rear rumbler", 97);
    // 97 bytes split as 38 and 59, which keeps the second part at the full size of one read.
    controller.script_reply(part_reply(Bytes(whole.begin(), whole.begin() + 38)));
    controller.script_reply(part_reply(Bytes(whole.begin() + 38, whole.end())));
    // Guards the setup: 38 data bytes plus two must be announced as 40, or the test would no
    // longer describe a short first part.
    ASSERT_EQ(part_reply(Bytes(whole.begin(), whole.begin() + 38))[2], 40);
    Recorder recorder;
    test::StdoutCapture output;
    ambx_request_device_info(handle(), 0, Recorder::keep, &recorder);
    EXPECT_EQ(output.take(), "Requesting device info for device 0\n" +
                                 info_lines("Right", "Rumbler", "Rear rumbler"));
    ASSERT_EQ(recorder.records.size(), 1u);
    EXPECT_EQ(recorder.records[0].position, 2);
    EXPECT_EQ(recorder.records[0].type, 2);
}

// Calls the parser directly, without a read. The codes in a block are not the values in the
// record: position code 2 is stored as 0 and type code 3 as 0. 0x83 must stay unknown, which would
// fail if the upper bit were masked off and 3 remained.
TEST_F(DeviceQueriesTest, PositionAndTypeCodes)
{
    struct Case {
        uint8_t position_code;
        uint8_t type_code;
        const char *position_word;
        const char *type_word;
        int position; // 7: left as it was
        int type;
    };
    const Case cases[] = {
        {2, 3, "Left", "Light", 0, 0},      {3, 1, "Middle", "Fan", 1, 1},
        {4, 2, "Right", "Rumbler", 2, 2},   {5, 0, "Unknown", "Unknown", 7, 7},
        {1, 4, "Unknown", "Unknown", 7, 7}, {0xFF, 0x83, "Unknown", "Unknown", 7, 7},
    };
    for (const Case &c : cases) {
        const Bytes bytes = block('0', c.position_code, c.type_code, "d");
        // 7 is not a value the parser stores, so finding it afterwards proves that the field was
        // not written.
        ambx_device_info info{3, 7, 7};
        test::StdoutCapture output;
        ambx_parse_device_info(bytes.data(), static_cast<int>(bytes.size()), &info);
        EXPECT_EQ(output.take(), info_lines(c.position_word, c.type_word, "d"));
        EXPECT_EQ(info.device_number, 3);
        EXPECT_EQ(info.position, c.position);
        EXPECT_EQ(info.type, c.type);
    }
}

// The parser leaves fields with unknown codes alone, and the request function starts from a zeroed
// record, so they arrive as 0. That is also the value stored for Left and Light; here the printed
// words are what tells them apart.
TEST_F(DeviceQueriesTest, UnknownCodesLeaveTheZeroedRecord)
{
    controller.script_reply(part_reply(block('0', 5, 0, "")));
    Recorder recorder;
    test::StdoutCapture output;
    ambx_request_device_info(handle(), 9, Recorder::keep, &recorder);
    EXPECT_EQ(output.take(),
              "Requesting device info for device 9\n" + info_lines("Unknown", "Unknown", ""));
    ASSERT_EQ(recorder.records.size(), 1u);
    EXPECT_EQ(recorder.records[0].device_number, 9);
    EXPECT_EQ(recorder.records[0].position, 0);
    EXPECT_EQ(recorder.records[0].type, 0);
}

// The two failures are not treated alike: without a first part there is nothing to parse and the
// callback is not called, while a lost second part still yields a record.
TEST_F(DeviceQueriesTest, FailedPartsOfTheBlock)
{
    // First part lost: the device is skipped. Second part lost: the first
    // part alone is parsed, its description cut at its end.
    controller.script_reply(count_reply({1, 2}));
    controller.script_reply(std::nullopt);
    // The mark 'A' asks for a second part. The text starts at offset 48 of 59 bytes, so 11
    // characters survive the loss: "A descripti".
    controller.script_reply(part_reply(block('A', 3, 1, "A description of twenty")));
    controller.script_reply(std::nullopt);
    Recorder recorder;
    test::StdoutCapture output;
    EXPECT_EQ(ambx_enumerate_devices(0, Recorder::keep, &recorder), AMBX_OK);
    EXPECT_EQ(output.take(), "Requesting device info for device 0\n" + test::read_timed_out +
                                 "Requesting device info for device 1\n" + test::read_timed_out +
                                 info_lines("Middle", "Fan", "A descripti"));
    ASSERT_EQ(recorder.records.size(), 1u);
    EXPECT_EQ(recorder.records[0].device_number, 1);
}

// A callback that returns 0 ends the loop before the next device is requested, so no further read
// is sent. Stopping early still counts as success, and so does a count of 0.
TEST_F(DeviceQueriesTest, EnumerationStopsWhereTheCallbackSays)
{
    struct Case {
        const char *name;
        std::vector<Bytes> count_replies;
        size_t stop_after;
        size_t requested;
    };
    // `requested` is compared with both the first-part reads and the records, as each device asked
    // for answers here. The count of 0 needs two replies because the driver asks again after a
    // zero.
    const Case cases[] = {
        {"callback stops after device 0", {count_reply({1, 3})}, 1, 1},
        {"count 0", {count_reply({0}), count_reply({0})}, SIZE_MAX, 0},
        {"callback never stops", {count_reply({1, 3})}, SIZE_MAX, 3},
    };
    for (const Case &c : cases) {
        controller.clear_events();
        for (const Bytes &reply : c.count_replies) controller.script_reply(reply);
        Recorder recorder{.records = {}, .stop_after = c.stop_after};
        test::StdoutCapture quiet;
        EXPECT_EQ(ambx_enumerate_devices(0, Recorder::keep, &recorder), AMBX_OK) << c.name;
        EXPECT_EQ(first_part_reads(controller).size(), c.requested) << c.name;
        EXPECT_EQ(recorder.records.size(), c.requested) << c.name;
    }
}

// Four address bits hold 0 to 15, so device 16 is read at address 0 and device 17 at address 1,
// with byte 1 being 0x01 and 0x11. The records keep the full number, 16 and 17.
TEST_F(DeviceQueriesTest, DeviceNumbersAboveFifteenWrapTheAddressOnly)
{
    controller.script_reply(count_reply({1, 18}));
    Recorder recorder;
    test::StdoutCapture quiet;
    ambx_enumerate_devices(0, Recorder::keep, &recorder);
    const std::vector<UsbEvent> reads = first_part_reads(controller);
    ASSERT_EQ(recorder.records.size(), 18u);
    ASSERT_EQ(reads.size(), 18u);
    for (int i = 0; i < 18; ++i) {
        EXPECT_EQ(recorder.records[static_cast<size_t>(i)].device_number, i);
        EXPECT_EQ(reads[static_cast<size_t>(i)].bytes[1], (i & 0x0F) << 4 | 0x1) << i;
    }
}

// What every entry by index refuses, with the controller at 0 closed: an
// index outside the table, one without a controller, and one not open.
struct IndexError {
    int index;
    int result;
};
constexpr IndexError index_errors[] = {{-1, AMBX_ERR_INDEX},
                                       {16, AMBX_ERR_INDEX},
                                       {1, AMBX_ERR_NOT_REGISTERED},
                                       {0, AMBX_ERR_NOT_OPEN}};

// The refusal must come before any traffic, so the events have to stay empty as well as the
// results matching.
TEST_F(DeviceQueriesTest, EnumerationIndexErrors)
{
    // Closing comes before clear_events, so that whatever the close itself sends is not held
    // against the calls below.
    ambx_close(0);
    controller.clear_events();
    for (const IndexError c : index_errors)
        EXPECT_EQ(ambx_enumerate_devices(c.index, ambx_print_available_device, nullptr), c.result)
            << c.index;
    EXPECT_TRUE(controller.events().empty());
}

// The result is the length of the line: "Device 12 is available" has 22 characters and the newline
// makes 23. Being nonzero, it also tells the enumeration to go on.
TEST_F(DeviceQueriesTest, SampleCallbackReturnsWhatItPrinted)
{
    const ambx_device_info info{12, 0, 0};
    test::StdoutCapture output;
    EXPECT_EQ(ambx_print_available_device(&info, nullptr), 23);
    EXPECT_EQ(output.take(), "Device 12 is available\n");
}

// Quiet mode must not change the callback's return value. If it returned 0 because nothing was
// printed, the enumeration would stop after the first of the three devices.
TEST_F(DeviceQueriesTest, QuietDriverPrintsNothingAndCountsTheSame)
{
    const ambx_device_info info{12, 0, 0};
    test::StdoutCapture output;
    ambx_set_quiet(1);
    EXPECT_EQ(ambx_print_available_device(&info, nullptr), 23);
    EXPECT_EQ(ambx_enumerate_devices(0, ambx_print_available_device, nullptr), AMBX_OK);
    // The switch takes no controller index, so it is put back here; later tests compare printed
    // text and would find none.
    ambx_set_quiet(0);
    EXPECT_EQ(output.take(), "");
    EXPECT_EQ(first_part_reads(controller).size(), 3u) << "quiet, but not idle";
}

// Replies that do not fit their own length bytes. The stack is filled with a
// byte that would show as a known code or a mark, so a read of bytes that
// never arrived changes what is printed.
TEST_F(DeviceQueriesTest, BlockReadsKeepToWhatArrived)
{
    // The mark '0' is below 0x3A, so cases built from this block expect a single read.
    const Bytes full = block('0', 3, 1, "Hello");
    auto first_bytes = [&](size_t size) { return Bytes(full.begin(), full.begin() + size); };
    struct Case {
        const char *name;
        std::vector<Bytes> replies;
        uint8_t scribble;
        std::string info;
        size_t block_reads;
    };
    // Each case ends the data just before or inside a field, and that field must come out unknown
    // or empty. The scribble 0x02 is a known code for position and type alike, and 0x41 is a mark
    // that asks for a second part. In the last case 40 + 4 bytes arrive, so the description length
    // at offset 47 is missing although 59 more bytes were announced.
    const Case cases[] = {
        {"length byte beyond the reply",
         {part_reply(first_bytes(30), 61)},
         0x02,
         info_lines("Middle", "Unknown", ""),
         1},
        {"length byte beyond the largest reply",
         {part_reply(first_bytes(59), 0xFF)},
         0x02,
         info_lines("Middle", "Fan", "Hello"),
         1},
        {"length byte two",
         {part_reply(first_bytes(40), 2)},
         0x02,
         info_lines("Unknown", "Unknown", ""),
         1},
        {"length byte zero",
         {part_reply(first_bytes(40), 0)},
         0x02,
         info_lines("Unknown", "Unknown", ""),
         1},
        {"reply without data",
         {Bytes{0x00, 0x01, 0x3D}},
         0x41,
         info_lines("Unknown", "Unknown", ""),
         1},
        {"mark beyond the first part's data",
         {part_reply({0x10, 'A'}, 3)},
         0x41,
         info_lines("Unknown", "Unknown", ""),
         1},
        {"block ends before the position",
         {part_reply(first_bytes(23))},
         0x02,
         info_lines("Unknown", "Unknown", ""),
         1},
        {"block ends before the type",
         {part_reply(first_bytes(24))},
         0x02,
         info_lines("Middle", "Unknown", ""),
         1},
        {"block ends before the description length",
         {part_reply(first_bytes(47))},
         0x02,
         info_lines("Middle", "Fan", ""),
         1},
        {"block ends at the description",
         {part_reply(first_bytes(48))},
         0x02,
         info_lines("Middle", "Fan", ""),
         1},
        {"description cut at the block's end",
         {part_reply(first_bytes(50))},
         0x02,
         info_lines("Middle", "Fan", "He"),
         1},
        {"second part beyond its reply",
         {part_reply(block('A', 3, 1, "", 40)), part_reply(Bytes(4, 0), 61)},
         0x02,
         info_lines("Middle", "Fan", ""),
         2},
    };
    for (const Case &c : cases) {
        controller.clear_events();
        for (const Bytes &reply : c.replies) controller.script_reply(reply);
        Recorder recorder;
        test::StdoutCapture output;
        // Comes directly before the driver call, since any call in between could overwrite the
        // filled part of the stack.
        test::scribble_stack(c.scribble);
        EXPECT_EQ(ambx_request_device_info(handle(), 0, Recorder::keep, &recorder), 1) << c.name;
        EXPECT_EQ(output.take(), "Requesting device info for device 0\n" + c.info) << c.name;
        EXPECT_EQ(block_reads(controller).size(), c.block_reads) << c.name;
    }
}

// The description length is an unsigned byte from the device and may point past the block. The
// text is 118 - 48 = 70 characters, so 70 fits exactly while 71, 128 and 255 are all cut to 70.
TEST_F(DeviceQueriesTest, DescriptionLengthReachingPastTheBlockIsCut)
{
    const std::string text(70, 'd');
    Bytes whole = block('A', 2, 3, text, 118);
    struct Case {
        uint8_t length;
        size_t printed;
    };
    for (const Case c : {Case{70, 70}, Case{71, 70}, Case{0x80, 70}, Case{0xFF, 70}, Case{0, 0}}) {
        // Offset 47 lies in the first part, so the changed length is sent with it and the second
        // part is the same in each case.
        whole[47] = c.length;
        controller.script_reply(part_reply(Bytes(whole.begin(), whole.begin() + 59)));
        controller.script_reply(part_reply(Bytes(whole.begin() + 59, whole.end())));
        test::StdoutCapture output;
        // Filled with the same letter as the text, so reading past the block would print more than
        // 70 of them.
        test::scribble_stack('d');
        ambx_request_device_info(handle(), 0, ambx_print_available_device, nullptr);
        EXPECT_EQ(output.take(), "Requesting device info for device 0\n" +
                                     info_lines("Left", "Light", text.substr(0, c.printed)) +
                                     "Device 0 is available\n")
            << int{c.length};
    }
}

// The record as data: what the printed lines say, and unknown codes as such.
TEST_F(DeviceQueriesTest, DeviceDetailsCarryWhatTheLinesSay)
{
    struct Case {
        const char *name;
        Bytes block;
        int32_t position;
        int32_t type;
        std::string description;
    };
    // The strings holding a 0 are built with an explicit size of 3; from the literal alone
    // std::string would stop after "a". The last block has 52 bytes, which leaves 52 - 48 = 4
    // characters, "Rumb".
    const Case cases[] = {
        {"known codes", block('0', 4, 1, "Fan"), AMBX_POSITION_RIGHT, AMBX_TYPE_FAN, "Fan"},
        {"unknown codes", block('0', 5, 0, ""), AMBX_UNKNOWN, AMBX_UNKNOWN, ""},
        {"codes beyond the block", block('0', 2, 3, "", 20), AMBX_UNKNOWN, AMBX_UNKNOWN, ""},
        {"a 0 inside the description", block('0', 2, 3, std::string("a\0b", 3)), AMBX_POSITION_LEFT,
         AMBX_TYPE_LIGHT, std::string("a\0b", 3)},
        {"description cut at the block's end", block('0', 3, 2, "Rumbler", 52),
         AMBX_POSITION_MIDDLE, AMBX_TYPE_RUMBLER, "Rumb"},
    };
    for (const Case &c : cases) {
        controller.script_reply(part_reply(c.block));
        ambx_device_details details;
        // A nonzero fill, so that a field or a closing 0 the driver failed to write would show up
        // below.
        std::memset(&details, 0x5A, sizeof details);
        test::StdoutCapture output;
        EXPECT_EQ(ambx_read_device_info(0, 6, &details), 1) << c.name;
        // The printed line ends at the first 0, so "a\0b" prints as "a" while the details keep all
        // three bytes. Without a 0, find returns npos and substr yields the whole text.
        EXPECT_EQ(output.take(),
                  "Requesting device info for device 6\n" +
                      info_lines(ambx_position_word(c.position), ambx_type_word(c.type),
                                 c.description.substr(0, c.description.find('\0'))))
            << c.name;
        EXPECT_EQ(details.device_number, 6) << c.name;
        EXPECT_EQ(details.position, c.position) << c.name;
        EXPECT_EQ(details.type, c.type) << c.name;
        ASSERT_EQ(details.description_length, static_cast<int32_t>(c.description.size())) << c.name;
        EXPECT_EQ(std::string(details.description, c.description.size()), c.description) << c.name;
        EXPECT_EQ(details.description[c.description.size()], '\0') << c.name;
    }
}

// A result of 0 means that the record was not written, so callers must check it before they read
// the fields.
TEST_F(DeviceQueriesTest, DeviceDetailsOfABlockThatNeverCame)
{
    controller.script_reply(std::nullopt);
    ambx_device_details details{};
    details.type = 42;
    test::StdoutCapture quiet;
    EXPECT_EQ(ambx_read_device_info(0, 1, &details), 0);
    EXPECT_EQ(details.type, 42) << "left untouched";
}

// Errors come back through the same int as a count or a success, so callers have to tell the codes
// apart from real results.
TEST_F(DeviceQueriesTest, EntriesByIndexCheckIt)
{
    ambx_close(0);
    controller.clear_events();
    for (const IndexError c : index_errors) {
        ambx_device_details details;
        EXPECT_EQ(ambx_device_count(c.index), c.result) << c.index;
        EXPECT_EQ(ambx_read_device_info(c.index, 0, &details), c.result) << c.index;
    }
    EXPECT_TRUE(controller.events().empty());
}

// The entry by index follows the same rule as the query by handle: the first reply of 0 is not
// believed, and the second gives 4.
TEST_F(DeviceQueriesTest, DeviceCountByIndex)
{
    controller.script_reply(count_reply({0}));
    controller.script_reply(count_reply({1, 4}));
    test::StdoutCapture quiet;
    EXPECT_EQ(ambx_device_count(0), 4);
    EXPECT_EQ(controller.writes().size(), 2u) << "asks twice, as the query does";
}

// Needs no open controller, hence TEST and not TEST_F. These functions take the driver's own
// values, not the codes in a block: 3 stands for a light in a block but has no word here.
TEST(DeviceWordsTest, TheDriversWordsForTypesAndPositions)
{
    EXPECT_STREQ(ambx_type_word(AMBX_TYPE_LIGHT), "Light");
    EXPECT_STREQ(ambx_type_word(AMBX_TYPE_FAN), "Fan");
    EXPECT_STREQ(ambx_type_word(AMBX_TYPE_RUMBLER), "Rumbler");
    EXPECT_STREQ(ambx_position_word(AMBX_POSITION_LEFT), "Left");
    EXPECT_STREQ(ambx_position_word(AMBX_POSITION_MIDDLE), "Middle");
    EXPECT_STREQ(ambx_position_word(AMBX_POSITION_RIGHT), "Right");
    for (const int32_t other : {AMBX_UNKNOWN, 3, 0x7FFFFFFF}) {
        EXPECT_STREQ(ambx_type_word(other), "Unknown");
        EXPECT_STREQ(ambx_position_word(other), "Unknown");
    }
}

} // namespace
} // namespace ambx
