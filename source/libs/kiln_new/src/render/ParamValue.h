// ParamValue: the typed value (int, float, matrix, vectors, affine rows) that uniforms,
// material parameters, driver automatic values and shader flavor options are made of. A value
// owns its storage; copies go through Assign into an existing record, never by bytes.
#pragma once
#include <cstddef>
#include <cstdint>

enum ParamType : uint16_t {
  kParamUntyped = 0,
  kParamInt = 1,
  kParamFloat = 2,
  kParamMatrix = 3,
  kParamVec2 = 4,
  kParamVec3 = 5,
  kParamVec4 = 6,
  kParam3Vec4 = 7,
  kParam2Vec3 = 8,
};

// Component tolerance of ParamValue::Equals for the vector types.
constexpr float kParamTolerance = 0.00005f;

class ParamValue {
 public:
  ParamValue() = default;
  ~ParamValue();
  ParamValue(const ParamValue&) = delete;
  ParamValue& operator=(const ParamValue&) = delete;
  // Moves hand over the storage (the source becomes untyped); lists of values rely on it.
  ParamValue(ParamValue&& other) noexcept;
  ParamValue& operator=(ParamValue&& other) noexcept;

  // Gives an untyped record its type and fresh storage with the type's initial content; the
  // current type does nothing; 0 or an unknown code only records the code.
  void SetType(uint16_t code);
  // Copies flags and value from source (taking its type when this one is untyped); bumps
  // version. Nothing is copied when the type is still 0 or unknown afterwards.
  void Assign(const ParamValue& source);
  // Compared by this value's type; untyped or unknown codes equal anything.
  bool Equals(const ParamValue& other) const;
  size_t Hash() const;
  // Frees owned storage and clears value, slot, semantic, byteSize and type.
  void Destroy();

  // Storage bytes of a type code (4 for int and float, 0 for untyped or unknown).
  static uint16_t TypeBytes(uint16_t code);
  static bool HasStorage(uint16_t code) { return code >= kParamMatrix && code <= kParam2Vec3; }

  int32_t GetInt() const { return type == kParamInt ? m_int : 0; }
  float GetFloat() const { return type == kParamFloat ? m_float : 0.0f; }
  void SetInt(int32_t v) { m_int = v; }
  void SetFloat(float v) { m_float = v; }
  // The owned floats of types 3 to 8, null otherwise.
  float* Data() { return HasStorage(type) ? m_data : nullptr; }
  const float* Data() const { return HasStorage(type) ? m_data : nullptr; }
  // Float count of the owned storage.
  int FloatCount() const { return HasStorage(type) ? byteSize / 4 : 0; }

  uint32_t semantic = 0;
  int32_t slot = 0;
  uint8_t isAuto = 0;
  uint8_t hasSlot = 0;
  uint16_t type = kParamUntyped;
  uint16_t byteSize = 0;
  uint16_t version = 0;

 private:
  // The value word: the integer, the float, or the owned block, by type.
  int32_t m_int = 0;
  float m_float = 0.0f;
  float* m_data = nullptr;
};

struct AttributeBinding {
  uint8_t hasLocation = 0;
  int32_t location = 0;
  // Vertex stream: 0 positions, 1 normals, 2 colours, 3 + n uv set n.
  int32_t source = 0;
};

struct SamplerBinding {
  uint8_t hasLocation = 0;
  int32_t location = 0;
  uint8_t isAuto = 0;
  // 0x10000 + render target index for samplers fed by a render target.
  int32_t autoId = 0;
};

// Frees the storage of every value in [first, last).
void DestroyParamValues(ParamValue* first, ParamValue* last);
