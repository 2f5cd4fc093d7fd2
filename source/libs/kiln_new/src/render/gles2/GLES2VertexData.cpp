// Vertex streams of the OpenGL ES 2.0 back end: storage, the one-time upload, attribute
// binding for a program and the draw call. Buffer bindings go through the state cache.
#include "render/gles2/GLES2VertexData.h"

#include <cstdlib>
#include <cstring>

#include "render/ParameterBlock.h"
#include "render/gles2/GLES2Flavor.h"
#include "render/gles2/GLStateCache.h"

namespace {

// The same numbers serve as the source of an attribute binding. Texture coordinate set s is stream
// 3 + s, so eight sets reach up to stream 10.
enum Stream { kStreamPositions = 0, kStreamNormals = 1, kStreamColors = 2, kStreamUV0 = 3 };

// Both cache records are set along with the real binding; if they differed from it, a later bind
// could be skipped wrongly.
void BindArrayBuffer(GLuint buffer) {
  GLStateCache& cache = GLStateCache::Get();
  if (cache.applied.arrayBuffer == static_cast<GLint>(buffer)) return;
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  cache.applied.arrayBuffer = static_cast<GLint>(buffer);
  cache.desired.arrayBuffer = static_cast<GLint>(buffer);
}

void BindElementBuffer(GLuint buffer) {
  GLStateCache& cache = GLStateCache::Get();
  if (cache.applied.elementBuffer == static_cast<GLint>(buffer)) return;
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
  cache.applied.elementBuffer = static_cast<GLint>(buffer);
  cache.desired.elementBuffer = static_cast<GLint>(buffer);
}

// OpenGL forgets a deleted buffer's bindings; so must the cache.
void ForgetBuffer(GLuint buffer) {
  // OpenGL may hand out a deleted name again. If the cache still held it, the new buffer would
  // look bound already and its glBindBuffer would be skipped.
  GLStateCache& cache = GLStateCache::Get();
  if (cache.applied.arrayBuffer == static_cast<GLint>(buffer)) cache.applied.arrayBuffer = GLStateCache::kUnknownName;
  if (cache.applied.elementBuffer == static_cast<GLint>(buffer))
    cache.applied.elementBuffer = GLStateCache::kUnknownName;
  glDeleteBuffers(1, &buffer);
}

// Colors are four bytes scaled to 0..1, so 255 reads as 1.0 in the shader. Texture coordinates are
// two floats, positions and normals three.
void AttribFormat(int stream, GLint* size, GLenum* type, GLboolean* normalized) {
  *normalized = GL_FALSE;
  *type = GL_FLOAT;
  if (stream == kStreamColors) {
    *size = 4;
    *type = GL_UNSIGNED_BYTE;
    *normalized = GL_TRUE;
  } else if (stream >= kStreamUV0) {
    *size = 2;
  } else {
    *size = 3;
  }
}

}  // namespace

GLES2VertexData::GLES2VertexData(int positions, int normals, int colors, int uvs, int indices, int unitCount) {
  positionsMode = positions;
  normalsMode = normals;
  colorsMode = colors;
  uvMode = uvs;
  indicesMode = indices;
  primitiveType = kPrimitiveTriangles;
  // At least one texture coordinate set exists, as BindStream falls back on set 0. An offset of -1
  // means that the stream is not in the buffer.
  if (unitCount < 1) unitCount = 1;
  m_uvs.assign(static_cast<size_t>(unitCount), nullptr);
  m_uvOffsets.assign(static_cast<size_t>(unitCount), -1);
}

// Frees only the arrays made by the Lock methods; arrays passed to the setters stay the caller's.
// With a source, the buffer names were borrowed in Commit and are left for the source to delete.
GLES2VertexData::~GLES2VertexData() {
  std::free(m_ownedPositions);
  std::free(m_ownedNormals);
  if (!source) {
    if (m_vertexBuffer != 0) ForgetBuffer(m_vertexBuffer);
    if (m_indexBuffer != 0) ForgetBuffer(m_indexBuffer);
  }
}

// Keeps the pointer without copying, so the array must outlive its use here. The locked array is
// dropped because GetPositions would prefer it, which ends the life of any pointer LockPositions
// returned.
void GLES2VertexData::SetPositions(float* xyz) {
  if (!(formatFlags & kVertexPositions)) return;
  std::free(m_ownedPositions);
  m_ownedPositions = nullptr;
  m_positions = xyz;
}

// Client data belongs to this object even when it has a source; only buffered data is looked up in
// the source.
float* GLES2VertexData::GetPositions() {
  if (!(formatFlags & kVertexPositions)) return nullptr;
  if (positionsMode == kVertexClient) return m_ownedPositions ? m_ownedPositions : m_positions;
  return source ? source->GetPositions() : m_positions;
}

// Gives a writable array for client data, and null for buffered data. The first lock allocates
// three floats per vertex, zeroed, and does not take over the array from SetPositions. Its size is
// fixed at that moment, so vertexCount must be set beforehand.
float* GLES2VertexData::LockPositions() {
  if (!(formatFlags & kVertexPositions) || positionsMode != kVertexClient) return nullptr;
  if (!m_ownedPositions && vertexCount > 0) {
    m_ownedPositions = static_cast<float*>(std::calloc(static_cast<size_t>(vertexCount) * 3, sizeof(float)));
  }
  m_locked[0] = 1;
  return m_ownedPositions;
}

void GLES2VertexData::SetNormals(float* xyz) {
  if (!(formatFlags & kVertexNormals)) return;
  std::free(m_ownedNormals);
  m_ownedNormals = nullptr;
  m_normals = xyz;
}

float* GLES2VertexData::GetNormals() {
  if (!(formatFlags & kVertexNormals)) return nullptr;
  if (normalsMode == kVertexClient) return m_ownedNormals ? m_ownedNormals : m_normals;
  return source ? source->GetNormals() : m_normals;
}

// Works like LockPositions, with its own array and lock mark.
float* GLES2VertexData::LockNormals() {
  if (!(formatFlags & kVertexNormals) || normalsMode != kVertexClient) return nullptr;
  if (!m_ownedNormals && vertexCount > 0) {
    m_ownedNormals = static_cast<float*>(std::calloc(static_cast<size_t>(vertexCount) * 3, sizeof(float)));
  }
  m_locked[1] = 1;
  return m_ownedNormals;
}

void GLES2VertexData::SetColors(uint32_t* colors) {
  if (formatFlags & kVertexColors) m_colors = colors;
}

uint32_t* GLES2VertexData::GetColors() {
  if (!(formatFlags & kVertexColors)) return nullptr;
  // Only buffered colors are shared with the source; client colors are this object's own.
  if (source && colorsMode == kVertexBuffer) return source->GetColors();
  return m_colors;
}

void GLES2VertexData::SetUVs(int set, float* uv) {
  if (HasUVSet(set)) m_uvs[static_cast<size_t>(set)] = uv;
}

float* GLES2VertexData::GetUVs(int set) {
  if (!HasUVSet(set)) return nullptr;
  if (source && uvMode == kVertexBuffer) return source->GetUVs(set);
  return m_uvs[static_cast<size_t>(set)];
}

uint16_t* GLES2VertexData::GetIndices() {
  if (source && indicesMode == kVertexBuffer) return source->GetIndices();
  return m_indices;
}

// A stream counts as present if it has an array or, after Commit, a place in the buffer. Texture
// coordinate streams always answer false here.
bool GLES2VertexData::HasStream(int stream) {
  switch (stream) {
    case kStreamPositions:
      return (formatFlags & kVertexPositions) && (GetPositions() || (positionsMode == kVertexBuffer && m_positionsOffset >= 0));
    case kStreamNormals:
      return (formatFlags & kVertexNormals) && (GetNormals() || (normalsMode == kVertexBuffer && m_normalsOffset >= 0));
    case kStreamColors:
      return (formatFlags & kVertexColors) && (GetColors() || (colorsMode == kVertexBuffer && m_colorsOffset >= 0));
    default:
      return false;
  }
}

// An unknown set answers -1, just like a set that was not uploaded, so callers test only for a
// negative offset.
int32_t GLES2VertexData::UVOffset(int set) const {
  return (set >= 0 && set < UVSetCount()) ? m_uvOffsets[static_cast<size_t>(set)] : -1;
}

void GLES2VertexData::ClearLockMarks() { std::memset(m_locked, 0, sizeof m_locked); }

// Works out the vertex sizes, then either borrows the source's buffers or uploads its own. Changes
// to buffered arrays reach OpenGL only through another call, which needs a current context.
void GLES2VertexData::Commit() {
  // Entry 0 is the bytes per vertex in buffers, entry 1 those in client memory. Buffered
  // positions, normals and one texture set with client colors give 32 and 4, so the vertex size is
  // 36.
  m_sizePerMode[0] = m_sizePerMode[1] = 0;
  auto add = [this](int mode, int32_t bytes) { m_sizePerMode[mode == kVertexClient ? 1 : 0] += bytes; };
  add(positionsMode, 12);
  if (formatFlags & kVertexNormals) add(normalsMode, 12);
  if (formatFlags & kVertexColors) add(colorsMode, 4);
  for (int s = 0; s < UVSetCount(); ++s) {
    if (HasUVSet(s)) add(uvMode, 8);
  }
  m_vertexSize = m_sizePerMode[0] + m_sizePerMode[1];

  // Copies the source's buffer names and offsets as they are now, so the source must be committed
  // first, and again before this object whenever it changes.
  if (GLES2VertexData* src = Source()) {
    m_vertexBuffer = src->m_vertexBuffer;
    m_positionsOffset = src->m_positionsOffset;
    m_normalsOffset = src->m_normalsOffset;
    m_colorsOffset = src->m_colorsOffset;
    for (int s = 0; s < UVSetCount(); ++s) m_uvOffsets[static_cast<size_t>(s)] = src->UVOffset(s);
    m_indexBuffer = src->m_indexBuffer;
    ClearLockMarks();
    return;
  }

  // A second commit replaces what the first one uploaded.
  if (m_vertexBuffer != 0) ForgetBuffer(m_vertexBuffer);
  if (m_indexBuffer != 0) ForgetBuffer(m_indexBuffer);
  m_vertexBuffer = m_indexBuffer = 0;
  m_positionsOffset = m_normalsOffset = m_colorsOffset = -1;
  for (int32_t& o : m_uvOffsets) o = -1;

  const size_t count = vertexCount > 0 ? static_cast<size_t>(vertexCount) : 0;
  const bool posBuf = (formatFlags & kVertexPositions) && positionsMode == kVertexBuffer;
  const bool nrmBuf = (formatFlags & kVertexNormals) && normalsMode == kVertexBuffer;
  const bool colBuf = (formatFlags & kVertexColors) && colorsMode == kVertexBuffer;
  const bool uvBuf = uvMode == kVertexBuffer;
  bool anyBuffer = positionsMode == kVertexBuffer || normalsMode == kVertexBuffer || colorsMode == kVertexBuffer ||
                   uvMode == kVertexBuffer;
  if (anyBuffer && count > 0) {
    // The streams lie one after another, not interleaved. With 100 vertices, positions start at 0,
    // normals at 1200 and colors at 2400, for 2800 bytes in all. This sum must use the same
    // conditions as the uploads below, or they would run past the buffer.
    size_t perVertex = (posBuf ? 12 : 0) + (nrmBuf ? 12 : 0) + (colBuf ? 4 : 0);
    for (int s = 0; s < UVSetCount(); ++s) {
      if (uvBuf && HasUVSet(s) && m_uvs[static_cast<size_t>(s)]) perVertex += 8;
    }
    if (perVertex > 0) {
      glGenBuffers(1, &m_vertexBuffer);
      BindArrayBuffer(m_vertexBuffer);
      glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count * perVertex), nullptr, GL_STATIC_DRAW);
      size_t at = 0;
      auto upload = [&](const void* data, size_t bytes, int32_t* offset) {
        // A missing array still takes up its space, which keeps the following offsets in step with
        // the size reserved above.
        if (data) glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(at), static_cast<GLsizeiptr>(bytes), data);
        *offset = static_cast<int32_t>(at);
        at += bytes;
      };
      if (posBuf) upload(m_positions, count * 12, &m_positionsOffset);
      if (nrmBuf) upload(m_normals, count * 12, &m_normalsOffset);
      if (colBuf) upload(m_colors, count * 4, &m_colorsOffset);
      for (int s = 0; s < UVSetCount() && uvBuf; ++s) {
        float* uv = m_uvs[static_cast<size_t>(s)];
        if (HasUVSet(s) && uv) upload(uv, count * 8, &m_uvOffsets[static_cast<size_t>(s)]);
      }
    }
  }
  // Indices are 16 bits wide, hence two bytes each. The client array stays in place, since Draw
  // uses it to tell indexed data.
  if (m_indices && indicesMode == kVertexBuffer && elementCount > 0) {
    glGenBuffers(1, &m_indexBuffer);
    BindElementBuffer(m_indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(elementCount) * 2, m_indices, GL_STATIC_DRAW);
  }
  ClearLockMarks();
}

// Points one attribute at its stream, in the buffer or in client memory. False means that there
// was nothing to bind and the attribute was not enabled.
bool GLES2VertexData::BindStream(int stream, GLint location) {
  int mode = kVertexBuffer;
  int32_t offset = -1;
  const void* array = nullptr;
  if (stream == kStreamPositions) {
    mode = positionsMode;
    offset = m_positionsOffset;
    array = GetPositions();
  } else if (stream == kStreamNormals) {
    mode = normalsMode;
    offset = m_normalsOffset;
    array = GetNormals();
  } else if (stream == kStreamColors) {
    mode = colorsMode;
    offset = m_colorsOffset;
    array = GetColors();
  } else {
    int set = stream - kStreamUV0;
    mode = uvMode;
    offset = UVOffset(set);
    array = GetUVs(set);
    // A set the data lacks reads set 0.
    if (mode == kVertexBuffer && offset < 0) offset = UVOffset(0);
    if (mode == kVertexClient && !array) array = GetUVs(0);
  }
  GLint size = 3;
  GLenum type = GL_FLOAT;
  GLboolean normalized = GL_FALSE;
  AttribFormat(stream, &size, &type, &normalized);
  if (m_vertexBuffer != 0 && mode == kVertexBuffer && offset >= 0) {
    // glVertexAttribPointer captures the array buffer bound at that moment, so the bind must come
    // first. The last argument is then a byte offset, and stride 0 fits the tightly packed
    // streams.
    BindArrayBuffer(m_vertexBuffer);
    glVertexAttribPointer(static_cast<GLuint>(location), size, type, normalized, 0,
                          reinterpret_cast<const void*>(static_cast<intptr_t>(offset)));
    glEnableVertexAttribArray(static_cast<GLuint>(location));
    return true;
  }
  if (mode == kVertexClient && array) {
    // With buffer 0 bound, OpenGL takes the last argument as a memory address. The array is read
    // only when drawing, so it must stay valid until then.
    BindArrayBuffer(0);
    glEnableVertexAttribArray(static_cast<GLuint>(location));
    glVertexAttribPointer(static_cast<GLuint>(location), size, type, normalized, 0, array);
    return true;
  }
  return false;
}

// The block's location is an index into program->attributes, whose record holds the real OpenGL
// location. The locations that were enabled are appended to the list, which must not be null, so
// that the caller can disable them later.
void GLES2VertexData::BindAttributes(GLES2VertexData* data, ParameterBlock* block, std::vector<int>* enabled,
                                     const ShaderProgram* program) {
  if (!data || !block || !program) return;
  for (const AttributeBinding& binding : block->m_attributes) {
    if (!binding.hasLocation || binding.location < 0 ||
        static_cast<size_t>(binding.location) >= program->attributes.size())
      continue;
    const AttributeBinding& record = program->attributes[static_cast<size_t>(binding.location)];
    if (!record.hasLocation || record.source < 0 || record.source > kStreamUV0 + 7) continue;
    if (data->BindStream(record.source, record.location)) enabled->push_back(record.location);
  }
}

// Draws with the attributes that BindAttributes set up. The element count is a number of indices
// for indexed data and a number of vertices otherwise.
void GLES2VertexData::Draw(GLES2VertexData* data) {
  if (!data || data->elementCount <= 0) return;
  GLenum mode;
  if (data->primitiveType == kPrimitiveStrip) mode = GL_TRIANGLE_STRIP;
  else if (data->primitiveType == kPrimitiveTriangles) mode = GL_TRIANGLES;
  else if (data->primitiveType == kPrimitiveLines) mode = GL_LINES;
  else return;
  uint16_t* indices = data->GetIndices();
  // The array pointer decides whether the data is indexed, even when the indices are in a buffer,
  // so it must stay set after Commit.
  if (!indices) {
    glDrawArrays(mode, 0, data->elementCount);
    return;
  }
  // Also binds 0 when there is no index buffer; otherwise OpenGL would read the array pointer as
  // an offset into whichever buffer was bound before.
  BindElementBuffer(data->m_indexBuffer);
  if (data->m_indexBuffer != 0) glDrawElements(mode, data->elementCount, GL_UNSIGNED_SHORT, nullptr);
  else glDrawElements(mode, data->elementCount, GL_UNSIGNED_SHORT, indices);
}
