#!/usr/bin/env python3
"""Local HTTP servers for the launcher's network tests, and the wrapper
that runs the test program while they serve.

    http_fixture_server.py --root DIR -- PROGRAM [ARGS...]

Two servers listen on 127.0.0.1 on free ports; the program gets their
addresses in VD_TEST_HTTP and VD_TEST_HTTP2 (host:port) and ends them by
ending. Both serve the files under DIR. Routes:

    /files/PATH        the file, with Content-Length
    /chunked/PATH      the file in chunks of 1000 bytes, no Content-Length
    /nolength/PATH     the file without Content-Length, then the connection closes
    /short/PATH        announces the file's length, sends half, closes
    /slow/PATH         the file in 4 KiB pieces, one every 50 ms
    /redirect/PATH     302 to the second server's /second/PATH
    /second/PATH       the file, only on the second server
    /status/CODE       an empty answer with that status
    /echo...           the request target (path and query) as the body
    /silent            accepts and never answers

Every request is appended to DIR/requests.log as "<server> <target>".
"""
import http.server
import os
import socketserver
import subprocess
import sys
import threading
import time
import urllib.parse

stopping = threading.Event()
log_lock = threading.Lock()


def make_handler(root, index, second_address):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def file_bytes(self, rest):
            path = os.path.normpath(os.path.join(root, rest))
            if not path.startswith(os.path.abspath(root) + os.sep) or not os.path.isfile(path):
                return None
            with open(path, "rb") as f:
                return f.read()

        def answer(self, status, body=b"", headers=()):
            self.send_response(status)
            for name, value in headers:
                self.send_header(name, value)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def do_GET(self):
            with log_lock, open(os.path.join(root, "requests.log"), "a") as log:
                log.write(f"{index} {self.path}\n")
            route, _, rest = self.path.lstrip("/").partition("/")
            if route.startswith("echo"):
                return self.answer(200, self.path.encode())
            if route == "silent":
                stopping.wait()
                self.close_connection = True
                return
            if route == "status":
                return self.answer(int(rest))
            if route == "redirect":
                return self.answer(302, headers=[("Location", f"http://{second_address()}/second/{rest}")])
            if route == "second" and index != 2:
                return self.answer(404)
            body = self.file_bytes(urllib.parse.unquote(rest.split("?")[0]))
            if body is None:
                return self.answer(404)
            if route in ("files", "second"):
                return self.answer(200, body)
            self.send_response(200)
            if route == "chunked":
                self.send_header("Transfer-Encoding", "chunked")
                self.end_headers()
                for at in range(0, len(body), 1000):
                    piece = body[at:at + 1000]
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                self.wfile.write(b"0\r\n\r\n")
            elif route == "nolength":
                self.send_header("Connection", "close")
                self.end_headers()
                self.wfile.write(body)
                self.close_connection = True
            elif route == "short":
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Connection", "close")
                self.end_headers()
                self.wfile.write(body[:len(body) // 2])
                self.close_connection = True
            elif route == "slow":
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                for at in range(0, len(body), 4096):
                    if stopping.is_set():
                        break
                    self.wfile.write(body[at:at + 4096])
                    self.wfile.flush()
                    time.sleep(0.05)
            else:
                self.send_error(404)
    return Handler


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        # Clients that hang up mid-answer are part of the tests.
        if not isinstance(sys.exc_info()[1], ConnectionError):
            super().handle_error(request, client_address)


def main():
    args = sys.argv[1:]
    root = os.path.abspath(args[args.index("--root") + 1])
    command = args[args.index("--") + 1:]
    os.makedirs(root, exist_ok=True)
    servers = []
    address = lambda s: f"127.0.0.1:{s.server_address[1]}"
    for index in (1, 2):
        server = Server(("127.0.0.1", 0), make_handler(root, index, lambda: address(servers[1])))
        servers.append(server)
        threading.Thread(target=server.serve_forever, daemon=True).start()
    env = dict(os.environ, VD_TEST_HTTP=address(servers[0]), VD_TEST_HTTP2=address(servers[1]))
    child = subprocess.Popen(command, env=env)
    try:
        code = child.wait()
    except BaseException:
        child.terminate()
        raise
    finally:
        stopping.set()
        for server in servers:
            server.shutdown()
            server.server_close()
    sys.exit(code)


if __name__ == "__main__":
    main()
