// LaserTrigger (record type 141): a spherical target that laser turrets hit. A trigger hit in a
// step fires its "OnInteract" once and fires again only after a step without a hit. Every laser
// trigger of the level sits in one static list that the level update clears and updates. Its
// placement may follow an object, a node or a path and carries the sphere along.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "game/level/CollisionBlock.h"
#include "game/level/PlacementBlock.h"
#include "game/level/SwitchableObject.h"

class Character;
class ScriptHost;
class ScriptInstance;

class LaserTrigger : public SwitchableObject {
 public:
  static constexpr int32_t kRecordType = 141;

  explicit LaserTrigger(ScriptHost* host);
  ~LaserTrigger() override;

  // "Enabled", the centre from the "Position" record, the box size from "CollisionData", the
  // event scripts; appends the trigger to the list.
  void Load(LevelNode* record) override;
  // The placement, the squared radius (half the box's diagonal, squared); binds the event functions.
  void Start() override;
  // Follows the placement while it is bound or runs a path.
  void Update(int32_t dtMs) override;
  void GetPosition(float (&out)[3]) const override;
  LevelObject* GetParent() const override { return m_placement.m_parent; }
  bool HasPlacement() const override { return true; }

  ScriptInstance* GetScript() const { return m_script.get(); }
  bool IsHit() const { return m_hitMark != 0; }
  int32_t GetLatch() const { return m_latch; }
  float GetSquaredRadius() const { return m_squaredRadius; }

  static void RegisterLevelKind();

  // Marks every enabled trigger whose sphere holds the point (a turret's target point).
  static void MarkHit(const float (&point)[3]);
  // Clears every hit mark: at the start of each level step and on a checkpoint restore.
  static void ClearHits();
  // After the objects' updates: a hit trigger whose latch is open fires "OnInteract" and
  // latches; a trigger not hit opens its latch. Disabled triggers keep their state.
  static void UpdateAll();
  static void ClearList();
  static void CompactList();
  // Frees the list's storage (program exit).
  static void FreeList();
  static const std::vector<LaserTrigger*>& GetList() { return s_list; }

 private:
  std::unique_ptr<ScriptInstance> m_script;
  ScriptHost* m_host = nullptr;  // creator context, not owned
  PlacementBlock m_placement;  // its position is the sphere's centre
  CollisionBlock m_box;        // its size gives the radius
  int32_t m_latch = 0;
  uint8_t m_hitMark = 0;
  float m_squaredRadius = 0.0f;

  static inline std::vector<LaserTrigger*> s_list;  // not owned
};
