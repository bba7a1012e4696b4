// The machine's own names with the domains its resolver completes a short
// name with: what a person types to reach the page, and nothing near it.
#include "tools/ambx-bridge/http_hosts.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace ambx::bridge {
namespace {

TEST(HostNamesTest, TheOwnNameCountsWithTheResolversDomains)
{
    char folder[] = "/tmp/http-hosts-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string resolver = std::string(folder) + "/resolv.conf";
    std::ofstream(resolver) << "# from the router\nnameserver 192.0.2.53\n"
                               "search home.example\tfritz.box  \n  domain corp.example\n"
                               "options ndots:1\n";
    char own[256] = "";
    ASSERT_EQ(gethostname(own, sizeof own - 1), 0);
    const std::string label = std::string(own).substr(0, std::string(own).find('.'));
    const HostNames hosts({}, resolver.c_str());
    struct Case {
        std::string host;
        bool served;
    };
    const Case cases[] = {
        {label + ".home.example", true}, {label + ".fritz.box:19080", true},
        {label + ".corp.example", true}, {"other.home.example", false},
        {"home.example", false},         {label + ".nameserver", false},
        {label + ".ndots:1", false},     {label + ".192.0.2.53", false},
    };
    for (const Case &c : cases) EXPECT_EQ(hosts.serves(c.host), c.served) << c.host;
    // Without a resolver file only the plain names count.
    EXPECT_FALSE(HostNames({}, "/nonexistent/resolv.conf").serves(label + ".home.example"));
    EXPECT_TRUE(HostNames({}, "/nonexistent/resolv.conf").serves(label));
    unlink(resolver.c_str());
    rmdir(folder);
}

} // namespace
} // namespace ambx::bridge
