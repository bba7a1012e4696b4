// One PipeWire video stream into ambx-grab: a node found by id, serial or
// name, shared-memory buffers of a format the analyser reads, the newest
// picture held until the next one is asked for.
#pragma once

#include "tools/ambx-grab/picture.h"

#include <functional>
#include <memory>
#include <string>

namespace ambx::grab {

struct StreamRequest {
    int fd = -1;      // a remote that the portal opened (taken over), or -1 for the user's
    std::string node; // a node id, object.serial or node.name
    int width = 0;    // the picture's size when known, so that no more is asked for
    int height = 0;
    int fps = 25;
    bool report = true; // says on standard error why it cannot
    // Whether whatever handed out the node still stands by it (the portal's
    // session); looked at while waiting for pictures.
    std::function<bool()> still_granted;
};

enum class StreamWait { picture, interrupted, gone };

class PipeWireStream {
  public:
    virtual ~PipeWireStream() = default;
    // Blocks until a picture, a signal or the end of the node; the picture
    // stays valid until the next call. Says why on standard error when gone,
    // unless the request said not to and no picture came.
    virtual StreamWait next(Picture &picture) = 0;
};

// nullptr when the daemon or the node cannot be reached.
std::unique_ptr<PipeWireStream> open_pipewire_stream(const char *program,
                                                     const StreamRequest &request);

} // namespace ambx::grab
