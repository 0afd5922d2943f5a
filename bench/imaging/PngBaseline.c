/* libpng's own decode of a file, the yardstick for the PNG reader: rows into one reused row
   buffer, or the whole image into memory as png_read_image gives it. */
#include <png.h>
#include <stdio.h>
#include <stdlib.h>

#include "PngBaseline.h"

unsigned long pngBaselineDecode(const char* path, int wholeImage) {
  FILE* file = fopen(path, "rb");
  if (!file) return 0;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
  png_infop info = png_create_info_struct(png);
  png_bytep row = NULL;
  png_bytepp rows = NULL;
  unsigned long sum = 0;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, NULL);
    free(row);
    free(rows);
    fclose(file);
    return 0;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  /* This must come before png_read_update_info. It returns 7 for an Adam7 interlaced file and 1
     otherwise, so the row loop below visits each y once per pass. */
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  /* Asked for only after the update, so the size matches the rows libpng will actually write. */
  const size_t rowBytes = png_get_rowbytes(png, info);
  if (wholeImage) {
    row = malloc(rowBytes * height);
    rows = malloc(sizeof(png_bytep) * height);
    /* The pixels are one block and rows holds only pointers into it, so two frees release
       everything. */
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = row + y * rowBytes;
    png_read_image(png, rows);
    /* Taking one byte per row, moving along a diagonal, uses the pixels cheaply; the modulo keeps
       the index inside the row. */
    for (png_uint_32 y = 0; y < height; ++y) sum += rows[y][y % rowBytes];
  } else {
    row = malloc(rowBytes);
    for (int pass = 0; pass < passes; ++pass)
      for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(png, row, NULL);
        sum += row[y % rowBytes];
      }
  }
  png_destroy_read_struct(&png, &info, NULL);
  free(row);
  free(rows);
  fclose(file);
  return sum;
}
