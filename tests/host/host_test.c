/* A host program: loads libterrastab.so by name, looks the operations up with
 * dlsym and calls them on fixture grids, as users' programs do.
 * usage: host_test <path of libterrastab.so> <fixture folder> */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* The program loads a shared library at run time, finds its operations by name and runs them on
   small grids, comparing the return codes and the text of the output files with known answers.
   main creates a temporary folder, then runs the groups of checks one after another; they keep
   their output there, so the folder must exist first. A failed check adds to one shared counter
   and lets the run go on, and that counter decides the exit status. The function pointer types
   must match the library's real signatures, because a symbol found by name carries no type. */
static int failures = 0;
/* Set by main before the first group runs, then only read. Its 256 bytes leave room for a file
   name in the 512 byte path buffers. */
static char tmpdir[256];

/* The do/while wrapper makes the macro one statement, so it also works with a semicolon after an
   unbraced if. It does not leave the calling function: a later check on the same pointer needs its
   own NULL test. */
#define CHECK(cond, what)                                   \
  do {                                                      \
    if (!(cond)) {                                          \
      fprintf(stderr, "host test FAILED: %s\n", what);      \
      ++failures;                                           \
    }                                                       \
  } while (0)

/* A missing symbol is counted here, so callers only test for NULL and leave; calling the result
   without that test would crash the whole run. */
static void* lookup(void* lib, const char* name) {
  void* f = dlsym(lib, name);
  if (f == NULL) {
    fprintf(stderr, "host test FAILED: %s is not exported\n", name);
    ++failures;
  }
  return f;
}

/* Returns NULL if the file cannot be opened, otherwise its text, up to 65535 bytes. The text lives
   in one static buffer, so the next call overwrites what an earlier call returned. */
static char* slurp(const char* path) {
  FILE* f = fopen(path, "rb");
  if (f == NULL) return NULL;
  static char buf[1 << 16];
  /* One byte is held back for the terminator, which the string functions used on the result rely
     on. */
  size_t n = fread(buf, 1, sizeof buf - 1, f);
  buf[n] = '\0';
  fclose(f);
  return buf;
}

/* The buffer behind out must hold 512 bytes: its size cannot be seen through the pointer, so the
   limit is fixed here. A longer path is cut, not written past the end. */
static void path(char* out, const char* dir, const char* name) { snprintf(out, 512, "%s/%s", dir, name); }

/* The compiler cannot check this type against the library. If a parameter changes there, change it
   here too, or the call passes its arguments wrongly without any message. */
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
  /* 71 is the length of the expected header, 8 + 8 + 12 + 12 + 12 + 19 characters with line
     breaks, so the comparison stops just before the first row of cells. */
  CHECK(text != NULL && strncmp(text, "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 10\nNODATA_value -9999\n",
                               71) == 0,
        "do_Tarvex writes the slope grid's header");
  /* slope 0.9 rad is steeper than 45 degrees: unconditionally unstable; flat: stable. */
  CHECK(text != NULL && strstr(text, "\n-10\t-9999\t") != NULL, "do_Tarvex classes an unstable cell and nodata");
  /* No check creates this file, so opening it in the fresh temporary folder has to fail. */
  char missing[512];
  path(missing, tmpdir, "missing.asc");
  CHECK(tarvex(missing, area, out, 0, 0, 1700.0f, 45.0f, 1.0f, 2000.0f, 0) == -22,
        "do_Tarvex on a missing file returns GRID_CANT_OPEN");
}

/* A 5 x 5 bowl draining into one sink at its centre. */
static int writeBowl(const char* name) {
  /* The argument is a full path, not a bare file name. */
  FILE* f = fopen(name, "w");
  if (f == NULL) return 0;
  fputs("ncols 5\nnrows 5\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n"
        "9 9 9 9 9\n9 5 5 5 9\n9 5 1 5 9\n9 5 5 5 9\n9 9 9 9 9\n",
        f);
  /* Buffered text may reach the disk only at fclose, so a failed write can first show here;
     returning 0 then keeps callers from using a broken grid. */
  return fclose(f) == 0;
}

typedef int16_t (*area_fn)(const char*, const char*, int16_t, int16_t, int16_t, int16_t);

/* Contributing area of a bowl draining into one sink; the flow-distance operation
 * belongs to the library but must not be reachable by name. */
static void checkArea(void* lib) {
  area_fn area = (area_fn)lookup(lib, "do_Area");
  if (area == NULL) return;
  char dem[512], out[512];
  path(dem, tmpdir, "bowl.asc");
  path(out, tmpdir, "area.asc");
  if (!writeBowl(dem)) return;
  /* The fifth argument turns the sink check on. Code 10 reports the sink but is no abort: the next
     check reads the area grid written by this same call. */
  CHECK(area(dem, out, 0, 0, 1, 0) == 10, "do_Area with the sink check on a grid with a sink returns 10");
  char* text = slurp(out);
  /* This is the middle row. The rim is nodata, the cells beside the sink hold only their own area
     of 1, and the sink collects its eight neighbours and itself: 8 + 1 = 9. */
  CHECK(text != NULL && strstr(text, "\n-9999\t1\t9\t1\t-9999\t\n") != NULL,
        "do_Area writes the sink's area all the same");
  CHECK(area(dem, out, 0, 0, 0, 0) == 0, "do_Area without the check returns 0");
  /* Uses dlsym directly because NULL is the wanted answer here, and lookup would count it as a
     failure. */
  CHECK(dlsym(lib, "do_FlowDistance") == NULL, "do_FlowDistance is not exported");
}

typedef int16_t (*slope_fn)(const char*, const char*, int16_t, int16_t, int16_t);
typedef int16_t (*curvature_fn)(const char*, const char*, int16_t, int16_t);

/* Slope in degrees of a 45 degree ramp and curvature of a bowl, 3 x 3 each: only
 * the centre cell has all its neighbours. */
static void checkSlopeCurvature(void* lib) {
  /* Both names are looked up before either is tested, so two missing exports are both reported. */
  slope_fn slope = (slope_fn)lookup(lib, "do_Slope");
  curvature_fn curvature = (curvature_fn)lookup(lib, "do_Curvature");
  if (slope == NULL || curvature == NULL) return;
  /* Serves the input grids and the expected output alike, since the derived grids must repeat the
     header of their input. */
  const char* header = "ncols 3\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n";
  char ramp[512], bowl[512], out[512], missing[512];
  path(ramp, tmpdir, "ramp.asc");
  path(bowl, tmpdir, "bowl3.asc");
  path(out, tmpdir, "derived.asc");
  path(missing, tmpdir, "missing.asc");
  FILE* f = fopen(ramp, "w");
  if (f == NULL) return;
  /* Heights rise by 1 per column with a cell size of 1, so the gradient at the centre is 1 and its
     angle is atan(1) = 45 degrees. */
  fprintf(f, "%s0 1 2\n0 1 2\n0 1 2\n", header);
  fclose(f);
  f = fopen(bowl, "w");
  if (f == NULL) return;
  /* The heights are x*x + y*y around the centre: 0 there, 1 at the sides, 2 at the corners. The
     second derivatives are 2 in each direction, which add up to the expected 4. */
  fprintf(f, "%s2 1 2\n1 0 1\n2 1 2\n", header);
  fclose(f);
  /* Output rows carry a tab after the last value too; the exact comparisons below depend on it. */
  const char* ring = "-9999\t-9999\t-9999\t\n";
  char expected[512];
  CHECK(slope(ramp, out, 0, 4, 0) == 0, "do_Slope returns 0");
  snprintf(expected, sizeof expected, "%s%s-9999\t45\t-9999\t\n%s", header, ring, ring);
  char* text = slurp(out);
  CHECK(text != NULL && strcmp(text, expected) == 0, "do_Slope writes 45 degrees at the centre, nodata around");
  CHECK(curvature(bowl, out, 0, 0) == 0, "do_Curvature returns 0");
  snprintf(expected, sizeof expected, "%s%s-9999\t4\t-9999\t\n%s", header, ring, ring);
  /* Must be read again: the curvature call has replaced the slope grid in the same file. */
  text = slurp(out);
  CHECK(text != NULL && strcmp(text, expected) == 0, "do_Curvature writes 4 for the bowl");
  CHECK(slope(missing, out, 0, 0, 0) == -22, "do_Slope on a missing file returns GRID_CANT_OPEN");
  CHECK(curvature(missing, out, 0, 0) == -22, "do_Curvature on a missing file returns GRID_CANT_OPEN");
}

typedef int16_t (*combine_fn)(const char*, const char*, const char*, int16_t, int16_t);
typedef int16_t (*rangrid_fn)(const char*, int16_t, int16_t, const char*, int16_t, int16_t);
typedef int16_t (*readwrite_fn)(const char*, const char*, int16_t, int16_t, int16_t);
typedef int16_t (*convert_fn)(const char*, const char*, int16_t);

/* Counts matches that do not overlap, and gives 0 for a NULL text. The searched text must not be
   empty, because the step would then be 0 and the loop would never end. */
static int countText(const char* text, const char* what) {
  int n = 0;
  for (const char* p = text; p != NULL && (p = strstr(p, what)) != NULL; p += strlen(what)) ++n;
  return n;
}

/* The grid utilities on two 3 x 2 fixtures with nodata cells. */
static void checkUtilities(void* lib, const char* data) {
  static const char* const names[4] = {"do_GridAdd", "do_GridSub", "do_GridMul", "do_GridDiv"};
  /* Same order as names. The first cells are 8 and 2, giving 10, 6, 16 and 4. A cell that is
     nodata in either input is nodata in the result. The division entry stops before the last cell,
     where 0 is divided by 0, so that result is not compared. */
  static const char* const values[4] = {"\n10\t-9999\t-9999\t\n6\t9\t0\t\n", "\n6\t-9999\t-9999\t\n2\t3\t0\t\n",
                                        "\n16\t-9999\t-9999\t\n8\t18\t0\t\n", "\n4\t-9999\t-9999\t\n2\t2\t"};
  char a[512], b[512], out[512], mid[512], back[512];
  path(a, data, "util_a.asc");
  path(b, data, "util_b.asc");
  path(out, tmpdir, "util_out.asc");
  path(mid, tmpdir, "util_mid.grd");
  path(back, tmpdir, "util_back.asc");
  for (int k = 0; k < 4; ++k) {
    combine_fn combine = (combine_fn)lookup(lib, names[k]);
    /* lookup has already counted the missing operation; the remaining ones are still tried. */
    if (combine == NULL) continue;
    CHECK(combine(a, b, out, 0, 0) == 0, names[k]);
    char* text = slurp(out);
    CHECK(text != NULL && strstr(text, values[k]) != NULL, names[k]);
  }

  rangrid_fn rangrid = (rangrid_fn)lookup(lib, "do_Rangrid");
  if (rangrid != NULL) {
    /* Counting nodata marks, not comparing cells, keeps the check independent of which valid cell
       is left over. */
    CHECK(rangrid(a, 4, 2, out, 0, 0) == 0, "do_Rangrid returns 0");
    char* text = slurp(out);
    /* the NODATA_value line, the input's nodata cell and the one valid cell left over */
    CHECK(text != NULL && countText(text, "-9999") == 3, "do_Rangrid classes 4 of the 5 valid cells");
    CHECK(rangrid(a, 4, 0, out, 0, 0) == -9, "do_Rangrid without classes returns GRID_BAD_ARGUMENT");
  }

  readwrite_fn readWrite = (readwrite_fn)lookup(lib, "do_ReadWrite");
  if (readWrite != NULL) {
    CHECK(readWrite(a, mid, 0, 3, 0) == -6, "do_ReadWrite refuses format code 3");
    CHECK(readWrite(a, mid, 0, 1, 0) == 0, "do_ReadWrite returns 0");
    char* text = slurp(mid);
    CHECK(text != NULL && strcmp(text, "DSAA\n3 2\n0 2\n0 1\n0 8\n8\t-9999\t2\t\n4\t6\t0\t\n") == 0,
          "do_ReadWrite keeps rows and nodata");
  }

  convert_fn arc2surf = (convert_fn)lookup(lib, "do_Arc2Surf");
  convert_fn surf2arc = (convert_fn)lookup(lib, "do_Surf2Arc");
  if (arc2surf != NULL && surf2arc != NULL) {
    CHECK(arc2surf(a, mid, 0) == 0, "do_Arc2Surf returns 0");
    char* text = slurp(mid);
    CHECK(text != NULL && strcmp(text, "DSAA\n3 2\n0 2\n0 1\n0 8\n4\t6\t0\t\n8\t1.70141e+38\t2\t\n") == 0,
          "do_Arc2Surf reverses the rows and blanks nodata");
    /* Reads the file do_Arc2Surf has just written, so the order of the two calls matters: before
       that, mid held the do_ReadWrite output with its rows the other way up. */
    CHECK(surf2arc(mid, back, 0) == 0, "do_Surf2Arc returns 0");
    /* A private copy is needed because slurp reuses its buffer; without it the last comparison
       would compare the buffer with itself and pass whatever the file held. */
    char original[1 << 12];
    text = slurp(a);
    snprintf(original, sizeof original, "%s", text != NULL ? text : "");
    text = slurp(back);
    CHECK(text != NULL && strcmp(text, original) == 0, "do_Surf2Arc gives back the original grid");
  }
}

typedef int16_t (*checksinks_fn)(const char*, int16_t, int16_t);
typedef int16_t (*removesinks_fn)(const char*, const char*, int16_t, float, int16_t, int16_t);
/* Unlike do_RemoveSinks, this takes 32 bit integers and a double increment, so the two pointer
   types cannot be exchanged. */
typedef int16_t (*removesinks2_fn)(const char*, const char*, int32_t, int32_t, double, int32_t, int32_t);

/* The sink operations on a 3 x 3 grid whose centre lies below its rim. */
static void checkSinks(void* lib) {
  checksinks_fn check = (checksinks_fn)lookup(lib, "do_CheckSinks");
  removesinks_fn remove1 = (removesinks_fn)lookup(lib, "do_RemoveSinks");
  removesinks2_fn remove2 = (removesinks2_fn)lookup(lib, "do_RemoveSinks2");
  if (check == NULL || remove1 == NULL || remove2 == NULL) return;
  char dem[512], out[512];
  path(dem, tmpdir, "pit.asc");
  path(out, tmpdir, "filled.asc");
  FILE* f = fopen(dem, "w");
  if (f == NULL) return;
  fputs("ncols 3\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n3 3 3\n3 2 3\n3 3 3\n", f);
  fclose(f);
  /* The result is an answer, not a success code: 0 means a sink was found, 1 that there is none. */
  CHECK(check(dem, 0, 0) == 0, "do_CheckSinks returns 0 for a grid with a sink");
  CHECK(remove1(dem, out, 0, 0.5f, 10, 0) == 0, "do_RemoveSinks returns 0");
  char* text = slurp(out);
  /* The rim is 3, so one increment of 0.5 above it gives 3.5 and the centre can drain. */
  CHECK(text != NULL && strstr(text, "\n3\t3.5\t3\t\n") != NULL, "do_RemoveSinks raises the centre to 3.5");
  /* Checks the file from do_RemoveSinks, so it must run before do_RemoveSinks2 writes to the same
     path. */
  CHECK(check(out, 0, 0) == 1, "do_CheckSinks returns 1 for the filled grid");
  CHECK(remove1(dem, out, 0, 0.0f, 10, 0) == -9, "do_RemoveSinks refuses a zero increment");
  CHECK(remove2(dem, out, 0, 0, 0.5, 3, 0) == 0, "do_RemoveSinks2 returns 0");
  text = slurp(out);
  /* -9998.5 is the nodata value -9999 plus the increment 0.5. */
  CHECK(text != NULL && strstr(text, "\t3.5\t") != NULL && strstr(text, "-9998.5\t") != NULL,
        "do_RemoveSinks2 fills the centre and makes outlets on the edge");
  CHECK(remove2(dem, out, 0, 0, 0.5, -1, 0) == -9, "do_RemoveSinks2 refuses a negative number of passes");
}

typedef int16_t (*qovert_fn)(const char*, const char*, const char*, int16_t, int16_t, float, float, int16_t);
typedef int16_t (*velkor_fn)(const char*, const char*, const char*, const char*, const char*, int16_t, float, float,
                             float, int16_t);
typedef int16_t (*velkorcf_fn)(const char*, const char*, const char*, const char*, const char*, int16_t, float, float,
                               float, float, float, int16_t);

/* The stability operations: q/T from the fixture slope and area grids, and the
 * pipelines on a bowl whose sink the "!" name leaves in place. */
static void checkStability(void* lib, const char* data) {
  qovert_fn qovert = (qovert_fn)lookup(lib, "do_QoverT");
  velkor_fn velkor = (velkor_fn)lookup(lib, "do_Velkor");
  velkorcf_fn velkorcf = (velkorcf_fn)lookup(lib, "do_VelkorCF");
  if (qovert == NULL || velkor == NULL || velkorcf == NULL) return;
  char slope[512], area[512], out[512], dem[512], filled[512];
  path(slope, data, "host_slope.asc");
  path(area, data, "host_area.asc");
  path(out, tmpdir, "qt0.asc");
  CHECK(qovert(slope, area, out, 0, 0, 1700.0f, 45.0f, 0) == 0, "do_QoverT returns 0");
  char* text = slurp(out);
  CHECK(text != NULL && strstr(text, "\n-10\t-9999\t") != NULL, "do_QoverT classes an unstable cell and nodata");

  path(dem, tmpdir, "pipeline_bowl.asc");
  path(filled, tmpdir, "pipeline_filled.asc");
  if (!writeBowl(dem)) return;
  /* With "!" the sink stays, and the result is the same code 10 that do_Area gives for a grid with
     a sink. */
  CHECK(velkor(dem, "!", NULL, NULL, out, 0, 0.01f, 1700.0f, 35.0f, 0) == 10,
        "do_Velkor without the sink step returns 10");
  CHECK(velkor(dem, filled, NULL, NULL, out, 0, 0.01f, 1700.0f, 35.0f, 0) == 0, "do_Velkor fills and returns 0");
  text = slurp(filled);
  /* The text looked for is the bowl's untouched middle row; finding it would mean the sink at 1
     was not raised. */
  CHECK(text != NULL && strstr(text, "\n9\t5\t1\t5\t9\t\n") == NULL, "do_Velkor writes the filled elevation");
  /* NULL as the second name differs from "!": the same bowl gives 0 and not 10, so the sink no
     longer stands in the way even though no filled grid is asked for. */
  CHECK(velkorcf(dem, NULL, NULL, NULL, out, 0, 0.01f, 1700.0f, 35.0f, 1.0f, 2000.0f, 0) == 0,
        "do_VelkorCF returns 0");
  CHECK(velkor(dem, NULL, NULL, NULL, out, 0, 0.0f, 1700.0f, 35.0f, 0) == -9,
        "do_Velkor refuses a fill increment of 0");
}

/* Exit status 2 means wrong usage or no temporary folder, 1 a library that does not load or a
   failed check, 0 that all passed. */
int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s <libterrastab.so> <fixture folder>\n", argv[0]);
    return 2;
  }
  snprintf(tmpdir, sizeof tmpdir, "/tmp/terrastab-host-XXXXXX");
  /* mkdtemp replaces the X characters inside tmpdir itself, so the array holds the real folder
     name from here on. */
  if (mkdtemp(tmpdir) == NULL) return 2;
  /* RTLD_NOW resolves the library's undefined functions at once, so a missing dependency shows
     here and not in the middle of a check. RTLD_LOCAL keeps its names out of the global scope. */
  void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (lib == NULL) {
    fprintf(stderr, "host test FAILED: dlopen: %s\n", dlerror());
    return 1;
  }
  checkTarvex(lib, argv[2]);
  checkArea(lib);
  checkSlopeCurvature(lib);
  checkUtilities(lib, argv[2]);
  checkSinks(lib);
  checkStability(lib, argv[2]);
  /* Function pointers taken from the library are invalid after this, which is why each group looks
     up its own and keeps none. */
  dlclose(lib);
  char cmd[600];
  snprintf(cmd, sizeof cmd, "rm -rf '%s'", tmpdir);
  /* A folder left behind is only mentioned; it does not change the exit status. */
  if (system(cmd) != 0) fprintf(stderr, "could not remove %s\n", tmpdir);
  if (failures == 0) printf("host program: all checks passed\n");
  return failures == 0 ? 0 : 1;
}
