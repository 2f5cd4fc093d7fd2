// The C library's heap, set for a game that frees a level's worth of memory and then allocates
// as much again: freed memory stays with the process for the next level instead of going back
// to the kernel, where each reuse would fault in and zero fresh pages. Call once at start.
#pragma once

namespace host {
void KeepFreedHeapForReuse();
}  // namespace host
