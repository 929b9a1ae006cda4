#!/usr/bin/python3
"""The balance report on small batches: every file it promises is written, the figures in its
tables are the ones the runs themselves report (runs cut short by the budget counted as alive up
to where they were), a real difference between two builds is marked and no difference between
identical ones, and the same arguments write the same bytes, here or through a Dask cluster."""

import argparse
import html.parser
import json
import os
import statistics
import subprocess
import sys
import tempfile
import unittest

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
REPORT = os.path.join(HERE, "..", "..", "tools", "balance", "report.py")
KETTLE = None
DEVICES = ["640x960", "768x1024"]
SEEDS = 20


class Tables(html.parser.HTMLParser):
    """The rows of each <table class=...> and every <img src=...> of a page."""

    def __init__(self):
        super().__init__()
        self.tables, self.images = {}, []
        self._table = None
        self._row = None
        self._cell = None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "table":
            self._table = self.tables.setdefault(a.get("class"), [])
        elif tag == "tr" and self._table is not None:
            self._row = []
        elif tag in ("td", "th") and self._row is not None:
            self._cell = ""
        elif tag == "img":
            self.images.append(a["src"])

    def handle_data(self, data):
        if self._cell is not None:
            self._cell += data

    def handle_endtag(self, tag):
        if tag in ("td", "th") and self._row is not None:
            self._row.append(self._cell)
            self._cell = None
        elif tag == "tr" and self._table is not None:
            self._table.append(self._row)
            self._row = None
        elif tag == "table":
            self._table = None


def report(out, *extra, seeds=SEEDS, devices=DEVICES, skills="regular", runs=1):
    subprocess.run([sys.executable, REPORT, "--seeds", str(seeds), "--runs", str(runs), "--devices",
                    ",".join(devices), "--skills", skills, "--out", out, "--kettle", KETTLE] + list(extra),
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return read_page(out)


def read_page(out):
    with open(os.path.join(out, "index.html"), "rb") as f:
        page = f.read()
    t = Tables()
    t.feed(page.decode("utf-8"))
    return page, t


def rows_by_key(table, width=3):
    head = table[0]
    return head, {tuple(r[:width]): dict(zip(head, r)) for r in table[1:]}


def direct_runs(device, seeds, skill="regular", frames=None):
    """What kettle itself says about each seed's run, without the report in between: the
    finished runs' details and the runs cut short."""
    out, cut = [], []
    for seed in range(1, seeds + 1):
        with tempfile.TemporaryDirectory() as work:
            cmd = [KETTLE, "--headless", "--autoplay", "--runs", "1", "--seed", str(seed), "--device", device,
                   "--skill", skill, "--writable-dir", work]
            if frames:
                cmd += ["--frames", str(frames)]
            proc = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        j = json.loads([l for l in proc.stdout.splitlines() if l.startswith("{")][-1])
        out.extend(j["runs_detail"])
        assert [r["distance"] for r in j["runs_detail"]] == j["scores"]
        if j["unfinished"]:
            cut.append(j["unfinished"])
    return out, cut


def estimate(cell):
    """The estimate before its interval: '212.0 (180.0-260.0)' -> 212.0; '> 40.0' -> None."""
    return None if cell.startswith(">") else float(cell.split(" ")[0])


def files_of(out, tables):
    names = ["index.html"] + tables.images
    blobs = {}
    for n in names:
        with open(os.path.join(out, n), "rb") as f:
            blobs[n] = f.read()
    return blobs


class BalanceReport(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.first = os.path.join(cls.tmp.name, "a")
        cls.page, cls.tables = report(cls.first)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_page_and_every_plot_are_written(self):
        self.assertEqual(len(self.tables.images), 5)
        for src in self.tables.images:
            with open(os.path.join(self.first, src), "rb") as f:
                self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n", src)

    def test_figures_match_the_runs_json(self):
        # Nothing is cut short at the default budget, so the Kaplan-Meier figures are the plain
        # order statistics: the median is the distance half the runs did not pass.
        _, rows = rows_by_key(self.tables.tables["summary"], width=4)
        for device in DEVICES:
            runs, cut = direct_runs(device, SEEDS)
            self.assertEqual(cut, [])
            dist = sorted(r["distance"] for r in runs)
            secs = sorted(r["frames"] / 60 for r in runs)
            row = rows[("build", "3:2" if device == "640x960" else "4:3", device, "regular")]
            self.assertEqual(int(row["runs"]), SEEDS)
            self.assertEqual(int(row["deaths"]), SEEDS)
            self.assertEqual(int(row["cut short"]), 0)
            self.assertEqual(estimate(row["median m (95 %)"]), dist[SEEDS // 2 - 1])
            self.assertEqual(estimate(row["p90 m (95 %)"]), dist[int(SEEDS * 0.9) - 1])
            self.assertAlmostEqual(estimate(row["median s (95 %)"]), round(secs[SEEDS // 2 - 1], 1), places=6)
            self.assertEqual(row["alive at 100 m % (95 %)"].split(" ")[0],
                             "%.1f" % (100.0 * sum(d >= 100 for d in dist) / len(dist)))
            self.assertEqual(int(row["gap deaths"]), sum(r["cause"] == "gap" for r in runs))
            self.assertEqual(int(row["fall deaths"]), sum(r["cause"] == "fall" for r in runs))
            deaths = {}
            for r in runs:
                key = ("%.1f" % r["gap"], str(r["rail_type"]), r["cause"])
                deaths[key] = deaths.get(key, 0) + 1
            shown = {(r[3], r[4], r[5]): int(r[6]) for r in self.tables.tables["deaths"][1:]
                     if r[0] == "build" and r[1] == device}
            self.assertEqual(shown, deaths)
            riders = [0] * 5
            for r in runs:
                riders[r["rider"] - 1] += 1
            shape = "3:2" if device == "640x960" else "4:3"
            row = [r for r in self.tables.tables["riders"][1:] if r[:3] == ["build", shape, "regular"]][0]
            self.assertEqual([int(c.split(" ")[0]) for c in row[4:]], riders)

    def test_same_arguments_write_the_same_page(self):
        page, t = report(os.path.join(self.tmp.name, "b"))
        self.assertEqual(files_of(os.path.join(self.tmp.name, "b"), t), files_of(self.first, self.tables))

    def test_devices_of_one_shape_are_pooled_under_it(self):
        _, t = report(os.path.join(self.tmp.name, "shapes"), seeds=4,
                      devices=["640x1136", "1080x1920", "720x1600", "1080x2400"])
        _, shapes = rows_by_key(t.tables["aspects"], width=4)
        _, devices = rows_by_key(t.tables["summary"], width=4)
        self.assertEqual(sorted(k[1] for k in shapes), ["16:9", "20:9"])
        for shape, members in (("16:9", ("640x1136", "1080x1920")), ("20:9", ("720x1600", "1080x2400"))):
            self.assertEqual(int(shapes[("build", shape, "all", "regular")]["runs"]),
                             sum(int(devices[("build", shape, d, "regular")]["runs"]) for d in members))

    def test_identical_builds_show_no_difference(self):
        _, t = report(os.path.join(self.tmp.name, "c"), "--baseline", KETTLE, seeds=6)
        _, rows = rows_by_key(t.tables["summary"], width=4)
        for key, build in rows.items():
            if key[0] != "build":
                continue
            base = rows[("baseline",) + key[1:]]
            self.assertEqual({k: v for k, v in build.items() if k != "build"},
                             {k: v for k, v in base.items() if k != "build"})
        verdicts = [r[-1] for r in t.tables["compare"][1:]]
        self.assertEqual(len(verdicts), 2)
        self.assertTrue(all(v == "no difference beyond the noise" for v in verdicts), verdicts)

    def test_a_slower_scroll_is_marked_easier(self):
        # A fifth slower: the player has a fifth more time for every gap, and it shows far beyond
        # the noise of 30 runs.
        tuning = os.path.join(self.tmp.name, "slow.tuning")
        with open(tuning, "w") as f:
            f.write("# a fifth slower\nscroll_speed 249.6\n")
        _, t = report(os.path.join(self.tmp.name, "slow"), "--variant", "slow=" + tuning, seeds=30,
                      devices=["640x960"])
        compare = t.tables["compare"]
        self.assertEqual(len(compare), 2)
        self.assertEqual(compare[1][-1], "slow goes further")
        self.assertLess(float(compare[1][9]), 0.05)

    def test_runs_cut_short_count_as_alive_up_to_where_they_were(self):
        # Half a minute of play a run for experts: most runs are still going when it is spent.
        seeds = 12
        _, t = report(os.path.join(self.tmp.name, "cut"), "--budget-minutes", "0.5", seeds=seeds,
                      devices=["640x960"], skills="expert")
        _, rows = rows_by_key(t.tables["summary"], width=4)
        row = rows[("build", "3:2", "640x960", "expert")]
        runs, cut = direct_runs("640x960", seeds, skill="expert", frames=1800)
        self.assertEqual(int(row["cut short"]), len([c for c in cut if not c["died"]]))
        self.assertGreater(int(row["cut short"]), seeds // 2)
        finished = sorted(r["distance"] for r in runs)
        km = estimate(row["median m (95 %)"])
        if finished and km is not None:
            self.assertGreaterEqual(km, statistics.median(finished))
        with open(os.path.join(self.tmp.name, "cut", "index.html")) as f:
            page = f.read()
        self.assertIn("%s of %d runs were cut" % (row["cut short"], seeds), page)

    def test_a_dask_cluster_writes_the_same_bytes(self):
        from distributed import LocalCluster
        with LocalCluster(n_workers=2, threads_per_worker=1, host="127.0.0.1", dashboard_address=None,
                          processes=True) as cluster:
            out = os.path.join(self.tmp.name, "dask")
            _, t = report(out, "--scheduler", cluster.scheduler_address)
        self.assertEqual(files_of(out, t), files_of(self.first, self.tables))

    def test_bad_variants_are_refused_with_kettles_reason(self):
        bad = os.path.join(self.tmp.name, "bad.tuning")
        with open(bad, "w") as f:
            f.write("scroll_speed fast\n")
        for args, says in ((["--variant", "x=" + bad], "line 1: scroll_speed wants"),
                           (["--variant", "build=" + bad], "NAME=FILE"),
                           (["--variant", "x"], "NAME=FILE")):
            proc = subprocess.run([sys.executable, REPORT, "--seeds", "1", "--out", os.path.join(self.tmp.name, "x"),
                                   "--kettle", KETTLE] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  text=True)
            self.assertEqual(proc.returncode, 2, args)
            self.assertIn(says, proc.stderr, args)


if __name__ == "__main__":
    p = argparse.ArgumentParser()
    p.add_argument("--kettle", required=True)
    a, rest = p.parse_known_args()
    KETTLE = os.path.abspath(a.kettle)
    unittest.main(argv=[sys.argv[0]] + rest)
