#!/usr/bin/python3
"""Balance report: how far the autoplayer gets, and why it falls, on every screen shape.

Runs the headless game (`kettle --headless --autoplay`) for N seeds x device shapes x skill
levels in parallel on all cores, then writes DIR/index.html with its PNG plots: the distance
distribution per shape and skill, the survival curve (share of runs still alive at each metre)
with the score bands and the scenery changes marked, the deaths per gap width and rail type, and
how many runs see each scenery. Tables give the figures behind every plot.

  tools/balance/report.py --seeds 200 --runs 10 --devices 640x960,768x1024 \\
      --skills beginner,regular,expert --out /tmp/balance [--baseline OTHER_BUILD_DIR]

The page is a pure function of the arguments and the builds: it holds no timestamps and no
timings (those go to the terminal), so the same arguments write the same bytes.
"""

import argparse
import concurrent.futures
import html
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import matplotlib.ticker  # noqa: E402
import numpy as np  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

# What the game's tables are written in (Classes/Scenes/GameLayer: kBandTops, and the scenery
# changes of the run). Marked on the plots only; every figure comes from the runs themselves.
BAND_TOPS = (100, 200, 300, 400, 500)
SCENERY_STARTS = (0, 400, 700)  # metres at which scenery 1, 2, 3 takes over
DEVICE_PRESETS = ("640x960", "640x1136", "750x1334", "768x1024", "1080x1920")
SKILLS = ("beginner", "regular", "expert")


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--seeds", type=int, required=True, help="seeds per shape and skill (1..N)")
    p.add_argument("--runs", type=int, default=10, help="autoplayed runs per seed (one process each seed)")
    p.add_argument("--devices", default=",".join(DEVICE_PRESETS), help="comma-separated WxH frames")
    p.add_argument("--skills", default="regular", help="comma-separated: " + ", ".join(SKILLS))
    p.add_argument("--out", required=True, help="folder for index.html and its PNGs")
    p.add_argument("--kettle", default=os.path.join(ROOT, "build", "kettle"), help="the build to measure")
    p.add_argument("--baseline", help="a second build (its folder or its kettle) drawn next to the first")
    p.add_argument("--jobs", type=int, default=os.cpu_count() or 1, help="processes at once")
    a = p.parse_args(argv)
    if a.seeds < 1 or a.runs < 1 or a.jobs < 1:
        p.error("--seeds, --runs and --jobs want whole numbers >= 1")
    a.devices = [d.strip() for d in a.devices.split(",") if d.strip()]
    a.skills = [s.strip() for s in a.skills.split(",") if s.strip()]
    for d in a.devices:
        w, _, h = d.partition("x")
        if not (w.isdigit() and h.isdigit()):
            p.error("--devices wants WxH frames, not '%s'" % d)
    for s in a.skills:
        if s not in SKILLS:
            p.error("--skills wants some of %s, not '%s'" % (", ".join(SKILLS), s))
    a.builds = [("build", executable(a.kettle, p))]
    if a.baseline:
        a.builds.append(("baseline", executable(a.baseline, p)))
    return a


def executable(path, parser):
    exe = os.path.join(path, "kettle") if os.path.isdir(path) else path
    if not (os.path.isfile(exe) and os.access(exe, os.X_OK)):
        parser.error("no kettle executable at %s" % exe)
    return os.path.abspath(exe)


# ---- running ---------------------------------------------------------------------------------

def run_one(job):
    """One kettle process: `runs` autoplayed runs of one seed. Answers (job, runs' details, error)."""
    build, exe, device, skill, seed, runs = job
    work = tempfile.mkdtemp(prefix="kettle-balance-")
    try:
        detail = os.path.join(work, "runs.jsonl")
        cmd = [exe, "--headless", "--autoplay", "--runs", str(runs), "--seed", str(seed),
               "--device", device, "--skill", skill, "--writable-dir", work, "--detail", detail]
        proc = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        # A run that never ends (a player too good for the shape) uses up the session's frames:
        # kettle then says how many runs finished and exits 1. Those runs still count, and the
        # rest are reported as unfinished.
        unfinished_ok = proc.returncode == 1 and "the autoplayer finished" in proc.stderr
        if proc.returncode != 0 and not unfinished_ok:
            return job, None, "%s exited %d" % (" ".join(cmd), proc.returncode)
        lines = [l for l in proc.stdout.splitlines() if l.startswith("{")]
        summary = json.loads(lines[-1]) if lines else {}
        with open(detail) as f:
            rows = [json.loads(l) for l in f if l.strip()]
        # The detail lines and the report line must tell the same story.
        if [r["distance"] for r in rows] != summary.get("scores"):
            return job, None, "%s: detail and scores disagree" % " ".join(cmd)
        return job, (rows, runs - len(rows)), None
    finally:
        shutil.rmtree(work, ignore_errors=True)


def run_all(args):
    jobs = [(b, exe, d, s, seed, args.runs)
            for b, exe in args.builds for d in args.devices for s in args.skills
            for seed in range(1, args.seeds + 1)]
    results = {}
    started = time.monotonic()
    done = 0
    errors = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        futures = [pool.submit(run_one, j) for j in jobs]
        for future in concurrent.futures.as_completed(futures):
            job, rows, error = future.result()
            done += 1
            if error:
                errors.append(error)
            else:
                build, _, device, skill, seed, _ = job
                results[(build, device, skill, seed)] = rows
            progress(done, len(jobs), started)
    sys.stderr.write("\n")
    if errors:
        for e in errors[:5]:
            sys.stderr.write("report: %s\n" % e)
        sys.exit("report: %d of %d runs of kettle failed" % (len(errors), len(jobs)))
    return results, time.monotonic() - started


def progress(done, total, started):
    if not sys.stderr.isatty() and done != total and done % max(1, total // 20):
        return
    width = 40
    filled = int(width * done / total)
    elapsed = time.monotonic() - started
    eta = elapsed / done * (total - done) if done else 0
    sys.stderr.write("\r[%s%s] %d/%d processes, %.1f s, about %.0f s to go " %
                     ("#" * filled, "." * (width - filled), done, total, elapsed, eta))
    sys.stderr.flush()


# ---- figures ---------------------------------------------------------------------------------

def unfinished(results, key, args):
    """Runs of (build, device, skill) that were still going when their session's frames ran out."""
    return sum(results[key + (seed,)][1] for seed in range(1, args.seeds + 1))


def group(results, args):
    """{(build, device, skill): [run rows in seed order]}"""
    out = {}
    for b, _ in args.builds:
        for d in args.devices:
            for s in args.skills:
                rows = []
                for seed in range(1, args.seeds + 1):
                    rows.extend(results[(b, d, s, seed)][0])
                out[(b, d, s)] = rows
    return out


def percentile(values, q):
    return float(np.percentile(np.asarray(values, dtype=float), q)) if values else 0.0


def summarise(rows):
    dist = [r["distance"] for r in rows]
    n = len(dist)

    def share(pred):
        return sum(1 for x in dist if pred(x)) / n if n else 0.0

    return {
        "runs": n,
        "median": percentile(dist, 50),
        "p90": percentile(dist, 90),
        "mean": float(np.mean(dist)) if n else 0.0,
        "max": max(dist) if n else 0,
        "gap_deaths": sum(1 for r in rows if r["cause"] == "gap"),
        "fall_deaths": sum(1 for r in rows if r["cause"] == "fall"),
        "alive": [share(lambda x, m=m: x >= m) for m in BAND_TOPS],
        "scenery": [share(lambda x, m=m: x >= m) for m in SCENERY_STARTS],
    }


def death_table(rows):
    """{(gap width, rail type, cause): deaths}"""
    t = {}
    for r in rows:
        if r["cause"] == "none":
            continue
        key = (round(float(r["gap"]), 1), int(r["rail_type"]), r["cause"])
        t[key] = t.get(key, 0) + 1
    return t


def survival(rows, top):
    dist = np.sort(np.asarray([r["distance"] for r in rows], dtype=float))
    metres = np.arange(0, top + 1)
    alive = 1.0 - np.searchsorted(dist, metres, side="left") / max(1, len(dist))
    return metres, alive


# ---- plots -----------------------------------------------------------------------------------

COLOURS = ("#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e", "#8c564b", "#17becf")


def save(fig, out, name):
    path = os.path.join(out, name)
    fig.savefig(path, dpi=90, metadata={"Software": None})
    plt.close(fig)
    return name


def plot_distance(groups, args, out):
    fig, axes = plt.subplots(1, len(args.skills), figsize=(4.5 * len(args.skills), 4), squeeze=False)
    builds = [b for b, _ in args.builds]
    for ax, skill in zip(axes[0], args.skills):
        data, pos, colours = [], [], []
        for i, d in enumerate(args.devices):
            for j, b in enumerate(builds):
                data.append([max(1, r["distance"]) for r in groups[(b, d, skill)]])
                pos.append(i * (len(builds) + 1) + j)
                colours.append(COLOURS[i % len(COLOURS)] if b == "build" else "#bbbbbb")
        parts = ax.boxplot(data, positions=pos, widths=0.8, patch_artist=True, whis=(10, 90), showfliers=False)
        for patch, c in zip(parts["boxes"], colours):
            patch.set_facecolor(c)
            patch.set_alpha(0.7)
        ax.set_yscale("log")
        ticks = [t for t in (10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000, 100000)]
        ax.set_yticks(ticks)
        ax.yaxis.set_major_formatter(matplotlib.ticker.FuncFormatter(lambda v, _: "%d" % v))
        ax.yaxis.set_minor_formatter(matplotlib.ticker.NullFormatter())
        lo = min(min(d) for d in data)
        hi = max(max(d) for d in data)
        ax.set_ylim(max(1, lo * 0.8), hi * 1.25)
        ax.set_xticks([i * (len(builds) + 1) + (len(builds) - 1) / 2 for i in range(len(args.devices))])
        ax.set_xticklabels(args.devices, rotation=30, fontsize=8)
        ax.set_title("%s: distance (m), box 25-75 %%, whiskers 10-90 %%" % skill, fontsize=9)
        for top in BAND_TOPS:
            ax.axhline(top, color="#dddddd", lw=0.6, zorder=0)
    if len(builds) > 1:
        axes[0][0].text(0.01, 0.99, "grey: baseline", transform=axes[0][0].transAxes, va="top", fontsize=8)
    fig.tight_layout()
    return save(fig, out, "distance.png")


def plot_survival(groups, args, out):
    top = int(max(600, min(2000, max(percentile([r["distance"] for r in rows], 95)
                                     for rows in groups.values()))))
    fig, axes = plt.subplots(1, len(args.skills), figsize=(4.5 * len(args.skills), 4), squeeze=False)
    for ax, skill in zip(axes[0], args.skills):
        for i, d in enumerate(args.devices):
            for b, _ in args.builds:
                m, alive = survival(groups[(b, d, skill)], top)
                ax.step(m, alive, where="post", color=COLOURS[i % len(COLOURS)],
                        ls="-" if b == "build" else "--", lw=1.2,
                        label=d if b == "build" else None)
        for t in BAND_TOPS:
            ax.axvline(t, color="#999999", lw=0.6, ls=":")
        for s in SCENERY_STARTS[1:]:
            ax.axvline(s, color="#cc6600", lw=1.0, ls="--")
        ax.set_xlim(0, top)
        ax.set_ylim(0, 1.02)
        ax.set_xlabel("metres (dotted: score bands; orange: scenery changes)", fontsize=8)
        ax.set_title("%s: share of runs still alive" % skill, fontsize=9)
        ax.legend(fontsize=7)
    if len(args.builds) > 1:
        axes[0][0].text(0.99, 0.99, "dashed: baseline", transform=axes[0][0].transAxes, ha="right",
                        va="top", fontsize=8)
    fig.tight_layout()
    return save(fig, out, "survival.png")


def plot_deaths(groups, args, out):
    fig, axes = plt.subplots(1, len(args.skills), figsize=(4.5 * len(args.skills), 4), squeeze=False)
    for ax, skill in zip(axes[0], args.skills):
        table = {}
        for d in args.devices:
            for k, v in death_table(groups[("build", d, skill)]).items():
                key = (k[0], k[1])
                table[key] = table.get(key, 0) + v
        gaps = sorted({k[0] for k in table})
        types = sorted({k[1] for k in table})
        x = np.arange(len(gaps))
        bottom = np.zeros(len(gaps))
        for i, t in enumerate(types):
            h = np.array([table.get((g, t), 0) for g in gaps], dtype=float)
            ax.bar(x, h, bottom=bottom, color=COLOURS[i % len(COLOURS)], label="rail type %d" % t)
            bottom += h
        ax.set_xticks(x)
        ax.set_xticklabels(["%.1f" % g for g in gaps], fontsize=8)
        ax.set_xlabel("gap width (points along the slope)", fontsize=8)
        ax.set_title("%s: deaths per gap width and rail type" % skill, fontsize=9)
        ax.legend(fontsize=7)
    fig.tight_layout()
    return save(fig, out, "deaths.png")


def plot_scenery(groups, args, out):
    fig, ax = plt.subplots(figsize=(max(5, 1.6 * len(args.devices) * len(args.skills)), 3.6))
    labels = ["%s\n%s" % (d, s) for s in args.skills for d in args.devices]
    x = np.arange(len(labels))
    w = 0.8 / (3 * len(args.builds))
    for bi, (b, _) in enumerate(args.builds):
        for k in range(3):
            h = [summarise(groups[(b, d, s)])["scenery"][k] for s in args.skills for d in args.devices]
            ax.bar(x + (bi * 3 + k) * w - 0.4 + w / 2, h, w, color=COLOURS[k], alpha=1.0 if b == "build" else 0.4,
                   label=("scenery %d" % (k + 1)) + ("" if b == "build" else " (baseline)"))
    ax.set_xticks(x)
    ax.set_xticklabels(labels, fontsize=7)
    ax.set_ylim(0, 1.05)
    ax.set_title("share of runs that see each scenery", fontsize=9)
    ax.legend(fontsize=7, ncol=2, loc="upper left", bbox_to_anchor=(1.0, 1.0))
    fig.tight_layout()
    return save(fig, out, "scenery.png")


# ---- page ------------------------------------------------------------------------------------

def fmt(v):
    return "%.1f" % v if isinstance(v, float) else str(v)


def table_html(cls, head, rows):
    out = ['<table class="%s">' % cls, "<tr>" + "".join("<th>%s</th>" % html.escape(h) for h in head) + "</tr>"]
    for r in rows:
        out.append("<tr>" + "".join("<td>%s</td>" % html.escape(fmt(c)) for c in r) + "</tr>")
    out.append("</table>")
    return "\n".join(out)


def write_page(groups, results, args, out, images):
    summary_head = ["build", "device", "skill", "runs", "unfinished", "median m", "p90 m", "mean m", "max m",
                    "gap deaths", "fall deaths"] + ["alive at %d m %%" % t for t in BAND_TOPS] + \
                   ["see scenery %d %%" % (k + 1) for k in range(3)]
    summary_rows = []
    death_rows = []
    for (b, d, s), rows in sorted(groups.items(), key=lambda kv: (kv[0][0] != "build",) + kv[0]):
        f = summarise(rows)
        summary_rows.append([b, d, s, f["runs"], unfinished(results, (b, d, s), args), f["median"], f["p90"],
                             f["mean"], f["max"],
                             f["gap_deaths"], f["fall_deaths"]] + [100 * a for a in f["alive"]] +
                            [100 * a for a in f["scenery"]])
        for (g, t, c), n in sorted(death_table(rows).items()):
            death_rows.append([b, d, s, g, t, c, n])
    builds = ", ".join("%s = %s" % (b, os.path.relpath(exe, ROOT) if exe.startswith(ROOT) else exe)
                       for b, exe in args.builds)
    page = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>KettleRockGlide balance report</title>
<style>
body {{ font-family: sans-serif; margin: 1.5em; color: #222; }}
table {{ border-collapse: collapse; margin: 0.5em 0 1.5em; font-size: 13px; }}
th, td {{ border: 1px solid #ccc; padding: 2px 6px; text-align: right; }}
th {{ background: #f0f0f0; }}
img {{ max-width: 100%; }}
</style></head><body>
<h1>Balance report</h1>
<p>Autoplayed runs: {seeds} seeds &times; {runs} runs per seed, on {devices}; skills {skills}.
A run still going when its session's frames ran out (30 minutes of play per run asked for) is counted
as unfinished and left out of the figures.
Builds: {builds}. Seeds are 1..{seeds}; the same arguments give the same page.</p>
<h2>Distance per shape and skill</h2>
<img src="{img[0]}" alt="distance distribution">
<h2>Survival</h2>
<img src="{img[1]}" alt="survival curves">
<h2>Deaths per gap width and rail type</h2>
<img src="{img[2]}" alt="deaths per gap width and rail type">
<h2>Sceneries seen</h2>
<img src="{img[3]}" alt="sceneries seen">
<h2>Figures</h2>
{summary}
<h2>Deaths</h2>
{deaths}
</body></html>
""".format(seeds=args.seeds, runs=args.runs, devices=html.escape(", ".join(args.devices)),
           skills=html.escape(", ".join(args.skills)), builds=html.escape(builds), img=images,
           summary=table_html("summary", summary_head, summary_rows),
           deaths=table_html("deaths", ["build", "device", "skill", "gap", "rail type", "cause", "deaths"],
                             death_rows))
    with open(os.path.join(out, "index.html"), "w") as f:
        f.write(page)


def main(argv):
    args = parse_args(argv)
    os.makedirs(args.out, exist_ok=True)
    results, seconds = run_all(args)
    groups = group(results, args)
    images = [plot_distance(groups, args, args.out), plot_survival(groups, args, args.out),
              plot_deaths(groups, args, args.out), plot_scenery(groups, args, args.out)]
    write_page(groups, results, args, args.out, images)
    total = sum(len(r) for r in groups.values())
    sys.stderr.write("report: %d runs in %.1f s -> %s\n" % (total, seconds, os.path.join(args.out, "index.html")))
    for (b, d, s), rows in sorted(groups.items()):
        f = summarise(rows)
        sys.stderr.write("  %-8s %-9s %-8s median %7.1f m  p90 %7.1f m\n" % (b, d, s, f["median"], f["p90"]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
