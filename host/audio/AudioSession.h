// The audio session that stands in for the phone's: one process-wide session with a category,
// an active flag and an interruption listener. Nothing on this host interrupts audio by itself;
// BeginInterruption/EndInterruption deliver what a call or an alarm would (tests, a debug key).
#pragma once
#include <cstdint>

namespace host {

// state 1 begins an interruption, 0 ends it.
using AudioInterruptionListener = void (*)(void* data, unsigned long state);

// The ambient category, 'ambi': the game's sound mixes with the device's own music.
constexpr uint32_t kAudioSessionCategoryAmbientSound = 0x616D6269u;
constexpr unsigned long kAudioSessionBeginInterruption = 1;
constexpr unsigned long kAudioSessionEndInterruption = 0;

namespace AudioSession {
// Installs the listener (replacing any earlier one); the session starts inactive.
void Initialize(AudioInterruptionListener listener, void* data);
// Forgets the listener whose data is `data` (an engine going away); others are kept.
void RemoveListener(void* data);
void SetCategory(uint32_t category);
uint32_t Category();
void SetActive(bool active);
bool IsActive();
// Calls the listener with the state on the calling thread; nothing without a listener.
void BeginInterruption();
void EndInterruption();
// How many times SetActive(true) / SetActive(false) were called since the last reset (tests).
int ActivationCount();
int DeactivationCount();
// Back to the first state: no listener, category 0, inactive, counts 0.
void Reset();
}  // namespace AudioSession

}  // namespace host
