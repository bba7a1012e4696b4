/*
 * Follows a framebuffer from its description to its colours. A layout comes either from geometry
 * text or from the kernel's screen structures, both giving nullptr on success and a message
 * otherwise; open_framebuffer then reads a file through it, and PictureAnalyser turns the grabbed
 * picture into colours. Because a given layout lets a plain file stand in for the device, the
 * tests need no real screen. The file tests share a fixture that owns a temporary directory and
 * the file in it.
 */
#include "tests/support/picture_builder.h"
#include "tools/ambx-grab/framebuffer_source.h"
#include "tools/ambx-grab/picture_analyser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace ambx::grab {
namespace {

using protocol::Rgb;
using test::PictureBuilder;

constexpr Rgb red{255, 0, 0};
constexpr Rgb blue{0, 0, 255};
constexpr Rgb film{40, 120, 200};

TEST(FramebufferGeometryTest, GeometriesAreSizeBitsAndLine)
{
    struct Case {
        const char *text;
        const char *error;
        // Left at zero in rows that expect an error, where the loop stops before comparing them.
        int width = 0, height = 0;
        size_t line = 0;
        int bytes_per_pixel = 0;
    };
    constexpr const char *form = "wants WxH,BPP or WxH,BPP,LINE, such as 1920x1080,32";
    constexpr const char *size = "wants a width and a height of 1 or more";
    constexpr const char *too_large = "is larger than the limit of 8192 pixels a side and 128 MiB";
    constexpr const char *bits = "wants 16, 24 or 32 bits a pixel";
    constexpr const char *line = "wants a line length of at least width times bytes a pixel";
    // Without a line length, lines are packed: 1920 * 4 = 7680. A given one is kept if the pixels
    // fit, so 100 pixels of 3 bytes take 300 and refuse 299. A trailing comma with nothing after
    // it is an error, not a missing line length.
    const Case cases[] = {
        {"1920x1080,32", nullptr, 1920, 1080, 7680, 4},
        {"720x576,16", nullptr, 720, 576, 1440, 2},
        {"720x576,16,2048", nullptr, 720, 576, 2048, 2},
        {"100x50,24,300", nullptr, 100, 50, 300, 3},
        {"100x50,24,299", line},
        {"100x50,24,", line},
        {"100x50,8", bits},
        {"100x50,", bits},
        {"100x50", form},
        {"100,50,32", form},
        {"0x50,32", size},
        {"100x65537,32", too_large},
        {"x50,32", size},
        {"100x50,32,400,1", line},
    };
    for (const Case &c : cases) {
        FramebufferLayout layout;
        const char *error = parse_framebuffer_geometry(c.text, layout);
        EXPECT_STREQ(error, c.error) << c.text;
        if (c.error || error) continue;
        EXPECT_EQ(layout.width, c.width) << c.text;
        EXPECT_EQ(layout.height, c.height) << c.text;
        EXPECT_EQ(layout.line_length, c.line) << c.text;
        EXPECT_EQ(layout.format.bytes_per_pixel, c.bytes_per_pixel) << c.text;
        EXPECT_EQ(layout.first_byte, 0u) << c.text;
    }
}

// A 32-bit screen as a desktop framebuffer reports it: 640x480, panned to
// its second page.
struct Screen {
    fb_var_screeninfo var{};
    fb_fix_screeninfo fix{};

    Screen()
    {
        var.xres = 640;
        var.yres = 480;
        var.xres_virtual = 640;
        var.yres_virtual = 960;
        var.yoffset = 480;
        var.bits_per_pixel = 32;
        // Offset and length in bits, then the bit order: blue lowest, then green and red, with the
        // top byte unused.
        var.red = {16, 8, 0};
        var.green = {8, 8, 0};
        var.blue = {0, 8, 0};
        fix.line_length = 640 * 4;
        fix.smem_len = 640 * 4 * 960;
        fix.type = FB_TYPE_PACKED_PIXELS;
        fix.visual = FB_VISUAL_TRUECOLOR;
    }
};

TEST(FramebufferScreenTest, ScreensGiveTheirVisiblePictureAndLayout)
{
    struct Case {
        const char *name;
        void (*change)(Screen &);
        const char *error;
    };
    constexpr const char *not_true_colour =
        "is not a true-colour framebuffer (palette, planes, grey or YUV)";
    // The rows change at most one setting of a Screen that is accepted as it stands, so a message
    // has one possible cause.
    const Case cases[] = {
        {"desktop", [](Screen &) {}, nullptr},
        {"direct colour", [](Screen &s) { s.fix.visual = FB_VISUAL_DIRECTCOLOR; }, nullptr},
        {"palette", [](Screen &s) { s.fix.visual = FB_VISUAL_PSEUDOCOLOR; }, not_true_colour},
        {"planes", [](Screen &s) { s.fix.type = FB_TYPE_PLANES; }, not_true_colour},
        {"grey", [](Screen &s) { s.var.grayscale = 1; }, not_true_colour},
        {"8 bits", [](Screen &s) { s.var.bits_per_pixel = 8; },
         "has a pixel size other than 16, 24 or 32 bits"},
        {"field past the pixel",
         [](Screen &s) {
             // Bits 28 to 35 in a pixel of 32.
             s.var.red = {28, 8, 0};
         },
         "has a colour field that does not fit its pixels"},
        {"empty field", [](Screen &s) { s.var.green.length = 0; },
         "has a colour field that does not fit its pixels"},
        {"lines too short", [](Screen &s) { s.fix.line_length = 640 * 4 - 1; },
         "reports a screen size that does not fit its lines"},
    };
    for (const Case &c : cases) {
        Screen screen;
        c.change(screen);
        FramebufferLayout layout;
        EXPECT_STREQ(layout_of_screen(screen.var, screen.fix, layout), c.error) << c.name;
    }

    Screen screen;
    screen.var.bits_per_pixel = 16;
    screen.var.red = {11, 5, 0};
    screen.var.green = {5, 6, 0};
    screen.var.blue = {0, 5, 0};
    screen.var.xoffset = 8;
    screen.fix.line_length = 2048;
    FramebufferLayout layout;
    ASSERT_EQ(layout_of_screen(screen.var, screen.fix, layout), nullptr);
    EXPECT_EQ(layout.width, 640);
    EXPECT_EQ(layout.height, 480);
    EXPECT_EQ(layout.line_length, 2048u);
    // 480 lines of 2048 bytes and then 8 pixels of 2 bytes: 983,040 + 16 = 983,056.
    EXPECT_EQ(layout.first_byte, 480u * 2048 + 8 * 2);
    EXPECT_EQ(layout.format.bytes_per_pixel, 2);
    EXPECT_EQ(layout.format.red.shift, 11);
    EXPECT_EQ(layout.format.green.bits, 6);
}

// Gives each test a directory of its own. path_ names no file until write() makes one, which the
// test for a missing file counts on.
class FramebufferFileTest : public testing::Test {
  protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X's, so this has to be an array and not a
        // literal.
        char pattern[] = "/tmp/ambx-fb-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
        path_ = directory_ + "/fb";
    }
    void TearDown() override
    {
        // The file goes first, since rmdir removes only an empty directory; with no file written,
        // unlink just fails.
        unlink(path_.c_str());
        rmdir(directory_.c_str());
    }

    // Writes the pictures one after the other, as the pages of a screen.
    void write(std::initializer_list<const PictureBuilder *> pages, size_t cut = 0)
    {
        std::string bytes;
        for (const PictureBuilder *page : pages) {
            const Picture p = page->picture();
            // stride * height takes the line padding along, so the file matches a geometry with a
            // longer line.
            bytes.append(reinterpret_cast<const char *>(p.pixels), p.stride * p.height);
        }
        // cut must not exceed the bytes gathered, or the unsigned difference wraps.
        bytes.resize(bytes.size() - cut);
        FILE *file = fopen(path_.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
        fclose(file);
    }

    // Opens the file, grabs once and analyses while the source is still alive. If opening or
    // grabbing fails the colours are default ones, which the caller sees as a mismatch.
    protocol::Colours grab_colours(const FramebufferLayout &layout)
    {
        const auto source = open_framebuffer("ambx-grab", path_.c_str(), &layout);
        if (!source) return {};
        Picture picture;
        if (source->grab(picture) != GrabResult::picture) return {};
        return PictureAnalyser({}).analyse(picture, 0);
    }

    std::string directory_;
    std::string path_;
};

TEST_F(FramebufferFileTest, FilesInEveryLayoutGiveTheirColours)
{
    struct Case {
        const char *geometry;
        PixelFormat format;
        size_t padding;
    };
    // The padding is what the line length adds to the pixels: 1536 - 1280 = 256 bytes, 1024 - 640
    // = 384.
    const Case cases[] = {
        {"320x180,32", test::layouts::bgr0, 0},
        {"320x180,32,1536", test::layouts::bgr0, 1536 - 320 * 4},
        {"320x180,16", test::layouts::rgb565le, 0},
        {"320x180,16,1024", test::layouts::rgb565le, 1024 - 320 * 2},
        {"320x180,24", test::layouts::bgr24, 0},
    };
    for (const Case &c : cases) {
        const PictureBuilder screen = PictureBuilder(320, 180, c.format, c.padding)
                                          .paint(0, 0, 64, 180, red)
                                          .paint(64, 0, 256, 180, film)
                                          .paint(256, 0, 320, 180, blue);
        write({&screen});
        FramebufferLayout layout;
        ASSERT_EQ(parse_framebuffer_geometry(c.geometry, layout), nullptr);
        const protocol::Colours colours = grab_colours(layout);
        EXPECT_EQ(colours[1], red) << c.geometry;
        EXPECT_EQ(colours[3], blue) << c.geometry;
        // 5 and 6 bits keep 41, 121, 197 of the film's colour.
        const Rgb film_kept = c.format.bytes_per_pixel == 2 ? Rgb{41, 121, 197} : film;
        // For example 200 * 31 / 255 is nearest to 24, which reads back as 24 * 255 / 31 = 197.
        EXPECT_EQ(colours[2], film_kept) << c.geometry;
    }
}

TEST_F(FramebufferFileTest, APannedScreenShowsItsSecondPage)
{
    Screen screen;
    FramebufferLayout layout;
    ASSERT_EQ(layout_of_screen(screen.var, screen.fix, layout), nullptr);
    const PictureBuilder first = PictureBuilder(640, 480, test::layouts::bgr0).fill(red);
    const PictureBuilder second = PictureBuilder(640, 480, test::layouts::bgr0).fill(blue);
    // The first page is 1,228,800 bytes, just what the layout skips; reading from the start of the
    // file would give red.
    write({&first, &second});
    const protocol::Colours colours = grab_colours(layout);
    for (const Rgb &colour : colours) EXPECT_EQ(colour, blue);
}

TEST_F(FramebufferFileTest, MissingOrShortFilesAreClearErrors)
{
    FramebufferLayout layout;
    ASSERT_EQ(parse_framebuffer_geometry("64x36,32", layout), nullptr);

    testing::internal::CaptureStderr();
    EXPECT_EQ(open_framebuffer("ambx-grab", path_.c_str(), &layout), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ambx-grab: cannot open " + path_ + ": No such file or directory\n");

    const PictureBuilder screen = PictureBuilder(64, 36, test::layouts::bgr0).fill(film);
    // One byte short of 64 * 36 * 4 = 9216, found when the file is opened.
    write({&screen}, 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(open_framebuffer("ambx-grab", path_.c_str(), &layout), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ambx-grab: " + path_ + " is shorter than its --fb-geometry\n");

    write({&screen});
    const auto source = open_framebuffer("ambx-grab", path_.c_str(), &layout);
    ASSERT_NE(source, nullptr);
    // Shortened by one pixel after a successful open, so that grab has to notice the new size
    // itself.
    ASSERT_EQ(truncate(path_.c_str(), 64 * 36 * 4 - 4), 0);
    Picture picture;
    testing::internal::CaptureStderr();
    EXPECT_EQ(source->grab(picture), GrabResult::failed);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ambx-grab: " + path_ + " is shorter than its --fb-geometry\n");
}

TEST_F(FramebufferFileTest, APlainFileIsNoDevice)
{
    const PictureBuilder screen = PictureBuilder(64, 36, test::layouts::bgr0).fill(film);
    write({&screen});
    testing::internal::CaptureStderr();
    // Without a layout the file is asked for its screen by ioctl, which a plain file answers with
    // ENOTTY; the text of that error ends the message.
    EXPECT_EQ(open_framebuffer("ambx-grab", path_.c_str(), nullptr), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ambx-grab: " + path_ +
                  " is no framebuffer device: Inappropriate ioctl for device\n");
}

} // namespace
} // namespace ambx::grab
