// Fog of a level: FogParams is one fog description (colour, linear distances or a density, a
// cutoff distance and the inner and outer radius of the volume that carries it); FogMgr blends
// the enabled descriptions every step by the camera's distance to each volume's centre, gives the
// level's default fog what weight remains, and hands the blend to the render driver. Weights are
// linear in the squared distance, 1 inside the inner radius and 0 beyond the outer one.
#pragma once
#include <cstdint>
#include <vector>

#include "core/Math3D.h"
#include "game/level/DefinitionBlock.h"

class FogParams final : public DefinitionBlock {
 public:
  FogParams() = default;
  ~FogParams() = default;
  FogParams(const FogParams&) = delete;
  FogParams& operator=(const FogParams&) = delete;

  // "Color", "FogType", then "Density" (a type other than 0) or "Near Distance" and "Far
  // Distance", then "Cutoff Distance" and the two radii, kept squared.
  void Load(const LevelNode& record) override;

  bool m_enabled = false;
  Vector3 m_position;
  float m_innerRadiusSq = 0.0f;
  float m_outerRadiusSq = 0.0f;
  float m_weight = 0.0f;
  int32_t m_fogType = 0;
  float m_cutoffDistance = 0.0f;
  uint32_t m_colour = 0;
  float m_density = 0.0f;
  float m_nearDistance = 0.0f;
  float m_farDistance = 0.0f;
};

// What one blend produced; the render driver receives exactly these values.
struct FogBlend {
  uint32_t colour = 0;
  float density = 0.0f;
  float nearDistance = 0.0f;
  float farDistance = 0.0f;
};

class FogMgr {
 public:
  // The singleton, created empty on first use; null when out of memory.
  static FogMgr* Get();
  static FogMgr* Peek() { return s_instance; }
  // Frees the list and the singleton; the blocks belong to their objects.
  static void Destroy();

  void Register(FogParams* block);
  // The block becomes the default and joins the list.
  void SetDefault(FogParams* block);
  // One blend for the camera position. Skipped (false) while no default block is set: a level
  // without settings has none.
  bool Update(const float (&cameraPosition)[3]);

  FogParams* GetDefault() const { return m_default; }
  const std::vector<FogParams*>& GetBlocks() const { return m_blocks; }
  const FogBlend& GetLastBlend() const { return m_lastBlend; }

 private:
  FogMgr() = default;

  std::vector<FogParams*> m_blocks;  // not owned
  FogParams* m_default = nullptr;    // not owned; also in m_blocks
  FogBlend m_lastBlend;
  static inline FogMgr* s_instance = nullptr;
};
