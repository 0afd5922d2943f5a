// Handing freed memory back to the system.
#pragma once

namespace scenerist {

// From now on, every buffer of a megabyte or more is mapped on its own and unmapped as soon
// as it is freed. A program that lives in the tray all day calls it at its start: otherwise the
// allocator learns from the first freed picture to keep buffers of that size in its heaps, and
// after a few changes holds on to a hundred megabytes or more of freed pictures.
void mapLargeBuffersAlone();

// Returns the free pages the allocator's heaps hold back to the system, after work that borrowed
// a lot, such as a change of wallpaper.
void releaseFreedMemory();

}  // namespace scenerist
