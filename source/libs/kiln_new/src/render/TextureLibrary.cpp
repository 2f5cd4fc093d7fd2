// The texture library's entries, loading from the pack and purging.
#include "render/TextureLibrary.h"

#include "core/PackArchive.h"
#include "core/Platform.h"
#include "core/Stream.h"
#include "render/NameIndexMap.h"
#include "render/RenderDriver.h"
#include "render/Texture.h"

namespace {

// Keeps one process-wide table of textures by name, filled on demand from the texture pack. Get
// answers from the table first and otherwise loads, stamps and registers the texture; failures are
// not stored, so a later call tries again. Textures leave through PurgeUnused, which goes by their
// reference counts, or through Clear, which ignores them.
struct LibraryState {
  PackArchive* pack = nullptr;
  bool noLoad = false;
  InternedMap<Texture*> entries;
  // Names already said to be missing from the pack: a damaged pack is said once per entry, not
  // once per material that asks for it.
  InternedMap<bool> saidMissing;
  uint32_t nextGeneration = 1;
};

LibraryState& State() {
  static LibraryState* state = new LibraryState();  // lives to the end of the process
  return *state;
}

}  // namespace

Texture* CreateTexture() {
  RenderDriver* driver = GetRenderDriver();
  return driver ? driver->NewTexture() : nullptr;
}

void TextureLibrary::SetPack(PackArchive* pack) {
  State().pack = pack;
  // A name missing from the old pack may be in the new one, so each may be reported afresh. Loaded
  // textures stay.
  State().saidMissing.clear();
}
PackArchive* TextureLibrary::GetPack() { return State().pack; }
void TextureLibrary::SetNoLoad(bool noLoad) { State().noLoad = noLoad; }

Texture* TextureLibrary::Get(const InternedString& name) {
  LibraryState& s = State();
  auto it = s.entries.find(name);
  if (it != s.entries.end()) return it->second;
  // Tested after the lookup, so textures already loaded are still handed out while loading is off.
  if (s.noLoad) return nullptr;
  if (!s.pack) {
    Log("texture '%s': no texture pack", name.c_str());
    return nullptr;
  }
  MemoryStream stream;
  if (s.pack->OpenEntry(name, stream) == 0) {
    // The second member is true only when the name was newly inserted, so the line is logged once
    // per name.
    if (s.saidMissing.emplace(name, true).second) Log("texture '%s': not in the texture pack", name.c_str());
    return nullptr;
  }
  Texture* texture = CreateTexture();
  // The texture reads its own name in its log lines.
  if (texture) texture->name = name;
  uint32_t glName = texture ? texture->Load(stream, InternedString::Null) : 0;
  s.pack->CloseEntry(stream);
  stream.Close();
  if (glName == 0) {
    Log("pack %s: texture entry \"%s\" did not load", s.pack->GetFileName().c_str(), name.c_str());
    delete texture;  // an object without storage would only leak
    return nullptr;
  }
  texture->name = name;
  texture->libraryGeneration = s.nextGeneration++;
  // Zero marks an unregistered texture, so a counter that wraps restarts at 1.
  if (s.nextGeneration == 0) s.nextGeneration = 1;
  s.entries[name] = texture;
  return texture;
}

Texture* TextureLibrary::GetByIndex(int index) {
  PackArchive* pack = State().pack;
  if (!pack) return nullptr;
  InternedString name = pack->GetEntryName(index);
  if (name.IsNull() || name.length() == 0) return nullptr;
  return Get(name);
}

bool TextureLibrary::Contains(const Texture* texture) {
  if (!texture) return true;
  for (const auto& entry : State().entries) {
    if (entry.second == texture) return true;
  }
  return false;
}

bool TextureLibrary::Contains(const Texture* texture, uint32_t generation) {
  if (!texture) return true;
  for (const auto& entry : State().entries) {
    // Only the table's own pointer is followed; the argument is merely compared, so it may point
    // to a deleted texture. If a new texture reuses the address, its stamp differs, say 9 against
    // 4, and the answer is false.
    if (entry.second == texture) return entry.second->libraryGeneration == generation;
  }
  return false;
}

int TextureLibrary::PurgeUnused() {
  LibraryState& s = State();
  int deleted = 0;
  for (auto it = s.entries.begin(); it != s.entries.end();) {
    // Get does not raise refCount, so a texture fetched but not yet counted by a holder is deleted
    // here.
    if (it->second && it->second->refCount < 1) {
      delete it->second;
      it = s.entries.erase(it);
      ++deleted;
    } else {
      ++it;
    }
  }
  return deleted;
}

void TextureLibrary::Clear() {
  LibraryState& s = State();
  for (auto& entry : s.entries) delete entry.second;
  s.entries.clear();
}

void TextureLibrary::Reset() {
  LibraryState& s = State();
  s.pack = nullptr;
  s.entries.clear();
}

size_t TextureLibrary::Count() { return State().entries.size(); }
