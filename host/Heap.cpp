#include "host/Heap.h"

#include <malloc.h>

namespace host {

void KeepFreedHeapForReuse() {
  // Blocks up to 32 MB (the largest the C library allows) come from the heap, not their own
  // mappings, up to 256 MB freed at the heap's top is kept rather than trimmed, and the heap
  // grows 16 MB at a time rather than a page at a time.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_TOP_PAD, 16 << 20);
}

}  // namespace host
