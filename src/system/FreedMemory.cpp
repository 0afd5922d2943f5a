#include "system/FreedMemory.h"

#include <cstdlib>  // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace scenerist {

void mapLargeBuffersAlone() {
#if defined(__GLIBC__)
  // A fixed threshold also stops the allocator raising it (to 32 MB at most) and the heaps'
  // trim threshold with it whenever a mapped buffer is freed.
  mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
}

void releaseFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace scenerist
