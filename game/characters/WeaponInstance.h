// WeaponInstance: one weapon of a character's weapon set: its definition's models (the weapon and
// its put-away model), their attachment to the owner's dummy groups, the per-state tables the
// set's state graph fills (trail and prop dummies, damage tracks), the precomputed sweep boxes,
// the trails it draws while its owner's trail markers run, its warning material and its timed
// detachment.
#pragma once
#include <cstdint>
#include <vector>

#include "core/Math3D.h"
#include "game/level/ModelInstance.h"

class Character;
class ImpactDef;
class Trail;
class TrailDef;
class WeaponDef;

class WeaponInstance {
 public:
  // The group of "DummyT_" nodes in a weapon model.
  static constexpr int kTrailDummyGroup = 8;

  WeaponInstance() = default;
  // Returns its trails to the pool.
  ~WeaponInstance();
  WeaponInstance(const WeaponInstance&) = delete;
  WeaponInstance& operator=(const WeaponInstance&) = delete;

  // Loads the definition's models (hidden, their idle animation playing); a null definition
  // leaves a harmless weapon without models or attacks.
  void Init(WeaponDef* definition);
  // Init with the definition of that id, and the owner's dummy groups of the weapon and of its
  // put-away model.
  void Init(int32_t weaponId, int32_t dummy, int32_t hideDummy);
  void SetDummies(int32_t dummy, int32_t hideDummy) {
    m_dummy = dummy;
    m_hideDummy = hideDummy;
  }

  // With an owner and a dummy group of 0 or more: hung on it, visible, owner stored.
  void AttachToOwner(Character* owner, int32_t dummyGroup);
  // With an owner: taken off and hidden (the put-away model too), trails returned; no owner.
  void Detach(Character* owner);
  // Put away: detached; the put-away model hangs on its dummy, shown with the owner's model.
  void Hide(Character* owner, bool ownerVisible = true);
  // Taken out again: the put-away model goes, the weapon hangs on its dummy.
  void Show(Character* owner);
  // With a position and a rotation the weapon is taken off and put there; else AttachToOwner.
  void Place(Character* owner, const Vector3* position, const Quaternion* rotation);
  // The put-away model's visibility while put away, the weapon's otherwise.
  void SetVisible(bool visible);
  void AddToRenderList();
  // With the weapon-collision debug switch on, the blade's segment (from the owner's claw dummy
  // for a claw) is drawn in magenta with a small sphere at each end.
  void PrepareRender();
  static void SetDrawCollision(bool on) { s_drawCollision = on ? 1 : 0; }
  static bool IsDrawingCollision() { return s_drawCollision != 0; }
  // Re-attachment after a timed detach, the idle animation, the models, and trails whose marker
  // was not active this step returned.
  void Update(int32_t dtMs);

  // Marker effects.
  void DetachFor(int32_t ms);
  void PlayAnimation(int32_t animation);
  void SetAnimationDuration(int32_t ms);
  void SetWarning(bool on);
  // Adds a ribbon segment between the event's two dummies, taking a trail when it has none.
  void UpdateTrail(int32_t state, int32_t event, TrailDef* definition);
  void SpawnPropEffect(int32_t state, int32_t event, ImpactDef* impact);

  // Per-state tables, filled when the set's state graph binds its weapons.
  void AllocStateTables(int32_t stateCount);
  void AllocPropTables(int32_t stateCount);
  void AllocDamageTracks(int32_t stateCount);
  void SetTrailEventCount(int32_t state, int32_t n);
  void SetPropEventCount(int32_t state, int32_t n);
  void BindTrailDummies(int32_t state, int32_t event, const char* startName, const char* endName);
  void BindPropDummy(int32_t state, int32_t event, const char* name);
  void SetDamageTrack(int32_t state, int32_t track);
  int32_t GetDamageTrack(int32_t state) const;
  int32_t GetTrailDummy(int32_t state, int32_t event, bool end) const;
  int32_t GetPropDummy(int32_t state, int32_t event) const;
  // One trail slot per event of the state with the most trail events.
  void AllocTrailSlots();
  int32_t GetTrailSlotCount() const { return static_cast<int32_t>(m_trails.size()); }
  Trail* GetTrail(int32_t slot) const;

  // Sweeps: the box a weapon's collision dummies cover during a state's damage events.
  void AllocSweeps();
  void AddSweepPoint(int32_t state, const Vector3& point);
  // The radius around the character's origin that holds the whole box.
  void FinishSweep(int32_t state);
  bool HasSweep(int32_t state) const;
  void GetSweepBox(int32_t state, Vector3& min, Vector3& max) const;
  float GetSweepRadius(int32_t state) const;

  WeaponDef* GetDefinition() const { return m_definition; }
  // The definition's id; -1 without a definition.
  int32_t GetWeaponId() const;
  int32_t GetDummy() const { return m_dummy; }
  int32_t GetHideDummy() const { return m_hideDummy; }
  int32_t GetDetachTimer() const { return m_detachTimer; }
  bool IsHidden() const { return m_hidden; }
  bool IsModelVisible() const { return m_modelVisible; }
  bool IsModelAttached() const { return m_modelAttached; }
  bool IsHideModelVisible() const { return m_hideModelVisible; }
  bool IsWarning() const { return m_warning; }
  // Set while the weapon carries a character it struck ("WLINK_").
  void SetCarrying(bool on) { m_carrying = on; }
  bool IsCarrying() const { return m_carrying; }
  Character* GetOwner() const { return m_owner; }
  ModelInstance& GetModel() { return m_model; }
  ModelInstance& GetHideModel() { return m_hideModel; }

 private:
  bool HasModel() const { return m_model.GetModel() != nullptr; }
  bool HasHideModel() const { return m_hasHideModel; }
  void ShowModel(bool visible);
  void ShowHideModel(bool visible);
  void ReleaseTrails();
  // The last "DummyT_" node of that name; -1 when none.
  int32_t FindTrailDummy(const char* name) const;

  struct StateTables {
    std::vector<int32_t> trailStart;
    std::vector<int32_t> trailEnd;
    std::vector<int32_t> prop;
    int32_t damageTrack = -1;
    bool hasSweep = false;
    Vector3 sweepMin;
    Vector3 sweepMax;
    float sweepRadius = 0.0f;
  };

  // What every step and frame reads comes first, ahead of the models' long dummy tables: a
  // crowd's weapons are cache misses, and a step then touches fewer lines of each.
  WeaponDef* m_definition = nullptr;  // not owned
  Character* m_owner = nullptr;  // null while detached
  int32_t m_detachTimer = 0;
  int32_t m_dummy = -1;
  int32_t m_hideDummy = -1;
  bool m_hidden = false;
  bool m_warning = false;
  bool m_carrying = false;
  bool m_modelAttached = false;
  bool m_modelVisible = false;
  bool m_hideModelAttached = false;
  bool m_hideModelVisible = false;
  // Whether m_hideModel holds a model (it is loaded by Init only), so that the steps need not
  // read the second model's line to learn it has none.
  bool m_hasHideModel = false;
  // Whether a trail slot may be held or touched: without, the step's slot walk has nothing to do.
  bool m_trailsBusy = false;
  static uint8_t s_drawCollision;
  ModelInstance m_model;
  std::vector<Trail*> m_trails;  // from the pool, one per trail slot; null when none
  std::vector<uint8_t> m_trailTouched;
  std::vector<StateTables> m_states;
  ModelInstance m_hideModel;
};
