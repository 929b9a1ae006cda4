#!/usr/bin/python3
"""The balance report on a small batch: every file it promises is written, the figures in its
table are the ones the runs themselves report, and the same arguments write the same page."""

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


def report(out, *extra, seeds=SEEDS):
    subprocess.run([sys.executable, REPORT, "--seeds", str(seeds), "--runs", "1", "--devices", ",".join(DEVICES),
                    "--skills", "regular", "--out", out, "--kettle", KETTLE] + list(extra),
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(os.path.join(out, "index.html"), "rb") as f:
        page = f.read()
    t = Tables()
    t.feed(page.decode("utf-8"))
    return page, t


def rows_by_key(table):
    head = table[0]
    return head, {(r[0], r[1], r[2]): dict(zip(head, r)) for r in table[1:]}


def direct_runs(device, seeds):
    """What kettle itself says about each seed's run, without the report in between."""
    out = []
    for seed in range(1, seeds + 1):
        with tempfile.TemporaryDirectory() as work:
            proc = subprocess.run([KETTLE, "--headless", "--autoplay", "--runs", "1", "--seed", str(seed),
                                   "--device", device, "--skill", "regular", "--writable-dir", work],
                                  check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        j = json.loads([l for l in proc.stdout.splitlines() if l.startswith("{")][-1])
        out.extend(j["runs_detail"])
        assert [r["distance"] for r in j["runs_detail"]] == j["scores"]
    return out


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
        self.assertEqual(len(self.tables.images), 4)
        for src in self.tables.images:
            with open(os.path.join(self.first, src), "rb") as f:
                self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n", src)

    def test_figures_match_the_runs_json(self):
        _, rows = rows_by_key(self.tables.tables["summary"])
        for device in DEVICES:
            runs = direct_runs(device, SEEDS)
            dist = [r["distance"] for r in runs]
            row = rows[("build", device, "regular")]
            self.assertEqual(int(row["runs"]), SEEDS)
            self.assertEqual(row["median m"], "%.1f" % statistics.median(dist))
            self.assertEqual(row["p90 m"], "%.1f" % float(np.percentile(dist, 90)))
            self.assertEqual(int(row["max m"]), max(dist))
            self.assertEqual(int(row["gap deaths"]), sum(r["cause"] == "gap" for r in runs))
            self.assertEqual(int(row["fall deaths"]), sum(r["cause"] == "fall" for r in runs))
            self.assertEqual(row["alive at 100 m %"], "%.1f" % (100.0 * sum(d >= 100 for d in dist) / len(dist)))
            deaths = {}
            for r in runs:
                key = ("%.1f" % r["gap"], str(r["rail_type"]), r["cause"])
                deaths[key] = deaths.get(key, 0) + 1
            shown = {(r[3], r[4], r[5]): int(r[6]) for r in self.tables.tables["deaths"][1:]
                     if r[0] == "build" and r[1] == device}
            self.assertEqual(shown, deaths)

    def test_same_arguments_write_the_same_page(self):
        page, _ = report(os.path.join(self.tmp.name, "b"))
        self.assertEqual(page, self.page)
        for src in self.tables.images:
            with open(os.path.join(self.first, src), "rb") as a, \
                    open(os.path.join(self.tmp.name, "b", src), "rb") as b:
                self.assertEqual(a.read(), b.read(), src)

    def test_a_baseline_is_drawn_beside_the_build(self):
        _, t = report(os.path.join(self.tmp.name, "c"), "--baseline", KETTLE, seeds=3)
        _, rows = rows_by_key(t.tables["summary"])
        for device in DEVICES:
            build, base = rows[("build", device, "regular")], rows[("baseline", device, "regular")]
            self.assertEqual({k: v for k, v in build.items() if k != "build"},
                             {k: v for k, v in base.items() if k != "build"})


if __name__ == "__main__":
    p = argparse.ArgumentParser()
    p.add_argument("--kettle", required=True)
    a, rest = p.parse_known_args()
    KETTLE = os.path.abspath(a.kettle)
    unittest.main(argv=[sys.argv[0]] + rest)
