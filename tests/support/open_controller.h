// Fixtures with one controller at index 0, answered by its own model: plugged
// and registered, or also opened. What registering and opening sent to it is
// cleared away, so each test sees only its own traffic.
#pragma once

#include "driver/ambx_internal.h"
#include "tests/support/stdout_capture.h"
#include "testing/usb_double/usb_double.h"

#include <gtest/gtest.h>

namespace ambx::test {

class PluggedController : public testing::Test {
  protected:
    void SetUp() override
    {
        usb_double::plug({{&controller}});
        StdoutCapture quiet;
        ambx_init();
    }
    void TearDown() override
    {
        ambx_close(0);
        usb_double::plug({});
    }
    usb_dev_handle *handle() const { return ambx_controllers[0].usb_handle; }

    ControllerModel controller;
};

class OpenController : public PluggedController {
  protected:
    void SetUp() override
    {
        PluggedController::SetUp();
        StdoutCapture quiet;
        ASSERT_EQ(ambx_open(0), AMBX_OK);
        controller.clear_events();
    }
};

} // namespace ambx::test
