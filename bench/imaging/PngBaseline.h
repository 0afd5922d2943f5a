/* libpng's own decode of a file, for comparison: row by row into one buffer, or the whole
   image into memory; returns a checksum, 0 on failure. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif
unsigned long pngBaselineDecode(const char* path, int wholeImage);
#ifdef __cplusplus
}
#endif
