/*
 * Turns a cairo drawing into a PNG, SVG or PDF that is built in memory before the output is
 * opened. The constructor picks the surface for the format, callers draw through the context, and
 * write encodes the result and delivers it. SVG and PDF surfaces send their bytes through
 * appendBytes into the shared buffer, while a PNG is encoded into it in one go at the end. Cairo
 * keeps the first error in the context, so one status check in write covers creation and drawing
 * alike.
 */
#include "draw/canvas.h"

#include <memory>

#include <cairo-pdf.h>
#include <cairo-svg.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "grid/file_replacement.h"
#include "grid/text_file.h"

namespace draw {

namespace {

// Cairo may call this many times for one picture, so each piece is added after the last; closure
// must be the std::string given with the callback.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Only the name's characters are lowered, so ending must be given in lower case. A name that is
// nothing but the ending, such as ".png", does not count.
bool endsWithNoCase(std::string_view name, std::string_view ending) {
  if (name.size() <= ending.size()) return false;
  return std::equal(ending.begin(), ending.end(), name.end() - static_cast<std::ptrdiff_t>(ending.size()),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(b)) == a; });
}

}  // namespace

std::optional<Format> formatOfName(std::string_view name) {
  if (endsWithNoCase(name, ".png")) return Format::Png;
  if (endsWithNoCase(name, ".svg")) return Format::Svg;
  if (endsWithNoCase(name, ".pdf")) return Format::Pdf;
  return std::nullopt;
}

// The extension is tried before the file type, so a pipe called "out.svg" still gets SVG. An empty
// result means a name that is neither recognised nor a device or pipe, and is never returned for
// null.
std::optional<Format> formatOfOutput(const char* name) {
  if (name == nullptr) return Format::Png;
  if (const std::optional<Format> f = formatOfName(name)) return f;
  if (textfile::isOtherThanRegularFile(name)) return Format::Png;
  return std::nullopt;
}

// The whole-number size is rounded up so that nothing at the edge is cut: 595.276 gives 596. SVG
// and PDF pages use the exact size instead.
Canvas::Canvas(Format format, double width, double height)
    : format_(format),
      width_(static_cast<int>(std::ceil(width))),
      height_(static_cast<int>(std::ceil(height))),
      pageWidth_(width),
      pageHeight_(height),
      bytes_(std::make_unique<std::string>()) {
  switch (format) {
    case Format::Png:
      surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
      break;
    case Format::Svg:
      // The surface keeps this pointer for its whole life; holding the string by unique_ptr keeps
      // its address fixed.
      surface_ = cairo_svg_surface_create_for_stream(appendBytes, bytes_.get(), width, height);
      break;
    case Format::Pdf:
      surface_ = cairo_pdf_surface_create_for_stream(appendBytes, bytes_.get(), width, height);
      // No creation date: the same drawing is the same file, as with PNG and SVG.
      cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATE_DATE, "");
      break;
  }
  // If the surface could not be created, cairo returns a context already in an error state, which
  // write reports.
  cr_ = cairo_create(surface_);
  // Hinting and subpixel antialiasing follow the machine's font configuration
  // unless they are fixed here; fixed, a picture is the same bytes everywhere.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_subpixel_order(options, CAIRO_SUBPIXEL_ORDER_DEFAULT);
  cairo_set_font_options(cr_, options);
  cairo_font_options_destroy(options);
}

// An unfinished SVG or PDF surface is finished when destroyed and may still write to the buffer;
// bytes_ is a member, so it outlives this body.
Canvas::~Canvas() {
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

GridStatus Canvas::write(const char* name, const char* who, textfile::PendingOutputs* group) {
  const std::string shown = name != nullptr ? name : "standard output";
  // Encoding: a PNG at the end, SVG and PDF as the surface is finished.
  cairo_status_t status = cairo_status(cr_);
  if (status == CAIRO_STATUS_SUCCESS) {
    cairo_surface_flush(surface_);
    if (format_ == Format::Png) {
      bytes_->clear();
      status = cairo_surface_write_to_png_stream(surface_, appendBytes, bytes_.get());
    } else {
      // Finishing makes cairo emit the rest of the document; before this the buffer can be
      // incomplete. Nothing can be drawn afterwards.
      cairo_surface_finish(surface_);
      status = cairo_surface_status(surface_);
    }
  }
  // Checked before any output is opened, so a failed drawing leaves an existing file untouched.
  if (status != CAIRO_STATUS_SUCCESS || bytes_->empty()) {
    std::fprintf(stderr, "%s: Can't draw %s: %s ...\n", who, shown.c_str(),
                 status != CAIRO_STATUS_SUCCESS ? cairo_status_to_string(status) : "nothing was encoded");
    return GRID_CANT_CREATE;
  }

  // Standard output, a device or a pipe: written in place.
  if (name == nullptr || textfile::isOtherThanRegularFile(name)) {
    textfile::Sink out = name == nullptr ? textfile::Sink::standardOutput() : textfile::Sink::create(name);
    if (!out.ok()) {
      std::fprintf(stderr, "%s: Can't create %s ...\n", who, shown.c_str());
      return GRID_CANT_CREATE;
    }
    out.put(*bytes_);
    if (!out.finish()) {
      std::fprintf(stderr, "%s: Error writing %s ...\n", who, shown.c_str());
      return GRID_CANT_CREATE;
    }
    return GRID_OK;
  }
  // Shared ownership lets the replacement outlive this call when a group takes it. From here on
  // name is not null.
  auto next = std::make_shared<textfile::Replacement>(name);
  if (!next->created()) {
    std::fprintf(stderr, "%s: Can't create %s ...\n", who, name);
    return GRID_CANT_CREATE;
  }
  next->sink().put(*bytes_);
  const std::string backup = std::string(name) + ".old";
  const std::string prefix = who, target = name;
  // Captures copies of the strings, since a group may ask for the message after who and name are
  // gone.
  const auto failed = [prefix, target, backup](textfile::Replacement::Outcome o, const textfile::Replacement& r) {
    return o == textfile::Replacement::Outcome::BackupFailed
               ? prefix + ": Can't rename " + target + " to " + backup + " ..."
               : prefix + ": Can't rename " + r.temporaryName() + " to " + target + " ...";
  };
  textfile::Replacement::Outcome outcome = next->finish();
  // Only a completely written file joins the group. GRID_OK here means written, not yet placed
  // under its name.
  if (outcome == textfile::Replacement::Outcome::Done && group != nullptr) {
    textfile::placeWithGroup(next, backup, *group, failed);
    return GRID_OK;
  }
  if (outcome == textfile::Replacement::Outcome::Done) outcome = next->place(backup);
  if (outcome == textfile::Replacement::Outcome::Done) return GRID_OK;
  if (outcome == textfile::Replacement::Outcome::WriteFailed)
    std::fprintf(stderr, "%s: Error writing %s ...\n", who, name);
  else
    std::fprintf(stderr, "%s\n", failed(outcome, *next).c_str());
  return GRID_CANT_CREATE;
}

}  // namespace draw
