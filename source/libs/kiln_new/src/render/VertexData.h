// VertexData: the vertex streams (positions, normals, colours, uv sets) and 16-bit indices of
// one drawable. Each stream is uploaded once into a buffer (mode 0) or read from caller memory
// at every draw (mode 1). The members below are read and written by creators directly.
#pragma once
#include <cstdint>

enum VertexFormatFlags : int32_t {
  kVertexPositions = 0x1,
  kVertexNormals = 0x2,
  kVertexColors = 0x4,
  kVertexUV0 = 0x8,  // set i is kVertexUV0 << i
};

enum VertexStorageMode : int32_t { kVertexBuffer = 0, kVertexClient = 1 };
enum PrimitiveType : int32_t { kPrimitiveStrip = 1, kPrimitiveTriangles = 2 };

class VertexData {
 public:
  VertexData() = default;
  virtual ~VertexData() = default;
  VertexData(const VertexData&) = delete;
  VertexData& operator=(const VertexData&) = delete;

  virtual void SetPositions(float* xyz) = 0;
  virtual float* GetPositions() = 0;
  virtual float* LockPositions() = 0;
  virtual void SetNormals(float* xyz) = 0;
  virtual float* GetNormals() = 0;
  virtual float* LockNormals() = 0;
  // Colours are 4 bytes per vertex.
  virtual void SetColors(uint32_t* colors) = 0;
  virtual uint32_t* GetColors() = 0;
  virtual uint32_t* LockColors() = 0;
  virtual void SetUVs(int set, float* uv) = 0;
  virtual float* GetUVs(int set) = 0;
  virtual float* LockUVs(int set) = 0;
  virtual void SetIndices(uint16_t* indices) = 0;
  virtual uint16_t* GetIndices() = 0;
  virtual uint16_t* LockIndices() = 0;
  virtual void Commit() = 0;
  virtual void ClearLockMarks() = 0;
  virtual int Query19() { return 0; }
  virtual int Query20() { return 0; }
  virtual int Query21() { return 0; }
  virtual int Query22() { return 0; }
  virtual int Query23() { return 0; }
  virtual int Query24() { return 0; }

  int32_t formatFlags = 0;
  int32_t positionsMode = kVertexBuffer;
  int32_t normalsMode = kVertexBuffer;
  int32_t colorsMode = kVertexBuffer;
  int32_t uvMode = kVertexBuffer;
  int32_t indicesMode = kVertexBuffer;
  VertexData* source = nullptr;
  int32_t vertexCount = 0;
  int32_t firstElement = 0;
  int32_t primitiveType = kPrimitiveTriangles;
  int32_t elementCount = 0;
};
