// LoadSpritesFromPack: sprite banks out of a pack. A bank is a sprite-data entry followed by
// its image entries (PVR files); each bank is one load step.
#include <string>

#include "core/Platform.h"
#include "core/Stream.h"
#include "game/interface/sprites/ResourcePack.h"
#include "game/interface/sprites/Sprite.h"
#include "render/PvrFile.h"
#include "render/RenderDriver.h"
#include "render/Texture.h"

namespace {

// Appends the image in the stream to the sprite; false (logged) when it is refused.
bool AddImageEntry(Sprite* sprite, MemoryStream& stream, const char* packName, int32_t entry) {
  if (sprite->GetImageCount() >= Sprite::kMaxImages) {
    Log("pack %s: entry %d: the bank already holds %d images", packName, entry, Sprite::kMaxImages);
    return false;
  }
  PvrFile pvr;
  std::string reason;
  if (!pvr.Parse(stream.Data(), static_cast<size_t>(stream.GetLength()), &reason)) {
    Log("pack %s: entry %d is neither sprite data nor a usable image: %s", packName, entry, reason.c_str());
    return false;
  }
  Texture* texture = CreateTexture();
  if (!texture) {
    Log("pack %s: entry %d: no render driver to make its image", packName, entry);
    return false;
  }
  stream.Seek(0, kSeekSet);
  if (texture->Load(stream, InternedString("sprite")) == 0) {
    Log("pack %s: entry %d: the image was refused", packName, entry);
    delete texture;
    return false;
  }
  sprite->AddImage(texture, 1.0f / static_cast<float>(pvr.header.width), 1.0f / static_cast<float>(pvr.header.height));
  return true;
}

// One load step from entry `at`: a bank (its sprite data and the images after it), or one
// entry skipped. Returns the entry the next step starts at.
int32_t LoadSpriteEntry(ResourcePack* pack, Sprite** table, int32_t tableSize, int32_t at, int32_t end) {
  const char* packName = pack->GetName() ? pack->GetName() : "pack";
  Sprite* sprite = nullptr;
  bool loadedBank = false;
  for (; at < end; ++at) {
    MemoryStream* stream = pack->OpenEntryStream(at);
    if (!stream || stream->GetLength() < 2) return at + 1;
    if (IsSpriteData(stream->Data(), stream->GetLength())) {
      if (loadedBank) return at;
      loadedBank = true;
      if (at >= tableSize) {
        Log("pack %s: entry %d lies outside the %d-entry sprite table; its bank is skipped", packName, at, tableSize);
        continue;
      }
      delete table[at];
      table[at] = nullptr;
      Sprite* fresh = new Sprite;
      if (!fresh->Load(*stream)) {
        Log("pack %s: entry %d: the sprite data was refused", packName, at);
        delete fresh;
        continue;
      }
      table[at] = sprite = fresh;
      continue;
    }
    if (!sprite) {
      if (!loadedBank) Log("pack %s: entry %d: an image with no sprite data before it", packName, at);
      continue;
    }
    AddImageEntry(sprite, *stream, packName, at);
  }
  return at;
}

}  // namespace

int32_t LoadSpritesFromPack(ResourcePack* pack, Sprite** table, int32_t tableSize, int32_t first, int32_t end) {
  if (!pack || !pack->IsOpen() || !table || tableSize <= 0) {
    Log("sprites: nothing to load from (pack not open or no table)");
    return 0;
  }
  const int32_t entries = pack->GetOffsetCount() > 0 ? pack->GetOffsetCount() - 1 : 0;
  if (end < first || end > entries) end = entries;
  if (first < 0) first = 0;
  int32_t steps = 0;
  for (int32_t at = first; at < end; ++steps) at = LoadSpriteEntry(pack, table, tableSize, at, end);
  return steps;
}
