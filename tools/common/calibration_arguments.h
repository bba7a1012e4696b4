// The colour stage on a frame source's command line: --config FILE and one
// option per calibration key (--gamma 2.2, --gain-blue 0.9, ...). The file
// is read first and the options win over it, wherever they stand.
#pragma once

#include "frames/calibration.h"
#include "frames/calibration_file.h"
#include "tools/common/option_scan.h"

#include <utility>
#include <vector>

namespace ambx::tools {

class CalibrationArguments final : public OptionGroup {
  public:
    explicit CalibrationArguments(const char *program) : program_(program) {}

    void add_options(std::vector<option> &table) const override;
    bool owns(int code) const override;
    // Checks the value at once, so that errors come in command-line order.
    bool read_option(int code, const char *value) override;
    // Lines for a program's --help.
    static const char help[];

    // Defaults, then the file, then the options. The file may also hold the
    // program's own keys.
    bool settle(frames::Calibration &calibration,
                std::span<const frames::OwnKey> own_keys = {}) const;
    // Null without --config.
    const char *config_path() const { return config_path_; }

  private:
    const char *program_;
    const char *config_path_ = nullptr;
    std::vector<std::pair<int, const char *>> options_;
};

} // namespace ambx::tools
