/* Calls an exported operation of the installed shared library on a missing file. */
#include <stdio.h>

#include <terrastab/terrastab.h>

int main(void) {
  const int16_t status = do_Slope("/nonexistent/dem.asc", NULL, FORMAT_ARCINFO, 0, 0);
  printf("do_Slope on a missing file: %d\n", status);
  return status == GRID_CANT_OPEN ? 0 : 1;
}
