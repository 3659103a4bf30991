#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A test server for named pipes: a Unix stream socket bound by the path given,
relative to the folder given, as a server started elsewhere would bind it.

Usage: pipe_server.py FOLDER PATH READY [listen|bound|stopped]
  listen   binds and listens (the default)
  bound    binds and never listens
  stopped  listens, then stops listening; the socket file stays
Writes READY once the socket is in place, then waits for READY.stop (at most
two minutes), and writes READY.out: "connections N", the connections that
reached it meanwhile."""
import os
import select
import socket
import sys
import time

folder, path, ready = sys.argv[1], sys.argv[2], os.path.abspath(sys.argv[3])
mode = sys.argv[4] if len(sys.argv) > 4 else "listen"
os.chdir(folder)
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind(path)
if mode in ("listen", "stopped"):
    server.listen(8)
if mode == "stopped":
    server.close()
with open(ready, "w") as f:
    f.write("ready\n")
deadline = time.monotonic() + 120
while not os.path.exists(ready + ".stop") and time.monotonic() < deadline:
    time.sleep(0.02)
connections = 0
if mode == "listen":
    server.setblocking(False)
    while select.select([server], [], [], 0)[0]:
        server.accept()[0].close()
        connections += 1
with open(ready + ".out", "w") as f:
    f.write("connections %d\n" % connections)
