// The level lists that many subsystems walk, and the two lookups that serve the whole game.
// LevelObjectList: every level object the factory created, in record order without gaps; it owns
// them and its positions are the object indices of script references and checkpoints.
// ActorList (drawable objects) and CharacterList do not own; MaterialDefList is owned through the
// LevelObjectList; WeaponDisplayList and ScriptOwnerList own their objects.
#pragma once
#include <cstdint>
#include <vector>

class LevelObject;

using LevelObjectArray = std::vector<LevelObject*>;

extern LevelObjectArray LevelObjectList;
extern LevelObjectArray ActorList;
extern LevelObjectArray CharacterList;
extern LevelObjectArray MaterialDefList;
extern LevelObjectArray WeaponDisplayList;
extern LevelObjectArray ScriptOwnerList;

// The level object with that id, or null. The id map is built from the LevelObjectList on first
// use (a later object replaces an earlier one of the same id); a miss searches the list and
// remembers what it finds.
LevelObject* GetLevelObjectById(int32_t id);
// The index-th level object of that record type in list order, or null.
LevelObject* GetLevelObjectByType(int32_t recordType, int32_t index);
// Forgets the id and type maps (they are rebuilt on the next lookup).
void ClearLevelLookups();
// Empties every list and the maps without deleting anything.
void ClearLevelLists();
// Deletes the objects the LevelObjectList and the WeaponDisplayList own, then empties every list
// and the maps. The script owners are left to DeleteScriptOwners, which runs after the script
// instance table is gone.
void DeleteLevelObjects();
void DeleteScriptOwners();
