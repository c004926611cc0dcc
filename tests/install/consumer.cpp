// Fills, slopes and routes a small field in memory through the installed interface.
#include <cstdio>
#include <string>
#include <vector>

#include <terrastab/core.h>

// Counts the sinks of a small field, fills it, counts again and takes the slope of the filled
// surface, all with one context that gathers messages. The exit code names the stage that failed:
// 1 the fill, 2 the slope, 3 the final values.
int main() {
  const int n = 5;
  // The 1 in the centre is the only pit; its lowest way out is the 8 on the right edge.
  std::vector<double> z = {9, 9, 9, 9, 9,  //
                           9, 5, 6, 7, 9,  //
                           9, 6, 1, 6, 8,  //
                           9, 7, 6, 5, 9,  //
                           9, 9, 9, 9, 9};
  terrastab::FieldView dem{z.data(), n, n};
  std::string messages;
  terrastab::RunContext ctx;
  ctx.verbose = 1;
  // Captures by reference, so messages must outlive every call given ctx.
  ctx.message = [&](std::string_view t) { messages += t; };
  const terrastab::SinkCount before = terrastab::checkSinks(dem, ctx);
  const terrastab::FieldResult filled = terrastab::fill(dem, terrastab::FillMethod::PriorityFlood, {0.01, 100}, ctx);
  if (filled.status != terrastab::Status::Ok) return 1;
  const terrastab::SinkCount after = terrastab::checkSinks(filled.field.view(), ctx);
  std::vector<double> slope(z.size());
  if (terrastab::slope(filled.field.view(), terrastab::FieldBuffer{slope.data(), n, n}, 4, ctx) != terrastab::Status::Ok)
    return 2;
  // Index 12 is the centre cell: row 2 * 5 + column 2.
  std::printf("sinks %lld -> %lld, centre %g, slope %.3f, messages %zu bytes\n", static_cast<long long>(before.sinks),
              static_cast<long long>(after.sinks), filled.field.at(2, 2), slope[12], messages.size());
  // The centre must end above the outlet's 8, so a fill level with it fails.
  return before.sinks == 1 && after.sinks == 0 && filled.field.at(2, 2) > 8.0 && !messages.empty() ? 0 : 3;
}
