// The C-heap allocation hooks and the POSIX mutex behind tono::Mutex.
#include "TONO/TonoAlloc.h"

#include <pthread.h>

#include <cstdlib>

namespace {
// Allocations left before the next one fails; -1 never fails (tests reach failure paths with it).
int g_allocsBeforeFailure = -1;

void* Allocate(unsigned long size) {
  if (g_allocsBeforeFailure == 0) return nullptr;
  if (g_allocsBeforeFailure > 0) --g_allocsBeforeFailure;
  return std::malloc(size);
}
}  // namespace

void TonoFailAllocationAfter(int count) { g_allocsBeforeFailure = count; }

void* TonoAlloc(unsigned long size) { return Allocate(size); }

void* TonoAlloc(unsigned long size, const char* /*file*/, const char* /*function*/, int /*line*/) {
  return Allocate(size);
}

void TonoFree(void* p) { std::free(p); }

extern "C" void* TonoAlloc_c(unsigned long size) { return std::malloc(size); }
extern "C" void TonoFree_c(void* p) { std::free(p); }

namespace tono {

static_assert(sizeof(pthread_mutex_t) <= 64, "mutex storage too small");

static pthread_mutex_t* Native(unsigned char* storage) { return reinterpret_cast<pthread_mutex_t*>(storage); }

Mutex::Mutex() { pthread_mutex_init(Native(m_storage), nullptr); }
Mutex::~Mutex() { pthread_mutex_destroy(Native(m_storage)); }
void Mutex::Lock() { pthread_mutex_lock(Native(m_storage)); }
void Mutex::Unlock() { pthread_mutex_unlock(Native(m_storage)); }
bool Mutex::TryLock() { return pthread_mutex_trylock(Native(m_storage)) == 0; }

}  // namespace tono
