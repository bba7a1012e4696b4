// Debian's mosquitto, run by a test on a free loopback port with a
// configuration of the test's own in a folder of its own: anonymous, or with
// one user whose password mosquitto_passwd has put in a password file. It can
// be stopped and started again on the same port, as a broker that goes away,
// and can take TLS only, with a certificate for localhost and 127.0.0.1 from a
// certificate authority that openssl makes for the test.
#pragma once

#include "testing/process/child_process.h"

#include <cstdint>
#include <memory>
#include <chrono>
#include <optional>
#include <string>

namespace ambx::test {

struct MqttUser {
    std::string name;
    std::string password;
};

class MosquittoBroker {
  public:
    explicit MosquittoBroker(std::optional<MqttUser> user = std::nullopt);
    ~MosquittoBroker();
    MosquittoBroker(const MosquittoBroker &) = delete;
    MosquittoBroker &operator=(const MosquittoBroker &) = delete;

    // Before start(): TLS with a fresh certificate authority, whose
    // certificate's path it returns.
    std::string use_tls();
    // Before start(): turns down every subscription to `topic` in its SUBACK,
    // as a broker's access list does, through mosquitto's dynamic security
    // plugin (its plain access list file never refuses a subscription).
    void refuse_subscriptions_to(const std::string &topic);
    // Another certificate authority, which signed nothing the broker has.
    std::string unrelated_ca() const;

    // True once it listens.
    bool start();
    void stop();

    uint16_t port() const { return port_; }
    // "127.0.0.1:PORT", as ambx-bridge's --mqtt takes it.
    std::string address() const;
    // Writes a file in the broker's folder, readable by the broker's user.
    std::string write_file(const std::string &name, const std::string &text) const;
    // What the broker has logged, on standard error.
    std::string log() const;
    // Where `text` is in the log of the running broker at or past `from`,
    // once it is there within the bound.
    std::optional<size_t> find_in_log(const std::string &text, size_t from,
                                      std::chrono::milliseconds bound);

  private:
    std::string folder_;
    uint16_t port_;
    std::string config_;
    std::string config_text_;
    std::unique_ptr<ChildProcess> process_;
    std::string earlier_log_;
};

} // namespace ambx::test
