#!/usr/bin/env python3
"""quorbanel-overview's page in a real browser (headless Chromium): the demo store's page
holds its 197 records, sorts by postal code as postal codes sort, filters by "Leeds", moves
by the keys, its map's areas carry the counts of an independent reading of the store,
hovering and clicking an area and a region work, an HTML-injection store stays text, and
the console shows no error. With QB_DOCS=DIR set, the list and the map are written as
DIR/docs/overview-list.png and DIR/docs/overview-map.png.

usage: overview_browser_test.py OVERVIEW INIT IMPORT
Ends with 77 (skipped, with a line saying why) where Chromium cannot be installed or started.
"""
import os
import re
import subprocess
import sys
import tempfile
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chromium  # noqa: E402

LINE_LIMITS = [30, 16, 30, 30, 30, 30, 16, 16, 30, 30, 30, 30, 30, 16]
failures = []


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what)
    if not ok:
        failures.append(what)
    return ok


# ---- the store as its documented layout gives it, read without the program's code ----

def read_records(root):
    nad = open(os.path.join(root, "db/contacts.nad"), "rb").read()
    count = int.from_bytes(nad[0:4], "big")
    records = []
    for r in range(1, count + 1):
        s = nad[r * 2048:(r + 1) * 2048]
        if s[0] & 0x80:
            continue

        def line(n):
            return s[32 * n + 1:32 * n + 1 + min(s[32 * n], LINE_LIMITS[n])].decode("latin-1")

        words = [int.from_bytes(s[456 + 2 * k:458 + 2 * k], "big") for k in range(16)]
        records.append({"number": r, "company": line(0), "town": line(4), "post": line(6), "phone": line(7),
                        "mobile": line(8), "email": line(9), "words": words, "raw_post": s[192:195]})
    return records


def read_keys(root):
    b = open(os.path.join(root, "db/contacts.keys"), "rb").read()

    def text(at):
        return b[at + 1:at + 1 + b[at]].decode("latin-1")

    return [(text(32 * k), [text(512 * (k + 1) + 32 * v) for v in range(16)]) for k in range(16)]


def read_regions(root):
    regions = []
    for line in open(os.path.join(root, "geo/regions.txt"), encoding="latin-1"):
        line = line.rstrip("\n")
        if "#" in line or not line:
            continue
        regions.append((line[:16].rstrip(), [line[i:i + 2] for i in range(16, len(line), 3)]))
    return regions[:18]


def map_codes(root):
    m = open(os.path.join(root, "maps/uk.map"), "rb").read()
    return [m[2 * i:2 * i + 2] for i in range(120)]


def map_area(codes, raw_post):
    """The area the display draws a postal code as: its own two characters, or a letter
    and a digit as the letter's district 1."""
    if raw_post[0] < 2:
        return None
    code = raw_post[1:3]
    if code in codes:
        return codes.index(code)
    if chr(code[0]).isupper() and chr(code[1]).isdigit() and code[:1] + b"1" in codes:
        return codes.index(code[:1] + b"1")
    return None


def area_text(code):
    c = code.decode("latin-1")
    return c[0] if c[1] == "1" and c[0].isalpha() else c


def postcode_order(text):
    t = text.strip().upper()
    m = re.fullmatch(r"([A-Z]{1,2})([0-9]{1,2})([A-Z]?) *([0-9][A-Z]{2})?", t)
    if not t:
        return (2, "")
    if not m:
        return (1, t)
    return (0, m.group(1), int(m.group(2)), m.group(3), m.group(4) or "")


# ---- the page ------------------------------------------------------------------------

VIEW_ROWS = """(async () => {
  const s = document.getElementById("scroller");
  const frame = () => new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)));
  const seen = {};
  let most = 0;
  s.scrollTop = 0;
  for (;;) {
    await frame();
    const drawn = s.querySelectorAll("tr.row");
    most = Math.max(most, drawn.length);
    for (const tr of drawn) seen[tr.dataset.at] = [Number(tr.dataset.record), ...[...tr.cells].map(c => c.textContent)];
    const before = s.scrollTop;
    s.scrollTop = before + s.clientHeight / 2;
    if (s.scrollTop === before) break;
  }
  s.scrollTop = 0;
  await frame();
  const rows = Object.keys(seen).map(Number).sort((a, b) => a - b).map(k => seen[k]);
  return {rows, most};
})()"""

COLUMN = """[...document.querySelectorAll("#records tr.heads th")].map(th => th.textContent)"""


def view(page):
    return page.eval(VIEW_ROWS)


def centre(page, selector_js):
    """The middle of an element in the viewport, after scrolling it into sight."""
    return page.eval("""(() => { const e = %s; e.scrollIntoView({block: "center"});
        const r = e.getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()""" % selector_js)


def shown(page):
    return page.eval('document.getElementById("shown").textContent')


def inside_area(page, code, scroll=True):
    """A viewport point inside the map area with this code (its shape may not hold its
    box's middle), scrolled into sight first unless asked not to."""
    return page.eval("""(() => {
      const p = document.querySelector('path.area[data-code="%s"]');
      if (%s) p.scrollIntoView({block: "center"});
      const b = p.getBBox(), m = p.getScreenCTM();
      for (let i = 1; i < 20; ++i) for (let j = 1; j < 20; ++j) {
        const q = new DOMPoint(b.x + b.width * i / 20, b.y + b.height * j / 20);
        if (p.isPointInFill(q)) {
          const s = q.matrixTransform(m);
          if (document.elementFromPoint(s.x, s.y) === p) return [s.x, s.y];
        }
      }
      return null; })()""" % (code, "true" if scroll else "false"))


def demo_page(browser, tools, work):
    demo = os.path.join(work, "demo")
    subprocess.run([tools["init"], "--demo", demo], check=True, stdout=subprocess.DEVNULL)
    html = os.path.join(work, "demo.html")
    subprocess.run([tools["overview"], demo, html], check=True, stdout=subprocess.DEVNULL)
    records = read_records(demo)
    numbers = [r["number"] for r in records]
    page = browser.open("file://" + urllib.parse.quote(html))
    headers = page.eval(COLUMN)
    col = {h: i + 1 for i, h in enumerate(headers)}  # cells follow the record number in a view row

    # Every record, drawn as the list scrolls; never all of them at once.
    check(shown(page) == "%d records" % len(records), "the count says %d records: %s" % (len(records), shown(page)))
    check(len(records) == 197, "the demo store holds 197 live records")
    v = view(page)
    check([r[0] for r in v["rows"]] == numbers, "the list holds the %d records in their order" % len(numbers))
    check(v["most"] < len(records), "only the rows in sight are drawn (%d at most)" % v["most"])
    check(page.eval('document.getElementById("records").getAttribute("aria-rowcount")') == str(len(records) + 2),
          "the table's row count names every record")

    # Sorting by postal code: as postal codes sort, empty ones last, equal ones in order.
    x, y = centre(page, '[...document.querySelectorAll("#records th button")].find(b => b.textContent === "Postal code")')
    page.click(x, y)
    page.frame()
    want = [r["number"] for r in sorted(records, key=lambda r: postcode_order(r["post"]))]
    got = view(page)["rows"]
    check([r[0] for r in got] == want, "sorted by postal code as postal codes sort")
    posts = [r[col["Postal code"]] for r in got]
    check(posts.index("BS8 9UU") < posts.index("BS16 5DW") and posts.index("BT7 7XU") < posts.index("BT34 8ZX"),
          "BS8 before BS16, BT7 before BT34")
    check(page.eval('document.querySelectorAll("#records th")[%d].getAttribute("aria-sort")' % (col["Postal code"] - 1))
          == "ascending", "the header says it sorts ascending")
    page.click(x, y)
    page.frame()
    first = view(page)["rows"][0][col["Postal code"]]
    check(first == max((r["post"] for r in records), key=postcode_order), "sorted again: descending (%s)" % first)

    # "/" goes to the filter, typing filters across the columns, Escape clears it.
    page.eval('document.getElementById("scroller").focus()')
    page.key("/", "Slash", "/", 191)
    check(page.eval("document.activeElement.id") == "filter", "/ goes to the filter")
    page.type("Leeds")
    page.wait('document.getElementById("shown").textContent.startsWith("2 of")')
    leeds = sorted(r["number"] for r in records if r["town"] == "Leeds")
    check(sorted(r[0] for r in view(page)["rows"]) == leeds and len(leeds) == 2,
          "filtering by Leeds shows its two records: %s" % shown(page))
    page.key("Escape", "Escape", None, 27)
    page.wait('document.getElementById("shown").textContent === "197 records"')
    check(True, "Escape clears the filter")

    # A column's own filter.
    x, y = centre(page, 'document.querySelector("#records tr.filters th:nth-child(%d) input")' % col["Town"])
    page.click(x, y)
    page.type("london")
    london = sum(1 for r in records if "london" in r["town"].lower())
    page.wait('document.getElementById("shown").textContent.startsWith("%d of")' % london)
    check(True, "the Town column's filter shows the %d records in London" % london)
    page.eval('(() => { const i = document.querySelector("#records tr.filters th:nth-child(%d) input");'
              ' i.value = ""; i.dispatchEvent(new Event("input")); })()' % col["Town"])
    page.wait('document.getElementById("shown").textContent === "197 records"')

    # The keys move the cursor row, and keep it in sight.
    page.eval('document.getElementById("scroller").focus()')
    page.key("Home", "Home", None, 36)
    for _ in range(2):
        page.key("ArrowDown", "ArrowDown", None, 40)
    page.frame()
    check(page.eval('document.querySelector("tr.cursor").dataset.at') == "2", "two Down arrows: the third row")
    page.key("PageDown", "PageDown", None, 34)
    page.frame()
    at = int(page.eval('document.querySelector("tr.cursor").dataset.at'))
    check(at > 10, "Page Down moves a page (to row %d)" % at)
    page.key("End", "End", None, 35)
    page.frame()
    check(page.eval('document.querySelector("tr.cursor") && document.querySelector("tr.cursor").dataset.at')
          == str(len(records) - 1), "End: the last row, drawn")
    page.key("Home", "Home", None, 36)

    # The map's areas carry the counts of the store.
    codes = map_codes(demo)
    want_areas = {}
    for r in records:
        a = map_area(codes, r["raw_post"])
        if a is not None:
            want_areas[area_text(codes[a])] = want_areas.get(area_text(codes[a]), 0) + 1
    got_areas = page.eval('Object.fromEntries([...document.querySelectorAll("path.area")]'
                          '.map(p => [p.dataset.code, Number(p.dataset.count)]))')
    check({k: v for k, v in got_areas.items() if v} == want_areas and len(got_areas) == 120,
          "the 120 areas carry the store's counts (%d records on the map)" % sum(want_areas.values()))
    point = inside_area(page, "LS")
    if check(point is not None, "a point inside Leeds on the map"):
        page.mouse("mouseMoved", *point)
        check(page.eval('document.getElementById("tip").textContent') == "LS Leeds: 2 records",
              "hovering over Leeds names it and its count: %s" % page.eval('document.getElementById("tip").textContent'))
        page.click(*point)
        page.frame()
        check(sorted(r[0] for r in view(page)["rows"]) == leeds, "clicking Leeds lists its records: %s" % shown(page))
        check(page.eval('document.querySelector("#facet .chip").textContent').startswith("Post area: LS Leeds"),
              "the list says it shows Leeds")
        x, y = centre(page, 'document.querySelector("#facet .chip")')
        page.click(x, y)
        page.wait('document.getElementById("shown").textContent === "197 records"')

    # A region's bar filters the list to its records.
    regions = read_regions(demo)
    name, region_codes = regions[12]
    count = sum(1 for r in records if r["raw_post"][0] >= 2 and r["raw_post"][1:3].decode("latin-1") in region_codes)
    x, y = centre(page, '[...document.querySelectorAll(".regions button.bar")][12]')
    check(page.eval('[...document.querySelectorAll(".regions button.bar")][12].dataset.count') == str(count),
          "%s's bar counts its %d records" % (name, count))
    page.click(x, y)
    page.frame()
    check(shown(page) == "%d of 197 records shown" % count, "clicking %s lists them: %s" % (name, shown(page)))
    x, y = centre(page, 'document.querySelector("#facet .chip")')
    page.click(x, y)

    # The counts for a mailing.
    bars = page.eval('Object.fromEntries([...document.querySelectorAll(".chart")].map(c => [c.querySelector("h3")'
                     '.textContent, [...c.querySelectorAll("button.bar")].map(b => [b.querySelector(".label")'
                     '.textContent, Number(b.dataset.count)])]))')
    lacks = dict(bars["What records lack"])
    no_phone = sum(1 for r in records if not re.search("[1-9]", r["phone"] + r["mobile"]))
    no_email = sum(1 for r in records if "@" not in r["email"])
    check(lacks.get("No phone") == no_phone and lacks.get("No e-mail") == no_email
          and lacks.get("An opt-out") == 0,
          "what records lack: no phone %d, no e-mail %d, no opt-out (the demo's Opt-outs key has no ticks)"
          % (no_phone, no_email))
    keys = read_keys(demo)
    status = [k for k, (n, _) in enumerate(keys) if n == "Status"][0]
    want = [(v, sum(1 for r in records if r["words"][status] >> i & 1))
            for i, v in enumerate(keys[status][1]) if v]
    want.append(("None ticked", sum(1 for r in records if not r["words"][status])))
    check([tuple(b) for b in bars["Status"]] == want, "the Status key's values: %s" % want)

    browser.pump(0.2)
    check(page.errors() == [], "the console shows no error: %s" % page.errors())
    check(page.requests() == ["file://" + urllib.parse.quote(html)], "the page asks for nothing but itself")
    return page


def injected_page(browser, tools, work):
    store = os.path.join(work, "injected")
    subprocess.run([tools["init"], store], check=True, stdout=subprocess.DEVNULL)
    csv = os.path.join(work, "injected.csv")
    company, contact, town = "</script><script>qbX=1//", "<img src=x onerror=qbX=2>", "<b>Leeds</b> & Co"
    with open(csv, "w") as f:
        f.write('Company Name,Contact Name,Town,POSTAL CODE\n"%s","%s","%s","LS1 1AA"\n' % (company, contact, town))
    subprocess.run([tools["import"], csv, store], check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(store, "geo/regions.txt"), "w") as f:
        f.write("<i>North</i>    LS\n")
    html = os.path.join(work, "injected.html")
    subprocess.run([tools["overview"], store, html], check=True, stdout=subprocess.DEVNULL)
    page = browser.open("file://" + urllib.parse.quote(html))
    row = [r for r in view(page)["rows"] if r[0] != 1]  # record 1 is the sender's placeholder
    check(len(row) == 1 and row[0][2:7] == [company, contact, town, "LS1 1AA", "<i>North</i>"],
          "a company named </script><script>, a contact <img ...> and a region <i> show as text: %s" % row)
    check(page.eval("typeof window.qbX") == "undefined", "nothing of the store ran")
    check(page.eval("document.scripts.length") == 3 and page.eval('document.querySelectorAll("main img, main b, main i").length') == 0,
          "the page holds only its own elements")
    check(page.eval('document.querySelector(".regions .label").textContent') == "<i>North</i>",
          "the region's bar names it as text")
    browser.pump(0.2)
    check(page.errors() == [], "the console shows no error: %s" % page.errors())


def edge_pages(browser, tools, work):
    """An empty store without its map, and a page over the size the list stays smooth at
    (the demo's page with its limit lowered), which says how to narrow it."""
    store = os.path.join(work, "empty")
    subprocess.run([tools["init"], store], check=True, stdout=subprocess.DEVNULL)
    os.remove(os.path.join(store, "maps/uk.map"))
    # Without record 1 too, which quorbanel-init makes: each store file only its header.
    for name, size in (("contacts.nad", 2048), ("contacts.name", 32), ("contacts.post", 32), ("contacts.fone", 32),
                       ("contacts.del", 4)):
        with open(os.path.join(store, "db", name), "wb") as f:
            f.write(bytes(size))
    html = os.path.join(work, "empty.html")
    subprocess.run([tools["overview"], store, html], check=True, stdout=subprocess.DEVNULL)
    page = browser.open("file://" + urllib.parse.quote(html))
    check(shown(page) == "0 records" and page.eval('document.querySelector("tr.empty").textContent') == "No records.",
          "an empty store's page says it has no records")
    check("has no map" in page.eval('document.getElementById("map-ui").textContent'), "and that it has no map")
    check(page.eval('document.getElementById("big").hidden'), "a small page does not ask to be narrowed")
    browser.pump(0.2)
    check(page.errors() == [], "the console shows no error: %s" % page.errors())
    big = os.path.join(work, "big.html")
    with open(os.path.join(work, "demo.html")) as f:
        text = f.read()
    with open(big, "w") as f:
        f.write(text.replace('"smooth":100000,', '"smooth":100,', 1))
    page = browser.open("file://" + urllib.parse.quote(big))
    note = page.eval('(() => { const b = document.getElementById("big"); return b.hidden ? "" : b.textContent; })()')
    check("--list" in note and "geolst1.dat" in note, "a page of more records than the list stays smooth at "
          "names --list: %s" % note[:60])


def pictures(browser, work, docs):
    page = browser.open("file://" + urllib.parse.quote(os.path.join(work, "demo.html")), 1200, 760)
    page.frame()
    page.screenshot(os.path.join(docs, "overview-list.png"))
    page.eval('document.getElementById("where").scrollIntoView()')
    page.frame()
    page.mouse("mouseMoved", *inside_area(page, "LS", scroll=False))  # with Leeds's tip
    page.frame()
    page.screenshot(os.path.join(docs, "overview-map.png"))
    print("wrote %s/overview-list.png and overview-map.png" % docs)


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    tools = dict(zip(["overview", "init", "import"], sys.argv[1:]))
    try:
        browser = chromium.Chromium()
    except chromium.Unavailable as e:
        print("SKIP: the page is not tested in a browser: %s" % e)
        return 77
    try:
        with tempfile.TemporaryDirectory(prefix="qb-overview-") as work:
            print("in %s" % browser.version)
            for part in (demo_page, injected_page, edge_pages):
                try:
                    part(browser, tools, work)
                except (chromium.ProtocolError, TimeoutError, subprocess.CalledProcessError) as e:
                    check(False, "%s ended early: %s" % (part.__name__, e))
            if os.environ.get("QB_DOCS"):
                pictures(browser, work, os.path.join(os.environ["QB_DOCS"], "docs"))
    finally:
        browser.close()
    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
