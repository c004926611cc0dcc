// Writes a field as a GeoTIFF with its coordinate system and reads it back, then
// classes it, through the installed grid files and assessment interface.
#include <cstdio>
#include <string>
#include <vector>

#include <terrastab/assessment.h>
#include <terrastab/grid_files.h>

int main(int argc, char** argv) {
  if (argc != 2) return 4;
  const std::string path = std::string(argv[1]) + "/consumer.tif";
  std::vector<double> v = {-11, -3.0, -2.6, 0.5, 12, -9999};
  terrastab::FieldView field{v.data(), 3, 2};
  field.header.cellsize = field.header.xcellsize = field.header.ycellsize = 10.0;
  terrastab::GridWriteOptions how;
  std::string why;
  how.wkt = terrastab::coordinateSystemWkt("EPSG:32633", why).value_or("");
  how.kind = "log10-q-over-t";
  const terrastab::FileStatus written = terrastab::writeGridFile(field, path, how);
  if (written.status != terrastab::Status::Ok) return std::printf("%s\n", written.message.c_str()), 1;
  const terrastab::GridFile back = terrastab::readGridFile(path);
  if (back.status != terrastab::Status::Ok || back.wkt.empty()) return 2;
  std::vector<std::uint8_t> codes(v.size());
  if (terrastab::classCodes(back.field.view(), codes.data()) != terrastab::Status::Ok) return 3;
  std::printf("classes %d %d %d %d %d %d\n", codes[0], codes[1], codes[2], codes[3], codes[4], codes[5]);
  return codes[0] == 1 && codes[4] == 7 && codes[5] == 0 ? 0 : 5;
}
