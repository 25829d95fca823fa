#!/usr/bin/python3
"""A name server for benchmarks: answers every query on 127.0.0.1 with NXDOMAIN after a delay.

Usage: slow-dns-responder.py PORT DELAY_MS COUNT_FILE
Each query is answered on its own timer, so answers overlap as a real server's would. On SIGTERM the
number of queries received is written to COUNT_FILE.
"""
import signal
import socket
import struct
import sys
import threading

port, delay_ms, count_file = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
server.bind(("127.0.0.1", port))
queries = 0


def stop(*_):
    with open(count_file, "w") as out:
        out.write(f"{queries}\n")
    sys.exit(0)


signal.signal(signal.SIGTERM, stop)


def nxdomain(query):
    # Same id and first question; QR, opcode and RD kept, RA set, RCODE 3; no other records.
    ident, flags = struct.unpack("!HH", query[:4])
    flags = 0x8000 | (flags & 0x7900) | 0x0080 | 3
    end = 12
    while end < len(query) and query[end] != 0:
        end += query[end] + 1
    question = query[12 : end + 5]
    return struct.pack("!HHHHHH", ident, flags, 1, 0, 0, 0) + question


while True:
    query, sender = server.recvfrom(4096)
    if len(query) < 12:
        continue
    queries += 1
    threading.Timer(delay_ms / 1000, server.sendto, (nxdomain(query), sender)).start()
