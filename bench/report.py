#!/usr/bin/env python3
"""Writes docs/PERFORMANCE.md and its plot from one run of the benchmarks.

  report.py EMULATOR_JSON HARNESS_JSON DOC_PATH SVG_PATH COMMAND

EMULATOR_JSON is Google Benchmark's JSON output of emulator_bench (with
repetitions: the medians are used), HARNESS_JSON the output of bench_harness.
Only the Python standard library is used; the plot is an SVG drawn here.
"""

import json
import os
import platform
import sys


def machine():
    model = "unknown"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return model, os.cpu_count(), platform.release()


def medians(emulator):
    """Benchmark name -> its median run, from a run with repetitions."""
    out = {}
    for b in emulator["benchmarks"]:
        if b.get("aggregate_name") == "median":
            out[b["run_name"]] = b
    if not out:  # a run without repetitions
        for b in emulator["benchmarks"]:
            out[b["name"]] = b
    return out


def mb(rate):
    return f"{rate / 1e6:.1f} MB/s"


def verdict(ok):
    return "met" if ok else "**not met**"


def idle_svg(points, goal_percent, path):
    """Processor time against the number of idle doors, as an SVG line plot."""
    width, height = 640, 400
    left, right, top, bottom = 70, 30, 40, 60
    xs = [p["doors"] for p in points]
    ys = [p["core_percent"] for p in points]
    x_max = max(xs) * 1.05
    y_max = max(max(ys), goal_percent) * 1.25
    def px(x):
        return left + (width - left - right) * x / x_max
    def py(y):
        return height - bottom - (height - top - bottom) * y / y_max
    parts = [
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
        f'font-family="sans-serif" font-size="12">',
        f'<rect width="{width}" height="{height}" fill="white"/>',
        f'<text x="{width / 2}" y="22" text-anchor="middle" font-size="14">'
        'Idle doors at a prompt: processor time of all of them</text>',
        f'<line x1="{left}" y1="{height - bottom}" x2="{width - right}" y2="{height - bottom}" stroke="black"/>',
        f'<line x1="{left}" y1="{top}" x2="{left}" y2="{height - bottom}" stroke="black"/>',
        f'<text x="{(left + width - right) / 2}" y="{height - 20}" text-anchor="middle">doors waiting at once</text>',
        f'<text x="18" y="{(top + height - bottom) / 2}" text-anchor="middle" '
        f'transform="rotate(-90 18 {(top + height - bottom) / 2})">% of one core</text>',
    ]
    steps = 5
    for i in range(steps + 1):
        y = y_max * i / steps
        parts.append(f'<line x1="{left - 4}" y1="{py(y):.1f}" x2="{width - right}" y2="{py(y):.1f}" '
                     'stroke="#ddd"/>')
        parts.append(f'<text x="{left - 8}" y="{py(y) + 4:.1f}" text-anchor="end">{y:.2f}</text>')
    for x in xs:
        parts.append(f'<text x="{px(x):.1f}" y="{height - bottom + 18}" text-anchor="middle">{x}</text>')
    parts.append(f'<line x1="{left}" y1="{py(goal_percent):.1f}" x2="{width - right}" '
                 f'y2="{py(goal_percent):.1f}" stroke="#c00" stroke-dasharray="6 4"/>')
    parts.append(f'<text x="{width - right - 4}" y="{py(goal_percent) - 6:.1f}" text-anchor="end" '
                 f'fill="#c00">goal for 100 doors: {goal_percent}%</text>')
    line = " ".join(f"{px(x):.1f},{py(y):.1f}" for x, y in zip(xs, ys))
    parts.append(f'<polyline points="{line}" fill="none" stroke="#036" stroke-width="2"/>')
    for x, y in zip(xs, ys):
        parts.append(f'<circle cx="{px(x):.1f}" cy="{py(y):.1f}" r="4" fill="#036"/>')
        parts.append(f'<text x="{px(x) + 6:.1f}" y="{py(y) - 8:.1f}">{y:.3f}%</text>')
    parts.append("</svg>")
    with open(path, "w") as f:
        f.write("\n".join(parts) + "\n")


def main():
    emulator_path, harness_path, doc_path, svg_path, command = sys.argv[1:6]
    with open(emulator_path) as f:
        emulator = json.load(f)
    with open(harness_path) as f:
        harness = json.load(f)
    model, cores, kernel = machine()
    runs = medians(emulator)
    rows = []

    # 1. The emulator against libvterm.
    for kind in ("colour", "cursor", "plain"):
        ours = runs[f"Emulate/ansi/{kind}"]["bytes_per_second"]
        theirs = runs[f"Vterm/ansi/{kind}"]["bytes_per_second"]
        ratio = ours / theirs
        rows.append((f"1. Emulator, ANSI, {kind}-heavy picture", f"{mb(ours)} ({ratio:.2f} x libvterm)",
                     f"libvterm: {mb(theirs)}", "at least 3 x libvterm", verdict(ratio >= 3)))
    for kind in ("colour", "cursor", "plain"):
        ours = runs[f"Text12/ansi/{kind}"]["bytes_per_second"]
        theirs = runs[f"Vterm/ansi/{kind}"]["bytes_per_second"]
        ratio = ours / theirs
        rows.append((f"1. Emulator, ANSI, {kind}-heavy picture in texts of 12 bytes (as SendFile sends)",
                     f"{mb(ours)} ({ratio:.2f} x libvterm)", f"libvterm: {mb(theirs)}",
                     "at least 3 x libvterm", verdict(ratio >= 3)))
    for kind in ("colour", "cursor"):
        avt = runs[f"Emulate/avatar/{kind}"]
        ans = runs[f"Vterm/ansi/{kind}"]
        ratio = avt["pictures_per_second"] / ans["pictures_per_second"]
        rows.append((f"1. Emulator, Avatar, {kind} picture", f"{mb(avt['bytes_per_second'])}, "
                     f"{avt['pictures_per_second']:.0f} pictures/s ({ratio:.2f} x libvterm)",
                     f"libvterm, same picture in ANSI: {ans['pictures_per_second']:.0f} pictures/s",
                     "at least 3 x libvterm", verdict(ratio >= 3)))

    # 2. A picture to a telnet caller.
    p = harness["picture"]
    rows.append(("2. 1 MB picture to a telnet caller (SendFile), start to last byte",
                 f"{mb(p['door_bytes_per_second'])}, {p['door_seconds'] * 1e3:.1f} ms "
                 f"({p['ratio']:.1f} x cat's time)",
                 f"cat to the same socket: {mb(p['cat_bytes_per_second'])}, {p['cat_seconds'] * 1e3:.1f} ms",
                 "within 4 x cat", verdict(p["ratio"] <= 4)))
    rows.append(("2. The same picture to a UTF-8 telnet caller (painted from the sysop's window), start to last byte",
                 f"{p['utf8_seconds'] * 1e3:.1f} ms ({p['utf8_ratio_to_bbs']:.2f} x the BBS caller's time)",
                 f"the BBS caller's: {p['door_seconds'] * 1e3:.1f} ms",
                 "within 1.5 x the BBS caller", verdict(p["utf8_ratio_to_bbs"] <= 1.5)))

    # 3. Idle doors.
    idle = harness["idle"]
    points = idle["no_console"]
    one = next(x for x in points if x["doors"] == 1)
    hundred = next((x for x in points if x["doors"] == 100), points[-1])
    pty = idle["one_door_pty_console"]
    rows.append(("3. One idle door at a prompt, no console",
                 f"{one['core_percent']:.3f}% of a core ({one['cpu_seconds'] * 1e3:.1f} ms in {idle['seconds']} s)",
                 "one core", "under 0.1%", verdict(one["core_percent"] < 0.1)))
    rows.append(("3. One idle door at a prompt, console on a pseudo-terminal",
                 f"{pty['core_percent']:.3f}% of a core ({pty['cpu_seconds'] * 1e3:.1f} ms in {idle['seconds']} s)",
                 "one core", "under 0.1%", verdict(pty["core_percent"] < 0.1)))
    rows.append((f"3. {hundred['doors']} idle doors at once, no console",
                 f"{hundred['core_percent']:.3f}% of a core in all",
                 "one core", "under 2%", verdict(hundred["core_percent"] < 2)))

    # 4. Key latency.
    lat = harness["latency"]
    rows.append(("4. Key to echo by InputLine, median", f"{lat['median_ms']:.3f} ms",
                 f"over {lat['keys']:.0f} keys", "under 0.2 ms", verdict(lat["median_ms"] < 0.2)))
    rows.append(("4. Key to echo by InputLine, 99th percentile", f"{lat['p99_ms']:.3f} ms",
                 f"99.9th: {lat['p999_ms']:.3f} ms, most: {lat['max_ms']:.3f} ms", "under 1 ms",
                 verdict(lat["p99_ms"] < 1)))
    lat8 = harness["latency_utf8"]
    rows.append(("4. Key to painted echo for a UTF-8 caller, median", f"{lat8['median_ms']:.3f} ms",
                 f"over {lat8['keys']:.0f} keys; 99th percentile {lat8['p99_ms']:.3f} ms",
                 "under 0.2 ms", verdict(lat8["median_ms"] < 0.2)))

    # 7. Viewers.
    v = harness["viewers"]
    rows.append((f"7. The 1 MB picture with {v['viewers']:.0f} sysop's viewers on the node and one that never reads",
                 f"{v['viewers_seconds'] * 1e3:.1f} ms ({v['ratio']:.2f} x no viewer)",
                 f"no viewer: {v['no_viewer_seconds'] * 1e3:.1f} ms; the door's processor time from the key: "
                 f"{v['viewers_cpu_seconds'] * 1e3:.1f} against {v['no_viewer_cpu_seconds'] * 1e3:.1f} ms "
                 f"({v['cpu_ratio']:.2f} x)", "within 1.2 x no viewer",
                 verdict(v["ratio"] <= 1.2)))

    # 5. Start-up.
    s = harness["startup"]
    rows.append(("5. Start-up: ZUVODUD to its first byte on the socket",
                 f"{s['door_ms']:.2f} ms ({s['extra_ms']:+.2f} ms)",
                 f"/bin/true, start to end: {s['true_ms']:.2f} ms", "under 10 ms more than /bin/true",
                 verdict(s["extra_ms"] < 10)))
    rows.append(("5. Start-up with a sysop's configuration file of 200 lines in the door's folder",
                 f"{s['config_door_ms']:.2f} ms ({s['config_extra_ms']:+.2f} ms)",
                 f"the same door without the file: {s['door_ms']:.2f} ms", "within 1 ms of the start without it",
                 verdict(s["config_extra_ms"] < 1)))

    # 6. Memory.
    m = harness["memory"]
    rows.append(("6. Peak resident memory of ZUVODUD at its first prompt",
                 f"{m['hwm_at_prompt_kb'] / 1024:.2f} MB", "VmHWM", "under 4 MB",
                 verdict(m["hwm_at_prompt_kb"] < 4096)))
    rows.append(("6. Peak resident memory of ZUVODUD over its whole run",
                 f"{m['max_rss_at_end_kb'] / 1024:.2f} MB", "ru_maxrss at its end", "under 4 MB",
                 verdict(m["max_rss_at_end_kb"] < 4096)))

    svg_name = os.path.relpath(svg_path, os.path.dirname(doc_path))
    idle_svg(points, 2, svg_path)
    out = []
    out.append("# Performance\n")
    out.append("Written by `tools/bench` from one run; every figure below was measured in that run, each "
               "next to its reference. Nothing here is a test: the tests assert behaviour only.\n")
    out.append("## Machine\n")
    out.append(f"- CPU: {model}, {cores} cores\n- Kernel: Linux {kernel}\n"
               f"- Command: `{command}`\n- Build: Release (`-O2`, optimized at link time, the library with a training run's profile; the door programs linked statically), GCC, in `build-bench/`\n")
    out.append("The machine is shared and virtual: whole-process times move from run to run, and the "
               "ratios, taken within one run, are what to compare.\n")
    out.append("## Figures\n")
    out.append("| figure | measured | reference (same run) | goal | |")
    out.append("|---|---|---|---|---|")
    for r in rows:
        out.append("| " + " | ".join(r) + " |")
    out.append("")
    out.append("## Idle doors\n")
    out.append(f"![processor time against the number of idle doors]({svg_name})\n")
    out.append("| doors | processor time in %d s | %% of one core | per door |" % idle["seconds"])
    out.append("|---|---|---|---|")
    for x in points:
        out.append(f"| {x['doors']} | {x['cpu_seconds'] * 1e3:.1f} ms | {x['core_percent']:.3f}% | "
                   f"{x['core_percent'] / x['doors']:.4f}% |")
    out.append("")
    out.append("## The picture to a telnet caller in detail\n")
    out.append(f"- Bytes the caller received: {p['door_received_bytes']:.0f} from the door (the file, "
               f"the door's opening and closing codes), {p['cat_received_bytes']:.0f} from cat.")
    out.append(f"- First byte to last: door {p['door_stream_seconds'] * 1e3:.1f} ms, "
               f"cat {p['cat_stream_seconds'] * 1e3:.1f} ms.")
    out.append(f"- Processor time: door {p['door_cpu_seconds'] * 1e3:.1f} ms, cat {p['cat_cpu_seconds'] * 1e3:.1f} ms.")
    out.append(f"- To a UTF-8 caller, painted from the sysop's window: {p['utf8_received_bytes']:.0f} bytes "
               f"received (the window's last state and what was painted on the way), "
               f"processor time {p['utf8_cpu_seconds'] * 1e3:.1f} ms.")
    out.append(f"- Median of {p['runs']:.0f} runs of each, taken in turns.\n")
    out.append("## How each figure is measured\n")
    out.append(
        "1. `emulator_bench` (Google Benchmark) feeds generated pictures of about 300 KB each "
        "(colour-heavy block art, screens drawn with cursor moves, plain text; `bench/corpus.cpp`) "
        "to the emulator (`Emulator`, `screen/emulator.h`, on a video buffer of its own with "
        "`Init(25)`, no door) one byte at a time, as `EmulateChar` feeds it, and in texts of 12 "
        "bytes, as `EmulateText` does for `SendString` (as `SendFile` sends), and the same bytes to libvterm's `vterm_input_write` on an "
        "80 x 25 screen with its screen layer (`vterm_obtain_screen`, `vterm_screen_reset`), 8-bit "
        "input. Repetitions run in random order; the medians are shown. The Avatar pictures are the "
        "colour and cursor pictures written with Avatar codes (22 1 a, 22 8 r c, 25 ch n); being "
        "shorter, they are compared by whole pictures drawn per second.\n"
        "2. `bench_harness` starts `bench_door` (`bench/bench_door.cpp`), which opens the door on a "
        "DOOR32.SYS whose handle 3 is an accepted loopback TCP socket (comm type 2, telnet), sends a "
        "1 MB ANSI picture with `SendFile` and ends; the harness, as the caller, reads until the "
        "connection closes. The reference is `cat` writing the same file to the same kind of socket. "
        "Both are timed from the start of the process to the last byte. The door runs a third time "
        "with `TALLOWICK_TERMINAL=utf8`: the caller is then painted from the sysop's window, and "
        "that time is set against the door's own to a BBS caller (`TALLOWICK_TERMINAL=bbs`, as in "
        "every other figure, since the harness answers no telnet question). The three take turns.\n"
        "3. ZUVODUD runs on a loopback socket; the harness answers the terminal probe and waits for "
        "\"Press [Enter] to continue.\", lets two seconds pass, then counts the processor time of "
        "every door (the scheduler's count in /proc/PID/schedstat; utime + stime agree within the "
        "clock tick) over the seconds shown: a minute, as an idle door wakes when the minutes on its "
        "status bar change, and a shorter window may hold no wake at all. Without a console the door "
        "runs in a session of its own with no terminal.\n"
        "4. `bench_door` runs `InputLine` with a field of 70 in a loop; the harness sends one key and "
        "waits for its echo on the socket, a new key each time; every 60 keys Enter starts a new "
        "field (not timed). 200 keys of warm-up are not counted. For a UTF-8 caller the echo is "
        "the paint of the changed cell, timed to its last byte (the cursor shown again).\n"
        "5. From fork to the first byte of ZUVODUD on the caller's socket, against fork to the end of "
        "`/bin/true`; medians of the runs, after three unrecorded ones. The door starts a second time "
        "in each run in a folder with a `tallowick.ini` of 200 lines (the sysop's settings, every text "
        "in UTF-8 with escapes, sections for many nodes; `WriteConfig200` in `bench/harness.cpp`), "
        "which it reads and applies before its first byte.\n"
        "6. ZUVODUD with its console on a pseudo-terminal: VmHWM from /proc/PID/status at the first "
        "prompt, then Enter at every prompt to its end (it shows the ANSI picture on the way), and "
        "ru_maxrss from wait4.\n"
        "7. `bench_door` waits for a key, then sends the 1 MB picture of figure 2; the harness "
        "attaches 50 viewers to the door's node (each says hello and reads everything, in a thread "
        "of the harness) and one that never reads, waits until each reading one has its first screen, "
        "presses the key and times to the picture's last byte; the same door with no viewer is the "
        "reference. The two kinds of run come in pairs, in a random order with a random pause "
        "before each; medians. The door's processor time is counted from the key to its end "
        "(/proc/PID/schedstat before the key, wait4 after). Every door in these figures publishes "
        "its node, as every door does; the idle doors of figure 3 each as a node of its own.\n")
    notes_path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "NOTES.md")
    if os.path.exists(notes_path):
        with open(notes_path) as f:
            out.append(f.read())
    with open(doc_path, "w") as f:
        f.write("\n".join(out).rstrip() + "\n")


if __name__ == "__main__":
    main()
