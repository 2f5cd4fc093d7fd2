// MaterialDef: a level material record (type 37) turned into an engine material: the technique
// chosen by material type, lighting, effect type and device, the texture-combiner stages, render
// states, colours, textures and two animated texture matrices, with animated emissive and custom
// colours. Models, props and particles find it by object id through the MaterialMgr and draw
// with its first layer's MaterialLayerState. The four blocks write their values straight into an
// engine material, by parameter name, only where its technique declares the parameter.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "core/InternedString.h"
#include "game/level/DefinitionBlock.h"
#include "game/level/LevelObject.h"
#include "game/level/PropertyAnimation.h"
#include "render/Material.h"

class MaterialDef;
class Texture;

// printf-style text in one static 2048-byte buffer (longer output is cut), valid until the next
// call.
const char* FormatStatic(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The render-facing part of a level material: the engine material meshes draw with, which parts
// of it a model instance copies, and the per-frame marks.
class MaterialLayerState {
 public:
  MaterialLayerState() = default;
  MaterialLayerState(const MaterialLayerState&) = delete;
  MaterialLayerState& operator=(const MaterialLayerState&) = delete;

  // Whether the technique declares a per-material parameter of that name.
  bool Declares(const InternedString& name) const;
  // The parameter rule: stores the value where the technique declares the name, counts it as
  // changed, marks it set and unassigns the material's id; false (nothing written) otherwise.
  bool SetInt(const InternedString& name, int32_t value);
  bool SetFloat(const InternedString& name, float value);
  bool SetVector(const InternedString& name, const float* values, int count);
  // Whether a write of the parameter rule reached value `index` of a pass.
  bool IsSet(int pass, int index) const;
  // The first pass's render state; null without a technique. Both hand out a part to write, so
  // both count as a change of the material (its change stamp): write through them at once, never
  // through a pointer kept from earlier.
  RenderState* FirstState();
  // Binding i of the first pass; null past the end.
  TextureBinding* Binding(int i);
  int BindingCount() const;

  Material m_material;
  bool m_applyTextures = true;
  bool m_applyColors = true;
  bool m_applyType = true;
  bool m_applyFlags = true;
  bool m_dirty = false;
  bool m_usedThisFrame = true;
  // The layer has a texture-matrix animation with tracks.
  bool m_textureAnimated = false;

 private:
  ParamValue* FindValue(int pass, const InternedString& name, int& index);
  void MarkSet(int pass, int index);

  std::vector<std::vector<uint8_t>> m_setMarks;
};

// One texture-combiner stage (colour or alpha, unit 0 or 1) of a material.
class TexCombinerBlock final : public DefinitionBlock {
 public:
  TexCombinerBlock(MaterialLayerState* target, int32_t unit, bool alphaStage)
      : m_unit(unit), m_alphaStage(alphaStage), m_target(target) {}
  void Load(const LevelNode& record) override;

  int32_t m_unit = 0;
  bool m_alphaStage = false;
  bool m_usesPrimaryColor = false;
  // What Load wrote, for tests and the dump: function, source/operand pairs, scale.
  int32_t m_function = 0;
  int32_t m_sources[3] = {0, 0, 0};
  int32_t m_operands[3] = {0, 0, 0};
  float m_scale = 1.0f;

 private:
  MaterialLayerState* m_target = nullptr;
};

// The "MaterialFlags" record: lighting, depth, fog, culling, alpha test and texture wrap.
class RenderStateBlock final : public DefinitionBlock {
 public:
  explicit RenderStateBlock(MaterialLayerState* target) : m_target(target) {}
  void Load(const LevelNode& record) override;

  bool m_lighting = false;
  bool m_alphaTest = false;

 private:
  MaterialLayerState* m_target = nullptr;
};

// The "MaterialColors" record: ambient, diffuse, emissive and specular with intensities,
// shininess, and the colour animation (created on the first Load).
class MaterialColorsBlock final : public DefinitionBlock {
 public:
  MaterialColorsBlock(MaterialLayerState* target, MaterialDef* owner) : m_target(target), m_owner(owner) {}
  void Load(const LevelNode& record) override;

  std::unique_ptr<PropertyAnimation> m_colorAnimation;
  uint32_t m_emissiveColor = 0;  // animated values only
  float m_emissiveIntensity = 0.0f;
  bool m_hasSpecular = false;

 private:
  MaterialLayerState* m_target = nullptr;
  MaterialDef* m_owner = nullptr;
};

// A texture matrix ("Matrix1", "Matrix2") built from translation, rotation (degrees), scale and
// a second translation, with its animation.
class UvAnimBlock final : public DefinitionBlock {
 public:
  explicit UvAnimBlock(MaterialDef* owner);
  void Load(const LevelNode& record) override;
  ~UvAnimBlock();
  UvAnimBlock(const UvAnimBlock&) = delete;
  UvAnimBlock& operator=(const UvAnimBlock&) = delete;

  // The matrix (column-major, translation in the last column) from the current values.
  void BuildMatrix();

  float m_translation[3] = {0.0f, 0.0f, 0.0f};
  float m_translation2[3] = {0.0f, 0.0f, 0.0f};
  float m_rotation[3] = {0.0f, 0.0f, 0.0f};  // degrees
  float m_scale[3] = {1.0f, 1.0f, 1.0f};
  bool m_identity = true;
  float m_matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::unique_ptr<PropertyAnimation> m_animation;

 private:
  MaterialDef* m_owner = nullptr;
};

struct MaterialLayer {
  std::unique_ptr<MaterialLayerState> state;
  bool matrix1Changed = false;
  bool matrix2Changed = false;
  bool emissiveChanged = false;
  std::unique_ptr<MaterialColorsBlock> colors;
  std::unique_ptr<UvAnimBlock> matrix1;
  std::unique_ptr<UvAnimBlock> matrix2;
  std::unique_ptr<PropertyAnimation> customColorAnimation;
  bool customColor1Changed = false;
  bool customColor2Changed = false;
  uint32_t customColor1 = 0;
  uint32_t customColor2 = 0;
};

class MaterialDef final : public LevelObject, public PropertyAnimationTarget {
 public:
  static constexpr int32_t kRecordType = 37;

  MaterialDef();
  ~MaterialDef() override;

  // Registers the record type's creator with the level object factory.
  static void RegisterLevelKind();

  void Start() override;
  void Load(LevelNode* record) override;
  // Advances the animations of the layers used since the last frame by the time simulated since
  // the previous render; nothing while no game state runs or the pause menu shows.
  void PrepareRender() override;

  bool ClearChanges() override;
  bool SetProperty(PropertyAnimationTrack& track, const void* value) override;
  bool ApplyChanges() override;

  // The frame step of PrepareRender for one time step (tests drive it directly).
  void AdvanceAnimations(int32_t dtMs);
  // Fetches the layer's textures from the texture library once.
  void BindTextures();
  // Marks every layer dirty and rewinds its custom-colour and texture-matrix animations.
  void ResetAnimations();
  // Plays layer `layer`'s animations (below 0: every layer) with the loop mode.
  void PlayAnimations(int32_t layer, int32_t loopMode);

  MaterialLayerState* GetLayerState(int index = 0) const;
  MaterialLayer* GetLayer(int index = 0);
  int32_t GetLayerCount() const { return static_cast<int32_t>(m_layers.size()); }
  int32_t GetTextureId(int i) const;
  bool TexturesBound() const { return m_texturesBound; }
  int32_t GetMaterialType() const { return m_materialType; }
  int32_t GetEffectType() const { return m_effectType; }

 private:
  void TouchLayer(MaterialLayer& layer);
  void SetTextureId(int i, int32_t id);

  std::vector<int32_t> m_textureIds;
  std::vector<Texture*> m_textures;
  bool m_texturesBound = false;
  int32_t m_currentLayer = 0;
  std::vector<MaterialLayer> m_layers;
  int32_t m_materialType = 0;
  int32_t m_effectType = 0;
};
