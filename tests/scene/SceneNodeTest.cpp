// Scene nodes: change counters and stamps, the rotated flag's bit test, scale records, world
// matrices that follow parents and attachment targets, and node records read byte by byte.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "core/Platform.h"
#include "core/Stream.h"
#include "scene/SceneNode.h"
#include "tools/bake/writers/ByteWriter.h"
#include "tools/bake/writers/NodeWriter.h"

namespace {

void Quiet(const char*, bool) {}

class SceneNodes : public ::testing::Test {
 protected:
  void SetUp() override { SetPrintSink(Quiet); }
  void TearDown() override { SetPrintSink(nullptr); }
};

void ExpectVecNear(const Vector3& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-4f);
  EXPECT_NEAR(v.y, y, 1e-4f);
  EXPECT_NEAR(v.z, z, 1e-4f);
}

// A quarter turn about z; in the row-vector convention it takes (x, y, z) to (y, -x, z).
const Quaternion kQuarterZ(0.0f, 0.0f, 0.70710678f, 0.70710678f);

TEST_F(SceneNodes, NewNodeUpdatesToIdentityWithItsChangeWordAsStamp) {
  SceneNode node;
  EXPECT_EQ(node.GetChangeWord(), 0x0152u);
  node.UpdateWorldTransform();
  EXPECT_TRUE(node.GetLocalMatrix().IsIdentity());
  EXPECT_TRUE(node.GetWorldMatrix().IsIdentity());
  EXPECT_EQ(node.GetWorldStamp(), 0x0152u);
  EXPECT_EQ(node.GetLocalStamp(), 0x0152u);
}

TEST_F(SceneNodes, RotatedFlagComparesBitPatterns) {
  struct Case {
    Quaternion q;
    bool rotated;
  } cases[] = {
      {{0.0f, 0.0f, 0.0f, 1.0f}, false},  {{-0.0f, 0.0f, 0.0f, 1.0f}, true}, {{0.0f, -0.0f, 0.0f, 1.0f}, true},
      {{0.0f, 0.0f, -0.0f, 1.0f}, true},  {{0.0f, 0.0f, 0.0f, -1.0f}, true}, {{0.0f, 0.0f, 0.0f, 2.0f}, true},
      {{0.1f, 0.0f, 0.0f, 1.0f}, true},
  };
  for (const Case& c : cases) {
    SceneNode node;
    node.SetRotation(c.q);
    EXPECT_EQ(node.IsRotated(), c.rotated) << c.q.x << " " << c.q.y << " " << c.q.z << " " << c.q.w;
  }
  // -0.0 takes the quaternion path, which still yields the identity.
  SceneNode node;
  node.SetRotation(-0.0f, 0.0f, 0.0f, 1.0f);
  node.UpdateLocalMatrix();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(node.GetLocalMatrix()[i], Matrix4()[i]) << i;
}

TEST_F(SceneNodes, ScaleRecordComesAndGoes) {
  SceneNode node;
  node.SetScale(2.0f, 3.0f, 4.0f);
  EXPECT_TRUE(node.HasScale());
  node.UpdateLocalMatrix();
  EXPECT_EQ(node.GetLocalMatrix()[0], 2.0f);
  EXPECT_EQ(node.GetLocalMatrix()[5], 3.0f);
  EXPECT_EQ(node.GetLocalMatrix()[10], 4.0f);
  // A rotated node scales its rows.
  node.SetRotation(kQuarterZ);
  node.UpdateLocalMatrix();
  ExpectVecNear(MatrixTransformVector(node.GetLocalMatrix().m, {1, 0, 0}), 0, -2, 0);
  ExpectVecNear(MatrixTransformVector(node.GetLocalMatrix().m, {0, 1, 0}), 3, 0, 0);
  node.SetRotation(0, 0, 0, 1);
  node.SetScale(1.0f, 1.0f, 1.0f);
  EXPECT_FALSE(node.HasScale());
  node.UpdateLocalMatrix();
  EXPECT_TRUE(node.GetLocalMatrix().IsIdentity());
  EXPECT_EQ((node.GetChangeWord() >> 16) & 0xFFu, 2u);
}

TEST_F(SceneNodes, WorldMatricesFollowEveryAncestorChange) {
  SceneNode root, middle, leaf;
  middle.SetParent(&root);
  leaf.SetParent(&middle);
  middle.SetPosition(10, 0, 0);
  leaf.SetPosition(0, 1, 0);
  root.UpdateTree();
  ExpectVecNear(leaf.GetWorldPosition(), 10, 1, 0);

  // Only the root moves: the leaf's own counters stay, yet its stamp no longer matches.
  const uint32_t leafWord = leaf.GetChangeWord();
  root.SetPosition(0, 0, 5);
  root.UpdateTree();
  EXPECT_EQ(leaf.GetChangeWord(), leafWord);
  ExpectVecNear(leaf.GetWorldPosition(), 10, 1, 5);

  // Turning the root turns the whole chain about the root's origin.
  root.SetRotation(kQuarterZ);
  leaf.UpdateWorldTransformRecursive();  // from the leaf alone, the chain above is brought up to date
  ExpectVecNear(middle.GetWorldPosition(), 0, -10, 5);
  ExpectVecNear(leaf.GetWorldPosition(), 1, -10, 5);

  // Scaling the middle node stretches the leaf's offset.
  middle.SetScale(2, 2, 2);
  root.UpdateTree();
  ExpectVecNear(leaf.GetWorldPosition(), 2, -10, 5);

  // Nothing changed: another update keeps the stamps and the matrix.
  const uint32_t stamp = leaf.GetWorldStamp();
  root.UpdateTree();
  EXPECT_EQ(leaf.GetWorldStamp(), stamp);
}

TEST_F(SceneNodes, ParentWinsOverAttachmentTargetAndTargetBumpsOwner) {
  SceneNode parent, target;
  parent.SetPosition(1, 0, 0);
  target.SetPosition(0, 7, 0);
  parent.UpdateWorldTransform();
  target.UpdateWorldTransform();

  NodeOwner owner;
  SceneNode node(&owner, nullptr, {0, 0, 1}, {}, {1, 1, 1});
  node.AttachTo(&target);
  const uint32_t before = owner.m_nodesChanged;
  node.UpdateWorldTransform();
  ExpectVecNear(node.GetWorldPosition(), 0, 7, 1);
  EXPECT_EQ(owner.m_nodesChanged, before + 1);

  // Parent and target carry the same stamp here: the switch alone must force the rebuild.
  ASSERT_EQ(parent.GetWorldStamp(), target.GetWorldStamp());
  node.SetParent(&parent);
  node.UpdateWorldTransform();
  ExpectVecNear(node.GetWorldPosition(), 1, 0, 1);
}

TEST_F(SceneNodes, ReparentingRebuildsTheSubtreeEvenWhenStampsCoincide) {
  SceneNode first, second, node, child;
  first.SetPosition(1, 0, 0);
  second.SetPosition(0, 2, 0);  // same counters as `first`, so the same world stamp
  first.UpdateWorldTransform();
  second.UpdateWorldTransform();
  child.SetParent(&node);
  node.SetParent(&first);
  first.UpdateTree();
  ExpectVecNear(child.GetWorldPosition(), 1, 0, 0);
  node.SetParent(&second);
  second.UpdateTree();
  ExpectVecNear(node.GetWorldPosition(), 0, 2, 0);
  ExpectVecNear(child.GetWorldPosition(), 0, 2, 0);
}

TEST_F(SceneNodes, OwnerBytesWrapWithoutCarrying) {
  NodeOwner owner;
  owner.m_nodesChanged = 0x00FFFFFFu;
  SceneNode node(&owner, nullptr, {}, {}, {1, 1, 1});  // one bump of each byte
  EXPECT_EQ(owner.m_nodesChanged, 0x00000000u);
  node.SetPosition(1, 2, 3);
  EXPECT_EQ(owner.m_nodesChanged, 0x00000001u);
}

// Each counter byte wraps by itself, the rotated flag beside them never shows in the change
// word, and a child's world stamp is its change word added byte by byte to its parent's stamp,
// whatever carries the bytes' sums would make.
TEST_F(SceneNodes, CountersWrapByteByByteAndStampsAddWithoutCarries) {
  std::mt19937 random(77);
  std::uniform_int_distribution<int> bumps(0, 700);
  const auto bytewise = [](uint32_t a, uint32_t b) {
    uint32_t sum = 0;
    for (uint32_t shift = 0; shift < 24; shift += 8) sum |= (((a >> shift) + (b >> shift)) & 0xFFu) << shift;
    return sum;
  };
  for (int round = 0; round < 300; ++round) {
    SceneNode parent;
    SceneNode child;
    child.SetParent(&parent);
    uint32_t expected[2] = {0x0152u, 0x0152u};
    bool rotated[2] = {false, false};
    SceneNode* nodes[2] = {&parent, &child};
    for (int n = 0; n < 2; ++n) {
      const int counts[3] = {bumps(random), bumps(random), bumps(random)};
      // Near the top of a byte as often as anywhere: the sums must carry there.
      for (int k = 0; k < 3; ++k) {
        const int times = round % 3 == 0 ? 255 - k : counts[k];
        for (int i = 0; i < times; ++i) {
          if (k == 0) nodes[n]->SetPosition(0.5f * static_cast<float>(i), 0.0f, 1.0f);
          if (k == 1) {
            rotated[n] = (i + round) % 3 != 0;
            nodes[n]->SetRotation(rotated[n] ? Quaternion(0.0f, 0.6f, 0.0f, 0.8f) : Quaternion());
          }
          if (k == 2) nodes[n]->SetScale(i % 2 == 0 ? Vector3(2.0f, 2.0f, 2.0f) : Vector3(1.0f, 1.0f, 1.0f));
        }
        const uint32_t shift = 8u * static_cast<uint32_t>(k);
        const uint32_t byte = (((expected[n] >> shift) & 0xFFu) + static_cast<uint32_t>(times)) & 0xFFu;
        expected[n] = (expected[n] & ~(0xFFu << shift)) | (byte << shift);
      }
      ASSERT_EQ(nodes[n]->GetChangeWord(), expected[n]) << "round " << round << " node " << n;
      ASSERT_EQ(nodes[n]->IsRotated(), rotated[n]) << "round " << round << " node " << n;
    }
    // A parent left stale (its stamp's top byte set) counts as stamp 0 in its bytes.
    parent.SetParent(nullptr);
    child.UpdateWorldTransform();
    ASSERT_EQ(child.GetWorldStamp(), expected[1]) << "round " << round;
    parent.UpdateWorldTransform();
    child.UpdateWorldTransform();
    ASSERT_EQ(child.GetWorldStamp(), bytewise(expected[1], expected[0])) << "round " << round;
    ASSERT_EQ(child.GetLocalStamp(), expected[1]) << "round " << round;
  }
}

TEST_F(SceneNodes, ParentLoopsAreRefused) {
  SceneNode a, b, c;
  ASSERT_TRUE(b.SetParent(&a));
  ASSERT_TRUE(c.SetParent(&b));
  EXPECT_FALSE(a.SetParent(&c));
  EXPECT_FALSE(a.SetParent(&a));
  EXPECT_EQ(a.GetParent(), nullptr);
  a.SetPosition(1, 1, 1);
  a.UpdateTree();  // finishes: there is no loop
  c.UpdateWorldTransformRecursive();
  ExpectVecNear(c.GetWorldPosition(), 1, 1, 1);
}

TEST_F(SceneNodes, DestroyedNodesLeaveNoPointersBehind) {
  SceneNode parent;
  auto* child = new SceneNode;
  auto* grandchild = new SceneNode;
  child->SetParent(&parent);
  grandchild->SetParent(child);
  delete child;
  EXPECT_TRUE(parent.GetChildren().empty());
  EXPECT_EQ(grandchild->GetParent(), nullptr);
  parent.UpdateTree();
  delete grandchild;
}

TEST_F(SceneNodes, CopyKeepsTransformButNotLinks) {
  SceneNode parent;
  NodeOwner owner;
  SceneNode source(&owner, &parent, {1, 2, 3}, kQuarterZ, {2, 2, 2});
  source.SetName("Bone01");
  source.SetDummy(true);
  source.SetParentIndex(4);
  parent.UpdateTree();

  std::unique_ptr<SceneNode> copy(source.Clone(nullptr));
  EXPECT_EQ(copy->GetOwner(), &owner);
  EXPECT_EQ(copy->GetName(), InternedString("bone01"));
  EXPECT_TRUE(copy->IsDummy());
  EXPECT_EQ(copy->GetParentIndex(), 4);
  EXPECT_EQ(copy->GetParent(), nullptr);
  EXPECT_EQ(copy->GetRotation(), kQuarterZ);
  EXPECT_TRUE(copy->HasScale());
  EXPECT_EQ(copy->GetWorldStamp(), 81234u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(copy->GetLocalMatrix()[i], source.GetLocalMatrix()[i]);
  EXPECT_EQ(parent.GetChildren().size(), 1u);
}

// One node record, written field by field from the record layout.
bake::ByteWriter HandRecord(uint32_t version) {
  bake::ByteWriter w;
  w.U32(version).Str("Hand_Dummy1").U8(1).S16(-1);
  w.F32(1).F32(2).F32(3);                   // position
  w.F32(0).F32(0).F32(0.70710678f).F32(0.70710678f);  // rotation
  w.F32(2).F32(2).F32(2);                   // scale
  w.U16(3).Str("a").Str("1").Str("bb").Str("").Str("").Str("ccc");
  return w;
}

TEST_F(SceneNodes, RecordIsReadWholeAndPropertiesAreSkipped) {
  bake::ByteWriter w = HandRecord(100);
  w.U32(0xCAFEF00Du);  // what follows the record
  MemoryStream stream;
  stream.Open(MemoryStream::kModeRead, static_cast<int32_t>(w.Size()), w.Data().data());
  SceneNode node;
  EXPECT_EQ(node.Load(stream), -1);
  EXPECT_EQ(node.GetName(), InternedString("Hand_Dummy1"));
  EXPECT_TRUE(node.IsDummy());
  EXPECT_EQ(node.GetParentIndex(), -1);
  ExpectVecNear(node.GetPosition(), 1, 2, 3);
  EXPECT_TRUE(node.IsRotated());
  ExpectVecNear(node.GetScale(), 2, 2, 2);
  uint32_t marker = 0;
  ASSERT_EQ(stream.Read(&marker, 4), 4);
  EXPECT_EQ(marker, 0xCAFEF00Du);
}

TEST_F(SceneNodes, RecordOfAnotherVersionLeavesTheNodeAsConstructed) {
  bake::ByteWriter w = HandRecord(99);
  MemoryStream stream;
  stream.Open(MemoryStream::kModeRead, static_cast<int32_t>(w.Size()), w.Data().data());
  SceneNode node;
  EXPECT_EQ(node.Load(stream), SceneNode::kLoadOtherVersion);
  EXPECT_EQ(stream.Tell(), 4);
  EXPECT_TRUE(node.GetName().IsNull());
  EXPECT_FALSE(node.IsRotated());
  EXPECT_EQ(node.GetChangeWord(), 0x0152u);
  node.UpdateWorldTransform();
  EXPECT_TRUE(node.GetWorldMatrix().IsIdentity());
}

TEST_F(SceneNodes, TruncatedRecordsFailAtEveryLength) {
  bake::ByteWriter w = HandRecord(100);
  for (size_t length = 0; length < w.Size(); ++length) {
    std::vector<uint8_t> bytes(w.Data().begin(), w.Data().begin() + static_cast<long>(length));
    MemoryStream stream;
    stream.Open(MemoryStream::kModeRead, static_cast<int32_t>(length), bytes.empty() ? nullptr : bytes.data());
    SceneNode node;
    EXPECT_EQ(node.Load(stream), SceneNode::kLoadBroken) << "length " << length;
  }
}

TEST_F(SceneNodes, ParentIndicesResolveInTheOwnersArrayAndAreBounded) {
  std::vector<bake::NodeRecord> records(3);
  records[0].name = "Child";
  records[0].parentIndex = 2;  // a parent later in the array
  records[0].position[0] = 1;
  records[1].name = "Stray";
  records[1].parentIndex = 7;  // outside the array
  records[2].name = "Root";
  records[2].position[2] = 5;
  std::string bytes;
  for (auto& r : records) bytes += bake::BuildNode(r);

  SceneNode nodes[3];
  NodeOwner owner;
  owner.m_nodes = nodes;
  owner.m_nodeCount = 3;
  MemoryStream stream;
  stream.Open(MemoryStream::kModeRead, static_cast<int32_t>(bytes.size()), bytes.data());
  int results[3];
  for (int i = 0; i < 3; ++i) {
    nodes[i].SetOwner(&owner);
    results[i] = nodes[i].Load(stream);
  }
  EXPECT_EQ(results[0], -1);
  EXPECT_EQ(results[1], SceneNode::kLoadBroken);
  EXPECT_EQ(results[2], -1);
  EXPECT_EQ(nodes[0].GetParent(), &nodes[2]);
  EXPECT_EQ(nodes[1].GetParent(), nullptr);
  ASSERT_EQ(nodes[2].GetChildren().size(), 1u);
  nodes[2].UpdateTree();
  ExpectVecNear(nodes[0].GetWorldPosition(), 1, 0, 5);
}

TEST_F(SceneNodes, WriterMatchesTheHandWrittenLayout) {
  bake::NodeRecord r;
  r.name = "Hand_Dummy1";
  r.dummy = true;
  r.position[0] = 1;
  r.position[1] = 2;
  r.position[2] = 3;
  r.rotation[2] = 0.70710678f;
  r.rotation[3] = 0.70710678f;
  r.scale[0] = r.scale[1] = r.scale[2] = 2;
  r.properties = {{"a", "1"}, {"bb", ""}, {"", "ccc"}};
  EXPECT_EQ(bake::BuildNode(r), HandRecord(100).AsString());
}

}  // namespace
