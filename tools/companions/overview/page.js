// The overview page's script: reads the page's data blocks and builds the list of
// records (sorted and filtered, drawing only the rows in sight), the map of the post
// areas with the regions beside it, and the counts. Every text of the store is set as
// text (textContent, attribute values), never as markup.
"use strict";

(function overview() {
  const summary = JSON.parse(document.getElementById("qb-summary").textContent);
  const rows = [];
  for (const block of document.querySelectorAll("script.qb-rows")) {
    for (const row of JSON.parse(block.textContent)) rows.push(row);
  }

  // The fields of a row, as quorbanel-overview writes them.
  const F = {
    number: 0, company: 1, contact: 2, town: 3, postcode: 4, phone: 5, email: 6, web: 7,
    sic: 8, first: 9, second: 10, regions: 11, area: 12, flags: 13, words: 14,
  };
  const FLAG = { noPhone: 1, noEmail: 2, optOut: 4 };
  const MONTHS = ["MMM", "JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"];
  const SVG = "http://www.w3.org/2000/svg";
  const format = new Intl.NumberFormat("en-GB");

  // ---- small helpers ------------------------------------------------------------------

  /** An element with attributes and children (strings become text nodes). */
  function el(tag, attrs, ...children) {
    const e = document.createElement(tag);
    for (const [k, v] of Object.entries(attrs || {})) {
      if (k === "text") e.textContent = v;
      else if (k === "className") e.className = v;
      else if (v !== false && v !== null && v !== undefined) e.setAttribute(k, v === true ? "" : String(v));
    }
    for (const c of children) e.append(c);
    return e;
  }

  function svg(tag, attrs) {
    const e = document.createElementNS(SVG, tag);
    for (const [k, v] of Object.entries(attrs || {})) e.setAttribute(k, String(v));
    return e;
  }

  function counted(n, one, many) {
    return format.format(n) + " " + (n === 1 ? one : many || one + "s");
  }

  function share(n, total) {
    if (!total) return "0%";
    const p = (100 * n) / total;
    return (p > 0 && p < 1 ? "<1" : String(Math.round(p))) + "%";
  }

  function dateText(day) {
    if (!day) return "";
    const y = Math.floor(day / 10000), m = Math.floor(day / 100) % 100, d = day % 100;
    return String(d).padStart(2, "0") + " " + MONTHS[m] + " " + String(y).padStart(4, "0");
  }

  function sicText(sic) {
    return sic < 0 ? "" : String(sic).padStart(5, "0");
  }

  function regionName(bits) {
    for (let i = 0; i < summary.regions.length; ++i) if ((bits >>> i) & 1) return summary.regions[i].name;
    return "";
  }

  function valuesText(key, word) {
    const names = [];
    for (let v = 0; v < 16; ++v) if ((word >> v) & 1 && key.values[v]) names.push(key.values[v]);
    return names.join("; ");
  }

  // A postal code's sort key: the area's letters, the district's number and letter, then
  // the inward code, so that BS8 comes before BS16. One that is no postal code sorts
  // after all that are, by its text.
  const POSTCODE = /^([A-Z]{1,2})([0-9]{1,2})([A-Z]?) *([0-9][A-Z]{2})?$/;
  function postcodeKey(text) {
    const t = text.trim().toUpperCase();
    if (!t) return null;
    const m = POSTCODE.exec(t);
    if (!m) return "~" + t;
    return m[1].padEnd(2, " ") + m[2].padStart(2, "0") + (m[3] || " ") + (m[4] || "");
  }

  // ---- the columns --------------------------------------------------------------------

  // kind: how the column sorts (number, date, postcode or text); text: what a cell shows;
  // value: the number a number or date column sorts by (null sorts last).
  const columns = [
    { title: "No.", kind: "number", width: 4.5, text: (r) => String(r[F.number]), value: (r) => r[F.number] },
    { title: "Company", kind: "text", width: 15, text: (r) => r[F.company] },
    { title: "Contact", kind: "text", width: 11, text: (r) => r[F.contact] },
    { title: "Town", kind: "text", width: 9, text: (r) => r[F.town] },
    { title: "Postal code", kind: "postcode", width: 7.5, text: (r) => r[F.postcode] },
    { title: "Region", kind: "text", width: 9, text: (r) => regionName(r[F.regions]) },
    { title: "Phone", kind: "text", width: 8.5, text: (r) => r[F.phone] },
    { title: "E-mail", kind: "text", width: 13, text: (r) => r[F.email] },
    { title: "Web site", kind: "text", width: 12, text: (r) => r[F.web] },
    {
      title: "SIC", kind: "number", width: 4.5, text: (r) => sicText(r[F.sic]),
      value: (r) => (r[F.sic] < 0 ? null : r[F.sic]),
    },
  ];
  summary.keys.forEach((key, i) => {
    columns.push({ title: key.name, kind: "text", width: 9, text: (r) => valuesText(key, r[F.words + i]) });
  });
  for (const [title, field] of [["First date", F.first], ["Second date", F.second]]) {
    columns.push({
      title, kind: "date", width: 7, text: (r) => dateText(r[field]), value: (r) => r[field] || null,
    });
  }

  // The lower-case text of every cell of a column, made when first needed.
  const lowered = [];
  function columnText(c) {
    if (!lowered[c]) lowered[c] = rows.map((r) => columns[c].text(r).toLowerCase());
    return lowered[c];
  }
  // Each row's cells, one line each, for the filter across all columns.
  let everything = null;
  function allText() {
    if (!everything) {
      everything = rows.map((r) => columns.map((col) => col.text(r)).join("\n").toLowerCase());
    }
    return everything;
  }

  function sortKeys(c) {
    const col = columns[c];
    if (col.kind === "number" || col.kind === "date") return rows.map(col.value);
    if (col.kind === "postcode") return rows.map((r) => postcodeKey(col.text(r)));
    return columnText(c).map((t) => (t === "" ? null : t));
  }

  // ---- the state of the list ----------------------------------------------------------

  const state = {
    sort: -1, // the column sorted by, -1 for the order the records came in
    descending: false,
    order: rows.map((_, i) => i), // all rows in the sort's order
    view: [], // the rows shown: the order, filtered
    query: "",
    columnQueries: columns.map(() => ""),
    facet: null, // {label, test} from the map or the counts
    cursor: 0, // the row of the view the keys move
  };

  function applyFilters() {
    const terms = state.query.toLowerCase().split(/\s+/).filter(Boolean);
    const all = terms.length ? allText() : null;
    const per = [];
    state.columnQueries.forEach((q, c) => {
      const t = q.trim().toLowerCase();
      if (t) per.push([columnText(c), t]);
    });
    const facet = state.facet;
    state.view = state.order.filter((i) => {
      if (facet && !facet.test(rows[i])) return false;
      for (const t of terms) if (!all[i].includes(t)) return false;
      for (const [texts, t] of per) if (!texts[i].includes(t)) return false;
      return true;
    });
    state.cursor = Math.min(state.cursor, Math.max(0, state.view.length - 1));
  }

  function sortBy(c) {
    if (state.sort === c) {
      state.descending = !state.descending;
    } else {
      state.sort = c;
      state.descending = false;
    }
    const keys = sortKeys(c);
    const dir = state.descending ? -1 : 1;
    state.order = rows.map((_, i) => i);
    // Empty cells last in both directions; equal keys keep the order the records came in.
    state.order.sort((a, b) => {
      const ka = keys[a], kb = keys[b];
      if (ka === null || kb === null) return ka === kb ? a - b : ka === null ? 1 : -1;
      if (ka < kb) return -dir;
      if (ka > kb) return dir;
      return a - b;
    });
    applyFilters();
    list.showSort();
    list.refresh(true);
  }

  function setFacet(facet) {
    const same = state.facet && facet && state.facet.label === facet.label;
    state.facet = same ? null : facet;
    applyFilters();
    list.showFacet();
    list.refresh(true);
    map.showFacet();
    if (state.facet) document.getElementById("list").scrollIntoView({ block: "start" });
  }

  // ---- the list -----------------------------------------------------------------------

  const list = (function buildList() {
    const ui = document.getElementById("list-ui");
    const filter = el("input", {
      id: "filter", type: "search", placeholder: "Filter all columns (press / to come here)",
      "aria-label": "Filter all columns", autocomplete: "off", spellcheck: "false",
    });
    const facetBox = el("span", { id: "facet" });
    const shown = el("span", { id: "shown", "aria-live": "polite" });
    ui.append(el("div", { className: "toolbar" }, filter, facetBox, shown));

    const table = el("table", { id: "records", "aria-rowcount": rows.length + 2 });
    const colgroup = el("colgroup");
    const heads = el("tr", { className: "heads", "aria-rowindex": 1 });
    const filters = el("tr", { className: "filters", "aria-rowindex": 2 });
    columns.forEach((col, c) => {
      const colEl = el("col");
      colEl.style.width = col.width + "em";
      colgroup.append(colEl);
      const button = el("button", { type: "button", title: "Sort by " + col.title, text: col.title });
      button.addEventListener("click", () => sortBy(c));
      heads.append(el("th", { scope: "col", "aria-sort": "none", className: col.kind }, button));
      const input = el("input", {
        type: "search", "aria-label": "Filter " + col.title, autocomplete: "off", spellcheck: "false",
      });
      input.addEventListener("input", () => {
        state.columnQueries[c] = input.value;
        schedule();
      });
      filters.append(el("th", {}, input));
    });
    const tableWidth = columns.reduce((sum, col) => sum + col.width, 0);
    table.style.width = tableWidth + "em";
    const tbody = el("tbody");
    const topPad = el("tr", { className: "pad", "aria-hidden": "true" }, el("td", { colspan: columns.length }));
    const bottomPad = el("tr", { className: "pad", "aria-hidden": "true" }, el("td", { colspan: columns.length }));
    const empty = el("tr", { className: "empty" }, el("td", { colspan: columns.length, text: "No records." }));
    tbody.append(topPad, bottomPad);
    table.append(colgroup, el("thead", {}, heads, filters), tbody);
    const scroller = el("div", {
      id: "scroller", className: "scroller", tabindex: 0, role: "region",
      "aria-label": "Records: arrow keys, Page Up and Page Down move, / filters",
    }, table);
    ui.append(scroller);

    let rowHeight = 24;
    let pool = []; // the row elements in use, reused as the view scrolls
    let first = 0;

    function makeRow() {
      const tr = el("tr", { className: "row" });
      for (const col of columns) tr.append(el("td", { className: col.kind }));
      tr.addEventListener("click", () => {
        const at = Number(tr.dataset.at);
        if (!Number.isNaN(at)) moveCursor(at - state.cursor);
        scroller.focus({ preventScroll: true });
      });
      return tr;
    }

    function headHeight() {
      return table.tHead.offsetHeight;
    }

    function visibleRows() {
      return Math.max(1, Math.floor((scroller.clientHeight - headHeight()) / rowHeight));
    }

    // Draws the rows in sight and a few around them; the pads stand for the rest.
    function draw() {
      const n = state.view.length;
      const top = Math.max(0, Math.floor(scroller.scrollTop / rowHeight) - 8);
      const count = Math.min(n - top, visibleRows() + 16);
      first = top;
      while (pool.length < count) pool.push(makeRow());
      for (let k = 0; k < pool.length; ++k) {
        const tr = pool[k];
        if (k >= count) {
          if (tr.parentNode) tr.remove();
          continue;
        }
        const at = top + k;
        const r = rows[state.view[at]];
        tr.dataset.at = String(at);
        tr.dataset.record = String(r[F.number]);
        tr.setAttribute("aria-rowindex", String(at + 3));
        tr.classList.toggle("cursor", at === state.cursor);
        const cells = tr.cells;
        for (let c = 0; c < columns.length; ++c) {
          const t = columns[c].text(r);
          if (cells[c].textContent !== t) {
            cells[c].textContent = t;
            cells[c].title = t;
          }
        }
        if (tr.parentNode !== tbody || tr.previousSibling !== (k ? pool[k - 1] : topPad)) {
          tbody.insertBefore(tr, k ? pool[k - 1].nextSibling : topPad.nextSibling);
        }
      }
      topPad.firstChild.style.height = top * rowHeight + "px";
      bottomPad.firstChild.style.height = Math.max(0, n - top - Math.max(count, 0)) * rowHeight + "px";
      if (n === 0 && !empty.parentNode) tbody.insertBefore(empty, bottomPad);
      if (n > 0 && empty.parentNode) empty.remove();
      // The row height as drawn: the pads are measured in it.
      if (count > 0 && pool[0].offsetHeight && pool[0].offsetHeight !== rowHeight) {
        rowHeight = pool[0].offsetHeight;
        draw();
      }
    }

    function showCount() {
      const total = rows.length;
      shown.textContent = state.view.length === total ? counted(total, "record")
        : format.format(state.view.length) + " of " + counted(total, "record") + " shown";
    }

    function refresh(toTop) {
      if (toTop) scroller.scrollTop = 0;
      showCount();
      draw();
    }

    function showSort() {
      heads.querySelectorAll("th").forEach((th, c) => {
        th.setAttribute("aria-sort", c !== state.sort ? "none" : state.descending ? "descending" : "ascending");
      });
    }

    function showFacet() {
      facetBox.replaceChildren();
      if (!state.facet) return;
      const clear = el("button", { type: "button", className: "chip", title: "Show all records again" },
        state.facet.label, el("span", { "aria-hidden": "true", text: " ×" }));
      clear.addEventListener("click", () => setFacet(null));
      facetBox.append(clear);
    }

    // Moves the cursor by `by` rows of the view and scrolls it into sight.
    function moveCursor(by) {
      const n = state.view.length;
      if (!n) return;
      state.cursor = Math.max(0, Math.min(n - 1, state.cursor + by));
      const y = state.cursor * rowHeight, room = scroller.clientHeight - headHeight();
      if (y < scroller.scrollTop) scroller.scrollTop = y;
      else if (y + rowHeight > scroller.scrollTop + room) scroller.scrollTop = y + rowHeight - room;
      draw();
    }

    let pending = 0;
    function schedule() {
      if (pending) return;
      pending = requestAnimationFrame(() => {
        pending = 0;
        applyFilters();
        refresh(true);
      });
    }

    filter.addEventListener("input", () => {
      state.query = filter.value;
      schedule();
    });
    filter.addEventListener("keydown", (e) => {
      if (e.key === "Escape") {
        if (filter.value) {
          filter.value = "";
          state.query = "";
          schedule();
        } else {
          scroller.focus();
        }
        e.preventDefault();
      } else if (e.key === "Enter" || e.key === "ArrowDown") {
        scroller.focus();
        e.preventDefault();
      }
    });
    scroller.addEventListener("scroll", () => requestAnimationFrame(draw));
    scroller.addEventListener("keydown", (e) => {
      const page = visibleRows();
      const moves = {
        ArrowDown: 1, ArrowUp: -1, PageDown: page, PageUp: -page, Home: -Infinity, End: Infinity,
      };
      if (!(e.key in moves) || e.altKey || e.ctrlKey || e.metaKey) return;
      const by = moves[e.key];
      moveCursor(by === Infinity ? state.view.length : by === -Infinity ? -state.view.length : by);
      e.preventDefault();
    });
    document.addEventListener("keydown", (e) => {
      const typing = e.target instanceof HTMLInputElement;
      if (e.key === "/" && !typing && !e.ctrlKey && !e.altKey && !e.metaKey) {
        filter.focus();
        filter.select();
        e.preventDefault();
      }
    });
    window.addEventListener("resize", () => draw());

    return { refresh, showSort, showFacet, draw, focus: () => scroller.focus({ preventScroll: true }) };
  })();

  // ---- bar charts ---------------------------------------------------------------------

  // A chart of bars, each a button that filters the list by its facet (when it has
  // records); widths are shares of the largest bar.
  function barChart(title, items, note) {
    const most = Math.max(1, ...items.map((it) => it.count));
    const box = el("div", { className: "chart" }, el("h3", { text: title }));
    if (note) box.append(el("p", { className: "small", text: note }));
    const ul = el("ul", { className: "bars" });
    for (const it of items) {
      const fill = el("span", { className: "fill" });
      fill.style.width = (100 * it.count) / most + "%";
      const button = el("button", {
        type: "button", className: "bar", disabled: !it.count || !it.facet,
        "data-count": it.count, title: it.count ? "Show these records in the list" : null,
      },
      el("span", { className: "label", text: it.label }),
      el("span", { className: "track" }, fill),
      el("span", { className: "n", text: format.format(it.count) + " (" + share(it.count, summary.records) + ")" }));
      if (it.facet) button.addEventListener("click", () => setFacet(it.facet));
      ul.append(el("li", {}, button));
    }
    box.append(ul);
    return box;
  }

  function facet(label, test) {
    return { label, test };
  }

  // ---- the map ------------------------------------------------------------------------

  const map = (function buildMap() {
    const ui = document.getElementById("map-ui");
    const regionItems = summary.regions.map((g, i) => ({
      label: g.name, count: g.count, facet: facet("Region: " + g.name, (r) => ((r[F.regions] >>> i) & 1) === 1),
    }));
    regionItems.push({
      label: "In no region", count: summary.noRegion,
      facet: facet("No postal code in any region", (r) => r[F.regions] === 0),
    });
    const regions = barChart("Regions", regionItems, "The records in each region and their share of the page's records.");
    regions.classList.add("regions");
    if (!summary.map) {
      ui.append(el("div", { className: "where" },
        el("p", { className: "note", text: "The working directory has no map (maps/uk.map)." }), regions));
      return { showFacet() {} };
    }
    const areas = summary.map.areas;
    const most = Math.max(0, ...areas.map((a) => a.count));
    // Up to five classes between 1 and the largest count, each about the same factor wider.
    const bounds = [];
    for (let i = 1; i <= 5; ++i) {
      const b = Math.max(1, Math.round(Math.pow(most, i / 5)));
      if (most > 0 && (bounds.length === 0 || b > bounds[bounds.length - 1])) bounds.push(b);
    }
    const shades = ["#ffffcc", "#c2e699", "#78c679", "#31a354", "#006837"].slice(5 - bounds.length);
    const emptyShade = "#e8e8e8";
    function shadeOf(n) {
      if (!n) return emptyShade;
      const k = bounds.findIndex((b) => n <= b);
      return shades[k < 0 ? shades.length - 1 : k];
    }

    const picture = svg("svg", {
      viewBox: summary.map.viewBox, role: "img", "aria-label": "Map of the post areas, shaded by their records",
      id: "map-svg",
    });
    const group = svg("g", { class: "areas" });
    const tip = el("div", { id: "tip", className: "tip", role: "status", hidden: true });
    const paths = [];
    for (const a of areas) {
      const label = a.code + (a.name ? " " + a.name : "") + ": " + counted(a.count, "record");
      const p = svg("path", {
        d: a.d, class: "area", fill: shadeOf(a.count), "fill-rule": "evenodd",
        "data-code": a.code, "data-count": a.count, "aria-label": label,
      });
      const f = facet("Post area: " + a.code + (a.name ? " " + a.name : ""), (r) => r[F.area] === a.index);
      p.addEventListener("mouseenter", () => {
        tip.textContent = label;
        tip.hidden = false;
      });
      p.addEventListener("mousemove", (e) => {
        const box = figure.getBoundingClientRect();
        tip.style.left = e.clientX - box.left + 14 + "px";
        tip.style.top = e.clientY - box.top + 10 + "px";
      });
      p.addEventListener("mouseleave", () => {
        tip.hidden = true;
      });
      p.addEventListener("click", () => {
        if (a.count) setFacet(f);
      });
      paths.push([p, f]);
      group.append(p);
    }
    picture.append(group, svg("path", { d: summary.map.coast, class: "coast", fill: "none" }));
    picture.append(svg("rect", { x: -5, y: -73, width: 35, height: 47, class: "inset", fill: "none" }));
    const figure = el("figure", { className: "map" }, picture, tip);

    const legend = el("ul", { className: "legend", "aria-label": "Records per post area" });
    function swatch(colour, text) {
      const s = el("span", { className: "swatch" });
      s.style.background = colour;
      legend.append(el("li", {}, s, el("span", { text })));
    }
    swatch(emptyShade, "none");
    let low = 1;
    for (let k = 0; k < bounds.length; ++k) {
      swatch(shades[k], low === bounds[k] ? format.format(low) : format.format(low) + "–" + format.format(bounds[k]));
      low = bounds[k] + 1;
    }
    figure.append(el("figcaption", {}, el("span", { text: "Records per post area (hover for the count, click to list them)" }), legend));
    ui.append(el("div", { className: "where" }, figure, regions));

    function showFacet() {
      for (const [p, f] of paths) p.classList.toggle("picked", !!state.facet && state.facet.label === f.label);
    }
    return { showFacet };
  })();

  // ---- the counts ---------------------------------------------------------------------

  (function buildCounts() {
    const ui = document.getElementById("counts-ui");
    const grid = el("div", { className: "grid" });
    const gaps = [
      { label: "No postal code in any region", count: summary.noRegion,
        facet: facet("No postal code in any region", (r) => r[F.regions] === 0) },
      { label: "No phone", count: summary.noPhone,
        facet: facet("No phone", (r) => (r[F.flags] & FLAG.noPhone) !== 0) },
      { label: "No e-mail", count: summary.noEmail,
        facet: facet("No e-mail", (r) => (r[F.flags] & FLAG.noEmail) !== 0) },
    ];
    if (summary.optOut !== null) {
      gaps.push({ label: "An opt-out", count: summary.optOut,
        facet: facet("An opt-out", (r) => (r[F.flags] & FLAG.optOut) !== 0) });
    }
    grid.append(barChart("What records lack", gaps, summary.optOut === null
      ? "Opt-outs are counted when the store has a key named Opt-outs." : null));
    summary.keys.forEach((key, i) => {
      const items = [];
      for (let v = 0; v < 16; ++v) {
        if (!key.values[v] && !key.counts[v]) continue;
        const name = key.values[v] || "Value " + (v + 1);
        items.push({
          label: name, count: key.counts[v],
          facet: facet(key.name + ": " + name, (r) => ((r[F.words + i] >> v) & 1) === 1),
        });
      }
      items.push({
        label: "None ticked", count: key.none, facet: facet(key.name + ": none ticked", (r) => r[F.words + i] === 0),
      });
      grid.append(barChart(key.name, items));
    });
    const divisions = summary.divisions.map((d) => ({
      label: String(d.division).padStart(2, "0") + " " + (d.name || "(no such division)"), count: d.count,
      facet: facet("SIC division " + String(d.division).padStart(2, "0"),
        (r) => r[F.sic] >= 0 && Math.floor(r[F.sic] / 1000) === d.division),
    }));
    divisions.push({ label: "No SIC", count: summary.noSic, facet: facet("No SIC", (r) => r[F.sic] < 0) });
    grid.append(barChart("SIC divisions", divisions));
    const years = summary.years.map((y) => ({
      label: String(y.year), count: y.count,
      facet: facet("First date in " + y.year, (r) => r[F.first] && Math.floor(r[F.first] / 10000) === y.year),
    }));
    years.push({
      label: "No first date", count: summary.noFirstDate, facet: facet("No first date", (r) => !r[F.first]),
    });
    grid.append(barChart("First date, by year", years));
    ui.append(grid);
  })();

  // ---- start --------------------------------------------------------------------------

  document.getElementById("record-count").textContent = counted(summary.records, "record");
  if (summary.records > summary.smooth) {
    document.getElementById("big-count").textContent = format.format(summary.records);
    document.getElementById("big").hidden = false;
  }
  applyFilters();
  list.refresh(false);
  list.focus();
  performance.mark("qb-list-shown");
  // The first filter across all columns needs the text of every row: made while the page
  // is idle, unless the page is too big to hold it twice.
  if (rows.length <= summary.smooth && "requestIdleCallback" in window) {
    requestIdleCallback(() => allText(), { timeout: 3000 });
  }
})();
