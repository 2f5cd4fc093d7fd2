// The batching vertex pool: ranges, handles, growth on demand and resets.
#include "render/gles11/VertexPool.h"

// Hands out consecutive vertex ranges from shared streams and resolves handles back to them.
// Allocate appends at the end and freed ranges are not reused; space returns only when Reset drops
// everything. Positions grow in Allocate, while normals, colours and uvs grow when first asked
// for. Growth can move a stream, so a pointer from a getter must not be kept across later
// Allocate, Reset or getter calls.
const VertexPool::Slot* VertexPool::SlotOf(uint32_t handle) const {
  if ((handle & 0xFFFFu) != m_generation) return nullptr;
  size_t slot = handle >> 16;
  if (slot >= m_slots.size() || m_slots[slot].first < 0) return nullptr;
  return &m_slots[slot];
}

bool VertexPool::IsValid(uint32_t handle) const { return SlotOf(handle) != nullptr; }

int32_t VertexPool::First(uint32_t handle) const {
  const Slot* s = SlotOf(handle);
  return s ? s->first : -1;
}

uint32_t VertexPool::Allocate(int32_t n) {
  if (n < 0) n = 0;
  if (n + m_total > kVertexPoolCapacity) Reset();
  // Reset empties the uv list, so it is rebuilt here to the configured number of sets before
  // GetUVs can index it.
  if (m_uvs.size() != static_cast<size_t>(m_uvSetCount)) m_uvs.resize(static_cast<size_t>(m_uvSetCount));
  Slot slot;
  slot.first = m_total;
  slot.count = n;
  m_total += n;
  m_live += n;
  m_positions.resize(static_cast<size_t>(m_total) * 3, 0.0f);
  m_slots.push_back(slot);
  // Slot 2 in generation 5 gives 0x00020005.
  return (static_cast<uint32_t>(m_slots.size() - 1) << 16) | m_generation;
}

void VertexPool::Free(uint32_t handle) {
  const Slot* s = SlotOf(handle);
  if (!s) return;
  Slot& slot = m_slots[handle >> 16];
  m_live -= slot.count;
  slot.first = -1;
  slot.count = -1;
  // With 800 vertices handed out, the reset comes once fewer than 100 live. Below 8 in total the
  // integer quotient is 0, so no reset happens here.
  if (m_live < m_total / 8) Reset();
}

void VertexPool::Reset() {
  ++m_generation;
  // Generation 0 would make the never-valid handle 0 of a new item valid.
  if (m_generation == 0) m_generation = 1;
  m_live = 0;
  m_total = 0;
  m_slots.clear();
  // Swapping with an empty vector gives the memory back, which clear() would not do.
  std::vector<float>().swap(m_positions);
  std::vector<float>().swap(m_normals);
  std::vector<uint32_t>().swap(m_colors);
  std::vector<std::vector<float>>().swap(m_uvs);
}

float* VertexPool::GetPositions(uint32_t handle) {
  const Slot* s = SlotOf(handle);
  return s ? m_positions.data() + static_cast<size_t>(s->first) * 3 : nullptr;
}

float* VertexPool::GetNormals(uint32_t handle) {
  const Slot* s = SlotOf(handle);
  if (!s) return nullptr;
  // The stream is filled up to the end of this range, so earlier ranges that never asked for
  // normals hold zeros.
  size_t end = static_cast<size_t>(s->first + s->count) * 3;
  if (m_normals.size() < end) m_normals.resize(end, 0.0f);
  return m_normals.data() + static_cast<size_t>(s->first) * 3;
}

uint32_t* VertexPool::GetColors(uint32_t handle) {
  const Slot* s = SlotOf(handle);
  if (!s) return nullptr;
  size_t end = static_cast<size_t>(s->first + s->count);
  if (m_colors.size() < end) m_colors.resize(end, 0u);
  return m_colors.data() + s->first;
}

float* VertexPool::GetUVs(int set, uint32_t handle) {
  const Slot* s = SlotOf(handle);
  if (!s || set < 0 || static_cast<size_t>(set) >= m_uvs.size()) return nullptr;
  std::vector<float>& uv = m_uvs[static_cast<size_t>(set)];
  size_t end = static_cast<size_t>(s->first + s->count) * 2;
  if (uv.size() < end) uv.resize(end, 0.0f);
  return uv.data() + static_cast<size_t>(s->first) * 2;
}

float* VertexPool::UVs(int set) {
  if (set < 0 || static_cast<size_t>(set) >= m_uvs.size() || m_uvs[static_cast<size_t>(set)].empty()) return nullptr;
  return m_uvs[static_cast<size_t>(set)].data();
}
