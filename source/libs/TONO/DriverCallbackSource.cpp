// The mixer's voice: ring hand-over, state, and the four mixing variants (mono or stereo
// 16-bit, with or without interpolation). Runs its Fill* and GetWorkData on the output thread
// under the driver's mutex; everything else on the game thread.
#include <algorithm>
#include <cstring>

#include "TONO/Driver.h"
#include "TONO/DriverSource.h"
#include "TONO/TonoAlloc.h"

namespace tono {

// Uploaded PCM is queued by pointer in a small ring, then resampled, scaled and added into the
// driver's stereo accumulator. Init derives the Q14 step and builds the ring. UploadData fills the
// record at the write index and clears its free flag; a fill consumes from the read index and sets
// the flag again, so ownership passes with the flag. FillBuffer picks a variant per slice: the
// interpolating ones gather bytes through GetWorkData into the shared work buffer, the others read
// the records in place. The gains one fill reaches are where the next fill's ramp starts.
int DriverCallbackSourceInterface::s_driverSampleRate = 32000;

namespace {

// The gain ramp of one call: current gains move by one increment after each of the first
// 128 frames, unless every difference to the target is within 127.
struct Ramp {
  int left = 0;
  int right = 0;
  int incLeft = 0;
  int incRight = 0;
  int steps = 0;
  bool silent = false;

  Ramp(int curLeft, int curRight, int targetLeft, int targetRight) : left(curLeft), right(curRight) {
    int dl = targetLeft - curLeft;
    int dr = targetRight - curRight;
    if (dl >= -127 && dl <= 127 && dr >= -127 && dr <= 127) {
      // With both gains at zero and the targets this close, the fills skip the arithmetic but
      // still consume ring data, so a muted voice keeps its place in time.
      silent = curLeft == 0 && curRight == 0;
    } else {
      // The division truncates, so a ramp can end up to 127 short of its target: 0 to 1000 steps
      // by 7 and ends at 896, and the next call treats the remaining 104 as settled. 0 to 16384
      // steps by 128 and lands exactly.
      incLeft = dl / DriverCallbackSourceInterface::kRampFrames;
      incRight = dr / DriverCallbackSourceInterface::kRampFrames;
      steps = DriverCallbackSourceInterface::kRampFrames;
    }
  }
  void Step() {
    if (steps > 0) {
      left += incLeft;
      right += incRight;
      --steps;
    }
  }
};

// Grows the shared work buffer to at least `bytes`; false (size 0) when that fails.
bool GrowWorkBuffer(int bytes) {
  // The buffer is shared by every voice and its old contents are dropped on growth, so data in it
  // is good only within one fill, and its pointer must be read after this call.
  DriverCallbackInterface::WorkBuffer& work = DriverCallbackInterface::m_sWorkBuffer;
  if (work.size >= bytes && work.data) return true;
  TonoFree(work.data);
  work.data = static_cast<unsigned char*>(TonoAlloc(static_cast<unsigned long>(bytes)));
  work.size = work.data ? bytes : 0;
  return work.data != nullptr;
}

// Assembles a little-endian sample byte by byte, so the source needs no alignment; the cast
// restores the sign, making bytes 00 80 into -32768.
int16_t Sample16(const unsigned char* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

// Frames of an interpolating mix whose second sample (index + 1) lies inside the gotFrames
// frames delivered, at most count: a short delivery (a dry ring, a guard frame that could not
// be had) never reads past the data.
int SafeFrames(int count, int gotFrames, int base, int rate) {
  // Output frame i reads at base + i * rate, which must stay below the last delivered frame. With
  // 3 frames, base 0 and rate 8192, room is 32768 and n is 4: the fourth read is at 24576, using
  // frames 1 and 2.
  const int64_t room = static_cast<int64_t>(gotFrames - 1) * 16384 - base;
  if (room <= 0 || rate < 1) return 0;
  const int64_t n = (room + rate - 1) / rate;
  return static_cast<int>(std::min<int64_t>(count, n));
}

}  // namespace

DriverCallbackSourceInterface::DriverCallbackSourceInterface(const TrackParams* params, void*, uint32_t number)
    : m_number(number) {
  if (params) m_trackParams = *params;
}

DriverCallbackSourceInterface::~DriverCallbackSourceInterface() { Cleanup(); }

// Returns 0 even when no ring could be made; that failure shows only as the kError state.
int DriverCallbackSourceInterface::Init() {
  m_gain = kGainUnity;
  m_pitch = kGainUnity;
  const int rate = m_trackParams.sampleRate;
  const int driverRate = s_driverSampleRate > 0 ? s_driverSampleRate : 32000;
  // Source frames per output frame: 44100 Hz into a 32000 Hz driver gives 22579, about 1.378. An
  // unusable rate gives 0, which leaves the capacity at 0 and so the voice without a ring.
  m_step = rate > 0 && rate <= kMaxSampleRate
               ? std::max(1, static_cast<int>((static_cast<int64_t>(rate) << 14) / driverRate))
               : 0;
  std::memset(m_position, 0, sizeof m_position);
  std::memset(m_velocity, 0, sizeof m_velocity);
  std::memset(m_direction, 0, sizeof m_direction);
  m_relative = 0;
  m_maxDistance = 3.4028235e38f;
  m_referenceDistance = 1.0f;
  m_rolloffFactor = 1.0f;
  m_coneInnerAngle = 360.0f;
  m_coneOuterAngle = 360.0f;
  m_coneOuterGain = 0.0f;
  m_dopplerPitch = kGainUnity;
  m_writeIndex = 0;
  m_readIndex = 0;
  const int frameBytes = FrameBytes();
  int capacity = 0;
  if (m_step > 0 && frameBytes > 0 && m_trackParams.channels > 0) {
    // A record holds at most a quarter of a second, cut to whole frames: 11025 Hz 16-bit stereo
    // gives 11025 bytes, trimmed to 11024.
    capacity = static_cast<int>(static_cast<int64_t>(rate) * frameBytes * 250 / 1000);
    capacity -= capacity % frameBytes;
  }
  // Releases the ring of an earlier Init before m_ring is overwritten.
  Cleanup();
  // The ring is one block, so it is whole or absent: a voice never runs on part of a ring,
  // and one that could not get its ring (or has no usable format) is in error.
  if (m_number != 0 && capacity > 0) {
    m_ring = static_cast<DriverBuffer*>(TonoAlloc(sizeof(DriverBuffer) * static_cast<unsigned long>(kRingRecords)));
    if (m_ring) {
      for (int i = 0; i < kRingRecords; ++i) {
        // TonoAlloc returns raw memory, so each record is constructed in place to give its atomic
        // flag a proper start; Cleanup runs the matching destructors by hand.
        DriverBuffer* b = new (&m_ring[i]) DriverBuffer();
        b->capacity = capacity;
      }
      m_ringSize = kRingRecords;
    }
  }
  m_bufferCount = m_ringSize;
  if (m_ringSize < 1) m_state = kError;
  m_byteOffset = 0;
  return 0;
}

void DriverCallbackSourceInterface::Cleanup() {
  for (int i = 0; i < m_ringSize; ++i) m_ring[i].~DriverBuffer();
  TonoFree(m_ring);
  m_ring = nullptr;
  // A zero size makes a second Cleanup harmless and is what the other methods test before touching
  // m_ring.
  m_ringSize = 0;
}

// Data pointers are left in place, so a record's data may be used only while its free flag is
// clear. Stop and Reset call this with the driver's mutex held, when they have been given one.
void DriverCallbackSourceInterface::EmptyRing() {
  for (int i = 0; i < m_ringSize; ++i) {
    m_ring[i].position = 0;
    m_ring[i].free.store(true, std::memory_order_release);
  }
  m_writeIndex = 0;
  m_readIndex = 0;
  m_byteOffset = 0;
}

void DriverCallbackSourceInterface::Play() {
  // An error state is kept, so a voice without a ring cannot be started.
  if (m_state != kError) m_state = kPlaying;
}

// Stop and Reset rewind the ring the mixer walks, so they wait for a running mix to finish.
void DriverCallbackSourceInterface::Stop() {
  if (m_state == kError) return;
  if (m_vectorLock) m_vectorLock->Lock();
  // State and ring change under the same lock, so no mix sees a playing voice with a half-rewound
  // ring.
  m_state = kStopped;
  EmptyRing();
  if (m_vectorLock) m_vectorLock->Unlock();
}

void DriverCallbackSourceInterface::Pause() {
  // The ring and read position stay as they are, so Play continues from the same sample.
  if (m_state == kPlaying) m_state = kPaused;
}

void DriverCallbackSourceInterface::Reset() {
  if (m_ringSize < 1) return;
  if (m_vectorLock) m_vectorLock->Lock();
  m_state = kIdle;
  EmptyRing();
  if (m_vectorLock) m_vectorLock->Unlock();
}

int DriverCallbackSourceInterface::GetState() {
  // A playing voice whose read record is free has run dry and reports stopped, but m_state stays
  // kPlaying, so the next upload makes it sound again without another Play.
  if (m_state == kPlaying && (m_ringSize < 1 || m_ring[m_readIndex].free.load(std::memory_order_acquire)))
    return kStopped;
  return m_state;
}

bool DriverCallbackSourceInterface::NeedData() {
  if (m_state == kError || m_ringSize < 1) return false;
  // Looks one record past the write index, so a caller that asks first queues at most two of the
  // three records: after two uploads the write index is 2 and record 0 is still in use.
  return m_ring[(m_writeIndex + 1) % m_ringSize].free.load(std::memory_order_acquire);
}

void DriverCallbackSourceInterface::UploadData(void* data, int bytes) {
  if (m_state == kError || bytes < 1 || !data || m_ringSize < 1) return;
  DriverBuffer& b = m_ring[m_writeIndex];
  if (!b.free.load(std::memory_order_acquire)) return;
  // Only the pointer is kept, so the caller must leave the bytes unchanged until the mixer has
  // finished with the record. Bytes beyond the capacity are dropped.
  b.data = static_cast<const unsigned char*>(data);
  b.validBytes = std::min(bytes, b.capacity);
  b.position = 0;
  // This store comes last: its release pairs with the mixer's acquire load, so a mixer that sees
  // the record in use also sees its pointer, length and position.
  b.free.store(false, std::memory_order_release);
  m_writeIndex = (m_writeIndex + 1) % m_ringSize;
}

// Clamps to 0..1 before converting to Q14, so 0.5 becomes 8192. The negated comparison also sends
// NaN to 0.
void DriverCallbackSourceInterface::SetGain(float gain) {
  if (gain > 1.0f) m_gain = kGainUnity;
  else if (!(gain >= 0.0f)) m_gain = 0;
  else m_gain = static_cast<int32_t>(gain * 16384.0f);
}

// Clamps to 1..32768 in Q14, that is just above zero up to 2.0; NaN and non-positive values become
// 1, so the pitch is never zero.
void DriverCallbackSourceInterface::SetPitch(float pitch) {
  if (pitch > 2.0f) m_pitch = 32768;
  else if (!(pitch > 0.0f)) m_pitch = 1;
  else m_pitch = std::max(1, static_cast<int32_t>(pitch * 16384.0f));
}

void DriverCallbackSourceInterface::Set3DParameter(int id, void* value) {
  // The id decides how value is read: an int for 0, one float for 1 to 6, three floats for 8 to
  // 10. Other ids are ignored.
  if (m_number == 0 || !value) return;
  const float* f = static_cast<const float*>(value);
  switch (id) {
    case 0: m_relative = *static_cast<const int*>(value); break;
    case 1: m_maxDistance = *f; break;
    case 2: m_referenceDistance = *f; break;
    case 3: m_rolloffFactor = *f; break;
    case 4: m_coneInnerAngle = *f; break;
    case 5: m_coneOuterAngle = *f; break;
    case 6: m_coneOuterGain = *f; break;
    case 8:
    case 9:
    case 10: {
      float* target = id == 8 ? m_position : id == 9 ? m_velocity : m_direction;
      // The scalars are atomics, but three floats cannot be stored as one, so the copy takes the
      // mixer's lock.
      if (m_vectorLock) m_vectorLock->Lock();
      std::memcpy(target, f, 3 * sizeof(float));
      if (m_vectorLock) m_vectorLock->Unlock();
      break;
    }
    default: break;
  }
}

int DriverCallbackSourceInterface::CombinedRate() const {
  // The products are 64-bit and each is shifted back to Q14: step 22579 at pitch 32768 gives 45158
  // before doppler.
  int64_t r = (static_cast<int64_t>(m_step) * m_pitch) >> 14;
  r = (r * m_dopplerPitch) >> 14;
  // Above the fastest real case (96 kHz, pitch 2, doppler 2.9), and small enough that a
  // 4096-frame slice times the rate fits 32 bits.
  return static_cast<int>(std::clamp<int64_t>(r, 1, 300000));
}

void DriverCallbackSourceInterface::TargetGains(int* left, int* right) {
  // Stereo voices take the plain gain with no distance, cone or panning applied.
  if (m_trackParams.channels == 2) {
    *left = *right = m_gain;
    return;
  }
  int64_t total = (static_cast<int64_t>(GetDistanceGain()) * m_gain) >> 14;
  total = (total * GetDirectionalGain()) >> 14;
  // The cap keeps the later product in 32 bits: 32768 * 65535 is 2147450880, just under the limit.
  total = std::clamp<int64_t>(total, 0, kMaxGain);
  int panLeft = 0;
  int panRight = 0;
  GetStereoPanning(&panLeft, &panRight);
  *left = static_cast<int>((total * panLeft) >> 14);
  *right = static_cast<int>((total * panRight) >> 14);
}

void DriverCallbackSourceInterface::FillBuffer(int* mix, int frames) {
  // Long requests go in slices so the Q14 rate times the frames of one pass fits 32 bits.
  constexpr int kSlice = DriverCallbackInterface::kMaxSliceFrames;
  // A request of 10000 frames runs as 4096, 4096 and 1808; mix moves two ints per frame. The state
  // and ring checks below are repeated for each slice.
  for (; frames > kSlice; frames -= kSlice, mix += 2 * kSlice) FillBuffer(mix, kSlice);
  if (m_state != kPlaying || m_ringSize < 1 || !mix || frames < 1) return;
  if (m_ring[m_readIndex].free.load(std::memory_order_acquire)) return;
  if (m_trackParams.bitsPerSample != 16) return;
  if (m_trackParams.channels == 1) {
    // Must be set before CombinedRate, which multiplies it in. The stereo branch does not update
    // it, so stereo keeps the unity value from Init.
    m_dopplerPitch = GetDopplerPitch();
    if (CombinedRate() == kGainUnity) FillBufferMono16NoInter(mix, frames);
    else FillBufferMono16(mix, frames);
  } else if (m_trackParams.channels == 2) {
    if (CombinedRate() == kGainUnity) FillBufferStereo16NoInter(mix, frames);
    else FillBufferStereo16(mix, frames);
  }
}

int DriverCallbackSourceInterface::GetWorkData(unsigned char* dest, int bytes, int advance) {
  if (m_ringSize < 1 || !dest || bytes < 1) return 0;
  if (m_ring[m_readIndex].free.load(std::memory_order_acquire)) return 0;
  const int frameBytes = FrameBytes();
  int remaining = bytes;
  while (remaining > 0) {
    DriverBuffer& b = m_ring[m_readIndex];
    const int start = (b.position >> 14) * frameBytes;
    const int avail = std::max(0, b.validBytes - start);
    // The record holds more than was asked for, so it stays current and only its position moves.
    if (avail > remaining) {
      std::memcpy(dest + (bytes - remaining), b.data + start, static_cast<size_t>(remaining));
      b.position += advance;
      remaining = 0;
      break;
    }
    if (avail > 0) std::memcpy(dest + (bytes - remaining), b.data + start, static_cast<size_t>(avail));
    remaining -= avail;
    b.position += advance;
    // Record length in Q14 frames, the unit of position. If the advanced position is still inside,
    // the next mix starts in this record, so it is not freed and only the guard frame is borrowed
    // from its successor.
    const int length = static_cast<int>((static_cast<int64_t>(b.validBytes) << 14) / frameBytes);
    if (b.position < length) {
      // The interpolation's guard frame: the first frame of the next record, or silence when
      // that record holds no data (its pointer may be stale or never set).
      DriverBuffer& next = m_ring[(m_readIndex + 1) % m_ringSize];
      const int n = std::min(frameBytes, remaining);
      if (next.free.load(std::memory_order_acquire) || !next.data || next.validBytes < n)
        std::memset(dest + (bytes - remaining), 0, static_cast<size_t>(n));
      else
        std::memcpy(dest + (bytes - remaining), next.data, static_cast<size_t>(n));
      remaining -= n;
      break;
    }
    // The overshoot carries into the next record: with 100 frames, position 90 and an advance of
    // 30, the position reaches 120 and the next record starts 20 frames in.
    advance = length > 0 ? b.position % length : 0;
    b.free.store(true, std::memory_order_release);
    m_readIndex = (m_readIndex + 1) % m_ringSize;
    if (m_ring[m_readIndex].free.load(std::memory_order_acquire)) break;
  }
  m_byteOffset += bytes - remaining;
  return bytes - remaining;
}

void DriverCallbackSourceInterface::FillBufferMono16(int* mix, int frames) {
  int64_t rate = CombinedRate();
  // Whole frames advanced plus two, for a fractional start and the second interpolation sample:
  // 512 frames at rate 22579 advance 705 whole frames, so 707 are requested.
  const int need = static_cast<int>(2 + ((rate * frames) >> 14));
  if (!GrowWorkBuffer(need * 4)) return;
  // Read before GetWorkData, which moves the position and may step to another record.
  const int32_t p = m_ring[m_readIndex].position;
  const unsigned char* work = DriverCallbackInterface::m_sWorkBuffer.data;
  const int got = GetWorkData(DriverCallbackInterface::m_sWorkBuffer.data, need * 2, static_cast<int>(rate * frames));
  const int gotFrames = got / 2;
  const int64_t usable = static_cast<int64_t>(gotFrames) * 16384 / rate;
  // On a short delivery the count drops to one less than the data yields: 100 frames at rate 32768
  // give 50, so 49.
  const int count = usable < frames ? static_cast<int>(std::max<int64_t>(usable - 1, 0)) : frames;
  int targetLeft = 0;
  int targetRight = 0;
  TargetGains(&targetLeft, &targetRight);
  Ramp ramp(m_currentLeftGain, m_currentRightGain, targetLeft, targetRight);
  if (!ramp.silent) {
    const int base = p & 16383;
    const int n = SafeFrames(count, gotFrames, base, static_cast<int>(rate));
    const int r = static_cast<int>(rate);
    int at = base;
    int i = 0;
    auto frame = [&](int gl, int gr) {
      const int index = at >> 14;
      const int frac = at & 16383;
      const int s0 = Sample16(work + index * 2);
      const int s1 = Sample16(work + index * 2 + 2);
      // Linear interpolation: samples 100 and 200 at fraction 8192 give 150.
      const int s = s0 + (((s1 - s0) * frac) >> 14);
      mix[2 * i] += (s * gl) >> 14;
      mix[2 * i + 1] += (s * gr) >> 14;
      at += r;
    };
    for (; i < n && ramp.steps > 0; ++i) {
      frame(ramp.left, ramp.right);
      ramp.Step();
    }
    const int gl = ramp.left, gr = ramp.right;
    for (; i < n; ++i) frame(gl, gr);
  }
  // Saved even if the ramp was cut short, so the next call ramps on from the gain last heard
  // instead of jumping.
  m_currentLeftGain = ramp.left;
  m_currentRightGain = ramp.right;
}

void DriverCallbackSourceInterface::FillBufferStereo16(int* mix, int frames) {
  int64_t rate = CombinedRate();
  const int need = static_cast<int>(2 + ((rate * frames) >> 14));
  if (!GrowWorkBuffer(need * 4)) return;
  const int32_t p = m_ring[m_readIndex].position;
  const unsigned char* work = DriverCallbackInterface::m_sWorkBuffer.data;
  const int got = GetWorkData(DriverCallbackInterface::m_sWorkBuffer.data, need * 4, static_cast<int>(rate * frames));
  const int gotFrames = got / 4;
  const int64_t usable = static_cast<int64_t>(gotFrames) * 16384 / rate;
  const int count = usable < frames ? static_cast<int>(std::max<int64_t>(usable - 1, 0)) : frames;
  // Both channels share one gain, so only the ramp's left half is used and the right stays at
  // zero.
  Ramp ramp(m_currentLeftGain, 0, m_gain, 0);
  if (!ramp.silent) {
    const int base = p & 16383;
    const int n = SafeFrames(count, gotFrames, base, static_cast<int>(rate));
    const int r = static_cast<int>(rate);
    int at = base;
    int i = 0;
    auto frame = [&](int g) {
      const int index = at >> 14;
      const int frac = at & 16383;
      const unsigned char* f0 = work + index * 4;
      const int l0 = Sample16(f0), r0 = Sample16(f0 + 2), l1 = Sample16(f0 + 4), r1 = Sample16(f0 + 6);
      const int l = l0 + (((l1 - l0) * frac) >> 14);
      const int rr = r0 + (((r1 - r0) * frac) >> 14);
      mix[2 * i] += (l * g) >> 14;
      mix[2 * i + 1] += (rr * g) >> 14;
      at += r;
    };
    for (; i < n && ramp.steps > 0; ++i) {
      frame(ramp.left);
      ramp.Step();
    }
    const int g = ramp.left;
    for (; i < n; ++i) frame(g);
  }
  m_currentLeftGain = ramp.left;
}

void DriverCallbackSourceInterface::FillBufferMono16NoInter(int* mix, int frames) {
  int targetLeft = 0;
  int targetRight = 0;
  TargetGains(&targetLeft, &targetRight);
  Ramp ramp(m_currentLeftGain, m_currentRightGain, targetLeft, targetRight);
  DriverBuffer* b = &m_ring[m_readIndex];
  // This variant reads whole frames only, so a fraction left by an interpolating fill is rounded
  // up: 16385 becomes 32768.
  if (b->position & 16383) b->position = (b->position | 16383) + 1;
  int done = 0;
  while (done < frames) {
    const int left = b->validBytes / 2 - (b->position >> 14);
    const int chunk = std::max(0, std::min(frames - done, left));
    const unsigned char* src = b->data + (b->position >> 14) * 2;
    if (!ramp.silent) {
      int* out = mix + 2 * done;
      for (int i = 0; i < chunk; ++i) {
        const int s = Sample16(src + 2 * i);
        out[2 * i] += (s * ramp.left) >> 14;
        out[2 * i + 1] += (s * ramp.right) >> 14;
        ramp.Step();
      }
    }
    m_byteOffset += chunk * 2;
    done += chunk;
    // The record is used up, even if the request ended exactly on its last frame, so it goes back
    // to the uploader at once. With 300 frames left and 512 wanted, the other 212 come from the
    // next record.
    if (chunk >= left) {
      b->free.store(true, std::memory_order_release);
      m_readIndex = (m_readIndex + 1) % m_ringSize;
      b = &m_ring[m_readIndex];
      // Running dry ends the fill early; the rest of the accumulator keeps the other voices' sums.
      if (b->free.load(std::memory_order_acquire)) break;
    } else {
      b->position += chunk << 14;
    }
  }
  m_currentLeftGain = ramp.left;
  m_currentRightGain = ramp.right;
}

void DriverCallbackSourceInterface::FillBufferStereo16NoInter(int* mix, int frames) {
  Ramp ramp(m_currentLeftGain, 0, m_gain, 0);
  DriverBuffer* b = &m_ring[m_readIndex];
  if (b->position & 16383) b->position = (b->position | 16383) + 1;
  int done = 0;
  while (done < frames) {
    const int left = b->validBytes / 4 - (b->position >> 14);
    const int chunk = std::max(0, std::min(frames - done, left));
    const unsigned char* src = b->data + (b->position >> 14) * 4;
    if (!ramp.silent) {
      int* out = mix + 2 * done;
      for (int i = 0; i < chunk; ++i) {
        out[2 * i] += (Sample16(src + 4 * i) * ramp.left) >> 14;
        out[2 * i + 1] += (Sample16(src + 4 * i + 2) * ramp.left) >> 14;
        ramp.Step();
      }
    }
    m_byteOffset += chunk * 4;
    done += chunk;
    // Also true when rounding the position up left no frames: chunk is then 0 and the loop moves
    // on to the next record.
    if (chunk >= left) {
      b->free.store(true, std::memory_order_release);
      m_readIndex = (m_readIndex + 1) % m_ringSize;
      b = &m_ring[m_readIndex];
      if (b->free.load(std::memory_order_acquire)) break;
    } else {
      b->position += chunk << 14;
    }
  }
  m_currentLeftGain = ramp.left;
}

}  // namespace tono
