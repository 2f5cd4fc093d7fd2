// The level lists and their lazily built lookup maps.
#include "game/application/LevelLists.h"

#include <boost/unordered_map.hpp>

#include "game/level/LevelObject.h"

// Holds the global level lists and answers id and type lookups from two maps that are filled on
// the first query. The maps keep bare pointers and do not notice a change to LevelObjectList, so
// code that deletes or replaces its entries has to clear them too. Deleting runs in two steps,
// because the script owners outlive the other objects.
LevelObjectArray LevelObjectList;
LevelObjectArray ActorList;
LevelObjectArray CharacterList;
LevelObjectArray MaterialDefList;
LevelObjectArray WeaponDisplayList;
LevelObjectArray ScriptOwnerList;

namespace {
boost::unordered_map<int32_t, LevelObject*> s_idMap;
boost::unordered_map<int32_t, LevelObjectArray> s_typeMap;
}  // namespace

LevelObject* GetLevelObjectById(int32_t id) {
  if (s_idMap.empty()) {
    for (LevelObject* object : LevelObjectList) {
      if (object) s_idMap[object->GetId()] = object;
    }
  }
  auto found = s_idMap.find(id);
  if (found != s_idMap.end()) return found->second;
  for (LevelObject* object : LevelObjectList) {
    if (object && object->GetId() == id) {
      s_idMap[id] = object;
      return object;
    }
  }
  return nullptr;
}

LevelObject* GetLevelObjectByType(int32_t recordType, int32_t index) {
  if (s_typeMap.empty()) {
    for (LevelObject* object : LevelObjectList) {
      if (object) s_typeMap[object->GetClassId()].push_back(object);
    }
  }
  const LevelObjectArray& objects = s_typeMap[recordType];
  // The cast turns -1 into 4294967295, so this one test refuses negative indices as well as those
  // past the end.
  if (static_cast<uint32_t>(index) >= objects.size()) return nullptr;
  return objects[static_cast<size_t>(index)];
}

void ClearLevelLookups() {
  s_idMap.clear();
  s_typeMap.clear();
}

void ClearLevelLists() {
  LevelObjectList.clear();
  ActorList.clear();
  CharacterList.clear();
  MaterialDefList.clear();
  WeaponDisplayList.clear();
  ScriptOwnerList.clear();
  ClearLevelLookups();
}

void DeleteLevelObjects() {
  for (LevelObject*& object : LevelObjectList) {
    delete object;
    object = nullptr;
  }
  for (LevelObject*& object : WeaponDisplayList) {
    delete object;
    object = nullptr;
  }
  // ClearLevelLists empties ScriptOwnerList too, so its pointers wait in a local array and are
  // swapped back for DeleteScriptOwners.
  LevelObjectArray owners;
  owners.swap(ScriptOwnerList);
  ClearLevelLists();
  owners.swap(ScriptOwnerList);
}

void DeleteScriptOwners() {
  for (LevelObject*& object : ScriptOwnerList) {
    delete object;
    object = nullptr;
  }
  ScriptOwnerList.clear();
}
