#!/usr/bin/python3
"""A stand-in for xdg-desktop-portal's ScreenCast portal on a test's session
bus: it grants a PipeWire node without a dialog and says in a log what it
was asked, so that a test sees the restore token travel.

Usage: screen_cast_portal.py NODE_FILE LOG_FILE
NODE_FILE holds the id of the node to grant, read at each Start, or
"refuse N": the dialog ends without a cast, with response N (1: the person
cancelled it; 2: ended otherwise, as some backends answer a closed dialog).
Prints "ready" once it owns the portal's name, and "start N" at the Nth
Start. SIGUSR1 closes every session, as a desktop does when the user stops
sharing.
"""
import os
import signal
import socket
import sys

from gi.repository import Gio, GLib

XML = """
<node>
  <interface name="org.freedesktop.portal.ScreenCast">
    <method name="CreateSession">
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="SelectSources">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="Start">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="OpenPipeWireRemote">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="h" name="fd" direction="out"/>
    </method>
    <property name="AvailableSourceTypes" type="u" access="read"/>
    <property name="AvailableCursorModes" type="u" access="read"/>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
"""

SESSION_XML = """
<node>
  <interface name="org.freedesktop.portal.Session">
    <method name="Close"/>
    <signal name="Closed"><arg type="a{sv}" name="details"/></signal>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
"""

DESKTOP = "/org/freedesktop/portal/desktop"
MONITOR, WINDOW = 1, 2
HIDDEN, EMBEDDED = 1, 2


class Portal:
    def __init__(self, node_file, log_path):
        self.node_file = node_file
        self.log = open(log_path, "a", buffering=1)
        self.bus = None
        self.sessions = {}  # path -> (registration id, the client's bus name)
        self.tokens_given = 0
        self.persist = {}  # session path -> persist_mode asked for
        self.restored = {}  # session path -> whether a known token came
        self.starts = 0

    def say(self, line):
        self.log.write(line + "\n")

    def request_path(self, sender, options):
        token = options.get("handle_token", "t")
        return "%s/request/%s/%s" % (DESKTOP, sender[1:].replace(".", "_"), token)

    def respond(self, sender, path, results, response=0):
        # Answered later, as a portal does after its dialog, and to the caller
        # alone, as xdg-desktop-portal does: clients add no match rule for it.
        def emit():
            self.bus.emit_signal(sender, path, "org.freedesktop.portal.Request", "Response",
                                 GLib.Variant("(ua{sv})", (response, results)))
            return False
        GLib.idle_add(emit)

    def on_call(self, connection, sender, path, interface, method, params, invocation):
        args = params.unpack()
        if method == "CreateSession":
            options = args[0]
            session = "%s/session/%s/%s" % (DESKTOP, sender[1:].replace(".", "_"),
                                            options.get("session_handle_token", "s"))
            self.sessions[session] = (connection.register_object(
                session, Gio.DBusNodeInfo.new_for_xml(SESSION_XML).interfaces[0],
                self.on_session_call, None, None), sender)
            request = self.request_path(sender, options)
            invocation.return_value(GLib.Variant("(o)", (request,)))
            self.respond(sender, request, {"session_handle": GLib.Variant("s", session)})
        elif method == "SelectSources":
            session, options = args
            token = options.get("restore_token", "")
            self.say("SelectSources types=%d cursor_mode=%d persist_mode=%d restore_token=%s" %
                     (options.get("types", 0), options.get("cursor_mode", 0),
                      options.get("persist_mode", 0), token or "none"))
            self.persist[session] = options.get("persist_mode", 0)
            self.restored[session] = token == "token-%d" % self.tokens_given and token != ""
            request = self.request_path(sender, options)
            invocation.return_value(GLib.Variant("(o)", (request,)))
            self.respond(sender, request, {})
        elif method == "Start":
            session, _, options = args
            self.say("Start " + ("restored" if self.restored.get(session) else "dialog"))
            self.starts += 1
            print("start %d" % self.starts, flush=True)
            request = self.request_path(sender, options)
            with open(self.node_file) as node:
                granted = node.read()
            if granted.startswith("refuse "):
                invocation.return_value(GLib.Variant("(o)", (request,)))
                self.respond(sender, request, {}, response=int(granted.split()[1]))
                return
            node_id = int(granted)
            stream = (node_id, {"position": GLib.Variant("(ii)", (0, 0)),
                                  "size": GLib.Variant("(ii)", (320, 180)),
                                  "source_type": GLib.Variant("u", MONITOR)})
            results = {"streams": GLib.Variant("a(ua{sv})", [stream])}
            if self.persist.get(session, 0) != 0:
                self.tokens_given += 1
                results["restore_token"] = GLib.Variant("s", "token-%d" % self.tokens_given)
            invocation.return_value(GLib.Variant("(o)", (request,)))
            self.respond(sender, request, results)
        elif method == "OpenPipeWireRemote":
            remote = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            remote.connect(os.path.join(os.environ["XDG_RUNTIME_DIR"], "pipewire-0"))
            fds = Gio.UnixFDList.new()
            index = fds.append(remote.fileno())
            remote.close()
            self.say("OpenPipeWireRemote")
            invocation.return_value_with_unix_fd_list(GLib.Variant("(h)", (index,)), fds)

    def on_session_call(self, connection, sender, path, interface, method, params, invocation):
        self.say("Session.Close")
        self.drop(path)
        invocation.return_value(None)

    def drop(self, path):
        if path in self.sessions:
            self.bus.unregister_object(self.sessions.pop(path)[0])

    def close_all(self):
        for path, (_, client) in list(self.sessions.items()):
            self.bus.emit_signal(client, path, "org.freedesktop.portal.Session", "Closed",
                                 GLib.Variant("(a{sv})", ({},)))
            self.drop(path)
        self.say("closed every session")
        return True

    def on_property(self, connection, sender, path, interface, name):
        return GLib.Variant("u", {"AvailableSourceTypes": MONITOR | WINDOW,
                                  "AvailableCursorModes": HIDDEN | EMBEDDED,
                                  "version": 4}[name])

    def on_bus(self, connection, name):
        self.bus = connection
        connection.register_object(DESKTOP, Gio.DBusNodeInfo.new_for_xml(XML).interfaces[0],
                                   self.on_call, self.on_property, None)

    def on_name(self, connection, name):
        print("ready", flush=True)


def main():
    portal = Portal(sys.argv[1], sys.argv[2])
    loop = GLib.MainLoop()
    Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.portal.Desktop",
                     Gio.BusNameOwnerFlags.NONE, portal.on_bus, portal.on_name,
                     lambda *_: loop.quit())
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, portal.close_all)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    loop.run()


main()
