/*
 * Measures, places and wraps text in whatever font the cairo context currently holds. Callers
 * select it with setFont first, since measureText, and through it drawText and wrapText, reads
 * that state, as does linesHeight. Heights come from the font rather than the glyphs, so labels
 * with and without descenders line up.
 */
#include "draw/text.h"

#include <cstddef>

namespace draw {

void setFont(cairo_t* cr, double size, bool bold) {
  cairo_select_font_face(cr, kFontFamily, CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
}

TextSize measureText(cairo_t* cr, const std::string& text) {
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  cairo_font_extents_t font;
  cairo_font_extents(cr, &font);
  return {extents.x_advance, font.ascent, font.descent};
}

void drawText(cairo_t* cr, const std::string& text, double x, double y, HAlign h, VAlign v, double angle) {
  const TextSize size = measureText(cr, text);
  double dx = 0.0, dy = 0.0;
  switch (h) {
    case HAlign::Left: break;
    case HAlign::Centre: dx = -size.width / 2.0; break;
    case HAlign::Right: dx = -size.width; break;
  }
  // y grows downwards, so a positive dy lowers the baseline. For Middle, ascent 10 and descent 2
  // drop it by 4, which leaves 6 of the text's height on either side of the anchor.
  switch (v) {
    case VAlign::Top: dy = size.ascent; break;
    case VAlign::Middle: dy = (size.ascent - size.descent) / 2.0; break;
    case VAlign::Baseline: break;
    case VAlign::Bottom: dy = -size.descent; break;
  }
  cairo_save(cr);
  cairo_translate(cr, x, y);
  // With y downwards a positive cairo angle turns clockwise, hence the sign. Translating first
  // makes the anchor the pivot, and dx and dy then follow the turned text.
  cairo_rotate(cr, -angle);
  cairo_move_to(cr, dx, dy);
  cairo_show_text(cr, text.c_str());
  cairo_restore(cr);
}

}  // namespace draw

namespace draw {

std::vector<std::string> wrapText(cairo_t* cr, const std::string& text, double maxWidth) {
  // The paragraphs between line ends.
  std::vector<std::string> paragraphs(1);
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (text[k] == '\n' || (text[k] == '\\' && k + 1 < text.size() && text[k + 1] == 'n')) {
      // Steps onto the n so that both characters of the pair are consumed.
      if (text[k] == '\\') ++k;
      paragraphs.emplace_back();
    } else {
      paragraphs.back() += text[k];
    }
  }
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  for (const std::string& p : paragraphs) {
    std::string line;
    std::size_t k = 0;
    bool any = false;
    while (k < p.size()) {
      while (k < p.size() && p[k] == ' ') ++k;
      if (k >= p.size()) break;
      std::size_t end = p.find(' ', k);
      if (end == std::string::npos) end = p.size();
      const std::string word = p.substr(k, end - k);
      k = end;
      const std::string joined = line.empty() ? word : line + " " + word;
      // The first word is taken unmeasured: one wider than maxWidth gets its own line, with no
      // empty line before it.
      if (line.empty() || measureText(cr, joined).width <= maxWidth) {
        line = joined;
      } else {
        lines.push_back(line);
        line = word;
      }
      any = true;
    }
    // Flushes the paragraph's last line; a blank paragraph adds an empty one, so two line ends in
    // a row keep their gap.
    lines.push_back(any ? line : std::string());
  }
  return lines;
}

double linesHeight(cairo_t* cr, std::size_t lines, double leading) {
  // Also keeps lines - 1 from wrapping around, as the count is unsigned.
  if (lines == 0) return 0.0;
  cairo_font_extents_t font;
  cairo_font_extents(cr, &font);
  const double one = font.ascent + font.descent;
  return one * static_cast<double>(lines) + leading * static_cast<double>(lines - 1);
}

}  // namespace draw
