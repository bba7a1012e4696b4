/*
 * Drives the driver's registry and its open and close calls against a USB double instead of real
 * hardware. A test plugs devices, ambx_init scans them and fills the registry, and ambx_open and
 * ambx_close then act on an index while the ControllerModel records each USB call. Plugging has to
 * come before the scan, since the scan is what registers a controller. The registry is global and
 * outlives a test, so tests scan again for themselves and the fixture closes what they opened.
 */
#include "driver/ambx_internal.h"
#include "tests/support/stdout_capture.h"
#include "testing/usb_double/usb_double.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <string>

namespace ambx {
namespace {

using usb_double::Descriptors;
using usb_double::Device;

class RegistryTest : public testing::Test {
  protected:
    // Plugs `count` healthy controllers, each answered by its own model.
    void plug_controllers(int count)
    {
        // Only the controllers added by this call are plugged. Models from earlier calls stay in
        // the deque but are no longer on the bus, which lets a test shrink the set between two
        // scans.
        std::vector<Device> devices;
        for (int i = 0; i < count; ++i) devices.push_back({&controllers.emplace_back()});
        usb_double::plug(devices);
    }

    int init_quietly()
    {
        test::StdoutCapture quiet;
        return ambx_init();
    }

    int open_quietly(int index)
    {
        test::StdoutCapture quiet;
        return ambx_open(index);
    }

    void TearDown() override
    {
        // Closing an index that is not open just returns an error, which is ignored here. This
        // runs before the fixture's members are destroyed, so the models still exist while their
        // handles are closed.
        for (int i = 0; i < ambx_controller_count(); ++i) ambx_close(i);
        usb_double::plug({});
    }

    // A deque keeps its elements in place when it grows at the end. The double holds pointers to
    // these models, which a growing vector would leave dangling.
    std::deque<ControllerModel> controllers;
};

TEST_F(RegistryTest, RegistersEverySupportedControllerUpToSixteen)
{
    struct Case {
        int plugged;
        int registered;
    };
    // With 17 plugged, the last one is neither registered nor announced: the result, the count and
    // the printed text all stop at 16.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{16, 16}, Case{17, 16}}) {
        plug_controllers(c.plugged);
        test::StdoutCapture output;
        EXPECT_EQ(ambx_init(), c.registered);
        std::string expected;
        for (int i = 0; i < c.registered; ++i)
            expected += "Found supported controller\nConfiguration 0\n";
        EXPECT_EQ(output.take(), expected) << c.plugged << " plugged";
        EXPECT_EQ(ambx_controller_count(), c.registered);
        // Every index here is within range, so a free slot answers "not registered" and not "bad
        // index".
        for (int i = 0; i < AMBX_MAX_CONTROLLERS; ++i)
            EXPECT_EQ(ambx_check_index(i), i < c.registered ? AMBX_OK : AMBX_ERR_NOT_REGISTERED);
    }
}

TEST_F(RegistryTest, SecondInitScansAfresh)
{
    plug_controllers(3);
    init_quietly();
    plug_controllers(1);
    EXPECT_EQ(init_quietly(), 1);
    EXPECT_EQ(ambx_controller_count(), 1);
    // Index 1 was filled by the first scan; a scan that only overwrote the entries it found would
    // leave it valid.
    EXPECT_EQ(ambx_check_index(1), AMBX_ERR_NOT_REGISTERED);
}

TEST_F(RegistryTest, PrintsEachConfigurationByPosition)
{
    ControllerModel &controller = controllers.emplace_back();
    // The printed number is the position counted from 0, not the configuration's own value: the
    // configuration printed as 0 is the one that ambx_open selects as value 1.
    usb_double::plug({{.controller = &controller, .configurations = 2}});
    test::StdoutCapture output;
    EXPECT_EQ(ambx_init(), 1);
    EXPECT_EQ(output.take(), "Found supported controller\nConfiguration 0\nConfiguration 1\n");
}

TEST_F(RegistryTest, IgnoresForeignDevices)
{
    ControllerModel &controller = controllers.emplace_back();
    // Each foreign device differs in just one of the two ids and keeps the default for the other,
    // so matching only the vendor or only the product would let one of them in.
    usb_double::plug({{.controller = nullptr, .product = 0x083E},
                      {.controller = nullptr, .vendor = 0x0472},
                      {.controller = &controller}});
    test::StdoutCapture output;
    EXPECT_EQ(ambx_init(), 1);
    EXPECT_EQ(output.take(), "Found supported controller\nConfiguration 0\n");
    // The controller is third on the bus but has index 0, because indexes count registered
    // controllers and not devices.
    EXPECT_EQ(ambx_open(0), AMBX_OK);
}

TEST_F(RegistryTest, IndexChecks)
{
    plug_controllers(2);
    init_quietly();
    struct Case {
        int index;
        int expected;
    };
    // -1 and 16 lie outside the table, while 2 and 15 are valid slots that the two plugged
    // controllers leave free. The range has to be checked first, or the table would be read out of
    // bounds.
    for (const Case c : {Case{-1, AMBX_ERR_INDEX}, Case{16, AMBX_ERR_INDEX},
                         Case{2, AMBX_ERR_NOT_REGISTERED}, Case{15, AMBX_ERR_NOT_REGISTERED}}) {
        EXPECT_EQ(ambx_open(c.index), c.expected) << c.index;
        EXPECT_EQ(ambx_close(c.index), c.expected) << c.index;
        EXPECT_EQ(ambx_controller_status(c.index), c.expected) << c.index;
    }
}

TEST_F(RegistryTest, OpenConfiguresClaimsAndSelectsInThatOrder)
{
    plug_controllers(1);
    init_quietly();
    test::StdoutCapture output;
    ASSERT_EQ(ambx_open(0), AMBX_OK);
    EXPECT_NE(output.take().find("Claiming interface 0\n"), std::string::npos);
    std::vector<UsbCall> calls;
    // Interrupt transfers are left out, so the comparison fixes the order of the set-up calls
    // only.
    for (const UsbEvent &event : controllers[0].events())
        if (event.call != UsbCall::interrupt_write && event.call != UsbCall::interrupt_read)
            calls.push_back(event.call);
    EXPECT_EQ(calls, (std::vector<UsbCall>{UsbCall::open, UsbCall::set_configuration,
                                           UsbCall::claim_interface, UsbCall::set_altinterface}));
    EXPECT_EQ(ambx_controllers[0].configuration_value, 1);
    EXPECT_EQ(ambx_controllers[0].interface_number, 0);
    EXPECT_EQ(ambx_controllers[0].alternate_setting, 0);
    // The status tells how far opening got: 3 with the interface claimed, 1 when open without an
    // interface, 0 when closed.
    EXPECT_EQ(ambx_controller_status(0), 3);
}

TEST_F(RegistryTest, SecondOpenKeepsTheFirstHandle)
{
    plug_controllers(1);
    init_quietly();
    ASSERT_EQ(open_quietly(0), AMBX_OK);
    usb_dev_handle *first = ambx_controllers[0].usb_handle;
    EXPECT_EQ(ambx_open(0), AMBX_ERR_ALREADY_OPEN);
    EXPECT_EQ(ambx_controllers[0].usb_handle, first);
    // A colour report is 6 bytes long, so this shows that the first handle still works after the
    // refused second open.
    EXPECT_GE(ambx_set_light_color(0, 1, 0x123456), 6);
}

TEST_F(RegistryTest, CloseReleasesAndReopenConfiguresAgain)
{
    plug_controllers(1);
    init_quietly();
    ASSERT_EQ(open_quietly(0), AMBX_OK);
    EXPECT_EQ(ambx_close(0), AMBX_OK);
    EXPECT_EQ(ambx_controller_status(0), 0);
    EXPECT_EQ(ambx_close(0), AMBX_ERR_NOT_OPEN);
    const std::vector<UsbEvent> events = controllers[0].events();
    // Guards the index below: the size is unsigned, so subtracting 2 from a smaller one would wrap
    // round.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2].call, UsbCall::release_interface);
    EXPECT_EQ(events.back().call, UsbCall::close);

    // With the old events gone, call 0 is the new open and call 1 has to be the configuration; a
    // reopened controller may not rely on the one set before.
    controllers[0].clear_events();
    EXPECT_EQ(open_quietly(0), AMBX_OK);
    EXPECT_EQ(controllers[0].events().at(1).call, UsbCall::set_configuration);
    EXPECT_EQ(ambx_controller_status(0), 3);
}

TEST_F(RegistryTest, RefusedOpenStepsLeaveTheControllerRegisteredAndClosed)
{
    struct Case {
        const char *name;
        ControllerFaults faults;
        Descriptors descriptors;
        int expected;
        const char *output;
        std::vector<UsbCall> tail; // the last calls the controller saw
    };
    // Each tail shows that only the steps that succeeded are undone. A refused usb_open has
    // nothing to close, a refused claim closes without releasing, and a refused alternate setting
    // releases the interface first and then closes.
    const std::vector<Case> cases = {
        {"usb_open refused",
         {.open_refused = true},
         Descriptors::complete,
         AMBX_ERR_USB_OPEN,
         "",
         {UsbCall::open}},
        {"configuration refused",
         {.configuration_refused = true},
         Descriptors::complete,
         AMBX_ERR_CONFIGURE,
         "Error setting configuration 1\n",
         {UsbCall::set_configuration, UsbCall::close}},
        {"claim refused",
         {.claim_refused = true},
         Descriptors::complete,
         AMBX_ERR_CONFIGURE,
         "Claiming interface 0\nError claiming interface...\n",
         {UsbCall::claim_interface, UsbCall::close}},
        {"alternate setting refused",
         {.altsetting_refused = true},
         Descriptors::complete,
         AMBX_ERR_CONFIGURE,
         "Claiming interface 0\nError setting active alternate setting 0\n",
         {UsbCall::set_altinterface, UsbCall::release_interface, UsbCall::close}},
        {"no configuration read",
         {},
         Descriptors::no_configuration,
         AMBX_ERR_CONFIGURE,
         "",
         {UsbCall::open, UsbCall::close}},
    };
    for (const Case &c : cases) {
        // A new model for each case starts with an empty record of calls, and the scan below puts
        // it at index 0 in place of the previous one.
        ControllerModel &controller = controllers.emplace_back();
        controller.faults = c.faults;
        usb_double::plug({{.controller = &controller, .descriptors = c.descriptors}});
        init_quietly();
        test::StdoutCapture output;
        EXPECT_EQ(ambx_open(0), c.expected) << c.name;
        EXPECT_EQ(output.take(), c.output) << c.name;
        EXPECT_EQ(ambx_controller_status(0), 0) << c.name;
        EXPECT_EQ(ambx_controllers[0].usb_handle, nullptr) << c.name;
        EXPECT_EQ(ambx_controllers[0].configuration_value, -1) << c.name;
        std::vector<UsbCall> calls;
        for (const UsbEvent &event : controller.events()) calls.push_back(event.call);
        // Has to stop the test on failure: with fewer calls than the tail, the iterator below
        // would point before the beginning.
        ASSERT_GE(calls.size(), c.tail.size()) << c.name;
        EXPECT_TRUE(std::equal(c.tail.begin(), c.tail.end(),
                               calls.end() - static_cast<long>(c.tail.size())))
            << c.name;
    }
}

TEST_F(RegistryTest, ConfigurationWithoutInterfaceClaimsNothing)
{
    ControllerModel &controller = controllers.emplace_back();
    usb_double::plug({{.controller = &controller, .descriptors = Descriptors::no_interface}});
    init_quietly();
    // A configuration without an interface is no error: the open succeeds with nothing claimed,
    // and the close then has nothing to release.
    EXPECT_EQ(open_quietly(0), AMBX_OK);
    EXPECT_EQ(ambx_controller_status(0), 1);
    EXPECT_EQ(ambx_close(0), AMBX_OK);
    for (const UsbEvent &event : controller.events()) {
        EXPECT_NE(event.call, UsbCall::claim_interface);
        EXPECT_NE(event.call, UsbCall::release_interface);
    }
}

TEST_F(RegistryTest, FoundControllerRefusesANullRecord)
{
    // Compared with the earlier count and not with 0, since the registry may still hold what a
    // previous test's scan found.
    const int before = ambx_controller_count();
    EXPECT_EQ(ambx_found_controller(nullptr, nullptr), 0);
    EXPECT_EQ(ambx_controller_count(), before);
}

TEST(ResultCodesTest, EveryCodeHasItsOwnName)
{
    // The codes run without a gap from 0 down to the last one; any other
    // negative value is the USB library's.
    std::set<std::string> names{ambx_strerror(-100)};
    for (int code = AMBX_OK; code >= AMBX_ERR_TOO_LONG; --code)
        EXPECT_TRUE(names.insert(ambx_strerror(code)).second)
            << code << " shares its name: " << ambx_strerror(code);
}

} // namespace
} // namespace ambx
