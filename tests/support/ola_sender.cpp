/*
 * Runs OLA's daemon as a child process and drives it with OLA's own command line tools. The
 * constructor works in a fixed order: it writes the plugin settings, starts olad, waits until the
 * log names the plugin, and then patches the port, because ola_patch needs a running daemon.
 * Problems on the way are kept as text in failure_ instead of being thrown, so a test looks there
 * before it sends. Each set_levels() call runs one short-lived tool that hands the levels to olad.
 */
#include "tests/support/ola_sender.h"

#include "testing/process/run_process.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace ambx::test {
namespace {

using namespace std::chrono_literals;

const std::string olad = "/usr/bin/olad";
const std::string set_dmx = "/usr/bin/ola_set_dmx";
const std::string patch = "/usr/bin/ola_patch";
constexpr int nobody = 65534;

// Every plugin of Debian's olad but the one used off: no hardware probing,
// and that plugin's device is device 1.
const char *const plugins[] = {
    "artnet",  "dummy",   "e131",    "espnet",           "ftdidmx", "gpio",     "karate",
    "kinet",   "milinst", "opendmx", "openpixelcontrol", "osc",     "pathport", "renard",
    "sandnet", "shownet", "spi",     "stageprofi",       "uartdmx", "usbdmx",   "usbserial"};

// Art-Net to the broadcast address of every network, as QLC+ and most desks
// send it by default, whether or not a node answered its poll.
void write_configuration(const std::string &folder, OlaSender::Plugin plugin)
{
    const char *used = plugin == OlaSender::Plugin::e131 ? "e131" : "artnet";
    // The unused plugins are switched off by files of their own; a plugin missing from the list
    // would get no such file.
    for (const char *name : plugins)
        if (std::string(name) != used)
            std::ofstream(folder + "/ola-" + name + ".conf") << "enabled = false\n";
    // With no input port and one output port, the device's port 0 is the one that the constructor
    // patches.
    if (plugin == OlaSender::Plugin::e131)
        std::ofstream(folder + "/ola-e131.conf") << "enabled = true\n"
                                                    "input_ports = 0\n"
                                                    "output_ports = 1\n"
                                                    "prepend_hostname = false\n"
                                                    "ignore_preview = true\n";
    else
        std::ofstream(folder + "/ola-artnet.conf") << "enabled = true\n"
                                                      "input_ports = 0\n"
                                                      "output_ports = 1\n"
                                                      "always_broadcast = true\n"
                                                      "use_limited_broadcast = true\n"
                                                      "short_name = OLA Node\n";
}

bool multicast_interface_up()
{
    ifaddrs *interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) return false;
    bool found = false;
    // The mask keeps three flags and the comparison wants exactly two of them, so an interface
    // that is up and takes multicast is still passed over when it is loopback. ifa_addr can be
    // null for an interface without an address, hence the check before its family is read.
    for (const ifaddrs *i = interfaces; i != nullptr && !found; i = i->ifa_next)
        found =
            i->ifa_addr != nullptr && i->ifa_addr->sa_family == AF_INET &&
            (i->ifa_flags & (IFF_UP | IFF_MULTICAST | IFF_LOOPBACK)) == (IFF_UP | IFF_MULTICAST);
    freeifaddrs(interfaces);
    return found;
}

// olad refuses to run as root.
std::vector<std::string> olad_command(const std::string &folder)
{
    std::vector<std::string> argv;
    // setpriv changes the ids and then executes olad in its own place, so the child process is
    // olad itself and not a wrapper around it. The supplementary groups are cleared because they
    // would otherwise stay root's.
    if (geteuid() == 0)
        argv = {"/usr/bin/setpriv", "--reuid=" + std::to_string(nobody),
                "--regid=" + std::to_string(nobody), "--clear-groups"};
    // The constructor waits for a line in olad's log, so the level given with -l has to let that
    // line through.
    for (const std::string &word :
         {olad, std::string("-c"), folder, std::string("--no-http"),
          std::string("--no-register-with-dns-sd"), std::string("-l"), std::string("3")})
        argv.push_back(word);
    return argv;
}

} // namespace

std::string OlaSender::missing()
{
    // Returns the first obstacle found, worded so that a test can give it as its reason for
    // skipping.
    for (const std::string &program : {olad, set_dmx, patch})
        if (access(program.c_str(), X_OK) != 0) return program + " is not installed (Debian: ola)";
    if (!multicast_interface_up()) return "no network interface that takes multicast";
    return "";
}

OlaSender::OlaSender(uint16_t universe, Plugin plugin) : universe_(universe)
{
    char name[] = "/tmp/ambx-ola-XXXXXX";
    // folder_ is still empty on this return, which tells the destructor that there is nothing to
    // remove.
    if (mkdtemp(name) == nullptr) {
        failure_ = "mkdtemp failed";
        return;
    }
    folder_ = name;
    chmod(name, 0777); // olad writes its settings back as nobody
    write_configuration(folder_, plugin);
    olad_ = std::make_unique<ChildProcess>(olad_command(folder_));
    const std::string started = plugin == Plugin::e131 ? "Started E1.31" : "Started ArtNet";
    // On a timeout the log so far goes into the failure text, as it is the only trace of why olad
    // did not get there.
    if (!olad_->wait_for_error(started, 20s)) {
        failure_ = "olad did not start its plugin:\n" + olad_->err();
        return;
    }
    const ProcessResult patched =
        run_process({patch, "-d", "1", "-p", "0", "-u", std::to_string(universe_)});
    if (patched.exit_status != 0) failure_ = "ola_patch failed: " + patched.err;
}

OlaSender::~OlaSender()
{
    // The process object goes first, so that the folder outlasts it.
    olad_.reset();
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
}

bool OlaSender::set_levels(const std::vector<uint8_t> &levels)
{
    std::string list;
    // Levels {255, 0, 128} become "255,0,128", which sets channels 1 to 3. to_string takes each
    // uint8_t as an int, so it gives digits and not a character.
    for (uint8_t level : levels) list += (list.empty() ? "" : ",") + std::to_string(level);
    return run_process({set_dmx, "-u", std::to_string(universe_), "-d", list}).exit_status == 0;
}

} // namespace ambx::test
