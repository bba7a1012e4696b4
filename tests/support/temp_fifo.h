// A named pipe in a fresh temporary folder, both gone at the end of the test,
// with room beside it for other files a test needs: for tests that must not
// touch /tmp/AMBXPIPE.
#pragma once

#include "tests/support/fifo.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace ambx::test {

class TempFifo {
  public:
    TempFifo() : fifo_(folder_.path + "/pipe")
    {
        if (!fifo_.created()) ADD_FAILURE() << "no FIFO at " << fifo_.path();
    }

    const std::string &path() const { return fifo_.path(); }
    const std::string &folder() const { return folder_.path; }

  private:
    // Declared first, so that it goes last, once the FIFO in it has gone.
    struct Folder {
        Folder()
        {
            char name[] = "/tmp/ambx-fifo-XXXXXX";
            if (mkdtemp(name) == nullptr) ADD_FAILURE() << "mkdtemp failed";
            path = name;
        }
        ~Folder() { rmdir(path.c_str()); }
        Folder(const Folder &) = delete;
        Folder &operator=(const Folder &) = delete;
        std::string path;
    };

    Folder folder_;
    ScopedFifo fifo_;
};

} // namespace ambx::test
