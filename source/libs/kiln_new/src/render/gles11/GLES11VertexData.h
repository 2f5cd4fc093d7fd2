// GLES11VertexData: vertex streams kept in client memory and handed to OpenGL as client-side
// arrays through the state cache. Mode 0 streams come from the source vertex data when there
// is one, mode 1 streams from an own copy made on Lock (else the caller's array).
#pragma once
#include <GLES/gl.h>

#include <cstdint>
#include <vector>

#include "render/VertexData.h"

class GLES11VertexData : public VertexData {
 public:
  // unitCount: the driver's texture unit count (one uv set per unit).
  GLES11VertexData(int positions, int normals, int colors, int uvs, int indices, int unitCount);
  ~GLES11VertexData() override;

  void SetPositions(float* xyz) override;
  float* GetPositions() override;
  float* LockPositions() override;
  void SetNormals(float* xyz) override;
  float* GetNormals() override;
  float* LockNormals() override;
  void SetColors(uint32_t* colors) override { m_colors = colors; }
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

  // Points the cache's wanted client arrays at the streams. Normals are used only when the
  // pass draws lit (and then vertex colours are not); a second texture unit reads uv set 1
  // (or set 0 when there is none) when the pass binds two textures.
  void SetupClientArrays(bool lit, bool twoUnits);
  // Draws the primitive: triangle lists and strips, indexed or not; false when nothing drawn.
  bool Draw();

  void ComputeVertexSize();
  int32_t VertexSize() const { return m_vertexSize; }
  int UVSetCount() const { return static_cast<int>(m_uvs.size()); }
  // A vertex data that can be merged into a pooled triangle list.
  bool IsBatchable();

 private:
  bool HasUVSet(int set) const { return set >= 0 && set < UVSetCount() && (formatFlags & (kVertexUV0 << set)); }

  int32_t m_vertexSize = 0;
  int32_t m_sizePerMode[2] = {0, 0};
  float* m_positions = nullptr;
  float* m_normals = nullptr;
  uint32_t* m_colors = nullptr;
  std::vector<float*> m_uvs;
  uint16_t* m_indices = nullptr;
  float* m_ownPositions = nullptr;
  float* m_ownNormals = nullptr;
  uint8_t m_locked[4] = {0, 0, 0, 0};
};
