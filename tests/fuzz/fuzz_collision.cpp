// Model data streams from arbitrary bytes, read as the level loader reads a collision model,
// then built into a collision mesh (sub-mesh kinds, welding, edges, octrees) at two sizes and
// asked for rays, a box overlap and ledge contacts. The first byte picks a forced surface kind.
// Models of more than a room's triangles are skipped and the mesh is scaled down to a room's
// extent before it is built: the octree's cost grows with both (a huge model splits down to the
// depth limit), and a fuzzer that spends seconds on one input finds little. The full-size build
// of such a model is a collision test's case.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "core/Platform.h"
#include "core/Stream.h"
#include "game/collision/collision/BoxCollider.h"
#include "game/collision/collision/CollisionMesh.h"
#include "game/collision/collision/CollisionQuery.h"
#include "game/collision/collision/SurfaceFlags.h"
#include "render/TextureLibrary.h"
#include "scene/MeshRegistry.h"
#include "scene/StaticModel.h"

static void Quiet(const char*, bool) {}

// The extent (largest coordinate) and triangle count of what is built: a room of a level.
static constexpr float kMaxExtent = 16.0f;
static constexpr int32_t kMaxTriangles = 256;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    SetPrintSink(Quiet);
    TextureLibrary::SetNoLoad(true);
    return true;
  }();
  (void)quiet;
  // Edge finding grows with the triangles sharing corners; keep inputs to a level model's size.
  if (size < 1 || size > 1 << 18) return 0;
  const uint32_t forced = (data[0] & 0x80) ? SurfaceFlags::FromGPMatType(data[0] & 0x0F) : 0;
  MemoryStream stream;
  stream.Open(MemoryStream::kModeRead, static_cast<int32_t>(size), const_cast<uint8_t*>(data));
  {
    auto model = std::make_unique<StaticModel>();
    std::unique_ptr<CollisionMesh> made;
    if (model->Load(stream, InternedString("fuzz")) == 0) {
      made = std::make_unique<CollisionMesh>(forced == SurfaceFlags::kNotCollidable ? 0 : forced, model.get());
    }
    if (made && made->GetTriangleCount() <= kMaxTriangles) {
      CollisionMesh& mesh = *made;
      // Non-finite corners stay as they are: they take the octree's non-finite path.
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
      mesh.SetSize(Vector3(2.0f, 0.5f, 1.0f) * scale, false);
      mesh.CommitUpdate();
      query.m_stamp = 3;
      mesh.RayCast(query, hit, detail, 0xFFFF);
    }
  }
  MeshRegistry::PurgeUnused();
  return 0;
}
