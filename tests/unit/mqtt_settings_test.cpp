/*
 * Checks how a broker address is split into user, host and port, which port applies when none was
 * given, and which ids and prefixes are accepted for MQTT topics. The settings keep port 0 for
 * "not given", and port_or_default settles it only when asked, so a CA file set after the address
 * still counts.
 */
#include "tools/ambx-bridge/mqtt_settings.h"

#include <gtest/gtest.h>

namespace {

using ambx::bridge::MqttSettings;
using ambx::bridge::read_broker;

TEST(MqttSettingsTest, BrokerAddressesWithAndWithoutUserAndPort)
{
    struct Case {
        const char *text;
        const char *user;
        const char *host;
        uint16_t port; // as given; 0 for the default
    };
    // The last `@` ends the user, so `me@home@broker` gives the user `me@home`.
    const Case cases[] = {
        {"broker", "", "broker", 0},
        {"broker.lan:1884", "", "broker.lan", 1884},
        {"ha@10.0.0.2", "ha", "10.0.0.2", 0},
        {"me@home@broker:65535", "me@home", "broker", 65535},
    };
    for (const Case &c : cases) {
        MqttSettings settings;
        ASSERT_TRUE(read_broker(c.text, settings)) << c.text;
        EXPECT_TRUE(settings.on);
        EXPECT_EQ(settings.user, c.user) << c.text;
        EXPECT_EQ(settings.host, c.host) << c.text;
        EXPECT_EQ(settings.port, c.port) << c.text;
    }
    // A part whose separator is there must not be empty. Port 0 is refused too, as it would read
    // as no port given.
    for (const char *wrong : {"", "@broker", "user@", ":1883", "broker:", "broker:0",
                              "broker:65536", "broker:x", "user@:1883"}) {
        MqttSettings settings;
        EXPECT_FALSE(read_broker(wrong, settings)) << wrong;
    }
}

TEST(MqttSettingsTest, TlsMovesTheDefaultPortOnly)
{
    MqttSettings settings;
    ASSERT_TRUE(read_broker("broker", settings));
    EXPECT_EQ(settings.port_or_default(), 1883);
    settings.cafile = "ca.crt";
    EXPECT_EQ(settings.port_or_default(), 8883);
    // The CA file is still set here, so an explicit port wins over the TLS default.
    ASSERT_TRUE(read_broker("broker:1234", settings));
    EXPECT_EQ(settings.port_or_default(), 1234);
}

TEST(MqttSettingsTest, IdsAndPrefixesThatTopicsCanCarry)
{
    using ambx::bridge::valid_mqtt_id;
    using ambx::bridge::valid_mqtt_prefix;
    for (const char *id : {"den", "ambx-living_room-2", "A"}) EXPECT_TRUE(valid_mqtt_id(id)) << id;
    // `/` separates topic levels in MQTT, and `+` and `#` are its wildcards. The blank and the
    // non-ASCII letter are refused as well.
    for (const char *id : {"", "a/b", "a+b", "a#", "a b", "über"})
        EXPECT_FALSE(valid_mqtt_id(id)) << id;
    EXPECT_FALSE(valid_mqtt_id(std::string(65, 'a')));
    EXPECT_TRUE(valid_mqtt_id(std::string(64, 'a')));
    const std::string made = ambx::bridge::default_mqtt_id();
    EXPECT_TRUE(valid_mqtt_id(made)) << made;
    // rfind from position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(made.rfind("ambx-", 0), 0u) << made;

    for (const char *prefix : {"homeassistant", "home/assistant"})
        EXPECT_TRUE(valid_mqtt_prefix(prefix)) << prefix;
    // Unlike an id, a prefix may span several topic levels, but it can't hold wildcards.
    for (const char *prefix : {"", "home/#", "+/ha"})
        EXPECT_FALSE(valid_mqtt_prefix(prefix)) << prefix;
}

} // namespace
