// A render driver for scene tests: keeps the matrices it is given, turns nothing unless told
// to, records the lights it is handed and counts flushes. Installed as the platform's driver
// for the life of the object.
#pragma once
#include <cstring>
#include <vector>

#include "core/Platform.h"
#include "render/RenderDriver.h"
#include "scene/Light.h"

namespace ss_test {

class RecordingDriver : public RenderDriver {
 public:
  RecordingDriver() {
    m_previous = g_platform;
    g_platform = &m_platform;
    m_platform.m_renderDriver = this;
  }
  ~RecordingDriver() override { g_platform = m_previous; }

  int GetOrientation() override { return m_orientation; }
  void SetOrientation(int code) override { m_orientation = code; }
  void SetProjection(int kind, float* matrix) override {
    m_projectionKinds.push_back(kind);
    if (kind == kProjectionView && m_swapViewAxes) {
      // Stands in for a quarter-turned screen: the view's x and y columns trade places.
      for (int row = 0; row < 4; ++row) {
        float x = matrix[4 * row];
        matrix[4 * row] = -matrix[4 * row + 1];
        matrix[4 * row + 1] = x;
      }
    }
  }
  void SetMatrix(int slot, const float* matrix) override {
    if (slot < 0 || slot >= kMatrixSlotCount) return;
    if (matrix) {
      std::memcpy(m_matrices[slot], matrix, sizeof(m_matrices[slot]));
    } else {
      MatrixSetIdentity(m_matrices[slot]);
    }
  }
  const float* GetMatrix(int slot) override { return m_matrices[slot]; }
  bool AddLight(const LightParams* light) override {
    if (static_cast<int>(m_lights.size()) >= m_maxLights) return false;
    m_lights.push_back(light);
    return true;
  }
  void ClearLights() override { m_lights.clear(); }
  int GetMaxLights() override { return m_maxLights; }
  void Flush() override { ++m_flushes; }

  Platform m_platform;
  Platform* m_previous = nullptr;
  int m_orientation = 0;
  bool m_swapViewAxes = false;
  int m_maxLights = 8;
  int m_flushes = 0;
  float m_matrices[kMatrixSlotCount][16] = {};
  std::vector<int> m_projectionKinds;
  std::vector<const LightParams*> m_lights;
};

}  // namespace ss_test
