#include "tools/mapbuild/topo.h"

#include <fstream>
#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {
// TopoJSON keeps shared borders once, as arcs of delta-encoded quantised positions.
std::vector<Ring> decodeArcs(const json& topo) {
  const json& tf = topo.at("transform");
  double sx = tf.at("scale")[0], sy = tf.at("scale")[1];
  double tx = tf.at("translate")[0], ty = tf.at("translate")[1];
  std::vector<Ring> arcs;
  for (const json& arc : topo.at("arcs")) {
    Ring r;
    long x = 0, y = 0;
    for (const json& p : arc) {
      x += p[0].get<long>();
      y += p[1].get<long>();
      r.push_back({static_cast<double>(x) * sx + tx, static_cast<double>(y) * sy + ty});
    }
    arcs.push_back(r);
  }
  return arcs;
}

// A ring is a list of arc numbers; ~n (negative) is arc n walked backwards. Each arc
// after the first starts where the previous one ended, so that point is not repeated.
Ring joinArcs(const json& list, const std::vector<Ring>& arcs) {
  Ring ring;
  for (const json& a : list) {
    long n = a.get<long>();
    bool back = n < 0;
    if (back) n = ~n;
    if (n < 0 || n >= static_cast<long>(arcs.size())) return {};
    Ring part = arcs[static_cast<size_t>(n)];
    if (back) part.assign(part.rbegin(), part.rend());
    size_t from = ring.empty() ? 0 : 1;
    ring.insert(ring.end(), part.begin() + static_cast<long>(std::min(from, part.size())), part.end());
  }
  return ring;
}

Poly polygon(const json& rings, const std::vector<Ring>& arcs) {
  Poly p;
  for (const json& r : rings) {
    Ring ring = joinArcs(r, arcs);
    if (ring.size() >= 4) p.push_back(ring);
  }
  return p;
}
}  // namespace

std::vector<Poly> readCountry(const std::string& path, const std::string& id) {
  std::ifstream in(path);
  if (!in) return {};
  json topo = json::parse(in, nullptr, false);
  if (topo.is_discarded() || !topo.contains("objects") || !topo["objects"].contains("countries")) return {};
  std::vector<Ring> arcs = decodeArcs(topo);
  std::vector<Poly> out;
  for (const json& g : topo["objects"]["countries"]["geometries"]) {
    if (!g.contains("id") || g["id"] != id) continue;
    if (g["type"] == "Polygon") out.push_back(polygon(g["arcs"], arcs));
    if (g["type"] == "MultiPolygon")
      for (const json& p : g["arcs"]) out.push_back(polygon(p, arcs));
  }
  std::erase_if(out, [](const Poly& p) { return p.empty(); });
  return out;
}
