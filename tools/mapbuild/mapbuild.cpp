// qb-mapbuild COUNTRIES.json AREAS.txt OUT.map [PREVIEW.png]
//
// Builds the 7352-byte post-area map "maps/uk.map" from real geography:
// - the coastline of the United Kingdom (country 826 of the Natural Earth country
//   outlines, TopoJSON as shipped by the npm package world-atlas, "countries-50m.json"),
//   projected (transverse Mercator on the sphere, central meridian 2° W) to fit the map
//   rectangle, with Orkney and Shetland moved into the inset frame, simplified to at most
//   1000 points with pen-up markers between strokes;
// - the outlines of the post areas listed in AREAS.txt (tools/mapbuild/areas.txt): the
//   Voronoi cells of the areas' towns, merged per area and clipped to the land, each
//   area's boundary written as separate two-point segments, 2376 points at most, every
//   point at x <= 27 so that the display never leaves a segment out.
// Northern Ireland is one area (BT), so it is given the whole of its land, and no cell
// of a town in Great Britain reaches across the sea into it.
// With PREVIEW.png it also draws the map four times enlarged, with every area outlined
// and every town marked, for checking the result by eye.
// tools/mapbuild/build-map.sh fetches the outlines and runs this to rebuild data/uk.map.
#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "store/layout.h"
#include "tools/mapbuild/preview.h"
#include "tools/mapbuild/topo.h"

namespace {
// The display's limits (the map file's layout is the store's).
constexpr int kPenUp = 127;          // coastline x that ends a stroke
constexpr int kRightmost = 27;       // the display leaves out area segments beyond this x
constexpr int kMaxAreaPoints = 254;  // areaPointCounts is one byte and even
// Where the main map goes (map coordinates: pixels from window point (440, 140)).
constexpr double kTop = -84, kBottom = 88, kEast = 26, kWest = -112;
// Inside of the inset frame (435, 67)-(470, 114), one pixel clear of it.
constexpr double kInsetX0 = -3, kInsetX1 = 26, kInsetY0 = -71, kInsetY1 = -28;
constexpr double kIslesLat = 58.72;  // land wholly north of this is Orkney and Shetland
constexpr double kLon0 = -2.0, kLat0 = 49.0;
constexpr double kRad = M_PI / 180;

GEOSContextHandle_t geosContext;

void note(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
}

struct Town {
  std::string area, name;
  double lat, lon;
  Pt p;  // projected, real position (before the inset move)
};

// Two characters per area, as the first two characters of a postal code: a one-letter
// area takes its district 1 ("B1"), because a real postal code always has the district
// number right after the letter, so "B " would never match one; "B1" matches the
// centre district and its tens (B1, B10 to B19).
std::string mapCode(const std::string& area) { return area.size() == 1 ? area + "1" : area; }

std::vector<Town> readTowns(const std::string& path) {
  std::ifstream in(path);
  std::vector<Town> towns;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    Town t;
    ls >> t.area >> t.lat >> t.lon;
    std::getline(ls >> std::ws, t.name);
    if (!ls.fail() || !t.name.empty()) towns.push_back(t);
  }
  return towns;
}

// Spherical transverse Mercator: x east, y north, in earth radii.
Pt project(double lon, double lat) {
  double l = (lon - kLon0) * kRad, f = lat * kRad;
  double b = std::cos(f) * std::sin(l);
  return {0.5 * std::log((1 + b) / (1 - b)), std::atan2(std::tan(f), std::cos(l)) - kLat0 * kRad};
}

// ---- GEOS conversions -------------------------------------------------------------

GEOSGeometry* geosRing(const Ring& r) {
  GEOSCoordSequence* s = GEOSCoordSeq_create_r(geosContext, static_cast<unsigned>(r.size()), 2);
  for (unsigned i = 0; i < r.size(); ++i) GEOSCoordSeq_setXY_r(geosContext, s, i, r[i].x, r[i].y);
  return GEOSGeom_createLinearRing_r(geosContext, s);
}

GEOSGeometry* geosPolygon(const Poly& p) {
  std::vector<GEOSGeometry*> holes;
  for (size_t i = 1; i < p.size(); ++i) holes.push_back(geosRing(p[i]));
  return GEOSGeom_createPolygon_r(geosContext, geosRing(p[0]), holes.data(), static_cast<unsigned>(holes.size()));
}

GEOSGeometry* geosMultiPolygon(const std::vector<Poly>& ps) {
  std::vector<GEOSGeometry*> gs;
  for (const Poly& p : ps) gs.push_back(geosPolygon(p));
  GEOSGeometry* m =
      GEOSGeom_createCollection_r(geosContext, GEOS_MULTIPOLYGON, gs.data(), static_cast<unsigned>(gs.size()));
  GEOSGeometry* v = GEOSMakeValid_r(geosContext, m);
  GEOSGeom_destroy_r(geosContext, m);
  return v;
}

Ring ringOf(const GEOSGeometry* ring) {
  const GEOSCoordSequence* s = GEOSGeom_getCoordSeq_r(geosContext, ring);
  unsigned n = 0;
  GEOSCoordSeq_getSize_r(geosContext, s, &n);
  Ring r(n);
  for (unsigned i = 0; i < n; ++i) GEOSCoordSeq_getXY_r(geosContext, s, i, &r[i].x, &r[i].y);
  return r;
}

// The polygons of any areal geometry (polygon, multipolygon or a collection of them).
void polysOf(const GEOSGeometry* g, std::vector<Poly>& out) {
  int type = GEOSGeomTypeId_r(geosContext, g);
  if (type == GEOS_POLYGON) {
    if (GEOSisEmpty_r(geosContext, g)) return;
    Poly p{ringOf(GEOSGetExteriorRing_r(geosContext, g))};
    for (int i = 0; i < GEOSGetNumInteriorRings_r(geosContext, g); ++i)
      p.push_back(ringOf(GEOSGetInteriorRingN_r(geosContext, g, i)));
    out.push_back(p);
  } else if (type == GEOS_MULTIPOLYGON || type == GEOS_GEOMETRYCOLLECTION) {
    for (int i = 0; i < GEOSGetNumGeometries_r(geosContext, g); ++i)
      polysOf(GEOSGetGeometryN_r(geosContext, g, i), out);
  }
}

double ringArea(const Ring& r) {
  double a = 0;
  for (size_t i = 0; i + 1 < r.size(); ++i) a += r[i].x * r[i + 1].y - r[i + 1].x * r[i].y;
  return std::fabs(a) / 2;
}

// ---- simplification and rounding ----------------------------------------------------

double segDist(Pt p, Pt a, Pt b) {
  double dx = b.x - a.x, dy = b.y - a.y, l = dx * dx + dy * dy;
  double t = l > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l, 0.0, 1.0) : 0;
  return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

void douglasPeucker(const Ring& r, size_t i, size_t j, double tol, std::vector<bool>& keep) {
  double worst = 0;
  size_t at = i;
  for (size_t k = i + 1; k < j; ++k) {
    double d = segDist(r[k], r[i], r[j]);
    if (d > worst) worst = d, at = k;
  }
  if (worst <= tol) return;
  keep[at] = true;
  douglasPeucker(r, i, at, tol, keep);
  douglasPeucker(r, at, j, tol, keep);
}

// Douglas-Peucker on a closed ring, split at the point farthest from its first point.
Ring simplify(const Ring& r, double tol) {
  if (r.size() < 4) return r;
  size_t far = 0;
  for (size_t k = 1; k + 1 < r.size(); ++k)
    if (std::hypot(r[k].x - r[0].x, r[k].y - r[0].y) > std::hypot(r[far].x - r[0].x, r[far].y - r[0].y)) far = k;
  std::vector<bool> keep(r.size(), false);
  keep[0] = keep[far] = keep[r.size() - 1] = true;
  douglasPeucker(r, 0, far, tol, keep);
  douglasPeucker(r, far, r.size() - 1, tol, keep);
  Ring out;
  for (size_t k = 0; k < r.size(); ++k)
    if (keep[k]) out.push_back(r[k]);
  return out;
}

struct IPt {
  int x, y;
  bool operator==(const IPt&) const = default;
};

struct Inset {
  double k = 1, dx = 0, dy = 0;
  Pt operator()(Pt p) const { return {p.x * k + dx, p.y * k + dy}; }
};

// Rounds a ring to whole pixels (moving it into the inset when asked) and drops the
// repeats that rounding makes; a ring left with fewer than three corners is dropped.
std::vector<IPt> pixels(const Ring& r, bool isle, const Inset& inset) {
  std::vector<IPt> out;
  for (Pt p : r) {
    if (isle) p = inset(p);
    IPt q{static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y))};
    if (out.empty() || !(out.back() == q)) out.push_back(q);
  }
  std::vector<IPt> distinct = out;
  std::sort(distinct.begin(), distinct.end(), [](IPt a, IPt b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  if (distinct.size() < 3) return {};
  if (!(out.front() == out.back())) out.push_back(out.front());
  return out;
}

// ---- the map ------------------------------------------------------------------------

struct Land {
  std::vector<Poly> polys;  // map coordinates, real positions
  std::vector<bool> isle;   // Orkney and Shetland, drawn in the inset
  std::vector<bool> ni;     // Northern Ireland
};

struct Map {
  std::vector<std::vector<IPt>> strokes;                   // coastline
  std::vector<std::string> codes;                          // per area
  std::vector<std::vector<std::pair<IPt, IPt>>> segments;  // per area
};

std::vector<std::vector<IPt>> coastStrokes(const Land& land, const Inset& inset, int& points) {
  std::vector<std::vector<IPt>> strokes;
  points = 0;
  for (size_t i = 0; i < land.polys.size(); ++i)
    for (const Ring& r : land.polys[i]) {
      std::vector<IPt> s = pixels(r, land.isle[i], inset);
      if (s.empty()) continue;
      points += static_cast<int>(s.size()) + 1;  // and its pen-up marker
      strokes.push_back(s);
    }
  return strokes;
}

// The land simplified with tolerance tol, small islands (under minArea square pixels) left out.
Land simplifyLand(const Land& land, double tol, double minArea) {
  Land out;
  for (size_t i = 0; i < land.polys.size(); ++i) {
    if (ringArea(land.polys[i][0]) < minArea) continue;
    Poly p;
    for (const Ring& r : land.polys[i]) {
      Ring s = simplify(r, tol);
      if (s.size() >= 4 && ringArea(s) >= minArea / 2) p.push_back(s);
    }
    if (p.empty()) continue;
    out.polys.push_back(p);
    out.isle.push_back(land.isle[i]);
    out.ni.push_back(land.ni[i]);
  }
  return out;
}

// Boundary segments of one area's land, simplified with tolerance tol.
std::vector<std::pair<IPt, IPt>> outline(const std::vector<Poly>& parts, const std::vector<bool>& isle,
                                         const Inset& inset, double tol) {
  std::vector<std::pair<IPt, IPt>> segs;
  for (size_t i = 0; i < parts.size(); ++i)
    for (const Ring& r : parts[i]) {
      std::vector<IPt> px = pixels(simplify(r, tol), isle[i], inset);
      for (size_t k = 0; k + 1 < px.size(); ++k) segs.push_back({px[k], px[k + 1]});
    }
  return segs;
}

int run(const std::string& topoPath, const std::string& townsPath, const std::string& outPath,
        const std::string& previewPath) {
  std::vector<Poly> uk = readCountry(topoPath, "826");
  if (uk.empty()) return note("no outline of country 826 in %s\n", topoPath.c_str()), 1;
  std::vector<Town> towns = readTowns(townsPath);

  // Classify the land and project it.
  Land land;
  for (Poly& p : uk) {
    double latMin = 1e9, lon = 0, latMean = 0;
    for (const Pt& q : p[0]) latMin = std::min(latMin, q.y), lon += q.x, latMean += q.y;
    lon /= static_cast<double>(p[0].size());
    latMean /= static_cast<double>(p[0].size());
    land.isle.push_back(latMin > kIslesLat);
    land.ni.push_back(lon < -5.4 && latMean < 55.32);
    for (Ring& r : p)
      for (Pt& q : r) q = project(q.x, q.y);
    land.polys.push_back(p);
  }
  // Fit the main map (all but the isles) between kTop and kBottom, its east at kEast.
  double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
  for (size_t i = 0; i < land.polys.size(); ++i)
    if (!land.isle[i])
      for (const Pt& q : land.polys[i][0])
        x0 = std::min(x0, q.x), x1 = std::max(x1, q.x), y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
  double s = (kBottom - kTop) / (y1 - y0);
  if ((x1 - x0) * s > kEast - kWest) s = (kEast - kWest) / (x1 - x0);
  double ox = kEast - s * x1, oy = kTop + s * y1;
  auto toMap = [&](Pt q) { return Pt{ox + s * q.x, oy - s * q.y}; };
  for (Poly& p : land.polys)
    for (Ring& r : p)
      for (Pt& q : r) q = toMap(q);
  for (Town& t : towns) t.p = toMap(project(t.lon, t.lat));
  note("scale %.1f pixels per degree of latitude; main map x %.1f..%.1f\n", s * kRad, ox + s * x0, ox + s * x1);

  // The isles keep the scale when they fit the inset, and sit in its middle.
  double ix0 = 1e9, ix1 = -1e9, iy0 = 1e9, iy1 = -1e9;
  for (size_t i = 0; i < land.polys.size(); ++i)
    if (land.isle[i])
      for (const Pt& q : land.polys[i][0])
        ix0 = std::min(ix0, q.x), ix1 = std::max(ix1, q.x), iy0 = std::min(iy0, q.y), iy1 = std::max(iy1, q.y);
  Inset inset;
  inset.k = std::min({1.0, (kInsetX1 - kInsetX0) / (ix1 - ix0), (kInsetY1 - kInsetY0) / (iy1 - iy0)});
  inset.dx = (kInsetX0 + kInsetX1) / 2 - inset.k * (ix0 + ix1) / 2;
  inset.dy = (kInsetY0 + kInsetY1) / 2 - inset.k * (iy0 + iy1) / 2;

  // Coastline: the finest tolerance whose strokes fit the 1000 points.
  constexpr double kMinIsland = 1.5;  // square pixels
  double lo = 0.05, hi = 8;
  for (int it = 0; it < 40; ++it) {
    double mid = (lo + hi) / 2;
    int points = 0;
    coastStrokes(simplifyLand(land, mid, kMinIsland), inset, points);
    (points <= kCoast ? hi : lo) = mid;
  }
  Land coast = simplifyLand(land, hi, kMinIsland);
  int coastPoints = 0;
  Map map;
  map.strokes = coastStrokes(coast, inset, coastPoints);
  note("coastline: tolerance %.2f px, %zu strokes, %d points\n", hi, map.strokes.size(), coastPoints);

  // Voronoi cells of the towns of Great Britain, merged per area, clipped to its land.
  std::vector<Poly> gb, ni;
  for (size_t i = 0; i < coast.polys.size(); ++i) (coast.ni[i] ? ni : gb).push_back(coast.polys[i]);
  GEOSGeometry* gbLand = geosMultiPolygon(gb);
  GEOSGeometry* niLand = geosMultiPolygon(ni);
  std::vector<GEOSGeometry*> seeds;
  std::vector<const Town*> seedTown;
  for (const Town& t : towns)
    if (t.area != "BT") {
      seeds.push_back(GEOSGeom_createPointFromXY_r(geosContext, t.p.x, t.p.y));
      seedTown.push_back(&t);
    }
  GEOSGeometry* points =
      GEOSGeom_createCollection_r(geosContext, GEOS_MULTIPOINT, seeds.data(), static_cast<unsigned>(seeds.size()));
  GEOSGeometry* frame = GEOSGeom_createRectangle_r(geosContext, -400, -400, 400, 400);
  GEOSGeometry* cells = GEOSVoronoiDiagram_r(geosContext, points, frame, 0, 0);
  std::map<std::string, std::vector<GEOSGeometry*>> cellsOf;
  for (int c = 0; c < GEOSGetNumGeometries_r(geosContext, cells); ++c) {
    const GEOSGeometry* cell = GEOSGetGeometryN_r(geosContext, cells, c);
    const GEOSPreparedGeometry* pc = GEOSPrepare_r(geosContext, cell);
    for (size_t k = 0; k < seedTown.size(); ++k)
      if (GEOSPreparedIntersects_r(geosContext, pc, GEOSGetGeometryN_r(geosContext, points, static_cast<int>(k)))) {
        cellsOf[seedTown[k]->area].push_back(GEOSGeom_clone_r(geosContext, cell));
        break;
      }
    GEOSPreparedGeom_destroy_r(geosContext, pc);
  }

  std::vector<std::string> areas;
  for (const Town& t : towns)
    if (std::find(areas.begin(), areas.end(), t.area) == areas.end()) areas.push_back(t.area);
  std::sort(areas.begin(), areas.end());
  if (areas.size() != kAreas) return note("%zu areas in %s, not %d\n", areas.size(), townsPath.c_str(), kAreas), 1;

  // Each area's land as polygons, with the isles flag per polygon.
  double mainTop = 1e9;
  for (size_t i = 0; i < land.polys.size(); ++i)
    if (!land.isle[i])
      for (const Pt& q : land.polys[i][0]) mainTop = std::min(mainTop, q.y);
  mainTop -= 0.5;
  constexpr double kMinPart = 1.0;  // square pixels; smaller pieces of an area are left out
  std::vector<std::vector<Poly>> parts(kAreas);
  std::vector<std::vector<bool>> partIsle(kAreas);
  for (int a = 0; a < kAreas; ++a) {
    GEOSGeometry* shape;
    if (areas[a] == "BT") {
      shape = GEOSGeom_clone_r(geosContext, niLand);
    } else {
      std::vector<GEOSGeometry*>& cs = cellsOf[areas[a]];
      GEOSGeometry* coll = GEOSGeom_createCollection_r(geosContext, GEOS_GEOMETRYCOLLECTION, cs.data(),
                                                       static_cast<unsigned>(cs.size()));
      GEOSGeometry* cell = GEOSUnaryUnion_r(geosContext, coll);
      shape = GEOSIntersection_r(geosContext, cell, gbLand);
      GEOSGeom_destroy_r(geosContext, coll);
      GEOSGeom_destroy_r(geosContext, cell);
    }
    std::vector<Poly> ps;
    polysOf(shape, ps);
    GEOSGeom_destroy_r(geosContext, shape);
    std::sort(ps.begin(), ps.end(), [](const Poly& p, const Poly& q) { return ringArea(p[0]) > ringArea(q[0]); });
    for (size_t k = 0; k < ps.size(); ++k) {
      if (k > 0 && ringArea(ps[k][0]) < kMinPart) break;
      bool north = true;  // Orkney and Shetland lie wholly north of the main map
      for (const Pt& q : ps[k][0]) north = north && q.y < mainTop;
      parts[a].push_back(ps[k]);
      partIsle[a].push_back(north);
    }
  }

  // The cells went into the areas' collections, which owned and freed them.
  for (GEOSGeometry* g : {cells, points, frame, gbLand, niLand}) GEOSGeom_destroy_r(geosContext, g);

  // Area outlines: the finest tolerance whose segments fit the budget.
  auto outlines = [&](double tol, int& total, int& most) {
    std::vector<std::vector<std::pair<IPt, IPt>>> all(kAreas);
    total = most = 0;
    for (int a = 0; a < kAreas; ++a) {
      all[a] = outline(parts[a], partIsle[a], inset, tol);
      std::erase_if(all[a], [](const std::pair<IPt, IPt>& sg) { return sg.first == sg.second; });
      if (all[a].empty()) {  // smaller than a pixel: a one-pixel mark at its town
        const Town* t = nullptr;
        for (const Town& tw : towns)
          if (tw.area == areas[a] && !t) t = &tw;
        IPt p{static_cast<int>(std::lround(t->p.x)), static_cast<int>(std::lround(t->p.y))};
        all[a].push_back({p, {p.x + 1, p.y}});
      }
      int n = 2 * static_cast<int>(all[a].size());
      total += n;
      most = std::max(most, n);
    }
    return all;
  };
  lo = 0.05, hi = 10;
  for (int it = 0; it < 40; ++it) {
    double mid = (lo + hi) / 2;
    int total, most;
    outlines(mid, total, most);
    (total <= kAreaPoints && most <= kMaxAreaPoints ? hi : lo) = mid;
  }
  int total = 0, most = 0;
  map.segments = outlines(hi, total, most);
  for (const std::string& a : areas) map.codes.push_back(mapCode(a));
  note("areas: tolerance %.2f px, %d points, at most %d in one area\n", hi, total, most);

  // Check the display's rules before writing anything.
  for (int a = 0; a < kAreas; ++a)
    for (auto& [p, q] : map.segments[a])
      if (p.x > kRightmost || q.x > kRightmost || p.x < -113 || p.y < -85 || p.y > 89)
        return note("area %s leaves the drawable part of the map\n", areas[a].c_str()), 1;

  // Write the file.
  std::vector<unsigned char> b(kMapBytes, 0);
  int at = 0;
  for (int a = 0; a < kAreas; ++a) {
    int code = map.codes[a][0] << 8 | map.codes[a][1];
    int n = 2 * static_cast<int>(map.segments[a].size());
    b[2 * a] = static_cast<unsigned char>(code >> 8), b[2 * a + 1] = static_cast<unsigned char>(code);
    b[kAreaFirstAt + 2 * a] = static_cast<unsigned char>(at >> 8);
    b[kAreaFirstAt + 2 * a + 1] = static_cast<unsigned char>(at);
    b[kAreaCountAt + a] = static_cast<unsigned char>(n);
    for (auto& [p, q] : map.segments[a])
      for (IPt r : {p, q}) {
        b[kAreaPointsAt + 2 * at] = static_cast<unsigned char>(r.x);
        b[kAreaPointsAt + 2 * at + 1] = static_cast<unsigned char>(r.y);
        ++at;
      }
  }
  int c = 0;
  for (const std::vector<IPt>& st : map.strokes) {
    for (IPt p : st)
      b[kCoastAt + 2 * c] = static_cast<unsigned char>(p.x),
                       b[kCoastAt + 2 * c + 1] = static_cast<unsigned char>(p.y), ++c;
    b[kCoastAt + 2 * c] = kPenUp, b[kCoastAt + 2 * c + 1] = kPenUp, ++c;
  }
  for (; c < kCoast; ++c) b[kCoastAt + 2 * c] = kPenUp, b[kCoastAt + 2 * c + 1] = kPenUp;
  FILE* f = std::fopen(outPath.c_str(), "wb");
  if (!f || std::fwrite(b.data(), 1, b.size(), f) != b.size() || std::fclose(f) != 0)
    return note("cannot write %s\n", outPath.c_str()), 1;

  if (!previewPath.empty()) {
    std::vector<PreviewLine> lines;
    for (const std::vector<IPt>& st : map.strokes)
      for (size_t k = 0; k + 1 < st.size(); ++k)
        lines.push_back({st[k].x, st[k].y, st[k + 1].x, st[k + 1].y, 0x00FF00});
    for (int a = 0; a < kAreas; ++a)
      for (auto& [p, q] : map.segments[a]) lines.push_back({p.x, p.y, q.x, q.y, 0xFFFF00});
    std::vector<PreviewMark> marks;
    for (const Town& t : towns) {
      Pt p = t.p.y < mainTop ? inset(t.p) : t.p;
      marks.push_back({p.x, p.y, mapCode(t.area)});
    }
    if (!writePreview(previewPath, lines, marks)) return note("cannot write %s\n", previewPath.c_str()), 1;
  }
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: qb-mapbuild COUNTRIES.json AREAS.txt OUT.map [PREVIEW.png]\n");
    return 2;
  }
  geosContext = GEOS_init_r();
  int rc = run(argv[1], argv[2], argv[3], argc == 5 ? argv[4] : "");
  GEOS_finish_r(geosContext);
  return rc;
}
