// A named pipe in a fresh temporary folder, both removed at the end of the
// test, with room beside it for other files a test needs.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace ambx::test {

class TempFifo {
  public:
    TempFifo()
    {
        char folder[] = "/tmp/ambx-fifo-XXXXXX";
        if (mkdtemp(folder) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        folder_ = folder;
        path_ = folder_ + "/pipe";
        if (mkfifo(path_.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo failed";
    }
    ~TempFifo()
    {
        unlink(path_.c_str());
        rmdir(folder_.c_str());
    }
    TempFifo(const TempFifo &) = delete;
    TempFifo &operator=(const TempFifo &) = delete;

    const std::string &path() const { return path_; }
    const std::string &folder() const { return folder_; }

  private:
    std::string folder_;
    std::string path_;
};

} // namespace ambx::test
