/* A host program: loads libterrastab.so by name, looks the operations up with
 * dlsym and calls them on fixture grids, as users' programs do.
 * usage: host_test <path of libterrastab.so> <fixture folder> */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int failures = 0;
static char tmpdir[256];

#define CHECK(cond, what)                                   \
  do {                                                      \
    if (!(cond)) {                                          \
      fprintf(stderr, "host test FAILED: %s\n", what);      \
      ++failures;                                           \
    }                                                       \
  } while (0)

static void* lookup(void* lib, const char* name) {
  void* f = dlsym(lib, name);
  if (f == NULL) {
    fprintf(stderr, "host test FAILED: %s is not exported\n", name);
    ++failures;
  }
  return f;
}

static char* slurp(const char* path) {
  FILE* f = fopen(path, "rb");
  if (f == NULL) return NULL;
  static char buf[1 << 16];
  size_t n = fread(buf, 1, sizeof buf - 1, f);
  buf[n] = '\0';
  fclose(f);
  return buf;
}

static void path(char* out, const char* dir, const char* name) { snprintf(out, 512, "%s/%s", dir, name); }

typedef int16_t (*tarvex_fn)(const char*, const char*, const char*, int16_t, int16_t, float, float, float, float,
                             int16_t);

static void checkTarvex(void* lib, const char* data) {
  tarvex_fn tarvex = (tarvex_fn)lookup(lib, "do_Tarvex");
  if (tarvex == NULL) return;
  char slope[512], area[512], out[512];
  path(slope, data, "host_slope.asc");
  path(area, data, "host_area.asc");
  path(out, tmpdir, "qt.asc");
  int16_t s = tarvex(slope, area, out, 0, 0, 1700.0f, 45.0f, 1.0f, 0.0f, 0);
  CHECK(s == 0, "do_Tarvex returns 0");
  char* text = slurp(out);
  CHECK(text != NULL && strncmp(text, "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 10\nNODATA_value -9999\n",
                               71) == 0,
        "do_Tarvex writes the slope grid's header");
  /* slope 0.9 rad is steeper than 45 degrees: unconditionally unstable; flat: stable. */
  CHECK(text != NULL && strstr(text, "\n-10\t-9999\t") != NULL, "do_Tarvex classes an unstable cell and nodata");
  char missing[512];
  path(missing, tmpdir, "missing.asc");
  CHECK(tarvex(missing, area, out, 0, 0, 1700.0f, 45.0f, 1.0f, 2000.0f, 0) == -22,
        "do_Tarvex on a missing file returns GRID_CANT_OPEN");
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s <libterrastab.so> <fixture folder>\n", argv[0]);
    return 2;
  }
  snprintf(tmpdir, sizeof tmpdir, "/tmp/terrastab-host-XXXXXX");
  if (mkdtemp(tmpdir) == NULL) return 2;
  void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (lib == NULL) {
    fprintf(stderr, "host test FAILED: dlopen: %s\n", dlerror());
    return 1;
  }
  checkTarvex(lib, argv[2]);
  dlclose(lib);
  char cmd[600];
  snprintf(cmd, sizeof cmd, "rm -rf '%s'", tmpdir);
  if (system(cmd) != 0) fprintf(stderr, "could not remove %s\n", tmpdir);
  if (failures == 0) printf("host program: all checks passed\n");
  return failures == 0 ? 0 : 1;
}
