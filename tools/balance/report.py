#!/usr/bin/python3
"""Balance report: how far the autoplayer gets, how long it plays, and why it falls, on every
screen shape, with the uncertainty of every figure.

Runs the headless game (`kettle --headless --autoplay`) for N seeds x device shapes x skill
levels, on local processes or on a Dask cluster, then writes DIR/index.html with its PNG plots.

  tools/balance/report.py --seeds 200 --runs 10 --skills beginner,regular,expert --out /tmp/balance \\
      [--baseline OTHER_BUILD_DIR] [--variant slow=slow.tuning ...] [--scheduler tcp://HOST:8786]

Statistics. A run still going when its session's frames run out is not dropped: it is cut short
(right-censored) at the distance it had reached, and every distance and time figure comes from the
Kaplan-Meier estimate of survival, which counts it as alive up to there. Medians and percentiles
are read off that curve, with 95 % intervals (Greenwood's variance on the log-log scale, the
interval of a median where the curve's interval crosses one half); shares carry the same
interval. A figure whose curve never falls to the level asked for is shown as a lower bound
("> X"). Two builds (or a variant and its build) are compared shape group by shape group with the
log-rank test, and a difference is marked only when its p-value, adjusted for the number of
comparisons on the page (Holm), is below 0.05.

The page is a pure function of the arguments, the builds and the tuning files: it holds no
timestamps and no timings (those go to the terminal), so the same arguments write the same bytes,
whether the runs ran here or on a cluster.
"""

import argparse
import concurrent.futures
import html
import json
import math
import os
import re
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

# What the game's default tables are written in (Classes/Utils/Tuning: the score bands, and the
# scenery changes of the run). Marked on the plots only; every figure comes from the runs.
BAND_TOPS = (100, 200, 300, 400, 500)
SCENERY_STARTS = (0, 400, 700)  # metres at which scenery 1, 2, 3 takes over
DEVICE_PRESETS = ("640x960", "768x1024", "640x1136", "750x1334", "1080x1920", "720x1600", "1080x2400")
SKILLS = ("beginner", "regular", "expert")
FRAMES_PER_SECOND = 60
# Named screen shapes, height over width; a device within 1.5 % of one is grouped under it.
ASPECTS = (("4:3", 4 / 3), ("3:2", 3 / 2), ("16:9", 16 / 9), ("18:9", 2.0), ("19.5:9", 19.5 / 9),
           ("20:9", 20 / 9), ("21:9", 21 / 9))
Z95 = 1.959963984540054
ALPHA = 0.05
NAME_RE = re.compile(r"^[a-z0-9][a-z0-9_-]{0,31}$")


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--seeds", type=int, required=True, help="seeds per shape and skill (1..N)")
    p.add_argument("--runs", type=int, default=10, help="autoplayed runs per seed (one process each seed)")
    p.add_argument("--devices", default=",".join(DEVICE_PRESETS), help="comma-separated WxH frames")
    p.add_argument("--skills", default="regular", help="comma-separated: " + ", ".join(SKILLS))
    p.add_argument("--out", required=True, help="folder for index.html and its PNGs")
    p.add_argument("--kettle", default=os.path.join(ROOT, "build", "kettle"), help="the build to measure")
    p.add_argument("--baseline", help="a second build (its folder or its kettle) drawn next to the first")
    p.add_argument("--variant", action="append", default=[], metavar="NAME=FILE",
                   help="the build under a tuning file (kettle --tuning FILE), drawn beside it; repeatable")
    p.add_argument("--budget-minutes", type=float, default=30.0,
                   help="minutes of play a session may take for each run asked for (default 30)")
    p.add_argument("--jobs", type=int, default=os.cpu_count() or 1, help="local processes at once")
    p.add_argument("--scheduler", help="a Dask scheduler (tcp://HOST:8786) whose workers have the builds "
                   "at the same paths; without it the runs go to local processes")
    a = p.parse_args(argv)
    if a.seeds < 1 or a.runs < 1 or a.jobs < 1:
        p.error("--seeds, --runs and --jobs want whole numbers >= 1")
    if not (0 < a.budget_minutes <= 24 * 60) or not math.isfinite(a.budget_minutes):
        p.error("--budget-minutes wants a number of minutes above 0 and at most a day")
    a.frames = int(round(a.budget_minutes * 60 * FRAMES_PER_SECOND)) * a.runs
    a.devices = [d.strip() for d in a.devices.split(",") if d.strip()]
    a.skills = [s.strip() for s in a.skills.split(",") if s.strip()]
    if not a.devices or not a.skills:
        p.error("--devices and --skills want at least one value each")
    for d in a.devices:
        w, _, h = d.partition("x")
        if not (w.isdigit() and h.isdigit() and int(w) > 0 and int(h) > 0):
            p.error("--devices wants WxH frames, not '%s'" % d)
    if len(set(a.devices)) != len(a.devices) or len(set(a.skills)) != len(a.skills):
        p.error("--devices and --skills name each value once")
    for s in a.skills:
        if s not in SKILLS:
            p.error("--skills wants some of %s, not '%s'" % (", ".join(SKILLS), s))
    main_exe = executable(a.kettle, p)
    # Each entry: (name, kettle, tuning file or None, the tuning file's text for the page).
    a.builds = [("build", main_exe, None, None)]
    if a.baseline:
        a.builds.append(("baseline", executable(a.baseline, p), None, None))
    for v in a.variant:
        name, eq, path = v.partition("=")
        if not eq or not NAME_RE.match(name) or name in ("build", "baseline"):
            p.error("--variant wants NAME=FILE with a short lower-case NAME other than build and baseline, "
                    "not '%s'" % v)
        if name in [b[0] for b in a.builds]:
            p.error("--variant %s is given twice" % name)
        path = os.path.abspath(path)
        message = check_tuning(main_exe, path)
        if message:
            p.error("--variant %s: %s" % (name, message))
        with open(path, encoding="utf-8", errors="replace") as f:
            a.builds.append((name, main_exe, path, f.read()))
    return a


def executable(path, parser):
    exe = os.path.join(path, "kettle") if os.path.isdir(path) else path
    if not (os.path.isfile(exe) and os.access(exe, os.X_OK)):
        parser.error("no kettle executable at %s" % exe)
    return os.path.abspath(exe)


def check_tuning(exe, path):
    """kettle's own word on a tuning file, before any run uses it: None when it takes it."""
    with tempfile.TemporaryDirectory(prefix="kettle-tuning-") as work:
        proc = subprocess.run([exe, "--headless", "--frames", "0", "--tuning", path, "--writable-dir", work],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if proc.returncode == 2:
        lines = [l for l in proc.stderr.splitlines() if l.startswith("kettle: ")]
        return lines[0][len("kettle: "):] if lines else "refused by kettle"
    return None


# ---- running ---------------------------------------------------------------------------------

def run_one(job):
    """One kettle process: `runs` autoplayed runs of one seed. Answers (job, outcome, error), the
    outcome being (finished runs' details, the run cut short or None, runs never started).

    Self-contained, so that a Dask worker can run it from the pickled function alone."""
    import json as _json
    import os as _os
    import shutil as _shutil
    import subprocess as _subprocess
    import tempfile as _tempfile

    build, exe, tuning, device, skill, seed, runs, frames = job
    work = _tempfile.mkdtemp(prefix="kettle-balance-")
    try:
        detail = _os.path.join(work, "runs.jsonl")
        cmd = [exe, "--headless", "--autoplay", "--runs", str(runs), "--seed", str(seed), "--device", device,
               "--skill", skill, "--frames", str(frames), "--writable-dir", work, "--detail", detail]
        if tuning:
            cmd += ["--tuning", tuning]
        proc = _subprocess.run(cmd, stdout=_subprocess.PIPE, stderr=_subprocess.PIPE, text=True)
        # A session whose frames ran out before its runs did says how many finished and exits 1.
        # Those runs still count, and the one under way is cut short where it was.
        short = proc.returncode == 1 and "the autoplayer finished" in proc.stderr
        if proc.returncode != 0 and not short:
            said = [l for l in proc.stderr.splitlines() if l.startswith("kettle: ")]
            return job, None, "%s exited %d%s" % (" ".join(cmd), proc.returncode,
                                                   (": " + said[0]) if said else "")
        lines = [l for l in proc.stdout.splitlines() if l.startswith("{")]
        summary = _json.loads(lines[-1]) if lines else {}
        with open(detail) as f:
            rows = [_json.loads(l) for l in f if l.strip()]
        # The detail lines and the report line must tell the same story.
        if [r["distance"] for r in rows] != summary.get("scores"):
            return job, None, "%s: detail and scores disagree" % " ".join(cmd)
        cut = summary.get("unfinished")
        never = runs - len(rows) - (1 if cut else 0)
        return job, (rows, cut, max(0, never)), None
    finally:
        _shutil.rmtree(work, ignore_errors=True)


def jobs_of(args):
    return [(name, exe, tuning, d, s, seed, args.runs, args.frames)
            for name, exe, tuning, _ in args.builds for d in args.devices for s in args.skills
            for seed in range(1, args.seeds + 1)]


def run_local(args, jobs, collect):
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for future in concurrent.futures.as_completed([pool.submit(run_one, j) for j in jobs]):
            collect(*future.result())


def run_cluster(args, jobs, collect):
    from distributed import Client, as_completed
    client = Client(args.scheduler, timeout=60)
    try:
        # Every job is a different session, never to be taken from another's cache.
        futures = client.map(run_one, jobs, pure=False)
        for future in as_completed(futures):
            collect(*future.result())
    finally:
        client.close()


def run_all(args):
    jobs = jobs_of(args)
    results, errors = {}, []
    started = time.monotonic()

    def collect(job, outcome, error):
        if error:
            errors.append(error)
        else:
            results[(job[0], job[3], job[4], job[5])] = outcome
        progress(len(results) + len(errors), len(jobs), started)

    (run_cluster if args.scheduler else run_local)(args, jobs, collect)
    sys.stderr.write("\n")
    if errors:
        for e in sorted(errors)[:5]:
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


# ---- survival statistics -----------------------------------------------------------------------

class Survival:
    """Kaplan-Meier estimate from times (metres or seconds) and events (1 death, 0 cut short).

    At a time where deaths and cuts tie, the deaths come first: a run cut at 300 m was at risk at
    300 m. S(t) is the share still alive just after t; alive_at(t) the share that reached t."""

    def __init__(self, times, events):
        t = np.asarray(times, dtype=float)
        e = np.asarray(events, dtype=int)
        self.n = len(t)
        self.deaths = int(e.sum())
        self.cut = self.n - self.deaths
        self.max_time = float(t.max()) if self.n else 0.0
        dt = np.unique(t[e == 1])
        at_risk = np.array([np.sum(t >= x) for x in dt], dtype=float)
        died = np.array([np.sum((t == x) & (e == 1)) for x in dt], dtype=float)
        self.times = dt
        with np.errstate(divide="ignore", invalid="ignore"):
            self.surv = np.cumprod(1.0 - died / at_risk) if len(dt) else np.array([])
            terms = np.where(at_risk > died, died / (at_risk * (at_risk - died)), np.inf)
        self.var_sum = np.cumsum(terms) if len(dt) else np.array([])
        self.lo, self.hi = self._interval()

    def _interval(self):
        """Pointwise 95 % interval on the log-log scale."""
        lo = np.zeros(len(self.surv))
        hi = np.ones(len(self.surv))
        for i, (s, v) in enumerate(zip(self.surv, self.var_sum)):
            if s <= 0.0:
                lo[i] = hi[i] = 0.0
            elif s >= 1.0:
                lo[i] = hi[i] = 1.0
            elif not math.isfinite(v):
                lo[i], hi[i] = 0.0, 1.0
            else:
                se = math.sqrt(v) / abs(math.log(s))
                lo[i] = s ** math.exp(Z95 * se)
                hi[i] = s ** math.exp(-Z95 * se)
        return lo, hi

    def alive_at(self, x):
        """Share (with its interval) of runs that reached x: S just before x."""
        k = int(np.searchsorted(self.times, x, side="left"))
        if k == 0:
            return 1.0, 1.0, 1.0
        return float(self.surv[k - 1]), float(self.lo[k - 1]), float(self.hi[k - 1])

    def _first_at_or_below(self, curve, level):
        below = np.nonzero(curve <= level + 1e-12)[0]
        return float(self.times[below[0]]) if len(below) else None

    def quantile(self, q):
        """The time by which a share q of the runs had died: (estimate, low, high); None where the
        curve (or its interval) never falls that far."""
        level = 1.0 - q
        return (self._first_at_or_below(self.surv, level), self._first_at_or_below(self.lo, level),
                self._first_at_or_below(self.hi, level))

    def curve(self, top):
        """Step curve from 0 to the last run seen (or top), for plotting: the estimate says
        nothing beyond the longest run."""
        end = min(top, max(self.max_time, float(self.times[-1]) if len(self.times) else 0.0))
        xs = np.concatenate([[0.0], np.minimum(self.times, top), [end]])
        ys = np.concatenate([[1.0], self.surv, [self.surv[-1] if len(self.surv) else 1.0]])
        return xs, ys


def logrank(a_times, a_events, b_times, b_events):
    """Log-rank chi-square (1 degree of freedom), its p-value, and whether group a dies later than
    expected (observed deaths below expected)."""
    t = np.concatenate([np.asarray(a_times, float), np.asarray(b_times, float)])
    e = np.concatenate([np.asarray(a_events, int), np.asarray(b_events, int)])
    g = np.concatenate([np.zeros(len(a_times), int), np.ones(len(b_times), int)])
    observed = expected = variance = 0.0
    for x in np.unique(t[e == 1]):
        risk = t >= x
        n = float(risk.sum())
        n_a = float((risk & (g == 0)).sum())
        d = float(((t == x) & (e == 1)).sum())
        d_a = float(((t == x) & (e == 1) & (g == 0)).sum())
        observed += d_a
        expected += d * n_a / n
        if n > 1:
            variance += d * (n_a / n) * (1 - n_a / n) * (n - d) / (n - 1)
    if variance <= 0:
        return 0.0, 1.0, False
    chi2 = (observed - expected) ** 2 / variance
    return chi2, math.erfc(math.sqrt(chi2 / 2)), observed < expected


def holm(pvalues):
    """Holm's step-down adjustment, in the order given."""
    order = sorted(range(len(pvalues)), key=lambda i: (pvalues[i], i))
    adjusted = [1.0] * len(pvalues)
    running = 0.0
    for rank, i in enumerate(order):
        running = max(running, min(1.0, (len(pvalues) - rank) * pvalues[i]))
        adjusted[i] = running
    return adjusted


def wilson(k, n):
    """A share k / n with its 95 % Wilson interval."""
    if n == 0:
        return 0.0, 0.0, 1.0
    p = k / n
    centre = (p + Z95 * Z95 / (2 * n)) / (1 + Z95 * Z95 / n)
    half = Z95 * math.sqrt(p * (1 - p) / n + Z95 * Z95 / (4 * n * n)) / (1 + Z95 * Z95 / n)
    return p, max(0.0, centre - half), min(1.0, centre + half)


# ---- grouping --------------------------------------------------------------------------------

def aspect_of(device):
    w, _, h = device.partition("x")
    ratio = int(h) / int(w)
    name, value = min(ASPECTS, key=lambda a: abs(a[1] - ratio))
    if abs(value - ratio) / value <= 0.015:
        return name
    g = math.gcd(int(w), int(h))
    return "%d:%d" % (int(h) // g, int(w) // g)


def aspect_order(args):
    """The shape groups of the devices asked for, from the squarest to the tallest."""
    seen = {}
    for d in args.devices:
        w, _, h = d.partition("x")
        a = aspect_of(d)
        seen[a] = min(seen.get(a, 99.0), int(h) / int(w))
    return sorted(seen, key=lambda a: (seen[a], a))


class Cell:
    """The runs of one build on one set of devices and one skill, as survival data."""

    def __init__(self, finished, cuts, never):
        self.finished = finished
        self.never = never
        died_cut = [c for c in cuts if c.get("died")]
        alive_cut = [c for c in cuts if not c.get("died")]
        self.cut = len(alive_cut)
        metres = [r["distance"] for r in finished] + [c["distance"] for c in died_cut + alive_cut]
        seconds = [r["frames"] / FRAMES_PER_SECOND for r in finished] + \
                  [c["frames"] / FRAMES_PER_SECOND for c in died_cut + alive_cut]
        events = [1] * (len(finished) + len(died_cut)) + [0] * len(alive_cut)
        self.metres, self.seconds, self.events = metres, seconds, events
        self.km = Survival(metres, events)
        self.km_seconds = Survival(seconds, events)
        self.n = len(metres)


def cells(results, args):
    """{(build, device, skill): Cell} and {(build, aspect, skill): Cell} pooled over the devices."""
    by_device, by_aspect = {}, {}
    for b in [x[0] for x in args.builds]:
        for s in args.skills:
            pooled = {}
            for d in args.devices:
                finished, cuts, never = [], [], 0
                for seed in range(1, args.seeds + 1):
                    rows, cut, n = results[(b, d, s, seed)]
                    finished.extend(rows)
                    if cut:
                        cuts.append(cut)
                    never += n
                by_device[(b, d, s)] = Cell(finished, cuts, never)
                p = pooled.setdefault(aspect_of(d), ([], [], [0]))
                p[0].extend(finished)
                p[1].extend(cuts)
                p[2][0] += never
            for a, (finished, cuts, never) in pooled.items():
                by_aspect[(b, a, s)] = Cell(finished, cuts, never[0])
    return by_device, by_aspect


def comparisons(by_aspect, args):
    """Each other build or variant against the build, per shape group and skill, with the
    log-rank test and Holm's adjustment over all of them."""
    rows = []
    for other in [x[0] for x in args.builds[1:]]:
        for a in aspect_order(args):
            for s in args.skills:
                mine, theirs = by_aspect[("build", a, s)], by_aspect[(other, a, s)]
                chi2, p, later = logrank(theirs.metres, theirs.events, mine.metres, mine.events)
                rows.append({"other": other, "aspect": a, "skill": s, "build": mine, "theirs": theirs,
                             "chi2": chi2, "p": p, "later": later})
    for r, adj in zip(rows, holm([r["p"] for r in rows])):
        r["p_adj"] = adj
        if adj >= ALPHA:
            r["verdict"] = "no difference beyond the noise"
        else:
            r["verdict"] = "%s goes further" % r["other"] if r["later"] else "%s falls sooner" % r["other"]
    return rows


# ---- text ------------------------------------------------------------------------------------

def fmt_value(v, digits=1):
    return "%.*f" % (digits, v)


def fmt_quantile(q, km, digits=1):
    """An estimate with its interval: '212.0 (180.0-260.0)'; '> 4000.0' where the curve never got
    there; an open end of the interval as '...'."""
    est, lo, hi = q
    if est is None:
        return "> %s" % fmt_value(km.max_time, digits)
    low = fmt_value(lo, digits) if lo is not None else "..."
    high = fmt_value(hi, digits) if hi is not None else "..."
    return "%s (%s-%s)" % (fmt_value(est, digits), low, high)


def fmt_share(s):
    return "%.1f (%.1f-%.1f)" % (100 * s[0], 100 * s[1], 100 * s[2])


def table_html(cls, head, rows):
    out = ['<table class="%s">' % cls, "<tr>" + "".join("<th>%s</th>" % html.escape(h) for h in head) + "</tr>"]
    for r in rows:
        out.append("<tr>" + "".join("<td>%s</td>" % html.escape(str(c)) for c in r) + "</tr>")
    out.append("</table>")
    return "\n".join(out)


SUMMARY_HEAD = (["build", "shape", "device", "skill", "runs", "deaths", "cut short", "not started",
                 "median m (95 %)", "p90 m (95 %)", "median s (95 %)"] +
                ["alive at %d m %% (95 %%)" % t for t in BAND_TOPS] +
                ["see scenery %d %%" % (k + 1) for k in range(1, 3)] +
                ["gap deaths", "fall deaths"])


def summary_row(build, shape, device, skill, c):
    gap = sum(1 for r in c.finished if r["cause"] == "gap")
    fall = sum(1 for r in c.finished if r["cause"] == "fall")
    return ([build, shape, device, skill, c.n, c.km.deaths, c.cut, c.never,
             fmt_quantile(c.km.quantile(0.5), c.km), fmt_quantile(c.km.quantile(0.9), c.km),
             fmt_quantile(c.km_seconds.quantile(0.5), c.km_seconds)] +
            [fmt_share(c.km.alive_at(t)) for t in BAND_TOPS] +
            ["%.1f" % (100 * c.km.alive_at(m)[0]) for m in SCENERY_STARTS[1:]] + [gap, fall])


def death_table(rows):
    """{(gap width, rail type, cause): deaths}"""
    t = {}
    for r in rows:
        if r["cause"] == "none":
            continue
        key = (round(float(r["gap"]), 1), int(r["rail_type"]), r["cause"])
        t[key] = t.get(key, 0) + 1
    return t


def rider_deaths(rows):
    counts = [0] * 5
    for r in rows:
        if 1 <= int(r["rider"]) <= 5:
            counts[int(r["rider"]) - 1] += 1
    return counts


# ---- plots -----------------------------------------------------------------------------------

COLOURS = ("#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e", "#8c564b", "#17becf")
STYLES = ("-", "--", ":", "-.")


def save(fig, out, name):
    path = os.path.join(out, name)
    fig.savefig(path, dpi=90, metadata={"Software": None})
    plt.close(fig)
    return name


def plot_medians(by_aspect, args, out):
    """The Kaplan-Meier median distance with its interval, per shape group, skill and build."""
    aspects = aspect_order(args)
    builds = [b[0] for b in args.builds]
    fig, axes = plt.subplots(1, len(args.skills), figsize=(5 * len(args.skills), 4.2), squeeze=False)
    for ax, skill in zip(axes[0], args.skills):
        top = 1.0
        for j, b in enumerate(builds):
            xs = np.arange(len(aspects)) + (j - (len(builds) - 1) / 2) * 0.8 / max(1, len(builds))
            label = b
            for x, a in zip(xs, aspects):
                c = by_aspect[(b, a, skill)]
                est, lo, hi = c.km.quantile(0.5)
                if est is None:
                    # Never fell to a half: the furthest distance seen is a floor under the median.
                    ax.plot([x], [max(1.0, c.km.max_time)], ls="", marker="^", color=COLOURS[j % len(COLOURS)],
                            label=label)
                    top = max(top, c.km.max_time)
                else:
                    low = lo if lo is not None else est
                    high = hi if hi is not None else c.km.max_time
                    ax.errorbar([x], [max(1.0, est)], yerr=[[max(0.0, est - low)], [max(0.0, high - est)]],
                                fmt="o", color=COLOURS[j % len(COLOURS)], capsize=3, label=label)
                    top = max(top, high)
                label = None
        ax.set_yscale("log")
        ax.yaxis.set_major_formatter(matplotlib.ticker.FuncFormatter(lambda v, _: "%d" % v))
        ax.yaxis.set_minor_formatter(matplotlib.ticker.NullFormatter())
        ax.set_ylim(5, top * 1.5)
        ax.set_xticks(np.arange(len(aspects)))
        ax.set_xticklabels(aspects, fontsize=9)
        ax.set_xlabel("screen shape (height : width)", fontsize=9)
        ax.set_ylabel("median distance, m", fontsize=9)
        ax.set_title("%s: median distance with 95 %% interval" % skill, fontsize=10)
        for t in BAND_TOPS:
            ax.axhline(t, color="#dddddd", lw=0.6, zorder=0)
        ax.legend(fontsize=8, loc="upper left")
    axes[0][0].text(0.99, 0.01, "triangle: more than half never fell (lower bound)", transform=axes[0][0].transAxes,
                    ha="right", va="bottom", fontsize=7)
    fig.tight_layout()
    return save(fig, out, "medians.png")


def plot_survival(by_aspect, args, out):
    aspects = aspect_order(args)
    builds = [b[0] for b in args.builds]
    tops = []
    for c in by_aspect.values():
        est = c.km.quantile(0.95)[0]
        tops.append(est if est is not None else c.km.max_time)
    top = float(max(600, min(2000, max(tops) if tops else 600)))
    fig, axes = plt.subplots(1, len(args.skills), figsize=(5 * len(args.skills), 4.2), squeeze=False)
    for ax, skill in zip(axes[0], args.skills):
        for i, a in enumerate(aspects):
            for j, b in enumerate(builds):
                xs, ys = by_aspect[(b, a, skill)].km.curve(top)
                ax.step(xs, ys, where="post", color=COLOURS[i % len(COLOURS)], ls=STYLES[j % len(STYLES)],
                        lw=1.3, label=a if j == 0 else None)
        for t in BAND_TOPS:
            ax.axvline(t, color="#999999", lw=0.6, ls=":")
        for s in SCENERY_STARTS[1:]:
            ax.axvline(s, color="#cc6600", lw=1.0, ls="--")
        ax.set_xlim(0, top)
        ax.set_ylim(0, 1.02)
        ax.set_xlabel("metres (dotted: score bands; orange: scenery changes)", fontsize=9)
        ax.set_ylabel("share of runs still going (Kaplan-Meier)", fontsize=9)
        ax.set_title("%s: survival by screen shape" % skill, fontsize=10)
        ax.legend(fontsize=8, title="shape", title_fontsize=8)
    if len(builds) > 1:
        key = ", ".join("%s %s" % (STYLES[j % len(STYLES)], b) for j, b in enumerate(builds))
        axes[0][0].text(0.99, 0.99, key, transform=axes[0][0].transAxes, ha="right", va="top", fontsize=8)
    fig.tight_layout()
    return save(fig, out, "survival.png")


def plot_deaths(by_aspect, args, out):
    fig, axes = plt.subplots(1, len(args.skills), figsize=(5 * len(args.skills), 4.2), squeeze=False)
    for ax, skill in zip(axes[0], args.skills):
        table = {}
        for a in aspect_order(args):
            for k, v in death_table(by_aspect[("build", a, skill)].finished).items():
                table[(k[0], k[1])] = table.get((k[0], k[1]), 0) + v
        gaps = sorted({k[0] for k in table})
        types = sorted({k[1] for k in table})
        x = np.arange(len(gaps))
        bottom = np.zeros(len(gaps))
        for i, t in enumerate(types):
            h = np.array([table.get((g, t), 0) for g in gaps], dtype=float)
            ax.bar(x, h, bottom=bottom, color=COLOURS[i % len(COLOURS)], label="rail type %d" % t)
            bottom += h
        ax.set_xticks(x)
        ax.set_xticklabels(["%.1f" % g for g in gaps], fontsize=8, rotation=45)
        ax.set_xlabel("gap width (points along the slope)", fontsize=9)
        ax.set_ylabel("deaths", fontsize=9)
        ax.set_title("%s: deaths per gap width and rail type" % skill, fontsize=10)
        if types:
            ax.legend(fontsize=8)
    fig.tight_layout()
    return save(fig, out, "deaths.png")


def plot_riders(by_aspect, args, out):
    fig, axes = plt.subplots(1, len(args.skills), figsize=(5 * len(args.skills), 3.8), squeeze=False)
    aspects = aspect_order(args)
    for ax, skill in zip(axes[0], args.skills):
        width = 0.8 / max(1, len(aspects))
        for i, a in enumerate(aspects):
            counts = rider_deaths(by_aspect[("build", a, skill)].finished)
            total = max(1, sum(counts))
            ax.bar(np.arange(5) + (i - (len(aspects) - 1) / 2) * width, [100.0 * c / total for c in counts],
                   width, color=COLOURS[i % len(COLOURS)], label=a)
        ax.set_xticks(np.arange(5))
        ax.set_xticklabels(["rider %d%s" % (k + 1, " (front)" if k == 0 else "") for k in range(5)], fontsize=8)
        ax.set_ylabel("% of deaths", fontsize=9)
        ax.set_title("%s: which rider falls first" % skill, fontsize=10)
        ax.legend(fontsize=8, title="shape", title_fontsize=8)
    fig.tight_layout()
    return save(fig, out, "riders.png")


def plot_scenery(by_aspect, args, out):
    labels, values = [], []
    for b in [x[0] for x in args.builds]:
        for s in args.skills:
            for a in aspect_order(args):
                km = by_aspect[(b, a, s)].km
                labels.append("%s, %s, %s" % (a, s, b))
                values.append([km.alive_at(m) for m in SCENERY_STARTS[1:]])
    fig, ax = plt.subplots(figsize=(8, 1.2 + 0.32 * len(labels)))
    y = np.arange(len(labels))
    for k in range(2):
        share = np.array([100 * v[k][0] for v in values])
        err = np.array([[100 * (v[k][0] - v[k][1]) for v in values], [100 * (v[k][2] - v[k][0]) for v in values]])
        ax.barh(y + (k - 0.5) * 0.4, share, 0.4, xerr=err, color=COLOURS[k + 1], capsize=2,
                label="reach scenery %d (%d m)" % (k + 2, SCENERY_STARTS[k + 1]))
    ax.set_yticks(y)
    ax.set_yticklabels(labels, fontsize=8)
    ax.invert_yaxis()
    ax.set_xlim(0, 100)
    ax.set_xlabel("% of runs (Kaplan-Meier, 95 % interval)", fontsize=9)
    ax.set_title("share of runs that see the later sceneries", fontsize=10)
    ax.legend(fontsize=8, loc="lower right")
    fig.tight_layout()
    return save(fig, out, "scenery.png")


# ---- page ------------------------------------------------------------------------------------

def write_page(by_device, by_aspect, args, out, images):
    builds = [b[0] for b in args.builds]
    aspects = aspect_order(args)
    aspect_rows, device_rows = [], []
    for b in builds:
        for a in aspects:
            for s in args.skills:
                aspect_rows.append(summary_row(b, a, "all", s, by_aspect[(b, a, s)]))
                for d in args.devices:
                    if aspect_of(d) == a:
                        device_rows.append(summary_row(b, a, d, s, by_device[(b, d, s)]))
    compare_rows = []
    for r in comparisons(by_aspect, args):
        mine, theirs = r["build"], r["theirs"]
        compare_rows.append([r["other"], r["aspect"], r["skill"], mine.n, theirs.n,
                             fmt_quantile(mine.km.quantile(0.5), mine.km),
                             fmt_quantile(theirs.km.quantile(0.5), theirs.km),
                             "%.2f" % r["chi2"], "%.4f" % r["p"], "%.4f" % r["p_adj"], r["verdict"]])
    rider_rows = []
    for b in builds:
        for a in aspects:
            for s in args.skills:
                counts = rider_deaths(by_aspect[(b, a, s)].finished)
                total = sum(counts)
                rider_rows.append([b, a, s, total] + ["%d (%.1f %%)" % (c, 100.0 * c / total if total else 0.0)
                                                      for c in counts])
    death_rows = []
    for b in builds:
        for d in args.devices:
            for s in args.skills:
                for (g, t, c), n in sorted(death_table(by_device[(b, d, s)].finished).items()):
                    death_rows.append([b, d, s, "%.1f" % g, t, c, n])
    cut_total = sum(c.cut for (b, _, _), c in by_device.items())
    run_total = sum(c.n for c in by_device.values())

    def where(exe):
        return os.path.relpath(exe, ROOT) if exe.startswith(ROOT + os.sep) else exe

    build_items = []
    for name, exe, tuning, text in args.builds:
        if tuning:
            build_items.append("<li>%s = %s with <code>--tuning %s</code>:<pre>%s</pre></li>" % (
                html.escape(name), html.escape(where(exe)), html.escape(where(tuning)), html.escape(text)))
        else:
            build_items.append("<li>%s = %s</li>" % (html.escape(name), html.escape(where(exe))))
    compare = ("<h2>Builds compared</h2>\n<p>Each build or variant against <b>build</b>, shape group by "
               "shape group: the log-rank test on the distance, p adjusted for the %d comparisons (Holm); a "
               "difference is named only below p = %.2f.</p>\n%s" % (
                   len(compare_rows), ALPHA,
                   table_html("compare", ["against build", "shape", "skill", "runs (build)", "runs (other)",
                                          "median m build", "median m other", "chi-square", "p", "p adjusted",
                                          "verdict"], compare_rows))) if compare_rows else ""
    page = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>KettleRockGlide balance report</title>
<style>
body {{ font-family: sans-serif; margin: 1.5em; color: #222; }}
table {{ border-collapse: collapse; margin: 0.5em 0 1.5em; font-size: 13px; }}
th, td {{ border: 1px solid #ccc; padding: 2px 6px; text-align: right; }}
th {{ background: #f0f0f0; }}
img {{ max-width: 100%; }}
pre {{ background: #f6f6f6; padding: 0.4em; }}
</style></head><body>
<h1>Balance report</h1>
<p>Autoplayed runs: {seeds} seeds &times; {runs} runs per seed, on {devices}; skills {skills}.
Each session may play {budget} minutes for each run asked for. <b>{cut} of {total} runs were cut
short</b> by that budget: they count as alive up to where they were (Kaplan-Meier), never as
missing. Runs never started (the budget spent by a run before them) are counted apart.
Medians, percentiles and shares carry 95 % intervals; a median shown as "&gt; X" was never reached
by the curve (more than half the runs outlived the longest distance seen). Seconds are seconds of
play, from the start tap to the first death. Seeds are 1..{seeds}; the same arguments give the same page.</p>
<ul>{builds}</ul>
<h2>Distance per screen shape and skill</h2>
<img src="{img[0]}" alt="median distance per shape and skill">
<h2>Survival</h2>
<img src="{img[1]}" alt="survival curves">
{compare}
<h2>Figures by screen shape</h2>
{aspect_table}
<h2>Figures by device</h2>
{device_table}
<h2>Which rider falls first</h2>
<img src="{img[2]}" alt="deaths per rider">
{rider_table}
<h2>Deaths per gap width and rail type</h2>
<img src="{img[3]}" alt="deaths per gap width and rail type">
<h2>Sceneries seen</h2>
<img src="{img[4]}" alt="sceneries seen">
<h2>Deaths</h2>
{deaths}
</body></html>
""".format(seeds=args.seeds, runs=args.runs, devices=html.escape(", ".join(args.devices)),
           skills=html.escape(", ".join(args.skills)), budget=fmt_value(args.budget_minutes, 2).rstrip("0").rstrip("."),
           cut=cut_total, total=run_total, builds="\n".join(build_items), img=images, compare=compare,
           aspect_table=table_html("aspects", SUMMARY_HEAD, aspect_rows),
           device_table=table_html("summary", SUMMARY_HEAD, device_rows),
           rider_table=table_html("riders", ["build", "shape", "skill", "deaths"] +
                                  ["rider %d" % (k + 1) for k in range(5)], rider_rows),
           deaths=table_html("deaths", ["build", "device", "skill", "gap", "rail type", "cause", "deaths"],
                             death_rows))
    with open(os.path.join(out, "index.html"), "w") as f:
        f.write(page)


def main(argv):
    args = parse_args(argv)
    os.makedirs(args.out, exist_ok=True)
    results, seconds = run_all(args)
    by_device, by_aspect = cells(results, args)
    images = [plot_medians(by_aspect, args, args.out), plot_survival(by_aspect, args, args.out),
              plot_riders(by_aspect, args, args.out), plot_deaths(by_aspect, args, args.out),
              plot_scenery(by_aspect, args, args.out)]
    write_page(by_device, by_aspect, args, args.out, images)
    total = sum(c.n for c in by_device.values())
    sys.stderr.write("report: %d runs in %.1f s%s -> %s\n" % (
        total, seconds, " on %s" % args.scheduler if args.scheduler else "", os.path.join(args.out, "index.html")))
    for (b, a, s), c in sorted(by_aspect.items()):
        sys.stderr.write("  %-10s %-7s %-8s median %s m  (%d runs, %d cut short)\n" % (
            b, a, s, fmt_quantile(c.km.quantile(0.5), c.km), c.n, c.cut))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
