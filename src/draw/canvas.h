#pragma once
// A picture drawn with cairo and written as PNG, SVG or PDF, the format chosen by
// the output file's extension. Sizes are in pixels for PNG and in points (1/72
// inch) for SVG and PDF, so one drawing code serves every format.
//
// The file is written whole under a temporary name beside it and then renamed to
// its name (an existing file of the name is kept as NAME.old), as the grid writers
// do: a failure never leaves a partial picture under the name.
#include <cairo.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "grid/pending_outputs.h"
#include "grid/status.h"

namespace draw {

enum class Format { Png, Svg, Pdf };

// The format a file name asks for by its extension (.png, .svg, .pdf, in any
// case); empty for any other name.
std::optional<Format> formatOfName(std::string_view name);
// The format of an output: PNG for standard output (null) and for a device or a
// pipe without one of the extensions; otherwise formatOfName.
std::optional<Format> formatOfOutput(const char* name);
// The extensions formatOfName accepts, as a usage message lists them.
inline constexpr const char* kFormatChoices = ".png (PNG), .svg (SVG) or .pdf (PDF)";

class Canvas {
 public:
  // A blank (transparent) picture of width x height pixels (rounded up) or points
  // (a page size such as A4's 595.276 x 841.89 points is kept as it is).
  Canvas(Format format, double width, double height);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  Format format() const { return format_; }
  int width() const { return width_; }
  int height() const { return height_; }
  // The size as given, in points for SVG and PDF.
  double pageWidth() const { return pageWidth_; }
  double pageHeight() const { return pageHeight_; }
  // The context to draw with; its font options are fixed (greyscale antialiasing,
  // no hinting) so the same drawing gives the same pixels on every machine.
  cairo_t* context() { return cr_; }

  // Finishes the drawing and writes it to `name`, or onto standard output when
  // name is null. A device or a pipe given as name is written in place. On a
  // failure, a message "WHO: ..." goes to standard error and the result is
  // GRID_CANT_CREATE; an existing file of the name is left as it was. Call once.
  // With `group`, a new file is handed to it, to be placed with a run's other
  // outputs.
  GridStatus write(const char* name, const char* who, textfile::PendingOutputs* group = nullptr);

 private:
  Format format_;
  int width_;
  int height_;
  double pageWidth_;
  double pageHeight_;
  // SVG and PDF surfaces stream their bytes here as they are finished.
  std::unique_ptr<std::string> bytes_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
};

}  // namespace draw
