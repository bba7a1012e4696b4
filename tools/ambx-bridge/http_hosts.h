// The names the page and the API answer to. A page of another site whose
// name its owner points at this machine (DNS rebinding) reaches the server
// with its own name in the Host header, which no answer here is given to:
// only an address, localhost, the machine's own names and the names of
// --http-host are served.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ambx::bridge {

class HostNames {
  public:
    // This machine's names and `extra`, the names of --http-host. Its name
    // counts with the domains that the resolver completes a short name with
    // (the domain and search lines of `resolver_config`), as DNS names it.
    explicit HostNames(const std::vector<std::string> &extra = {},
                       const char *resolver_config = "/etc/resolv.conf");

    // A Host header's value, NAME or ADDRESS with an optional :PORT.
    bool serves(std::string_view host) const;

  private:
    void add(std::string_view name);
    bool known(std::string_view name) const;

    std::vector<std::string> names_;
};

// A name that --http-host takes: letters, digits, '-' and '.', as DNS names
// are written.
bool valid_host_name(std::string_view name);

} // namespace ambx::bridge
