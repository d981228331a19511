// Reading one country's outline from a TopoJSON file of country outlines, and the
// plain polygon types the map builder works with.
#pragma once
#include <string>
#include <vector>

struct Pt {
  double x, y;
};
using Ring = std::vector<Pt>;    // closed: the last point repeats the first
using Poly = std::vector<Ring>;  // exterior ring first, then holes

// The polygons of the country whose id is `id` (e.g. "826"), in longitude and latitude.
// Empty when the file cannot be read or has no such country.
std::vector<Poly> readCountry(const std::string& path, const std::string& id);
