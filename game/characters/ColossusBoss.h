// ColossusBoss ("BossType" 2): the boss of a flying section. On the level script's order it fires
// up to nine projectiles along its own projectile path, each in one lane of a 3 x 3 grid laid
// over the hero's flight area (cell 1 top left, 5 the centre, 9 bottom right). Its cycle of state
// labels (62 idle, 63 wind-up, 64 holding, 65 firing, 66 recovering) moves on when each
// animation ends; its state machine never steps.
#pragma once
#include <cstdint>

#include "game/characters/Boss.h"
#include "game/level/LevelNode.h"

class PathCurve;

class ColossusBoss : public Boss {
 public:
  static constexpr int32_t kCells = 9;
  static constexpr int32_t kIdle = 62;
  static constexpr int32_t kWindUp = 63;
  static constexpr int32_t kHolding = 64;
  static constexpr int32_t kFiring = 65;
  static constexpr int32_t kRecovering = 66;

  ColossusBoss() = default;
  ~ColossusBoss() override;

  // The boss keys, then "CollossusWeapons", "CollossusPPath", "CollossusPPathPos" and
  // "CollossusPPathBw".
  void LoadWithLibrary(LevelNode* record, StateMachineLibrary* library) override;
  // The boss start; weapon sets from "CollossusWeapons" with set 0 taken up; the path object
  // started and its curve's lengths built (no path: the volleys keep their projectiles' own
  // flight); label 62.
  void Start() override;
  // Hit bits, state flags and the boss step, then the label cycle (see the .cpp).
  void Update(int32_t dtMs) override;
  // A volley of the leading cells that lie in 1..9 (the first other value ends the list); with
  // recover the boss goes back to idle afterwards, else it holds for the next volley, which then
  // skips the wind-up. No valid cell changes nothing.
  void StartFire(const int32_t (&cells)[kCells], bool recover);
  int32_t GetBossType() const override { return kColossus; }

  // The object as the Colossus, or null when it is none.
  static ColossusBoss* FromObject(LevelObject* object);
  // The lane offset of a cell in a flight area of half-width a and half-height b.
  static Vector3 LaneOffset(int32_t cell, float a, float b);

  int32_t GetStateLabel() const { return m_stateLabel; }
  int32_t GetCellIndex() const { return m_cellIndex; }
  int32_t GetCellsLeft() const { return m_cellsLeft; }
  bool GetRecoverAfter() const { return m_recoverAfter; }
  PathCurve* GetPath() const { return m_path; }
  int32_t GetPathId() const { return m_pathId; }
  float GetPathStart() const { return m_pathStart; }
  bool IsPathBackwards() const { return m_pathBackwards; }

 private:
  // The weapon sets' fire for the current state at the hero; true when a weapon acted.
  bool FireWeapons();
  // The offset of a cell in the hero's flight area (set by its flight parameters).
  Vector3 HeroLaneOffset(int32_t cell) const;
  void EnterLabel(int32_t label);

  NodeList m_weaponRecords;
  int32_t m_cells[kCells] = {};
  int32_t m_cellIndex = -1;
  int32_t m_cellsLeft = 0;
  int32_t m_stateLabel = kIdle;
  bool m_recoverAfter = false;
  int32_t m_pathId = -1;
  float m_pathStart = 0.0f;
  bool m_pathBackwards = false;
  PathCurve* m_path = nullptr;  // the path object's; not owned
};
