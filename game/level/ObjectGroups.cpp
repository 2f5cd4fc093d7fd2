// The level's object groups: building, resolving and the operations scripts use on them.
#include "game/level/ObjectGroups.h"

#include <new>

#include "core/Platform.h"
#include "game/application/LevelLists.h"
#include "game/characters/Character.h"
#include "game/level/LevelDataFile.h"
#include "game/level/ModelObject.h"

namespace {
// Builds the level's object groups in two passes, since the file lists members by id and the
// objects have to exist before ids can be looked up. Load creates the groups from the file's
// records, ResolveMembers fills in the pointers, and the group operations then walk those pointers
// and pass over null ones. The registry owns the groups, but neither their records nor their
// members.
constexpr int32_t kNpcType = 88;
}  // namespace

ObjectGroup::ObjectGroup(const LevelGroup* record) : m_record(record) {
  // Sized at once, so the member list has the record's length even before it is resolved.
  if (record) m_members.assign(record->members.size(), nullptr);
}

InternedString ObjectGroup::GetName() const { return m_record ? m_record->name : InternedString(); }

void ObjectGroup::ResolveMembers() {
  if (!m_record) return;
  // Starts again from nulls, so a repeated call leaves no pointer from an earlier pass.
  m_members.assign(m_record->members.size(), nullptr);
  int32_t missing = 0;
  for (size_t i = 0; i < m_record->members.size(); ++i) {
    m_members[i] = GetLevelObjectById(m_record->members[i]);
    if (!m_members[i]) ++missing;
  }
  if (missing) Log("object groups: %d member(s) of \"%s\" name no object", missing, m_record->name.c_str());
}

bool ObjectGroup::AreAllNpcsDead() const {
  for (LevelObject* member : m_members) {
    // The class id is checked before the cast, because m_dead belongs to Character and members can
    // be of other kinds.
    if (member && member->GetClassId() == kNpcType && !static_cast<Character*>(member)->m_dead) return false;
  }
  return true;
}

void ObjectGroup::SetVisible(bool visible) {
  for (LevelObject* member : m_members) {
    // Lights, props and sound emitters answer through their model instance's hooks.
    if (member && member->HasModel()) static_cast<ModelObject*>(member)->GetModelInstance().SetVisible(visible);
  }
}

void ObjectGroup::EnableDrawing() {
  for (LevelObject* member : m_members) {
    // HasModel serves as the test that the member really is a ModelObject, which the cast needs.
    if (member && member->HasModel()) static_cast<ModelObject*>(member)->GetModelInstance().SetDrawEnabled(true);
  }
}

ObjectGroups* ObjectGroups::Get() {
  if (!s_instance) {
    s_instance = new (std::nothrow) ObjectGroups();
    if (!s_instance) Log("object groups: out of memory");
  }
  return s_instance;
}

// Clear deletes the groups, so Destroy only has to delete the registry.
ObjectGroups::~ObjectGroups() { Clear(); }

void ObjectGroups::Clear() {
  for (ObjectGroup* group : m_groups) delete group;
  m_groups.clear();
  m_current = -1;
}

void ObjectGroups::Load(const LevelDataFile& file) {
  ObjectGroups* groups = Get();
  if (!groups) return;
  groups->Clear();
  for (const LevelGroup& record : file.GetGroups()) {
    // The group keeps the record's address, so the file's group list must stay in place for as
    // long as the group is used.
    ObjectGroup* group = new (std::nothrow) ObjectGroup(&record);
    if (!group) {
      Log("object groups: out of memory for group \"%s\"", record.name.c_str());
      continue;
    }
    groups->m_groups.push_back(group);
  }
}

void ObjectGroups::ResolveMembers() {
  ObjectGroups* groups = Peek();
  if (!groups) return;
  groups->m_current = -1;
  for (ObjectGroup* group : groups->m_groups) group->ResolveMembers();
}

void ObjectGroups::Destroy() {
  delete s_instance;
  s_instance = nullptr;
}

int32_t ObjectGroups::GetCount() { return s_instance ? static_cast<int32_t>(s_instance->m_groups.size()) : 0; }

ObjectGroup* ObjectGroups::GetGroup(int32_t index) const {
  if (index < 0 || index >= static_cast<int32_t>(m_groups.size())) return nullptr;
  return m_groups[static_cast<size_t>(index)];
}

int32_t ObjectGroups::Find(const InternedString& name) const {
  for (size_t i = 0; i < m_groups.size(); ++i) {
    if (m_groups[i]->GetName() == name) return static_cast<int32_t>(i);
  }
  return -1;
}

void ObjectGroups::SetCurrent(const ObjectGroup* group) {
  for (size_t i = 0; i < m_groups.size(); ++i) {
    if (m_groups[i] == group) m_current = static_cast<int32_t>(i);
  }
}
