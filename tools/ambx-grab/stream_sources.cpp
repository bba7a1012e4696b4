/*
 * Cuts a byte stream into pictures, either of one fixed size or each with its own PPM header, and
 * hands them out without copying. The pixels stay in the StreamBuffer and are consumed only at the
 * next grab(), so a picture is valid until then. A fill that is interrupted gives idle and keeps
 * its bytes, and the next grab() carries on from them.
 */
#include "tools/ambx-grab/stream_sources.h"

#include "frames/interruption.h"
#include "tools/ambx-grab/ppm_header.h"
#include "tools/ambx-grab/stream_buffer.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string_view>

namespace ambx::grab {
namespace {

// What the stream's end or failure means for the picture being read.
GrabResult ended(const char *program, Fill fill, size_t have)
{
    // The failed case reads errno as the read left it, so nothing may be called between the fill
    // and this.
    switch (fill) {
    case Fill::done: return GrabResult::picture;
    case Fill::interrupted: return GrabResult::idle;
    case Fill::failed:
        fprintf(stderr, "%s: reading the pictures failed: %s\n", program, strerror(errno));
        return GrabResult::failed;
    case Fill::end: break;
    }
    // With no bytes left over, the stream ended between two pictures, which is its normal end.
    if (have > 0)
        fprintf(stderr, "%s: the last picture was cut short after %zu bytes: no frame from it\n",
                program, have);
    return GrabResult::end;
}

class RawSource : public PictureSource {
  public:
    RawSource(const char *program, int fd, int width, int height, const PixelFormat &format)
        : program_(program), input_(fd)
    {
        picture_.width = width;
        picture_.height = height;
        // Rows follow each other without padding: 1920 pixels of 4 bytes make a stride of 7680,
        // and 1080 such rows 8,294,400 bytes.
        picture_.stride = static_cast<size_t>(width) * format.bytes_per_pixel;
        picture_.format = format;
        size_ = picture_.stride * static_cast<size_t>(height);
    }

    GrabResult grab(Picture &picture) override
    {
        if (taken_) input_.consume(size_);
        // Cleared before the fill, so that a grab after an interrupted one does not throw away the
        // part already read.
        taken_ = false;
        const Fill fill = input_.fill_to(size_);
        if (fill != Fill::done) return ended(program_, fill, input_.size());
        taken_ = true;
        // Asked for after each fill, because making room can move or reallocate the bytes.
        picture_.pixels = input_.data();
        picture = picture_;
        return GrabResult::picture;
    }

  private:
    const char *program_;
    StreamBuffer input_;
    Picture picture_;
    size_t size_ = 0;
    bool taken_ = false; // the picture handed out last is still in the buffer
};

// ffmpeg writes a header of about 15 bytes: reading a little ahead finds it
// in one read, and what is read past it belongs to the pixels anyway.
constexpr size_t header_read_ahead = 64;

class PpmSource : public PictureSource {
  public:
    PpmSource(const char *program, int fd) : program_(program), input_(fd) {}

    GrabResult grab(Picture &picture) override
    {
        input_.consume(taken_);
        taken_ = 0;
        PpmHeader header = parse_ppm_header(input_.data(), input_.size());
        while (header.parse == HeaderParse::incomplete) {
            // Asking for one byte more than is held makes each round progress; with the read-ahead
            // it may bring up to 65.
            const Fill fill = input_.fill_to(input_.size() + 1, header_read_ahead);
            if (fill != Fill::done) return ended(program_, fill, input_.size());
            header = parse_ppm_header(input_.data(), input_.size());
        }
        if (header.parse == HeaderParse::invalid) {
            fprintf(stderr, "%s: bad PPM picture: %s\n", program_, header.error);
            return GrabResult::failed;
        }
        const size_t stride = static_cast<size_t>(header.width) * 3;
        const size_t size = header.length + stride * static_cast<size_t>(header.height);
        // Read-ahead past a very small picture stays in the buffer as the start of the next one.
        // If this fill is interrupted, taken_ is still 0, so the next grab parses the same header
        // again.
        const Fill fill = input_.fill_to(size);
        if (fill != Fill::done) return ended(program_, fill, input_.size());
        taken_ = size;
        picture.pixels = input_.data() + header.length;
        picture.width = header.width;
        picture.height = header.height;
        picture.stride = stride;
        picture.format = PixelFormat{}; // R, G, B bytes
        return GrabResult::picture;
    }

  private:
    const char *program_;
    StreamBuffer input_;
    size_t taken_ = 0; // bytes of the picture handed out last
};

} // namespace

int open_stream(const char *program, const char *path)
{
    if (std::string_view(path) == "-") return STDIN_FILENO;
    for (;;) {
        const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (fd >= 0) return fd;
        // A signal can interrupt the wait for a FIFO's writer. The opening is tried again unless a
        // stop was requested, which returns -1 without a message.
        if (errno == EINTR && !frames::stop_requested()) continue;
        if (errno != EINTR)
            fprintf(stderr, "%s: cannot open %s: %s\n", program, path, strerror(errno));
        return -1;
    }
}

std::unique_ptr<PictureSource> raw_source(const char *program, int fd, int width, int height,
                                          const PixelFormat &format)
{
    return std::make_unique<RawSource>(program, fd, width, height, format);
}

std::unique_ptr<PictureSource> ppm_source(const char *program, int fd)
{
    return std::make_unique<PpmSource>(program, fd);
}

} // namespace ambx::grab
