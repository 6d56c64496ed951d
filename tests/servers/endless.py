#!/usr/bin/env python3
"""Servers whose answers never end, or stop half-way and keep silent: no real
server sends them on demand.

usage: endless.py PORT MODE

Modes and what they answer:
  gopher  "/menu"          a menu whose lines never end
          "query endless"  a CSO reply whose result lines never end
          "query stall"    two CSO result lines, then silence
          anything else    a one-line menu ending in "."
  nntp    LIST             a group list that never ends
          ARTICLE <body@x> an article whose body lines never end
          ARTICLE <line@x> an article whose one body line never ends
          ARTICLE <stall@x> an article that stops after its headers, silent
          anything else    "500"
  http    /headers         a status line, then header lines that never end
          /body            a text/plain reply whose body never ends
          /stall           a reply that stops after a few bytes of its body
          anything else    a short HTML page

Each endless answer goes on until the client goes.
"""
import itertools
import socket
import sys
import threading
import time

HOST = "127.0.0.1"
CHUNK = 1 << 16


def forever(conn, make_line):
    """Sends the lines make_line(0), make_line(1), ... until the client goes, at
    most some 60 MB a second (so that a 256 MB document takes seconds)."""
    buffered = []
    size = 0
    for n in itertools.count():
        line = make_line(n)
        buffered.append(line)
        size += len(line)
        if size >= CHUNK:
            conn.sendall(b"".join(buffered))
            buffered, size = [], 0
            time.sleep(0.001)


def silence(conn):
    conn.settimeout(120)
    while conn.recv(4096):
        pass


def read_line(conn, data=b""):
    while b"\n" not in data:
        chunk = conn.recv(4096)
        if not chunk:
            return None, b""
        data += chunk
    line, rest = data.split(b"\n", 1)
    return line.rstrip(b"\r"), rest


def gopher(conn):
    request, _ = read_line(conn)
    if request == b"/menu":
        forever(conn, lambda n: b"0Item %d\t/item/%d\t127.0.0.1\t70\r\n" % (n, n))
    elif request == b"query endless":
        forever(conn, lambda n: b"-200:%d:  name: Person %d\r\n" % (n % 10, n))
    elif request == b"query stall":
        conn.sendall(b"-200:1:  name: Early\r\n-200:1: email: early@example.org\r\n")
        silence(conn)
    else:
        conn.sendall(b"0A short menu\t/x\t127.0.0.1\t70\r\n.\r\n")


ARTICLE_HEAD = b"220 1 article\r\nSubject: Never ending\r\nFrom: A <a@x>\r\n\r\n"


def nntp(conn):
    conn.sendall(b"200 endless news server ready\r\n")
    rest = b""
    while True:
        line, rest = read_line(conn, rest)
        if line is None:
            return
        words = line.split()
        verb = words[0].upper() if words else b""
        if verb == b"LIST":
            conn.sendall(b"215 list follows\r\n")
            forever(conn, lambda n: b"group.%d %d 1 y\r\n" % (n, n + 1))
        elif verb == b"ARTICLE" and b"<body@x>" in line:
            conn.sendall(ARTICLE_HEAD)
            forever(conn, lambda n: b"Body line %d of an article without end.\r\n" % n)
        elif verb == b"ARTICLE" and b"<line@x>" in line:
            conn.sendall(ARTICLE_HEAD)
            forever(conn, lambda n: b"x" * 1024)
        elif verb == b"ARTICLE" and b"<stall@x>" in line:
            conn.sendall(ARTICLE_HEAD + b"The first line.\r\n")
            silence(conn)
        else:
            conn.sendall(b"500 what?\r\n")


def http(conn):
    request, _ = read_line(conn)
    words = request.split() if request else []
    path = words[1] if len(words) > 1 else b"/"
    if path == b"/headers":
        conn.sendall(b"HTTP/1.0 200 OK\r\n")
        forever(conn, lambda n: b"X-Filler-%d: more and more header lines\r\n" % n)
    elif path == b"/body":
        conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n")
        forever(conn, lambda n: b"Line %d of a body without end.\n" % n)
    elif path == b"/stall":
        conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<TITLE>Stall</TITLE>begun")
        silence(conn)
    else:
        conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n"
                     b"<TITLE>Next</TITLE><H1>The next page</H1>\n")


MODES = {"gopher": gopher, "nntp": nntp, "http": http}


def serve(conn, mode):
    try:
        MODES[mode](conn)
    except OSError:
        pass
    finally:
        conn.close()


def main():
    port, mode = int(sys.argv[1]), sys.argv[2]
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((HOST, port))
    listener.listen(16)
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve, args=(conn, mode), daemon=True).start()


if __name__ == "__main__":
    main()
