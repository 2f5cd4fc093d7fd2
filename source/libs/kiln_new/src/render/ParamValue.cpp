// ParamValue storage, copying, tolerant comparison and hashing; the ParameterBlock tables.
#include "render/ParamValue.h"

#include <boost/functional/hash.hpp>
#include <cstring>
#include <utility>

namespace {

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

float SquaredLength(const float* v, int n) {
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) sum += v[i] * v[i];
  return sum;
}

}  // namespace

ParamValue::~ParamValue() { Destroy(); }

// The member defaults make this record untyped, so the assignment has no storage to free.
ParamValue::ParamValue(ParamValue&& other) noexcept { *this = std::move(other); }

ParamValue& ParamValue::operator=(ParamValue&& other) noexcept {
  if (this == &other) return *this;
  // Frees this record's own block first; the pointer to it is overwritten below.
  Destroy();
  semantic = other.semantic;
  slot = other.slot;
  isAuto = other.isAuto;
  hasSlot = other.hasSlot;
  type = other.type;
  byteSize = other.byteSize;
  version = other.version;
  m_int = other.m_int;
  m_float = other.m_float;
  m_data = other.m_data;
  // The source gives up the block and becomes untyped, so its destructor cannot free what this
  // record now owns.
  other.m_data = nullptr;
  other.type = kParamUntyped;
  other.byteSize = 0;
  return *this;
}

// Four bytes per component: kParam3Vec4 is 3 * 4 * 4 = 48, kParam2Vec3 is 2 * 3 * 4 = 24.
uint16_t ParamValue::TypeBytes(uint16_t code) {
  switch (code) {
    case kParamInt:
    case kParamFloat:
      return 4;
    case kParamMatrix:
      return 64;
    case kParamVec2:
      return 8;
    case kParamVec3:
      return 12;
    case kParamVec4:
      return 16;
    case kParam3Vec4:
      return 48;
    case kParam2Vec3:
      return 24;
    default:
      return 0;
  }
}

void ParamValue::SetType(uint16_t code) {
  if (code == type) return;
  type = code;
  if (code == kParamInt || code == kParamFloat) {
    m_int = 0;
    m_float = 0.0f;
    byteSize = 4;
  } else if (HasStorage(code)) {
    byteSize = TypeBytes(code);
    // The trailing parentheses zero the floats, so vectors start at 0; a matrix is then
    // overwritten with the identity.
    m_data = new float[byteSize / 4]();
    if (code == kParamMatrix) std::memcpy(m_data, kIdentity, sizeof(kIdentity));
  }
}

// A record that already has a type keeps it, and the source's value is read as that type. The four
// flag fields above the type check are copied even when the type stays untyped and the version is
// not raised.
void ParamValue::Assign(const ParamValue& source) {
  semantic = source.semantic;
  slot = source.slot;
  isAuto = source.isAuto;
  hasSlot = source.hasSlot;
  if (type == kParamUntyped) SetType(source.type);
  if (type == kParamInt) {
    m_int = source.m_int;
  } else if (type == kParamFloat) {
    m_float = source.m_float;
  } else if (HasStorage(type)) {
    // A source of another type (a caller's mistake) copies only what both hold.
    const float* from = source.Data();
    if (from && m_data) {
      // The smaller size wins: a vec4 assigned from a vec2 copies 8 bytes and keeps its last two
      // floats.
      size_t bytes = TypeBytes(type) < TypeBytes(source.type) ? TypeBytes(type) : TypeBytes(source.type);
      if (from != m_data) std::memcpy(m_data, from, bytes);
    }
  } else {
    return;
  }
  // A 16-bit counter that wraps from 65535 to 0, so two versions can be told apart but not put in
  // order.
  ++version;
}

bool ParamValue::Equals(const ParamValue& other) const {
  switch (type) {
    case kParamInt:
      return m_int == other.m_int;
    case kParamFloat:
      return m_float == other.m_float;
    case kParamMatrix: {
      const float* b = other.Data();
      if (!m_data || !b || other.FloatCount() < 16) return false;
      // Matrices are compared bit for bit, without the tolerance the vector types get.
      return std::memcmp(m_data, b, 64) == 0;
    }
    case kParamVec2:
    case kParamVec3:
    case kParamVec4:
    case kParam3Vec4:
    case kParam2Vec3: {
      const float* b = other.Data();
      int n = byteSize / 4;
      if (!m_data || !b || other.FloatCount() < n) return false;
      for (int i = 0; i < n; ++i) {
        // With 1.0 here, 1.00004 is equal and 1.0001 is not. Written as a negated range test so
        // that a NaN on either side makes the values unequal.
        if (!(b[i] >= m_data[i] - kParamTolerance && b[i] <= m_data[i] + kParamTolerance)) return false;
      }
      return true;
    }
    default:
      return true;
  }
}

// Vectors are hashed by squared length, the row types one row at a time. (3, 4) and (4, 3) both
// hash 25 and are told apart only by Equals.
size_t ParamValue::Hash() const {
  size_t seed = 0;
  switch (type) {
    case kParamInt:
      boost::hash_combine(seed, m_int);
      break;
    case kParamFloat:
      boost::hash_combine(seed, m_float);
      break;
    case kParamMatrix:
      if (m_data) {
        for (int i = 0; i < 16; ++i) boost::hash_combine(seed, m_data[i]);
      }
      break;
    case kParamVec2:
    case kParamVec3:
    case kParamVec4:
      if (m_data) boost::hash_combine(seed, SquaredLength(m_data, byteSize / 4));
      break;
    case kParam3Vec4:
      if (m_data) {
        for (int r = 0; r < 3; ++r) boost::hash_combine(seed, SquaredLength(m_data + r * 4, 4));
      }
      break;
    case kParam2Vec3:
      if (m_data) {
        for (int r = 0; r < 2; ++r) boost::hash_combine(seed, SquaredLength(m_data + r * 3, 3));
      }
      break;
    default:
      break;
  }
  return seed;
}

void ParamValue::Destroy() {
  // The type decides whether there is a block to free, so it must be read before it is reset
  // below. A second call finds an untyped record and frees nothing.
  if (HasStorage(type)) delete[] m_data;
  m_data = nullptr;
  m_int = 0;
  m_float = 0.0f;
  slot = 0;
  semantic = 0;
  byteSize = 0;
  type = kParamUntyped;
}

void DestroyParamValues(ParamValue* first, ParamValue* last) {
  // A null first ends the loop at once.
  for (ParamValue* v = first; v && v != last; ++v) v->Destroy();
}
