#!/usr/bin/env python3
"""The production line's long run: `zarnel apply --save --each` against simulated modems
that come and go, for a given time, watching the program's heap in use, resident memory and
open file descriptors. What it checks and how to read its report: docs/soak.md.

    python3 scripts/soak_each.py --zarnel BUILD/cli/zarnel --sim BUILD/tools/zarnel-sim [SECONDS]

Each modem is a zarnel-sim process linked as COM1 in a private runtime folder. Most are
healthy and in configuration mode; some stay in transparent mode (the line goes on waiting
and logs nothing), some send noise between the replies, and some are unplugged moments after
they appear (cut off in the middle of an exchange). Each goes away
by ending its process, which takes its link with it, as a pulled USB adapter takes its
device node.

Heap in use is what the C library's allocator has handed out and not got back, read inside
the running program by asking it to print its allocator statistics (gdb, malloc_stats());
glibc's per-thread caches are switched off, as in the window's soak, so that freed blocks
kept for reuse do not count. Without gdb, or where the system does not let it attach, the
heap is reported as unknown and resident memory is judged instead.
"""
import argparse
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PROFILE = {"settings": {"channel": "A", "pn": "5"}}


def status_kb(pid, key):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith(key + ":"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def open_fds(pid):
    try:
        return len(os.listdir("/proc/%d/fd" % pid))
    except OSError:
        return None


class HeapReader:
    """Heap in use of a running process, from the totals malloc_stats() writes to its
    standard error."""

    def __init__(self, pid, stderr_path):
        self.pid, self.stderr_path = pid, stderr_path
        self.gdb = shutil.which("gdb")

    def read_kb(self):
        if not self.gdb:
            return None
        before = os.path.getsize(self.stderr_path)
        try:
            subprocess.run([self.gdb, "-p", str(self.pid), "-batch", "-nx",
                            "-ex", "call (void) malloc_stats()"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        except (subprocess.TimeoutExpired, OSError):
            return None
        with open(self.stderr_path, "rb") as f:
            f.seek(before)
            text = f.read().decode("latin-1")
        # The last "in use bytes" is the total over every arena and the mapped blocks.
        found = re.findall(r"in use bytes\s*=\s*(\d+)", text)
        return int(found[-1]) // 1024 if found else None


def log_size(path):
    """zarnel writes each log line whole and at once: the log grows exactly when a line comes."""
    try:
        return os.path.getsize(path)
    except OSError:
        return 0


def log_lines(path):
    try:
        with open(path, "rb") as f:
            return [json.loads(line) for line in f.read().splitlines() if line.strip()]
    except (OSError, ValueError):
        return []


class Modem:
    def __init__(self, sim, env, wired, channel):
        self.proc = subprocess.Popen(
            [sim, "--com", "1", "--settings", "FM=9,BD=4,CH=%X,PN=0" % channel]
            + (["--wired"] if wired else []),
            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            env=env)

    def control(self, line):
        try:
            self.proc.stdin.write((line + "\n").encode())
            self.proc.stdin.flush()
        except OSError:
            pass

    def go_away(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("seconds", type=int, nargs="?", default=3600)
    p.add_argument("--zarnel", required=True)
    p.add_argument("--sim", required=True)
    p.add_argument("--seed", type=int, default=None)
    p.add_argument("--sample-seconds", type=float, default=None,
                   help="time between readings (default: a twelfth of the run, 10 s at least)")
    p.add_argument("--heap-growth-kb", type=int,
                   default=int(os.environ.get("SETZARNEL_SOAK_HEAP_GROWTH_KB", "512")))
    p.add_argument("--resident-growth-kb", type=int, default=2048)
    a = p.parse_args()

    seed = a.seed if a.seed is not None else random.randrange(1 << 31)
    rng = random.Random(seed)
    print("soak-each: %d s, seed %d" % (a.seconds, seed), flush=True)

    work = tempfile.mkdtemp(prefix="soak-each-")
    runtime = os.path.join(work, "runtime")
    config = os.path.join(work, "config")
    os.mkdir(runtime, 0o700)
    os.mkdir(config, 0o700)
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime, XDG_CONFIG_HOME=config)
    env["GLIBC_TUNABLES"] = "glibc.malloc.tcache_count=0" + (
        ":" + os.environ["GLIBC_TUNABLES"] if os.environ.get("GLIBC_TUNABLES") else "")
    profile = os.path.join(work, "profile.json")
    with open(profile, "w") as f:
        json.dump(PROFILE, f)
    log_path = os.path.join(work, "line.jsonl")
    out_path, err_path = os.path.join(work, "zarnel.out"), os.path.join(work, "zarnel.err")

    zarnel = subprocess.Popen(
        [a.zarnel, "apply", profile, "-p", "COM1", "--save", "--each", "--log", log_path, "--json"],
        stdout=open(out_path, "wb"), stderr=open(err_path, "wb"), stdin=subprocess.DEVNULL,
        env=env)
    heap = HeapReader(zarnel.pid, err_path)

    start = time.monotonic()
    end = start + a.seconds
    warmup = min(120.0, max(3.0, a.seconds / 4))
    every = a.sample_seconds or max(10.0, a.seconds / 12)
    samples, next_sample, kinds = [], start + warmup, {}
    baseline = None

    def sample(label):
        row = {"t": round(time.monotonic() - start), "label": label,
               "heap_kb": heap.read_kb(), "rss_kb": status_kb(zarnel.pid, "VmRSS"),
               "anon_kb": status_kb(zarnel.pid, "RssAnon"), "fds": open_fds(zarnel.pid),
               "modems": sum(kinds.values()), "logged": len(log_lines(log_path))}
        samples.append(row)
        print("  %6d s  %-8s heap in use %s kB, resident %s kB (anon %s), %s fds, %d modems, "
              "%d log lines" % (row["t"], label, row["heap_kb"], row["rss_kb"], row["anon_kb"],
                                row["fds"], row["modems"], row["logged"]), flush=True)
        return row

    failure = None
    try:
        while time.monotonic() < end:
            if zarnel.poll() is not None:
                failure = "zarnel ended on its own with exit status %d" % zarnel.returncode
                break
            roll = rng.random()
            kind = ("transparent" if roll < 0.15 else "noisy" if roll < 0.25
                    else "unplugged" if roll < 0.35 else "healthy")
            kinds[kind] = kinds.get(kind, 0) + 1
            before = log_size(log_path)
            modem = Modem(a.sim, env, wired=(kind != "transparent"), channel=rng.randrange(16))
            if kind == "noisy":
                modem.control("noise on 100")
            if kind == "unplugged":
                time.sleep(rng.uniform(0, 0.3))
                modem.control("unplug")
                time.sleep(0.5)
            elif kind == "transparent":
                time.sleep(rng.uniform(0.5, 2.0))
            else:
                deadline = time.monotonic() + (20 if kind == "healthy" else 3)
                while log_size(log_path) == before and time.monotonic() < deadline:
                    time.sleep(0.05)
                if log_size(log_path) == before and kind == "healthy":
                    failure = "modem %d (%s) was not logged within 20 s" % (
                        sum(kinds.values()), kind)
                    modem.go_away()
                    break
            modem.go_away()
            time.sleep(rng.uniform(0, 0.5))
            if time.monotonic() >= next_sample:
                row = sample("warm-up" if baseline is None else "")
                if baseline is None:
                    baseline = row
                next_sample = time.monotonic() + every
        last = sample("end")
        if baseline is None:
            baseline = last
    finally:
        zarnel.send_signal(signal.SIGINT)
        try:
            zarnel.wait(15)
        except subprocess.TimeoutExpired:
            zarnel.kill()
            zarnel.wait()

    lines = log_lines(log_path)
    results = {}
    for line in lines:
        results[line.get("result")] = results.get(line.get("result"), 0) + 1
    print("modems: %s" % ", ".join("%d %s" % (n, k) for k, n in sorted(kinds.items())))
    print("log lines: %d (%s)" % (len(lines), ", ".join(
        "%d %s" % (n, k) for k, n in sorted(results.items(), key=lambda kv: str(kv[0])))))

    judged = []
    if failure is None:
        if baseline["fds"] is not None and last["fds"] != baseline["fds"]:
            failure = "open file descriptors went from %d to %d" % (baseline["fds"], last["fds"])
        if baseline["heap_kb"] is not None and last["heap_kb"] is not None:
            growth = last["heap_kb"] - baseline["heap_kb"]
            judged.append("heap in use %d kB after warm-up, %d kB at the end: %+d kB (bound %d)"
                          % (baseline["heap_kb"], last["heap_kb"], growth, a.heap_growth_kb))
            if growth > a.heap_growth_kb and failure is None:
                failure = "heap in use grew by %d kB after warm-up" % growth
        else:
            judged.append("heap in use unknown (gdb missing or not allowed to attach)")
        growth = last["rss_kb"] - baseline["rss_kb"]
        judged.append("resident %d kB after warm-up, %d kB at the end: %+d kB (bound %d)"
                      % (baseline["rss_kb"], last["rss_kb"], growth, a.resident_growth_kb))
        if growth > a.resident_growth_kb and failure is None:
            failure = "resident memory grew by %d kB after warm-up" % growth
        judged.append("open file descriptors %s after warm-up, %s at the end"
                      % (baseline["fds"], last["fds"]))
    for line in judged:
        print(line)
    if failure:
        print("FAIL: %s (seed %d; files in %s)" % (failure, seed, work))
        return 1
    print("PASS (seed %d)" % seed)
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
