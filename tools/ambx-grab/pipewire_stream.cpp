/*
 * Finds one video node at a PipeWire daemon, opens a capture stream on it and hands out the newest
 * buffer as a picture that still lies in the producer's memory. Opening connects, lists the
 * daemon's nodes, picks the wanted one and asks for a stream; the format, the buffers and the
 * pictures arrive later, while a caller waits for the next picture. The library's events are
 * handled on the thread that runs the loop, so the state they share with the waiting code needs no
 * lock. Handlers mostly just record what happened, and the waiting loop acts on it: a fresh buffer
 * becomes a picture, a recorded reason ends the stream.
 */
#include "tools/ambx-grab/pipewire_stream.h"

#include "frames/clock.h"
#include "tools/ambx-grab/pipewire_picture.h"
#include "tools/ambx-grab/picture_limit.h"
#include "tools/ambx-grab/signals_held_back.h"

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

namespace ambx::grab {
namespace {

// The grab reads about this many pixels; a producer that scales (a
// compositor, a camera) does that work far cheaper than a copy of the
// whole screen.
constexpr int preferred_width = 160;
constexpr int preferred_height = 90;

// How long the first look at the daemon's nodes may take.
constexpr int64_t registry_bound_ns = 5 * frames::nanoseconds_per_second;
// While a portal granted the node, how often it is asked whether it still does.
constexpr int grant_check_ms = 250;

struct NodeSeen {
    uint32_t id;
    std::string serial;
    std::string name;
    std::string media_class;
};

// A missing dictionary or key becomes an empty string, since a std::string must not be built from
// a null pointer. connect_stream relies on this: an empty serial means that the daemon gave none.
std::string text_or_empty(const spa_dict *props, const char *key)
{
    const char *value = props ? spa_dict_lookup(props, key) : nullptr;
    return value ? value : "";
}

// A number is an id first, as pw-cli and the portal give them, then a
// serial; anything else a name.
const NodeSeen *find_node(const std::vector<NodeSeen> &nodes, const std::string &wanted)
{
    // An empty string is no number and so is compared with the names. "42" counts as a number,
    // "cam0" and "-1" as names.
    const bool number = !wanted.empty() && wanted.find_first_not_of("0123456789") == wanted.npos;
    // The whole list is searched for the id before any serial is looked at. If one node has serial
    // 42 and a later one has id 42, "42" finds the later one.
    if (number)
        for (const NodeSeen &node : nodes)
            if (std::to_string(node.id) == wanted) return &node;
    // A node whose name is all digits cannot be found by that name, because a number is compared
    // with serials only.
    for (const NodeSeen &node : nodes)
        if ((number && node.serial == wanted) || (!number && node.name == wanted)) return &node;
    return nullptr;
}

// Fits the picture into the preferred width and keeps its proportions. 1920x1080 gives 160x90, and
// an upright 1080x1920 gives 160x284, so the height may exceed the preferred one. A picture
// narrower than 160 keeps its own size.
spa_rectangle preferred_size(int width, int height)
{
    // An unknown size is 0 in the request. Leaving here also keeps the division below from a zero
    // width and gives clamp a valid range.
    if (width < 1 || height < 1) return {preferred_width, preferred_height};
    const int w = std::min(width, preferred_width);
    // The lower bound matters for very flat pictures: 3840x10 would come to 0.4 lines and round to
    // 0, which is no picture size.
    const int h = std::clamp(static_cast<int>(std::lround(double(w) * height / width)), 1, height);
    return {static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
}

// The formats ambx-grab reads, at a small size where the producer can
// scale, never more than the picture, at any rate (a compositor offers only
// a variable one). No modifier property: that keeps DMA-BUF out.
const spa_pod *enum_format(spa_pod_builder &b, const StreamRequest &request)
{
    spa_rectangle size = preferred_size(request.width, request.height);
    spa_rectangle smallest{1, 1};
    // Each side falls back on its own to the largest one allowed when the portal or the user gave
    // no size.
    spa_rectangle largest{
        static_cast<uint32_t>(request.width > 0 ? request.width : largest_picture_side),
        static_cast<uint32_t>(request.height > 0 ? request.height : largest_picture_side)};
    // The wanted rate is only the default within the range. A lower end of 0/1 lets in producers
    // of variable rate, which announce just that fraction.
    spa_fraction rate{static_cast<uint32_t>(request.fps), 1};
    spa_fraction slowest{0, 1};
    spa_fraction fastest{1000, 1};
    spa_pod_frame object, choice;
    spa_pod_builder_push_object(&b, &object, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
    spa_pod_builder_add(&b, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
                        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), 0);
    // The key and its choice are written by hand because the number of formats comes from a span,
    // while the variadic helper needs its values spelled out in the call.
    spa_pod_builder_prop(&b, SPA_FORMAT_VIDEO_format, 0);
    spa_pod_builder_push_choice(&b, &choice, SPA_CHOICE_Enum, 0);
    const std::span<const uint32_t> formats = offered_video_formats();
    // Two formats A and B are thus written as A, A, B. The span must not be empty.
    spa_pod_builder_id(&b, formats[0]); // the default, then every choice
    for (const uint32_t format : formats) spa_pod_builder_id(&b, format);
    spa_pod_builder_pop(&b, &choice);
    spa_pod_builder_add(
        &b, SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size, &smallest, &largest),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&rate, &slowest, &fastest), 0);
    // The result points into the builder's storage, so the caller's array has to outlive every use
    // of it.
    return static_cast<const spa_pod *>(spa_pod_builder_pop(&b, &object));
}

// Memory this process can read: no GPU buffers.
const spa_pod *buffers_for(spa_pod_builder &b, const VideoLayout &layout)
{
    // Lines are rounded up to a multiple of 4 bytes: 53 pixels of 3 bytes are 159 bytes and get a
    // stride of 160, while 160 pixels need 480 and stay at 480.
    const int stride = (layout.width * layout.format.bytes_per_pixel + 3) / 4 * 4;
    // The parameter is a set of bits, one for each memory type, so the type numbers are shifted
    // and not passed as they are.
    const int data_types = 1 << SPA_DATA_MemFd | 1 << SPA_DATA_MemPtr;
    // While a picture is in use its buffer is missing from the pool, so a pool of one would leave
    // the producer nothing to fill. One block means that all pixels lie in a single plane, the
    // only one plane_of reads.
    return static_cast<const spa_pod *>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
        SPA_POD_CHOICE_RANGE_Int(4, 2, 16), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
        SPA_PARAM_BUFFERS_size, SPA_POD_Int(stride * layout.height), SPA_PARAM_BUFFERS_stride,
        SPA_POD_Int(stride), SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int(data_types)));
}

BufferPlane plane_of(const pw_buffer *buffer)
{
    const spa_buffer *b = buffer->buffer;
    // The default plane has a null mapping and so holds no picture; next then simply waits for
    // another buffer.
    if (b == nullptr || b->n_datas < 1 || b->datas[0].chunk == nullptr) return {};
    const spa_data &d = b->datas[0];
    // The chunk's values are copied out here, so later checks and arithmetic work on the same
    // numbers even if the producer writes the chunk again. The values must stay in the order of
    // BufferPlane's fields.
    return {static_cast<const uint8_t *>(d.data),
            d.maxsize,
            d.type == SPA_DATA_MemFd || d.type == SPA_DATA_MemPtr,
            d.chunk->offset,
            d.chunk->size,
            d.chunk->stride,
            (d.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED) != 0};
}

class Stream final : public PipeWireStream {
  public:
    Stream(const char *program, const StreamRequest &request) : program_(program), request_(request)
    {
    }

    ~Stream() override
    {
        // Each part is checked because open may have stopped halfway. Buffers go back while the
        // stream still exists, and the rest is taken down in the reverse order of its making.
        // Destroying the stream can still call the handlers, which is fine here because the
        // members outlive the destructor's body.
        if (stream_) {
            give_back(held_);
            give_back(newest_);
            pw_stream_destroy(stream_);
        }
        // Proxies belong to the connection and must go before the core does. Their hooks sit in
        // the LinkWatch objects, which live on until links_ itself is destroyed.
        for (const auto &link : links_) pw_proxy_destroy(link->proxy);
        if (registry_) pw_proxy_destroy(reinterpret_cast<pw_proxy *>(registry_));
        if (core_) pw_core_disconnect(core_);
        if (context_) pw_context_destroy(context_);
        if (loop_) {
            // open enters the loop as soon as it is made, so a loop that exists has always been
            // entered and has to be left first.
            pw_loop_leave(pw_main_loop_get_loop(loop_));
            pw_main_loop_destroy(loop_);
        }
        if (request_.fd >= 0) close(request_.fd); // the portal's remote, never connected
    }

    // The library holds this object's address as callback data and links the hooks inside it into
    // its own lists, so it must stay where it was built.
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;

    bool open()
    {
        // Lives until open returns, on the failing paths too. A thread started meanwhile inherits
        // the signal mask of this one.
        const SignalsHeldBack held;
        loop_ = pw_main_loop_new(nullptr);
        if (!loop_) return fail_errno("cannot make a PipeWire loop");
        // Entering ties the loop to the calling thread, so open, next and the destructor belong on
        // the same one.
        pw_loop_enter(pw_main_loop_get_loop(loop_));
        context_ = pw_context_new(pw_main_loop_get_loop(loop_), nullptr, 0);
        if (!context_) return fail_errno("cannot make a PipeWire context");
        core_ = request_.fd >= 0 ? pw_context_connect_fd(context_, request_.fd, nullptr, 0)
                                 : pw_context_connect(context_, nullptr, 0);
        // Cleared before the check for failure, so that the destructor does not close the
        // descriptor a second time on either path.
        request_.fd = -1; // the core owns it now, or it was closed
        if (!core_)
            return fail_errno("cannot connect to PipeWire (is it running in this session?)");
        // Both listeners are in place before learn_nodes runs the loop, so neither the list of
        // nodes nor the answer to the sync can pass unheard.
        pw_core_add_listener(core_, &core_hook_, &core_events, this);
        registry_ = pw_core_get_registry(core_, PW_VERSION_REGISTRY, 0);
        pw_registry_add_listener(registry_, &registry_hook_, &registry_events, this);
        if (!learn_nodes()) return false;
        // The pointer leads into nodes_, which on_global may reallocate when a node appears. It
        // must not be kept past the next turn of the loop; node_id_ keeps what is needed later.
        const NodeSeen *node = find_node(nodes_, request_.node);
        if (!node) return fail("PipeWire has no node " + request_.node);
        // A substring is enough, so both "Video/Source" and "Stream/Output/Video" pass. A node
        // without a media class is turned down.
        if (node->media_class.find("Video") == std::string::npos)
            return fail("PipeWire node " + request_.node + " is no video node (media.class " +
                        node->media_class + ")");
        node_id_ = node->id;
        return connect_stream(*node);
    }

    StreamWait next(Picture &picture) override
    {
        pw_loop *loop = pw_main_loop_get_loop(loop_);
        for (;;) {
            // A buffer that already waits is looked at before gone_, so a last picture is still
            // handed out and the end is told by a later call. An unreadable one leaves newest_
            // empty and the wait goes on.
            if (newest_ && take_newest(picture)) return StreamWait::picture;
            if (request_.still_granted && !request_.still_granted())
                gone_ = "was withdrawn by the screen cast portal";
            if (!gone_.empty()) {
                // A retry that never showed a picture fails as quietly as
                // one that found no node.
                if (request_.report || shown_)
                    fprintf(stderr, "%s: PipeWire node %s %s\n", program_, request_.node.c_str(),
                            gone_.c_str());
                return StreamWait::gone;
            }
            // With a grant to watch, the wait ends after 250 ms at the latest, so a withdrawn
            // grant is noticed even when no event comes. Without one it lasts until an event or a
            // signal.
            const int result = pw_loop_iterate(loop, request_.still_granted ? grant_check_ms : -1);
            if (result == -EINTR) return StreamWait::interrupted;
            // Any other error is only recorded here; the next round reports it and returns gone.
            if (result < 0) gone_ = std::string("cannot be followed: ") + strerror(-result);
        }
    }

  private:
    // Waits for the daemon to list its objects once, bounded; a signal
    // held back meanwhile waits until the mask is restored.
    bool learn_nodes()
    {
        // The daemon answers requests in order, so the answer to this sync comes after the objects
        // that the registry request made it list.
        sync_seq_ = pw_core_sync(core_, PW_ID_CORE, 0);
        const int64_t bound = frames::monotonic_ns() + registry_bound_ns;
        pw_loop *loop = pw_main_loop_get_loop(loop_);
        // Turns of at most 100 ms let the bound be checked even when the daemon is silent. A lost
        // connection sets gone_ and ends the wait early.
        while (!synced_ && gone_.empty()) {
            if (frames::monotonic_ns() > bound) return fail("PipeWire does not answer");
            pw_loop_iterate(loop, 100);
        }
        // fail returns false, so the whole expression is true only when no reason was recorded.
        return gone_.empty() || fail("PipeWire " + gone_);
    }

    bool connect_stream(const NodeSeen &node)
    {
        // Without the don't-reconnect property the session manager could move the stream to
        // another node when this one goes, and the lights would follow the wrong picture.
        // pw_stream_new takes over the properties, so they are not freed here.
        pw_properties *props = pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                                 "Capture", PW_KEY_MEDIA_ROLE, "Screen",
                                                 PW_KEY_NODE_DONT_RECONNECT, "true", nullptr);
        if (!node.serial.empty())
            pw_properties_set(props, PW_KEY_TARGET_OBJECT, node.serial.c_str());
        stream_ = pw_stream_new(core_, "ambx-grab", props);
        if (!stream_) return fail_errno("cannot make a PipeWire stream");
        pw_stream_add_listener(stream_, &stream_hook_, &stream_events, this);
        uint8_t storage[1024];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(storage, sizeof storage);
        const spa_pod *params[] = {enum_format(b, request_)};
        // Without a serial (an old daemon), the node's id is the only way to name it.
        const uint32_t target = node.serial.empty() ? node.id : PW_ID_ANY;
        // Success means only that the request was made; a refusal or a format shows up later in
        // the handlers. Mapping the buffers is what gives plane_of a data pointer for MemFd
        // memory. The real-time flag is left out, so on_process runs in the loop and not on the
        // data thread.
        const int result = pw_stream_connect(
            stream_, PW_DIRECTION_INPUT, target,
            static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS),
            params, 1);
        if (result < 0) return fail(std::string("cannot connect a stream: ") + strerror(-result));
        return true;
    }

    bool take_newest(Picture &picture)
    {
        // The buffer leaves newest_ before anything else, so it is never in two places and cannot
        // be queued twice.
        pw_buffer *buffer = newest_;
        newest_ = nullptr;
        // Without an agreed layout the bytes mean nothing, so such a buffer counts as unreadable.
        const std::optional<Picture> found =
            layout_ ? picture_in_plane(*layout_, plane_of(buffer)) : std::nullopt;
        if (!found) {
            give_back(buffer);
            return false;
        }
        // The previous picture's buffer goes back only once a readable successor is there. From
        // then on the producer may overwrite it, which is why a picture is valid just until the
        // next call.
        give_back(held_);
        held_ = buffer;
        picture = *found;
        shown_ = true;
        return true;
    }

    // Takes the pointer by reference and clears it, so a second call for the same slot does
    // nothing. An empty slot is allowed.
    void give_back(pw_buffer *&buffer)
    {
        if (buffer) pw_stream_queue_buffer(stream_, buffer);
        buffer = nullptr;
    }

    // Only the newest picture counts; older ones go straight back.
    void on_process()
    {
        // Several buffers may wait behind one event. With A, B and C queued, A goes back when B
        // comes and B when C comes, and only C stays in newest_.
        while (pw_buffer *buffer = pw_stream_dequeue_buffer(stream_)) {
            give_back(newest_);
            newest_ = buffer;
        }
    }

    // A stream that loses its node frees its buffers, held ones too.
    void on_remove_buffer(const pw_buffer *buffer)
    {
        // The pointers are dropped without queueing, as the buffer is about to be freed and giving
        // it back later would touch dead memory.
        if (buffer == newest_) newest_ = nullptr;
        if (buffer == held_) held_ = nullptr;
    }

    void on_format(const spa_pod *param)
    {
        uint32_t media_type = 0, media_subtype = 0;
        spa_video_info_raw info{};
        // The old layout goes first, so that no buffer is read by it if the new format turns out
        // unreadable.
        layout_.reset();
        // The order matters: the raw parser makes sense only once the format is known to be raw
        // video.
        if (spa_format_parse(param, &media_type, &media_subtype) < 0 ||
            media_type != SPA_MEDIA_TYPE_video || media_subtype != SPA_MEDIA_SUBTYPE_raw ||
            spa_format_video_raw_parse(param, &info) < 0)
            return void(gone_ = "sends no raw video");
        layout_ = video_layout(info.format, static_cast<int>(info.size.width),
                               static_cast<int>(info.size.height));
        if (!layout_) {
            char what[96];
            // With three numbers of ten digits the text takes 79 characters, so it fits with its
            // end mark.
            snprintf(what, sizeof what, "sends pictures ambx-grab cannot read (%ux%u, format %u)",
                     info.size.width, info.size.height, info.format);
            return void(gone_ = what);
        }
        uint8_t storage[512];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(storage, sizeof storage);
        const spa_pod *params[] = {buffers_for(b, *layout_)};
        // This answer to the format settles how the buffers are laid out, so it has to follow each
        // new format.
        pw_stream_update_params(stream_, params, 1);
    }

    void on_state(pw_stream_state old, pw_stream_state state, const char *error)
    {
        // The second case asks for a change of state, so that a stream which was never connected
        // does not count as lost.
        if (state == PW_STREAM_STATE_ERROR)
            gone_ = std::string("failed: ") + (error ? error : "no reason given");
        else if (state == PW_STREAM_STATE_UNCONNECTED && old != PW_STREAM_STATE_UNCONNECTED)
            gone_ = "is gone";
    }

    void on_global(uint32_t id, const char *type, const spa_dict *props)
    {
        if (strcmp(type, PW_TYPE_INTERFACE_Link) == 0) return watch_link(id, props);
        if (strcmp(type, PW_TYPE_INTERFACE_Node) != 0) return;
        nodes_.push_back({id, text_or_empty(props, PW_KEY_OBJECT_SERIAL),
                          text_or_empty(props, PW_KEY_NODE_NAME),
                          text_or_empty(props, PW_KEY_MEDIA_CLASS)});
    }

    // A node that offers none of the formats asked for leaves the stream
    // paused for good, without a word to it: only the link that the session
    // manager made to it says so, by its error.
    void watch_link(uint32_t id, const spa_dict *props)
    {
        // The property holds the node id as text, hence the comparison of strings. Links announced
        // before the stream exists, as during learn_nodes, are passed over.
        if (!stream_ || text_or_empty(props, PW_KEY_LINK_INPUT_NODE) !=
                            std::to_string(pw_stream_get_node_id(stream_)))
            return;
        // Kept on the heap because the library remembers the addresses of the hook and of the
        // object. Growing links_ moves only the pointers.
        auto link = std::make_unique<LinkWatch>();
        link->stream = this;
        link->proxy = static_cast<pw_proxy *>(
            pw_registry_bind(registry_, id, PW_TYPE_INTERFACE_Link, PW_VERSION_LINK, 0));
        if (!link->proxy) return;
        pw_link_add_listener(reinterpret_cast<pw_link *>(link->proxy), &link->hook, &link_events,
                             link.get());
        links_.push_back(std::move(link));
    }

    void on_link_info(const pw_link_info &info)
    {
        // A reason already recorded is kept, since a failing link may be just a consequence of it.
        if (info.state != PW_LINK_STATE_ERROR || !gone_.empty()) return;
        gone_ = std::string("offers no picture layout ambx-grab can read (") +
                (info.error ? info.error : "no format in common") + ")";
    }

    void on_global_remove(uint32_t id)
    {
        // Until open has chosen a node, node_id_ is the invalid id and no removal matches it.
        if (id == node_id_) gone_ = "is gone";
    }

    void on_core_done(uint32_t id, int seq)
    {
        // Both the object and the sequence number must match, so that the answer to some other
        // request does not end the wait too soon.
        if (id == PW_ID_CORE && seq == sync_seq_) synced_ = true;
    }

    void on_core_error(uint32_t id, int result, const char *message)
    {
        // Errors about other objects, such as a link that vanished while it was being bound, leave
        // the connection usable.
        if (id != PW_ID_CORE) return;
        gone_ = result == -EPIPE ? std::string("is gone: PipeWire closed the connection")
                                 : std::string("is gone: ") + (message ? message : "");
    }

    bool fail(const std::string &why)
    {
        if (request_.report) fprintf(stderr, "%s: %s\n", program_, why.c_str());
        return false;
    }

    // Reads errno, so nothing that may change it can come between the failed call and this one.
    bool fail_errno(const char *what) { return fail(std::string(what) + ": " + strerror(errno)); }

    // The callback data of the link events: the way from one link back to its stream.
    struct LinkWatch {
        Stream *stream;
        pw_proxy *proxy;
        spa_hook hook{};
    };

    // The library keeps pointers to these tables, so they have to outlive every stream.
    static const pw_core_events core_events;
    static const pw_link_events link_events;
    static const pw_registry_events registry_events;
    static const pw_stream_events stream_events;

    const char *program_;
    // A copy of its own, because open clears the descriptor in it and next needs still_granted for
    // as long as the stream lives.
    StreamRequest request_;
    pw_main_loop *loop_ = nullptr;
    pw_context *context_ = nullptr;
    pw_core *core_ = nullptr;
    pw_registry *registry_ = nullptr;
    pw_stream *stream_ = nullptr;
    spa_hook core_hook_{};
    spa_hook registry_hook_{};
    spa_hook stream_hook_{};
    int sync_seq_ = 0;
    bool synced_ = false;
    std::vector<NodeSeen> nodes_;
    std::vector<std::unique_ptr<LinkWatch>> links_;
    uint32_t node_id_ = SPA_ID_INVALID;
    // Set only while a readable format is agreed.
    std::optional<VideoLayout> layout_;
    pw_buffer *newest_ = nullptr; // arrived, not looked at yet
    pw_buffer *held_ = nullptr;   // the picture handed out last
    std::string gone_;            // why the node cannot be followed; empty while it can
    bool shown_ = false;          // a picture has been handed out
};

// Lambdas without captures turn into the plain function pointers the library wants; the object
// comes in as data. Events left null are not delivered.
const pw_core_events Stream::core_events = [] {
    pw_core_events events{};
    events.version = PW_VERSION_CORE_EVENTS;
    events.done = [](void *data, uint32_t id, int seq) {
        static_cast<Stream *>(data)->on_core_done(id, seq);
    };
    events.error = [](void *data, uint32_t id, int, int result, const char *message) {
        static_cast<Stream *>(data)->on_core_error(id, result, message);
    };
    return events;
}();

const pw_registry_events Stream::registry_events = [] {
    pw_registry_events events{};
    events.version = PW_VERSION_REGISTRY_EVENTS;
    events.global = [](void *data, uint32_t id, uint32_t, const char *type, uint32_t,
                       const spa_dict *props) {
        static_cast<Stream *>(data)->on_global(id, type, props);
    };
    events.global_remove = [](void *data, uint32_t id) {
        static_cast<Stream *>(data)->on_global_remove(id);
    };
    return events;
}();

const pw_link_events Stream::link_events = [] {
    pw_link_events events{};
    events.version = PW_VERSION_LINK_EVENTS;
    events.info = [](void *data, const pw_link_info *info) {
        // The data here is the LinkWatch given to pw_link_add_listener, not the Stream as in the
        // other tables; the wrong cast would compile all the same.
        const LinkWatch &link = *static_cast<LinkWatch *>(data);
        if (info) link.stream->on_link_info(*info);
    };
    return events;
}();

const pw_stream_events Stream::stream_events = [] {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = [](void *data, pw_stream_state old, pw_stream_state state,
                              const char *error) {
        static_cast<Stream *>(data)->on_state(old, state, error);
    };
    events.param_changed = [](void *data, uint32_t id, const spa_pod *param) {
        // A null parameter announces that a format is taken away, so there would be nothing to
        // parse.
        if (id == SPA_PARAM_Format && param) static_cast<Stream *>(data)->on_format(param);
    };
    events.remove_buffer = [](void *data, pw_buffer *buffer) {
        static_cast<Stream *>(data)->on_remove_buffer(buffer);
    };
    events.process = [](void *data) { static_cast<Stream *>(data)->on_process(); };
    return events;
}();

} // namespace

std::unique_ptr<PipeWireStream> open_pipewire_stream(const char *program,
                                                     const StreamRequest &request)
{
    // Runs once however often a stream is opened, which matters because a source that keeps trying
    // comes here again for each attempt.
    static const bool initialised = [] {
        pw_init(nullptr, nullptr);
        return true;
    }();
    (void)initialised;
    auto stream = std::make_unique<Stream>(program, request);
    // On failure the destructor takes down whatever open had made by then, including a descriptor
    // that never got as far as a connection.
    if (!stream->open()) return nullptr;
    return stream;
}

} // namespace ambx::grab
