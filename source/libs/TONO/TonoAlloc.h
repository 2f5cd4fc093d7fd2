// The audio engine's allocation hooks and lock. Every engine object and both decoding libraries
// allocate through TonoAlloc/TonoFree (the C heap); TonoNew/TonoDelete construct C++ objects in
// such blocks. tono::Mutex is the engine's only lock (the output driver's and the interruption gate).
#pragma once
#include <cstddef>
#include <new>
#include <utility>

void* TonoAlloc(unsigned long size);
void* TonoAlloc(unsigned long size, const char* file, const char* function, int line);
void TonoFree(void* p);
// Makes the allocation after the next `count` fail (and every later one until reset with -1);
// the engine's hooks only, for tests of out-of-memory paths. Not thread-safe.
void TonoFailAllocationAfter(int count);
extern "C" {
void* TonoAlloc_c(unsigned long size);
void TonoFree_c(void* p);
}

namespace tono {

// Allocates with TonoAlloc and constructs; null when the memory cannot be had.
template <typename T, typename... Args>
T* TonoNew(Args&&... args) {
  void* block = TonoAlloc(sizeof(T));
  if (!block) return nullptr;
  return new (block) T(std::forward<Args>(args)...);
}

// Destroys through the object's (virtual) destructor and frees the block; null is ignored.
template <typename T>
void TonoDelete(T* object) {
  if (!object) return;
  object->~T();
  TonoFree(object);
}

// One POSIX mutex with default attributes (not recursive). The native object lives in an
// opaque block so no platform type reaches this header.
class Mutex {
 public:
  Mutex();
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void Lock();
  void Unlock();
  // True when the mutex was acquired; never waits.
  bool TryLock();

 private:
  alignas(16) unsigned char m_storage[64] = {};
};

// Holds a Mutex for one scope.
class MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) : m_mutex(mutex) { m_mutex.Lock(); }
  ~MutexLock() { m_mutex.Unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& m_mutex;
};

}  // namespace tono
