// Materials: binding a technique, assignment, texture bindings, equality, hashing and the
// global set of material copies through which equal materials share one sort id.
#include "render/Material.h"

#include <boost/functional/hash.hpp>
#include <atomic>
#include <boost/unordered_set.hpp>
#include <cstring>

#include "core/Platform.h"
#include "render/ParameterBlock.h"
#include "render/RenderDriver.h"
#include "render/RenderState.h"
#include "render/Technique.h"
#include "render/Texture.h"
#include "render/TextureLibrary.h"

// ---- TextureBinding ----

namespace {

// Whether a held texture may still be touched: a library texture only while the library
// holds it under the same generation; any other texture is its owner's to keep alive.
bool TextureAlive(const Texture* texture, uint32_t generation) {
  if (!texture) return false;
  if (generation == 0) return true;
  return TextureLibrary::Contains(texture, generation);
}

}  // namespace

TextureBinding::~TextureBinding() {
  // Only a texture the library still holds is touched; a deleted one (or a new texture at a
  // deleted one's address) is not.
  if (texture && generation != 0 && TextureLibrary::Contains(texture, generation)) --texture->refCount;
  texture = nullptr;
}

// The member defaults have already set the texture to null, so the assignment finds nothing to
// release here.
TextureBinding::TextureBinding(TextureBinding&& other) noexcept { *this = std::move(other); }

// The count travels with the pointer: the texture held before is released, but the one taken over
// keeps the count it already had, so nothing is added for it. Lists of bindings rely on this when
// they grow, since copying is deleted.
TextureBinding& TextureBinding::operator=(TextureBinding&& other) noexcept {
  if (this == &other) return *this;
  if (TextureAlive(texture, generation)) --texture->refCount;
  texture = other.texture;
  generation = other.generation;
  matrix = other.matrix;
  wrapS = other.wrapS;
  wrapT = other.wrapT;
  scale = other.scale;
  filter = other.filter;
  useMipmaps = other.useMipmaps;
  // Without this the source's destructor would give back a count that now belongs to this binding.
  other.texture = nullptr;
  other.generation = 0;
  return *this;
}

// The old texture is released before the new one is counted, so setting the same live texture
// again leaves its count where it was. The generation is recorded with the pointer because the
// pointer alone cannot tell a deleted library texture from a new one at the same address. Null
// clears both.
void TextureBinding::SetTexture(Texture* newTexture) {
  if (TextureAlive(texture, generation)) --texture->refCount;
  texture = newTexture;
  generation = newTexture ? newTexture->libraryGeneration : 0;
  if (texture) ++texture->refCount;
}

Texture* TextureBinding::GetTexture() const { return TextureAlive(texture, generation) ? texture : nullptr; }

void TextureBinding::CopyFrom(const TextureBinding& other) {
  if (&other == this) return;
  // Going through GetTexture means a texture the library has since deleted arrives as null, and no
  // count is taken on it.
  SetTexture(other.GetTexture());
  matrix = other.matrix;
  wrapS = other.wrapS;
  wrapT = other.wrapT;
  scale = other.scale;
  filter = other.filter;
  useMipmaps = other.useMipmaps;
}

// Compares the recorded pointer and generation without asking the library, so no texture is
// touched here.
bool TextureBinding::Equals(const TextureBinding& other) const {
  if (texture != other.texture || generation != other.generation) return false;
  if (wrapS != other.wrapS || wrapT != other.wrapT || filter != other.filter || useMipmaps != other.useMipmaps)
    return false;
  // A bitwise comparison: 0.0 and -0.0 count as different, while a NaN equals the same NaN.
  if (std::memcmp(&scale, &other.scale, sizeof(float)) != 0) return false;
  // The binding holds only a pointer to the matrix. The same pointer is equal at once, and two
  // different pointers are still equal when their 16 floats match bit for bit.
  if (matrix == other.matrix) return true;
  if (!matrix || !other.matrix) return false;
  return std::memcmp(matrix, other.matrix, 16 * sizeof(float)) == 0;
}

size_t TextureBinding::Hash() const {
  size_t seed = 0;
  boost::hash_combine(seed, static_cast<const void*>(texture));
  // The contents are hashed, not the pointer, because Equals accepts two matrices at different
  // addresses with the same floats. A null matrix adds nothing.
  if (matrix) {
    for (int i = 0; i < 16; ++i) boost::hash_combine(seed, matrix[i]);
  }
  boost::hash_combine(seed, wrapS);
  boost::hash_combine(seed, wrapT);
  boost::hash_combine(seed, scale);
  boost::hash_combine(seed, filter);
  boost::hash_combine(seed, useMipmaps);
  return seed;
}

// ---- The material id set ----

namespace {

// The set hashes and compares the materials behind its pointers, so a lookup with any material
// finds a stored copy with equal content.
struct MaterialHash {
  size_t operator()(const Material* m) const { return m->Hash(); }
};
struct MaterialEq {
  bool operator()(const Material* a, const Material* b) const { return a->Equals(*b); }
};
using MaterialIdSet = boost::unordered_set<Material*, MaterialHash, MaterialEq>;

int32_t g_nextMaterialId = 0;
// Made by the first GetId call. ClearIdTable empties it but keeps the set itself. It owns the
// copies it points to.
MaterialIdSet* g_materialIdSet = nullptr;

// Drops the copy's textures without touching their counts (the set never held counts).
void DetachTextures(Material* copy) {
  for (auto& list : copy->textureBindings) {
    for (TextureBinding& b : list) b.Detach();
  }
}

}  // namespace

int NextMaterialId() { return g_nextMaterialId++; }

void Material::ClearIdTable() {
  if (!g_materialIdSet) return;
  for (Material* copy : *g_materialIdSet) {
    // The copies' counts were given back when they were made, yet their bindings still hold
    // pointer and generation. Detaching must come before the delete, or each binding's destructor
    // would lower the count a second time.
    DetachTextures(copy);
    delete copy;
  }
  g_materialIdSet->clear();
}

size_t Material::IdTableSize() { return g_materialIdSet ? g_materialIdSet->size() : 0; }

// ---- Material ----

uint64_t Material::NextMaterialStamp() {
  // Starts above 0, which no copy record ever matches. 64 bits never wrap in a game's life.
  static std::atomic<uint64_t> counter{0};
  // fetch_add answers the old value, so the first stamp is 1. Relaxed order is enough because only
  // the uniqueness of the number matters, not the order of other memory accesses.
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

void Material::Touch() { m_stamp = NextMaterialStamp(); }

Material::~Material() {
  DeleteRenderStates();
  for (auto& list : values) {
    if (!list.empty()) DestroyParamValues(list.data(), list.data() + list.size());
  }
}

// The material owns its render states through raw pointers, so the list must be emptied along with
// the deletes.
void Material::DeleteRenderStates() {
  for (RenderState* s : renderStates) delete s;
  renderStates.clear();
}

// Rebuilds everything that depends on the passes: fresh render states copied from the technique's,
// and values set to the technique's defaults. Earlier value changes are lost. The id is dropped
// because it stood for the old content. Null leaves a material without passes.
void Material::SetTechnique(Technique* newTechnique) {
  DeleteRenderStates();
  technique = newTechnique;
  id = -1;
  Touch();
  size_t n = newTechnique ? newTechnique->m_passes.size() : 0;
  // Bindings survive a change between techniques with the same number of passes; with another
  // number all of them are released and start empty.
  if (textureBindings.size() != n) {
    textureBindings.clear();
    textureBindings.resize(n);
  }
  values.clear();
  values.resize(n);
  RenderDriver* driver = GetRenderDriver();
  for (size_t i = 0; i < n; ++i) {
    const Pass* pass = newTechnique->m_passes[i];
    const ParameterBlock* block = pass ? pass->m_materialBlock : nullptr;
    if (block) {
      std::vector<ParamValue>& list = values[i];
      list.resize(block->m_uniforms.size());
      for (size_t k = 0; k < block->m_uniforms.size(); ++k) {
        // The list is as long as the block's uniform list so that index k means the same uniform
        // in both. A uniform without a slot stays untyped, and untyped values compare equal to
        // anything.
        if (block->m_uniforms[k].hasSlot) list[k].Assign(block->m_uniforms[k]);
      }
    }
    RenderState* state = driver ? driver->NewRenderState() : nullptr;
    if (!state) {
      Log("material: no render driver to make the render state of pass %d", static_cast<int>(i));
      continue;
    }
    if (pass && pass->m_renderState) state->CopyFrom(*pass->m_renderState);
    renderStates.push_back(state);
  }
}

void Material::SetTechniqueByName(const InternedString& techniqueName) {
  RenderDriver* driver = GetRenderDriver();
  Technique* found = driver ? driver->FindTechnique(techniqueName) : nullptr;
  if (!found) Log("material: no technique named '%s'", techniqueName.c_str());
  SetTechnique(found);
}

void Material::SetTextureBindingCount(int pass, int count) {
  if (pass < 0 || static_cast<size_t>(pass) >= textureBindings.size() || count < 0) {
    Log("material: no texture bindings for pass %d (of %d), count %d", pass,
        static_cast<int>(textureBindings.size()), count);
    return;
  }
  std::vector<TextureBinding>& list = textureBindings[static_cast<size_t>(pass)];
  // The same count returns before the id and the stamp are touched, so repeated calls do not look
  // like a change.
  if (list.size() == static_cast<size_t>(count)) return;
  id = -1;
  // Bindings below the new count are kept and added ones start with the defaults; those cut off
  // release their textures through the destructor.
  list.resize(static_cast<size_t>(count));
  Touch();
}

void Material::Assign(const Material& other) {
  if (&other == this) return;
  Touch();
  // Must come before the loop below: it sizes the lists and fills in the technique's defaults,
  // which the loop then overwrites with the other material's values.
  if (technique != other.technique) SetTechnique(other.technique);
  if (color != other.color) {
    color = other.color;
    id = -1;
  }
  for (size_t j = 0; j < renderStates.size(); ++j) {
    if (j < values.size() && j < other.values.size()) {
      std::vector<ParamValue>& mine = values[j];
      const std::vector<ParamValue>& theirs = other.values[j];
      for (size_t k = 0; k < mine.size() && k < theirs.size(); ++k) mine[k].Assign(theirs[k]);
    }
    if (j < other.renderStates.size() && renderStates[j] && other.renderStates[j])
      renderStates[j]->CopyFrom(*other.renderStates[j]);
    if (j < textureBindings.size() && j < other.textureBindings.size()) {
      std::vector<TextureBinding>& mine = textureBindings[j];
      const std::vector<TextureBinding>& theirs = other.textureBindings[j];
      // Shrinking drops surplus bindings; CopyFrom then does the counting for the rest.
      mine.resize(theirs.size());
      for (size_t k = 0; k < theirs.size(); ++k) mine[k].CopyFrom(theirs[k]);
    }
  }
  // Taken last because the steps above may have reset it. Both materials now have the same
  // content, so they can share the id; -1 leaves it to be assigned on demand.
  id = other.id;
}

int Material::GetSortId() {
  // A unique material takes a number of its own and never enters the set; any other shares the id
  // of its equals. The result is stored, so later calls skip the lookup until a change resets the
  // id to -1.
  if (id < 0) id = unique ? NextMaterialId() : GetId();
  // Ids that are 65536 apart give the same sort id: 65537 answers 1, just as id 1 does.
  return id & 0xFFFF;
}

int Material::GetId() const {
  if (!g_materialIdSet) g_materialIdSet = new MaterialIdSet();
  if (!g_materialIdSet->empty()) {
    // The cast only satisfies the set's key type; the lookup hashes and compares but does not
    // write.
    auto it = g_materialIdSet->find(const_cast<Material*>(this));
    if (it != g_materialIdSet->end()) return (*it)->id;
  }
  int newId = NextMaterialId();
  Material* copy = new Material();
  copy->Assign(*this);
  // The set must not keep textures alive: give back the counts the copy just took.
  for (auto& list : copy->textureBindings) {
    for (TextureBinding& b : list) {
      if (b.texture) --b.texture->refCount;
    }
  }
  // Set after Assign, which copied this material's own id into the copy. Later equals read their
  // id from here.
  copy->id = newId;
  g_materialIdSet->insert(copy);
  return newId;
}

// Id, stamp, unique and kind are left out, so a material matches its copy in the set whatever ids
// the two carry. Passes are walked by render state, and a missing list counts as an empty one.
bool Material::Equals(const Material& other) const {
  if (technique != other.technique || renderStates.size() != other.renderStates.size() || color != other.color)
    return false;
  for (size_t j = 0; j < renderStates.size(); ++j) {
    const RenderState* a = renderStates[j];
    const RenderState* b = other.renderStates[j];
    if ((a == nullptr) != (b == nullptr) || (a && !a->Equals(*b))) return false;
    size_t nb = j < textureBindings.size() ? textureBindings[j].size() : 0;
    size_t ob = j < other.textureBindings.size() ? other.textureBindings[j].size() : 0;
    if (nb != ob) return false;
    for (size_t k = 0; k < nb; ++k) {
      if (!textureBindings[j][k].Equals(other.textureBindings[j][k])) return false;
    }
    size_t nv = j < values.size() ? values[j].size() : 0;
    size_t ov = j < other.values.size() ? other.values[j].size() : 0;
    if (nv != ov) return false;
    for (size_t k = 0; k < nv; ++k) {
      if (!values[j][k].Equals(other.values[j][k])) return false;
    }
  }
  return true;
}

// Covers the same parts as Equals and leaves out the id, so numbering a copy does not move it
// within the set.
size_t Material::Hash() const {
  size_t seed = 0;
  boost::hash_combine(seed, static_cast<const void*>(technique));
  boost::hash_combine(seed, color);
  for (size_t j = 0; j < renderStates.size(); ++j) {
    if (renderStates[j]) boost::hash_combine(seed, renderStates[j]->Hash());
    if (j < values.size()) {
      for (const ParamValue& v : values[j]) boost::hash_combine(seed, v.Hash());
    }
    if (j < textureBindings.size()) {
      for (const TextureBinding& b : textureBindings[j]) boost::hash_combine(seed, b.Hash());
    }
  }
  return seed;
}
