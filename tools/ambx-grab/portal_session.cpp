/*
 * Turns libportal's asynchronous screen cast calls into one blocking request that ends in a grant
 * or a reason for none. ask_portal() runs Asking::ask(), which connects to the bus, reads the
 * offered source kinds, creates and starts a session with the stored token, then collects the
 * stream's node, a new token and the PipeWire descriptor. Replies and the session's "closed"
 * signal both arrive through the default main context, so they are seen only while something
 * iterates it: Pending::wait() during the request, still_granted() afterwards.
 */
#include "tools/ambx-grab/portal_session.h"

#include "frames/interruption.h"
#include "tools/ambx-grab/signals_held_back.h"

#include <libportal/portal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ambx::grab {

// Owns one reference to the portal and one to the session, and ends the cast when the last holder
// of the grant lets go.
class PortalSession {
  public:
    PortalSession(XdpPortal *portal, XdpSession *session) : portal_(portal), session_(session)
    {
        g_signal_connect(session_, "closed", G_CALLBACK(+[](XdpSession *, gpointer data) {
                             static_cast<PortalSession *>(data)->closed_ = true;
                         }),
                         this);
    }

    ~PortalSession()
    {
        // The handler holds a bare pointer to this object, so it must go before the object does;
        // the session itself may live on if others hold references.
        g_signal_handlers_disconnect_by_data(session_, this);
        if (!closed_) xdp_session_close(session_);
        g_object_unref(session_);
        g_object_unref(portal_);
    }

    PortalSession(const PortalSession &) = delete;
    PortalSession &operator=(const PortalSession &) = delete;

    bool open()
    {
        // Dispatches what is already queued without blocking. Without this loop a "closed" signal
        // would stay undelivered and closed_ would remain false.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        return !closed_;
    }

  private:
    XdpPortal *portal_;
    XdpSession *session_;
    bool closed_ = false;
};

namespace {

template <typename T> struct Unref {
    void operator()(T *p) const { g_object_unref(p); }
};

struct ErrorFreed {
    GError *error = nullptr;
    ~ErrorFreed()
    {
        if (error) g_error_free(error);
    }
    const char *message() const { return error ? error->message : "no reason given"; }
};

// An asynchronous call of libportal, waited for on the default main context
// (whose poll a signal ends, so that Ctrl-C ends the dialog's wait too).
struct Pending {
    GAsyncResult *result = nullptr;

    static void done(GObject *, GAsyncResult *result, gpointer data)
    {
        // GLib drops its own reference once the callback returns, so the result needs another to
        // survive until the finish call.
        static_cast<Pending *>(data)->result = G_ASYNC_RESULT(g_object_ref(result));
    }
    // Returns false only when a stop came before the result; a result that is already there wins
    // over a stop.
    bool wait()
    {
        while (!result && !frames::stop_requested()) g_main_context_iteration(nullptr, TRUE);
        return result != nullptr;
    }
    ~Pending()
    {
        if (result) g_object_unref(result);
    }
};

// Gives the first line without trailing white space, at most 255 bytes of it. An empty path, a
// missing file and an empty file all give an empty string, which ask() passes on as no token.
std::string read_token(const std::string &path)
{
    if (path.empty()) return {};
    FILE *file = fopen(path.c_str(), "re");
    if (!file) return {};
    char line[256] = "";
    const bool read = fgets(line, sizeof line, file) != nullptr;
    fclose(file);
    if (!read) return {};
    std::string token(line);
    while (!token.empty() && isspace(static_cast<unsigned char>(token.back()))) token.pop_back();
    return token;
}

// Written aside and renamed, so that a crash never leaves half a token.
void keep_token(const char *program, const std::string &path, const char *token)
{
    if (path.empty()) return;
    // Creates each parent in turn, starting after the leading slash: for /a/b/token it makes /a,
    // then /a/b. Results are ignored because existing directories fail here too; a directory that
    // is really absent makes the open() below fail.
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0700);
    const std::string aside = path + ".new";
    const int fd = open(aside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const std::string text = std::string(token) + "\n";
    // A short write counts as a failure, so a truncated token is never renamed into place.
    const bool written = fd >= 0 && write(fd, text.data(), text.size()) == ssize_t(text.size());
    if (fd >= 0) close(fd);
    if (!written || rename(aside.c_str(), path.c_str()) != 0) {
        fprintf(stderr, "%s: cannot keep the portal's restore token in %s: %s\n", program,
                path.c_str(), strerror(errno));
        unlink(aside.c_str());
    }
}

// The kinds of source this portal offers, of a monitor and a window; the
// portal refuses a request for a kind it does not offer.
XdpOutputType offered_outputs(GDBusConnection *bus)
{
    GVariant *reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
        "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.freedesktop.portal.ScreenCast", "AvailableSourceTypes"),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (!reply) return XdpOutputType(0);
    GVariant *value = nullptr;
    g_variant_get(reply, "(v)", &value);
    const uint32_t types =
        g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32) ? g_variant_get_uint32(value) : 0;
    g_variant_unref(value);
    g_variant_unref(reply);
    // Keeps only the two kinds handled here: an answer of 7 (monitor 1, window 2, virtual 4)
    // becomes 3. Zero also stands for a failed call or a value of another type, and ask() gives up
    // on it.
    return XdpOutputType(types & (XDP_OUTPUT_MONITOR | XDP_OUTPUT_WINDOW));
}

class Asking {
  public:
    Asking(const char *program, bool report) : program_(program), report_(report) {}

    // Builds a grant without a session. A stop silences the message and rules out a retry,
    // whatever the caller asked for.
    PortalGrant fail(const char *why, const char *detail = nullptr, bool retry = true)
    {
        if (report_ && !frames::stop_requested())
            fprintf(stderr, "%s: %s%s%s\n", program_, why, detail ? ": " : "",
                    detail ? detail : "");
        PortalGrant grant;
        grant.worth_retrying = retry && !frames::stop_requested();
        return grant;
    }

    // A stop during the dialog is not counted as the person's refusal.
    PortalGrant refused(const char *why, const char *detail = nullptr)
    {
        PortalGrant grant = fail(why, detail, false);
        grant.refused = !frames::stop_requested();
        return grant;
    }

    PortalGrant ask(const std::string &token_path);

  private:
    const char *program_;
    bool report_;
};

PortalGrant Asking::ask(const std::string &token_path)
{
    ErrorFreed bus_error;
    // Declared outside the block so that they outlive it, while the signal mask is restored at its
    // end; the waits below need signals to get through.
    std::unique_ptr<GDBusConnection, Unref<GDBusConnection>> bus;
    std::unique_ptr<XdpPortal, Unref<XdpPortal>> portal;
    {
        const SignalsHeldBack held; // GDBus starts its worker thread here
        bus.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &bus_error.error));
        if (bus) portal.reset(xdp_portal_new());
    }
    if (!bus) return fail("no session bus for the screen cast portal", bus_error.message());
    const XdpOutputType outputs = offered_outputs(bus.get());
    if (outputs == 0)
        return fail("no screen cast portal on the session bus (is xdg-desktop-portal and a "
                    "backend for this desktop installed?)");

    const std::string token = read_token(token_path);
    Pending created;
    xdp_portal_create_screencast_session(portal.get(), outputs, XDP_SCREENCAST_FLAG_NONE,
                                         XDP_CURSOR_MODE_HIDDEN, XDP_PERSIST_MODE_PERSISTENT,
                                         token.empty() ? nullptr : token.c_str(), nullptr,
                                         Pending::done, &created);
    if (!created.wait()) return fail("stopped", nullptr, false);
    ErrorFreed error;
    XdpSession *session =
        xdp_portal_create_screencast_session_finish(portal.get(), created.result, &error.error);
    if (!session) return fail("the screen cast portal made no session", error.message());
    // Takes over both references. From here on, every early return destroys kept, which closes the
    // session.
    auto kept = std::make_shared<PortalSession>(portal.release(), session);

    Pending started;
    xdp_session_start(session, nullptr, nullptr, Pending::done, &started);
    if (!started.wait()) return fail("stopped", nullptr, false);
    // Some backends answer a closed dialog as a failure, not a cancel: either
    // way the person saw the dialog and it gave nothing.
    if (!xdp_session_start_finish(session, started.result, &error.error)) {
        if (g_error_matches(error.error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
            return refused("the screen cast was not allowed in the portal's dialog");
        return refused("the screen cast portal did not start", error.message());
    }

    PortalGrant grant;
    GVariant *streams = xdp_session_get_streams(session);
    if (!streams || g_variant_n_children(streams) == 0)
        return fail("the screen cast portal gave no stream");
    GVariant *properties = nullptr;
    // Only the first stream is used. The "@" hands back the property dictionary as a GVariant with
    // its own reference, released below.
    g_variant_get_child(streams, 0, "(u@a{sv})", &grant.node, &properties);
    // Without a "size" entry the lookup leaves width and height at 0.
    g_variant_lookup(properties, "size", "(ii)", &grant.width, &grant.height);
    g_variant_unref(properties);

    if (char *new_token = xdp_session_get_restore_token(session)) {
        // Compares the text, not the pointers, so an unchanged token causes no write.
        if (new_token != token) keep_token(program_, token_path, new_token);
        g_free(new_token);
    }
    grant.fd = xdp_session_open_pipewire_remote(session);
    if (grant.fd < 0) return fail("the screen cast portal opened no PipeWire remote");
    grant.session = std::move(kept);
    return grant;
}

} // namespace

// A variable set to an empty string counts as unset. With only HOME=/home/u the result is
// /home/u/.local/state/ambx/portal-token.
std::string default_token_path()
{
    const char *state = getenv("XDG_STATE_HOME");
    if (state && *state) return std::string(state) + "/ambx/portal-token";
    const char *home = getenv("HOME");
    if (home && *home) return std::string(home) + "/.local/state/ambx/portal-token";
    return {};
}

PortalGrant ask_portal(const char *program, const std::string &token_path, bool report)
{
    return Asking(program, report).ask(token_path);
}

bool still_granted(PortalSession &session) { return session.open(); }

} // namespace ambx::grab
