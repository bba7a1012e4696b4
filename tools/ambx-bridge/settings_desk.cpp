#include "tools/ambx-bridge/settings_desk.h"

#include "tools/ambx-bridge/config_file.h"
#include "tools/ambx-bridge/config_text.h"

#include <cerrno>
#include <cstring>

namespace ambx::bridge {

constexpr int64_t nanoseconds_per_second = 1'000'000'000;

SettingsDesk::SettingsDesk(const Settings &initial, const char *config_path, Output &output)
    : current_(initial), config_path_(config_path), output_(output)
{
    if (config_path_ != nullptr) remove_leftover_copies(config_path_);
}

bool SettingsDesk::change(const Settings &settings, std::string &error)
{
    current_ = settings;
    output_.set_calibration(settings.calibration);
    if (bridge_ != nullptr) bridge_->set_idle_ns(settings.idle_seconds * nanoseconds_per_second);
    return config_path_ == nullptr || write_back(error);
}

// Read again at every change: someone may have edited the file since.
bool SettingsDesk::write_back(std::string &error) const
{
    const std::optional<std::string> old_text = read_config_file(config_path_);
    if (old_text && replace_config_file(config_path_, config_with_settings(*old_text, current_)))
        return true;
    error = std::string("cannot write ") + config_path_ + ": " + strerror(errno);
    return false;
}

} // namespace ambx::bridge
