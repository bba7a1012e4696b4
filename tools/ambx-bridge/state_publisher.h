// The chooser's view as one value, for everything that shows the bridge to
// people (the page, the HTTP API, remote controls): the lights as last
// written, every live sender with its rank and whether it is shown, and the
// settings. It is rebuilt after every round of the loop, and its listeners
// hear of it only when something other than the senders' ages changed.
#pragma once

#include "protocol/pipe_protocol.h"
#include "tools/ambx-bridge/chooser.h"
#include "tools/ambx-bridge/input.h"
#include "tools/ambx-bridge/settings.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ambx::bridge {

struct SenderView {
    std::string kind; // as Input::kind()
    std::string name; // as Input::describe()
    int rank = 0;
    bool shown = false;
    protocol::Colours colours{}; // what it offers, before the colour stage
    int64_t last_input_ns = 0;   // ages run on; they are not a change

    bool same_but_age(const SenderView &other) const
    {
        return kind == other.kind && name == other.name && rank == other.rank &&
               shown == other.shown && colours == other.colours;
    }
};

struct HubState {
    protocol::Colours lights{};
    // The shown sender's colours before the colour stage (black while none
    // is shown), where a fade to new colours starts.
    protocol::Colours offered{};
    // Whether ambxd takes the frames: nothing known before the first one.
    std::optional<bool> reader;
    std::vector<SenderView> senders; // in the inputs' order
    Settings settings;

    // Null when no sender is shown.
    const SenderView *shown() const;
    bool same_but_ages(const HubState &other) const;
};

class StateListener {
  public:
    virtual void state_changed() = 0;

  protected:
    ~StateListener() = default;
};

class StatePublisher {
  public:
    // `settings` outlives the publisher: the settings desk's current ones.
    explicit StatePublisher(const Settings &settings) : settings_(settings) {}

    void publish(std::span<Input *const> inputs, const Choice &shown,
                 const protocol::Colours &lights, std::optional<bool> reader);
    const HubState &state() const { return state_; }
    // Until the first listener, nothing is kept: state() stays empty.
    void listen(StateListener *listener) { listeners_.push_back(listener); }

  private:
    const Settings &settings_;
    HubState state_;
    HubState scratch_; // the last state but one, whose room the next one reuses
    std::vector<StateListener *> listeners_;
};

} // namespace ambx::bridge
