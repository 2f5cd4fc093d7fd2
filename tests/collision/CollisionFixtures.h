// Small geometry builders shared by the collision tests: triangle soups (boxes with outward
// winding, floor quads) turned into built collision meshes, and a world reset between tests.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/collision/collision/CollisionMesh.h"
#include "game/collision/collision/CollisionWorld.h"
#include "core/Stream.h"
#include "render/TextureLibrary.h"
#include "scene/MeshRegistry.h"
#include "scene/StaticModel.h"
#include "tools/bake/writers/ModelWriter.h"

namespace collision_test {

struct Soup {
  std::vector<float> positions;
  std::vector<uint16_t> indices;

  uint16_t Vertex(float x, float y, float z) {
    positions.insert(positions.end(), {x, y, z});
    return static_cast<uint16_t>(positions.size() / 3 - 1);
  }
  void Triangle(uint16_t a, uint16_t b, uint16_t c) { indices.insert(indices.end(), {a, b, c}); }
  // A quad a b c d counter-clockwise seen from its front.
  void Quad(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    Triangle(a, b, c);
    Triangle(a, c, d);
  }
  // An axis-aligned box of 8 shared corners and 12 outward triangles.
  void Box(const Vector3& mn, const Vector3& mx) {
    uint16_t c[8];
    for (int i = 0; i < 8; ++i) c[i] = Vertex((i & 1) ? mx.x : mn.x, (i & 2) ? mx.y : mn.y, (i & 4) ? mx.z : mn.z);
    Quad(c[0], c[2], c[3], c[1]);  // bottom (-z)
    Quad(c[4], c[5], c[7], c[6]);  // top (+z)
    Quad(c[0], c[1], c[5], c[4]);  // -y
    Quad(c[2], c[6], c[7], c[3]);  // +y
    Quad(c[0], c[4], c[6], c[2]);  // -x
    Quad(c[1], c[3], c[7], c[5]);  // +x
  }
  // The same box turned about z by the angle (radians) round its centre.
  void TurnedBox(const Vector3& centre, const Vector3& half, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    uint16_t k[8];
    for (int i = 0; i < 8; ++i) {
      const float x = (i & 1) ? half.x : -half.x, y = (i & 2) ? half.y : -half.y, z = (i & 4) ? half.z : -half.z;
      k[i] = Vertex(centre.x + x * c - y * s, centre.y + x * s + y * c, centre.z + z);
    }
    Quad(k[0], k[2], k[3], k[1]);
    Quad(k[4], k[5], k[7], k[6]);
    Quad(k[0], k[1], k[5], k[4]);
    Quad(k[2], k[6], k[7], k[3]);
    Quad(k[0], k[4], k[6], k[2]);
    Quad(k[1], k[3], k[7], k[5]);
  }
  // A floor quad at height z facing up.
  void Floor(float x0, float y0, float x1, float y1, float z) {
    Quad(Vertex(x0, y0, z), Vertex(x1, y0, z), Vertex(x1, y1, z), Vertex(x0, y1, z));
  }
  int32_t TriangleCount() const { return static_cast<int32_t>(indices.size() / 3); }
  int32_t VertexCount() const { return static_cast<int32_t>(positions.size() / 3); }
};

// A mesh of the soup with one material, placed, sized and built.
inline std::unique_ptr<CollisionMesh> MakeMesh(const Soup& soup, const char* material,
                                               const Vector3& position = Vector3(),
                                               const Quaternion& rotation = Quaternion(),
                                               const Vector3& size = Vector3(1, 1, 1), uint32_t forced = 0) {
  auto mesh = std::make_unique<CollisionMesh>(forced, nullptr);
  mesh->BuildFromArrays(soup.positions.data(), soup.VertexCount(), soup.indices.data(), soup.TriangleCount(), material);
  mesh->SetPosition(position);
  mesh->SetRotation(rotation);
  mesh->SetSize(size, false);
  mesh->Build();
  return mesh;
}

// One sub-mesh of a soup with its material.
inline bake::SubMeshRecord SoupSubMesh(const Soup& soup, const std::string& material) {
  bake::SubMeshRecord sub;
  sub.vertexCount = static_cast<uint16_t>(soup.VertexCount());
  sub.positions = soup.positions;
  sub.indices = soup.indices;
  sub.material = material;
  return sub;
}

// Tests that build meshes from real model streams: no render driver, so the geometry stays on
// the CPU; the model and its mesh data go after each test.
class ModelMeshTest : public ::testing::Test {
 protected:
  void SetUp() override { TextureLibrary::SetNoLoad(true); }
  void TearDown() override {
    m_model.reset();
    MeshRegistry::PurgeUnused();
    TextureLibrary::SetNoLoad(false);
  }
  // One node per entry of `meshes` (its sub-meshes), each under the root at its offset.
  StaticModel* Load(const std::vector<std::vector<bake::SubMeshRecord>>& meshes,
                    const std::vector<Vector3>& offsets = {}) {
    bake::ModelRecord record;
    bake::NodeRecord root;
    root.name = "Root";
    record.nodes.push_back(root);
    for (size_t i = 0; i < meshes.size(); ++i) {
      bake::NodeRecord node;
      node.name = "Part" + std::to_string(i);
      node.parentIndex = 0;
      if (i < offsets.size()) {
        node.position[0] = offsets[i].x;
        node.position[1] = offsets[i].y;
        node.position[2] = offsets[i].z;
      }
      record.nodes.push_back(node);
      bake::LodSetRecord set;
      set.nodeIndex = static_cast<uint32_t>(i + 1);
      bake::LodLevelRecord level;
      level.mesh.format = 0x01;
      level.mesh.subMeshes = meshes[i];
      bake::FitBox(&level.mesh);
      set.levels.push_back(level);
      record.lodSets.push_back(set);
    }
    return LoadBytes(bake::BuildModel(record));
  }
  // A model from a whole model data stream.
  StaticModel* LoadBytes(const std::string& bytes) {
    m_bytes = bytes;
    MemoryStream stream;
    stream.Open(MemoryStream::kModeRead, static_cast<int32_t>(m_bytes.size()), m_bytes.data());
    m_model = std::make_unique<StaticModel>();
    EXPECT_EQ(m_model->Load(stream, InternedString("collision")), 0);
    return m_model.get();
  }
  // A mesh of the loaded model at unit size.
  std::unique_ptr<CollisionMesh> Build(uint32_t forced = 0) {
    auto mesh = std::make_unique<CollisionMesh>(forced, m_model.get());
    mesh->SetSize(Vector3(1, 1, 1), false);
    mesh->Build();
    return mesh;
  }
  std::string m_bytes;
  std::unique_ptr<StaticModel> m_model;
};

// Each test starts from a fresh world and a known stamp counter.
class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CollisionWorld::DestroyInstance();
    CollisionWorld::SetStampCounter(1);
    world = CollisionWorld::GetInstance();
  }
  void TearDown() override { CollisionWorld::DestroyInstance(); }
  CollisionWorld* world = nullptr;
};

}  // namespace collision_test
