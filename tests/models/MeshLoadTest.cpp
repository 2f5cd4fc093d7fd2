// Mesh data and sub-mesh loading: format flags and stream blocks on a record written byte by
// byte, LOD slot filling, corrupt and truncated streams refused, the registry's purge, and
// the release of CPU copies only where the driver copied the streams.
#include <gtest/gtest.h>

#include "render/VertexData.h"
#include "render/gles2/GLES2VertexData.h"
#include "scene/MeshData.h"
#include "scene/MeshInstance.h"
#include "scene/MeshLodSet.h"
#include "scene/SubMesh.h"
#include "tests/models/ModelFixture.h"
#include "tools/bake/writers/ByteWriter.h"

namespace models_test {
namespace {

// A model of one node whose single LOD set holds `subMesh` (format, vertex count, streams
// and indices given) as level 1 — every byte spelled out from the format's description.
std::string HandWrittenModel(uint32_t format, uint16_t n, uint16_t m) {
  bake::ByteWriter w;
  w.U32(100).U16(1);  // version, one node
  w.U32(100).Str("Root").U8(0).S16(-1);
  // These ten floats must equal what the writer emits for a default NodeRecord, since
  // WriterMatchesTheHandWrittenLayout compares the two streams byte for byte.
  for (float f : {0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 1.f, 1.f, 1.f, 1.f}) w.F32(f);
  w.U16(0);                       // no properties
  w.U16(1);                       // one LOD set
  w.U32(100).U32(0).U16(1).U8(1);  // on node 0, one level, level 1
  w.U32(100).U8(0).U32(format);    // mesh data: static, format
  for (float f : {-1.f, -1.f, -1.f, 1.f, 1.f, 1.f}) w.F32(f);
  w.U16(1);                        // one sub-mesh
  w.U32(100).U16(n);
  // Nothing in the stream marks a block: the reader derives presence from the format bits and size
  // from n, so the order here is part of the layout. For 0x31 and 4 vertices the blocks are 48
  // bytes of positions, 16 of colours and 32 of uv set 0.
  if (format & 0x01) w.Zeros(n * 12u);
  if (format & 0x04) w.Zeros(n * 12u);
  if (format & 0x10) w.Zeros(n * 4u);
  if (format & 0x20) w.Zeros(n * 8u);
  if (format & 0x40) w.Zeros(n * 8u);
  w.U16(m);
  // Wrapping at n keeps each index below the vertex count, so the range check does not refuse the
  // stream: 7 indices over 4 vertices are 0 1 2 3 0 1 2. The inner test avoids a division by zero
  // when n is 0.
  for (uint16_t i = 0; i < m; ++i) w.U16(i % (n ? n : 1));
  w.Str("stone").U16(1).Str("stone.pvr");
  return w.AsString();
}

// Gives null when slot 1 of the first LOD set is empty. The model must have a LOD set, and a
// filled slot is expected to have mesh data.
SubMesh* FirstSubMesh(StaticModel& model) {
  MeshInstance* instance = model.GetLodSet(0)->GetLevel(1);
  return instance ? instance->GetMeshData()->GetSubMesh(0) : nullptr;
}

TEST_F(ModelTest, FormatFlagsMapToVertexDataFlagsAndBlockSizes) {
  struct Row {
    uint32_t format;
    uint16_t vertices;
    uint16_t indices;
    int32_t flags;
    size_t positions, normals, colors;
    std::vector<size_t> uvs;
    uint16_t triangles;
  };
  // The expected flags close the gaps between the format bits: 0x04 becomes 0x02, 0x10 becomes
  // 0x04, 0x20 becomes 0x08 and 0x40 becomes 0x10. Thus 0x31 gives 0x01 + 0x04 + 0x08 = 0x0D.
  // Triangles are whole groups of three indices: 7 indices give 2, and 2 indices give 0.
  const Row rows[] = {
      {0x31, 4, 6, 0x0D, 48, 0, 16, {32}, 2},
      {0x75, 4, 7, 0x1F, 48, 48, 16, {32, 32}, 2},
      {0x01, 3, 3, 0x01, 36, 0, 0, {}, 1},
      {0x25 | 0x100, 2, 2, 0x0B, 24, 24, 0, {16}, 0},  // unknown bits ignored
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.format);
    std::string bytes = HandWrittenModel(row.format, row.vertices, row.indices);
    bake::ModelRecord record = QuadModel(row.format);
    std::unique_ptr<StaticModel> model = Read(bytes);
    ASSERT_NE(model, nullptr);
    SubMesh* sub = FirstSubMesh(*model);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->m_vertexData->formatFlags, row.flags);
    EXPECT_EQ(SubMesh::VertexDataFlags(row.format), row.flags);
    EXPECT_EQ(sub->m_vertexData->vertexCount, row.vertices);
    // The element count keeps the stream's number, 7 in the second row, and is not rounded down to
    // whole triangles.
    EXPECT_EQ(sub->m_vertexData->elementCount, row.indices);
    EXPECT_EQ(sub->m_vertexData->primitiveType, kPrimitiveTriangles);
    EXPECT_EQ(sub->m_positions.size(), row.positions);
    EXPECT_EQ(sub->m_normals.size(), row.normals);
    EXPECT_EQ(sub->m_colors.size(), row.colors);
    ASSERT_EQ(sub->m_uvSets.size(), row.uvs.size());
    for (size_t s = 0; s < row.uvs.size(); ++s) EXPECT_EQ(sub->m_uvSets[s].size(), row.uvs[s]);
    EXPECT_EQ(sub->m_triangleCount, row.triangles);
    EXPECT_EQ(sub->m_materialName, InternedString("stone"));
    ASSERT_EQ(sub->m_textureNames.size(), 1u);
    // The stream says "stone.pvr"; the match shows that interned strings compare without regard to
    // case.
    EXPECT_EQ(sub->m_textureNames[0], InternedString("STONE.pvr"));
  }
}

// Ties the two ways of making test data together: the other tests mostly use the writer, so a
// layout change made there alone shows up here. Positions and uvs are left unset in the record,
// and the writer must emit zeros for them.
TEST_F(ModelTest, WriterMatchesTheHandWrittenLayout) {
  bake::ModelRecord record;
  bake::NodeRecord root;
  root.name = "Root";
  record.nodes.push_back(root);
  bake::LodSetRecord set;
  bake::LodLevelRecord level;
  level.mesh.format = 0x31;
  bake::SubMeshRecord sub;
  sub.vertexCount = 4;
  sub.colors = {0, 0, 0, 0};
  sub.indices = {0, 1, 2, 3, 0, 1};
  sub.material = "stone";
  sub.textures = {"stone.pvr"};
  level.mesh.subMeshes.push_back(sub);
  set.levels.push_back(level);
  record.lodSets.push_back(set);
  EXPECT_EQ(bake::BuildModel(record), HandWrittenModel(0x31, 4, 6));
}

// One LOD set on node 0 with level records of the given numbers (each its own mesh data).
bake::ModelRecord LevelsModel(const std::vector<uint8_t>& levels) {
  bake::ModelRecord record = QuadModel();
  // Copied before the clear, which destroys the level it is taken from.
  bake::LodLevelRecord proto = record.lodSets[0].levels[0];
  record.lodSets[0].levels.clear();
  for (uint8_t l : levels) {
    proto.level = l;
    record.lodSets[0].levels.push_back(proto);
  }
  return record;
}

TEST_F(ModelTest, LevelZeroRecordFillsTheEmptySlots) {
  {
    // A lone level 0 record lands in slots 1 to 3 as one shared instance, while slot 0 itself
    // stays null.
    std::unique_ptr<StaticModel> model = Read(bake::BuildModel(LevelsModel({0})));
    ASSERT_NE(model, nullptr);
    MeshLodSet* set = model->GetLodSet(0);
    EXPECT_EQ(set->GetLevel(0), nullptr);
    ASSERT_NE(set->GetLevel(1), nullptr);
    EXPECT_EQ(set->GetLevel(2), set->GetLevel(1));
    EXPECT_EQ(set->GetLevel(3), set->GetLevel(1));
    for (int lod = 1; lod <= 3; ++lod) {
      model->SetLodLevel(lod);
      EXPECT_EQ(set->PickLevel(nullptr), set->GetLevel(1));
    }
  }
  {
    // Level 2 has its own record and keeps it; the level 0 record fills only slots 1 and 3.
    std::unique_ptr<StaticModel> model = Read(bake::BuildModel(LevelsModel({0, 2})));
    ASSERT_NE(model, nullptr);
    MeshLodSet* set = model->GetLodSet(0);
    ASSERT_NE(set->GetLevel(1), nullptr);
    ASSERT_NE(set->GetLevel(2), nullptr);
    EXPECT_NE(set->GetLevel(2), set->GetLevel(1));
    EXPECT_EQ(set->GetLevel(3), set->GetLevel(1));
    EXPECT_EQ(set->m_highestLevel, 3);
  }
  {
    // The pick walks only towards lower levels, so with nothing but level 3 present, LOD 1 and LOD
    // 2 find no mesh.
    std::unique_ptr<StaticModel> model = Read(bake::BuildModel(LevelsModel({3})));
    ASSERT_NE(model, nullptr);
    MeshLodSet* set = model->GetLodSet(0);
    EXPECT_EQ(set->m_highestLevel, 3);
    model->SetLodLevel(1);
    EXPECT_EQ(set->PickLevel(nullptr), nullptr);
    model->SetLodLevel(2);
    EXPECT_EQ(set->PickLevel(nullptr), nullptr);
    model->SetLodLevel(3);
    EXPECT_EQ(set->PickLevel(nullptr), set->GetLevel(3));
  }
  {
    // Levels 1 and 3: at LOD 2 the walk steps down to level 1.
    std::unique_ptr<StaticModel> model = Read(bake::BuildModel(LevelsModel({1, 3})));
    ASSERT_NE(model, nullptr);
    MeshLodSet* set = model->GetLodSet(0);
    model->SetLodLevel(2);
    int level = 0;
    EXPECT_EQ(set->PickLevel(&level), set->GetLevel(1));
    EXPECT_EQ(level, 1);
  }
  // Every mesh data of the sets above went with its model.
  const int registered = static_cast<int>(MeshRegistry::Count());
  // One mesh data per level record, 1 + 2 + 1 + 2 over the four models; filled slots add none. The
  // models are gone by now, but their data stays registered, without references, until the purge.
  EXPECT_EQ(registered, 6);
  EXPECT_EQ(MeshRegistry::PurgeUnused(), registered);
  EXPECT_EQ(MeshRegistry::Count(), 0u);
}

// Each case spoils one property of a good model. The logged text is checked too, so a refusal for
// some other reason does not pass.
TEST_F(ModelTest, CorruptModelDataIsRefused) {
  struct Case {
    const char* what;
    bake::ModelRecord record;
    const char* logged;
  };
  std::vector<Case> cases;
  {
    bake::ModelRecord r = QuadModel();
    r.version = 101;
    cases.push_back({"another version", r, "version 101"});
  }
  {
    bake::ModelRecord r = QuadModel();
    r.nodes.clear();
    // The LOD sets go as well, so that no set is left pointing at a missing node.
    r.lodSets.clear();
    cases.push_back({"no nodes", r, "no nodes"});
  }
  {
    bake::ModelRecord r = QuadModel();
    r.nodes[0].parentIndex = 3;
    cases.push_back({"parent outside the nodes", r, "parent index 3"});
  }
  {
    bake::ModelRecord r = QuadModel();
    // The model has only node 0, so 1 is the first index past the end.
    r.lodSets[0].nodeIndex = 1;
    cases.push_back({"LOD set on a missing node", r, "node index 1 is outside"});
  }
  {
    bake::ModelRecord r = QuadModel();
    // The index is unsigned: a signed comparison would see -1 and let it pass an upper bound
    // check.
    r.lodSets[0].nodeIndex = 0xFFFFFFFFu;
    cases.push_back({"LOD set node index -1", r, "node index 4294967295"});
  }
  {
    bake::ModelRecord r = QuadModel();
    // Valid indices for four vertices are 0 to 3, so 4 is the smallest bad one.
    r.lodSets[0].levels[0].mesh.subMeshes[0].indices[4] = 4;
    cases.push_back({"index past the vertices", r, "names vertex 4 of 4"});
  }
  {
    // 0x41 is positions plus the bit of uv set 1, without 0x20 for uv set 0.
    bake::ModelRecord r = QuadModel(0x41);
    cases.push_back({"uv set 1 without uv set 0", r, "uv set 1 without uv set 0"});
  }
  {
    bake::ModelRecord r = QuadModel();
    r.lodSets[0].levels[0].mesh.skinned = true;
    cases.push_back({"skinned mesh", r, "skinned"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each case, so a message left by an earlier one cannot satisfy the check.
    LogLines().clear();
    EXPECT_EQ(Read(bake::BuildModel(c.record)), nullptr);
    EXPECT_TRUE(Logged(c.logged)) << c.logged;
  }
  // Whatever was registered on the way is unreferenced once the models are gone.
  MeshRegistry::PurgeUnused();
  EXPECT_EQ(MeshRegistry::Count(), 0u);
}

TEST_F(ModelTest, EveryTruncationIsRefused) {
  // Format 0x75 has every stream block, and two textures add a longer name list, so the cuts fall
  // inside each kind of field.
  bake::ModelRecord record = QuadModel(0x75, "mat", {"a", "b"});
  const std::string bytes = bake::BuildModel(record);
  // The whole stream must load first; otherwise the refusals below would prove nothing about
  // truncation.
  ASSERT_NE(Read(bytes), nullptr);
  for (size_t length = 0; length < bytes.size(); ++length) {
    EXPECT_EQ(Read(bytes.substr(0, length)), nullptr) << "length " << length;
  }
  MeshRegistry::PurgeUnused();
  EXPECT_EQ(MeshRegistry::Count(), 0u);
}

TEST_F(ModelTest, SubRecordsOfAnotherVersionAreLeftEmpty) {
  bake::ModelRecord record = QuadModel();
  // Only the version word of such a record is read; the model still loads.
  record.lodSets[0].version = 99;
  std::unique_ptr<StaticModel> model = Read(bake::BuildModel(record));
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->GetLodSet(0)->GetLevel(1), nullptr);

  record = QuadModel();
  // Here the skipped record is one level deeper: slot 1 is filled and the sub-mesh object exists,
  // but it has no vertex data and no vertices.
  record.lodSets[0].levels[0].mesh.subMeshes[0].version = 7;
  model = Read(bake::BuildModel(record));
  ASSERT_NE(model, nullptr);
  SubMesh* sub = FirstSubMesh(*model);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->m_vertexData, nullptr);
  EXPECT_EQ(sub->m_vertexCount, 0);
}

TEST_F(ModelTest, NodeRecordOfAnotherVersionIsLeftAsConstructed) {
  // Nodes: "Root", a record of version 99 (only its version word is read), then "Lamp" under
  // the root; the LOD set hangs on "Lamp", after the odd record.
  bake::ModelRecord record = QuadModel();
  bake::NodeRecord lamp;
  lamp.name = "Lamp";
  lamp.parentIndex = 0;
  lamp.position[1] = 2;
  record.lodSets[0].nodeIndex = 2;
  // Put together by hand because the odd record must be its version word alone, with no body. If
  // the reader consumed more than those four bytes, "Lamp" would be misread.
  bake::ByteWriter w;
  w.U32(100).U16(3);
  bake::WriteNode(w, record.nodes[0]);
  w.U32(99);
  bake::WriteNode(w, lamp);
  w.U16(1);
  bake::WriteLodSet(w, record.lodSets[0]);
  const std::string bytes = w.AsString();

  std::unique_ptr<StaticModel> model = Read(bytes);
  ASSERT_NE(model, nullptr);
  EXPECT_TRUE(Logged("node 1 has a record of another version"));
  ASSERT_EQ(model->m_nodeCount, 3u);
  SceneNode* odd = model->GetNode(1);
  EXPECT_TRUE(odd->GetName().IsNull());
  EXPECT_EQ(odd->GetParent(), nullptr);
  EXPECT_FALSE(odd->IsRotated());
  EXPECT_EQ(model->GetNode(2)->GetName(), InternedString("Lamp"));
  EXPECT_EQ(model->GetNode(2)->GetParent(), model->GetNode(0));
  // Node indices count the skipped record too, so index 2 still means "Lamp".
  EXPECT_EQ(model->GetLodSet(0)->m_node, model->GetNode(2));
  ASSERT_NE(FirstSubMesh(*model), nullptr);
  EXPECT_NE(FirstSubMesh(*model)->m_vertexData, nullptr);
  EXPECT_NEAR(model->GetNode(2)->GetWorldPosition().y, 2.f, 1e-6f);

  // Cutting the stream anywhere, the odd record's version word included, is still refused.
  for (size_t length = 0; length < bytes.size(); ++length) {
    EXPECT_EQ(Read(bytes.substr(0, length)), nullptr) << "length " << length;
  }
  MeshRegistry::PurgeUnused();
}

TEST_F(ModelTest, PurgeUnusedDeletesOnlyUnreferencedDataInOrder) {
  bake::ByteWriter w;
  bake::MeshDataRecord mesh;
  // The default record is enough here, as only registration and reference counts matter.
  bake::WriteMeshData(w, mesh);
  const std::string bytes = w.AsString();
  std::vector<MeshData*> loaded;
  for (int i = 0; i < 4; ++i) {
    MemoryStream stream;
    // Open takes a non-const pointer; the stream is opened for reading only.
    stream.Open(MemoryStream::kModeRead, static_cast<int32_t>(bytes.size()), const_cast<char*>(bytes.data()));
    loaded.push_back(MeshRegistry::Load(stream));
    ASSERT_NE(loaded.back(), nullptr);
  }
  // Counts are set by hand in place of mesh instances. Entries 1 and 3 stay at zero and are
  // purged; 0 and 2 survive, and 2 moves up to index 1 with the order kept.
  loaded[0]->m_refCount = 1;
  loaded[2]->m_refCount = 2;
  EXPECT_EQ(MeshRegistry::PurgeUnused(), 2);
  ASSERT_EQ(MeshRegistry::Count(), 2u);
  EXPECT_EQ(MeshRegistry::List()[0], loaded[0]);
  EXPECT_EQ(MeshRegistry::List()[1], loaded[2]);
  EXPECT_EQ(MeshRegistry::PurgeUnused(), 0);
}

TEST_F(ModelTest, DeviceClassFourDropsCopiesOnlyWhereTheDriverHoldsThem) {
  // Must be set before Read, because the copies are dropped while the model loads.
  EngineHooks::SetDeviceClass(4);
  const std::string bytes = bake::BuildModel(QuadModel(0x75));
  {
    std::unique_ptr<StaticModel> model = Read(bytes);
    ASSERT_NE(model, nullptr);
    SubMesh* sub = FirstSubMesh(*model);
    EXPECT_TRUE(sub->m_positions.empty());
    EXPECT_TRUE(sub->m_uvSets.empty());
    EXPECT_EQ(sub->m_indices, nullptr);
    EXPECT_EQ(model->GetLodSet(0)->GetLevel(1)->GetPositions(0), nullptr);
    // The vertex data still draws indexed from its buffers.
    EXPECT_NE(sub->m_vertexData->GetIndices(), nullptr);
    EXPECT_NE(static_cast<GLES2VertexData*>(sub->m_vertexData)->VertexBuffer(), 0u);
  }
  {
    // Geometry read on the CPU stays until the queued release.
    SubMesh::KeepSourceData = 1;
    std::unique_ptr<StaticModel> model = Read(bytes);
    // Reset before the assertion, which would leave the test on failure and let the static setting
    // leak into later loads.
    SubMesh::KeepSourceData = 0;
    ASSERT_NE(model, nullptr);
    SubMesh* sub = FirstSubMesh(*model);
    EXPECT_EQ(sub->m_positions.size(), 48u);
    ASSERT_NE(model->GetLodSet(0)->GetLevel(1)->GetPositions(0), nullptr);
    SubMesh::QueueSourceRelease(sub);
    // Queueing the same sub-mesh twice must leave one entry, as the count below shows.
    SubMesh::QueueSourceRelease(sub);
    EXPECT_EQ(SubMesh::QueuedSourceReleaseCount(), 1u);
    SubMesh::ReleaseQueuedSourceData();
    EXPECT_TRUE(sub->m_positions.empty());
    EXPECT_EQ(SubMesh::QueuedSourceReleaseCount(), 0u);
  }
  {
    // A sub-mesh that dies while queued leaves the queue.
    SubMesh::KeepSourceData = 1;
    std::unique_ptr<StaticModel> model = Read(bytes);
    SubMesh::KeepSourceData = 0;
    SubMesh::QueueSourceRelease(FirstSubMesh(*model));
    // Destroying the model only drops its reference. The sub-mesh lives on in the registered mesh
    // data, and its queue entry goes when the purge deletes that data.
    model.reset();
    EXPECT_EQ(SubMesh::QueuedSourceReleaseCount(), 1u);  // its mesh data is still registered
    MeshRegistry::PurgeUnused();
    EXPECT_EQ(SubMesh::QueuedSourceReleaseCount(), 0u);
  }
}

// A driver that draws from the client arrays (as the OpenGL ES 1.1 back end does).
class ClientArrayDriver : public RenderDriver {
 public:
  InternedString GetName() override { return InternedString(kGLES11DriverName); }
  VertexData* NewVertexData(int p, int n, int c, int u, int i) override {
    // The vertex data is the 2.0 back end's class, so the test below does not depend on a separate
    // client array type.
    return new GLES2VertexData(p, n, c, u, i, 2);
  }
};

TEST_F(ModelTest, DeviceClassFourKeepsCopiesForAClientArrayDriver) {
  EngineHooks::SetDeviceClass(4);
  ClientArrayDriver client;
  // Swapped in before Read, since the vertex data is made and the decision about the copies is
  // taken during the load.
  g_platform->m_renderDriver = &client;
  std::unique_ptr<StaticModel> model = Read(bake::BuildModel(QuadModel(0x75)));
  ASSERT_NE(model, nullptr);
  SubMesh* sub = FirstSubMesh(*model);
  EXPECT_EQ(sub->m_positions.size(), 48u);
  EXPECT_EQ(sub->m_uvSets.size(), 2u);
  EXPECT_NE(sub->m_indices, nullptr);
  // An explicit release must keep the copies as well, because this driver still draws from them.
  sub->ReleaseSourceData();
  EXPECT_EQ(sub->m_positions.size(), 48u);
  // The model goes while its own driver is still installed. The pointer is then restored, as
  // client is a local and would be left dangling in g_platform.
  model.reset();
  g_platform->m_renderDriver = m_driver;
}

}  // namespace
}  // namespace models_test
