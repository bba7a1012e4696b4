// Every way a picture's size enters ambx-grab keeps to one limit, and says
// so on one line, before anything is allocated. The sizes that wrap a 32-bit
// size_t to a small number are here for the cross build, where they did.
#include "tools/ambx-grab/framebuffer_layout.h"
#include "tools/ambx-grab/options.h"
#include "tools/ambx-grab/ppm_header.h"

#include <gtest/gtest.h>

#include <getopt.h>

#include <functional>
#include <string>
#include <vector>

namespace ambx::grab {
namespace {

// What an entry said of a size: empty when it took it.
using Entry = std::function<std::string()>;

Entry ppm(std::string header)
{
    // Captures the text by value, since the entry runs long after the table row was built.
    return [header] {
        const PpmHeader read =
            parse_ppm_header(reinterpret_cast<const uint8_t *>(header.data()), header.size());
        if (read.parse == HeaderParse::complete) return std::string();
        // A header that merely stops early has no error text, and must not pass for one that was
        // taken.
        return std::string(read.error ? read.error : "incomplete");
    };
}

Entry command_line(std::vector<const char *> args)
{
    return [args] {
        std::vector<char *> argv{const_cast<char *>("ambx-grab")};
        for (const char *a : args) argv.push_back(const_cast<char *>(a));
        // getopt expects a null pointer after the last argument; the count passed below leaves it
        // out.
        argv.push_back(nullptr);
        Options options;
        // Zero makes glibc's getopt start afresh. Its state is global, so a later case would
        // otherwise go on where the last one stopped.
        optind = 0;
        testing::internal::CaptureStderr();
        const OptionScan scan =
            scan_options(static_cast<int>(argv.size()) - 1, argv.data(), options);
        const std::string said = testing::internal::GetCapturedStderr();
        // Text printed by a scan that ends in run is dropped: only the outcome decides that the
        // size was taken.
        return scan == OptionScan::run ? std::string() : said;
    };
}

Entry fb_geometry(const char *text)
{
    return [text] {
        FramebufferLayout layout;
        const char *wrong = parse_framebuffer_geometry(text, layout);
        return std::string(wrong ? wrong : "");
    };
}

// A 32-bit framebuffer as its driver describes it; memory 0: not said.
Entry screen(uint32_t width, uint32_t height, uint32_t line, uint32_t yoffset = 0,
             uint32_t memory = 0)
{
    // The fields not set here stay zero, among them the virtual size and xoffset.
    return [=] {
        fb_var_screeninfo var{};
        fb_fix_screeninfo fix{};
        var.xres = width;
        var.yres = height;
        var.yoffset = yoffset;
        var.bits_per_pixel = 32;
        var.red = {16, 8, 0};
        var.green = {8, 8, 0};
        var.blue = {0, 8, 0};
        fix.type = FB_TYPE_PACKED_PIXELS;
        fix.visual = FB_VISUAL_TRUECOLOR;
        fix.line_length = line;
        fix.smem_len = memory;
        FramebufferLayout layout;
        const char *wrong = layout_of_screen(var, fix, layout);
        return std::string(wrong ? wrong : "");
    };
}

// Only the shared part of the messages, so what an entry writes around it does not matter.
constexpr const char *limit = "larger than the limit of 8192 pixels a side and 128 MiB";

TEST(PictureLimit, HoldsAtEveryEntry)
{
    struct Case {
        const char *name;
        Entry entry;
        const char *said; // a part of what the entry says; nullptr: it takes the size
    };
    // 128 MiB is 134,217,728 bytes. At 3 bytes a pixel 8192 x 5461 needs 134,209,536 and fits, and
    // one line more does not; at 4 bytes 4096 lines fill it exactly, so 4097 are too many. With
    // --format after --size, the size can be judged only once both are read. 32768 x 32769 at 4
    // bytes is 2^32 + 131,072, which 32 bits would keep as 131,072, and a pan of 0x80000000 lines
    // of 2560 bytes would wrap to 0.
    const Case cases[] = {
        {"PPM 8K", ppm("P6 7680 4320 255\n"), nullptr},
        {"PPM at the byte limit", ppm("P6 8192 5461 255\n"), nullptr},
        {"PPM a line past the byte limit", ppm("P6 8192 5462 255\n"), limit},
        {"PPM a pixel too wide", ppm("P6 8193 1 255\n"), limit},
        {"PPM of 800 MB", ppm("P6 16384 16384 255\n"), limit},
        {"PPM that wraps 32 bits", ppm("P6 2147483647 2 255\n"), limit},
        {"--size 4K", command_line({"--format", "rgb0", "--size", "3840x2160", "raw:-"}), nullptr},
        {"--size past the bytes in 4-byte pixels",
         command_line({"--size", "8192x4097", "--format", "rgb0", "raw:-"}), limit},
        {"--size at the bytes in 3-byte pixels", command_line({"--size", "8192x5461", "raw:-"}),
         nullptr},
        {"--size that wraps 32 bits",
         command_line({"--size", "32768x32769", "--format", "rgb0", "raw:-"}), limit},
        {"--size of 12.9 GB", command_line({"--size", "65535x65535", "raw:-"}), limit},
        {"--fb-geometry 8K", fb_geometry("7680x4320,32"), nullptr},
        {"--fb-geometry past the bytes", fb_geometry("8192x4097,32"), limit},
        {"--fb-geometry that wraps 32 bits", fb_geometry("65536x65536,32"), limit},
        {"--fb-geometry with a line that wraps 32 bits", fb_geometry("16x16,32,2147483647"), limit},
        {"--fb-geometry with a line past 32 bits", fb_geometry("1x1,32,99999999999"), limit},
        {"screen 4K", screen(3840, 2160, 3840 * 4), nullptr},
        {"screen too large", screen(65536, 65536, 65536 * 4), limit},
        {"screen of lines that wrap 32 bits", screen(640, 2, 0xFFFFFFFF), limit},
        {"screen panned past 32 bits", screen(640, 480, 640 * 4, 0x80000000, 640 * 4 * 960),
         "is panned to a picture beyond its memory"},
    };
    for (const Case &c : cases) {
        const std::string said = c.entry();
        // An accepted size has to leave no message at all.
        if (c.said == nullptr) {
            EXPECT_EQ(said, "") << c.name;
            continue;
        }
        EXPECT_NE(said.find(c.said), std::string::npos) << c.name << ": " << said;
        // The count of line ends keeps a refusal short, so a long help text would not pass.
        EXPECT_LE(std::count(said.begin(), said.end(), '\n'), 2) << c.name << ": " << said;
    }
}

} // namespace
} // namespace ambx::grab
