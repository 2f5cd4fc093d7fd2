// AnimationCache: the engine-wide owner of every loaded Animation, by name (interned, so
// case-insensitive) and by index in the animation pack. Each pack entry is read once; key data
// released after a memory warning is read again through the same pack. Game thread only.
#pragma once
#include <cstddef>

#include "core/InternedString.h"

class Animation;
class PackArchive;

class AnimationCache {
 public:
  // The pack animations are read from (not owned); null forgets it. Another pack forgets the
  // refused entries.
  static void SetPack(PackArchive* pack);
  static PackArchive* GetPack();

  // The animation of that name, read on first use; null when the pack has no such entry or
  // the entry is refused (a refused entry is said once and not read again while the pack
  // stays; a missing one is asked for again).
  static Animation* Get(const InternedString& name);
  // The animation of pack entry index, or null (no such entry, an unnamed one, or refused).
  static Animation* GetByIndex(int index);
  // Releases the key data of every cached animation (memory warning).
  static void UnloadKeys();
  // Takes the animation out of every name and index slot that holds it and deletes it (also
  // when it was not cached). No model may still play it.
  static void Remove(Animation* animation);
  // Deletes every cached animation and forgets both tables.
  static void Clear();

  // For tools and tests.
  static size_t NameCount();
  static size_t IndexSlotCount();
  // How many pack entries were read whole since start (key reloads not counted).
  static int EntryReadCount();
};
