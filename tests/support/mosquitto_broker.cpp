/*
 * Runs a real mosquitto as a child process for one test, with its files in a temporary folder. The
 * constructor picks the port and builds the configuration as text in memory; use_tls() and
 * refuse_subscriptions_to() append to that text. Only start() writes it to disk and launches the
 * broker, so a setting added while the broker runs takes effect at the next start. The destructor
 * stops the process before it deletes the folder that the process reads from.
 */
#include "tests/support/mosquitto_broker.h"

#include "tests/support/bridge_peers.h"
#include "testing/process/run_process.h"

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
    // An array rather than a pointer to a literal, because mkdtemp writes the final name over the
    // X's.
    char name[] = "/tmp/ambx-mosquitto-XXXXXX";
    if (mkdtemp(name) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    // Run as root, mosquitto drops to its own user, which must still read here.
    chmod(name, 0755);
    return name;
}

void run_openssl(const std::vector<std::string> &arguments)
{
    std::vector<std::string> argv{OPENSSL};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // A failure is recorded in the test but does not end it, so callers still return their paths
    // when openssl has failed.
    const auto result = run_process(argv);
    if (result.exit_status != 0) ADD_FAILURE() << "openssl: " << result.err;
}

// A self-signed certificate authority: NAME.crt and NAME.key in the folder.
std::string make_ca(const std::string &folder, const std::string &name)
{
    const std::string base = folder + "/" + name;
    // With -nodes the key is stored unencrypted, so neither openssl nor the broker has to ask for
    // a passphrase.
    run_openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                 "-nodes", "-days", "2", "-subj", "/CN=" + name, "-keyout", base + ".key", "-out",
                 base + ".crt"});
    chmod((base + ".key").c_str(), 0644);
    return base + ".crt";
}

} // namespace

MosquittoBroker::MosquittoBroker(std::optional<MqttUser> user)
    : folder_(make_folder()), port_(free_port(SOCK_STREAM))
{
    std::string config =
        "listener " + std::to_string(port_) + " 127.0.0.1\npersistence false\nlog_dest stderr\n";
    if (user) {
        // The file has to exist first: without -c, mosquitto_passwd updates a password file and
        // does not create one.
        const std::string passwords = write_file("passwords", "");
        const auto made =
            run_process({MOSQUITTO_PASSWD, "-b", passwords, user->name, user->password});
        if (made.exit_status != 0) ADD_FAILURE() << "mosquitto_passwd: " << made.err;
        chmod(passwords.c_str(), 0644);
        config += "allow_anonymous false\npassword_file " + passwords + "\n";
    } else {
        config += "allow_anonymous true\n";
    }
    config_text_ = config;
    config_ = folder_ + "/mosquitto.conf";
}

std::string MosquittoBroker::use_tls()
{
    const std::string ca = make_ca(folder_, "test-ca");
    const std::string key = folder_ + "/server.key", request = folder_ + "/server.csr",
                      certificate = folder_ + "/server.crt";
    run_openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                 "-subj", "/CN=localhost", "-keyout", key, "-out", request});
    chmod(key.c_str(), 0644);
    const std::string names = write_file("names", "subjectAltName=DNS:localhost,IP:127.0.0.1\n");
    run_openssl({"x509", "-req", "-days", "2", "-in", request, "-CA", ca, "-CAkey",
                 folder_ + "/test-ca.key", "-CAcreateserial", "-extfile", names, "-out",
                 certificate});
    chmod(certificate.c_str(), 0644);
    // These options follow the listener line and so apply to that listener: its one port then
    // speaks TLS only.
    config_text_ += "cafile " + ca + "\ncertfile " + certificate + "\nkeyfile " + key + "\n";
    return ca;
}

void MosquittoBroker::refuse_subscriptions_to(const std::string &topic)
{
    // Clients without a user name fall into anonymousGroup, whose role denies the topic, while the
    // defaults allow the rest. subscribeLiteral compares the subscription's own text, so a
    // wildcard that covers the topic is still granted. The topic enters the JSON as it stands and
    // must need no escaping.
    const std::string rules = write_file(
        "dynamic-security.json",
        R"({"defaultACLAccess":{"publishClientSend":true,"publishClientReceive":true,)"
        R"("subscribe":true,"unsubscribe":true},"clients":[],)"
        R"("groups":[{"groupname":"anonymous","roles":[{"rolename":"refused"}]}],)"
        R"("roles":[{"rolename":"refused","acls":[{"acltype":"subscribeLiteral","topic":")" +
            topic + R"(","priority":0,"allow":false}]}],"anonymousGroup":"anonymous"})");
    config_text_ += "plugin " MOSQUITTO_DYNAMIC_SECURITY "\nplugin_opt_config_file " + rules + "\n";
}

std::string MosquittoBroker::unrelated_ca() const { return make_ca(folder_, "unrelated-ca"); }

MosquittoBroker::~MosquittoBroker()
{
    stop();
    std::filesystem::remove_all(folder_);
}

bool MosquittoBroker::start()
{
    // Makes a second start() a restart, and saves the previous run's log before process_ is
    // replaced.
    stop();
    write_file("mosquitto.conf", config_text_);
    process_ = std::make_unique<ChildProcess>(std::vector<std::string>{MOSQUITTO, "-c", config_});
    return process_->wait_for_error(" running", 10s);
}

void MosquittoBroker::stop()
{
    if (!process_) return;
    process_->signal(SIGTERM);
    process_->wait_for_exit(10s);
    // Taken after the wait for the exit, so that the lines logged during shutdown are kept too.
    earlier_log_ += process_->err();
    process_.reset();
}

std::string MosquittoBroker::address() const { return "127.0.0.1:" + std::to_string(port_); }

std::string MosquittoBroker::write_file(const std::string &name, const std::string &text) const
{
    const std::string path = folder_ + "/" + name;
    // The temporary stream closes at the end of this statement, so the text is on disk before a
    // process is pointed at the file.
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
    // Positions count from the start of the current run, not of log(): after an earlier run that
    // logged 500 characters, a match at 20 here is at 520 in log(). With no process it returns at
    // once, without waiting out the bound.
    return process_ ? process_->find_in_error(text, from, bound) : std::nullopt;
}

} // namespace ambx::test
