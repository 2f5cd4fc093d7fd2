// PackReadStream: the memory stream a cache reads one pack entry through. A memory stream
// carries a 64 KB inline buffer that is zero-filled whenever a stream is made; the model and
// animation caches read dozens of entries per level, so each cache lends out one stream of its
// own instead (a fresh one while that is lent). Game thread only, like the caches.
#pragma once
#include <memory>

#include "core/Stream.h"

class PackReadStream {
 public:
  // The owner's stream and lent flag, kept in the cache's state.
  struct Slot {
    MemoryStream stream;
    bool lent = false;
  };

  explicit PackReadStream(Slot& slot) {
    if (slot.lent) {
      m_own = std::make_unique<MemoryStream>();
      m_stream = m_own.get();
    } else {
      slot.lent = true;
      m_slot = &slot;
      m_stream = &slot.stream;
    }
  }
  // Closes the stream, which frees the entry's bytes it owns.
  ~PackReadStream() {
    m_stream->Close();
    if (m_slot) m_slot->lent = false;
  }
  PackReadStream(const PackReadStream&) = delete;
  PackReadStream& operator=(const PackReadStream&) = delete;

  MemoryStream& Get() { return *m_stream; }

 private:
  Slot* m_slot = nullptr;
  std::unique_ptr<MemoryStream> m_own;
  MemoryStream* m_stream = nullptr;
};
