// Level materials: the record's load (technique choice, layers, colours, textures) and texture binding.
#include "game/level/MaterialDef.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/Platform.h"
#include "game/application/GameApp.h"
#include "game/application/GameState.h"
#include "game/application/LevelObjectFactory.h"
#include "game/application/StateManager.h"
#include "game/level/LevelNode.h"
#include "render/ParameterBlock.h"
#include "render/RenderDriver.h"
#include "render/RenderState.h"
#include "render/Technique.h"
#include "render/TextureLibrary.h"
#include "game/level/MaterialDefColors.h"

using namespace material_detail;

namespace {

// Load compares these with the material's own name, exactly and only on high-resolution screens,
// to keep the listed materials on "bump_mc" when the effect type is 1.
const char* const kNamedMaterials[] = {"GM_MC_Belin_Regular", "GM_MC_Belin_Metal", "GM_Belin_Sword_Cinematic",
                                       "GM_Belin_Sword",      "Belinmaterial_mainmenu", "GM_Hydra"};

}  // namespace

// ---- MaterialDef ----

MaterialDef::MaterialDef() {
  // Without a driver there are no units, both texture arrays stay empty and SetTextureId drops
  // every id.
  RenderDriver* driver = GetRenderDriver();
  const int units = driver ? driver->GetMaxTextureUnits() : 0;
  // An id of -1 means no texture. m_textures runs parallel to m_textureIds, one entry per texture
  // unit.
  m_textureIds.assign(static_cast<size_t>(units > 0 ? units : 0), -1);
  m_textures.assign(m_textureIds.size(), nullptr);
  m_layers.resize(1);
  m_layers[0].state.reset(new (std::nothrow) MaterialLayerState());
}

MaterialDef::~MaterialDef() = default;

void MaterialDef::RegisterLevelKind() {
  LevelObjectFactory::RegisterKind(kRecordType, [](LevelNode& record, LevelFactoryContext&) -> LevelObject* {
    MaterialDef* material = new (std::nothrow) MaterialDef();
    if (!material) return nullptr;
    // Load returns early without a layer state, which would leave an unusable material, so the
    // failure is caught before it.
    if (!material->GetLayerState()) {
      Log("material %d: out of memory for its layer", record.m_id);
      delete material;
      return nullptr;
    }
    material->Load(&record);
    // The loader hands every placed material to the material manager right after the factory.
    return material;
  });
}

int32_t MaterialDef::GetTextureId(int i) const {
  return i >= 0 && static_cast<size_t>(i) < m_textureIds.size() ? m_textureIds[static_cast<size_t>(i)] : -1;
}

// Ids beyond the device's texture units are ignored, so Load can set its highest slots without
// checking the unit count.
void MaterialDef::SetTextureId(int i, int32_t id) {
  if (i >= 0 && static_cast<size_t>(i) < m_textureIds.size()) m_textureIds[static_cast<size_t>(i)] = id;
}

MaterialLayerState* MaterialDef::GetLayerState(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_layers.size()) return nullptr;
  return m_layers[static_cast<size_t>(index)].state.get();
}

MaterialLayer* MaterialDef::GetLayer(int index) {
  if (index < 0 || static_cast<size_t>(index) >= m_layers.size()) return nullptr;
  return &m_layers[static_cast<size_t>(index)];
}

// The order matters: parameters are stored only where the technique declares them, so the
// technique has to be chosen before colours, stages and flags are loaded. That is why the flags
// and stages are read twice, first into a scratch material and then into the real one.
void MaterialDef::Load(LevelNode* record) {
  LevelObject::Load(record);
  m_layers.resize(1);
  MaterialLayer& layer = m_layers[0];
  MaterialLayerState* state = layer.state.get();
  if (!record || !state) return;
  static const InternedString kType("MaterialType"), kFlags("MaterialFlags"), kRgb1("RGB_Func1"),
      kAlpha1("Alpha_Func1"), kRgb2("RGB_Func2"), kAlpha2("Alpha_Func2"), kEnable2("Enable2"),
      kEffectType("EffectType"), kColors("MaterialColors"), kApplyTextures("ApplyTextures"),
      kApplyColors("ApplyColors"), kApplyType("ApplyType"), kApplyFlags("ApplyFlags"), kTexture1("Texture1"),
      kTexture2("Texture2"), kTexture("Texture"), kSrcBlend("SrcBlend"), kDstBlend("DstBlend"),
      kCustom1("CustomColor1"), kCustom2("CustomColor2"), kPCustom0("CustomColor0"), kPCustom1("CustomColor1"),
      kOverride("OverrideColors"), kNewColors("NewMaterialColors"), kDiffuseTexture("DiffuseTexture"),
      kBumpTexture("BumpTexture"), kReflexion("ReflexionTexture"), kMatrix1("Matrix1"), kMatrix2("Matrix2"),
      kCustomAnimation("CustomColorAnimation"), kUber("uber"), kUberLight("uberlight"), kSolid("solid"),
      kSolidLight("solidlight"), kBump("bump"), kBumpMc("bump_mc"), kBumpAdd("bump_add");

  m_materialType = 0;
  record->GetPropertyInt(kType, m_materialType);

  // What the lighting switch and the combiner stages say is learnt on a scratch "uber" material.
  bool lighting = false, primary = false;
  {
    MaterialLayerState scratch;
    scratch.m_material.SetTechniqueByName(kUber);
    RenderStateBlock flags(&scratch);
    record->LoadBlock(kFlags, flags);
    lighting = flags.m_lighting;
    // The stages run colour then alpha for unit 0, then the same for unit 1, and must line up with
    // the keys below.
    TexCombinerBlock stages[4] = {{&scratch, 0, false}, {&scratch, 0, true}, {&scratch, 1, false}, {&scratch, 1, true}};
    const InternedString* keys[4] = {&kRgb1, &kAlpha1, &kRgb2, &kAlpha2};
    for (int i = 0; i < 4; ++i) {
      record->LoadBlock(*keys[i], stages[i]);
      // One stage using the primary colour is enough, and the second unit's stages count even when
      // Enable2 is off.
      primary = primary || stages[i].m_usesPrimaryColor;
    }
  }
  bool enable2 = false;
  record->GetPropertyBool(kEnable2, enable2);
  m_effectType = 0;
  record->GetPropertyInt(kEffectType, m_effectType);
  RenderDriver* driver = GetRenderDriver();
  // Without shaders the effect falls back to 0, so the material type picks the technique and the
  // bump section further down is skipped.
  if (!driver || !driver->SupportsShaders()) m_effectType = 0;

  const bool highRes = GetRenderScreenScale() > 1.0f;
  bool named = false;
  if (highRes) {
    const char* name = GetName().c_str();
    for (const char* candidate : kNamedMaterials) named = named || std::strcmp(name ? name : "", candidate) == 0;
  }
  // Stays null for an unlisted material type without an effect, and the material's technique is
  // then left alone.
  const InternedString* technique = nullptr;
  if (m_effectType == 2) {
    technique = &kBumpAdd;
  } else if (m_effectType == 1) {
    // At a screen scale of 2 an ordinary material gets "bump" and "GM_Hydra" gets "bump_mc"; at a
    // scale of 1 both get "bump_mc".
    technique = (highRes && !named) ? &kBump : &kBumpMc;
  } else if (m_materialType == 0 || m_materialType == 1) {
    technique = lighting ? &kSolidLight : &kSolid;
  } else if (m_materialType == 2) {
    technique = (lighting && primary) ? &kUberLight : &kUber;
  }
  if (technique) state->m_material.SetTechniqueByName(*technique);

  layer.colors.reset(new (std::nothrow) MaterialColorsBlock(state, this));
  if (layer.colors) record->LoadBlock(kColors, *layer.colors);

  record->GetPropertyBool(kApplyTextures, state->m_applyTextures);
  record->GetPropertyBool(kApplyColors, state->m_applyColors);
  record->GetPropertyBool(kApplyType, state->m_applyType);
  record->GetPropertyBool(kApplyFlags, state->m_applyFlags);

  if (state->m_applyTextures) {
    int32_t id = -1;
    if (m_materialType == 2) {
      record->GetPropertyInt(kTexture1, id);
      SetTextureId(0, id);
      // Resetting the id keeps the first texture's value from carrying over into the second read.
      id = -1;
      record->GetPropertyInt(kTexture2, id);
      SetTextureId(1, id);
    } else {
      record->GetPropertyInt(kTexture, id);
      SetTextureId(0, id);
    }
  }

  RenderState* first = state->FirstState();
  if (first) {
    if (m_materialType == 1 || m_materialType == 2) {
      int32_t blend = 0;
      record->GetPropertyInt(kSrcBlend, blend);
      first->srcFactor = blend;
      record->GetPropertyInt(kDstBlend, blend);
      first->dstFactor = blend;
      // Source factor 1 with destination factor 0 simply replaces the target, so blending is
      // switched off; any other pair, such as 1 and 1, switches it on.
      const bool opaque = first->srcFactor == 1 && first->dstFactor == 0;
      SetFlag(first, kStateBlend, !opaque);
    } else {
      SetFlag(first, kStateBlend, false);
    }
    first->cacheId = -1;
  }
  const bool hasPass = state->m_material.GetPassCount() > 0;
  // One binding is the starting point; the second unit and the bump effects below raise the count.
  if (hasPass) state->m_material.SetTextureBindingCount(0, 1);

  if (m_materialType == 2) {
    // One unit: its custom colour (colour channels scaled, alpha full) and its two stages.
    auto loadUnit = [&](int32_t unit, const InternedString& colorKey, const InternedString& param, uint32_t& custom,
                        const InternedString& rgbKey, const InternedString& alphaKey) {
      custom = 0;
      record->GetPropertyColor(colorKey, custom);
      float rgb[3];
      RgbOf(custom, rgb);
      const float rgba[4] = {rgb[0], rgb[1], rgb[2], ChannelValue(255u)};
      state->SetVector(param, rgba, 4);
      // Both blocks are temporary: what they load is written straight into the state, so nothing
      // of them needs to be kept.
      TexCombinerBlock colorStage(state, unit, false), alphaStage(state, unit, true);
      record->LoadBlock(rgbKey, colorStage);
      record->LoadBlock(alphaKey, alphaStage);
    };
    // The record counts its custom colours from 1 and the technique from 0, so record property
    // "CustomColor1" fills parameter "CustomColor0", and "CustomColor2" fills "CustomColor1".
    loadUnit(0, kCustom1, kPCustom0, layer.customColor1, kRgb1, kAlpha1);
    if (enable2) {
      if (hasPass) state->m_material.SetTextureBindingCount(0, 2);
      loadUnit(1, kCustom2, kPCustom1, layer.customColor2, kRgb2, kAlpha2);
    }
  }

  if (m_effectType == 2 || m_effectType == 1) {
    // The bump texture follows the diffuse slots: effect 2 puts bump in slot 2 and reflexion in
    // slot 3, effect 1 uses slots 1 and 2.
    const int bumpSlot = m_effectType == 2 ? 2 : 1;
    if (m_effectType == 1) {
      bool override = false;
      record->GetPropertyBool(kOverride, override);
      // This loads into the same colour block a second time, so it must come after
      // "MaterialColors" for the new colours to win.
      if (override && layer.colors) record->LoadBlock(kNewColors, *layer.colors);
    }
    int32_t id = -1;
    record->GetPropertyInt(kDiffuseTexture, id);
    // Only a real id replaces slot 0; otherwise the texture set above stays.
    if (id >= 1) SetTextureId(0, id);
    id = -1;
    record->GetPropertyInt(kBumpTexture, id);
    SetTextureId(bumpSlot, id);
    id = -1;
    record->GetPropertyInt(kReflexion, id);
    SetTextureId(bumpSlot + 1, id);
    // The reflexion slot is bound only if it holds a texture: effect 1 gives 3 bindings with it
    // and 2 without, effect 2 gives 4 or 3. A slot past the device's units reads as -1 and so
    // counts as empty.
    const int count = GetTextureId(bumpSlot + 1) >= 1 ? bumpSlot + 2 : bumpSlot + 1;
    if (hasPass) state->m_material.SetTextureBindingCount(0, count);
  }

  // This runs after the last change of the binding count, so that added bindings get the filter
  // too.
  for (std::vector<TextureBinding>& pass : state->m_material.textureBindings) {
    for (TextureBinding& binding : pass) binding.filter = 1;
  }
  // The loop above writes the bindings directly and not through Binding(), so the change has to be
  // counted by hand.
  state->m_material.Touch();

  layer.matrix1.reset(new (std::nothrow) UvAnimBlock(this));
  if (layer.matrix1) {
    // The layer's unique_ptr keeps ownership; AttachBlock is handed only the raw pointer.
    AttachBlock(layer.matrix1.get());
    record->LoadBlock(kMatrix1, *layer.matrix1);
    // The first matrix is applied only for material type 2, while the second one below goes to any
    // material with at least two bindings.
    if (!layer.matrix1->m_identity && m_materialType == 2) {
      if (TextureBinding* binding = state->Binding(0)) binding->matrix = layer.matrix1->m_matrix;
      state->m_material.id = -1;
    }
  }
  layer.matrix2.reset(new (std::nothrow) UvAnimBlock(this));
  if (layer.matrix2) {
    AttachBlock(layer.matrix2.get());
    record->LoadBlock(kMatrix2, *layer.matrix2);
    if (!layer.matrix2->m_identity && state->BindingCount() >= 2) {
      // The count test above guarantees that Binding(1) is not null.
      state->Binding(1)->matrix = layer.matrix2->m_matrix;
      state->m_material.id = -1;
    }
  }
  auto animated = [](const std::unique_ptr<UvAnimBlock>& block) {
    return block && block->m_animation && block->m_animation->GetTrackCount() > 0;
  };
  // An animation without tracks does not count as animated.
  state->m_textureAnimated = animated(layer.matrix1) || animated(layer.matrix2);

  // The flags are now loaded into the real material; the earlier pass only supplied the lighting
  // switch for choosing the technique.
  RenderStateBlock flags(state);
  record->LoadBlock(kFlags, flags);

  layer.customColorAnimation.reset(new (std::nothrow) PropertyAnimation(this));
  if (layer.customColorAnimation) record->GetTypedTable(kCustomAnimation, *layer.customColorAnimation);
}

void MaterialDef::Start() {
  LevelObject::Start();
  // Cleared after the base Start so that nothing done there can leave it set; the animations
  // advance in PrepareRender instead.
  m_wantsUpdate = false;
}

void MaterialDef::BindTextures() {
  if (m_texturesBound) return;
  // Set before the work, so this runs once even if the layer state is missing or a texture is not
  // found.
  m_texturesBound = true;
  MaterialLayerState* state = GetLayerState(0);
  if (!state) return;
  // Stops at the smaller of the binding count and the unit count, which keeps both arrays and
  // Binding(i) within range.
  for (int i = 0; i < state->BindingCount() && static_cast<size_t>(i) < m_textureIds.size(); ++i) {
    const int32_t id = m_textureIds[static_cast<size_t>(i)];
    // Both 0 and -1 mean no texture here, and such a binding is left as it is.
    if (id <= 0) continue;
    Texture* texture = TextureLibrary::GetByIndex(id);
    m_textures[static_cast<size_t>(i)] = texture;
    state->Binding(i)->SetTexture(texture);
    // A newly bound texture changes the material, so its id is unassigned.
    state->m_material.id = -1;
  }
}
