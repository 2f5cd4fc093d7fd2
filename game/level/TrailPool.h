// Weapon and projectile trails: TrailDef (record type 154) gives a ribbon's edge colours, how fast
// its colours and length fade and its material; a Trail is one ribbon of up to 80 vertex pairs
// drawn as a coloured strip in world space; the TrailPool keeps 32 ribbons for the whole level.
#pragma once
#include <cstdint>
#include <vector>

#include "core/Math3D.h"

class LevelNode;
class Material;
class RenderItem;
class VertexData;

class TrailDef {
 public:
  static constexpr int32_t kRecordType = 154;

  // Registers the kind (kept in the trail definition table by record id) and its link step.
  static void RegisterLevelKind();
  static void LinkAll();
  // The n-th trail definition of the level (1-based, as state markers number them); null for 0
  // or a number past the table.
  static TrailDef* FindByNumber(int32_t number);

  void Load(const LevelNode& record);
  // Resolves the material id through the material manager (nothing for a negative id).
  void Link();

  Material* m_material = nullptr;  // not owned
  int32_t m_materialId = 0;
  uint32_t m_color1 = 0;
  uint32_t m_color2 = 0;
  // 16.16 fixed point, capped at 65536 (the channel clears in one update).
  int32_t m_alphaFade = 0;
  int32_t m_redFade = 0;
  int32_t m_greenFade = 0;
  int32_t m_blueFade = 0;
  float m_lengthReduction = 0.0f;
  float m_tailFadeLength = 0.0f;
  float m_headFadeLength = 0.0f;
};

class Trail {
 public:
  static constexpr int32_t kMaxVertices = 160;
  static constexpr int32_t kInterpolatedPairs = 30;
  // The texture repeats every this many units of ribbon.
  static constexpr float kTextureLength = 12.0f;

  Trail();
  ~Trail();
  Trail(const Trail&) = delete;
  Trail& operator=(const Trail&) = delete;

  // Taken from the pool: no definition, no length, no vertices.
  void Reset();
  // Starts the ribbon with the definition; a null definition does nothing.
  void Start(TrailDef* definition);
  // Appends one pair (edge 1, edge 2) unless it is too close to the last pair or the edges moved
  // against each other.
  void AddPoints(const Vector3& a, const Vector3& b);
  // Appends the move from the last pair to this one in 30 pairs that keep the blade length.
  void AddSegment(const Vector3& a, const Vector3& b);
  void Update(int32_t dtMs);
  void Draw();

  // The float whose bit pattern halves the exponent of x: the spacing test's square root.
  static float ApproximateRoot(float x);

  bool IsInUse() const { return m_inUse != 0; }
  bool IsFaded() const { return m_faded != 0; }
  float GetLength() const { return m_length; }
  int32_t GetVertexCount() const { return m_vertexCount; }
  TrailDef* GetDefinition() const { return m_definition; }
  const Vector3& GetPosition(int32_t i) const { return m_positions[static_cast<size_t>(i)]; }
  // The colour sent to the driver (bytes R, G, B, A).
  uint32_t GetColor(int32_t i) const { return m_colors[static_cast<size_t>(i)]; }
  uint32_t GetBaseColor(int32_t i) const { return m_baseColors[static_cast<size_t>(i)]; }
  float GetU(int32_t i) const { return m_uvs[static_cast<size_t>(i) * 2]; }
  float GetV(int32_t i) const { return m_uvs[static_cast<size_t>(i) * 2 + 1]; }
  // The last draw reached the driver.
  bool WasDrawn() const { return m_drawn; }

 private:
  friend class TrailPool;
  bool CreateRenderObjects();

  uint8_t m_inUse = 0;
  uint8_t m_enabled = 1;
  uint8_t m_faded = 1;
  float m_length = 0.0f;
  TrailDef* m_definition = nullptr;  // not owned
  int32_t m_vertexCount = 0;
  std::vector<float> m_segmentLengths;
  std::vector<uint16_t> m_indices;
  std::vector<Vector3> m_positions;
  std::vector<float> m_uvs;
  std::vector<uint32_t> m_colors;
  std::vector<uint32_t> m_baseColors;
  VertexData* m_vertexData = nullptr;
  RenderItem* m_item = nullptr;
  bool m_drawn = false;
};

class TrailPool {
 public:
  static constexpr int32_t kSize = 32;

  static TrailPool* Get();
  static TrailPool* Peek();
  static void Destroy();

  // The first free ribbon, marked in use and reset; null when all 32 are in use.
  Trail* Acquire();
  // The ribbon leaves use at once; its vertices are emptied.
  void Release(Trail* trail);
  // Ages every ribbon in use by the step.
  void Update(int32_t dtMs);
  // Every ribbon in use, in world space (the driver's world transform reset first).
  void Draw();
  int32_t CountActive() const;
  int32_t GetUpdateCount() const { return m_updates; }
  Trail& At(int32_t index) { return m_trails[index]; }
  // Trails are drawn while enabled (the debug menu's switch).
  bool IsEnabled() const { return m_enabled != 0; }
  void SetEnabled(bool on) { m_enabled = on ? 1 : 0; }

 private:
  Trail m_trails[kSize];
  int32_t m_updates = 0;
  uint8_t m_enabled = 1;
  static inline TrailPool* s_instance = nullptr;
};
