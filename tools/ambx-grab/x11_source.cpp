/*
 * Has the X server copy a screen or window into a shared memory segment and hands out a pointer
 * into it. open() must succeed before grab(), since it settles the window, the pixel format and
 * the line padding that share_memory() computes with. Each grab() asks for the current size first
 * and makes a new segment when it changed; the first grab does so too, as the size starts at 0.
 * The next copy overwrites the pixels of the last picture. A failed copy either ends the grab or
 * is skipped, depending on whether the window still exists.
 */
#include "tools/ambx-grab/x11_source.h"

#include "tools/ambx-grab/picture_limit.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

namespace ambx::grab {
namespace {

// Replies and errors that xcb hands over are the caller's to free.
template <typename T> struct Freed {
    T *value;
    explicit Freed(T *v) : value(v) {}
    // free() ignores nullptr, so a reply that never came needs no test.
    ~Freed() { free(value); }
    Freed(const Freed &) = delete;
    Freed &operator=(const Freed &) = delete;
    T *operator->() const { return value; }
    explicit operator bool() const { return value != nullptr; }
};

// A mask of contiguous bits as a channel field; false when it is none.
bool field_of(uint32_t mask, int bits_per_pixel, ChannelField &field)
{
    // Must come first: __builtin_ctz has no defined result for 0.
    if (mask == 0) return false;
    const int shift = __builtin_ctz(mask);
    const int bits = __builtin_popcount(mask);
    // 0x00ff0000 has shift 16 and 8 bits, and shifted down it equals 0xff, so it passes. 0x0f0f
    // also has 8 bits but stays 0x0f0f, so its gap is noticed.
    if ((mask >> shift) != (1u << bits) - 1 || shift + bits > bits_per_pixel) return false;
    field = {static_cast<uint8_t>(shift), static_cast<uint8_t>(bits)};
    return true;
}

// "99" is display ":99", as people say it; "host:0" and ":0" are as xcb
// reads them.
void display_name(const char *given, char (&name)[128])
{
    const char *display = given ? given : getenv("DISPLAY");
    if (display == nullptr)
        snprintf(name, sizeof name, "(none: DISPLAY is not set)");
    else if (isdigit(static_cast<unsigned char>(display[0])))
        snprintf(name, sizeof name, ":%s", display);
    else
        snprintf(name, sizeof name, "%s", display);
}

class X11Source final : public PictureSource {
  public:
    X11Source(const char *program, const char *display) : program_(program)
    {
        display_name(display, display_);
        // With nullptr xcb reads DISPLAY itself, and display_ then serves only the messages.
        // xcb_connect returns an object even when it fails, so open() has to ask it for the error
        // and the destructor can disconnect it either way.
        connection_ = xcb_connect(display ? display_ : nullptr, &screen_number_);
    }

    ~X11Source() override
    {
        // Detaching the segment is a request to the server, so it has to come before the
        // disconnect.
        release_memory();
        xcb_disconnect(connection_);
    }

    X11Source(const X11Source &) = delete;
    X11Source &operator=(const X11Source &) = delete;

    bool open(uint32_t window)
    {
        if (xcb_connection_has_error(connection_)) {
            fprintf(stderr, "%s: cannot connect to X display %s\n", program_, display_);
            return false;
        }
        // This reply belongs to xcb's own cache and must not be freed, hence no Freed around it.
        const xcb_query_extension_reply_t *shm = xcb_get_extension_data(connection_, &xcb_shm_id);
        if (!shm || !shm->present) return fail("has no MIT-SHM extension");
        const xcb_screen_t *screen = screen_at(screen_number_);
        if (!screen) return fail("has no such screen");
        root_ = screen->root;
        window_ = window ? window : root_;
        return learn_layout(*screen, window != 0);
    }

    GrabResult grab(Picture &picture) override
    {
        // A window can be resized between any two grabs, and a copy area reaching outside it is an
        // error.
        Freed geometry(
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window_), nullptr));
        if (!geometry) return lost_or("is gone");
        if ((geometry->width != width_ || geometry->height != height_) &&
            !share_memory(geometry->width, geometry->height))
            return GrabResult::failed;
        xcb_generic_error_t *error = nullptr;
        // The window may still shrink after the size was asked; the copy then fails and
        // skipped_or_lost() decides. ~0u asks for all bit planes, and the last 0 is the offset
        // into the segment.
        Freed image(
            xcb_shm_get_image_reply(connection_,
                                    xcb_shm_get_image(connection_, window_, 0, 0, width_, height_,
                                                      ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment_, 0),
                                    &error));
        Freed error_freed(error);
        if (!image) return skipped_or_lost();
        // Called for its message only: the false it returns is ignored, and the grab goes on.
        if (skipping_) fail_at_window("can be copied again");
        skipping_ = false;
        picture = {static_cast<const uint8_t *>(memory_), width_, height_, stride_, format_};
        return GrabResult::picture;
    }

  private:
    const xcb_screen_t *screen_at(int number) const
    {
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        for (int i = 0; it.rem > 0; ++i, xcb_screen_next(&it))
            if (i == number) return it.data;
        return nullptr;
    }

    const xcb_visualtype_t *visual_of(const xcb_screen_t &screen, xcb_visualid_t id) const
    {
        // The search covers each depth of the screen, because a window's depth may differ from the
        // root's.
        for (auto depths = xcb_screen_allowed_depths_iterator(&screen); depths.rem > 0;
             xcb_depth_next(&depths))
            for (auto v = xcb_depth_visuals_iterator(depths.data); v.rem > 0;
                 xcb_visualtype_next(&v))
                if (v.data->visual_id == id) return v.data;
        return nullptr;
    }

    // Pixels arrive as the window's visual lays them out, padded to the
    // server's line unit, in the server's byte order.
    bool learn_layout(const xcb_screen_t &screen, bool own_window)
    {
        // The root's visual is known from the connection setup; that of another window has to be
        // asked for.
        xcb_visualid_t visual = screen.root_visual;
        if (own_window) {
            Freed attributes(xcb_get_window_attributes_reply(
                connection_, xcb_get_window_attributes(connection_, window_), nullptr));
            if (!attributes) return fail_at_window("does not exist");
            visual = attributes->visual;
        }
        Freed geometry(
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window_), nullptr));
        const xcb_visualtype_t *type = visual_of(screen, visual);
        const xcb_setup_t *setup = xcb_get_setup(connection_);
        int bits = 0;
        // The depth counts the bits that carry colour, the format those that are stored: depth 24
        // often takes 32 bits a pixel. If no format matches, bits stays 0 and the layout is
        // refused below.
        for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem > 0; xcb_format_next(&f))
            if (geometry && f.data->depth == geometry->depth) {
                bits = f.data->bits_per_pixel;
                scanline_pad_ = f.data->scanline_pad;
            }
        const bool true_colour = type && (type->_class == XCB_VISUAL_CLASS_TRUE_COLOR ||
                                          type->_class == XCB_VISUAL_CLASS_DIRECT_COLOR);
        format_.bytes_per_pixel = static_cast<uint8_t>(bits / 8);
        // The order matters: true_colour is false for a missing visual, so the masks are read only
        // when type is not null.
        if (!geometry || !true_colour || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST ||
            (bits != 16 && bits != 24 && bits != 32) ||
            !field_of(type->red_mask, bits, format_.red) ||
            !field_of(type->green_mask, bits, format_.green) ||
            !field_of(type->blue_mask, bits, format_.blue))
            return fail_at_window("has a layout that cannot be read (true colour of 16, 24 or "
                                  "32 bits, least significant byte first)");
        return true;
    }

    // The segment is marked for removal once the server holds it, so that
    // it goes with the last of the two, however this process ends.
    bool share_memory(int width, int height)
    {
        // Also sets the size to 0, so after a failure below no old size is left that could pass
        // for a shared one.
        release_memory();
        // Lines are rounded up to whole pad units: 1366 pixels of 3 bytes are 32,784 bits, which
        // is 1025 units of 32 bits or 4100 bytes instead of 4098. The fallback keeps the divisor
        // from being 0.
        const size_t pad_bits = scanline_pad_ ? scanline_pad_ : 32;
        // X11 sides are 16 bits: this line never wraps, though lines times
        // height may.
        stride_ =
            (size_t(width) * format_.bytes_per_pixel * 8 + pad_bits - 1) / pad_bits * pad_bits / 8;
        // Has to pass before the stride is multiplied by the height for shmget().
        if (!picture_fits(width, height, stride_)) {
            return window_ == root_ ? fail("has a screen " AMBX_BEYOND_PICTURE_LIMIT)
                                    : fail_at_window("is " AMBX_BEYOND_PICTURE_LIMIT);
        }
        const int id = shmget(IPC_PRIVATE, stride_ * height, IPC_CREAT | 0600);
        if (id < 0) return fail_errno("cannot make shared memory for the X11 pictures");
        // This process only reads the pixels; the server writes them through its own attachment,
        // made below with read-only off.
        memory_ = shmat(id, nullptr, SHM_RDONLY);
        if (memory_ == reinterpret_cast<void *>(-1)) {
            // shmat() reports failure as -1, not nullptr; left in place, release_memory() would
            // try to unmap it.
            memory_ = nullptr;
            shmctl(id, IPC_RMID, nullptr);
            return fail_errno("cannot map shared memory for the X11 pictures");
        }
        segment_ = xcb_generate_id(connection_);
        // The check waits for the server's answer. Without that wait the removal below could come
        // before the server has attached.
        Freed error(
            xcb_request_check(connection_, xcb_shm_attach_checked(connection_, segment_, id, 0)));
        shmctl(id, IPC_RMID, nullptr);
        if (error) {
            // The server holds nothing to detach. The mapping stays in memory_ for
            // release_memory() to drop.
            segment_ = 0;
            return fail("cannot share memory with this process (is it on another machine?)");
        }
        width_ = width;
        height_ = height;
        return true;
    }

    // Can run before anything is shared or twice in a row, as each handle is tested and then
    // cleared.
    void release_memory()
    {
        if (segment_) xcb_shm_detach(connection_, segment_);
        if (memory_) shmdt(memory_);
        segment_ = 0;
        memory_ = nullptr;
        width_ = height_ = 0;
    }

    // A window that is minimised or partly off the screen cannot be copied,
    // but comes back: the grab waits for it, saying so once. A window that
    // is gone ends the grab.
    GrabResult skipped_or_lost()
    {
        // The copy's failure alone does not tell a hidden window from a destroyed one; asking for
        // the geometry again does.
        Freed geometry(
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window_), nullptr));
        if (!geometry) return lost_or("is gone");
        // The root window is not waited for: a failed copy of it ends the grab.
        if (window_ == root_) return lost_or("cannot be copied");
        if (!skipping_)
            fail_at_window("cannot be copied (minimised or off the screen?); waiting for it");
        skipping_ = true;
        return GrabResult::skipped;
    }

    GrabResult lost_or(const char *window_problem)
    {
        // A broken connection also makes replies come back empty, so it is ruled out before the
        // window is blamed.
        if (xcb_connection_has_error(connection_))
            fail("closed the connection");
        else
            fail_at_window(window_problem);
        return GrabResult::failed;
    }

    // The constant false lets a caller report and give up in one return statement.
    bool fail(const char *problem)
    {
        fprintf(stderr, "%s: X display %s %s\n", program_, display_, problem);
        return false;
    }

    bool fail_at_window(const char *problem)
    {
        fprintf(stderr, "%s: X display %s: window 0x%x %s\n", program_, display_, window_, problem);
        return false;
    }

    bool fail_errno(const char *what)
    {
        // Kept at once, since printing may change errno.
        const int error = errno;
        fprintf(stderr, "%s: %s: %s\n", program_, what, strerror(error));
        return false;
    }

    const char *program_;
    char display_[128];
    int screen_number_ = 0;
    xcb_connection_t *connection_;
    xcb_window_t window_ = 0;
    xcb_window_t root_ = 0;
    bool skipping_ = false; // the last copies failed while the window was there
    PixelFormat format_;
    int scanline_pad_ = 32;
    int width_ = 0;
    int height_ = 0;
    size_t stride_ = 0;
    void *memory_ = nullptr;
    xcb_shm_seg_t segment_ = 0;
};

} // namespace

std::unique_ptr<PictureSource> open_x11(const char *program, const char *display, uint32_t window)
{
    auto source = std::make_unique<X11Source>(program, display);
    // Returning here destroys the source, which closes its connection.
    if (!source->open(window)) return nullptr;
    return source;
}

} // namespace ambx::grab
