/* terrastab: raster terrain analysis and a steady-state shallow landslide
 * stability model.  The operations below are exported with C linkage from
 * libterrastab.so; each one reads grid files, computes, writes grid files (or
 * lists the final grid on standard output when its output name is NULL) and
 * returns a status: 0 on success, a negative GridStatus on failure, or one of
 * the documented positive results (1, 10). */
#ifndef TERRASTAB_TERRASTAB_H
#define TERRASTAB_TERRASTAB_H

#include <stdint.h>

#if defined(__GNUC__)
#define TERRASTAB_API __attribute__((visibility("default")))
#else
#define TERRASTAB_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes. */
#define GRID_OK 0
#define GRID_NO_RECORD (-1)
#define GRID_NOT_FOUND (-3)
#define GRID_OUTSIDE (-5)
#define GRID_BAD_FORMAT (-6)
#define GRID_HEADER_MISMATCH (-7)
#define GRID_BAD_DIRECTION (-8)
#define GRID_BAD_ARGUMENT (-9)
#define GRID_NO_MEMORY (-11)
#define GRID_NO_FIELD (-12)
#define GRID_CANT_CREATE (-21)
#define GRID_CANT_OPEN (-22)
#define GRID_BAD_DATA (-23)

/* Format codes. */
#define FORMAT_ARCINFO 0
#define FORMAT_SURFER 1
#define FORMAT_INDEX 3

/* Command-line product: cohesive log10(q/T) from slope and area grids. */
TERRASTAB_API int16_t do_Tarvex(const char* slopeName, const char* areaName, const char* outName,
                                int16_t format, int16_t encoding, float density, float frictionAngle,
                                float soilDepth, float cohesion, int16_t verbose);

/* Slope and curvature. */
TERRASTAB_API int16_t do_Slope(const char* demName, const char* slopeName, int16_t format,
                               int16_t encoding, int16_t verbose);
TERRASTAB_API int16_t do_Curvature(const char* demName, const char* curvatureName, int16_t format,
                                   int16_t verbose);

/* Sinks: do_CheckSinks returns 1 for a sink-free grid, 0 when it has sinks
 * (a count when verbose is negative), or a negative status. */
TERRASTAB_API int16_t do_CheckSinks(const char* demName, int16_t format, int16_t verbose);
TERRASTAB_API int16_t do_RemoveSinks(const char* demName, const char* outName, int16_t format,
                                     float increment, int16_t maxPasses, int16_t verbose);
TERRASTAB_API int16_t do_RemoveSinks2(const char* demName, const char* outName, int32_t inFormat,
                                      int32_t outFormat, double increment, int32_t maxPasses,
                                      int32_t verbose);

/* Contributing area: 10 when the sink check was asked for and found sinks. */
TERRASTAB_API int16_t do_Area(const char* demName, const char* areaName, int16_t format,
                              int16_t noDivide, int16_t checkSinks, int16_t verbose);

/* Stability: do_Velkor and do_VelkorCF return 10 when the elevation used for the
 * area still held sinks. */
TERRASTAB_API int16_t do_QoverT(const char* slopeName, const char* areaName, const char* qtName,
                                int16_t format, int16_t encoding, float density, float frictionAngle,
                                int16_t verbose);
TERRASTAB_API int16_t do_Velkor(const char* demName, const char* sinkName, const char* slopeName,
                                const char* areaName, const char* qtName, int16_t format,
                                float increment, float density, float frictionAngle, int16_t verbose);
TERRASTAB_API int16_t do_VelkorCF(const char* demName, const char* sinkName, const char* slopeName,
                                  const char* areaName, const char* qtName, int16_t format,
                                  float increment, float density, float frictionAngle, float soilDepth,
                                  float cohesion, int16_t verbose);

/* Grid utilities. */
TERRASTAB_API int16_t do_Rangrid(const char* inName, int16_t count, int16_t nClasses, const char* outName,
                                 int16_t format, int16_t verbose);
TERRASTAB_API int16_t do_GridAdd(const char* firstName, const char* secondName, const char* outName,
                                 int16_t format, int16_t verbose);
TERRASTAB_API int16_t do_GridSub(const char* firstName, const char* secondName, const char* outName,
                                 int16_t format, int16_t verbose);
TERRASTAB_API int16_t do_GridMul(const char* firstName, const char* secondName, const char* outName,
                                 int16_t format, int16_t verbose);
TERRASTAB_API int16_t do_GridDiv(const char* firstName, const char* secondName, const char* outName,
                                 int16_t format, int16_t verbose);
TERRASTAB_API int16_t do_ReadWrite(const char* inName, const char* outName, int16_t inFormat,
                                   int16_t outFormat, int16_t verbose);
TERRASTAB_API int16_t do_Arc2Surf(const char* inName, const char* outName, int16_t verbose);
TERRASTAB_API int16_t do_Surf2Arc(const char* inName, const char* outName, int16_t verbose);

#ifdef __cplusplus
}
#endif

#endif
