// CameraMgr: the camera manager singleton. This holds what the checkpoint needs: the camera
// controller's five eye vectors (desired eye, current eye, look target, blend-start eye, last
// placed eye). The controller, camera data and areas arrive with the camera subsystem.
#pragma once
#include <cstdint>


class Stream;

class CameraMgr {
 public:
  enum Eye : int32_t { kDesiredEye = 0, kCurrentEye, kLookTarget, kBlendStartEye, kLastPlacedEye, kEyeCount };
  static constexpr int32_t kSavedSize = kEyeCount * 12;

  static CameraMgr* GetInstance();
  static CameraMgr* PeekInstance();
  static void DestroyInstance();

  // x, y, z of one eye vector.
  const float* GetEye(Eye which) const { return m_eyes[which]; }
  void SetEye(Eye which, float x, float y, float z) {
    m_eyes[which][0] = x;
    m_eyes[which][1] = y;
    m_eyes[which][2] = z;
  }

  // The five vectors as 15 floats.
  bool SaveState(Stream& out) const;
  // Reads 15 floats; nothing is applied unless all were read.
  bool LoadState(Stream& in);

 private:
  float m_eyes[kEyeCount][3] = {};
};
