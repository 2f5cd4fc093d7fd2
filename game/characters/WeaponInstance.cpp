// A weapon's attachment to its owner and its visibility.
#include "game/characters/WeaponInstance.h"

void WeaponInstance::Init(int32_t weaponId, int32_t dummy, int32_t hideDummy) {
  m_weaponId = weaponId;
  m_dummy = dummy;
  m_hideDummy = hideDummy;
  m_hidden = false;
  m_owner = nullptr;
  m_modelAttached = m_modelVisible = false;
  m_hideModelAttached = m_hideModelVisible = false;
}

void WeaponInstance::AttachToOwner(Character* owner, int32_t dummyGroup) {
  if (!owner || dummyGroup < 0) return;
  m_modelAttached = true;
  m_modelVisible = true;
  m_owner = owner;
}

void WeaponInstance::Detach(Character* owner) {
  if (!owner) return;
  m_modelAttached = false;
  m_modelVisible = false;
  m_hideModelAttached = false;
  m_hideModelVisible = false;
  m_owner = nullptr;
}

void WeaponInstance::Hide(Character* owner, bool ownerVisible) {
  m_hidden = true;
  Detach(owner);
  if (owner && m_hideDummy >= 0) {
    m_hideModelAttached = true;
    m_hideModelVisible = ownerVisible;
  }
  m_modelVisible = false;
}

void WeaponInstance::Show(Character* owner) {
  m_hidden = false;
  m_hideModelAttached = false;
  m_hideModelVisible = false;
  if (m_dummy >= 0) AttachToOwner(owner, m_dummy);
}

void WeaponInstance::SetVisible(bool visible) {
  if (m_hidden)
    m_hideModelVisible = visible && m_hideModelAttached;
  else
    m_modelVisible = visible;
}
