// Client-memory vertex streams of the OpenGL ES 1.1 back end and their draw calls.
#include "render/gles11/GLES11VertexData.h"

#include <cstdlib>
#include <cstring>

#include "render/gles11/GLES11StateCache.h"

// Holds pointers to a mesh's vertex streams and feeds them to fixed-function drawing. The setters
// keep the caller's arrays without copying them, the position and normal locks hand out an owned
// copy, and the getters pick source, own copy or caller's array by mode. SetupClientArrays
// resolves the streams through those getters and writes them into the state cache's wanted record;
// Draw only issues the draw call, so the cache must be applied between the two. Arrays passed in
// have to stay alive as long as they are drawn.
GLES11VertexData::GLES11VertexData(int positions, int normals, int colors, int uvs, int indices, int unitCount) {
  positionsMode = positions;
  normalsMode = normals;
  colorsMode = colors;
  uvMode = uvs;
  indicesMode = indices;
  primitiveType = kPrimitiveTriangles;
  if (unitCount < 1) unitCount = 1;
  m_uvs.assign(static_cast<size_t>(unitCount), nullptr);
}

// Only the copies allocated by the Lock methods are freed here; arrays passed to the setters and
// the source stay with their owners.
GLES11VertexData::~GLES11VertexData() {
  std::free(m_ownPositions);
  std::free(m_ownNormals);
}

void GLES11VertexData::SetPositions(float* xyz) {
  // GetPositions prefers the own copy, so it has to go or the new array would stay hidden behind
  // it.
  if (formatFlags & kVertexPositions) {
    std::free(m_ownPositions);
    m_ownPositions = nullptr;
  }
  m_positions = xyz;
}

float* GLES11VertexData::GetPositions() {
  if (!(formatFlags & kVertexPositions)) return nullptr;
  if (positionsMode != kVertexBuffer) return m_ownPositions ? m_ownPositions : m_positions;
  return source ? source->GetPositions() : m_positions;
}

float* GLES11VertexData::LockPositions() {
  if (!(formatFlags & kVertexPositions) || positionsMode == kVertexBuffer) return nullptr;
  // The copy is allocated once, zero-filled and not seeded from the caller's array. vertexCount
  // must be set before the first lock, because with 0 nothing is allocated and null comes back.
  if (positionsMode == kVertexClient && !m_ownPositions && vertexCount > 0)
    m_ownPositions = static_cast<float*>(std::calloc(static_cast<size_t>(vertexCount) * 3, sizeof(float)));
  m_locked[0] = 1;
  return m_ownPositions;
}

void GLES11VertexData::SetNormals(float* xyz) {
  if (formatFlags & kVertexNormals) {
    std::free(m_ownNormals);
    m_ownNormals = nullptr;
  }
  m_normals = xyz;
}

float* GLES11VertexData::GetNormals() {
  if (!(formatFlags & kVertexNormals)) return nullptr;
  if (normalsMode != kVertexBuffer) return m_ownNormals ? m_ownNormals : m_normals;
  return source ? source->GetNormals() : m_normals;
}

float* GLES11VertexData::LockNormals() {
  if (!(formatFlags & kVertexNormals) || normalsMode == kVertexBuffer) return nullptr;
  if (normalsMode == kVertexClient && !m_ownNormals && vertexCount > 0)
    m_ownNormals = static_cast<float*>(std::calloc(static_cast<size_t>(vertexCount) * 3, sizeof(float)));
  m_locked[1] = 1;
  return m_ownNormals;
}

uint32_t* GLES11VertexData::GetColors() {
  if (!(formatFlags & kVertexColors)) return nullptr;
  if (!source || colorsMode != kVertexBuffer) return m_colors;
  return source->GetColors();
}

void GLES11VertexData::SetUVs(int set, float* uv) {
  // Only the range is checked, not the format flag, so a set may be stored before its flag is
  // switched on; GetUVs returns null until then.
  if (set >= 0 && set < UVSetCount()) m_uvs[static_cast<size_t>(set)] = uv;
}

float* GLES11VertexData::GetUVs(int set) {
  if (!HasUVSet(set)) return nullptr;
  if (source && uvMode == kVertexBuffer) return source->GetUVs(set);
  return m_uvs[static_cast<size_t>(set)];
}

uint16_t* GLES11VertexData::GetIndices() {
  if (!source || indicesMode != kVertexBuffer) return m_indices;
  return source->GetIndices();
}

// Sums bytes per vertex, in total and per mode 0 or 1. Mode 0 positions with mode 1 normals,
// colours and one uv set give 12 + 12 + 4 + 8 = 36 in total, split into 12 and 24.
void GLES11VertexData::ComputeVertexSize() {
  m_sizePerMode[0] = m_sizePerMode[1] = 0;
  auto add = [this](int mode, int32_t bytes) {
    m_vertexSize += bytes;
    if (mode == 0 || mode == 1) m_sizePerMode[mode] += bytes;
  };
  m_vertexSize = 0;
  add(positionsMode, 12);
  if (formatFlags & kVertexNormals) add(normalsMode, 12);
  if (formatFlags & kVertexColors) add(colorsMode, 4);
  for (int s = 0; s < UVSetCount(); ++s) {
    if (HasUVSet(s)) add(uvMode, 8);
  }
}

void GLES11VertexData::Commit() {
  ComputeVertexSize();
  ClearLockMarks();
}

void GLES11VertexData::ClearLockMarks() { std::memset(m_locked, 0, sizeof m_locked); }

bool GLES11VertexData::IsBatchable() {
  return primitiveType == kPrimitiveTriangles && elementCount > 0 && vertexCount > 0 && GetIndices() != nullptr &&
         GetPositions() != nullptr;
}

void GLES11VertexData::SetupClientArrays(bool lit, bool twoUnits) {
  GLES11StateCache& cache = GLES11StateCache::Get();
  GLES11StateRecord& w = cache.wanted;
  float* positions = GetPositions();
  float* normals = (formatFlags & kVertexNormals) ? GetNormals() : nullptr;
  uint32_t* colors = (formatFlags & kVertexColors) ? GetColors() : nullptr;
  float* uv0 = HasUVSet(0) ? GetUVs(0) : nullptr;
  float* uv1 = HasUVSet(1) ? GetUVs(1) : nullptr;
  const bool useNormals = normals != nullptr && lit;
  // The second unit depends on set 0: without it unit 1 gets no coordinates, even if set 1 has
  // data.
  const bool secondUnit = uv0 != nullptr && twoUnits;

  w.vertexArray = positions ? 1 : 0;
  w.vertexSize = 3;
  w.vertexType = GL_FLOAT;
  w.vertexStride = 0;
  w.vertexPointer = positions;
  if (useNormals) {
    w.colorArray = 0;
    w.normalArray = 1;
    w.normalType = GL_FLOAT;
    w.normalStride = 0;
    w.normalPointer = normals;
  } else {
    w.normalArray = 0;
    w.colorArray = colors ? 1 : 0;
    w.colorSize = 4;
    w.colorType = GL_UNSIGNED_BYTE;
    w.colorStride = 0;
    w.colorPointer = colors;
  }
  auto coords = [&](int unit, const float* uv) {
    cache.SetCurrentUnit(unit);
    GLES11TextureUnitState* u = cache.WantedUnit(unit);
    if (!u || (unit != 0 && cache.UnitCount() <= unit)) return;
    u->coordArray = uv ? 1 : 0;
    u->coordSize = 2;
    u->coordType = GL_FLOAT;
    u->coordStride = 0;
    u->coordPointer = uv;
  };
  coords(0, uv0);
  // Passing null still writes unit 1, which turns off a coordinate array left on by an earlier
  // two-texture draw.
  coords(1, secondUnit ? (uv1 ? uv1 : uv0) : nullptr);
}

// Primitive types other than lists and strips are refused before any OpenGL call. An unindexed
// draw of 6 elements over 4 vertices is cut to 4.
bool GLES11VertexData::Draw() {
  GLenum mode;
  if (primitiveType == kPrimitiveTriangles) mode = GL_TRIANGLES;
  else if (primitiveType == kPrimitiveStrip) mode = GL_TRIANGLE_STRIP;
  else return false;
  if (elementCount <= 0) return false;
  if (uint16_t* indices = GetIndices()) {
    glDrawElements(mode, elementCount, GL_UNSIGNED_SHORT, indices);
  } else {
    // Unindexed: never read past the vertices the streams hold.
    GLsizei count = vertexCount > 0 && elementCount > vertexCount ? vertexCount : elementCount;
    glDrawArrays(mode, 0, count);
  }
  return true;
}
