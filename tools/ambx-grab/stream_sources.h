// The sources `raw:PATH` and `ppm:PATH` (PATH "-" is standard input): a
// stream of pictures from ffmpeg or any grab tool, read in place from one
// buffer. A last picture cut short gives no picture.
#pragma once

#include "tools/ambx-grab/picture_source.h"

#include <memory>

namespace ambx::grab {

// Opens PATH ("-": standard input), or says why not on standard error and
// returns -1. A FIFO's opening waits for its writer.
int open_stream(const char *program, const char *path);

// Pictures of width x height in `format`, one after the other, no gaps.
std::unique_ptr<PictureSource> raw_source(const char *program, int fd, int width, int height,
                                          const PixelFormat &format);

// Binary PPM (P6) pictures, each with its header; their size may change.
std::unique_ptr<PictureSource> ppm_source(const char *program, int fd);

} // namespace ambx::grab
