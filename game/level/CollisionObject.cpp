// Collision objects: reading the geometry, building the collider and moving it.
#include "game/level/CollisionObject.h"

#include <new>

#include "core/InternedString.h"
#include "core/Stream.h"
#include "game/application/LevelObjectFactory.h"
#include "game/application/MathHelpers.h"
#include "game/application/SaveStream.h"
#include "game/collision/collision/BoxCollider.h"
#include "game/collision/collision/CollisionMesh.h"
#include "game/collision/collision/CollisionWorld.h"
#include "game/level/CollisionBlock.h"
#include "game/level/LevelNode.h"
#include "game/level/PlacementBlock.h"
#include "game/level/PlacementStep.h"
#include "scene/ModelCache.h"
#include "scene/StaticModel.h"
#include "scene/SubMesh.h"

// Turns a level record into a collider and keeps the two in step. Load reads the placement, shape
// and materials, and Start builds a mesh or box from them and hands it to Register, which adds it
// to the collision world. From then on Update steps the placement and passes its changes on to the
// collider. An object the device does not support keeps its data but has no collider, and the
// methods that move or switch it return early.
CollisionObject::CollisionObject() = default;

CollisionObject::~CollisionObject() {
  if (m_collider) {
    // The world holds a plain pointer to the collider, so it has to be taken out before m_collider
    // frees it.
    if (CollisionWorld* world = CollisionWorld::Peek()) world->RemoveCollider(m_collider.get());
  }
}

void CollisionObject::RegisterLevelKind() {
  LevelObjectFactory::RegisterKind(kRecordType, [](LevelNode& record, LevelFactoryContext&) -> LevelObject* {
    CollisionObject* object = new (std::nothrow) CollisionObject();
    if (object) object->Load(&record);
    return object;
  });
}

void CollisionObject::Load(LevelNode* record) {
  LevelObject::Load(record);
  m_placement.reset(new PlacementBlock());
  m_block.reset(new CollisionBlock());
  if (record) {
    record->LoadBlock(InternedString("Position"), *m_placement);
    m_block->Load(*record);
    // The type just read from the object's own record decides which embedded block is loaded over
    // it. Any other type loads neither, and Start then builds no collider.
    if (m_block->m_collisionType == CollisionBlock::kMesh) {
      record->LoadBlock(InternedString("CollisionData2"), *m_block);
    } else if (m_block->m_collisionType == CollisionBlock::kBox) {
      record->LoadBlock(InternedString("CollisionData1"), *m_block);
    }
  }
  AttachBlock(m_placement.get());
  AttachBlock(m_block.get());
  // Level files carry the key; a missing one counts as set.
  bool useDefaults = true;
  int32_t minDevice = 0;
  if (record) {
    record->GetPropertyBool(InternedString("UseDefaultGPMaterials"), useDefaults);
    // The list exists only when the defaults are switched off; otherwise m_gameMaterials stays
    // null, and Register passes that null on.
    if (!useDefaults) {
      m_gameMaterials.reset(new IdList());
      m_gameMaterials->header = -1;
      record->GetIdList(InternedString("GPMatAssignment"), *m_gameMaterials);
    }
    record->GetPropertyInt(InternedString("minDevice"), minDevice);
  }
  m_supported = IsSupportedOnDevice(minDevice);
}

void CollisionObject::Register(Collider* collider, const Vector3& size) {
  // Takes ownership, so the collider must come from new. Owner, materials, transform and size are
  // all set before Build, and the collider joins the world only once it is built.
  m_collider.reset(collider);
  collider->m_owner = this;
  collider->SetGameMaterials(m_gameMaterials.get());
  collider->SetPosition(m_placement->m_position);
  collider->SetRotation(m_placement->m_rotation);
  collider->SetSize(size, false);
  collider->Build();
  if (CollisionWorld* world = CollisionWorld::GetInstance()) world->AddCollider(collider);
}

void CollisionObject::Start() {
  if (!m_supported) {
    // Calls the base class directly, because this class's own SetEnabled returns at once for an
    // unsupported object and would leave it enabled.
    LevelObject::SetEnabled(false);
    return;
  }
  LevelObject::Start();
  const Vector3& scale = m_placement->m_scale;
  // Model ids count from 1 here; the block's default of 0 builds nothing.
  if (m_block->m_collisionType == CollisionBlock::kMesh && m_block->m_modelId >= 1) {
    // The mesh is built from the model's geometry on the CPU, which devices that drop it after
    // upload must keep for this load.
    SubMesh::KeepSourceData = 1;
    StaticModel* model = ModelCache::LoadByIndex(m_block->m_modelId);
    // Reset straight after the load and before the null check, so a failed load does not leave the
    // flag set for later models.
    SubMesh::KeepSourceData = 0;
    if (!model) return;
    CollisionMesh* mesh = new (std::nothrow) CollisionMesh(m_block->m_surfaceFlags, model);
    if (mesh) Register(mesh, scale);
    // Gives back the reference from LoadByIndex, also when the mesh could not be allocated.
    ModelCache::Release(model, false);
  } else if (m_block->m_collisionType == CollisionBlock::kBox &&
             m_block->m_size.LengthSquared() > kMinBoxSizeSquared) {
    // The minimum was tested on the unscaled size: 0.001 squared is a length of about 0.032. The
    // scale is applied per axis afterwards, so a size of (2, 1, 4) with a scale of (2, 2, 0.5)
    // gives a box of (4, 2, 2).
    const Vector3& s = m_block->m_size;
    BoxCollider* box = new (std::nothrow) BoxCollider(0, m_block->m_surfaceFlags);
    if (box) Register(box, Vector3(s.x * scale.x, s.y * scale.y, s.z * scale.z));
  }
}

void CollisionObject::SetEnabled(bool enabled) {
  if (!m_supported) return;
  LevelObject::SetEnabled(enabled);
  // The object's own flag has already changed by now; the collider is touched only if it exists
  // and its state really differs.
  if (!m_collider || (m_collider->m_active != 0) == enabled) return;
  m_collider->m_active = enabled ? 1 : 0;
  // Called for static colliders too: queries that remember answers must hear of the switch.
  m_collider->UpdateWorldMembership();
}

void CollisionObject::Update(int32_t dtMs) {
  if (!m_supported) return;
  const PlacementStepResult step = StepPlacement(*m_placement, dtMs);
  if (step.moved) SetPosition(m_placement->m_position);
  if (step.turned) SetRotation(m_placement->m_rotation);
  // Comes after the moves above, so a collider they leave dirty is brought up to date in the same
  // step.
  if (m_collider && m_collider->m_dirty) m_collider->Update();
}

void CollisionObject::SetPosition(const Vector3& position) {
  if (!m_supported || !m_collider) return;
  m_collider->SetPosition(position);
  m_collider->RemoveFromStaticTree();
}

void CollisionObject::SetRotation(const Quaternion& rotation) {
  if (!m_supported || !m_collider) return;
  m_collider->SetRotation(rotation);
  m_collider->RemoveFromStaticTree();
}

Vector3 CollisionObject::GetColliderPosition() const {
  return m_supported && m_collider ? m_collider->m_position : Vector3();
}

Quaternion CollisionObject::GetRotation() const {
  return m_supported && m_collider ? m_collider->m_rotation : Quaternion();
}

LevelObject* CollisionObject::GetParent() const { return m_placement ? m_placement->m_parent : nullptr; }

bool CollisionObject::SaveState(Stream& out) {
  bool ok = LevelObject::SaveState(out);
  const Vector3 p = GetColliderPosition();
  const Quaternion q = GetRotation();
  // The write stands before "&& ok", so all seven values are attempted even after a failure.
  // LoadState reads them in this same order: position x, y, z, then rotation x, y, z, w.
  for (float v : {p.x, p.y, p.z, q.x, q.y, q.z, q.w}) ok = WriteF32(out, v) && ok;
  return ok;
}

bool CollisionObject::LoadState(Stream& in) {
  if (!LevelObject::LoadState(in)) return false;
  float p[3] = {0.0f, 0.0f, 0.0f};
  float q[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  bool ok = true;
  for (float& v : p) ok = ok && ReadF32(in, v);
  for (float& v : q) ok = ok && ReadF32(in, v);
  // Nothing of the transform is applied unless all seven values were read; the base class state
  // has been loaded by then.
  if (!ok) return false;
  // Runs even when the loaded transform equals the present one, so a collider takes the way of a
  // moved one after loading.
  SetPosition(Vector3(p[0], p[1], p[2]));
  SetRotation(Quaternion(q[0], q[1], q[2], q[3]));
  if (m_placement) {
    // The placement gets the same transform, so that the next Update steps on from the loaded
    // position and not from the old one.
    m_placement->m_position = Vector3(p[0], p[1], p[2]);
    m_placement->m_rotation = Quaternion(q[0], q[1], q[2], q[3]);
  }
  return true;
}
