#pragma once
// Pictures in the tests: PNG bytes decoded with cairo into straight (not
// premultiplied) RGBA, the colours looked up by pixel or searched in a region,
// and the first bytes that tell SVG and PDF files apart.
#include <cstdint>
#include <string>
#include <vector>

namespace testutil {

struct Picture {
  bool ok = false;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // 4 bytes a pixel, rows from the top

  // The pixel at (x, y) as {r, g, b, a}.
  std::vector<std::uint8_t> at(int x, int y) const;
  // True when some pixel of the rectangle [x0, x1) x [y0, y1) is exactly the
  // opaque colour 0xRRGGBB.
  bool has(std::uint32_t rgb, int x0, int y0, int x1, int y1) const;
  // Number of pixels of the rectangle that differ from the colour {r, g, b, a}.
  long long countOther(const std::vector<std::uint8_t>& colour, int x0, int y0, int x1, int y1) const;
};

Picture decodePng(const std::string& bytes);

// The rectangle [x, x + width) x [y, y + height) as a picture of its own.
Picture crop(const Picture& pic, int x, int y, int width, int height);

// The width x height pixels that a one-pixel black (opaque 0x000000) frame
// encloses, as a map draws its cells; ok is false when there is no such frame.
Picture framed(const Picture& pic, int width, int height);

// {r, g, b, 0xff} of 0xRRGGBB.
std::vector<std::uint8_t> opaque(std::uint32_t rgb);

// True when the bytes begin as an SVG document (an XML declaration or <svg)
// and hold an <svg element, or as a PDF file (%PDF-).
bool looksLikeSvg(const std::string& bytes);
bool looksLikePdf(const std::string& bytes);

}  // namespace testutil
