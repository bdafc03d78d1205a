"""Merges Google Benchmark JSON files and checks the aims of bench/aims.txt.

aims.txt holds one aim a line: NAME BENCHMARK REFERENCE MAX, where BENCHMARK and REFERENCE are
benchmarks named PROGRAM/NAME (e.g. facility_bench/BM_Memcpy: several programs have a benchmark
of the same name) and MAX is the highest ratio of their times per iteration allowed. REFERENCE
may instead be a unit (s, ms or us): MAX is then the highest time per iteration in that unit; or
=COUNTER, a counter the benchmark reports (MB, fps): MAX is then its highest value, or its lowest
when written >=N (a size must stay under, a quality or a rate above). A
benchmark timed in real or manual time (its name ends in /real_time or /manual_time: it waits
for another thread or process) counts that time; any other counts its CPU time, which a busy
shared machine inflates far less than the real time of work done on one thread. A # starts a comment. A benchmark that did not run or
stopped with an error makes its aims "missing", and the exit status 1. A merged file written
before (bench-results.json) can be given again as an input: its runs keep their programs.
"""
import json
import os
import sys


def load(paths):
    """The runs of all files, each named PROGRAM/NAME after the program that wrote it."""
    merged = {"context": None, "benchmarks": []}
    for path in paths:
        with open(path) as f:
            text = f.read()
        if not text.strip():
            continue  # a program whose benchmarks were all filtered out
        data = json.loads(text)
        context = data.get("context") or {}
        program = os.path.basename(context.get("executable", "")) or \
            os.path.splitext(os.path.basename(path))[0]
        merged["context"] = merged["context"] or context
        for b in data.get("benchmarks", []):
            b.setdefault("program", program)
            merged["benchmarks"].append(b)
    return merged


UNITS = {"s": 1.0, "ms": 1e-3, "us": 1e-6}


def time_of(runs, name):
    run = runs.get(name)
    if run is None:
        return None
    unit = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[run.get("time_unit", "ns")]
    wall = name.endswith("/real_time") or name.endswith("/manual_time")
    kind = "real_time" if wall else "cpu_time"
    return run[kind] * unit


def main():
    aims_path, out_path, inputs = sys.argv[1], sys.argv[2], sys.argv[3:]
    merged = load(inputs)
    with open(out_path, "w") as f:
        json.dump(merged, f, indent=1)
    runs = {}
    for b in merged["benchmarks"]:
        if b.get("run_type", "iteration") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        if b.get("error_occurred") or b.get("skipped"):
            continue
        runs[b["program"] + "/" + b.get("run_name", b["name"])] = b
    missing = 0
    with open(aims_path) as f:
        for line in f:
            line = line.split("#", 1)[0].split()
            if not line:
                continue
            name, bench, ref, limit = line[0], line[1], line[2], line[3]
            lowest = limit.startswith(">=")
            limit = float(limit[2:] if lowest else limit)
            if ref.startswith("="):
                value = runs.get(bench, {}).get(ref[1:])
            else:
                t = time_of(runs, bench)
                r = UNITS[ref] if ref in UNITS else time_of(runs, ref)
                value = None if t is None or r is None or r == 0 else t / r
            if value is None:
                print(f"{name} - {limit:g} missing")
                missing += 1
                continue
            if lowest:
                print(f"{name} {value:.2f} >={limit:g} {'ok' if value >= limit else 'under'}")
            else:
                print(f"{name} {value:.2f} {limit:g} {'ok' if value <= limit else 'over'}")
    print(f"wrote {out_path}", file=sys.stderr)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
