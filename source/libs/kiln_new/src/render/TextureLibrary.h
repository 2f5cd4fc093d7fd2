// TextureLibrary: the process-wide cache of textures loaded from the texture pack, shared by
// name (case-insensitively) and counted by the material bindings that hold them. The library
// owns its textures; PurgeUnused deletes those no binding holds.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/InternedString.h"

class PackArchive;
class Texture;

class TextureLibrary {
 public:
  // The pack textures load from (not owned); null forgets it.
  static void SetPack(PackArchive* pack);
  static PackArchive* GetPack();
  // While set, Get answers only textures already registered.
  static void SetNoLoad(bool noLoad);

  // The registered texture of that name, else loaded from the pack and registered; null
  // (logged) when the pack lacks the name or the file does not load.
  static Texture* Get(const InternedString& name);
  // Get with the pack's entry name for the index; null for an unnamed entry.
  static Texture* GetByIndex(int index);
  // True for null or for a registered texture (addresses compared, never dereferenced).
  static bool Contains(const Texture* texture);
  // True when the texture is registered under that generation stamp: a texture deleted by the
  // library whose address a new texture took fails this test.
  static bool Contains(const Texture* texture, uint32_t generation);
  // Deletes every registered texture whose refCount is below 1; answers how many.
  static int PurgeUnused();
  // Deletes every registered texture.
  static void Clear();
  // Forgets the pack and the entries without deleting their textures.
  static void Reset();
  static size_t Count();
};

// A new, unregistered texture from the current driver; null without a driver.
Texture* CreateTexture();
