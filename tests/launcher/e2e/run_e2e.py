#!/usr/bin/env python3
"""Runs the launcher's end-to-end test program under Wine while this script
serves its files and takes its screenshots.

    run_e2e.py --www DIR --port N --shots DIR -- WINE_RUN TEST_PROGRAM [ARGS...]

- HTTP on 127.0.0.1:N serves DIR (GET only); each request is appended to
  DIR/../requests.log as its path. The program finds the address in
  VD_E2E_HTTP.
- Screenshots: the program writes SHOTS/NAME.request holding "x y w h" (a
  window's place on the screen) and waits for SHOTS/NAME.png, which this
  script cuts out of the X display's picture (xwd, ImageMagick).
The servers end with the program; its exit code is this script's.
The port is built into the program under test, so it is the same for every
build folder on this machine: runs from other build folders wait for each
other (a lock file in the temporary folder) instead of failing to bind.
"""
import argparse
import fcntl
import http.server
import os
import subprocess
import sys
import tempfile
import threading

parser = argparse.ArgumentParser()
parser.add_argument("--www", required=True)
parser.add_argument("--port", type=int, required=True)
parser.add_argument("--shots", required=True)
parser.add_argument("command", nargs=argparse.REMAINDER)
options = parser.parse_args()
command = options.command[1:] if options.command[:1] == ["--"] else options.command
www = os.path.abspath(options.www)
request_log = os.path.join(os.path.dirname(www), "requests.log")
open(request_log, "w").close()


class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=www, **kwargs)

    def log_message(self, *args):
        pass

    def do_GET(self):
        with open(request_log, "a") as log:
            log.write(self.path + "\n")
        super().do_GET()


port_lock = open(os.path.join(tempfile.gettempdir(), "vd-launcher-e2e-port-%d.lock" % options.port), "w")
fcntl.flock(port_lock, fcntl.LOCK_EX)  # held until this script ends
server = http.server.ThreadingHTTPServer(("127.0.0.1", options.port), Handler)
threading.Thread(target=server.serve_forever, daemon=True).start()

stopping = threading.Event()
CONVERT = "/usr/bin/convert" if os.path.exists("/usr/bin/convert") else "convert"  # Debian's ImageMagick
os.makedirs(options.shots, exist_ok=True)


def take_shots():
    while not stopping.wait(0.1):
        for name in sorted(os.listdir(options.shots)):
            if not name.endswith(".request"):
                continue
            request = os.path.join(options.shots, name)
            with open(request) as f:
                x, y, w, h = (int(v) for v in f.read().split())
            picture = os.path.join(options.shots, name[:-len(".request")] + ".png")
            xwd = subprocess.run(["xwd", "-root", "-silent", "-display", os.environ["DISPLAY"]],
                                 stdout=subprocess.PIPE, check=False)
            subprocess.run([CONVERT, "xwd:-", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage",
                            "png:" + picture + ".part"], input=xwd.stdout, check=False)
            if os.path.exists(picture + ".part"):
                os.replace(picture + ".part", picture)
            os.remove(request)


threading.Thread(target=take_shots, daemon=True).start()
env = dict(os.environ, VD_E2E_HTTP="127.0.0.1:%d" % options.port)
try:
    status = subprocess.run(command, env=env).returncode
finally:
    stopping.set()
    server.shutdown()
sys.exit(status)
