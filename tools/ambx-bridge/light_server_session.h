// What one client of the light-server protocol has said and is owed: its
// unfinished line, the replies it has not taken yet, its priority and the
// colours it set. Both buffers are fixed, so a client costs the same whether
// it behaves or not: a line longer than the limit, a malformed line, or
// replies that pile up because the client never reads end the connection.
#pragma once

#include "protocol/pipe_protocol.h"
#include "tools/ambx-bridge/light_server_request.h"

#include <cstddef>
#include <span>
#include <string_view>

namespace ambx::bridge {

constexpr int light_server_port = 19333;
// A client that has not said otherwise: shown, but below a desk or E1.31 sender.
constexpr int light_server_default_priority = 128;
constexpr int light_server_priority_off = 255;

class LightServerSession {
  public:
    static constexpr size_t line_limit = 1024;
    static constexpr size_t reply_limit = 2048;

    // False when the connection must end; end_reason() says why.
    bool consume(std::span<const char> bytes);
    // The client sends no more: a last line without its line end counts.
    bool consume_end();
    // Part of a line has come and its end has not.
    bool in_a_line() const { return line_count_ > 0; }
    // Why consume() said the connection must end, for messages: printable,
    // with the offending line's start for one that was not understood.
    const char *end_reason() const { return end_reason_; }

    std::string_view replies() const { return {replies_, reply_count_}; }
    void replies_sent(size_t count);

    // Shown when it has set a colour and its priority is not off.
    bool offers_colours() const;
    int priority() const { return priority_; }
    bool greeted() const { return greeted_; } // it said hello
    const protocol::Colours &colours() const { return shown_; }

  private:
    bool end_because(const char *why, std::string_view line = {});
    bool answer(std::string_view line);
    bool act_on(const Request &request);
    bool reply(std::string_view text);
    bool reply_lights();
    void set_light(const Request &request);
    void show() { shown_ = staged_; }

    char line_[line_limit];
    size_t line_count_ = 0;
    char replies_[reply_limit];
    size_t reply_count_ = 0;
    int priority_ = light_server_default_priority;
    bool greeted_ = false;
    bool has_colours_ = false;
    // Once a client has said sync it is one that sends whole sets of lights,
    // and only sync shows them; until then every colour shows at once.
    bool syncs_ = false;
    protocol::Colours staged_{};
    protocol::Colours shown_{};
    char end_reason_[96] = "";
};

} // namespace ambx::bridge
