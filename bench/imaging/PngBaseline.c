/* libpng's own decode of a file, row by row into one buffer: the yardstick for the PNG reader. */
#include <png.h>
#include <stdio.h>
#include <stdlib.h>

#include "PngBaseline.h"

unsigned long PngBaselineDecode(const char* path) {
  FILE* file = fopen(path, "rb");
  if (!file) return 0;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
  png_infop info = png_create_info_struct(png);
  png_bytep row = NULL;
  unsigned long sum = 0;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, NULL);
    free(row);
    fclose(file);
    return 0;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  row = malloc(png_get_rowbytes(png, info));
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < height; ++y) {
      png_read_row(png, row, NULL);
      sum += row[y % png_get_rowbytes(png, info)];
    }
  png_destroy_read_struct(&png, &info, NULL);
  free(row);
  fclose(file);
  return sum;
}
