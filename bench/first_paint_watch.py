#!/usr/bin/python3
"""One timed first paint, for bench/first_paint_vs_links2.sh.

    first_paint_watch.py launch --display :N --home DIR --pidfile F [--cpu C] -- COMMAND...
        starts COMMAND (a browser given the page's URL) and times from its start;
    first_paint_watch.py cci --display :N --home DIR --pidfile F [--cpu C] --port P --url URL -- COMMAND...
        starts COMMAND (Varlin on a blank page with its CCI port P), waits until it
        has drawn that page, then sends "GET URL <URL> OUTPUT CURRENT" and times
        from the request; the reply is timed as well.

The first paint is seen the same way for every browser: the whole screen is
read with xwd again and again; the page is on screen when the picture holds
clearly more ink (dark pixels: text and links) than the picture before the
request, and it is painted once that picture stays the same for --stable
seconds. The time reported is when the first capture of that final picture
had been read (at most one capture, about 20 ms, late). A browser may paint
the top of a page and go on working on the rest: after the paint the watch
waits until the process has used no processor time for --idle seconds (the
end of its work, timed as "done"), then reads its peak resident size (VmHWM)
and stops it.

With --pagedowns N, after the paint the pointer is moved to --pointer X,Y
(over the page) and N Next (PageDown) keys are sent at once with xdotool; the
time until the screen holds a new picture that stays for --stable seconds,
divided by N, is the time of one PageDown.

    first_paint_watch.py memory --display :N --home DIR --pidfile F [--cpu C] --xserver-pid P
                         [--settle S] [--pagedowns N] -- COMMAND...
        starts COMMAND as launch does and reads the growth of the X server (its
        process id P) without reading the screen, whose captures the server
        would count: its resident size (VmRSS) --settle seconds after the start
        less the one before, and again --settle seconds after the PageDowns.

Prints one line: "paint=SECONDS done=SECONDS hwm_kb=KB", and for cci "reply=SECONDS
blank_hwm_kb=KB" (the peak before the request, with the blank page shown),
and "pagedown_ms=MS" with --pagedowns; for memory "xserver_kb=KB" and, with
--pagedowns, "xserver_after_kb=KB".
The browser runs in a process group of its own whose id is written to the
pid file, so the calling script can stop it whatever happens here.
"""
import argparse
import hashlib
import os
import signal
import socket
import struct
import subprocess
import sys
import threading
import time

DEBUG = os.environ.get("FIRST_PAINT_DEBUG")
DARK = bytes(1 if value < 96 else 0 for value in range(256))


class Picture:
    """One xwd capture of the root window: its hash and its count of dark pixels."""

    def __init__(self, data):
        header_size, = struct.unpack(">I", data[0:4])
        self.byte_order, = struct.unpack(">I", data[28:32])
        bits_per_pixel, = struct.unpack(">I", data[44:48])
        colours, = struct.unpack(">I", data[76:80])
        if bits_per_pixel != 32:
            raise SystemExit("first_paint_watch: the screen must be 24 bits deep (32 bits a pixel)")
        self.data = data
        # The pixels alone: xwd leaves the padding of its colour entries unset.
        self.pixels = memoryview(data)[header_size + 12 * colours:]
        self.digest = hashlib.blake2b(self.pixels, digest_size=16).digest()
        self._ink = None

    def ink(self):
        if self._ink is None:
            # The green byte of each 0x00RRGGBB pixel stands for its brightness.
            green = self.pixels[1 if self.byte_order == 0 else 2::4].tobytes()
            self._ink = green.translate(DARK).count(1)
        return self._ink


def capture(display):
    done = subprocess.run(["xwd", "-root", "-silent", "-display", display], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, check=False)
    if done.returncode != 0 or len(done.stdout) < 100:
        return None
    return Picture(done.stdout)


class Browser:
    """The browser as a child process in a process group of its own."""

    def __init__(self, command, display, home, cpu, pidfile):
        environment = dict(os.environ, DISPLAY=display, HOME=home)
        if cpu:
            command = ["taskset", "-c", cpu] + command
        self.started = time.monotonic()
        self.process = subprocess.Popen(command, env=environment, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        start_new_session=True)
        with open(pidfile, "w") as out:
            out.write("%d\n" % self.process.pid)

    def peak_kb(self):
        with open("/proc/%d/status" % self.process.pid) as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        raise SystemExit("first_paint_watch: no VmHWM for the browser")

    def cpu_ticks(self):
        """User and system time used so far, in clock ticks."""
        with open("/proc/%d/stat" % self.process.pid) as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])

    def stop(self):
        if self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGTERM)
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
            except ProcessLookupError:
                pass


def wait_until_stable(display, browser, stable, deadline, accept):
    """Captures until a picture that `accept` takes has stayed for `stable` seconds.
    Returns (that picture, when its first capture had been read)."""
    last = None
    first_seen = None
    while time.monotonic() < deadline:
        if browser.process.poll() is not None:
            raise SystemExit("first_paint_watch: the browser ended (status %d)" % browser.process.returncode)
        picture = capture(display)
        now = time.monotonic()
        if picture is None:
            time.sleep(0.01)
            continue
        if last is None or picture.digest != last.digest:
            last, first_seen = picture, now
            if DEBUG:
                with open(os.path.join(DEBUG, "%08.3f.xwd" % now), "wb") as out:
                    out.write(picture.data)
            continue
        if now - first_seen >= stable and accept(last):
            return last, first_seen
    raise SystemExit("first_paint_watch: no stable page on the screen in time")


def wait_until_idle(browser, idle, deadline):
    """Waits until the browser has used no processor time for `idle` seconds.
    Returns when it was last seen using some, or None when it used none."""
    ticks, busy, quiet_since = browser.cpu_ticks(), None, time.monotonic()
    while time.monotonic() < deadline:
        time.sleep(0.05)
        now, used = time.monotonic(), browser.cpu_ticks()
        if used != ticks:
            ticks, busy, quiet_since = used, now, now
        elif now - quiet_since >= idle:
            return busy
    raise SystemExit("first_paint_watch: the browser was still working at the deadline")


def resident_kb(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise SystemExit("first_paint_watch: no VmRSS for process %d" % pid)


def send_pagedowns(options):
    """Puts the pointer over the page and sends the PageDowns; returns when they were sent."""
    environment = dict(os.environ, DISPLAY=options.display)
    x, y = options.pointer.split(",")
    subprocess.run(["xdotool", "mousemove", x, y], env=environment, check=True)
    time.sleep(0.3)
    start = time.monotonic()
    subprocess.run(["xdotool", "key", "--delay", "0"] + ["Next"] * options.pagedowns, env=environment,
                   check=True)
    return start


def time_pagedowns(display, browser, options, painted_picture, deadline):
    """Sends the PageDowns and returns the milliseconds one took."""
    start = send_pagedowns(options)
    _, done = wait_until_stable(display, browser, options.stable, deadline,
                                lambda p: p.digest != painted_picture.digest)
    return (done - start) * 1000.0 / options.pagedowns


def xserver_growth(options):
    """The memory mode: the X server's growth, with no capture of the screen."""
    before = resident_kb(options.xserver_pid)
    browser = Browser(options.command, options.display, options.home, options.cpu, options.pidfile)
    try:
        time.sleep(options.settle)
        if browser.process.poll() is not None:
            raise SystemExit("first_paint_watch: the browser ended (status %d)" % browser.process.returncode)
        result = "xserver_kb=%d" % (resident_kb(options.xserver_pid) - before)
        if options.pagedowns:
            send_pagedowns(options)
            time.sleep(options.settle)
            result += " xserver_after_kb=%d" % (resident_kb(options.xserver_pid) - before)
        print(result, flush=True)
    finally:
        browser.stop()


def start_perf(output, pid):
    """perf record -g on the browser, from now until stop_perf."""
    # FIRST_PAINT_PERF_EVENT=page-faults shows where the resident memory is first touched.
    event = os.environ.get("FIRST_PAINT_PERF_EVENT")
    command = ["perf", "record", "-q", "--call-graph", "dwarf,16384", "-o", output, "-p", str(pid)]
    command[3:3] = ["-e", event, "-c", "1"] if event else ["-F", "4000"]
    perf = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    time.sleep(0.5)  # perf is attached once it has opened its events
    return perf


def stop_perf(perf):
    perf.send_signal(signal.SIGINT)
    try:
        perf.wait(timeout=60)
    except subprocess.TimeoutExpired:
        perf.kill()
        perf.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["launch", "cci", "memory"])
    parser.add_argument("--display", required=True)
    parser.add_argument("--home", required=True)
    parser.add_argument("--pidfile", required=True)
    parser.add_argument("--cpu", default="")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--url", default="")
    parser.add_argument("--stable", type=float, default=0.5)
    parser.add_argument("--idle", type=float, default=0.5, help="seconds without processor time that end the work")
    parser.add_argument("--ink", type=int, default=10000, help="dark pixels the page adds at least")
    parser.add_argument("--timeout", type=float, default=60.0)
    parser.add_argument("--perf", default="", help="cci: record the load with perf into this file")
    parser.add_argument("--xserver-pid", type=int, default=0, help="memory: the X server's process id (else unused)")
    parser.add_argument("--settle", type=float, default=3.0, help="memory: seconds before each reading")
    parser.add_argument("--pagedowns", type=int, default=0, help="PageDowns sent after the paint")
    parser.add_argument("--pointer", default="320,400", help="where the pointer is for the PageDowns")
    parser.add_argument("command", nargs="+")
    options = parser.parse_args()

    # Stopped by the calling script: the browser goes too.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    signal.signal(signal.SIGHUP, lambda *_: sys.exit(129))

    if options.mode == "memory":
        if not options.xserver_pid:
            raise SystemExit("first_paint_watch: memory needs --xserver-pid")
        xserver_growth(options)
        return
    deadline = time.monotonic() + options.timeout
    before = capture(options.display) if options.mode == "launch" else None
    if options.mode == "launch" and before is None:
        raise SystemExit("first_paint_watch: cannot read the screen of " + options.display)
    browser = Browser(options.command, options.display, options.home, options.cpu, options.pidfile)
    connection = None
    perf = None
    try:
        reply = {}
        if options.mode == "launch":
            start = browser.started
        else:
            while True:
                try:
                    connection = socket.create_connection(("127.0.0.1", options.port), timeout=1)
                    break
                except OSError:
                    if time.monotonic() > deadline or browser.process.poll() is not None:
                        raise SystemExit("first_paint_watch: the CCI port never answered")
                    time.sleep(0.05)
            connection.settimeout(options.timeout)
            lines = connection.makefile("rb")
            if not lines.readline().startswith(b"200 "):
                raise SystemExit("first_paint_watch: no CCI greeting")
            before, _ = wait_until_stable(options.display, browser, options.stable, deadline, lambda p: True)
            blank_peak = browser.peak_kb()

            def read_reply():
                line = lines.readline()
                reply["line"] = line.decode("latin-1").strip()
                reply["at"] = time.monotonic()

            reader = threading.Thread(target=read_reply, daemon=True)
            if options.perf:
                perf = start_perf(options.perf, browser.process.pid)
            start = time.monotonic()
            connection.sendall(b"GET URL <" + options.url.encode() + b"> OUTPUT CURRENT\r\n")
            reader.start()

        needed = before.ink() + options.ink
        painted_picture, painted = wait_until_stable(options.display, browser, options.stable, deadline,
                                                     lambda p: p.ink() >= needed)
        if perf:
            stop_perf(perf)
            perf = None
        done = wait_until_idle(browser, options.idle, deadline)
        peak = browser.peak_kb()
        result = "paint=%.3f done=%.3f hwm_kb=%d" % (painted - start, max(painted, done or painted) - start, peak)
        if options.pagedowns:
            pagedown = time_pagedowns(options.display, browser, options, painted_picture,
                                      time.monotonic() + options.timeout)
            result += " pagedown_ms=%.2f" % pagedown
        if options.mode == "cci":
            reader.join(max(0.0, deadline - time.monotonic()))
            if not reply.get("line", "").startswith("210 "):
                raise SystemExit("first_paint_watch: the CCI GET was answered %r" % reply.get("line"))
            result += " reply=%.3f blank_hwm_kb=%d" % (reply["at"] - start, blank_peak)
        print(result, flush=True)
    finally:
        if perf:
            stop_perf(perf)
        if connection:
            connection.close()
        browser.stop()


if __name__ == "__main__":
    main()
