#!/usr/bin/env python3
"""A Gopher server with exact replies no real server sends, and a CSO (ph) phone
book, which Debian has no server for.

usage: gopher_scripted.py PORT [RECORD-FILE]

Each request line is appended to RECORD-FILE (when given) as it arrived, CR LF
included. The reply depends on the request:
  ""               the menu of every item type, error placeholders and odd lines
  "/stall"         three menu lines, then silence until the client goes
  "/high"          a menu whose display texts hold the bytes 0x80-0xFF
  "/long"          a menu with a line of 5000 characters, then a normal item
  "/search\tWORDS" a menu with one item per word
  "/text"          a text file
  "query WORDS"    a CSO reply: two entries, or with "nobody" an error "502:...",
                   with "short" one entry and a bare "5"
"""
import socket
import sys
import threading
import time

HOST = "127.0.0.1"

MENU_LINES = [
    "0A text file\t/text\t{h}\t{p}",
    "1A menu with a blank\t/a b\t{h}\t{p}",
    "2The phone book\t/ns\t{h}\t{p}",
    "3An error line\terror\terror.host\t1",
    "4A BinHex file\t/f.hqx\t{h}\t{p}",
    "5A DOS binary\t/f.zip\t{h}\t{p}",
    "6A uuencoded file\t/f.uu\t{h}\t{p}",
    "7A search\t/search\t{h}\t{p}",
    "8A telnet session\t\t{h}\t23",
    "8A telnet session as guest\tguest\t{h}\t2323",
    "9A binary\t/f.bin\t{h}\t{p}",
    "TA tn3270 session\t\t{h}\t0",
    "gA GIF picture\t/p.gif\t{h}\t{p}",
    "IAn image\t/p.jpg\t{h}\t{p}",
    ":A bitmap\t/p.bmp\t{h}\t{p}",
    "sA sound\t/s.au\t{h}\t{p}",
    "<Another sound\t/s.wav\t{h}\t{p}",
    ";A movie\t/m.mpg\t{h}\t{p}",
    "hAn HTML page\t/page.html\t{h}\t{p}",
    "wA URL item\thttp://{h}:{p}/x y\"z",
    "xAn unknown type\t/x\t{h}\t{p}\t+",
    "iAn information line\tfake\tnull.host\t1",
    "0Not found\t\terror.host\t1",
    "0error\terror\terror\t0",
    "0\t\t\t",
    "0Fewer fields\t/f",
    "Q",
    "",
    "1Mark-up <b>&amp; \"quotes\"\t/q\"<>&#?\t{h}\t{p}",
    "1Odd host\t/o\tevil\"host/x\t7",
]


def menu(port):
    return "".join(line.format(h=HOST, p=port) + "\r\n" for line in MENU_LINES).encode() + b".\r\n"


def cso(words):
    if "nobody" in words:
        return b"102:There were 0 matches to your request.\r\n502:No matches to your query.\r\n"
    if "short" in words:
        return b"102:There was 1 match to your request.\r\n-200:1:  name: Short <One>\r\n5\r\n"
    return (b"102:There were 2 matches to your request.\r\n"
            b"-200:1:        name: Smith, Ann\r\n"
            b"-200:1:       email: ann@example.org\r\n"
            b"-200:2:        name: Smith, Bob & Co\r\n"
            b"-200:2:       phone: 555 0100\r\n"
            b"junk without colons\r\n"
            b"-200\r\n"
            b"200:Ok.\r\n"
            b"-200:3:        name: after the end\r\n")


def read_line(conn):
    data = b""
    conn.settimeout(5)
    while b"\n" not in data:
        chunk = conn.recv(4096)
        if not chunk:
            break
        data += chunk
    return data


def serve(conn, port, record):
    try:
        request = read_line(conn)
        if record:
            with open(record, "ab") as out:
                out.write(request)
        line = request.rstrip(b"\r\n").decode("latin-1")
        if line.startswith("query "):
            conn.sendall(cso(line[6:]))
        elif line == "/stall":
            conn.sendall(b"0One\t/1\t127.0.0.1\t70\r\n0Two\t/2\t127.0.0.1\t70\r\n0Three\t/3\t127.0.0.1\t70\r\n")
            conn.settimeout(60)
            while conn.recv(4096):
                pass
        elif line == "/high":
            conn.sendall(b"0High \xff bytes \x80\xfe\t/h\t127.0.0.1\t70\r\n"
                         b"0After the high bytes\t/a\t127.0.0.1\t70\r\n.\r\n")
        elif line == "/long":
            conn.sendall(b"0" + b"L" * 5000 + b"\t/l\t127.0.0.1\t70\r\n0After the long line\t/a\t127.0.0.1\t70\r\n.\r\n")
        elif line.startswith("/search\t"):
            words = line.split("\t", 1)[1].split()
            conn.sendall("".join("0Found %s\t/found/%s\t%s\t%d\r\n" % (w, w, HOST, port) for w in words)
                         .encode("latin-1") + b".\r\n")
        elif line == "/text":
            conn.sendall(b"Plain text from the scripted server.\r\n")
        else:
            conn.sendall(menu(port))
    except OSError:
        pass
    finally:
        conn.close()


def main():
    port = int(sys.argv[1])
    record = sys.argv[2] if len(sys.argv) > 2 else None
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((HOST, port))
    listener.listen(16)
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve, args=(conn, port, record), daemon=True).start()


if __name__ == "__main__":
    main()
