#!/usr/bin/env python3
"""Replies that no real HTTP server sends, for the client's failure paths.

usage: odd_http.py PORT MODE [ARG]

Modes:
  reset-mid-body [TYPE]  a 200 reply announcing 100000 bytes, 3000 sent, then a
                   reset; the body is of TYPE (text/plain by default)
  short-body [TYPE]  a 200 reply announcing 10737418240 bytes (10 GB); 30 sent,
                   then the connection is closed; the body is of TYPE (text/plain
                   by default)
  reset-at-once    reads the request, then resets without a byte
  no-status-line   a document without status line or headers (HTTP/0.9 style)
  short-09         a reply of a few bytes without a line feed, then close
  silent           reads the request and never answers
  late             reads the request, says nothing for 1.5 s, then answers a page
  no-accept        listens with a full backlog and never accepts a connection
  record FILE      writes each request's bytes (headers and announced body, plus
                   whatever else arrived within a moment) to FILE, answers a page
  high-bytes       a 200 reply whose text/plain body holds every byte 0-255
  slow-body [TYPE] a 200 reply whose body trickles, one line every 0.2 s, forever;
                   of TYPE (text/plain by default)
  odd-status       a reply whose status code (099) belongs to no class
  redirect-with-body TYPE  every path but /final is a 302 to /final whose own
                   body ("302 Found" page) is of TYPE; /final is a text/plain
                   "the final document"
  reset-http10 PORT  resets every HTTP/1.x request; passes HTTP/0.9 requests on to
                   the server on PORT (python3's http.server answers them) and
                   relays its reply
"""
import socket
import struct
import sys
import threading
import time


def read_request(conn, settle=0.3):
    """Reads the head of a request and its announced body; returns the bytes."""
    data = b""
    conn.settimeout(5)
    while b"\r\n\r\n" not in data and b"\n\n" not in data:
        try:
            chunk = conn.recv(65536)
        except socket.timeout:
            break
        if not chunk:
            return data
        data += chunk
    length = 0
    for line in data.split(b"\r\n"):
        if line.lower().startswith(b"content-length:"):
            try:
                length = int(line.split(b":", 1)[1])
            except ValueError:
                length = 0
    head_end = data.find(b"\r\n\r\n")
    body_have = len(data) - (head_end + 4) if head_end >= 0 else 0
    while body_have < length:
        chunk = conn.recv(65536)
        if not chunk:
            break
        data += chunk
        body_have += len(chunk)
    if settle <= 0:
        return data
    # Anything the client sends after the announced body arrives within a moment.
    conn.settimeout(settle)
    try:
        while True:
            chunk = conn.recv(65536)
            if not chunk:
                break
            data += chunk
    except (socket.timeout, ConnectionError):
        pass
    return data


def content_type(arg):
    return (arg or "text/plain").encode()


def reset(conn):
    conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    conn.close()


def serve(conn, mode, arg):
    if mode == "reset-mid-body":
        read_request(conn, settle=0)
        conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: " + content_type(arg) + b"\r\n"
                     b"Content-Length: 100000\r\n\r\n" + b"x" * 3000)
        time.sleep(0.2)
        reset(conn)
    elif mode == "short-body":
        read_request(conn, settle=0)
        conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: " + content_type(arg) + b"\r\n"
                     b"Content-Length: 10737418240\r\n\r\nthe first 30 bytes of 10 GB.\n\n")
        conn.close()
    elif mode == "reset-at-once":
        read_request(conn, settle=0)
        reset(conn)
    elif mode == "no-status-line":
        read_request(conn, settle=0)
        conn.sendall(b"<TITLE>Old</TITLE>\nA document from a server that predates status lines.\n"
                     + b"More text. " * 20 + b"\n")
        conn.close()
    elif mode == "short-09":
        read_request(conn, settle=0)
        conn.sendall(b"Short and sweet")
        conn.close()
    elif mode == "silent":
        read_request(conn, settle=0)
        time.sleep(3600)
    elif mode == "late":
        read_request(conn, settle=0)
        time.sleep(1.5)
        conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<TITLE>Late</TITLE>at last\n")
        conn.close()
    elif mode == "record":
        request = read_request(conn)
        with open(arg, "ab") as out:
            out.write(request)
        conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<TITLE>Recorded</TITLE>ok\n")
        conn.close()
    elif mode == "high-bytes":
        read_request(conn, settle=0)
        body = bytes(range(256)) * 4
        conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n"
                     b"Content-Length: %d\r\n\r\n" % len(body) + body)
        conn.close()
    elif mode == "slow-body":
        read_request(conn, settle=0)
        conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: " + content_type(arg) + b"\r\n\r\n")
        try:
            while True:
                conn.sendall(b"still coming\n")
                time.sleep(0.2)
        except OSError:
            pass
    elif mode == "odd-status":
        read_request(conn, settle=0)
        conn.sendall(b"HTTP/1.0 099 Odd\r\nContent-Type: text/html\r\n\r\n<P>odd but shown\n")
        conn.close()
    elif mode == "redirect-with-body":
        request = read_request(conn, settle=0)
        if request.split(b" ", 2)[1:2] == [b"/final"]:
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nthe final document\n")
        else:
            conn.sendall(b"HTTP/1.0 302 Found\r\nLocation: /final\r\nContent-Type: " + content_type(arg)
                         + b"\r\n\r\n%!PS-Adobe-3.0\n302 Found: the redirection's own page\n")
        conn.close()
    elif mode == "reset-http10":
        request = read_request(conn, settle=0)
        if b" HTTP/1." in request.split(b"\n", 1)[0]:
            reset(conn)
            return
        upstream = socket.create_connection(("127.0.0.1", int(arg)))
        upstream.sendall(request)
        while True:
            chunk = upstream.recv(65536)
            if not chunk:
                break
            conn.sendall(chunk)
        upstream.close()
        conn.close()
    else:
        conn.close()


def main():
    port = int(sys.argv[1])
    mode = sys.argv[2]
    arg = sys.argv[3] if len(sys.argv) > 3 else None
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    if mode == "no-accept":
        listener.listen(0)
        time.sleep(3600)
        return
    listener.listen(16)
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=handle, args=(conn, mode, arg), daemon=True).start()


def handle(conn, mode, arg):
    try:
        serve(conn, mode, arg)
    except OSError:
        pass
    finally:
        try:
            conn.close()
        except OSError:
            pass


if __name__ == "__main__":
    main()
