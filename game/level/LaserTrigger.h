// LaserTrigger (record type 141): a spherical target that laser turrets hit. A trigger hit in a
// step fires its "OnInteract" once and fires again only after a step without a hit. Every laser
// trigger of the level sits in one static list that the level update clears and updates.
// Not here yet: placements that follow objects, nodes or paths (the sphere stays where the
// record puts it).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "game/level/LevelObject.h"

class Character;
class ScriptHost;
class ScriptInstance;

class LaserTrigger : public LevelObject {
 public:
  static constexpr int32_t kRecordType = 141;

  explicit LaserTrigger(ScriptHost* host);
  ~LaserTrigger() override;

  // "Enabled", the centre from the "Position" record, the box size from "CollisionData", the
  // event scripts; appends the trigger to the list.
  void Load(LevelNode* record) override;
  // The squared radius (half the box's diagonal, squared); binds the event functions.
  void Start() override;
  void GetPosition(float (&out)[3]) const override;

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
  float m_centre[3] = {0.0f, 0.0f, 0.0f};
  float m_size[3] = {0.0f, 0.0f, 0.0f};
  int32_t m_latch = 0;
  uint8_t m_hitMark = 0;
  float m_squaredRadius = 0.0f;

  static inline std::vector<LaserTrigger*> s_list;  // not owned
};
