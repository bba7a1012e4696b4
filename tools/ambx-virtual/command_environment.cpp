/*
 * Builds the environment for a command as a list of NAME=value strings, working on a copy so that
 * the process's own stays as it was. Plain settings are replaced, while list-like ones keep their
 * old value behind the new one.
 */
#include "tools/ambx-virtual/command_environment.h"

#include <algorithm>
#include <string_view>

extern char **environ;

namespace ambx::virt {

namespace {

// The entry NAME=... in `environment`, or its end.
auto entry(std::vector<std::string> &environment, std::string_view name)
{
    return std::find_if(environment.begin(), environment.end(), [&](const std::string &e) {
        // Testing for the '=' keeps LD_PRELOAD from matching a longer name that begins with it,
        // and the size test makes that index valid.
        return e.size() > name.size() && e.compare(0, name.size(), name) == 0 &&
               e[name.size()] == '=';
    });
}

// NAME=value, or NAME=value<separator>old when NAME was set.
void put_first(std::vector<std::string> &environment, std::string_view name,
               const std::string &value, char separator)
{
    auto found = entry(environment, name);
    if (found == environment.end()) {
        environment.push_back(std::string(name) + "=" + value);
        return;
    }
    // LD_PRELOAD=/a.so becomes LD_PRELOAD=libumockdev-preload.so.0:/a.so; an empty old value adds
    // no separator.
    const std::string old = found->substr(name.size() + 1);
    *found = std::string(name) + "=" + value + (old.empty() ? "" : separator + old);
}

} // namespace

std::vector<std::string> current_environment()
{
    std::vector<std::string> environment;
    for (char **e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
    return environment;
}

std::vector<std::string> emulation_environment(std::vector<std::string> environment,
                                               const std::string &testbed_dir)
{
    auto devfs = entry(environment, "USB_DEVFS_PATH");
    if (devfs != environment.end()) environment.erase(devfs);
    // Looked up only now, because the erase above may invalidate iterators found earlier.
    auto umockdev = entry(environment, "UMOCKDEV_DIR");
    if (umockdev != environment.end()) environment.erase(umockdev);
    environment.push_back("UMOCKDEV_DIR=" + testbed_dir);
    put_first(environment, "LD_PRELOAD", "libumockdev-preload.so.0", ':');
    // Later options win, so the command's own ASAN_OPTIONS keep their say.
    put_first(environment, "ASAN_OPTIONS", "verify_asan_link_order=0", ':');
    return environment;
}

} // namespace ambx::virt
