// The X11 source against a real X server: Xvfb, painted by the test through
// xcb, read back through the source.
#include "testing/process/child_process.h"
#include "testing/process/run_process.h"
#include "tools/ambx-grab/picture_analyser.h"
#include "tools/ambx-grab/x11_source.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace ambx::grab {
namespace {

using protocol::Rgb;
using namespace std::chrono_literals;

// Each constant has channels that tell: with red and blue swapped, `red` would read back as
// `blue`, and `film`, whose three values differ, as a different colour.
constexpr Rgb red{255, 0, 0};
constexpr Rgb blue{0, 0, 255};
constexpr Rgb film{40, 120, 200};

// An Xvfb of its own: -displayfd picks a free display and says which, so
// nothing waits on a guess; -noreset keeps what was painted when the last
// client leaves.
class Xvfb {
  public:
    // The extra arguments go after the defaults, so a second `-screen 0` replaces the 320x180 one.
    // A server that does not report its display in 20 seconds leaves `display_` empty, so callers
    // check `display()` before connecting and print `log()`.
    explicit Xvfb(std::vector<std::string> extra = {})
    {
        std::vector<std::string> argv = {XVFB,  "-displayfd", "1", "-noreset",  "-nolisten",
                                         "tcp", "-screen",    "0", "320x180x24"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        server_ = std::make_unique<test::ChildProcess>(argv);
        // The number is complete only once its newline has arrived; reading sooner could take the
        // 1 of 12 for the whole name. An output of 12 becomes `:12`.
        if (server_->wait_for_output("\n", 20s))
            display_ = ":" + server_->out().substr(0, server_->out().find('\n'));
    }

    const std::string &display() const { return display_; }
    std::string log() const { return server_->err(); }
    void end() { server_->kill(); }

  private:
    std::unique_ptr<test::ChildProcess> server_;
    std::string display_;
};

// A client that paints the screen; every call returns once the server did it.
class Painter {
  public:
    // The initialisers run in the order the members are declared: the screen is looked up through
    // the connection, and the id for `gc_` is allocated from it. `screen_` points into the
    // connection's own setup data, so it must not be used after the disconnect.
    explicit Painter(const std::string &display)
        : connection_(xcb_connect(display.c_str(), nullptr)),
          screen_(xcb_setup_roots_iterator(xcb_get_setup(connection_)).data),
          gc_(xcb_generate_id(connection_))
    {
        // A graphics context serves drawables of the same root and depth as the one it was made
        // for. The windows made below copy the root's depth, so this one context suits both.
        xcb_create_gc(connection_, gc_, screen_->root, 0, nullptr);
    }
    // The server destroys a client's windows when it disconnects, so a painter must outlive the
    // grabs of its windows. What it painted on the root stays, thanks to `-noreset`.
    ~Painter() { xcb_disconnect(connection_); }

    void fill(xcb_drawable_t on, int16_t x, int16_t y, uint16_t w, uint16_t h, Rgb colour)
    {
        // The colour travels in the context's foreground, set anew for each rectangle, so nothing
        // depends on the colour of an earlier call.
        const uint32_t pixel = pixel_of(colour);
        xcb_change_gc(connection_, gc_, XCB_GC_FOREGROUND, &pixel);
        const xcb_rectangle_t rectangle{x, y, w, h};
        xcb_poly_fill_rectangle(connection_, on, gc_, 1, &rectangle);
        sync();
    }
    void fill(int16_t x, int16_t y, uint16_t w, uint16_t h, Rgb colour)
    {
        fill(screen_->root, x, y, w, h, colour);
    }

    // The colour is the window's background, which the server itself paints when the window is
    // mapped or gains area. That is why a window resized or shown again needs no further `fill`.
    xcb_window_t window(int16_t x, int16_t y, uint16_t w, uint16_t h, Rgb colour)
    {
        const xcb_window_t id = xcb_generate_id(connection_);
        const uint32_t background = pixel_of(colour);
        // The border is 0 wide, so the size asked for is the whole window and can be compared
        // directly with the picture's width and height.
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, id, screen_->root, x, y, w, h, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, XCB_CW_BACK_PIXEL,
                          &background);
        xcb_map_window(connection_, id);
        sync();
        return id;
    }

    void resize(xcb_window_t window, uint16_t w, uint16_t h)
    {
        // The server reads the values in the order of the mask's bits, lowest first: width before
        // height, whatever the order in which the flags are written.
        const uint32_t size[] = {w, h};
        xcb_configure_window(connection_, window,
                             XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
        sync();
    }

    void move(xcb_window_t window, int32_t x, int32_t y)
    {
        // Positions are signed, but the request carries 32-bit unsigned words; the cast keeps the
        // bits, so a negative coordinate arrives intact.
        const uint32_t at[] = {uint32_t(x), uint32_t(y)};
        xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, at);
        sync();
    }

    // What a minimised window is to the X server.
    void unmap(xcb_window_t window)
    {
        xcb_unmap_window(connection_, window);
        sync();
    }

    void map(xcb_window_t window)
    {
        xcb_map_window(connection_, window);
        sync();
    }

    void close(xcb_window_t window)
    {
        xcb_destroy_window(connection_, window);
        sync();
    }

  private:
    // Red goes in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, to suit the 24-bit screen:
    // `film`, 40 120 200, becomes 0x2878C8.
    static uint32_t pixel_of(Rgb c) { return uint32_t(c.red) << 16 | c.green << 8 | c.blue; }
    // A server handles one connection's requests in order, so a reply to this harmless question
    // proves that those before it are done. The source under test reads through another
    // connection, and without the round trip its grab could overtake the painting. The reply is
    // allocated by xcb and freed here.
    void sync()
    {
        free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

    xcb_connection_t *connection_;
    xcb_screen_t *screen_;
    xcb_gcontext_t gc_;
};

class X11SourceTest : public testing::Test {
  protected:
    void SetUp() override
    {
        if (std::string(XVFB).empty()) GTEST_SKIP() << "Xvfb is not installed";
    }

    // A grab that gives no picture returns value-initialised colours and leaves `kept` as it was,
    // so the caller's checks on colour and size report the failure.
    protocol::Colours colours_of(PictureSource &source, Picture *kept = nullptr)
    {
        Picture picture;
        if (source.grab(picture) != GrabResult::picture) return {};
        if (kept) *kept = picture;
        // A new analyser for each call, so no state from an earlier picture can colour this one.
        return PictureAnalyser({}).analyse(picture, 0);
    }
};

// The bands are 64, 192 and 64 pixels wide, a fifth, three fifths and a fifth of 320; entries 1, 2
// and 3 of the colours are the left, middle and right. The second painting shows that each grab
// reads the screen again through the same source.
TEST_F(X11SourceTest, TheScreenGivesWhatWasPaintedOnIt)
{
    const Xvfb server;
    ASSERT_FALSE(server.display().empty()) << server.log();
    Painter painter(server.display());
    painter.fill(0, 0, 64, 180, red);
    painter.fill(64, 0, 192, 180, film);
    painter.fill(256, 0, 64, 180, blue);

    // Window 0 asks for the whole screen.
    const auto source = open_x11("ambx-grab", server.display().c_str(), 0);
    ASSERT_NE(source, nullptr);
    Picture picture;
    protocol::Colours colours = colours_of(*source, &picture);
    EXPECT_EQ(picture.width, 320);
    EXPECT_EQ(picture.height, 180);
    EXPECT_EQ(colours[1], red);
    EXPECT_EQ(colours[2], film);
    EXPECT_EQ(colours[3], blue);

    painter.fill(0, 0, 320, 180, blue);
    colours = colours_of(*source);
    for (const Rgb &colour : colours) EXPECT_EQ(colour, blue);
}

TEST_F(X11SourceTest, AWindowGivesItsOwnPicture)
{
    const Xvfb server;
    ASSERT_FALSE(server.display().empty()) << server.log();
    Painter painter(server.display());
    painter.fill(0, 0, 320, 180, red);
    // The root around the window is red, so a copy taken from the wrong origin or at the screen's
    // size would bring red into the colours.
    const xcb_window_t window = painter.window(50, 40, 100, 60, film);

    const auto source = open_x11("ambx-grab", server.display().c_str(), window);
    ASSERT_NE(source, nullptr);
    Picture picture;
    const protocol::Colours colours = colours_of(*source, &picture);
    EXPECT_EQ(picture.width, 100);
    EXPECT_EQ(picture.height, 60);
    for (const Rgb &colour : colours) EXPECT_EQ(colour, film);
}

// What a video player's window does while it is grabbed: it is resized, then
// closed; and then the X server itself ends.
TEST_F(X11SourceTest, AWindowThatChangesOrGoesAndAServerThatEnds)
{
    Xvfb server;
    ASSERT_FALSE(server.display().empty()) << server.log();
    Painter painter(server.display());
    const xcb_window_t window = painter.window(0, 0, 100, 60, film);
    const auto source = open_x11("ambx-grab", server.display().c_str(), window);
    ASSERT_NE(source, nullptr);
    // Opened while the server still runs, since nothing could connect after `end()`. It outlasts
    // the closed window, which ends only the other source.
    const auto whole_screen = open_x11("ambx-grab", server.display().c_str(), 0);
    ASSERT_NE(whole_screen, nullptr);

    // The source was opened at 100x60 and has to notice the new size by itself. 200x90 still fits
    // on the 320x180 screen, so the window stays copyable.
    painter.resize(window, 200, 90);
    Picture picture;
    EXPECT_EQ(colours_of(*source, &picture)[0], film);
    EXPECT_EQ(picture.width, 200);
    EXPECT_EQ(picture.height, 90);

    painter.close(window);
    // The source writes its message from this very process, so gtest's capture sees it. Capturing
    // starts just before the grab and ends when the text is fetched; two captures cannot overlap.
    testing::internal::CaptureStderr();
    EXPECT_EQ(source->grab(picture), GrabResult::failed);
    char name[16];
    snprintf(name, sizeof name, "0x%x", window);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ambx-grab: X display " + server.display() + ": window " + name + " is gone\n");

    server.end();
    testing::internal::CaptureStderr();
    EXPECT_EQ(whole_screen->grab(picture), GrabResult::failed);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ambx-grab: X display " + server.display() + " closed the connection\n");
}

// Builds the start that messages about a window share, without a trailing space or newline:
// display `:1` and window 0x200001 give `ambx-grab: X display :1: window 0x200001`. The buffer's
// 16 bytes hold `0x`, eight hex digits and the terminator.
std::string window_name(const std::string &display, xcb_window_t window)
{
    char id[16];
    snprintf(id, sizeof id, "0x%x", window);
    return "ambx-grab: X display " + display + ": window " + id;
}

// A window that cannot be copied for a while, minimised or partly off the
// screen, is waited for; one that is gone ends the grab.
TEST_F(X11SourceTest, AWindowOutOfSightIsWaitedForUntilItIsGone)
{
    const Xvfb server;
    ASSERT_FALSE(server.display().empty()) << server.log();
    Painter painter(server.display());
    const xcb_window_t window = painter.window(10, 10, 100, 60, film);
    const auto source = open_x11("ambx-grab", server.display().c_str(), window);
    ASSERT_NE(source, nullptr);
    const std::string named = window_name(server.display(), window);
    Picture picture;

    // `change` is run first, then one grab must return `result` and print exactly `said`.
    struct Step {
        const char *name;
        std::function<void()> change;
        GrabResult result;
        std::string said;
    };
    // The order counts, as each step starts from the state the last one left. A message is due
    // only when the state changes, hence the empty text for the second grab while minimised. At x
    // 280 the 100-pixel window reaches 380 on a screen 320 wide, and X refuses to copy a window
    // that is not wholly on the screen.
    const Step steps[] = {
        {"minimised", [&] { painter.unmap(window); }, GrabResult::skipped,
         named + " cannot be copied (minimised or off the screen?); waiting for it\n"},
        {"still minimised", [] {}, GrabResult::skipped, ""},
        {"shown again", [&] { painter.map(window); }, GrabResult::picture,
         named + " can be copied again\n"},
        {"partly off the screen", [&] { painter.move(window, 280, 10); }, GrabResult::skipped,
         named + " cannot be copied (minimised or off the screen?); waiting for it\n"},
        {"back on the screen", [&] { painter.move(window, 10, 10); }, GrabResult::picture,
         named + " can be copied again\n"},
        {"gone", [&] { painter.close(window); }, GrabResult::failed, named + " is gone\n"},
    };
    for (const Step &step : steps) {
        step.change();
        testing::internal::CaptureStderr();
        EXPECT_EQ(source->grab(picture), step.result) << step.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), step.said) << step.name;
    }
}

// Pictures beyond the limit are refused before any memory is shared for them.
TEST_F(X11SourceTest, ScreensAndWindowsBeyondThePictureLimitEndTheGrab)
{
    const std::string limit = "larger than the limit of 8192 pixels a side and 128 MiB\n";
    // 8200 breaks the limit on a side alone: at four bytes a pixel, 8200x16 is about half a
    // megabyte, far below 128 MiB.
    const Xvfb wide({"-screen", "0", "8200x16x24"});
    ASSERT_FALSE(wide.display().empty()) << wide.log();
    const auto screen = open_x11("ambx-grab", wide.display().c_str(), 0);
    ASSERT_NE(screen, nullptr);
    Picture picture;
    testing::internal::CaptureStderr();
    EXPECT_EQ(screen->grab(picture), GrabResult::failed);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ambx-grab: X display " + wide.display() + " has a screen " + limit);

    const Xvfb server;
    ASSERT_FALSE(server.display().empty()) << server.log();
    Painter painter(server.display());
    const xcb_window_t window = painter.window(0, 0, 100, 60, film);
    const auto source = open_x11("ambx-grab", server.display().c_str(), window);
    ASSERT_NE(source, nullptr);
    // A good grab first, so the failure after the resize comes from the new size and not from the
    // opening.
    ASSERT_EQ(source->grab(picture), GrabResult::picture);
    // At 8193 wide the window also runs off the screen, which alone would mean `skipped`.
    // Expecting `failed` and the limit's message pins down that the size is judged first.
    painter.resize(window, 8193, 10);
    testing::internal::CaptureStderr();
    EXPECT_EQ(source->grab(picture), GrabResult::failed);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              window_name(server.display(), window) + " is " + limit);
}

// A display is named as in $DISPLAY, or by its number alone.
TEST_F(X11SourceTest, DisplaysAreNamedAsInDisplayOrByNumber)
{
    const Xvfb server;
    ASSERT_FALSE(server.display().empty()) << server.log();
    // Dropping the colon leaves the bare number: `:5` is tried as `:5`, `5` and `unix:5`.
    const std::string number = server.display().substr(1);
    for (const std::string &name : {server.display(), number, "unix:" + number}) {
        testing::internal::CaptureStderr();
        EXPECT_NE(open_x11("ambx-grab", name.c_str(), 0), nullptr) << name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << name;
    }
}

TEST_F(X11SourceTest, WhatIsMissingIsSaidOnOneLine)
{
    const Xvfb without_shm({"-extension", "MIT-SHM"});
    ASSERT_FALSE(without_shm.display().empty()) << without_shm.log();
    const std::string display = without_shm.display();
    struct Case {
        std::string display;
        uint32_t window;
        std::string message;
    };
    // The first two rows expect the same text: a bare number is given its colon before it is
    // reported. The third reaches a running server that lacks the shared memory extension.
    const Case cases[] = {
        {":65000", 0, "ambx-grab: cannot connect to X display :65000\n"},
        {"65000", 0, "ambx-grab: cannot connect to X display :65000\n"},
        {display, 0, "ambx-grab: X display " + display + " has no MIT-SHM extension\n"},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(open_x11("ambx-grab", c.display.c_str(), c.window), nullptr) << c.display;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    }

    // This server has the extension, so opening gets as far as looking up the window. An id that
    // names none is refused at opening as not existing, unlike a window lost later, which is said
    // to be gone.
    const Xvfb server;
    ASSERT_FALSE(server.display().empty()) << server.log();
    testing::internal::CaptureStderr();
    EXPECT_EQ(open_x11("ambx-grab", server.display().c_str(), 0x7fffff), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ambx-grab: X display " + server.display() + ": window 0x7fffff does not exist\n");
}

// ambx-grab links libpipewire, libportal, GIO and GLib whatever its source:
// with no PipeWire daemon to reach, nor a session bus, the built program
// still starts and grabs the X11 screen.
TEST_F(X11SourceTest, TheProgramGrabsX11WithNoPipeWireRunning)
{
    const Xvfb server;
    ASSERT_FALSE(server.display().empty()) << server.log();
    // This painter is a temporary and disconnects at the end of the statement; the blue outlives
    // it because the server does not reset.
    Painter(server.display()).fill(0, 0, 320, 180, blue);
    // `mkdtemp` writes the chosen name over the X's, so this has to be a writable array.
    char runtime[] = "/tmp/ambx-no-pipewire-XXXXXX";
    ASSERT_NE(mkdtemp(runtime), nullptr);
    // The empty runtime directory holds no PipeWire or bus socket, and the unset variables could
    // otherwise lead the program to those of the desktop the test runs on.
    test::ProcessOptions bare;
    bare.environment = {std::string("XDG_RUNTIME_DIR=") + runtime};
    bare.unset_environment = {"PIPEWIRE_REMOTE", "PIPEWIRE_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS",
                              "WAYLAND_DISPLAY"};
    const test::ProcessResult result =
        test::run_process({AMBX_GRAB, "--once", "--dry-run", "x11:" + server.display()}, bare);
    rmdir(runtime);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out, "0000FF 0000FF 0000FF 0000FF 0000FF\n");
    // Standard error must stay empty too: the absent services are not even worth a warning when
    // the source is X11.
    EXPECT_EQ(result.err, "");
}

} // namespace
} // namespace ambx::grab
