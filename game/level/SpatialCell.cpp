// Visibility cells: the hero test every step and the containment tests behind the cell masks.
#include "game/level/SpatialCell.h"

#include <algorithm>
#include <new>

#include "game/application/GameplayState.h"
#include "game/application/LevelObjectFactory.h"
#include "game/characters/MainCharacter.h"
#include "game/collision/collision/BoxCollider.h"
#include "game/collision/movement/MovementController.h"
#include "game/level/CollisionBlock.h"
#include "game/level/LevelNode.h"
#include "game/level/PlacementBlock.h"
#include "game/level/SpatialCellMgr.h"

namespace {

// Tracks whether the hero is inside a box-shaped cell and answers whether other boxes lie within
// it. Start builds two colliders from the loaded blocks: one fixed in the shape of the cell and
// one scratch box for the containment tests. Update tests the body of the hero or mount against
// the first and reports the result to SpatialCellMgr. The containment tests run a sphere check
// first and then compare world bounds. A cell whose box is almost empty gets no cell collider, and
// both kinds of test then do nothing.
constexpr float kMinSizeSquared = 0.001f;
constexpr float kMinHalfExtent = 0.1f;
constexpr uint32_t kAllSurfaces = 0xFFFF;

}  // namespace

SpatialCell::SpatialCell() = default;
// Takes the cell out of the manager, so that it keeps no pointer to a deleted cell.
SpatialCell::~SpatialCell() { SpatialCellMgr::Remove(this); }

void SpatialCell::RegisterLevelKind() {
  LevelObjectFactory::RegisterKind(kRecordType, [](LevelNode& record, LevelFactoryContext&) -> LevelObject* {
    SpatialCell* cell = new (std::nothrow) SpatialCell();
    if (!cell) return nullptr;
    cell->Load(&record);
    SpatialCellMgr::Add(cell);
    return cell;
  });
}

void SpatialCell::Load(LevelNode* record) {
  LevelObject::Load(record);
  // Both blocks are made even without a record, since Start reads the placement through its
  // pointer.
  m_placement.reset(new PlacementBlock());
  m_box.reset(new CollisionBlock());
  if (record) {
    record->LoadBlock(InternedString("Position"), *m_placement);
    record->LoadBlock(InternedString("Box"), *m_box);
  }
  AttachBlock(m_placement.get());
  AttachBlock(m_box.get());
}

void SpatialCell::Start() {
  LevelObject::Start();
  m_hero = g_hero;
  // The squared length of the size must exceed 0.001, a diagonal of about 0.03.
  if (m_box && m_box->m_size.LengthSquared() > kMinSizeSquared) {
    m_cellCollider.reset(new BoxCollider(0, 0));
    m_cellCollider->SetPosition(m_placement->m_position);
    m_cellCollider->SetRotation(m_placement->m_rotation);
    m_cellCollider->SetSize(m_box->m_size, false);
    m_cellCollider->Build();
    // The bounds are copied once, so moving the placement after Start does not move the cell.
    m_boundsMin = m_cellCollider->m_worldBoxMin;
    m_boundsMax = m_cellCollider->m_worldBoxMax;
  }
  // Built once as a unit box; BoundsFit moves and resizes it for each question.
  m_testCollider.reset(new BoxCollider(0, 1));
  m_testCollider->SetPosition(Vector3());
  m_testCollider->SetRotation(Quaternion());
  m_testCollider->SetSize(Vector3(1.0f, 1.0f, 1.0f), false);
  m_testCollider->Build();
}

void SpatialCell::Update(int32_t) {
  if (!m_enabled || !m_cellCollider) return;
  // Outside a level, or in one without a hero, nobody is in any cell.
  if (!m_hero) return;
  // The mount's body decides while the hero rides.
  const Character* subject = m_hero->GetMount() ? m_hero->GetMount() : m_hero;
  BoxCollider* body = subject->GetMovementController().GetBodyCollider();
  const bool inside = body && m_cellCollider->Intersects(body, nullptr, kAllSurfaces);
  // The manager gets both the new and the previous state, so m_inside may be overwritten only
  // after this call.
  SpatialCellMgr::UpdateCellBit(m_cellIndex, inside, m_inside != 0);
  m_inside = inside ? 1 : 0;
}

void SpatialCell::SetEnabled(bool enabled) {
  LevelObject::SetEnabled(enabled);
  SpatialCellMgr::SetCellDisabled(m_cellIndex, enabled);
  m_inside = enabled ? 0 : 1;
}

// Update must follow the new position and size before the world box is read. The comparison uses
// the cell's axis-aligned bounds, which are larger than the cell itself when it is rotated.
bool SpatialCell::BoundsFit(const Vector3& centre, const Vector3& size) {
  m_testCollider->SetPosition(centre);
  m_testCollider->SetSize(size, false);
  m_testCollider->Update();
  const Vector3& lo = m_testCollider->m_worldBoxMin;
  const Vector3& hi = m_testCollider->m_worldBoxMax;
  return lo.x >= m_boundsMin.x && lo.y >= m_boundsMin.y && lo.z >= m_boundsMin.z && hi.x <= m_boundsMax.x &&
         hi.y <= m_boundsMax.y && hi.z <= m_boundsMax.z;
}

bool SpatialCell::ContainsBox(const Vector3& boxMin, const Vector3& boxMax) {
  if (!m_cellCollider || !m_testCollider || m_cellIndex < 0 || m_cellIndex >= SpatialCellMgr::kMaxCells) return false;
  const Vector3 centre = (boxMin + boxMax) * 0.5f;
  const Vector3 d = boxMax - boxMin;
  // A quarter of the squared diagonal is the squared radius of the sphere round the box: a 2 by 2
  // by 2 box has 12 * 0.25 = 3.
  if (!m_cellCollider->ContainsSphere(centre, d.LengthSquared() * 0.25f, kAllSurfaces)) return false;
  const Vector3 half = d * 0.5f;
  // Each edge must be longer than 0.2, so flat or tiny boxes are never contained.
  if (!(half.x > kMinHalfExtent && half.y > kMinHalfExtent && half.z > kMinHalfExtent)) return false;
  // Half the edge lengths, as the game always did: the box tested is half the size of the one asked.
  return BoundsFit(centre, half);
}

bool SpatialCell::ContainsModelBounds(const Vector3& boxMin, const Vector3& boxMax) {
  if (!m_cellCollider || !m_testCollider || m_cellIndex < 0 || m_cellIndex >= SpatialCellMgr::kMaxCells) return false;
  const Vector3 centre = (boxMin + boxMax) * 0.5f;
  const Vector3 d = boxMax - boxMin;
  // The radius is the longer of the full x and y edges and z is not counted: a 2 by 1 by 5 box
  // uses 2, squared 4.
  const float radius = std::max(d.x, d.y);
  if (!m_cellCollider->ContainsSphere(centre, radius * radius, kAllSurfaces)) return false;
  // Unlike ContainsBox, thin bounds are widened to 0.1 instead of refused, and the full size is
  // tested: 2 by 1 by 0 becomes 2 by 1 by 0.1.
  const Vector3 size(std::max(d.x, kMinHalfExtent), std::max(d.y, kMinHalfExtent), std::max(d.z, kMinHalfExtent));
  return BoundsFit(centre, size);
}
