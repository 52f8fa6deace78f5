#!/usr/bin/python3
"""What accessibility costs velorin: the time from its start to its window's first frame on
the screen (the platform trace's "drawn" line) and the idle window's resident memory and
threads, under Xvfb and a private session bus, in three conditions:

  off       the desktop's accessibility switch off (org.a11y.Status IsEnabled false): the
            baseline, what every user without assistive technology gets
  no-bridge NO_AT_BRIDGE=1: the switch is not even asked
  on        the switch on and the accessibility bus up: the ATK bridge runs

Generates its own library (148 tracks, one per genre of the built-in table, in a temporary
home under --dir, which needs user extended attributes). Never fails on time; exit status 1
when velorin does not come up.

  bench/accessibility/footprint.py [--bin BUILD/bin] [--runs N] [--dir DIR]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))


def parse():
    p = argparse.ArgumentParser()
    p.add_argument("--bin", default=os.path.join(here, "..", "..", "build", "bin"))
    p.add_argument("--runs", type=int, default=7)
    p.add_argument("--dir", default=os.getcwd())
    p.add_argument("--inner", action="store_true", help=argparse.SUPPRESS)
    return p.parse_args()


def status_field(pid, name):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(name + ":"):
                return int(line.split()[1])
    return 0


def one_start(binary, env, trace):
    if os.path.exists(trace):
        os.remove(trace)
    start = time.monotonic()
    child = subprocess.Popen([os.path.join(binary, "velorin")], env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    drawn = None
    deadline = start + 30
    while time.monotonic() < deadline:
        try:
            with open(trace) as f:
                if '"state":"drawn"' in f.read():
                    drawn = time.monotonic() - start
                    break
        except FileNotFoundError:
            pass
        time.sleep(0.0005)
    # Idle: whatever the start set going has settled.
    time.sleep(1.0)
    rss = status_field(child.pid, "VmRSS") / 1024
    threads = status_field(child.pid, "Threads")
    child.terminate()
    child.wait()
    return drawn, rss, threads


def inner(args):
    home = tempfile.mkdtemp(prefix="a11y-bench-", dir=args.dir)
    try:
        env = dict(os.environ)
        env.update({"HOME": home, "XDG_CONFIG_HOME": home + "/.config", "XDG_DATA_HOME": home + "/.local/share",
                    "XDG_RUNTIME_DIR": home + "/run", "BEKIT_TRACE": home + "/trace.jsonl",
                    "SDL_VIDEODRIVER": "x11"})
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        music = os.path.join(home, "music")
        os.makedirs(os.path.join(env["XDG_CONFIG_HOME"], "bekit"))
        os.makedirs(music)
        with open(os.path.join(env["XDG_CONFIG_HOME"], "bekit", "volumes"), "w") as f:
            f.write(music + "\n")
        subprocess.run([os.path.join(args.bin, "mkindex"), "-d", music, "Audio:Genre"], env=env, check=True)
        for k, genre in enumerate(["Blues", "Rock", "Jazz", "Pop", "Metal", "Punk", "Funk", "Soul"] * 18 + ["Acid", "Bass"]):
            path = os.path.join(music, "t%03d.mp3" % k)
            open(path, "w").close()
            subprocess.run([os.path.join(args.bin, "addattr"), "Audio:Genre", genre, path], env=env, check=True)

        results = {}
        conditions = [("off", {}), ("no-bridge", {"NO_AT_BRIDGE": "1"}), ("on", {})]
        for name, extra in conditions:
            if name == "on":
                subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                                "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status",
                                "string:IsEnabled", "variant:boolean:true"], check=True, stdout=subprocess.DEVNULL)
            run_env = dict(env)
            run_env.update(extra)
            samples = [one_start(args.bin, run_env, env["BEKIT_TRACE"]) for _ in range(args.runs)]
            if any(s[0] is None for s in samples):
                print("footprint: WRONG: velorin did not draw its window (%s)" % name, file=sys.stderr)
                return 1
            results[name] = samples
        base = results["off"]
        med = lambda xs: statistics.median(xs)
        print("| condition | first frame (ms) | idle RSS (MiB) | threads | first frame vs off | RSS vs off |")
        print("|---|---|---|---|---|---|")
        for name, _ in conditions:
            s = results[name]
            f, r, t = med([x[0] * 1000 for x in s]), med([x[1] for x in s]), med([x[2] for x in s])
            fb, rb = med([x[0] * 1000 for x in base]), med([x[1] for x in base])
            print("| %s | %.1f | %.1f | %d | %.2fx | %.2fx |" % (name, f, r, t, f / fb, r / rb))
        print("(medians of %d starts each; load %.1f)" % (args.runs, os.getloadavg()[0]))
        return 0
    finally:
        shutil.rmtree(home, ignore_errors=True)


def main():
    args = parse()
    if args.inner:
        return inner(args)
    # A server and a session bus of its own: nothing of the user's desktop is measured.
    server = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    display = server.stdout.readline().decode().strip()
    try:
        env = dict(os.environ, DISPLAY=":" + display, GSETTINGS_SCHEMA_DIR="/usr/share/glib-2.0/schemas")
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        return subprocess.run(["dbus-run-session", "--", sys.executable, os.path.abspath(__file__), "--inner",
                               "--bin", os.path.abspath(args.bin), "--runs", str(args.runs), "--dir",
                               os.path.abspath(args.dir)], env=env, stderr=subprocess.DEVNULL).returncode
    finally:
        server.terminate()
        server.wait()


if __name__ == "__main__":
    sys.exit(main())
