// The configuration file of a frame source's colour stage, a text of lines:
//
//   # comments run from '#' to the end of the line
//   gamma = 2.2
//   gain-blue = 0.9
//
// Blank lines and blanks around keys and values do not matter; a key given
// twice keeps its last value. An unknown key or a bad value is an error that
// names its line: a typing error in a file must not pass unseen.
#pragma once

#include "frames/calibration.h"
#include "frames/result.h"

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace ambx::frames {

struct FileError {
    unsigned line = 0; // 0: no error
    std::string message;
};

// A key that one program keeps in the same file beside the colour stage's,
// such as the bridge's idle time; unknown to every other program.
struct OwnKey {
    std::string_view name;
    const char *range;                         // what it takes, for a message
    std::function<bool(std::string_view)> set; // false for a bad value
};

// Sets what the text says on top of `calibration`.
FileError read_calibration_text(std::string_view text, Calibration &calibration,
                                std::span<const OwnKey> own_keys = {});

// Reads the file at `path`; false with the message that says what is wrong
// ("PATH:LINE: ..." for a wrong line).
Result<bool> read_calibration_file(const char *path, Calibration &calibration,
                                   std::span<const OwnKey> own_keys = {});

} // namespace ambx::frames
