// Triangle soups from arbitrary bytes, built into a collision mesh as the level loader builds a
// collision model's geometry (the surface kind from the material name or forced, welding,
// degenerate and out-of-range triangles, ledge edges, both octrees), then asked for rays, a box
// overlap and ledge contacts. The model reader in front of it is fuzz_model's: going through it
// here took most of each run.
//
// Input, read as far as it goes:
//   byte 0      bit 7: force the surface kind of the low 4 bits; bit 6: a second size and the
//               rebuild it makes
//   byte 1      n, the material name's length (up to 31), then its n bytes
//   next byte   the vertex count, then x y z of each (32-bit floats, little-endian)
//   the rest    triangles, three 16-bit vertex indices each
// At most 64 vertices and 96 triangles are read, non-finite corners included, and the mesh is
// scaled down to a box 2 units across, where its triangle tree has two levels below the root:
// the octree's cost grows with the triangles and with the extent over a leaf's size, and a
// fuzzer that spends milliseconds on one input finds little. The full-size build of a huge
// model is a collision test's case (its triangles are the deep_octree seed here).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/Platform.h"
#include "game/collision/collision/BoxCollider.h"
#include "game/collision/collision/CollisionMesh.h"
#include "game/collision/collision/CollisionQuery.h"
#include "game/collision/collision/SurfaceFlags.h"

namespace {

void Quiet(const char*, bool) {}

constexpr size_t kMaxNameLength = 31;
constexpr size_t kMaxVertices = 64;
constexpr size_t kMaxTriangles = 96;
// The largest coordinate of what is built.
constexpr float kMaxExtent = 1.0f;

struct Soup {
  uint8_t flags = 0;
  std::string material;
  std::vector<float> positions;
  std::vector<uint16_t> indices;
};

void Read(const uint8_t* data, size_t size, Soup& soup) {
  size_t at = 0;
  auto left = [&] { return size - at; };
  soup.flags = data[at++];
  const size_t nameLength = left() ? std::min<size_t>(data[at++], kMaxNameLength) : 0;
  soup.material.assign(reinterpret_cast<const char*>(data + at), std::min(nameLength, left()));
  at += soup.material.size();
  size_t vertices = left() ? std::min<size_t>(data[at++], kMaxVertices) : 0;
  vertices = std::min(vertices, left() / 12);
  soup.positions.resize(vertices * 3);
  if (vertices) std::memcpy(soup.positions.data(), data + at, vertices * 12);
  at += vertices * 12;
  const size_t triangles = std::min(left() / 6, kMaxTriangles);
  soup.indices.resize(triangles * 3);
  if (triangles) std::memcpy(soup.indices.data(), data + at, triangles * 6);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    SetPrintSink(Quiet);
    return true;
  }();
  (void)quiet;
  if (size < 1) return 0;
  // Kept between runs so that a run allocates only what the mesh itself needs.
  static Soup soup;
  Read(data, size, soup);
  const uint32_t forced = (soup.flags & 0x80) ? SurfaceFlags::FromGPMatType(soup.flags & 0x0F) : 0;
  CollisionMesh mesh(forced == SurfaceFlags::kNotCollidable ? 0 : forced, nullptr);
  mesh.BuildFromArrays(soup.positions.data(), static_cast<int32_t>(soup.positions.size() / 3), soup.indices.data(),
                       static_cast<int32_t>(soup.indices.size() / 3), soup.material.c_str());
  float extent = 0.0f;
  for (const Vector3& v : mesh.GetBaseVertices()) {
    for (float c : {v.x, v.y, v.z})
      if (std::isfinite(c)) extent = std::max(extent, std::fabs(c));
  }
  const float scale = extent > kMaxExtent ? kMaxExtent / extent : 1.0f;
  mesh.SetSize(Vector3(scale, scale, scale), false);
  mesh.Build();
  CollisionQueryCache cache;
  CollisionQuery query;
  query.m_cache = &cache;
  query.m_centre = mesh.m_worldSphereCentre + Vector3(0.1f, 0.2f, mesh.m_radius + 1.0f);
  query.m_length = mesh.m_radius * 2.0f + 2.0f;
  Vector3 hit;
  CollisionHitDetail detail;
  query.m_stamp = 1;
  mesh.RayCast(query, hit, detail, 0xFFFF);
  query.m_direction = Vector3(0.6f, 0.0f, -0.8f);
  query.m_stamp = 2;
  mesh.RayCast(query, hit, detail, 0xFFFF);
  BoxCollider box(0, 0x80, mesh.m_worldSphereCentre, Quaternion(), Vector3(1, 1, 1));
  CollisionTriangle* touched = nullptr;
  box.Overlap(&query, &mesh, &touched, 0xFFFF);
  query.m_centre = mesh.m_worldSphereCentre;
  query.m_radius = mesh.m_radius + 1.0f;
  CollisionContact contact;
  mesh.CollectContact(query, contact);
  if (soup.flags & 0x40) {
    mesh.SetSize(Vector3(2.0f, 0.5f, 1.0f) * scale, false);
    mesh.CommitUpdate();
    query.m_stamp = 3;
    mesh.RayCast(query, hit, detail, 0xFFFF);
  }
  return 0;
}
