#!/usr/bin/env python3
"""News server replies that INN does not give on demand, for the client's edge cases.

usage: odd_nntp.py PORT MODE [FILE]

Modes:
  greeting-400  greets every connection with "400 ..." and closes it
  malformed     a group of three articles whose headers are short, empty or
                missing, an article of that kind, and odd list lines
  cut-article   an article that breaks off in its body (the connection closes)
  long-subject  every article has a Subject of 10 MB (words of "endless")
  silent        accepts connections and never says a word
  record FILE   appends every command line received (as Python bytes literals,
                one a line) to FILE; refuses every command
  mode-switching FILE  a server that also takes feeds: until MODE READER comes
                it answers every command with "401 MODE-READER" (RFC 3977);
                after it, like malformed; records commands as record does
"""
import socket
import sys
import threading

MALFORMED_HEADS = {
    1: b"Subject:\r\nMessage-ID:\r\nFrom:\r\n",
    2: b"Subject: x\r\nMessage-ID: <\r\nFrom: (\r\n",
    3: b"SUBJECT: Third & <last>\r\nmessage-id: <3@odd>\r\nfrom: Q <q@odd> (Q & A)\r\n",
}

MALFORMED_ARTICLE = (
    b"Subject:\r\n"
    b"From: A <a@b>\r\n"
    b"Message-ID: <\r\n"
    b"References:\r\n"
    b"Newsgroups: odd.group,\r\n"
    b"..hidden header\r\n"
    b"\r\n"
    b"a < b & c > d\r\n"
    b"<unclosed@\r\n"
    b"..\r\n"
    b".\r\n"
)

LIST = (
    b"odd.group 3 1 y\r\n"
    b"no-numbers here\r\n"
    b"..dotted 1 1 y\r\n"
    b"<b>bold</b> 1 1 y\r\n"
    b".\r\n"
)


def lines(conn):
    data = b""
    while True:
        while b"\n" not in data:
            chunk = conn.recv(4096)
            if not chunk:
                return
            data += chunk
        line, data = data.split(b"\n", 1)
        yield line + b"\n"


def serve(conn, mode, extra):
    try:
        if mode == "silent":
            while conn.recv(4096):
                pass
            return
        if mode == "greeting-400":
            conn.sendall(b"400 service temporarily unavailable\r\n")
            return
        conn.sendall(b"200 odd news server ready\r\n")
        reader = mode != "mode-switching"
        for line in lines(conn):
            if mode in ("record", "mode-switching"):
                with open(extra, "a") as log:
                    log.write(repr(line) + "\n")
            if mode == "record":
                conn.sendall(b"500 not here\r\n")
                continue
            words = line.split()
            verb = words[0].upper() if words else b""
            if not reader:
                if verb == b"MODE" and len(words) > 1 and words[1].upper() == b"READER":
                    reader = True
                    conn.sendall(b"200 reader mode, posting allowed\r\n")
                else:
                    conn.sendall(b"401 MODE-READER\r\n")
                continue
            if verb == b"QUIT":
                conn.sendall(b"205 bye\r\n")
                return
            if mode == "long-subject" and verb == b"ARTICLE":
                conn.sendall(b"220 1 <long@odd> article\r\nSubject: " + b"endless " * 1310720 +
                             b"\r\nFrom: A <a@odd>\r\n\r\nThe body.\r\n.\r\n")
                continue
            if mode == "cut-article" and verb == b"ARTICLE":
                conn.sendall(b"220 1 <c@odd> article\r\nSubject: cut\r\n\r\nfirst line\r\nsecond li")
                return
            if verb == b"LIST":
                conn.sendall(b"215 list follows\r\n" + LIST)
            elif verb == b"GROUP":
                conn.sendall(b"211 3 1 3 odd.group\r\n")
            elif verb == b"HEAD" and len(words) > 1 and int(words[1]) in MALFORMED_HEADS:
                n = int(words[1])
                conn.sendall(b"221 %d head\r\n" % n + MALFORMED_HEADS[n] + b".\r\n")
            elif verb == b"ARTICLE":
                conn.sendall(b"220 0 article\r\n" + MALFORMED_ARTICLE)
            else:
                conn.sendall(b"500 what?\r\n")
    except OSError:
        pass
    finally:
        conn.close()


def main():
    port, mode = int(sys.argv[1]), sys.argv[2]
    extra = sys.argv[3] if len(sys.argv) > 3 else None
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(8)
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve, args=(conn, mode, extra), daemon=True).start()


if __name__ == "__main__":
    main()
