/*
 * Offers --config and one option for each calibration key, and turns them into a single
 * calibration. read_option checks each value and remembers it with its code; settle later applies
 * defaults, file and options in that order. Option codes double as indexes into calibration_keys,
 * so the table, owns and key_of must agree on the numbering.
 */
#include "tools/common/calibration_arguments.h"

#include "frames/calibration_file.h"
#include "tools/common/said.h"

namespace ambx::tools {
namespace {

// Far from the codes of a program's own options and from printable letters.
constexpr int config_code = 0x4000;
constexpr int first_key_code = config_code + 1;

// Only for codes from first_key_code up: 0x4001 is key 0 and 0x4002 is key 1. config_code would
// wrap to a huge index, so read_option handles it first.
const char *key_of(int code)
{
    return frames::calibration_keys[static_cast<size_t>(code - first_key_code)];
}

} // namespace

const char CalibrationArguments::help[] =
    "Colour stage (the same keys, without --, in the --config file as key = value):\n"
    "  --config FILE        reads these settings from FILE; options given here win\n"
    "  --brightness X       scales every channel, 0 to 4 (default 1)\n"
    "  --saturation X       0 grey, 1 unchanged, up to 4 more vivid (default 1)\n"
    "  --gamma X            output = input ^ X, every channel, 0.1 to 10 (default 1)\n"
    "  --gamma-red X, --gamma-green X, --gamma-blue X   the same for one channel\n"
    "  --gain-red X, --gain-green X, --gain-blue X      white balance, 0 to 4\n"
    "  --minimum-level N    the lights never go darker than N of 255 (default 0)\n";

void CalibrationArguments::add_options(std::vector<option> &table) const
{
    table.push_back({"config", required_argument, nullptr, config_code});
    for (size_t i = 0; i < frames::calibration_keys.size(); ++i)
        table.push_back({frames::calibration_keys[i], required_argument, nullptr,
                         first_key_code + static_cast<int>(i)});
}

bool CalibrationArguments::owns(int code) const
{
    // The end is exclusive: with three keys the owned codes are 0x4000 to 0x4003.
    return code >= config_code &&
           code < first_key_code + static_cast<int>(frames::calibration_keys.size());
}

bool CalibrationArguments::read_option(int code, const char *value)
{
    if (code == config_code) {
        config_path_ = value;
        return true;
    }
    // A throwaway calibration takes the value for checking only, because the real one must start
    // from the file, which is not read until settle.
    frames::Calibration scratch;
    if (frames::set_calibration_key(scratch, key_of(code), value) != frames::KeyOutcome::set)
        return refuse(program_, "--%s takes %s, not \"%s\"", key_of(code),
                      frames::calibration_key_range(key_of(code)), value);
    // Only the pointer is kept, so the argument text must outlive this object, as argv does.
    options_.emplace_back(code, value);
    return true;
}

bool CalibrationArguments::settle(frames::Calibration &calibration,
                                  std::span<const frames::OwnKey> own_keys) const
{
    calibration = {};
    if (config_path_ != nullptr &&
        !said(program_, frames::read_calibration_file(config_path_, calibration, own_keys)))
        return false;
    // The outcome needs no check, since read_option stored only values that passed the same call.
    // Options are applied in command-line order.
    for (const auto &[code, value] : options_)
        frames::set_calibration_key(calibration, key_of(code), value);
    return true;
}

} // namespace ambx::tools
