#!/usr/bin/env python3
"""The bridge's page in a real browser: headless Chromium, driven over the
DevTools protocol, loads the page, sees an E1.31 sender's colours appear in
the lights' data-colour, sets a mood colour with the picker and turns the
lights off with the button, and the bridge's pipe gets those frames. It saves
screenshots at a desktop's and a phone's size for people to look at.

Usage: page_test.py BRIDGE ARTEFACT_FOLDER"""

import base64
import json
import os
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

SKIPPED = 77  # CTest's SKIP_RETURN_CODE: no browser or no DevTools client here
try:
    import websocket
except ImportError:
    print("skipped: no python3-websocket")
    sys.exit(SKIPPED)

BOUND = 10.0  # seconds; the test waits on what it can observe, never this long when sound


def free_port(kind):
    with socket.socket(socket.AF_INET, kind) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(what, check, bound=BOUND):
    deadline = time.monotonic() + bound
    while time.monotonic() < deadline:
        value = check()
        if value:
            return value
        time.sleep(0.02)
    raise AssertionError("not within %.0f s: %s" % (bound, what))


def e131_packet(colours, sequence):
    """A data packet of universe 1 with the five colours from channel 1."""
    slots = b"".join(bytes.fromhex(c) for c in colours)
    size = 126 + len(slots)
    packet = bytearray(size)
    packet[0:2] = (0x0010).to_bytes(2, "big")
    packet[4:13] = b"ASC-E1.17"
    packet[16:18] = (0x7000 | (size - 16)).to_bytes(2, "big")
    packet[18:22] = (4).to_bytes(4, "big")
    packet[22:38] = b"\xb7" * 16
    packet[38:40] = (0x7000 | (size - 38)).to_bytes(2, "big")
    packet[40:44] = (2).to_bytes(4, "big")
    packet[44:44 + 12] = b"browser desk"
    packet[108] = 100
    packet[111] = sequence & 0xFF
    packet[113:115] = (1).to_bytes(2, "big")
    packet[115:117] = (0x7000 | (size - 115)).to_bytes(2, "big")
    packet[117] = 0x02
    packet[118] = 0xA1
    packet[121:123] = (1).to_bytes(2, "big")
    packet[123:125] = (len(slots) + 1).to_bytes(2, "big")
    packet[126:] = slots
    return bytes(packet)


class PipeReader(threading.Thread):
    """Reads the pipe as ambxd does: one frame per opening."""

    def __init__(self, path):
        super().__init__(daemon=True)
        self.path = path
        self.frames = []
        self.start()

    def run(self):
        while True:
            with open(self.path, "rb") as pipe:
                frame = pipe.read()
            if frame:
                self.frames.append(frame[4:].hex())

    def saw(self, colours):
        return "".join(colours) in self.frames


class Browser:
    def __init__(self, folder):
        profile = os.path.join(folder, "profile")
        os.mkdir(profile)
        self.process = subprocess.Popen(
            ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
             "--no-first-run", "--disable-background-networking", "--disable-component-update",
             "--disable-sync", "--remote-debugging-port=0", "--user-data-dir=" + profile,
             "--window-size=1280,900", "about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        port_file = os.path.join(profile, "DevToolsActivePort")
        port = wait_for("Chromium's DevTools port", lambda: os.path.exists(port_file) and
                        open(port_file).read().split("\n")[0])
        targets = wait_for("a page to drive", lambda: [
            t for t in json.load(urllib.request.urlopen("http://127.0.0.1:%s/json/list" % port))
            if t["type"] == "page"])
        self.socket = websocket.create_connection(targets[0]["webSocketDebuggerUrl"], timeout=BOUND)
        self.next_id = 0
        self.log = []

    def call(self, method, **params):
        self.next_id += 1
        self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.recv())
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise AssertionError("%s: %s" % (method, message["error"]))
                return message.get("result", {})
            if message.get("method") == "Log.entryAdded":
                self.log.append(message["params"]["entry"])

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True)
        return result["result"].get("value")

    def screenshot(self, path, width, height, mobile):
        self.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=1, mobile=mobile)
        data = self.call("Page.captureScreenshot", format="png", captureBeyondViewport=True)
        with open(path, "wb") as image:
            image.write(base64.b64decode(data["data"]))

    def close(self):
        self.socket.close()
        # Chromium's helper processes outlive its main one for a moment and
        # write into the profile meanwhile: the whole group goes, and is
        # waited for, before the profile's folder is removed.
        os.killpg(self.process.pid, signal.SIGTERM)
        self.process.wait(BOUND)
        try:
            wait_for("Chromium's helper processes to end", lambda: not group_alive(
                self.process.pid))
        except AssertionError:
            os.killpg(self.process.pid, signal.SIGKILL)


def group_alive(group):
    try:
        os.killpg(group, 0)
        return True
    except ProcessLookupError:
        return False


LIGHTS = "[...document.querySelectorAll('.light')].sort((a, b) => a.dataset.index - " \
         "b.dataset.index).map((light) => light.dataset.colour)"
SENDERS = "[...document.querySelectorAll('#senders li')].map((row) => row.dataset.kind + ':' + " \
          "row.dataset.shown)"


def main(bridge_path, artefacts):
    os.makedirs(artefacts, exist_ok=True)
    with tempfile.TemporaryDirectory(ignore_cleanup_errors=True) as folder:
        pipe = os.path.join(folder, "pipe")
        os.mkfifo(pipe)
        reader = PipeReader(pipe)
        e131_port, http_port = free_port(socket.SOCK_DGRAM), free_port(socket.SOCK_STREAM)
        bridge = subprocess.Popen(
            [bridge_path, "-v", "--pipe", pipe, "--e131", str(e131_port), "--udp-raw", "off",
             "--ddp", "off", "--artnet", "off", "--light-server", "off", "--http", "127.0.0.1:%d" % http_port,
             "--hyperion-json", "off",
             "--idle", "0"],
            stderr=subprocess.PIPE, text=True)
        wait_for("the bridge", lambda: "page and HTTP API" in bridge.stderr.readline())
        browser = Browser(folder)
        try:
            browser.call("Log.enable")
            browser.call("Page.enable")
            browser.call("Page.navigate", url="http://127.0.0.1:%d/" % http_port)
            wait_for("the event stream", lambda: browser.evaluate(
                "document.querySelector('#link').dataset.connected") == "true")

            desk = ["ff0000", "00ff00", "0000ff", "ffff00", "00ffff"]
            sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            sent = time.monotonic()
            sender.sendto(e131_packet(desk, 0), ("127.0.0.1", e131_port))
            # The room sees triplets 1 to 3 only: left, middle, right.
            wait_for("the desk's colours in data-colour",
                     lambda: browser.evaluate(LIGHTS) == desk[1:4])
            wait_for("ambxd's reading said", lambda: browser.evaluate(
                "document.querySelector('#reader').dataset.reader") == "true")
            print("desk colours on the page after %.0f ms" % ((time.monotonic() - sent) * 1000))
            wait_for("the desk as the one sender shown",
                     lambda: browser.evaluate(SENDERS) == ["e131:true"])

            wait_for("the effect list", lambda: browser.evaluate(
                "document.querySelectorAll('#effect option').length") > 0)
            browser.evaluate("document.querySelector('#effect').value = 'rainbow';"
                             "document.querySelector('#effect').dispatchEvent(new Event('change'));"
                             "document.querySelector('#run').click()")
            wait_for("the effect shown above the desk", lambda: browser.evaluate(SENDERS) ==
                     ["effect:true", "e131:false"])
            browser.evaluate("document.querySelector('#scene-name').value = 'party';"
                             "document.querySelector('#keep').click()")
            wait_for("the scene in the list", lambda: browser.evaluate(
                "[...document.querySelectorAll('#scenes li')].map((row) => row.dataset.name)")
                     == ["party"])
            browser.evaluate("document.querySelector('#stop').click()")
            sender.sendto(e131_packet(desk, 1), ("127.0.0.1", e131_port))
            wait_for("the desk again after the effect", lambda: browser.evaluate(SENDERS) ==
                     ["e131:true"])

            browser.evaluate("document.querySelector('#colour').value = '#00ff80';"
                             "document.querySelector('#priority').value = '40';"
                             "document.querySelector('#set').click()")
            mood = ["00ff80"] * 5
            wait_for("the mood colour on the pipe", lambda: reader.saw(mood))
            wait_for("the mood colour on the page", lambda: browser.evaluate(LIGHTS) == mood[1:4])
            wait_for("the mood colour shown above the desk", lambda: browser.evaluate(SENDERS) ==
                     ["e131:false", "http:true"])
            # A reload shows the mood colour that holds in the picker.
            browser.evaluate("document.querySelector('#colour').value = '#000000'; location.reload()")
            wait_for("the event stream after the reload", lambda: browser.evaluate(
                "document.querySelector('#link').dataset.connected") == "true")
            wait_for("the held mood colour in the picker", lambda: browser.evaluate(
                "document.querySelector('#colour').value") == "#00ff80")
            browser.screenshot(os.path.join(artefacts, "page-desktop.png"), 1280, 900, False)
            browser.screenshot(os.path.join(artefacts, "page-phone.png"), 390, 844, True)

            browser.evaluate("document.querySelector('#off').click()")
            wait_for("black on the pipe", lambda: reader.saw(["000000"] * 5))
            wait_for("black on the page", lambda: browser.evaluate(LIGHTS) == ["000000"] * 3)

            browser.evaluate("document.querySelector('#release').click()")
            sender.sendto(e131_packet(desk, 2), ("127.0.0.1", e131_port))
            wait_for("the desk again after the release", lambda: reader.frames[-1] == "".join(desk))

            refused = [entry for entry in browser.log if entry.get("level") == "error"
                       and "favicon" not in entry.get("url", "")]
            assert not refused, "the browser reported errors: %s" % refused
        finally:
            browser.close()
            bridge.terminate()
            bridge.wait(BOUND)


if __name__ == "__main__":
    if not any(os.access(os.path.join(folder, "chromium"), os.X_OK)
               for folder in os.environ.get("PATH", "").split(os.pathsep)):
        print("skipped: no chromium")
        sys.exit(SKIPPED)
    main(sys.argv[1], sys.argv[2])
