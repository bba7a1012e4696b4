#include "tools/ambx-bridge/http_hosts.h"

#include "tools/ambx-bridge/config_file.h"

#include <arpa/inet.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>

namespace ambx::bridge {
namespace {

constexpr size_t longest_name = 253;

bool same_name(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool is_port(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_address(std::string_view text, int family)
{
    unsigned char address[16];
    return text.size() < 64 && inet_pton(family, std::string(text).c_str(), address) == 1;
}

// What a Host header names without its port: a bracketed IPv6 address, an
// IPv4 address or a name. Empty when the header is not of that form.
struct HostPart {
    std::string_view name;
    bool bracketed = false;
};

HostPart host_part(std::string_view host)
{
    const bool bracketed = host.starts_with('[');
    const size_t end = bracketed ? host.find(']') : host.find(':');
    if (bracketed && end == std::string_view::npos) return {};
    const size_t port = bracketed ? end + 1 : end;
    if (port < host.size() && (host[port] != ':' || !is_port(host.substr(port + 1)))) return {};
    return bracketed ? HostPart{host.substr(1, end - 1), true} : HostPart{host.substr(0, end)};
}

// The next word of `line`, taken off it; empty at its end.
std::string_view next_word(std::string_view &line)
{
    constexpr std::string_view blanks = " \t";
    line.remove_prefix(std::min(line.find_first_not_of(blanks), line.size()));
    const std::string_view word = line.substr(0, line.find_first_of(blanks));
    line.remove_prefix(word.size());
    return word;
}

// The words after "domain" or "search" at the start of a line.
std::vector<std::string_view> search_domains(std::string_view text)
{
    std::vector<std::string_view> domains;
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        const std::string_view key = next_word(line);
        if (key != "domain" && key != "search") continue;
        for (std::string_view word = next_word(line); !word.empty(); word = next_word(line))
            domains.push_back(word);
    }
    return domains;
}

} // namespace

HostNames::HostNames(const std::vector<std::string> &extra, const char *resolver_config)
{
    add("localhost");
    char own[longest_name + 2] = "";
    if (gethostname(own, sizeof own - 1) == 0 && own[0] != '\0') {
        // A person types the name with its domain or without, and on a
        // network with mDNS as NAME.local.
        const std::string_view name = own;
        const std::string_view label = name.substr(0, name.find('.'));
        add(name);
        add(label);
        add(std::string(label) + ".local");
        const std::string resolver = read_config_file(resolver_config).value_or("");
        for (std::string_view domain : search_domains(resolver))
            add(std::string(label) + "." + std::string(domain));
    }
    for (const std::string &name : extra) add(name);
}

void HostNames::add(std::string_view name)
{
    if (!known(name)) names_.emplace_back(name);
}

bool HostNames::known(std::string_view name) const
{
    return std::any_of(names_.begin(), names_.end(),
                       [&](const std::string &known) { return same_name(known, name); });
}

bool HostNames::serves(std::string_view host) const
{
    const HostPart part = host_part(host);
    if (part.name.empty()) return false;
    // An address is no name that another site could own.
    if (part.bracketed) return is_address(part.name, AF_INET6);
    if (is_address(part.name, AF_INET)) return true;
    std::string_view name = part.name;
    if (name.ends_with('.')) name.remove_suffix(1); // the name written in full
    return known(name);
}

bool valid_host_name(std::string_view name)
{
    return !name.empty() && name.size() <= longest_name && !name.starts_with('.') &&
           !name.starts_with('-') && name.find("..") == std::string_view::npos &&
           std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.';
           });
}

} // namespace ambx::bridge
