// WeaponInstance: one weapon of a character's weapon set: the dummy group of the owner it hangs
// on, the one its put-away model hangs on, whether it is put away, and its owner while attached.
// This holds the attachment and visibility switches the weapon sets drive. Not here yet: the
// weapon definition's models and materials, the per-state tables, trails, sweeps and timed
// detachment (the model's switches are kept here until the model exists).
#pragma once
#include <cstdint>

class Character;

class WeaponInstance {
 public:
  // The weapon of that definition id; nothing attached.
  void Init(int32_t weaponId, int32_t dummy, int32_t hideDummy);
  // With an owner and a dummy group of 0 or more: hung on it, visible, owner stored.
  void AttachToOwner(Character* owner, int32_t dummyGroup);
  // With an owner: taken off and hidden (the put-away model too); no owner.
  void Detach(Character* owner);
  // Put away: detached; the put-away model hangs on its dummy, shown with the owner's model.
  void Hide(Character* owner, bool ownerVisible = true);
  // Taken out again: the put-away model goes, the weapon hangs on its dummy.
  void Show(Character* owner);
  // The put-away model's visibility while put away, the weapon's otherwise.
  void SetVisible(bool visible);

  int32_t GetWeaponId() const { return m_weaponId; }
  int32_t GetDummy() const { return m_dummy; }
  int32_t GetHideDummy() const { return m_hideDummy; }
  bool IsHidden() const { return m_hidden; }
  bool IsModelVisible() const { return m_modelVisible; }
  bool IsModelAttached() const { return m_modelAttached; }
  bool IsHideModelVisible() const { return m_hideModelVisible; }
  Character* GetOwner() const { return m_owner; }

 private:
  int32_t m_weaponId = -1;
  int32_t m_dummy = -1;
  int32_t m_hideDummy = -1;
  bool m_hidden = false;
  Character* m_owner = nullptr;  // null while detached
  bool m_modelAttached = false;
  bool m_modelVisible = false;
  bool m_hideModelAttached = false;
  bool m_hideModelVisible = false;
};
