// The automatic uniform values of the OpenGL ES 2.0 driver: the semantic name table, derived
// matrices cached by their sources' change counters, per-item values, the light arrays split
// by kind, and uploads that skip every value a program already holds.
#include <sys/time.h>

#include <cmath>
#include <cstring>

#include "core/InternedString.h"
#include "core/Math3D.h"
#include "render/Material.h"
#include "render/ParameterBlock.h"
#include "render/RenderItem.h"
#include "render/Technique.h"
#include "render/VertexData.h"
#include "render/gles2/GLES2Driver.h"
#include "render/gles2/GLES2Flavor.h"
#include "render/gles2/GLES2VertexData.h"
#include "scene/Camera.h"
#include "scene/Light.h"

namespace {

// Ties one shader-visible name to a value id and the type it is declared with. An id may appear
// under several names: "matrix.world" and "matrix.world.3vec4" both carry id 2, and only the type
// tells UploadMatrix whether to send the whole matrix or its packed rows.
struct SemanticName {
  const char* name;
  // Indexes m_autoValues, and for the matrices m_matrices as well, so the numbers in the table
  // must agree with the kSem constants used below.
  uint32_t id;
  uint16_t type;
};

// "driver.viewport" is four floats (left, top, width, height); it resolves as a vec4 so that
// the declared type and the upload agree.
const SemanticName kSemantics[] = {
    {"matrix.world", 2, kParamMatrix},
    {"matrix.world.3vec4", 2, kParam3Vec4},
    {"matrix.view", 3, kParamMatrix},
    {"matrix.proj", 4, kParamMatrix},
    {"matrix.texture0", 5, kParamMatrix},
    {"matrix.texture1", 6, kParamMatrix},
    {"matrix.texture2", 7, kParamMatrix},
    {"matrix.texture3", 8, kParamMatrix},
    {"matrix.texture4", 9, kParamMatrix},
    {"matrix.texture5", 10, kParamMatrix},
    {"matrix.texture6", 11, kParamMatrix},
    {"matrix.texture7", 12, kParamMatrix},
    {"matrix.texture0.2vec3", 5, kParam2Vec3},
    {"matrix.texture1.2vec3", 6, kParam2Vec3},
    {"matrix.texture2.2vec3", 7, kParam2Vec3},
    {"matrix.texture3.2vec3", 8, kParam2Vec3},
    {"matrix.texture4.2vec3", 9, kParam2Vec3},
    {"matrix.texture5.2vec3", 10, kParam2Vec3},
    {"matrix.texture6.2vec3", 11, kParam2Vec3},
    {"matrix.texture7.2vec3", 12, kParam2Vec3},
    {"matrix.worldI", 13, kParamMatrix},
    {"matrix.worldIT", 14, kParamMatrix},
    {"matrix.worldIT.3vec4", 14, kParam3Vec4},
    {"matrix.viewI", 15, kParamMatrix},
    {"matrix.viewIT", 16, kParamMatrix},
    {"matrix.projI", 17, kParamMatrix},
    {"matrix.worldViewProj", 18, kParamMatrix},
    {"matrix.worldViewProjI", 19, kParamMatrix},
    {"matrix.worldViewProjIT", 20, kParamMatrix},
    {"matrix.worldView", 21, kParamMatrix},
    {"matrix.worldViewI", 22, kParamMatrix},
    {"matrix.worldViewIT", 23, kParamMatrix},
    {"matrix.viewProj", 24, kParamMatrix},
    {"matrix.viewProjI", 25, kParamMatrix},
    {"matrix.world.isIdentity", 28, kParamInt},
    {"matrix.view.isIdentity", 29, kParamInt},
    {"matrix.proj.isIdentity", 30, kParamInt},
    {"matrix.texture0.isIdentity", 31, kParamInt},
    {"matrix.texture1.isIdentity", 32, kParamInt},
    {"matrix.texture2.isIdentity", 33, kParamInt},
    {"matrix.texture3.isIdentity", 34, kParamInt},
    {"matrix.texture4.isIdentity", 35, kParamInt},
    {"matrix.texture5.isIdentity", 36, kParamInt},
    {"matrix.texture6.isIdentity", 37, kParamInt},
    {"matrix.texture7.isIdentity", 38, kParamInt},
    {"camera.position", 41, kParamVec3},
    {"dlight.count", 44, kParamInt},
    {"dlight.direction", 45, kParamVec3},
    {"dlight.ambient", 46, kParamVec3},
    {"dlight.diffuse", 47, kParamVec3},
    {"dlight.specular", 48, kParamVec3},
    {"plight.count", 49, kParamInt},
    {"plight.position", 50, kParamVec3},
    {"plight.ambient", 51, kParamVec3},
    {"plight.diffuse", 52, kParamVec3},
    {"plight.specular", 53, kParamVec3},
    {"plight.attenuation", 54, kParamVec3},
    {"fog.enabled", 57, kParamInt},
    {"fog.color", 58, kParamVec3},
    {"fog.start", 59, kParamFloat},
    {"fog.end", 60, kParamFloat},
    {"fog.range", 61, kParamFloat},
    {"fog.rangeI", 62, kParamFloat},
    {"material.textureCount", 65, kParamInt},
    {"material.color", 66, kParamVec4},
    {"mesh.hasNormals", 69, kParamInt},
    {"mesh.hasColors", 70, kParamInt},
    {"mesh.lod", 71, kParamInt},
    {"shader.lod", 74, kParamInt},
    {"driver.viewport", 77, kParamVec4},
    {"matrix.proj2d", 78, kParamMatrix},
    {"matrix.proj2d.2vec3", 78, kParam2Vec3},
    {"driver.frame", 79, kParamInt},
    {"driver.time", 80, kParamFloat},
};

// Slightly more than 1/255, so a full byte becomes 255 * 0.003922 = 1.00011 rather than exactly 1.
constexpr float kByteToUnit = 0.003922f;
// Absolute, not relative: it is applied to each float on its own, whatever the size of the
// numbers.
constexpr float kTolerance = 0.00005f;

// Element 1 goes to 4, element 3 to 12. The output is written while the input is still being read,
// so the two must be different arrays.
void Transpose(const float* in, float* out) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[c * 4 + r] = in[r * 4 + c];
}


// Packs the first three rows of a column-major matrix into three vec4s. Row 0 is elements 0, 4, 8,
// 12, so each translation part lands in the w of its vector, and the fourth row (3, 7, 11, 15) is
// dropped.
void Rows3Vec4(const float* m, float* out) {
  const int order[12] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14};
  for (int i = 0; i < 12; ++i) out[i] = m[order[i]];
}

// Packs the part of a texture matrix that a 2D coordinate needs: row 0 becomes elements 0, 4, 12
// and row 1 becomes 1, 5, 13. The third component is the translation, so a shader takes the dot
// product with (u, v, 1).
void Rows2Vec3(const float* m, float* out) {
  const int order[6] = {0, 4, 12, 1, 5, 13};
  for (int i = 0; i < 6; ++i) out[i] = m[order[i]];
}

// One component that is too far off is enough to fail; differences are not summed over the n
// floats.
bool Near(const float* a, const float* b, int n) {
  for (int i = 0; i < n; ++i) {
    if (std::fabs(a[i] - b[i]) > kTolerance) return false;
  }
  return true;
}

// Takes the color as 0xAARRGGBB and ignores the alpha byte, which a caller that needs it has to
// add. 0x00FF8000 gives about (1.0001, 0.5020, 0).
void SplitRGB(uint32_t argb, float* out) {
  out[0] = static_cast<float>((argb >> 16) & 0xFF) * kByteToUnit;
  out[1] = static_cast<float>((argb >> 8) & 0xFF) * kByteToUnit;
  out[2] = static_cast<float>(argb & 0xFF) * kByteToUnit;
}

// Raises the version only on a real change, so an equal version means an equal value to whoever
// compares it.
void SetEntry(ParamValue& entry, int32_t value) {
  if (entry.GetInt() != value) {
    entry.SetInt(value);
    ++entry.version;
  }
}

// The sum is made in unsigned arithmetic, where running past 32 bits is defined and simply wraps:
// 4294968 seconds become 4294968000 - 4294967296 = 704 ms. A clock that cannot be read yields 0.
int32_t SystemMilliseconds() {
  timeval tv{};
  if (gettimeofday(&tv, nullptr) != 0) return 0;
  uint32_t ms = static_cast<uint32_t>(tv.tv_sec) * 1000u + static_cast<uint32_t>(tv.tv_usec / 1000);
  return static_cast<int32_t>(ms);
}

// Follows item, material, technique and pass, and gives null as soon as one link is missing, so
// callers need a single test. The index goes to GetPass unchecked.
Pass* PassOf(RenderItem* item, int p) {
  Material* material = item ? item->GetMaterial() : nullptr;
  Technique* technique = material ? material->GetTechnique() : nullptr;
  return technique ? technique->GetPass(p) : nullptr;
}

// Counts the bindings of one pass. A missing material or a pass index outside the list counts as
// no textures, which in turn holds back all texture matrices in UploadAutoUniforms.
int TextureCountOf(RenderItem* item, int p) {
  Material* material = item ? item->GetMaterial() : nullptr;
  if (!material || p < 0 || static_cast<size_t>(p) >= material->textureBindings.size()) return 0;
  return static_cast<int>(material->textureBindings[static_cast<size_t>(p)].size());
}

}  // namespace

// Searches the table from the top without regard to case. The outputs are written only on a match,
// so a caller's defaults survive a failed lookup; both pointers must be valid.
bool LookupSemantic(const char* name, uint32_t* id, uint16_t* type) {
  if (!name) return false;
  for (const SemanticName& s : kSemantics) {
    if (CompareNoCase(name, s.name) == 0) {
      *id = s.id;
      *type = s.type;
      return true;
    }
  }
  return false;
}

// Turns a declared parameter into an automatic one. On an unknown or null name it returns false
// before touching the parameter, so the caller can go on treating it as an ordinary value.
bool GLES2Driver::ResolveAutoValue(ParamValue* out, const InternedString& name) {
  uint32_t id = 0;
  uint16_t type = 0;
  if (!out || name.IsNull() || !LookupSemantic(name.c_str(), &id, &type)) return false;
  // A value that already has another type is released first; one that is untyped or already of the
  // right type goes straight to SetType.
  if (out->type != kParamUntyped && out->type != type) out->Destroy();
  out->semantic = id;
  out->isAuto = 1;
  out->SetType(type);
  return true;
}

// Sizes the table by id and types its entries. It has to run before UpdateItemAutoValues and
// UploadAutoUniforms, which both return at once while the table is too short.
void GLES2Driver::BuildAutoValueTable() {
  m_autoValues.resize(kSemanticCount);
  auto give = [this](uint32_t id, uint16_t type) {
    // Entries that already have a type are left alone, so building the table again does not
    // disturb their values.
    if (m_autoValues[id].type == kParamUntyped) m_autoValues[id].SetType(type);
  };
  for (uint32_t id = 1; id <= 25; ++id) give(id, kParamMatrix);
  for (uint32_t id = 27; id <= 38; ++id) give(id, kParamInt);
  // Ids left out here, such as the light vectors, the viewport and the time, are uploaded straight
  // from driver state and never read from this table.
  give(kSemCameraPosition, kParamVec3);
  give(kSemDLightCount, kParamInt);
  give(kSemPLightCount, kParamInt);
  give(kSemFogEnabled, kParamInt);
  give(kSemFogColor, kParamVec3);
  give(kSemFogStart, kParamFloat);
  give(kSemFogEnd, kParamFloat);
  give(kSemMaterialTextureCount, kParamInt);
  give(kSemMeshHasNormals, kParamInt);
  give(kSemMeshHasColors, kParamInt);
  give(kSemMeshLod, kParamInt);
  give(kSemShaderLod, kParamInt);
}

// Brings a matrix up to date on demand and returns a reference into m_matrices. Derived matrices
// ask for their sources through this same method, so one request for worldViewProjIT refreshes the
// inverse, the product, viewProj and then the plain matrices beneath. The contents behind the
// reference can change on a later call.
const GLES2Driver::MatrixRecord& GLES2Driver::GetDerivedMatrix(uint32_t id) {
  // World, view, projection and the eight texture matrices are inputs: nothing here computes them,
  // and their counters must be raised whenever their contents change, or everything derived from
  // them stays stale.
  if (id >= 2 && id <= 12) return m_matrices[id];
  MatrixRecord& r = (id < static_cast<uint32_t>(kMatrixRecordCount)) ? m_matrices[id] : m_matrices[0];
  auto invert = [&](uint32_t sourceId) {
    const MatrixRecord& s = GetDerivedMatrix(sourceId);
    if (r.counter == s.counter) return;
    // The source is copied first, so a matrix that cannot be inverted stands in for its own
    // inverse. The counter is taken over either way, and the inversion is not tried again until
    // the source changes.
    std::memcpy(r.m, s.m, sizeof r.m);
    float inverse[16];
    if (InvertMatrix4(s.m, inverse)) std::memcpy(r.m, inverse, sizeof r.m);
    r.counter = s.counter;
  };
  auto transpose = [&](uint32_t sourceId) {
    const MatrixRecord& s = GetDerivedMatrix(sourceId);
    if (r.counter == s.counter) return;
    Transpose(s.m, r.m);
    r.counter = s.counter;
  };
  auto product = [&](uint32_t leftId, uint32_t rightId) {
    const MatrixRecord& a = GetDerivedMatrix(leftId);
    const MatrixRecord& b = GetDerivedMatrix(rightId);
    // The sum stands for both sources: with counters 3 and 5 the key is 8, and a change to either
    // makes it 9. This relies on counters that only go up; if one fell while the other rose, the
    // sum could stay the same and hide the change.
    int32_t key = a.counter + b.counter;
    if (r.counter == key) return;
    ColumnMultiply(a.m, b.m, r.m);
    r.counter = key;
  };
  switch (id) {
    case kSemWorldI: invert(kSemWorld); break;
    case kSemViewI: invert(kSemView); break;
    case kSemProjI: invert(kSemProj); break;
    case kSemWorldViewProjI: invert(kSemWorldViewProj); break;
    case kSemWorldViewI: invert(kSemWorldView); break;
    case kSemViewProjI: invert(kSemViewProj); break;
    case kSemWorldIT: transpose(kSemWorldI); break;
    case kSemViewIT: transpose(kSemViewI); break;
    case kSemWorldViewProjIT: transpose(kSemWorldViewProjI); break;
    case kSemWorldViewIT: transpose(kSemWorldViewI); break;
    // The right-hand factor acts first on a column vector, so a vertex passes through world, then
    // view, then projection. Reusing viewProj means only one further multiplication for each new
    // world matrix.
    case kSemWorldViewProj: product(kSemViewProj, kSemWorld); break;
    case kSemWorldView: product(kSemView, kSemWorld); break;
    case kSemViewProj: product(kSemProj, kSemView); break;
    // An id that is neither an input nor derived gets record 0, which this method never writes.
    default: return m_matrices[0];
  }
  return r;
}

// Sorts the driver's lights into one packed set of arrays per kind, keeping their relative order.
// With the lights point, directional, point, the directional one takes slot 0 of its arrays and
// the points take slots 0 and 1 of theirs. Code that changes a light must clear m_lightsUpToDate,
// or the change is not seen here.
void GLES2Driver::PrepareLightArrays() {
  if (m_lightsUpToDate) return;
  int dir = 0;
  int point = 0;
  // Slot 2 starts at float 6. A value within the tolerance is not stored, so slow drift is
  // measured against the last stored value and still gets through once it has added up.
  auto put = [](float* array, int slot, const float* value, int32_t* counter) {
    float* at = array + slot * 3;
    if (!Near(at, value, 3)) {
      std::memcpy(at, value, 3 * sizeof(float));
      ++*counter;
    }
  };
  for (int i = 0; i < m_lightCount; ++i) {
    // Every kind other than directional is handled as a point light, attenuation included.
    if (m_lightKinds[i] == kLightDirectional) {
      put(m_dirDirection, dir, m_lightPosDir[i], &m_dirCounter);
      put(m_dirAmbient, dir, m_lightAmbient[i], &m_dirCounter);
      put(m_dirDiffuse, dir, m_lightDiffuse[i], &m_dirCounter);
      put(m_dirSpecular, dir, m_lightSpecular[i], &m_dirCounter);
      ++dir;
    } else {
      put(m_pointPosition, point, m_lightPosDir[i], &m_pointCounter);
      put(m_pointAmbient, point, m_lightAmbient[i], &m_pointCounter);
      put(m_pointDiffuse, point, m_lightDiffuse[i], &m_pointCounter);
      put(m_pointSpecular, point, m_lightSpecular[i], &m_pointCounter);
      put(m_pointAttenuation, point, m_lightAttenuation[i], &m_pointCounter);
      ++point;
    }
  }
  // The count needs its own check: when the last of three lights goes away, slots 0 and 1 still
  // match and put reports nothing, yet the arrays must be sent with a new length.
  if (m_dirCount != dir) {
    m_dirCount = dir;
    ++m_dirCounter;
  }
  if (m_pointCount != point) {
    m_pointCount = point;
    ++m_pointCounter;
  }
  // Clears the slots past the last light, from float 6 on when two are in use. The light count
  // must not exceed kMaxDriverLights, since the remaining size is computed unsigned.
  for (float* a : {m_dirDirection, m_dirAmbient, m_dirDiffuse, m_dirSpecular}) {
    std::memset(a + dir * 3, 0, static_cast<size_t>(kMaxDriverLights - dir) * 3 * sizeof(float));
  }
  for (float* a : {m_pointPosition, m_pointAmbient, m_pointDiffuse, m_pointSpecular, m_pointAttenuation}) {
    std::memset(a + point * 3, 0, static_cast<size_t>(kMaxDriverLights - point) * 3 * sizeof(float));
  }
  m_lightsUpToDate = 1;
}

// Refreshes the integer entries for one item and pass. It has to run before UploadAutoUniforms for
// the same pair, which reads these entries and uses the texture count to choose texture matrices.
// A null item gives zeros for the material, mesh and lod entries.
void GLES2Driver::UpdateItemAutoValues(RenderItem* item, int p) {
  if (m_autoValues.size() < kSemanticCount) return;
  PrepareLightArrays();
  SetEntry(m_autoValues[kSemDLightCount], m_dirCount);
  SetEntry(m_autoValues[kSemPLightCount], m_pointCount);
  SetEntry(m_autoValues[kSemFogEnabled], m_fogEnabled);
  SetEntry(m_autoValues[kSemMaterialTextureCount], TextureCountOf(item, p));
  // Every vertex data of this back end is a GLES2VertexData.
  GLES2VertexData* data = item ? static_cast<GLES2VertexData*>(item->GetVertexData()) : nullptr;
  // Stream 1 is normals and stream 2 is colors, as numbered in GLES2VertexData.
  SetEntry(m_autoValues[kSemMeshHasNormals], (data && data->HasStream(1)) ? 1 : 0);
  SetEntry(m_autoValues[kSemMeshHasColors], (data && data->HasStream(2)) ? 1 : 0);
  SetEntry(m_autoValues[kSemMeshLod], item ? item->lod : 0);
  int lod = 0;
  if (Pass* pass = PassOf(item, p)) {
    float distance = item->distance;
    // Looks from the far end for the last limit that lies below the distance. With limits 10, 20,
    // 40 a distance of 25 gives 2, a distance of exactly 20 gives 1, and 5 gives 0. The limits
    // must ascend. Counting k from size down to 1 keeps the unsigned index from wrapping.
    for (size_t k = pass->m_lodDistances.size(); k >= 1; --k) {
      if (pass->m_lodDistances[k - 1] < distance) {
        lod = static_cast<int>(k);
        break;
      }
    }
  }
  SetEntry(m_autoValues[kSemShaderLod], lod);
  // The eleven flags run parallel to the input matrices: flag 28 minus 26 is world (2), and flag
  // 38 minus 26 is texture7 (12).
  for (uint32_t id = kSemWorldIsIdentity; id <= kSemWorldIsIdentity + 10; ++id) {
    const MatrixRecord& m = GetDerivedMatrix(id - 26);
    ParamValue& entry = m_autoValues[id];
    // For these entries the version is not a count of changes but the low 16 bits of the matrix
    // counter the flag was worked out from, so an unchanged matrix costs no comparison.
    if (static_cast<uint16_t>(m.counter) == entry.version) continue;
    bool identity = true;
    for (int i = 0; i < 16 && identity; ++i) {
      // In a 4x4 matrix the diagonal is elements 0, 5, 10 and 15, the multiples of 5.
      float expected = (i % 5 == 0) ? 1.0f : 0.0f;
      identity = std::fabs(m.m[i] - expected) <= kTolerance;
    }
    entry.SetInt(identity ? 1 : 0);
    entry.version = static_cast<uint16_t>(m.counter);
  }
}

namespace {

// Stores a value as the one last given to OpenGL, keeping the program entry's location.
void StoreUploaded(ParamValue& record, const ParamValue& value) {
  // Saved around Assign because these fields describe the program's uniform, not the value. Losing
  // the slot would send later uploads to the wrong location.
  int32_t slot = record.slot;
  uint8_t hasSlot = record.hasSlot;
  uint32_t semantic = record.semantic;
  uint8_t isAuto = record.isAuto;
  record.Assign(value);
  record.slot = slot;
  record.hasSlot = hasSlot;
  record.semantic = semantic;
  record.isAuto = isAuto;
}

// Uploads a matrix in the program entry's type when it differs from the last upload.
bool UploadMatrix(ParamValue& record, const float* m, bool first) {
  // The stored copy has the layout of the record's type: 16, 12 or 6 floats. Without storage there
  // is nothing to compare with, and the matrix is sent on each call.
  float* last = record.Data();
  GLint location = record.slot;
  switch (record.type) {
    case kParamMatrix:
      // The full matrix is compared bit for bit, while the packed forms below use the tolerance.
      if (!first && last && std::memcmp(last, m, 64) == 0) return false;
      glUniformMatrix4fv(location, 1, GL_FALSE, m);
      if (last) std::memcpy(last, m, 64);
      return true;
    case kParam3Vec4: {
      float rows[12];
      Rows3Vec4(m, rows);
      // Comparing the packed rows rather than the matrix means that a change in a dropped element
      // causes no upload.
      if (!first && last && Near(last, rows, 12)) return false;
      glUniform4fv(location, 3, rows);
      if (last) std::memcpy(last, rows, sizeof rows);
      return true;
    }
    case kParam2Vec3: {
      float rows[6];
      Rows2Vec3(m, rows);
      if (!first && last && Near(last, rows, 6)) return false;
      glUniform3fv(location, 2, rows);
      if (last) std::memcpy(last, rows, sizeof rows);
      return true;
    }
    default:
      return false;
  }
}

// The record holds the last value sent to this program. Before the first upload it says nothing
// about what OpenGL holds, so first skips the comparison.
bool UploadInt(ParamValue& record, int32_t value, bool first) {
  if (!first && record.GetInt() == value) return false;
  glUniform1i(record.slot, value);
  record.SetInt(value);
  return true;
}

// Compared exactly, unlike vectors, so even a tiny step in a fog distance is sent.
bool UploadFloat(ParamValue& record, float value, bool first) {
  if (!first && record.GetFloat() == value) return false;
  glUniform1f(record.slot, value);
  record.SetFloat(value);
  return true;
}

// Vectors of n floats, compared with the tolerance against the stored copy.
bool UploadVector(ParamValue& record, const float* v, int n, bool first) {
  float* last = record.Data();
  // A record with room for fewer than n floats is neither compared nor written, so the vector is
  // then sent on each call.
  bool haveCopy = last && record.FloatCount() >= n;
  if (!first && haveCopy && Near(last, v, n)) return false;
  if (n == 2) glUniform2fv(record.slot, 1, v);
  else if (n == 3) glUniform3fv(record.slot, 1, v);
  else glUniform4fv(record.slot, 1, v);
  if (haveCopy) std::memcpy(last, v, static_cast<size_t>(n) * sizeof(float));
  return true;
}

}  // namespace

// Sends the automatic values that one pass declares. The glUniform calls act on the program in
// use, so the given program must be current, and UpdateItemAutoValues must have run for this item
// and pass.
void GLES2Driver::UploadAutoUniforms(RenderItem* item, int p, ShaderProgram* program) {
  Pass* pass = PassOf(item, p);
  if (!pass || !pass->m_driverBlock || !program || m_autoValues.size() < kSemanticCount) return;
  Material* material = item->GetMaterial();
  for (const ParamValue& uniform : pass->m_driverBlock->m_uniforms) {
    // The slot means two things here: in the pass's block it is an index into program->uniforms,
    // while in the program's record it is the OpenGL location.
    if (!uniform.hasSlot || uniform.slot < 0 || static_cast<size_t>(uniform.slot) >= program->uniforms.size()) continue;
    size_t index = static_cast<size_t>(uniform.slot);
    ParamValue& record = program->uniforms[index];
    if (!record.hasSlot) continue;
    uint32_t id = uniform.semantic;
    if (id >= kSemanticCount) continue;
    bool first = !program->uploaded[index];
    // The matrix or light counter at the last upload of this uniform. It belongs to the program,
    // so each program catches up on its own when it is next used.
    int32_t& recorded = program->recordedCounter[index];
    bool uploaded = false;
    if (id >= kSemWorld && id <= kSemViewProjI) {
      // Texture matrices beyond the bound textures are left out: with two textures ids 5 and 6 are
      // sent, and 7 to 12 are skipped.
      if (id >= kSemTexture0 && id <= kSemTexture0 + 7 &&
          static_cast<int32_t>(id - kSemTexture0) >= m_autoValues[kSemMaterialTextureCount].GetInt())
        continue;
      const MatrixRecord& m = GetDerivedMatrix(id);
      if (!first && m.counter == recorded) continue;
      uploaded = UploadMatrix(record, m.m, first);
      // Recorded even if the contents turned out equal, so the next call stops at the counter test
      // above.
      recorded = m.counter;
    } else if ((id >= kSemWorldIsIdentity && id <= kSemWorldIsIdentity + 10) || id == kSemDLightCount ||
               id == kSemPLightCount || id == kSemFogEnabled || id == kSemMaterialTextureCount ||
               id == kSemMeshHasNormals || id == kSemMeshHasColors || id == kSemMeshLod || id == kSemShaderLod) {
      uploaded = UploadInt(record, m_autoValues[id].GetInt(), first);
    } else if (id == kSemCameraPosition) {
      // Without a camera the position is the origin.
      float position[3] = {0.0f, 0.0f, 0.0f};
      if (Camera* camera = GetCamera()) {
        Vector3 w = camera->GetWorldPosition();
        position[0] = w.x;
        position[1] = w.y;
        position[2] = w.z;
      }
      uploaded = UploadVector(record, position, 3, first);
    } else if (id >= kSemDLightDirection && id <= kSemDLightSpecular) {
      // With no directional lights nothing is sent and the program keeps its former vectors, so a
      // shader must limit itself by dlight.count.
      if (m_dirCount == 0 || (!first && m_dirCounter == recorded)) continue;
      // Ordered like the ids from direction to specular, because the offset of the id picks the
      // array. Only the slots in use are sent.
      const float* arrays[4] = {m_dirDirection, m_dirAmbient, m_dirDiffuse, m_dirSpecular};
      glUniform3fv(record.slot, m_dirCount, arrays[id - kSemDLightDirection]);
      recorded = m_dirCounter;
      uploaded = true;
    } else if (id >= kSemPLightPosition && id <= kSemPLightAttenuation) {
      if (m_pointCount == 0 || (!first && m_pointCounter == recorded)) continue;
      // The same pairing of ids and arrays for point lights, with attenuation last.
      const float* arrays[5] = {m_pointPosition, m_pointAmbient, m_pointDiffuse, m_pointSpecular, m_pointAttenuation};
      glUniform3fv(record.slot, m_pointCount, arrays[id - kSemPLightPosition]);
      recorded = m_pointCounter;
      uploaded = true;
    } else if (id == kSemFogColor) {
      float rgb[3];
      SplitRGB(m_fogColor, rgb);
      uploaded = UploadVector(record, rgb, 3, first);
    } else if (id >= kSemFogStart && id <= kSemFogRangeI) {
      // Must keep the order of the ids: start, end, range, inverse range.
      const float values[4] = {m_fogStart, m_fogEnd, m_fogRange, m_fogInverseRange};
      uploaded = UploadFloat(record, values[id - kSemFogStart], first);
    } else if (id == kSemMaterialColor) {
      // An item without a material is drawn in opaque white.
      uint32_t c = material ? material->color : 0xFFFFFFFFu;
      float rgba[4];
      SplitRGB(c, rgba);
      rgba[3] = static_cast<float>((c >> 24) & 0xFF) * kByteToUnit;
      uploaded = UploadVector(record, rgba, 4, first);
    } else if (id == kSemDriverViewport) {
      // The rectangle is stored by its edges, so left 10 and right 330 give a width of 320.
      float v[4] = {static_cast<float>(m_viewport.left), static_cast<float>(m_viewport.top),
                    static_cast<float>(m_viewport.right - m_viewport.left),
                    static_cast<float>(m_viewport.bottom - m_viewport.top)};
      glUniform4fv(record.slot, 1, v);
      uploaded = true;
    } else if (id == kSemProj2D) {
      // This matrix has no change counter; UploadMatrix finds out by comparing contents.
      uploaded = UploadMatrix(record, m_projection2D, first);
    } else if (id == kSemDriverFrame) {
      glUniform1i(record.slot, static_cast<GLint>(GetFrameCounter()));
      uploaded = true;
    } else if (id == kSemDriverTime) {
      // An installed time source replaces the system clock. 2500 ms is sent as 2.5 seconds.
      int32_t ms = m_timeSource ? m_timeSource() : SystemMilliseconds();
      glUniform1f(record.slot, static_cast<float>(ms) * 0.001f);
      uploaded = true;
    }
    // Skipped uniforms do not get here, so a value stays marked as never sent until OpenGL has
    // really received it.
    if (uploaded) {
      program->uploaded[index] = 1;
      ++record.version;
      ++program->uploadCount;
    }
  }
}

// Sends the material's own values for one pass. Values and declarations are paired by position, so
// both lists must be in the same order; whatever exceeds the shorter list is ignored.
void GLES2Driver::UploadMaterialUniforms(RenderItem* item, int p, ShaderProgram* program) {
  Pass* pass = PassOf(item, p);
  Material* material = item ? item->GetMaterial() : nullptr;
  if (!pass || !pass->m_materialBlock || !program || !material || p < 0 ||
      static_cast<size_t>(p) >= material->values.size())
    return;
  const std::vector<ParamValue>& values = material->values[static_cast<size_t>(p)];
  const std::vector<ParamValue>& block = pass->m_materialBlock->m_uniforms;
  for (size_t i = 0; i < values.size() && i < block.size(); ++i) {
    const ParamValue& uniform = block[i];
    if (!uniform.hasSlot || uniform.slot < 0 || static_cast<size_t>(uniform.slot) >= program->uniforms.size()) continue;
    size_t index = static_cast<size_t>(uniform.slot);
    ParamValue& record = program->uniforms[index];
    if (!record.hasSlot) continue;
    const ParamValue& value = values[i];
    bool first = !program->uploaded[index];
    bool uploaded = false;
    // The program's type decides the call, since that is what the shader was linked with.
    switch (record.type) {
      case kParamInt:
        if (first || record.GetInt() != value.GetInt()) {
          glUniform1i(record.slot, value.GetInt());
          StoreUploaded(record, value);
          uploaded = true;
        }
        break;
      case kParamFloat:
        if (first || record.GetFloat() != value.GetFloat()) {
          glUniform1f(record.slot, value.GetFloat());
          StoreUploaded(record, value);
          uploaded = true;
        }
        break;
      case kParamMatrix:
        if ((first || program->recordedCounter[index] != value.version) && value.Data()) {
          glUniformMatrix4fv(record.slot, 1, GL_FALSE, value.Data());
          program->recordedCounter[index] = value.version;
          ++record.version;
          uploaded = true;
        }
        break;
      case kParamVec2:
      case kParamVec3:
      case kParamVec4: {
        int n = record.type == kParamVec2 ? 2 : (record.type == kParamVec3 ? 3 : 4);
        const float* v = value.Data();
        // A value with fewer floats than the uniform needs is skipped, because OpenGL would read
        // past its end.
        if (v && value.FloatCount() >= n && (first || !record.Equals(value))) {
          if (n == 2) glUniform2fv(record.slot, 1, v);
          else if (n == 3) glUniform3fv(record.slot, 1, v);
          else glUniform4fv(record.slot, 1, v);
          StoreUploaded(record, value);
          uploaded = true;
        }
        break;
      }
      // The packed matrix types are sent only as automatic values, not from a material.
      default:
        break;
    }
    if (uploaded) {
      program->uploaded[index] = 1;
      ++program->uploadCount;
    }
  }
}
