#!/usr/bin/env python3
"""Slow clients against a hall on the loopback address: connections that send a byte a second.

  slow_clients.py URL --connections N --addresses K --seconds S [--mode headers|body|idle]
                  [--first-address A] [--no-reconnect]

N connections from K source addresses (127.0.0.A .. 127.0.0.A+K-1) each send their request's
headers (headers), or a submission's body after whole headers (body), a byte a second, or
nothing (idle). A connection the hall closes is opened again, unless --no-reconnect: then it ends
once the hall has closed them all. Prints
"ready N" once all are open, and at the end "cut C": the connections the hall closed.
"""
import argparse
import ipaddress
import select
import socket
import sys
import time
from urllib.parse import urlparse


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("url")
    parser.add_argument("--connections", type=int, required=True)
    parser.add_argument("--addresses", type=int, required=True)
    parser.add_argument("--seconds", type=float, required=True)
    parser.add_argument("--mode", choices=["headers", "body", "idle"], default="headers")
    parser.add_argument("--first-address", type=int, default=2)
    parser.add_argument("--no-reconnect", action="store_true")
    args = parser.parse_args()
    target = urlparse(args.url)
    # Only the loopback address, and bounded in count and time.
    if not ipaddress.ip_address(target.hostname).is_loopback:
        sys.exit("slow_clients: the hall must be on a loopback address")
    if not (0 < args.connections <= 2000 and 0 < args.addresses <= 250 and 0 < args.seconds <= 600):
        sys.exit("slow_clients: at most 2000 connections from 250 addresses for 600 s")
    if args.first_address + args.addresses > 255:
        sys.exit("slow_clients: the addresses must stay within 127.0.0.1 .. 127.0.0.254")

    host = f"{target.hostname}:{target.port}"
    if args.mode == "body":
        head = (f"POST /api/recordings HTTP/1.1\r\nHost: {host}\r\n"
                "Content-Type: multipart/form-data; boundary=x\r\nContent-Length: 200000\r\n\r\n").encode()
        trickle = b"--x\r\n" + b"a" * 1000
    else:
        head = b""
        trickle = f"GET /api/scores HTTP/1.1\r\nHost: {host}\r\nX-Slow: ".encode() + b"a" * 100000

    def open_one(i):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.bind((f"127.0.0.{args.first_address + i % args.addresses}", 0))
        s.connect((target.hostname, target.port))
        if head:
            s.sendall(head)
        return [s, 0]

    connections = [open_one(i) for i in range(args.connections)]
    print(f"ready {len(connections)}", flush=True)
    cut = 0
    end = time.monotonic() + args.seconds
    while time.monotonic() < end and any(c is not None for c in connections):
        time.sleep(min(1.0, max(0.0, end - time.monotonic())))
        for i, c in enumerate(connections):
            if c is None:
                continue
            s, sent = c
            closed = False
            try:
                if select.select([s], [], [], 0)[0] and not s.recv(4096, socket.MSG_DONTWAIT):
                    closed = True
                elif args.mode != "idle":
                    s.send(trickle[sent % len(trickle):][:1], socket.MSG_DONTWAIT)
                    c[1] += 1
            except OSError:
                closed = True
            if closed:
                cut += 1
                s.close()
                connections[i] = None
                if not args.no_reconnect:
                    try:
                        connections[i] = open_one(i)
                    except OSError:
                        pass
    for c in connections:
        if c is not None:
            c[0].close()
    print(f"cut {cut}", flush=True)


if __name__ == "__main__":
    main()
