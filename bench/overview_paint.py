#!/usr/bin/env python3
"""How fast quorbanel-overview's page of 100,000 records is in the browser: the page of a
generated store loaded in headless Chromium again and again, each time in a new tab, with
the medians of its first paint, its first contentful paint, the moment the list is shown
(the page's own mark "qb-list-shown"), the load event, and the time from a click on a
header to the sorted list drawn and from typing in the filter to the filtered list drawn.

usage: bench/overview_paint.py BUILD_DIR [RECORDS] [LOADS]
The store is made once below $QUORBANEL_BENCH_DIR (default /tmp/quorbanel-bench), as the
Google Benchmark binaries make theirs: nRECORDS/ made by quorbanel-init and quorbanel-gen.
"""
import os
import statistics
import subprocess
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "browser"))
import chromium  # noqa: E402

TIMINGS = """(() => {
  const paint = Object.fromEntries(performance.getEntriesByType("paint").map(e => [e.name, e.startTime]));
  const nav = performance.getEntriesByType("navigation")[0];
  const shown = performance.getEntriesByName("qb-list-shown")[0];
  return {firstPaint: paint["first-paint"], firstContentfulPaint: paint["first-contentful-paint"],
          listShown: shown && shown.startTime, load: nav.loadEventEnd};
})()"""

# From a click on the Company header, or typing into the filter, to the next frame drawn.
SORT = """(async () => {
  const b = [...document.querySelectorAll("#records th button")].find(b => b.textContent === "Company");
  const t0 = performance.now();
  b.click();
  await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));
  return performance.now() - t0;
})()"""
FILTER = """(async () => {
  const f = document.getElementById("filter");
  const t0 = performance.now();
  f.value = "%s";
  f.dispatchEvent(new Event("input"));
  await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => requestAnimationFrame(r))));
  return [performance.now() - t0, document.getElementById("shown").textContent];
})()"""


def store(build, n):
    base = os.environ.get("QUORBANEL_BENCH_DIR") or "/tmp/quorbanel-bench"
    d = os.path.join(base, "n%d" % n)
    if os.path.exists(os.path.join(d, "db/contacts.nad")) and not os.path.exists(os.path.join(d, ".making")):
        return d
    subprocess.run(["rm", "-rf", d], check=True)
    os.makedirs(d)
    open(os.path.join(d, ".making"), "w").close()
    subprocess.run([os.path.join(build, "tools/quorbanel-init"), d], check=True, stdout=subprocess.DEVNULL)
    subprocess.run([os.path.join(build, "tools/quorbanel-gen"), str(n), d], check=True, stdout=subprocess.DEVNULL)
    os.remove(os.path.join(d, ".making"))
    return d


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    build = sys.argv[1]
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    loads = int(sys.argv[3]) if len(sys.argv) > 3 else 7
    d = store(build, n)
    page = os.path.join(os.path.dirname(d), "overview-%d.html" % n)
    t0 = time.monotonic()
    subprocess.run([os.path.join(build, "tools/companions/quorbanel-overview"), d, page], check=True,
                   stdout=subprocess.DEVNULL)
    print("page of %d records: %.1f MB, written in %.2f s" % (n, os.path.getsize(page) / 1e6, time.monotonic() - t0))
    browser = chromium.Chromium()
    runs = []
    try:
        print("in %s, %d loads" % (browser.version, loads))
        for _ in range(loads):
            p = browser.open("file://" + urllib.parse.quote(page))
            p.wait('performance.getEntriesByName("qb-list-shown").length > 0', timeout=120)
            p.frame()
            t = p.eval(TIMINGS)
            t["sort"] = p.eval(SORT)
            t["filter"], shown = p.eval(FILTER % "leeds")
            t["filterAgain"], _ = p.eval(FILTER % "leeds ltd")
            browser.pump(0.05)
            if p.errors():
                print("errors:", p.errors())
            runs.append(t)
            p.call("Page.close")
        print("filter 'leeds': %s" % shown)
    finally:
        browser.close()
    for key in ["firstPaint", "firstContentfulPaint", "listShown", "load", "sort", "filter", "filterAgain"]:
        values = [r[key] for r in runs if r.get(key) is not None]
        print("%-22s median %7.0f ms   (min %5.0f, max %5.0f)" % (key, statistics.median(values), min(values),
                                                                   max(values)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
