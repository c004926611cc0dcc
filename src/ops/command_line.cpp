#include "ops/command_line.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "grid/number_text.h"
#include "grid/status.h"

namespace {

void usage(const char* argv0) {
  const char* slash = std::strrchr(argv0, '/');
  const char* name = slash != nullptr ? slash + 1 : argv0;
  std::string text = "usage:\n";
  text += std::string("\t") + name + " <slope grid> " + "<area grid> <saturation constant> <critical angle> " +
          " <soil depth> <cohesion> [<format>]\n";
  text += "formats:\n\t0 = arcinfo ascii (default)\n\t1 = surfer ascii\nexample:\n";
  text += std::string("\t") + name + " slope.grd area.grd " + "1700 45 1.0 2000 > qovert.grd\n";
  std::fputs(text.c_str(), stderr);
}

// A plain decimal number: sign, digits, fraction, exponent; nothing else.
bool decimalNumber(const char* text, double& value) {
  if (*text == '\0' || std::strspn(text, "0123456789+-.eE") != std::strlen(text)) return false;
  return numtext::parseDouble(text, text + std::strlen(text), value);
}

// The format argument selects Surfer ASCII when it reads as the integer 1 the way
// atoi reads it (white space, a sign, digits; the rest ignored: "1.9" and "01" are
// 1), without depending on the locale.
bool selectsSurfer(const char* text) {
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  while (*p == '0') ++p;
  return !negative && p[0] == '1' && !(p[1] >= '0' && p[1] <= '9');
}

}  // namespace

int runCommandLine(int argc, const char* const* argv) {
  const char* argv0 = argc > 0 && argv[0] != nullptr ? argv[0] : "terrastab";
  if (argc != 7 && argc != 8) {
    usage(argv0);
    return 1;
  }
  static const char* const kNames[4] = {"<saturation constant>", "<critical angle>", "<soil depth>", "<cohesion>"};
  double numbers[4];
  for (int k = 0; k < 4; ++k) {
    if (!decimalNumber(argv[3 + k], numbers[k])) {
      usage(argv0);
      std::fprintf(stderr, "%s is not a decimal number: '%s'\n", kNames[k], argv[3 + k]);
      return 1;
    }
  }
  const int16_t format = argc == 8 && selectsSurfer(argv[7]) ? FORMAT_SURFER : FORMAT_ARCINFO;
  // The slope grid holds slope angles in radians (encoding 0); the four numbers are
  // the soil's bulk density, friction angle, depth and cohesion, as the usage names them.
  const int16_t status = do_Tarvex(argv[1], argv[2], nullptr, format, 0, static_cast<float>(numbers[0]),
                                   static_cast<float>(numbers[1]), static_cast<float>(numbers[2]),
                                   static_cast<float>(numbers[3]), 1);
  if (status != GRID_OK) std::fputs("\n", stderr);  // the operation's error text has no line end
  return status < 0 ? -status : status;
}
