// The built ambxd under valgrind's memcheck, on emulated controllers: through
// its normal run and through the failures of the controller.
#include "tests/support/fifo.h"
#include "tests/support/virtual_usb.h"

#include <gtest/gtest.h>

namespace ambx {
namespace {

struct MemcheckCase {
    const char *name;
    std::vector<std::string> switches;
    int status;
};

void PrintTo(const MemcheckCase &c, std::ostream *os) { *os << c.name; }

class DaemonMemcheck : public testing::TestWithParam<MemcheckCase> {
  protected:
    void SetUp() override { ASSERT_TRUE(test::remove_path("/tmp/AMBXPIPE")); }
};

TEST_P(DaemonMemcheck, IsClean)
{
    const MemcheckCase &c = GetParam();
    test::VirtualUsb usb(c.switches);
    const test::ProcessResult result = usb.run(
        {VALGRIND, "--error-exitcode=99", "--leak-check=full",
         "--errors-for-leak-kinds=definite,indirect", "--suppressions=" SUPPRESSIONS, AMBXD});
    EXPECT_EQ(result.exit_status, c.status) << result.err;
    EXPECT_NE(result.err.find("ERROR SUMMARY: 0 errors"), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(Runs, DaemonMemcheck,
                         testing::Values(MemcheckCase{"OpenAndShutDown", {}, 0},
                                         MemcheckCase{"ClaimRefused", {"--refuse-claim"}, 255},
                                         MemcheckCase{"Unplugged", {"--unplug-after", "2"}, 0}),
                         [](const testing::TestParamInfo<MemcheckCase> &info) {
                             return info.param.name;
                         });

} // namespace
} // namespace ambx
