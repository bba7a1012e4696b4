#include "tests/support/mosquitto_broker.h"

#include "tests/support/bridge_peers.h"
#include "tests/support/run_process.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace ambx::test {
namespace {

using namespace std::chrono_literals;

std::string make_folder()
{
    char name[] = "/tmp/ambx-mosquitto-XXXXXX";
    if (mkdtemp(name) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    // Run as root, mosquitto drops to its own user, which must still read here.
    chmod(name, 0755);
    return name;
}

} // namespace

MosquittoBroker::MosquittoBroker(std::optional<MqttUser> user)
    : folder_(make_folder()), port_(free_port(SOCK_STREAM))
{
    std::string config =
        "listener " + std::to_string(port_) + " 127.0.0.1\npersistence false\nlog_dest stderr\n";
    if (user) {
        const std::string passwords = write_file("passwords", "");
        const auto made =
            run_process({MOSQUITTO_PASSWD, "-b", passwords, user->name, user->password});
        if (made.exit_status != 0) ADD_FAILURE() << "mosquitto_passwd: " << made.err;
        chmod(passwords.c_str(), 0644);
        config += "allow_anonymous false\npassword_file " + passwords + "\n";
    } else {
        config += "allow_anonymous true\n";
    }
    config_ = write_file("mosquitto.conf", config);
}

MosquittoBroker::~MosquittoBroker()
{
    stop();
    std::filesystem::remove_all(folder_);
}

bool MosquittoBroker::start()
{
    stop();
    process_ = std::make_unique<ChildProcess>(std::vector<std::string>{MOSQUITTO, "-c", config_});
    return process_->wait_for_error(" running", 10s);
}

void MosquittoBroker::stop()
{
    if (!process_) return;
    process_->signal(SIGTERM);
    process_->wait_for_exit(10s);
    earlier_log_ += process_->err();
    process_.reset();
}

std::string MosquittoBroker::address() const { return "127.0.0.1:" + std::to_string(port_); }

std::string MosquittoBroker::write_file(const std::string &name, const std::string &text) const
{
    const std::string path = folder_ + "/" + name;
    std::ofstream(path) << text;
    chmod(path.c_str(), 0644);
    return path;
}

std::string MosquittoBroker::log() const
{
    return earlier_log_ + (process_ ? process_->err() : std::string());
}

} // namespace ambx::test

namespace ambx::test {

std::optional<size_t> MosquittoBroker::find_in_log(const std::string &text, size_t from,
                                                   std::chrono::milliseconds bound)
{
    return process_ ? process_->find_in_error(text, from, bound) : std::nullopt;
}

} // namespace ambx::test
