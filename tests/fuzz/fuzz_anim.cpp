// Fuzz target for animation entries and skinned sub-mesh records: the first byte picks the
// reader; whatever is accepted is then sampled, bounded and skinned, so every count, name and
// index read from the bytes has to be bounded.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/Platform.h"
#include "core/Stream.h"
#include "scene/Animation.h"
#include "scene/MeshData.h"
#include "scene/SkinnedMesh.h"

namespace {
void Quiet(const char*, bool) {}

void FuzzAnimation(uint8_t* data, int32_t size) {
  MemoryStream stream;
  stream.Open(MemoryStream::kModeRead, size, data);
  Animation anim;
  if (!anim.Load(stream, InternedString("fuzz"))) return;
  std::vector<int16_t> caches(static_cast<size_t>(anim.GetJointCount()) * 2, -1);
  const int32_t length = anim.GetLength();
  const int32_t past = length > INT32_MAX - 9 ? INT32_MAX : length + 9;
  for (int32_t t : {-100, 0, 7, 40, 333, length / 2, length, past, INT32_MIN}) {
    for (int j = 0; j < anim.GetJointCount(); ++j) {
      Vector3 v;
      Quaternion q;
      anim.SamplePosition(j, t, &caches[static_cast<size_t>(j) * 2], &v);
      anim.SampleRotation(j, t, &caches[static_cast<size_t>(j) * 2 + 1], &q);
      anim.SampleScale(j, t, nullptr, &v);
      (void)anim.ConstantRotation(j);
    }
  }
  Vector3 lo, hi;
  anim.GetBounds(&lo, &hi);
  anim.ReleaseKeys();
  anim.GetBounds(&lo, &hi);  // no pack: the keys stay released
}

void FuzzSkinned(uint8_t format, uint8_t* data, int32_t size) {
  MeshData mesh;
  mesh.m_skinned = true;
  mesh.m_format = format;
  SkinnedSubMesh sub(&mesh);
  MemoryStream stream;
  stream.Open(MemoryStream::kModeRead, size, data);
  if (sub.Load(stream) != 0 || sub.m_vertexCount <= 0) return;
  const Matrix4 m;
  sub.m_referenceMatrix = m.m;
  sub.m_boneMatrices.assign(sub.m_bones.size(), m.m);
  std::vector<float> positions(static_cast<size_t>(sub.m_vertexCount) * 3);
  std::vector<float> normals(positions.size());
  sub.Skin(positions.data(), normals.data(), sub.m_vertexCount);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (SetPrintSink(Quiet), true);
  (void)quiet;
  if (size < 1 || size > (1u << 20)) return 0;
  std::vector<uint8_t> bytes(data + 1, data + size);
  const int32_t n = static_cast<int32_t>(bytes.size());
  if (data[0] & 0x80) {
    FuzzSkinned(static_cast<uint8_t>(data[0] & 0x75), bytes.data(), n);
  } else {
    FuzzAnimation(bytes.data(), n);
  }
  return 0;
}
