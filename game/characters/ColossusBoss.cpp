// The Colossus: its record keys, the volley order and the label cycle driven by animation ends.
#include "game/characters/ColossusBoss.h"

#include "core/InternedString.h"
#include "core/Platform.h"
#include "game/application/GameplayState.h"
#include "game/application/LevelLists.h"
#include "game/characters/CharacterStateMachine.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/Projectile.h"
#include "game/level/Path.h"
#include "game/level/PathCurve.h"
#include "game/level/PlacementBlock.h"

// Cycles a boss through its state labels and fires its volleys, one weapon fire for each ordered
// cell. LoadWithLibrary reads the weapon records and the path id; Start must follow it, as it
// builds the weapon sets and turns the id into a curve. StartFire then stores the cells and enters
// a label. Update moves on as the animations end, launches the whole volley within one step of the
// firing label and sends the projectiles along the shared path, offset by their lanes.
ColossusBoss::~ColossusBoss() {
  // The weapons hang on this boss's model: take them off while it still exists.
  m_weaponSets.AllocSets(0);
}

void ColossusBoss::LoadWithLibrary(LevelNode* record, StateMachineLibrary* library) {
  Boss::LoadWithLibrary(record, library);
  m_path = nullptr;
  if (!record) return;
  static const InternedString kWeapons("CollossusWeapons"), kPath("CollossusPPath"), kPathPos("CollossusPPathPos"),
      kPathBw("CollossusPPathBw");
  record->GetNodeList(kWeapons, m_weaponRecords);
  record->GetPropertyInt(kPath, m_pathId);
  record->GetPropertyFloat(kPathPos, m_pathStart);
  record->GetPropertyBool(kPathBw, m_pathBackwards);
}

void ColossusBoss::Start() {
  Boss::Start();
  m_weaponSets.Build(this, m_weaponRecords, m_library);
  m_weaponSets.SwitchSet(0, true);
  for (int32_t& cell : m_cells) cell = 0;
  m_cellIndex = -1;
  m_cellsLeft = 0;
  m_path = nullptr;
  LevelObject* object = GetLevelObjectById(m_pathId);
  // The class id is tested before the cast because the id in the record can name an object of
  // another type.
  if (object && object->GetClassId() == Path::kRecordType) {
    Path* path = static_cast<Path*>(object);
    path->Start();
    m_path = path->GetCurve();
    if (m_path) m_path->BuildLengths();
  }
  if (!m_path) Log("colossus %d: \"CollossusPPath\" %d names no path with waypoints; volleys fly unsteered", GetId(), m_pathId);
  EnterLabel(kIdle);
}

void ColossusBoss::StartFire(const int32_t (&cells)[kCells], bool recover) {
  for (int32_t i = 0; i < kCells; ++i) m_cells[i] = cells[i];
  m_recoverAfter = recover;
  m_cellIndex = -1;
  // Counts the leading valid cells: {5, 1, 9, 0, 3, ...} gives 3, and the 3 after the 0 is
  // ignored. The bound is tested first, so nine valid cells never lead to a read of m_cells[9].
  m_cellsLeft = 0;
  while (m_cellsLeft < kCells && m_cells[m_cellsLeft] >= 1 && m_cells[m_cellsLeft] <= kCells) ++m_cellsLeft;
  if (m_cellsLeft == 0) return;
  // Only a holding boss fires directly; an order given in the middle of firing goes back to the
  // wind-up with the new cells.
  EnterLabel(m_stateLabel == kHolding ? kFiring : kWindUp);
}

ColossusBoss* ColossusBoss::FromObject(LevelObject* object) {
  // Every object of the boss record type is a Boss (the invulnerable one counts as an NPC).
  if (!object || object->GetClassId() != kRecordType) return nullptr;
  Boss* boss = static_cast<Boss*>(object);
  return boss->GetBossType() == kColossus ? static_cast<ColossusBoss*>(boss) : nullptr;
}

// Returns the centre of a cell, counted row by row from 1. With a = 30 and b = 15 the lanes lie 20
// apart in x and 10 in z: cell 1 gives (-20, 0, 10), cell 5 the middle and cell 6 (20, 0, 0).
Vector3 ColossusBoss::LaneOffset(int32_t cell, float a, float b) {
  const int32_t column = (cell - 1) % 3;
  const int32_t row = (cell - 1) / 3;
  return Vector3(-2.0f * a / 3.0f + static_cast<float>(column) * 2.0f * a / 3.0f, 0.0f,
                 2.0f * b / 3.0f - static_cast<float>(row) * 2.0f * b / 3.0f);
}

Vector3 ColossusBoss::HeroLaneOffset(int32_t cell) const {
  if (!g_hero) return Vector3();
  // The flight parameters are stored on the mount's placement while the hero rides one.
  Character* flyer = g_hero->GetMount() ? g_hero->GetMount() : g_hero;
  const PlacementBlock* placement = flyer->GetPlacement();
  if (!placement) return Vector3();
  const Vector3& limits = placement->m_offsetLimits;
  if (limits.x == 0.0f && limits.y == 0.0f && limits.z == 0.0f) return Vector3();
  return LaneOffset(cell, limits.x, limits.z);
}

bool ColossusBoss::FireWeapons() {
  const CharacterState* state = GetStateMachine()->GetState(-1);
  Character* hero = g_hero;
  const Vector3 aim = hero ? hero->GetTargetPoint() : Vector3();
  return m_weaponSets.UpdateAttacks(state, hero, aim);
}

void ColossusBoss::EnterLabel(int32_t label) {
  m_stateLabel = label;
  SetStateByLabel(label, kStateLabelTable);
}

void ColossusBoss::Update(int32_t dtMs) {
  ForgetReleasedHitBits();
  HandleStateFlags();
  Boss::Update(dtMs);
  const bool ended = m_model.IsAnimationFinished();
  int32_t next = m_stateLabel;
  switch (m_stateLabel) {
    case kRecovering:
      if (ended) next = kIdle;
      break;
    case kWindUp:
      if (ended) next = kFiring;
      break;
    case kFiring:
      // The first fire that acts opens the volley; until then no cell is used up. With three
      // cells, this call fires for the first and the loop fires twice more, each time after the
      // previous projectile got its path, because m_lastProjectile is replaced by the next launch.
      if (m_cellsLeft >= 1 && FireWeapons()) {
        while (m_cellsLeft >= 1) {
          ++m_cellIndex;
          --m_cellsLeft;
          // A fire that launched nothing leaves the last projectile to be re-pathed.
          Projectile* projectile = static_cast<Projectile*>(m_lastProjectile);
          if (projectile && m_path)
            projectile->SetPath(m_path, HeroLaneOffset(m_cells[m_cellIndex]), m_pathStart, m_pathBackwards);
          if (m_cellsLeft >= 1) FireWeapons();
        }
      }
      if (ended) next = m_recoverAfter ? kRecovering : kHolding;
      break;
    default:
      break;
  }
  // One step changes the label at most once. Idle and holding have no case above, so only
  // StartFire leads out of them.
  if (next != m_stateLabel) EnterLabel(next);
}
