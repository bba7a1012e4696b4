// One TCP connection to a light server, spoken as a client that sends whole
// sets of five colours. It greets the server and learns its lights' names in
// the order of the triplets, asks for its priority, and from then on sends
// each set as one batch that the server shows at once (after a sync). A ping
// follows every set: its answer says that the server has taken the set, and
// a server that goes on taking sets without answering is one that hangs.
// Any failure closes the connection and comes back with what went wrong.
#pragma once

#include "protocol/pipe_protocol.h"
#include "frames/light_server_target.h"
#include "frames/result.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ambx::frames {

class LightServerConnection {
  public:
    // A server that owes answers and has said nothing for this long hangs.
    static constexpr int64_t answer_limit_ns = 2'000'000'000;

    LightServerConnection() = default;
    ~LightServerConnection() { close(); }
    LightServerConnection(const LightServerConnection &) = delete;
    LightServerConnection &operator=(const LightServerConnection &) = delete;

    // Connects and greets by the deadline (on the monotonic clock).
    Result<bool> open(const LightServerTarget &target, int64_t deadline_ns);
    bool is_open() const { return fd_ >= 0; }
    void close();

    // Takes the answers that came meanwhile, then sends the set.
    Result<bool> send(const protocol::Colours &colours, int64_t now_ns);
    // Until every set sent has been answered.
    Result<bool> wait_for_answers(int64_t deadline_ns);

  private:
    // The reason of the last failure with it.
    Result<bool> outcome(bool ok) const;
    bool send_set(const protocol::Colours &colours, int64_t now_ns);
    bool wait_for_all_answers(int64_t deadline_ns);
    bool fail(std::string why);
    bool fail_with_errno();
    bool connect_to(const LightServerTarget &target, int64_t deadline_ns);
    bool greet(int priority, int64_t deadline_ns);
    bool expect_lights(int64_t deadline_ns);
    bool send_all(std::string_view text, int64_t deadline_ns);
    bool wait_ready(short events, int64_t deadline_ns);
    bool read_available();
    bool read_line(std::string &line, int64_t deadline_ns);
    bool pop_line(std::string &line);
    bool consume_answers(int64_t now_ns);
    bool still_there();

    int fd_ = -1;
    std::string received_;
    bool peer_closed_ = false;
    std::array<std::string, protocol::triplet_count> light_names_;
    int unanswered_ = 0;
    int64_t last_answer_ns_ = 0; // or the first unanswered send
    std::string failure_;
};

} // namespace ambx::frames
