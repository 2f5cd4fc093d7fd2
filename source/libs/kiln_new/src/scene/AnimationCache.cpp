// The animation tables: by name (owning) and by pack index (a view into the same animations).
#include "scene/AnimationCache.h"

#include <algorithm>
#include <vector>

#include "core/PackArchive.h"
#include "core/Platform.h"
#include "core/Stream.h"
#include "render/NameIndexMap.h"
#include "scene/Animation.h"

namespace {
struct CacheState {
  InternedMap<Animation*> byName;
  std::vector<Animation*> byIndex;
  PackArchive* pack = nullptr;
  int entryReads = 0;
  // Entries of the pack that were refused: never read (nor said) again while the pack stays.
  InternedMap<bool> refused;
};

CacheState& State() {
  static CacheState state;
  return state;
}
}  // namespace

void AnimationCache::SetPack(PackArchive* pack) {
  CacheState& s = State();
  if (s.pack != pack) s.refused.clear();
  s.pack = pack;
}
PackArchive* AnimationCache::GetPack() { return State().pack; }

Animation* AnimationCache::Get(const InternedString& name) {
  CacheState& s = State();
  auto it = s.byName.find(name);
  if (it != s.byName.end()) return it->second;
  if (!s.pack || name.IsNull()) return nullptr;
  if (s.refused.count(name)) return nullptr;
  MemoryStream stream;
  if (s.pack->OpenEntry(name, stream) == 0) return nullptr;
  ++s.entryReads;
  Animation* animation = new Animation;
  const int loaded = animation->Load(stream, InternedString(""));
  s.pack->CloseEntry(stream);
  if (loaded == 0) {
    // An entry that does not fit its own counts would leave a half-read animation behind; it
    // is said once and remembered, so later lookups do not read it again.
    Log("pack %s: animation entry \"%s\" is damaged (shorter than its counts); it is not played",
        s.pack->GetFileName().c_str(), name.c_str());
    delete animation;
    s.refused[name] = true;
    return nullptr;
  }
  animation->SetName(name);
  s.byName[name] = animation;
  return animation;
}

Animation* AnimationCache::GetByIndex(int index) {
  CacheState& s = State();
  if (index < 0) return nullptr;
  if (static_cast<size_t>(index) < s.byIndex.size() && s.byIndex[static_cast<size_t>(index)]) {
    return s.byIndex[static_cast<size_t>(index)];
  }
  if (!s.pack) return nullptr;
  const InternedString name = s.pack->GetEntryName(index);
  if (name.IsNull() || name.length() == 0) return nullptr;
  Animation* animation = Get(name);
  if (static_cast<size_t>(index) >= s.byIndex.size()) s.byIndex.resize(static_cast<size_t>(index) + 1, nullptr);
  s.byIndex[static_cast<size_t>(index)] = animation;
  return animation;
}

void AnimationCache::UnloadKeys() {
  for (auto& entry : State().byName) entry.second->ReleaseKeys();
}

void AnimationCache::Remove(Animation* animation) {
  CacheState& s = State();
  if (animation) {
    // Two pack entries can name one animation, so every slot holding it is cleared, not only
    // the first: a later GetByIndex must never hand out the deleted animation.
    for (auto it = s.byName.begin(); it != s.byName.end();) {
      it = it->second == animation ? s.byName.erase(it) : std::next(it);
    }
    std::replace(s.byIndex.begin(), s.byIndex.end(), animation, static_cast<Animation*>(nullptr));
  }
  delete animation;
}

void AnimationCache::Clear() {
  CacheState& s = State();
  for (auto& entry : s.byName) delete entry.second;
  s.byName.clear();
  std::vector<Animation*>().swap(s.byIndex);
}

size_t AnimationCache::NameCount() { return State().byName.size(); }
size_t AnimationCache::IndexSlotCount() { return State().byIndex.size(); }
int AnimationCache::EntryReadCount() { return State().entryReads; }
