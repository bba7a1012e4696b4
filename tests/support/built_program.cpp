/*
 * Puts the emulator, where the build defines one, in front of the program's path.
 */
#include "tests/support/built_program.h"

namespace ambx::test {

std::vector<std::string> built_program(const std::string &path)
{
#ifdef AMBX_TARGET_EMULATOR
    std::vector<std::string> command{AMBX_TARGET_EMULATOR};
#else
    std::vector<std::string> command;
#endif
    command.push_back(path);
    return command;
}

} // namespace ambx::test
