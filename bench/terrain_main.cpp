// terrastab-terrain SIZE SEED [CELLSIZE] > dem.asc
// Writes the synthetic terrain of that size and seed as an ArcInfo ASCII grid.
#include <cstdio>
#include <cstdlib>

#include "grid/grid.h"
#include "terrain.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: %s SIZE SEED [CELLSIZE] > dem.asc\n", argv[0]);
    return 2;
  }
  TerrainOptions o;
  o.size = std::atoi(argv[1]);
  o.seed = std::strtoull(argv[2], nullptr, 10);
  if (argc == 4) o.cellsize = std::atof(argv[3]);
  if (o.size < 3 || !(o.cellsize > 0.0)) {
    std::fprintf(stderr, "SIZE must be at least 3 and CELLSIZE greater than 0\n");
    return 2;
  }
  Grid g;
  if (!makeTerrain(g, o)) {
    std::fprintf(stderr, "not enough memory for a %d x %d grid\n", o.size, o.size);
    return 1;
  }
  return g.list(0, FORMAT_ARCINFO, 0.0, 0.0) == GRID_OK ? 0 : 1;
}
