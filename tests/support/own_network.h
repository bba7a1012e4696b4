// A network of the test's own (a fresh network namespace for the calling
// thread and the programs it starts), for tests that change what the host's
// network must keep: interfaces and routes. Needs root; the old network comes
// back when the object goes.
#pragma once

#include <string>

namespace ambx::test {

class OwnNetwork {
  public:
    // Enters the new network with its loopback interface up, as a machine
    // whose network is not up yet has it: no multicast, no route beyond it.
    OwnNetwork();
    ~OwnNetwork();
    OwnNetwork(const OwnNetwork &) = delete;
    OwnNetwork &operator=(const OwnNetwork &) = delete;

    // Why the network could not be had, or "".
    const std::string &missing() const { return missing_; }

    // Multicast on the loopback interface and the route for every group.
    bool bring_up_multicast();
    // A further address on the loopback interface, as a network that comes
    // up gives a machine one.
    bool add_loopback_address(const char *address);

  private:
    int old_network_ = -1;
    unsigned added_addresses_ = 0;
    std::string missing_;
};

} // namespace ambx::test
