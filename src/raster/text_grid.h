#pragma once
// Which reader a grid file needs. ArcInfo and Surfer text grids keep going through
// the project's own readers (byte for byte as before); everything else goes to GDAL.
#include <string>

namespace raster {

enum class GridSource {
  ArcInfoText,  // first token is an ArcInfo header keyword (ncols, nrows, xllcorner, ...)
  SurferText,   // first token is DSAA
  OtherText,    // text that is neither: left to the ArcInfo reader and its messages
  Gdal,         // binary content, or a name only GDAL can reach (/vsi..., DRIVER:...)
  Missing,      // no such local file: left to the text reader and its message
  Stream,       // a FIFO, socket or character device (a pipe named /dev/stdin): its first
                // bytes can be read only once, so they are not looked at; the caller
                // takes the format the user names or refuses
};

// The words of the refusal of a stream whose format was not named with `option`.
std::string streamFormatRefusal(const std::string& name, const std::string& option = "--format");

// Looks at the first bytes of the file (no GDAL involved).
GridSource classifyGridFile(const std::string& name);

inline bool isTextGrid(GridSource s) { return s != GridSource::Gdal && s != GridSource::Stream; }

}  // namespace raster
