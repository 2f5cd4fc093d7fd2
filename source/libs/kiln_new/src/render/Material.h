// Material: one use of a technique: per pass its own render state, its copy of the pass's
// material values and its texture bindings, plus a tint colour. Equal materials share one
// sort id through a global set of material copies.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/InternedString.h"
#include "render/ParamValue.h"

class Technique;
class Texture;
class RenderState;

// Wrap codes: 0 repeat, 1 to 4 clamp to edge. Filters: 0 nearest, 1 linear, 2 trilinear.
class TextureBinding {
 public:
  TextureBinding() = default;
  ~TextureBinding();
  TextureBinding(const TextureBinding&) = delete;
  TextureBinding& operator=(const TextureBinding&) = delete;
  TextureBinding(TextureBinding&& other) noexcept;
  TextureBinding& operator=(TextureBinding&& other) noexcept;

  // Counted: releases the held texture's count, takes one on the new texture.
  void SetTexture(Texture* newTexture);
  Texture* GetTexture() const;
  // Copies the texture (counted) and every sampling field of other.
  void CopyFrom(const TextureBinding& other);
  bool Equals(const TextureBinding& other) const;
  size_t Hash() const;
  // Forgets the texture without touching its count (material id set copies).
  void Detach() {
    texture = nullptr;
    generation = 0;
  }

  Texture* texture = nullptr;
  // The texture library generation under which texture was registered (0: not a library
  // texture); a binding whose texture the library has since deleted never touches it.
  uint32_t generation = 0;
  const float* matrix = nullptr;
  int32_t wrapS = 0;
  int32_t wrapT = 0;
  float scale = 1.0f;
  int32_t filter = 1;
  uint8_t useMipmaps = 1;
};

class Material {
 public:
  Material() = default;
  virtual ~Material();
  Material(const Material&) = delete;
  Material& operator=(const Material&) = delete;

  void SetTechnique(Technique* newTechnique);
  // The technique the current driver has registered under the name (none: no technique).
  void SetTechniqueByName(const InternedString& techniqueName);
  Technique* GetTechnique() const { return technique; }
  void SetTextureBindingCount(int pass, int count);
  // Makes this material equal to other (the unique flag is not copied).
  void Assign(const Material& other);

  // The change stamp: a number from one counter shared by every material, taken anew by every
  // change of the technique, values, render states or texture bindings. The methods here take
  // it themselves; code that writes the public fields (a value's words, a binding, a render
  // state) calls Touch. One stamp never belongs to two materials, nor to two states of one, so
  // a copy that remembers the stamps it saw can tell that nothing moved without comparing.
  uint64_t GetStamp() const { return m_stamp; }
  void Touch();
  // Low 16 bits of the id, assigning it first when needed.
  int GetSortId();
  // The id all materials equal to this one share (not stored here).
  int GetId() const;
  bool Equals(const Material& other) const;
  size_t Hash() const;

  int GetPassCount() const { return static_cast<int>(renderStates.size()); }

  // Empties the id set (the copies' textures are not touched). The id counter runs on.
  static void ClearIdTable();
  // Number of copies in the id set (tools and tests).
  static size_t IdTableSize();

  int32_t id = -1;
  uint8_t unique = 0;
  // A caller's tag for the sort of material; copying a different kind unassigns the id.
  uint8_t kind = 0;
  // Set once the first animated change of a level material has unassigned the id.
  uint8_t changeMark = 0;
  // Set when this material takes over from another one on the same model (a weapon's normal
  // material after its warning material).
  uint8_t replacesOther = 0;
  uint32_t color = 0xFFFFFFFFu;
  // The last partial copy of another material into this one (a level material's layer onto a
  // mesh): the source's stamp, the copy's switches, and this material's stamp right after it.
  // While both stamps still hold, copying the same source with the same switches again would
  // write what is already here. Kept beside the id and the stamp: a skipped copy reads only
  // this one line of the material.
  uint32_t copiedSwitches = 0;
  uint64_t copiedFromStamp = 0;
  uint64_t stampAfterCopy = 0;

 private:
  uint64_t m_stamp = NextMaterialStamp();

 public:
  Technique* technique = nullptr;
  std::vector<RenderState*> renderStates;
  std::vector<std::vector<ParamValue>> values;
  std::vector<std::vector<TextureBinding>> textureBindings;

 private:
  void DeleteRenderStates();

  static uint64_t NextMaterialStamp();
};

// Answers the id counter and increments it.
int NextMaterialId();
