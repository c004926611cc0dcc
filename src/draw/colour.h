#pragma once
// An opaque colour of the pictures, 8 bits a channel.
#include <cairo.h>

#include <cstdint>

namespace draw {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline void setSource(cairo_t* cr, Rgb c) { cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0); }

inline constexpr Rgb kBlack{0x00, 0x00, 0x00};
inline constexpr Rgb kWhite{0xff, 0xff, 0xff};
inline constexpr Rgb kGrey{0x80, 0x80, 0x80};

}  // namespace draw
