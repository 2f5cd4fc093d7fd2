// The level's object groups: loading, resolving and lookup.
#include "game/level/ObjectGroups.h"

#include "core/Platform.h"
#include "game/application/LevelLists.h"
#include "game/level/LevelDataFile.h"

namespace {
struct Group {
  InternedString name;
  std::vector<uint16_t> ids;
  std::vector<LevelObject*> members;
};
std::vector<Group> s_groups;
const std::vector<LevelObject*> kNoMembers;
}  // namespace

namespace ObjectGroups {

void Load(const LevelDataFile& file) {
  s_groups.clear();
  for (const LevelGroup& group : file.GetGroups()) s_groups.push_back({group.name, group.members, {}});
}

void ResolveMembers() {
  for (Group& group : s_groups) {
    group.members.clear();
    int32_t missing = 0;
    for (uint16_t id : group.ids) {
      if (LevelObject* object = GetLevelObjectById(id)) group.members.push_back(object);
      else ++missing;
    }
    if (missing) Log("object groups: %d member(s) of \"%s\" name no object", missing, group.name.c_str());
  }
}

void Destroy() { s_groups.clear(); }

int32_t GetCount() { return static_cast<int32_t>(s_groups.size()); }

int32_t Find(const InternedString& name) {
  for (size_t i = 0; i < s_groups.size(); ++i) {
    if (s_groups[i].name == name) return static_cast<int32_t>(i);
  }
  return -1;
}

const std::vector<LevelObject*>& GetMembers(int32_t group) {
  if (group < 0 || group >= GetCount()) return kNoMembers;
  return s_groups[static_cast<size_t>(group)].members;
}

}  // namespace ObjectGroups
