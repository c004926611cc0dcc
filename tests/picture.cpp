/*
 * Decodes PNG bytes held in memory into straight RGBA pixels through cairo, then looks up, counts
 * and cuts out those pixels for the tests. decodePng feeds cairo through a read callback, paints
 * the image onto an ARGB32 surface and undoes the premultiplied alpha. A failed decode leaves ok
 * false, which crop and framed check before touching pixels. Colours are compared exactly, alpha
 * included. SVG and PDF data is only recognised by its text markers, never rendered.
 */
#include "picture.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>

namespace testutil {

namespace {

// A read position in the caller's string, which is pointed to and not copied, so it must outlive
// the decoding call.
struct Reading {
  const std::string* bytes;
  std::size_t at = 0;
};

cairo_status_t readBytes(void* closure, unsigned char* data, unsigned int length) {
  auto* r = static_cast<Reading*>(closure);
  // A short read is an error, not a partial copy: with 10 bytes and at 8, a request for 4 fails
  // and at stays 8. Since at never passes the size, the subtraction cannot wrap.
  if (r->bytes->size() - r->at < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, r->bytes->data() + r->at, length);
  r->at += length;
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// The caller must keep x and y inside the picture, as nothing is checked here. In a picture 10
// wide, pixel (3, 2) starts at byte (2 * 10 + 3) * 4 = 92.
std::vector<std::uint8_t> Picture::at(int x, int y) const {
  const auto* p = rgba.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

bool Picture::has(std::uint32_t rgb, int x0, int y0, int x1, int y1) const {
  const auto want = opaque(rgb);
  for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, width); ++x)
      if (at(x, y) == want) return true;
  return false;
}

// The rectangle is clipped to the picture, so pixels outside it are not counted and a rectangle
// wholly outside gives 0.
long long Picture::countOther(const std::vector<std::uint8_t>& colour, int x0, int y0, int x1, int y1) const {
  long long n = 0;
  for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, width); ++x) n += at(x, y) != colour;
  return n;
}

Picture decodePng(const std::string& bytes) {
  Picture pic;
  Reading reading{&bytes};
  cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readBytes, &reading);
  // On failure cairo returns a surface in an error state and not null, so the status is tested
  // here and the surface is destroyed on both paths.
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    // Whatever the PNG's own format, draw it onto ARGB32 to read it one way.
    pic.width = cairo_image_surface_get_width(s);
    pic.height = cairo_image_surface_get_height(s);
    cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pic.width, pic.height);
    cairo_t* cr = cairo_create(argb);
    // SOURCE replaces the target's pixels, alpha included, instead of blending over them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Pending drawing must reach memory before the pixels are read directly.
    cairo_surface_flush(argb);
    const unsigned char* data = cairo_image_surface_get_data(argb);
    // Rows of the surface may be padded, so they are stepped by stride, while rgba is packed
    // without gaps.
    const int stride = cairo_image_surface_get_stride(argb);
    pic.rgba.resize(static_cast<std::size_t>(pic.width) * static_cast<std::size_t>(pic.height) * 4);
    for (int y = 0; y < pic.height; ++y) {
      for (int x = 0; x < pic.width; ++x) {
        std::uint32_t v;
        std::memcpy(&v, data + static_cast<std::ptrdiff_t>(y) * stride + x * 4, 4);
        // ARGB32 is a native-endian word, so shifts find alpha in any byte order. With a = 128, a
        // stored 64 becomes (64 * 255 + 64) / 128 = 128; a = 0 would divide by zero and gives 0.
        const std::uint32_t a = v >> 24;
        // Premultiplied to straight alpha, rounded as cairo's PNG writer does.
        auto channel = [a](std::uint32_t c) {
          return static_cast<std::uint8_t>(a == 0 ? 0 : (c * 255 + a / 2) / a);
        };
        std::uint8_t* out = pic.rgba.data() + (static_cast<std::size_t>(y) * pic.width + x) * 4;
        out[0] = channel((v >> 16) & 0xff);
        out[1] = channel((v >> 8) & 0xff);
        out[2] = channel(v & 0xff);
        out[3] = static_cast<std::uint8_t>(a);
      }
    }
    pic.ok = cairo_surface_status(argb) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(argb);
  }
  cairo_surface_destroy(s);
  return pic;
}

// A rectangle that sticks out is refused with ok false, not clipped; an empty one inside the
// picture is ok.
Picture crop(const Picture& pic, int x, int y, int width, int height) {
  Picture out;
  if (!pic.ok || x < 0 || y < 0 || width < 0 || height < 0 || x + width > pic.width || y + height > pic.height)
    return out;
  out.width = width;
  out.height = height;
  for (int r = 0; r < height; ++r) {
    const auto* from = pic.rgba.data() + (static_cast<std::size_t>(y + r) * pic.width + x) * 4;
    out.rgba.insert(out.rgba.end(), from, from + static_cast<std::ptrdiff_t>(width) * 4);
  }
  out.ok = true;
  return out;
}

// Takes the first match, scanning rows from the top and each from the left.
Picture framed(const Picture& pic, int width, int height) {
  const auto black = opaque(0x000000);
  auto frameAt = [&](int x, int y) {
    // The frame's rows above and below, then its columns left and right.
    for (int k = -1; k <= width; ++k)
      if (pic.at(x + k, y - 1) != black || pic.at(x + k, y + height) != black) return false;
    for (int k = 0; k < height; ++k)
      if (pic.at(x - 1, y + k) != black || pic.at(x + width, y + k) != black) return false;
    return true;
  };
  if (!pic.ok) return {};
  // Starting at 1 and stopping short of the far edge leaves room for the frame, so 3 x 2 cells
  // need a picture of at least 5 x 4. The corner test spares most positions the full walk.
  for (int y = 1; y + height < pic.height; ++y)
    for (int x = 1; x + width < pic.width; ++x)
      if (pic.at(x - 1, y - 1) == black && frameAt(x, y)) return crop(pic, x, y, width, height);
  return {};
}

std::vector<std::uint8_t> opaque(std::uint32_t rgb) {
  return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb),
          0xff};
}

// rfind at position 0 is a prefix test. Any XML may open with a declaration, hence the search for
// the element too.
bool looksLikeSvg(const std::string& bytes) {
  return (bytes.rfind("<?xml", 0) == 0 || bytes.rfind("<svg", 0) == 0) && bytes.find("<svg") != std::string::npos;
}

// The end marker is required as well, so a file cut off before it fails.
bool looksLikePdf(const std::string& bytes) {
  return bytes.rfind("%PDF-", 0) == 0 && bytes.find("%%EOF") != std::string::npos;
}

}  // namespace testutil
