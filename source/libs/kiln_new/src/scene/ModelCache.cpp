// The prototype table, the live instance list and the model pack.
#include "scene/ModelCache.h"

#include <algorithm>
#include <vector>

#include "core/PackArchive.h"
#include "core/Platform.h"
#include "core/Stream.h"
#include "render/NameIndexMap.h"
#include "scene/StaticModel.h"
#include "scene/SubMesh.h"

namespace {
// Hands out model instances copied from one prototype per name, reading the pack only when no
// usable prototype is held. Load looks in the table first, otherwise reads the entry into a new
// prototype and copies that, so callers get a copy and never the prototype itself. Release undoes
// this, and the last instance to go takes the whole table with it. All functions share this one
// state; the pack is only pointed to and is not deleted here.
struct CacheState {
  InternedMap<StaticModel*> prototypes;
  std::vector<StaticModel*> instances;
  PackArchive* pack = nullptr;
  ModelCache::ModelMaker animatedMaker = nullptr;
  int readCount = 0;
};

CacheState& State() {
  static CacheState state;
  return state;
}

void DeletePrototypes() {
  CacheState& s = State();
  for (auto& entry : s.prototypes) delete entry.second;
  s.prototypes.clear();
}

// A null prototype asks for an empty model to load into, any other for a copy. The animated maker
// is called untested, so callers check it first, as Load does.
StaticModel* Make(bool animated, const StaticModel* prototype) {
  if (!animated) return prototype ? new StaticModel(*prototype) : new StaticModel;
  return State().animatedMaker(prototype);
}
}  // namespace

void ModelCache::SetPack(PackArchive* pack) { State().pack = pack; }
PackArchive* ModelCache::GetPack() { return State().pack; }
void ModelCache::SetAnimatedMaker(ModelMaker maker) { State().animatedMaker = maker; }

StaticModel* ModelCache::Load(const InternedString& name, bool animated) {
  CacheState& s = State();
  if (animated && !s.animatedMaker) {
    Log("model '%s': animated models are not available", name.c_str());
    return nullptr;
  }
  auto it = s.prototypes.find(name);
  if (it != s.prototypes.end()) {
    // A caller that reads the geometry on the CPU (a collision mesh of a model also drawn) gets
    // it read again when the cached copy let its CPU copies go after upload; live instances
    // hold their own mesh data and do not need the old prototype.
    if (SubMesh::KeepSourceData && it->second->HasReleasedSourceData()) {
      // Control then falls through to the pack read below, which stores a fresh prototype under
      // the same name.
      delete it->second;
      s.prototypes.erase(it);
    } else {
      StaticModel* instance = Make(animated, it->second);
      s.instances.push_back(instance);
      return instance;
    }
  }
  // Tested only after the table, so cached names are still served when no pack is set.
  if (!s.pack || name.IsNull()) return nullptr;
  MemoryStream stream;
  if (s.pack->OpenEntry(name, stream) == 0) return nullptr;
  // Counts entries opened, including those whose load then fails.
  ++s.readCount;
  StaticModel* prototype = Make(animated, nullptr);
  if (prototype->Load(stream, name) < 0) {
    Log("pack %s: model entry \"%s\" is damaged (shorter than its counts); it is not shown",
        s.pack->GetFileName().c_str(), name.c_str());
    delete prototype;
    s.pack->CloseEntry(stream);
    return nullptr;
  }
  // Stored only after a full read, so a damaged entry leaves nothing in the table and the next
  // request tries the pack again.
  s.prototypes[name] = prototype;
  StaticModel* instance = Make(animated, prototype);
  instance->SetName(name);
  s.pack->CloseEntry(stream);
  s.instances.push_back(instance);
  return instance;
}

StaticModel* ModelCache::LoadByIndex(int index, bool animated) {
  PackArchive* pack = State().pack;
  if (!pack) return nullptr;
  InternedString name = pack->GetEntryName(index);
  // An empty name names nothing either (the pack writer gives unnamed entries "").
  if (name.IsNull() || name.length() == 0) return nullptr;
  return Load(name, animated);
}

void ModelCache::Release(StaticModel* instance, bool dropPrototype) {
  if (!instance) return;
  CacheState& s = State();
  if (dropPrototype) {
    // Found by the instance's name, so this must come before the instance is deleted.
    auto it = s.prototypes.find(instance->GetName());
    if (it != s.prototypes.end()) {
      StaticModel* prototype = it->second;
      s.prototypes.erase(it);
      delete prototype;
    }
  }
  auto at = std::find(s.instances.begin(), s.instances.end(), instance);
  if (at != s.instances.end()) s.instances.erase(at);
  // Happens even when dropPrototype is false. The prototypes go before the instance itself, so a
  // model's destructor must not reach into its prototype.
  if (s.instances.empty()) DeletePrototypes();
  delete instance;
}

// Touches the prototypes only, not the live instances, and answers how many there were.
int ModelCache::ReleaseMaterials() {
  int count = 0;
  for (auto& entry : State().prototypes) {
    entry.second->ReleaseMaterials();
    ++count;
  }
  return count;
}

void ModelCache::Clear() {
  CacheState& s = State();
  DeletePrototypes();
  for (StaticModel*& instance : s.instances) {
    delete instance;
    instance = nullptr;
  }
  std::vector<StaticModel*>().swap(s.instances);
}

// Forgets the models without deleting them, unlike Clear. The animated maker and the read count
// keep their values.
void ModelCache::Reset() {
  CacheState& s = State();
  s.pack = nullptr;
  s.prototypes.clear();
  std::vector<StaticModel*>().swap(s.instances);
}

size_t ModelCache::PrototypeCount() { return State().prototypes.size(); }
size_t ModelCache::InstanceCount() { return State().instances.size(); }
// Looks in the table only and never reads the pack; null means the name is not cached now.
StaticModel* ModelCache::FindPrototype(const InternedString& name) {
  auto it = State().prototypes.find(name);
  return it != State().prototypes.end() ? it->second : nullptr;
}
int ModelCache::PrototypeReadCount() { return State().readCount; }
