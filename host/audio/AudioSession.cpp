// The host audio session: plain state under one lock; the listener runs outside it.
#include "host/audio/AudioSession.h"

#include <mutex>

namespace host {
namespace AudioSession {
namespace {

// Holds the process-wide session as plain fields that every accessor here reads or writes under
// one mutex. Interruptions take a different path: BeginInterruption and EndInterruption go through
// Deliver, which copies the listener under the lock and calls it afterwards. Reset returns the
// fields to their starting values.
struct State {
  std::mutex lock;
  AudioInterruptionListener listener = nullptr;
  void* data = nullptr;
  uint32_t category = 0;
  bool active = false;
  int activations = 0;
  int deactivations = 0;
};

State& S() {
  static State state;
  return state;
}

// The listener and its data are copied together, so a concurrent Initialize cannot pair one
// owner's function with another's data. The mutex is not recursive: a listener that called
// SetActive while it was held would deadlock.
void Deliver(unsigned long what) {
  AudioInterruptionListener listener = nullptr;
  void* data = nullptr;
  {
    std::lock_guard<std::mutex> g(S().lock);
    listener = S().listener;
    data = S().data;
  }
  if (listener) listener(data, what);
}

}  // namespace

void Initialize(AudioInterruptionListener listener, void* data) {
  std::lock_guard<std::mutex> g(S().lock);
  S().listener = listener;
  S().data = data;
}

void RemoveListener(void* data) {
  std::lock_guard<std::mutex> g(S().lock);
  // A late removal by an earlier owner leaves a newer owner's listener in place.
  if (S().data != data) return;
  S().listener = nullptr;
  S().data = nullptr;
}

void SetCategory(uint32_t category) {
  std::lock_guard<std::mutex> g(S().lock);
  S().category = category;
}

uint32_t Category() {
  std::lock_guard<std::mutex> g(S().lock);
  return S().category;
}

void SetActive(bool active) {
  std::lock_guard<std::mutex> g(S().lock);
  S().active = active;
  // Calls are counted, not changes: SetActive(true) twice gives two activations.
  if (active) ++S().activations;
  else ++S().deactivations;
}

bool IsActive() {
  std::lock_guard<std::mutex> g(S().lock);
  return S().active;
}

void BeginInterruption() { Deliver(kAudioSessionBeginInterruption); }
void EndInterruption() { Deliver(kAudioSessionEndInterruption); }

int ActivationCount() {
  std::lock_guard<std::mutex> g(S().lock);
  return S().activations;
}

int DeactivationCount() {
  std::lock_guard<std::mutex> g(S().lock);
  return S().deactivations;
}

void Reset() {
  std::lock_guard<std::mutex> g(S().lock);
  S().listener = nullptr;
  S().data = nullptr;
  S().category = 0;
  S().active = false;
  S().activations = 0;
  S().deactivations = 0;
}

}  // namespace AudioSession
}  // namespace host
