// A built program run with the USB library pointed at an empty device folder:
// no controller is found and no real hardware is ever touched. For tables of
// command lines and what the program must print and return for each.
#pragma once

#include "tests/support/built_program.h"
#include "testing/process/run_process.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

namespace ambx::test {

struct CliCase {
    const char *name;
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
};

inline void PrintTo(const CliCase &c, std::ostream *os) { *os << c.name; }

class WithoutUsb : public testing::TestWithParam<CliCase> {
  protected:
    static void SetUpTestSuite()
    {
        char folder[] = "/tmp/ambx-no-usb-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        empty_devfs = folder;
    }
    static void TearDownTestSuite() { rmdir(empty_devfs.c_str()); }

    // Runs `program` with the case's arguments and checks all it printed and its status.
    static void expect_as_the_case_says(const std::string &program)
    {
        const CliCase &c = GetParam();
        std::vector<std::string> argv = built_program(program);
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ProcessResult result =
            run_process(argv, {.environment = {"USB_DEVFS_PATH=" + empty_devfs},
                               .unset_environment = {"USB_DEBUG"}});
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.exit_status, c.status);
    }

    inline static std::string empty_devfs;
};

} // namespace ambx::test
