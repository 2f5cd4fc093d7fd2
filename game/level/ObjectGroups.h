// ObjectGroups: the level's named groups of objects, one ObjectGroup per record of the level
// file's group table, in table order; level scripts name a group by that position. Load makes
// the groups with every member still null; ResolveMembers, once all objects are started, turns
// member ids into objects (null for an id that names none, skipped by every group operation).
// The current visibility group is the one the script last showed alone (-1 none).
#pragma once
#include <cstdint>
#include <vector>

#include "core/InternedString.h"

class LevelDataFile;
class LevelObject;
struct LevelGroup;

class ObjectGroup {
 public:
  explicit ObjectGroup(const LevelGroup* record);

  // Member i becomes the object of the record's id i (null when none).
  void ResolveMembers();
  // False as soon as one member is an NPC that is not dead; true otherwise, also without NPCs.
  bool AreAllNpcsDead() const;
  // Shows or hides every member that has a model (a light switches its light with it).
  void SetVisible(bool visible);
  // Switches drawing on for every member that has a model.
  void EnableDrawing();

  InternedString GetName() const;
  const LevelGroup* GetRecord() const { return m_record; }
  const std::vector<LevelObject*>& GetMembers() const { return m_members; }

 private:
  const LevelGroup* m_record = nullptr;  // belongs to the level's data file
  std::vector<LevelObject*> m_members;   // not owned
};

class ObjectGroups {
 public:
  // The registry, created empty on first use; null when out of memory.
  static ObjectGroups* Get();
  static ObjectGroups* Peek() { return s_instance; }
  // One group per group record, in order, each with null members (replaces earlier groups).
  static void Load(const LevelDataFile& file);
  // Clears the current visibility group and resolves every group's members.
  static void ResolveMembers();
  // Deletes every group and the registry.
  static void Destroy();
  // Number of groups; 0 without a registry.
  static int32_t GetCount();

  ~ObjectGroups();
  ObjectGroups(const ObjectGroups&) = delete;
  ObjectGroups& operator=(const ObjectGroups&) = delete;

  // The group at that position; null outside the array.
  ObjectGroup* GetGroup(int32_t index) const;
  // Position of the first group with that name; -1 when none.
  int32_t Find(const InternedString& name) const;
  // The last position that holds the group becomes the current visibility group; a group not in
  // the array leaves the index as it was.
  void SetCurrent(const ObjectGroup* group);
  int32_t GetCurrent() const { return m_current; }

 private:
  ObjectGroups() = default;
  void Clear();

  std::vector<ObjectGroup*> m_groups;  // owned
  int32_t m_current = -1;
  static inline ObjectGroups* s_instance = nullptr;
};
