/* libpng's own decode of a file, for comparison; returns a checksum, 0 on failure. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif
unsigned long PngBaselineDecode(const char* path);
#ifdef __cplusplus
}
#endif
