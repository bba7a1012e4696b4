#include "tools/ambx-grab/framebuffer_source.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ambx::grab {
namespace {

class FramebufferSource final : public PictureSource {
  public:
    FramebufferSource(const char *program, const char *path, int fd, bool device)
        : program_(program), path_(path), fd_(fd), device_(device)
    {
    }

    ~FramebufferSource() override
    {
        if (memory_ != MAP_FAILED) munmap(memory_, memory_length_);
        close(fd_);
    }

    FramebufferSource(const FramebufferSource &) = delete;
    FramebufferSource &operator=(const FramebufferSource &) = delete;

    bool map(size_t length)
    {
        memory_ = mmap(nullptr, length, PROT_READ, MAP_SHARED, fd_, 0);
        if (memory_ == MAP_FAILED) return fail_errno("cannot be mapped");
        memory_length_ = length;
        return true;
    }

    bool read_screen()
    {
        fb_var_screeninfo var;
        fb_fix_screeninfo fix;
        if (ioctl(fd_, FBIOGET_VSCREENINFO, &var) != 0 ||
            ioctl(fd_, FBIOGET_FSCREENINFO, &fix) != 0)
            return fail_errno("is no framebuffer device");
        if (const char *problem = layout_of_screen(var, fix, layout_)) return fail(problem);
        // Some drivers leave smem_len 0; the visible picture is then all
        // that is known to be there.
        if (memory_ == MAP_FAILED && !map(fix.smem_len ? fix.smem_len : layout_.bytes_needed()))
            return false;
        return true;
    }

    // The file is mapped whole: as long as it is, whatever it held when it
    // was opened.
    bool use(const FramebufferLayout &layout)
    {
        layout_ = layout;
        const off_t size = file_size();
        return still_holds_picture(size) && map(static_cast<size_t>(size));
    }

    // A device is asked again each time: panning (double buffering) and mode
    // changes move the visible picture. A plain file may have shrunk since
    // it was mapped, and reading past its end would be a fatal signal.
    GrabResult grab(Picture &picture) override
    {
        if (device_ ? !read_screen() : !still_holds_picture(file_size())) return GrabResult::failed;
        if (layout_.bytes_needed() > memory_length_) {
            fail("holds less memory than its screen needs");
            return GrabResult::failed;
        }
        picture = {static_cast<const uint8_t *>(memory_) + layout_.first_byte, layout_.width,
                   layout_.height, layout_.line_length, layout_.format};
        return GrabResult::picture;
    }

  private:
    // -1 after saying why there is none.
    off_t file_size()
    {
        struct stat status;
        if (fstat(fd_, &status) == 0) return status.st_size;
        fail_errno("has no size");
        return -1;
    }

    bool still_holds_picture(off_t size)
    {
        if (size < 0) return false;
        if (static_cast<size_t>(size) < layout_.bytes_needed())
            return fail("is shorter than its --fb-geometry");
        return true;
    }

    bool fail(const char *problem)
    {
        fprintf(stderr, "%s: %s %s\n", program_, path_, problem);
        return false;
    }

    bool fail_errno(const char *problem)
    {
        const int error = errno;
        fprintf(stderr, "%s: %s %s: %s\n", program_, path_, problem, strerror(error));
        return false;
    }

    const char *program_;
    const char *path_;
    int fd_;
    bool device_;
    void *memory_ = MAP_FAILED;
    size_t memory_length_ = 0;
    FramebufferLayout layout_;
};

} // namespace

std::unique_ptr<PictureSource> open_framebuffer(const char *program, const char *path,
                                                const FramebufferLayout *file_layout)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fprintf(stderr, "%s: cannot open %s: %s\n", program, path, strerror(errno));
        return nullptr;
    }
    auto source = std::make_unique<FramebufferSource>(program, path, fd, file_layout == nullptr);
    const bool ready = file_layout ? source->use(*file_layout) : source->read_screen();
    if (!ready) return nullptr;
    return source;
}

} // namespace ambx::grab
