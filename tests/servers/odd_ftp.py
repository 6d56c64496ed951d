#!/usr/bin/env python3
"""Replies that no real FTP server sends, for the client's failure paths.

usage: odd_ftp.py PORT MODE [FILE]

A small FTP server on 127.0.0.1: it logs anyone in, takes PORT, and serves
RETR of any path ending in ".txt" with a short text (other paths are refused,
and CWD is refused). Each mode changes one thing:

  multiline-greeting  a greeting of several lines: "220-" lines, a line inside
                      that also begins "220-", an indented "220 ", then "220 "
  closing-421         answers USER with 421 and closes the control connection
  refuse-port         answers PORT with 500
  no-data             answers RETR with 150 and never connects back
  abort-426           sends 1000 bytes of the file, closes the data connection
                      and answers 426
  eight-bit           every reply carries bytes of 0x80 and above (UTF-8 names)
  trickle             a file whose data trickles in, a line every 0.2 s, forever
  flood               a file whose name holds "endless" never ends (some 70 MB
                      a second); other files are as usual
  drop-at-port        closes the control connection when PORT comes
  abort-listing       takes CWD, sends two lines of a listing and answers 451
  eager-replies       sends the data first, then the 150 and 226 replies of a
                      RETR or LIST in one piece; takes CWD
  foreign-data        connects back for RETR from 127.0.0.2, not the address of
                      the control connection, sends the file and says 226
  long-reply          greets with one line of 2 MB: "220 " and 2 MB of "x"
  record              a normal server
With FILE, every command line the server receives is appended to it.
"""
import socket
import sys
import threading
import time

PORT = int(sys.argv[1])
MODE = sys.argv[2] if len(sys.argv) > 2 else ""
RECORD = sys.argv[3] if len(sys.argv) > 3 else None

TEXT = b"a file from the scripted server\n"


def lines(conn):
    data = b""
    while True:
        while b"\n" not in data:
            chunk = conn.recv(4096)
            if not chunk:
                return
            data += chunk
        line, data = data.split(b"\n", 1)
        yield line.rstrip(b"\r")


def connect_back(address, source=None):
    sock = socket.create_connection(address, timeout=5, source_address=source)
    return sock


def session(conn):
    def say(text):
        if isinstance(text, str):
            text = text.encode("utf-8")
        conn.sendall(text + b"\r\n")

    eight = MODE == "eight-bit"
    if MODE == "multiline-greeting":
        say("220-Welcome to the scripted server.")
        say("220-This line begins like the last one but goes on")
        say("   220 an indented line does not end it either")
        say("220 Ready.")
    elif eight:
        say("220 Bienvenue, café crème über alles")
    elif MODE == "long-reply":
        say(b"220 " + b"x" * (2 << 20))
    else:
        say("220 Scripted FTP server ready.")
    data_address = None
    for line in lines(conn):
        if RECORD:
            with open(RECORD, "ab") as f:
                f.write(line + b"\n")
        verb, _, arg = line.partition(b" ")
        verb = verb.upper()
        if verb == b"USER":
            if MODE == "closing-421":
                say("421 Service not available, closing control connection.")
                conn.close()
                return
            say("331 Mot de passe, s'il vous plaît." if eight else "331 Password please.")
        elif verb == b"PASS":
            say("230 Connecté." if eight else "230 Logged in.")
        elif verb == b"ACCT":
            say("202 No account needed.")
        elif verb == b"PORT":
            if MODE == "drop-at-port":
                conn.close()
                return
            if MODE == "refuse-port":
                say("500 Illegal PORT command.")
                continue
            n = [int(x) for x in arg.split(b",")]
            data_address = ("%d.%d.%d.%d" % tuple(n[:4]), n[4] * 256 + n[5])
            say("200 PORT d'accord, très bien." if eight else "200 PORT command successful.")
        elif verb == b"TYPE":
            say("200 Type set to I.")
        elif verb == b"RETR":
            if not arg.endswith(b".txt"):
                say("550 Not a file.")
                continue
            if MODE == "eager-replies":
                data = connect_back(data_address)
                data.sendall(TEXT)
                data.close()
                conn.sendall(b"150 Opening data connection.\r\n226 Transfer complete.\r\n")
                continue
            if MODE == "no-data":
                say("150 Opening data connection.")
                continue
            say(b"150 Opening BINARY data connection for " + arg + (" (déjà vu)".encode() if eight else b""))
            data = connect_back(data_address, ("127.0.0.2", 0) if MODE == "foreign-data" else None)
            if MODE == "abort-426":
                data.sendall(b"x" * 1000)
                data.close()
                say("426 Connection closed; transfer aborted.")
                continue
            if MODE == "trickle" or (MODE == "flood" and b"endless" in arg):
                try:
                    n = 0
                    while True:
                        line = b"line %d of a file that never ends\n" % n
                        data.sendall(line * (2000 if MODE == "flood" else 1))
                        n += 1
                        time.sleep(0.2 if MODE == "trickle" else 0.001)
                except OSError:
                    data.close()
                    return
            data.sendall(TEXT)
            data.close()
            say("226 Transfert terminé, à bientôt." if eight else "226 Transfer complete.")
        elif verb == b"CWD":
            say("250 OK." if MODE in ("abort-listing", "eager-replies") else "550 No such directory.")
        elif verb == b"LIST":
            if MODE != "eager-replies":
                say("150 Here comes the listing.")
            data = connect_back(data_address)
            data.sendall(b"-rw-r--r-- 1 u g 6 Dec 27 17:32 one.txt\r\n-rw-r--r-- 1 u g 6 Dec 27 17:32 two.txt\r\n")
            data.close()
            if MODE == "eager-replies":
                conn.sendall(b"150 Here comes the listing.\r\n226 Directory send OK.\r\n")
            else:
                say("451 Local error in processing.")
        elif verb == b"QUIT":
            say("221 Goodbye.")
            conn.close()
            return
        else:
            say("502 Command not implemented.")


def main():
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", PORT))
    server.listen(8)
    while True:
        conn, _ = server.accept()
        threading.Thread(target=lambda c=conn: handle(c), daemon=True).start()


def handle(conn):
    try:
        session(conn)
    except OSError:
        pass
    finally:
        conn.close()


if __name__ == "__main__":
    main()
