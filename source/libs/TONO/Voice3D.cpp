// The 3D gains of a mono voice: constant-power panning, the distance models, the sound cone
// and the doppler pitch, computed once per voice and mix from the listener the driver published.
#include <cmath>

#include "TONO/DriverSource.h"

namespace tono {

// Four vectors of three: position, velocity, forward and up. The defaults put the listener at the
// origin, facing -z with +y up.
float DriverCallbackSourceInterface::s_listenerParameters[12] = {0, 0, 0, 0, 0, 0, 0, 0, -1, 0, 1, 0};
// Models 1 and 2 are inverse, 3 and 4 linear, 5 and 6 exponential; the even ones clamp the
// distance first. Other values leave the gain at 1.
int DriverCallbackSourceInterface::s_distanceModel = 2;
float DriverCallbackSourceInterface::s_dopplerFactor = 1.0f;
float DriverCallbackSourceInterface::s_alteredSpeedOfSound = 343.3f;

namespace {

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float Length(const float* a) { return std::sqrt(Dot(a, a)); }
// Fixed point with 16384 as 1.0. It saturates before the cast, since converting an out-of-range
// double to int is undefined; the negated test also catches NaN, which becomes 0.
int ToQ14(double gain) {
  double q = gain * 16384.0;
  if (!(q > -2147483647.0)) return q != q ? 0 : -2147483647;
  if (q > 2147483647.0) return 2147483647;
  return static_cast<int>(q);
}

}  // namespace

// x is the cosine between the source direction and the listener's right. The squared gains add up
// to 1: x = 0 gives about 0.7071, or 11585, on both sides, and x = 1 gives right 16384, left 0.
void DriverCallbackSourceInterface::GetStereoPanning(int* left, int* right) {
  const float* listener = s_listenerParameters;
  float x = 0.0f;
  if (m_relative) {
    float len = Length(m_position);
    if (len > 0.0f) x = m_position[0] / len;
  } else {
    const float v[3] = {m_position[0] - listener[0], m_position[1] - listener[1], m_position[2] - listener[2]};
    const float* f = listener + 6;
    const float* u = listener + 9;
    // Forward cross up is the right axis: the default listener gets (1, 0, 0).
    const float r[3] = {f[1] * u[2] - f[2] * u[1], f[2] * u[0] - f[0] * u[2], f[0] * u[1] - f[1] * u[0]};
    float lv = Length(v);
    float lr = Length(r);
    if (lv > 0.0f && lr > 0.0f) x = Dot(v, r) / (lv * lr);
  }
  if (!(x >= -1.0f)) x = -1.0f;  // rounding, or NaN from infinite inputs
  if (x > 1.0f) x = 1.0f;
  float p = std::sqrt((x + 1.0f) * 0.5f);
  float q = 1.0f - p * p;
  *right = static_cast<int>(p * 16384.0f);
  *left = static_cast<int>(std::sqrt(q > 0.0f ? q : 0.0f) * 16384.0f);
}

int DriverCallbackSourceInterface::GetDistanceGain() {
  const float* listener = s_listenerParameters;
  float d;
  if (m_relative) {
    d = Length(m_position);
  } else {
    const float v[3] = {m_position[0] - listener[0], m_position[1] - listener[1], m_position[2] - listener[2]};
    d = Length(v);
  }
  const float ref = m_referenceDistance;
  const float max = m_maxDistance;
  const float roll = m_rolloffFactor;
  float clamped = d < ref ? ref : (d < max ? d : max);
  float gain = 1.0f;
  switch (s_distanceModel) {
    case 1:
    case 2: {
      float dd = s_distanceModel == 2 ? clamped : d;
      // With ref 1, roll 1 and distance 4 the gain is 1 / 4, or 4096. Unclamped, a distance below
      // ref gives more than 1.
      float denom = ref + roll * (dd - ref);
      gain = denom > 0.0f ? ref / denom : 1.0f;
      break;
    }
    case 3:
    case 4: {
      float dd = s_distanceModel == 4 ? clamped : d;
      float span = max - ref;
      // With ref 1, max 11, roll 1 and distance 6 the gain is 1 - 5 / 10 = 0.5.
      gain = span > 0.0f ? 1.0f - roll * (dd - ref) / span : 1.0f;
      if (gain < 0.0f) gain = 0.0f;
      break;
    }
    case 5:
    case 6: {
      float dd = s_distanceModel == 6 ? clamped : d;
      gain = roll > 0.0f && ref > 0.0f ? static_cast<float>(std::pow(static_cast<double>(dd) / ref, -static_cast<double>(roll)))
                                       : 1.0f;
      break;
    }
    default: break;
  }
  return ToQ14(gain);
}

int DriverCallbackSourceInterface::GetDirectionalGain() {
  const float inner = m_coneInnerAngle;
  const float outer = m_coneOuterAngle;
  if (inner >= 360.0f || (m_direction[0] == 0.0f && m_direction[1] == 0.0f && m_direction[2] == 0.0f)) return 16384;
  const float* listener = s_listenerParameters;
  float v[3];
  // From the source to the listener; a relative position already has the listener at its origin.
  for (int i = 0; i < 3; ++i) v[i] = m_relative ? -m_position[i] : listener[i] - m_position[i];
  const double c = Dot(m_direction, v);
  const double lengths = static_cast<double>(Dot(v, v)) * Dot(m_direction, m_direction);
  if (!(lengths > 0.0)) return 16384;  // the listener is at the emitter
  double cosine = std::sqrt(c * c / lengths);
  if (cosine > 1.0) cosine = 1.0;
  double angle = std::acos(cosine) * 180.0 / 3.14159265358979323846;
  // Squaring c lost its sign, so the angle so far is at most 90; a listener behind the source is
  // mirrored, 60 becoming 120.
  if (c < 0.0) angle = 180.0 - angle;
  double gain;
  if (angle <= inner / 2.0) {
    gain = 1.0;
  } else if (angle >= outer / 2.0) {
    gain = m_coneOuterGain;
  } else {
    double denom = outer / 2.0 - inner / 2.0;
    // Blends linearly by angle: inner 60, outer 120, outer gain 0.2 and angle 45 give (15 + 0.2 *
    // 15) / 30 = 0.6.
    gain = denom > 0.0 ? ((outer / 2.0 - angle) + m_coneOuterGain * (angle - inner / 2.0)) / denom : 1.0;
  }
  return ToQ14(static_cast<float>(gain));
}

int DriverCallbackSourceInterface::GetDopplerPitch() {
  if (!(s_dopplerFactor > 0.0f)) return 16384;
  const float* listener = s_listenerParameters;
  float v[3];
  for (int i = 0; i < 3; ++i) v[i] = m_relative ? -m_position[i] : listener[i] - m_position[i];
  float l = m_relative ? 0.0f : Dot(listener + 3, v);
  float e = Dot(m_velocity, v);
  float c = s_alteredSpeedOfSound * Length(v);
  // All three terms carry the factor Length(v), which cancels in the ratio. A source on the
  // listener, or closing at the speed of sound or faster, keeps the pitch at 1.
  if (!(c - e > 0.0f)) return 16384;
  if (l > c) l = c;
  float pitch = (c - l) / (c - e);
  if (!(pitch >= 0.001f)) pitch = 0.001f;
  if (pitch > 2.9f) pitch = 2.9f;
  return ToQ14(pitch);
}

}  // namespace tono
