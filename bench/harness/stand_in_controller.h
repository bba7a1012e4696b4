#pragma once

namespace ambx::bench {

// Registers and opens controller 0 on the USB stand-in, once per process, with
// the driver's progress lines kept out of the bench's table.
void open_stand_in_controller();

} // namespace ambx::bench
