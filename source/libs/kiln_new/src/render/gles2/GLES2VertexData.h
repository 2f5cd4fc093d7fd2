// GLES2VertexData: vertex streams of the OpenGL ES 2.0 back end. Buffer-mode streams are
// uploaded once into one non-interleaved vertex buffer (positions, normals, colours, then each
// uv set); client-mode streams are read from caller memory at every draw.
#pragma once
#include <GLES2/gl2.h>

#include <cstdint>
#include <vector>

#include "render/VertexData.h"

// The back end's own primitive type for its debug lines (pairs of vertices).
constexpr int32_t kPrimitiveLines = 3;

class ParameterBlock;
class ShaderProgram;

class GLES2VertexData : public VertexData {
 public:
  // unitCount: the driver's texture unit count (one uv set per unit).
  GLES2VertexData(int positions, int normals, int colors, int uvs, int indices, int unitCount);
  ~GLES2VertexData() override;

  void SetPositions(float* xyz) override;
  float* GetPositions() override;
  float* LockPositions() override;
  void SetNormals(float* xyz) override;
  float* GetNormals() override;
  float* LockNormals() override;
  void SetColors(uint32_t* colors) override;
  uint32_t* GetColors() override;
  uint32_t* LockColors() override { return nullptr; }
  void SetUVs(int set, float* uv) override;
  float* GetUVs(int set) override;
  float* LockUVs(int set) override {
    (void)set;
    return nullptr;
  }
  void SetIndices(uint16_t* indices) override { m_indices = indices; }
  uint16_t* GetIndices() override;
  uint16_t* LockIndices() override { return nullptr; }
  void Commit() override;
  void ClearLockMarks() override;

  // Points the pass's vertex attributes at the streams; appends enabled locations.
  static void BindAttributes(GLES2VertexData* data, ParameterBlock* block, std::vector<int>* enabled,
                             const ShaderProgram* program);
  static void Draw(GLES2VertexData* data);

  // The vertex data has the stream (0 positions, 1 normals, 2 colours): its flag is set and it
  // is either a block of the vertex buffer or a client array. Buffer blocks stay after the
  // creator has let its CPU copies go.
  bool HasStream(int stream);

  int UVSetCount() const { return static_cast<int>(m_uvs.size()); }
  GLuint VertexBuffer() const { return m_vertexBuffer; }
  GLuint IndexBuffer() const { return m_indexBuffer; }
  int32_t PositionsOffset() const { return m_positionsOffset; }
  int32_t UVOffset(int set) const;
  int32_t VertexSize() const { return m_vertexSize; }
  // Bytes a vertex adds to each stream: positions, normals, colours, one uv set.
  static constexpr int32_t kStrides[4] = {12, 12, 4, 8};
  bool PositionsLocked() const { return m_locked[0] != 0; }

 private:
  bool HasUVSet(int set) const { return set >= 0 && set < UVSetCount() && (formatFlags & (kVertexUV0 << set)); }
  GLES2VertexData* Source() const { return static_cast<GLES2VertexData*>(source); }
  bool BindStream(int stream, GLint location);

  int32_t m_vertexSize = 0;
  int32_t m_sizePerMode[2] = {0, 0};
  float* m_positions = nullptr;
  float* m_normals = nullptr;
  uint32_t* m_colors = nullptr;
  std::vector<float*> m_uvs;
  uint16_t* m_indices = nullptr;
  float* m_ownedPositions = nullptr;
  float* m_ownedNormals = nullptr;
  uint8_t m_locked[4] = {0, 0, 0, 0};
  GLuint m_vertexBuffer = 0;
  int32_t m_positionsOffset = -1;
  int32_t m_normalsOffset = -1;
  int32_t m_colorsOffset = -1;
  std::vector<int32_t> m_uvOffsets;
  GLuint m_indexBuffer = 0;
};
