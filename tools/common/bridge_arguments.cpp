/*
 * Collects --bridge and --priority in whatever order they come and combines them at the end.
 * read_option checks and stores each value as the scan meets it; settle, called after the scan,
 * can then judge the two together and fill in the target.
 */
#include "tools/common/bridge_arguments.h"

#include "tools/common/option_values.h"

namespace ambx::tools {
namespace {

// Far from the codes of a program's own options and from the colour stage's.
constexpr int bridge_code = 0x4100;
constexpr int priority_code = bridge_code + 1;

} // namespace

void BridgeArguments::add_options(std::vector<option> &table) const
{
    table.push_back({"bridge", required_argument, nullptr, bridge_code});
    table.push_back({"priority", required_argument, nullptr, priority_code});
}

bool BridgeArguments::owns(int code) const { return code == bridge_code || code == priority_code; }

bool BridgeArguments::read_option(int code, const char *value)
{
    if (code == bridge_code) {
        target_.on = true;
        // The refusal is printed only when the address cannot be read; its false becomes the
        // result.
        return frames::read_light_server_address(value, target_) ||
               tools::refuse(program_, "--bridge takes [ADDRESS:]PORT, not %s", value);
    }
    const OptionValues values(program_, RangeWording::bounds);
    if (!values.whole_number("--priority", value, 0, frames::light_server_lowest_priority,
                             priority_))
        return false;
    // The value alone cannot show this, since the user may give the default itself.
    priority_given_ = true;
    return true;
}

bool BridgeArguments::settle(frames::LightServerTarget &target) const
{
    if (priority_given_ && !target_.on)
        return tools::refuse(program_, "--priority is for --bridge only");
    target = target_;
    // Set in either case, so the constructor's default applies when --priority was absent.
    target.priority = priority_;
    return true;
}

} // namespace ambx::tools
