// The movement test rig: a character with a box model carrying the movement dummies, whose
// current state the test sets and which logs every event the controller sends it, standing in
// a tiny collision world of boxes and ramps that each test builds.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "collision/CollisionFixtures.h"
#include "core/PackArchive.h"
#include "game/characters/Character.h"
#include "game/collision/collision/BoxCollider.h"
#include "game/collision/collision/CollisionMesh.h"
#include "game/collision/collision/CollisionWorld.h"
#include "game/collision/collision/SurfaceFlags.h"
#include "host/Paths.h"
#include "render/TextureLibrary.h"
#include "scene/AnimatedModel.h"
#include "scene/MeshRegistry.h"
#include "scene/ModelCache.h"
#include "support/TempDir.h"
#include "tools/bake/writers/ModelWriter.h"
#include "tools/bake/writers/PackWriter.h"

namespace movement_test {

constexpr uint32_t kAirborne = 0x1;
constexpr uint32_t kNoGravity = 0x2;
constexpr uint32_t kFallHandled = 0x4;
constexpr int32_t kStep = 40;

// One thing the character was told.
struct Event {
  std::string what;
  int32_t a = 0;
  int32_t b = 0;
  bool operator==(const Event& o) const { return what == o.what && a == o.a && b == o.b; }
};

class RigCharacter : public Character {
 public:
  int32_t GetKind() const override { return m_kind; }
  const CharacterStateInfo* GetCurrentStateInfo() const override { return m_hasState ? &m_state : nullptr; }
  void SetStateByLabel(int32_t label, int32_t table) override { m_log.push_back({"state", label, table}); }
  bool HasStateLabel(int32_t label, int32_t table) const override {
    for (const auto& l : m_labels)
      if (l.first == label && l.second == table) return true;
    return false;
  }
  bool SendStateEvent(int32_t event) override {
    m_log.push_back({"event", event, 0});
    return false;
  }
  void PostBrainFlags(uint32_t bits) override { m_log.push_back({"brain", static_cast<int32_t>(bits), 0}); }
  void OnLanded() override {
    m_log.push_back({"landed", 0, 0});
    Character::OnLanded();
  }
  void RequestDismount(bool blocked, bool slid) override { m_log.push_back({"dismount", blocked, slid}); }
  void OnMovementModeChanged() override { m_log.push_back({"mode", 0, 0}); }
  // An invulnerable state of the machine, which the rig does not run.
  bool CanBeHit(int32_t hitBit) const override { return !m_invulnerable && Character::CanBeHit(hitBit); }
  bool m_invulnerable = false;

  void SetState(uint32_t flags, float fallSpeed = 0.0f) {
    m_hasState = true;
    m_state.flags = flags;
    m_state.fallSpeed = fallSpeed;
  }
  void ClearState() { m_hasState = false; }
  bool Logged(const std::string& what, int32_t a = 0) const {
    for (const Event& e : m_log)
      if (e.what == what && e.a == a) return true;
    return false;
  }
  // The level record type the character would have (86 hero, 88 NPC).
  void SetClassId(int32_t id) { m_classId = id; }
  Vector3 Position() const { return m_model.GetPosition(); }
  void Place(const Vector3& p) { m_model.SetPosition(p); }

  int32_t m_kind = kKindPlain;
  bool m_hasState = false;
  CharacterStateInfo m_state;
  std::vector<std::pair<int32_t, int32_t>> m_labels;
  std::vector<Event> m_log;
};

class MovementRig : public ::testing::Test {
 protected:
  void SetUp() override {
    m_bundle = ss_test::TempDir("movement");
    m_savedBundle = host::BundleDir();
    host::SetBundleDir(m_bundle);
    TextureLibrary::SetNoLoad(true);
    bake::PackWriter models;
    models.Add("Body", BodyModel());
    ASSERT_TRUE(models.WriteTo(m_bundle + "/models"));
    ASSERT_TRUE(m_models.Open(InternedString("models")));
    ModelCache::Reset();
    AnimatedModel::RegisterMakers();
    ModelCache::SetPack(&m_models);
    CollisionWorld::DestroyInstance();
    CollisionWorld::SetStampCounter(1);
    m_world = CollisionWorld::GetInstance();
  }
  void TearDown() override {
    m_characters.clear();
    m_colliders.clear();
    CollisionWorld::DestroyInstance();
    ModelCache::Clear();
    ModelCache::Reset();
    ModelCache::SetPack(nullptr);
    MeshRegistry::Clear();
    TextureLibrary::SetNoLoad(false);
    host::SetBundleDir(m_savedBundle);
  }

  // A 0.8 x 0.8 x 2 box on a root node, the "Position_Dummy" at the feet, the "Grab_Dummy"
  // at the hands and the "FinalPosition_Dummy".
  static std::string BodyModel() {
    bake::ModelRecord record;
    bake::NodeRecord root;
    root.name = "Root";
    bake::NodeRecord body;
    body.name = "Body";
    body.parentIndex = 0;
    bake::NodeRecord feet;
    feet.name = "Position_Dummy";
    feet.dummy = true;
    feet.parentIndex = 0;
    bake::NodeRecord hands;
    hands.name = "Grab_Dummy";
    hands.dummy = true;
    hands.parentIndex = 0;
    hands.position[1] = -0.4f;
    hands.position[2] = 1.8f;
    // The end pose of a move; at the feet, so a hold search has no direction until a test
    // moves it.
    bake::NodeRecord end;
    end.name = "FinalPosition_Dummy";
    end.dummy = true;
    end.parentIndex = 0;
    record.nodes = {root, body, feet, hands, end};
    collision_test::Soup soup;
    soup.Box(Vector3(-0.4f, -0.4f, 0.0f), Vector3(0.4f, 0.4f, 2.0f));
    bake::LodSetRecord set;
    set.nodeIndex = 1;
    bake::LodLevelRecord level;
    level.mesh.format = 0x01;
    level.mesh.subMeshes = {collision_test::SoupSubMesh(soup, "body")};
    bake::FitBox(&level.mesh);
    set.levels.push_back(level);
    record.lodSets.push_back(set);
    return bake::BuildModel(record);
  }

  // A character standing at the point with the rig body (collision box 0.8 x 0.8 x 2).
  RigCharacter* Spawn(const Vector3& at, int32_t kind = Character::kKindPlain, bool drop = true,
                      Vector3 size = Vector3(0.8f, 0.8f, 2.0f)) {
    auto c = std::make_unique<RigCharacter>();
    c->m_kind = kind;
    EXPECT_TRUE(c->GetModelInstance().LoadModel(1));
    // The dummies' offsets from the root, as the model's first update leaves them.
    if (AnimatedModel* model = c->GetModelInstance().GetModel()) model->UpdateDummyOffsets();
    c->SetGravityDirection(nullptr);
    c->SetGravityStrength(1.0f);
    c->SetProbeHeight(1.0f);
    c->m_collisionSize = size;
    c->Place(at);
    c->Start();
    c->GetMovementController().SetMode(0);
    // Placed as a spawned character is: on the ground below it, when there is one.
    if (drop) c->GetMovementController().DropToGround();
    m_characters.push_back(std::move(c));
    return m_characters.back().get();
  }

  // One height-scaled shadow of unit scale (the body model), allowed to show.
  static void GiveShadows(RigCharacter* c) {
    CharacterShadows& shadows = c->GetShadows();
    shadows.Allocate(1);
    shadows.SetShadow(0, 1, -1, Vector3(1, 1, 1), true, true);
    shadows.m_show = true;
  }
  static bool ShadowShown(RigCharacter* c) { return c->GetShadows().GetInstance(0)->IsVisible(); }

  // A static box of that centre and size; flags as the box's surface kind.
  BoxCollider* Box(const Vector3& centre, const Vector3& size, uint32_t flags = SurfaceFlags::kWalk,
                   const Quaternion& rotation = Quaternion()) {
    auto box = std::make_unique<BoxCollider>(0, flags, centre, rotation, size);
    box->CommitUpdate();
    m_world->AddCollider(box.get());
    m_colliders.push_back(std::move(box));
    return static_cast<BoxCollider*>(m_colliders.back().get());
  }
  // A box that moves: in the dynamic list once the world is built.
  BoxCollider* Platform(const Vector3& centre, const Vector3& size) {
    BoxCollider* box = Box(centre, size);
    box->m_static = 0;
    return box;
  }
  // A walkable ramp rising along +x from (x0, y0..y1, z0) to (x1, y0..y1, z1).
  CollisionMesh* Ramp(float x0, float x1, float y0, float y1, float z0, float z1) {
    collision_test::Soup soup;
    soup.Quad(soup.Vertex(x0, y0, z0), soup.Vertex(x1, y0, z1), soup.Vertex(x1, y1, z1), soup.Vertex(x0, y1, z0));
    auto mesh = collision_test::MakeMesh(soup, "Walk_ramp");
    m_world->AddCollider(mesh.get());
    m_colliders.push_back(std::move(mesh));
    return static_cast<CollisionMesh*>(m_colliders.back().get());
  }
  void Build() { m_world->Build(); }

  // Walks the character with a forward speed along -y (its facing with the identity rotation)
  // for n steps.
  static void Run(RigCharacter* c, int32_t steps) {
    for (int32_t i = 0; i < steps; ++i) {
      c->GetMovementController().Update(kStep);
      c->GetMotionState().m_speedFactor = 1.0f;
    }
  }

  std::string m_bundle;
  std::string m_savedBundle;
  PackArchive m_models;
  CollisionWorld* m_world = nullptr;
  std::vector<std::unique_ptr<Collider>> m_colliders;
  std::vector<std::unique_ptr<RigCharacter>> m_characters;
};

}  // namespace movement_test
