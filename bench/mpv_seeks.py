#!/usr/bin/env python3
"""Times mpv's exact seeks, driven over its JSON IPC socket.

usage: mpv_seeks.py FILE N@SECONDS...

mpv opens FILE paused (no video output, no sound, no configuration), then
seeks to each target with "absolute+exact" and waits for its playback-restart
event, which comes once the target's picture is decoded and handed to the
video output. Each landing is checked: time-pos must be the target's time.
Prints the mean seek time in milliseconds; exit status 1 when a check fails.
"""
import json
import os
import socket
import subprocess
import sys
import tempfile
import time


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    path = sys.argv[1]
    targets = [(int(a.split("@")[0]), float(a.split("@")[1])) for a in sys.argv[2:]]
    sock_dir = tempfile.mkdtemp()
    sock_path = os.path.join(sock_dir, "mpv.sock")
    proc = subprocess.Popen(
        ["mpv", "--no-config", "--really-quiet", "--pause", "--idle=yes", "--keep-open=always", "--vo=null",
         "--ao=null", "--hr-seek=yes", "--input-ipc-server=" + sock_path, path],
        stdin=subprocess.DEVNULL)
    try:
        # The socket file appears before mpv listens on it: try until it answers.
        conn = None
        for _ in range(500):
            if os.path.exists(sock_path):
                conn = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                try:
                    conn.connect(sock_path)
                    break
                except ConnectionRefusedError:
                    conn.close()
                    conn = None
            time.sleep(0.01)
        if conn is None:
            print("mpv: no IPC socket at %s" % sock_path, file=sys.stderr)
            return 1
        reader = conn.makefile("r")
        next_id = [0]

        def send(cmd):
            next_id[0] += 1
            conn.sendall((json.dumps({"command": cmd, "request_id": next_id[0]}) + "\n").encode())
            return next_id[0]

        def wait(pred):
            for line in reader:
                msg = json.loads(line)
                if pred(msg):
                    return msg
            raise RuntimeError("mpv closed its socket")

        def get(prop):
            rid = send(["get_property", prop])
            return wait(lambda m: m.get("request_id") == rid).get("data")

        # Loaded and its first picture out.
        send(["observe_property", 1, "seeking"])
        while get("time-pos") is None:
            time.sleep(0.01)
        total = 0.0
        for n, t in targets:
            t0 = time.perf_counter()
            send(["seek", "%.6f" % t, "absolute+exact"])
            wait(lambda m: m.get("event") == "playback-restart")
            total += time.perf_counter() - t0
            pos = get("time-pos")
            if pos is None or abs(pos - t) > 0.0005:
                print("mpv: seek to frame %d (%.6f s) landed at %s" % (n, t, pos), file=sys.stderr)
                return 1
        print("mpv exact seek mean_ms=%.3f targets=%d" % (total * 1000.0 / len(targets), len(targets)))
        send(["quit"])
        return 0
    finally:
        try:
            proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
        if os.path.exists(sock_path):
            os.unlink(sock_path)
        os.rmdir(sock_dir)


if __name__ == "__main__":
    sys.exit(main())
