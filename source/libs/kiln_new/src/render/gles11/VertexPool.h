// VertexPool: the OpenGL ES 1.1 driver's store of pre-transformed vertices for batching.
// Items take ranges (slots) of at most 32000 vertices in all; a handle is the slot index in
// the high 16 bits and the pool's generation in the low 16, so every reset invalidates all
// handles issued before it (items then take new ranges at their next batched draw).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int32_t kVertexPoolCapacity = 32000;

class VertexPool {
 public:
  // Takes a range of n vertices (resetting first when it would pass the capacity).
  uint32_t Allocate(int32_t n);
  // Releases a valid handle's range; resets when fewer than an eighth of the vertices live.
  void Free(uint32_t handle);
  void Reset();
  bool IsValid(uint32_t handle) const;
  // First vertex of a valid handle's range, -1 otherwise.
  int32_t First(uint32_t handle) const;
  float* GetPositions(uint32_t handle);
  float* GetNormals(uint32_t handle);
  uint32_t* GetColors(uint32_t handle);
  float* GetUVs(int set, uint32_t handle);

  void SetUVSetCount(int count) { m_uvSetCount = count < 1 ? 1 : count; }
  int32_t TotalVertices() const { return m_total; }
  int32_t LiveVertices() const { return m_live; }
  uint16_t Generation() const { return m_generation; }
  bool Empty() const { return m_total == 0; }
  // Stream bases for the draw (null while empty).
  float* Positions() { return m_positions.empty() ? nullptr : m_positions.data(); }
  float* Normals() { return m_normals.empty() ? nullptr : m_normals.data(); }
  uint32_t* Colors() { return m_colors.empty() ? nullptr : m_colors.data(); }
  float* UVs(int set);

 private:
  struct Slot {
    int32_t first = -1;
    int32_t count = -1;
  };
  const Slot* SlotOf(uint32_t handle) const;

  std::vector<float> m_positions;
  std::vector<float> m_normals;
  std::vector<uint32_t> m_colors;
  std::vector<std::vector<float>> m_uvs;
  std::vector<Slot> m_slots;
  uint16_t m_generation = 1;
  int32_t m_live = 0;
  int32_t m_total = 0;
  int m_uvSetCount = 1;
};
