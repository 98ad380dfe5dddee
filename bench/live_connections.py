#!/usr/bin/python3
"""How kalvox-live holds up under hostile connections on the loopback.

Starts kalvox-live, then measures:

  answer   the time of a render of the smallest description, from request
           to answer: alone, and with 16 connections dripping their headers
           a byte a second and 16 connections idle beside it;
  flood    the server's peak resident memory (VmHWM) after two connections
           have offered 100 MB of headers each with a foreign Host.

Median and 90th percentile of the answer, in milliseconds.

Usage: /usr/bin/python3 bench/live_connections.py [--build build] [--runs 40]
"""
import argparse
import json
import os
import socket
import statistics
import subprocess
import threading
import time
import urllib.request

DESCRIPTION = "file bank\nvoice Tone Wv\nwave\nsample 69 69 69 441\nharmonic 1 0\n"


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def render_time(port, token):
    request = urllib.request.Request(
        "http://127.0.0.1:%d/render" % port,
        data=json.dumps({"description": DESCRIPTION}).encode(),
        headers={"X-Kalvox-Token": token, "Content-Type": "application/json"})
    start = time.perf_counter()
    with urllib.request.urlopen(request, timeout=60) as reply:
        reply.read()
    return (time.perf_counter() - start) * 1000


def answers(port, token, runs):
    times = [render_time(port, token) for _ in range(runs)]
    return statistics.median(times), percentile(times, 90)


def peak_resident_kb(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return -1


def flood(port):
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(b"GET / HTTP/1.1\r\nHost: attacker.example\r\n")
    block = (b"X-Flood: " + b"y" * 1000 + b"\r\n") * 100
    try:
        for _ in range(1000):
            s.sendall(block)
    except OSError:
        pass
    s.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--runs", type=int, default=40)
    args = parser.parse_args()
    server = subprocess.Popen([os.path.join(args.build, "kalvox-live")], stdout=subprocess.PIPE)
    address = server.stdout.readline().decode().strip()
    port = int(address.split(":")[2].split("/")[0])
    token = address.split("token=")[1]
    try:
        print("answer alone:            median %.1f ms, 90%% %.1f ms" % answers(port, token, args.runs))
        slow, idle = [], []
        for _ in range(16):
            s = socket.create_connection(("127.0.0.1", port))
            s.sendall(b"G")
            slow.append(s)
            idle.append(socket.create_connection(("127.0.0.1", port)))
        stop = threading.Event()

        def drip():
            while not stop.wait(1):
                for s in slow:
                    try:
                        s.sendall(b"z")
                    except OSError:
                        pass

        dripping = threading.Thread(target=drip)
        dripping.start()
        print("answer, 16 slow 16 idle: median %.1f ms, 90%% %.1f ms" % answers(port, token, args.runs))
        stop.set()
        dripping.join()
        floods = [threading.Thread(target=flood, args=(port,)) for _ in range(2)]
        for f in floods:
            f.start()
        for f in floods:
            f.join()
        print("peak resident after two 100 MB header floods: %d kB" % peak_resident_kb(server.pid))
    finally:
        server.terminate()
        server.wait()


if __name__ == "__main__":
    main()
