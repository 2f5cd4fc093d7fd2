// ObjectGroups: the level's named groups of objects (the level file's group table), which
// scripts address by name. Load copies the table; ResolveMembers turns member ids into objects
// once every object exists; Destroy forgets everything with the level.
#pragma once
#include <cstdint>
#include <vector>

#include "core/InternedString.h"

class LevelDataFile;
class LevelObject;

namespace ObjectGroups {
void Load(const LevelDataFile& file);
// Member ids without an object are dropped (logged once per group).
void ResolveMembers();
void Destroy();
int32_t GetCount();
// The group's index, or -1.
int32_t Find(const InternedString& name);
// The resolved members of a group; empty for an index out of range or before ResolveMembers.
const std::vector<LevelObject*>& GetMembers(int32_t group);
}  // namespace ObjectGroups
