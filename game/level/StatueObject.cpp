// The statue's loading, start, the use sequence with its tap meter, the rewards and its saved state.
#include "game/level/StatueObject.h"

#include <new>

#include "core/InternedString.h"
#include "core/Platform.h"
#include "game/application/GameplayState.h"
#include "game/application/LevelLists.h"
#include "game/application/LevelObjectFactory.h"
#include "game/application/SaveStream.h"
#include "game/characters/AISwitch.h"
#include "game/characters/MCDef.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/MiniGame.h"
#include "game/collision/collision/BoxCollider.h"
#include "game/collision/collision/CollisionGeometry.h"
#include "game/collision/collision/CollisionWorld.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/level/EmmiterMgr.h"
#include "game/level/LevelLight.h"
#include "game/level/LevelNode.h"
#include "game/level/ModelMaterialKeys.h"
#include "game/level/LightMgr.h"
#include "game/level/OrbMgr.h"
#include "game/level/ParticleEmitter.h"
#include "game/level/ParticleEmitterObject.h"
#include "game/level/PlacementBlock.h"
#include "game/sound/SoundMgr.h"

namespace {

constexpr int32_t kBlendMs = 100;
constexpr uint32_t kNoGrab = 0x20;
constexpr int kEffectsGroup = 2;

// The test that breaks off a step in each stage of the use sequence.
bool HeroHurt(Character& hero) { return hero.GetStateType() == StatueObject::kHurtStateType; }

}  // namespace

void StatueObject::RegisterLevelKind() {
  LevelObjectFactory::RegisterKind(kRecordType, [](LevelNode& record, LevelFactoryContext&) -> LevelObject* {
    StatueObject* statue = new (std::nothrow) StatueObject();
    if (statue) statue->Load(&record);
    return statue;
  });
}

StatueObject::~StatueObject() {
  // The world was given a raw pointer, so the collider has to leave it before the unique_ptr frees
  // the box. Peek avoids creating a world during teardown.
  if (m_collider) {
    if (CollisionWorld* world = CollisionWorld::Peek()) world->RemoveCollider(m_collider.get());
  }
  if (m_light) m_light->m_lifetime = -1;
}

void StatueObject::Load(LevelNode* record) {
  ModelObject::Load(record);
  m_light = nullptr;
  // Negative means no rewards are pending; only winning the minigame starts the countdown.
  m_effectsTimer = -1;
  if (!record) return;
  static const InternedString kCollision("Collision");
  LoadModelMaterialKeys(*record, m_model);
  record->LoadBlock(kCollision, m_collision);
  static const InternedString kWalk("MCWalk"), kInit("MCInit"), kMinigame("MCMinigame"), kSuccess("MCSuccess"),
      kFail("MCFail"), kStatueSuccess("StatueSuccess"), kTarget("MCTargetPos"), kGem("GemPos"), kTaps("MGTotalTaps"),
      kMaxTime("MGMaxTime"), kDrain("MGPtgDesSpeed"), kOrbs("Orbs"), kType("Type"), kQuantity("Quantity");
  record->GetPropertyInt(kWalk, m_walkAnimation);
  record->GetPropertyInt(kInit, m_initAnimation);
  record->GetPropertyInt(kMinigame, m_minigameAnimation);
  record->GetPropertyInt(kSuccess, m_successAnimation);
  record->GetPropertyInt(kFail, m_failAnimation);
  record->GetPropertyInt(kStatueSuccess, m_statueSuccess);
  record->GetPropertyInt(kTarget, m_targetGroup);
  record->GetPropertyInt(kGem, m_gemGroup);
  record->GetPropertyInt(kTaps, m_totalTaps);
  record->GetPropertyInt(kMaxTime, m_maxTime);
  record->GetPropertyFloat(kDrain, m_drainSpeed);
  NodeList orbs;
  m_orbTypes.clear();
  m_orbQuantities.clear();
  // The two lists run in parallel, and GiveRewards indexes both with one counter. A null entry
  // therefore still adds a pair, type -1 with quantity 0, which spawns nothing.
  if (record->GetNodeList(kOrbs, orbs)) {
    for (int32_t i = 0; i < orbs.GetCount(); ++i) {
      const LevelNode* entry = orbs.GetNode(i);
      int32_t type = -1, quantity = 0;
      if (entry) {
        entry->GetPropertyInt(kType, type);
        entry->GetPropertyInt(kQuantity, quantity);
      }
      m_orbTypes.push_back(type);
      m_orbQuantities.push_back(quantity);
    }
  }
}

Vector3 StatueObject::StatuePosition() const { return m_placement ? m_placement->m_position : m_model.GetPosition(); }

Quaternion StatueObject::StatueRotation() const { return m_placement ? m_placement->m_rotation : m_model.GetRotation(); }

void StatueObject::Start() {
  ModelObject::Start();
  const Vector3 position = StatuePosition();
  const Quaternion rotation = StatueRotation();
  int32_t lightId = -1, emitterId = -1;
  float frontOffset = 0.0f, width = 0.0f, depth = 0.0f, height = 0.0f;
  m_effectsTime = 0;
  if (m_record) {
    static const InternedString kLight("Light"), kFront("ITFrontOffset"), kWidth("ITWidth"), kDepth("ITDepth"),
        kHeight("ITHeight"), kEmitter("Emmiter"), kEffects("EffectsTime");
    m_record->GetPropertyInt(kLight, lightId);
    m_record->GetPropertyFloat(kFront, frontOffset);
    m_record->GetPropertyFloat(kWidth, width);
    m_record->GetPropertyFloat(kDepth, depth);
    m_record->GetPropertyFloat(kHeight, height);
    m_record->GetPropertyInt(kEmitter, emitterId);
    m_record->GetPropertyInt(kEffects, m_effectsTime);
  }
  LevelObject* lightObject = lightId >= 0 ? GetLevelObjectById(lightId) : nullptr;
  // The id comes from level data and may name any kind of object, so the class id is checked
  // before the cast. The emitter below gets the same check.
  if (lightObject && lightObject->GetClassId() == LevelLight::kRecordType) {
    // The gem's reported position turned once more by the statue, as the shrine has always done.
    const Vector3 gem = m_model.GetDummyWorldPosition(m_gemGroup, 0);
    const Vector3 at = position + LocalToWorldDir(rotation, gem);
    m_lightIndex = static_cast<LevelLight*>(lightObject)->SpawnCopyRotated(at, rotation, 0);
    LightMgr* lights = LightMgr::Peek();
    // Null unless a copy was really made and the manager exists; later code tests m_light alone.
    m_light = m_lightIndex >= 0 && lights ? lights->GetLight(m_lightIndex) : nullptr;
  }
  // The front is the statue's local -y. A depth of 2 and an offset of 0.5 give -1.5, so the volume
  // reaches from 0.5 to 2.5 in front of the statue.
  const float g = -(depth * 0.5f + frontOffset);
  const Vector3 centre = position + LocalToWorldDir(rotation, Vector3(0.0f, g, 0.0f));
  m_volume.Setup(g_hero, TriggerVolumeBase::kInside | TriggerVolumeBase::kInteraction, centre, rotation,
                 Vector3(width, depth, height));
  Vector3 size = m_collision.m_size;
  // Only the collider's size follows the placement's scale; the use volume above keeps the sizes
  // from the record.
  if (m_placement) {
    size.x *= m_placement->m_scale.x;
    size.y *= m_placement->m_scale.y;
    size.z *= m_placement->m_scale.z;
  }
  // Made once: a second Start keeps the existing box, so the world does not receive another. The
  // owner is set before the box is added, so the world never holds it without one.
  if (!m_collider) {
    m_collider.reset(new (std::nothrow) BoxCollider(0, kNoGrab, position, rotation, size));
    if (m_collider) {
      m_collider->m_owner = this;
      if (CollisionWorld* world = CollisionWorld::GetInstance()) world->AddCollider(m_collider.get());
    }
  }
  LevelObject* emitterObject = emitterId >= 0 ? GetLevelObjectById(emitterId) : nullptr;
  m_emitterObject = emitterObject && emitterObject->GetClassId() == ParticleEmitterObject::kRecordType
                        ? static_cast<ParticleEmitterObject*>(emitterObject)
                        : nullptr;
  // Start puts the statue back to idle, so a saved state has to be loaded after it or a used
  // statue would open again.
  m_state = kIdle;
}

// Needs g_hero, which HandleVolume has checked. It takes control from the player's side step by
// step: AI off, weapons detached, walking state, then the move itself. RestoreHero is the
// counterpart that ends the sequence.
void StatueObject::StartUse() {
  MainCharacter& hero = *g_hero;
  m_state = kWalking;
  SetAIEnabled(false);
  hero.GetWeaponSets().DetachAll(true);
  hero.SetStateByLabel(4, Character::kStateLabelTable);
  hero.GetModelInstance().PlayAnimation(m_walkAnimation, true, true, kBlendMs);
  // The hero is turned towards the target before MoveTo, and Update watches his move mode to learn
  // when the walk is over.
  const Vector3 target = m_model.GetDummyWorldPosition(m_targetGroup, 0);
  hero.FaceToYaw(target);
  // At the walk speed of the hero's definition; a hero without one does not move.
  const CharacterDef* def = hero.GetDefinition();
  const float speed = def && def->GetDefinitionKind() == 2 ? static_cast<const MCDef*>(def)->m_walkSpeed : 0.0f;
  hero.MoveTo(target, speed);
}

// Undoes StartUse: a weapon set is switched in again, the state label goes from 4 back to 1 and
// the AI resumes. Both kSuccess and kFailed end through here.
void StatueObject::RestoreHero() {
  MainCharacter& hero = *g_hero;
  hero.GetWeaponSets().SwitchSet(-1, false);
  hero.SetStateByLabel(1, Character::kStateLabelTable);
  SetAIEnabled(true);
}

void StatueObject::GiveRewards() {
  // Read once, so the orbs and the emitter share one spot even though the statue is playing its
  // own animation.
  const Vector3 gem = m_model.GetDummyWorldPosition(m_gemGroup, 0);
  const float at[3] = {gem.x, gem.y, gem.z};
  OrbMgr* orbs = OrbMgr::Get();
  for (size_t i = 0; i < m_orbTypes.size(); ++i) {
    // One Spawn call per orb, so a quantity of 3 makes three; zero or a negative quantity makes
    // none.
    for (int32_t n = 0; n < m_orbQuantities[i]; ++n) orbs->Spawn(m_orbTypes[i], at);
  }
  if (m_emitterObject) {
    const int32_t index = m_emitterObject->SpawnOriented(gem, StatueRotation(), -1);
    EmmiterMgr* emitters = EmmiterMgr::Peek();
    // The spawned copy is reached through its index, and a missing manager or emitter skips the
    // setup without holding up the other rewards.
    if (ParticleEmitter* clone = emitters ? emitters->GetEmitter(index) : nullptr) {
      clone->m_forceScale = 1.0f;
      clone->UpdateLod(gem);
    }
  }
  if (m_light) {
    // The light is ended by its lifetime and then forgotten, so the destructor does not write to
    // it a second time after the manager may have reused it.
    m_light->m_lifetime = -1;
    m_light = nullptr;
    m_lightIndex = -1;
  }
  if (SoundMgr* sounds = SoundMgr::GetInstance()) {
    sounds->Play(kRewardSound, kEffectsGroup, false, 0, 0.0f, nullptr, 0.0f, 1.0f, 1.0f);
  }
}

void StatueObject::HandleVolume(uint32_t result) {
  // Only an idle statue reacts, so a sequence under way cannot be started twice and a used statue
  // offers nothing more.
  if (m_state != kIdle || !g_hero) return;
  MainCharacter& hero = *g_hero;
  // The hero must stand on the ground with no parasites on him. The same condition decides between
  // starting the sequence and merely showing or hiding the highlight.
  const bool able = hero.GetMovementController().IsGrounded() && hero.m_parasites.empty();
  if ((result & TriggerVolumeBase::kInteraction) && able) {
    StartUse();
  } else if ((result & TriggerVolumeBase::kInside) && !hero.GetMount()) {
    GamePlayUI* hud = GamePlayUI::GetInstance();
    if (able) hud->StartInteractHighlight();
    else hud->StopInteractHighlight();
  }
}

void StatueObject::Update(int32_t dtMs) {
  ModelObject::Update(dtMs);
  if (!g_hero) return;
  MainCharacter& hero = *g_hero;
  ModelInstance& heroModel = hero.GetModelInstance();
  switch (m_state) {
    case kIdle: {
      // Visibility is tested first, so an unseen statue neither tests its volume nor touches the
      // highlight.
      if (m_model.IsVisible()) HandleVolume(m_volume.Test());
      break;
    }
    case kWalking:
      // A hit is tested before arrival. The fail state plays no animation of its own for it; if he
      // is still hurt on the next update, control is restored right away.
      if (HeroHurt(hero)) {
        m_state = kFailed;
      } else if (hero.GetMoveMode() == ModelObject::kMoveNone) {
        // The walk has ended. He is turned to the statue's dummy rotation now, because on the way
        // he faced the target point instead.
        m_state = kOpening;
        heroModel.PlayAnimation(m_initAnimation, false, true, kBlendMs);
        hero.SetRotation(m_model.GetDummyWorldRotation(0, 0));
      }
      break;
    case kOpening:
      if (HeroHurt(hero)) {
        m_state = kFailed;
      } else if (heroModel.IsAnimationFinished()) {
        // The meter starts only when the opening animation is done, so taps during it do not count
        // towards this game.
        m_state = kMinigame;
        heroModel.PlayAnimation(m_minigameAnimation, false, true, kBlendMs);
        MiniGame::Get()->Start(1, m_totalTaps, m_drainSpeed, m_maxTime, nullptr, 0);
      }
      break;
    case kMinigame: {
      MiniGame* game = MiniGame::Get();
      const bool lost = game->IsLost();
      // A hit goes before a loss: if both fall in one update, the game is finished here and the
      // fail animation is not started.
      if (HeroHurt(hero)) {
        game->Finish();
        m_state = kFailed;
      } else if (lost) {
        m_state = kFailed;
        heroModel.PlayAnimation(m_failAnimation, false, true, kBlendMs);
      } else if (hero.m_dead) {
        heroModel.ResumeAnimation();
        game->Finish();
        m_state = kIdle;
      } else if (game->GetMeter() >= 100.0f) {
        // Reached at a full meter. The countdown is set together with both animations, so
        // EffectsTime is measured from the start of the success animation.
        m_state = kSuccess;
        game->Complete();
        heroModel.PlayAnimation(m_successAnimation, false, true, kBlendMs);
        m_model.PlayAnimation(m_statueSuccess, false, true, kBlendMs);
        m_effectsTimer = m_effectsTime;
      } else {
        // The meter, below 100 here, is used as the animation's percentage: 42.7 shows the pose at
        // 42. Tapping moves the hero forward and the drain moves him back.
        heroModel.SetAnimPercent(static_cast<int32_t>(game->GetMeter()));
      }
      break;
    }
    case kSuccess:
      // With an EffectsTime of 500 and steps of 16 ms, the 32nd update brings it to -12 and gives
      // the rewards. Being negative from then on, it cannot give them twice.
      if (m_effectsTimer >= 0) {
        m_effectsTimer -= dtMs;
        if (m_effectsTimer < 0) GiveRewards();
      }
      // Rewards still waiting when the hero's animation ends are lost with it.
      if (heroModel.IsAnimationFinished() || HeroHurt(hero)) {
        m_state = kUsed;
        RestoreHero();
      }
      break;
    case kFailed:
      // Also the way out after a hit, where no fail animation was started.
      if (heroModel.IsAnimationFinished() || HeroHurt(hero)) {
        m_state = kIdle;
        RestoreHero();
      }
      break;
    default:
      break;
  }
}

bool StatueObject::SaveState(Stream& out) {
  const bool ok = ModelObject::SaveState(out);
  // The write comes before the test of ok, so the state is written even if the base part failed;
  // the result still reports that failure.
  return WriteS32(out, m_state) && ok;
}

bool StatueObject::LoadState(Stream& in) {
  if (!ModelObject::LoadState(in)) return false;
  int32_t state = kIdle;
  if (!ReadS32(in, state)) {
    Log("statue %d: checkpoint state ends before its state", m_id);
    return false;
  }
  // Just the used state survives. A statue saved in mid-sequence, say in kMinigame, comes back
  // idle, since its timer and the hero's part in it are not written here.
  m_state = state == kUsed ? kUsed : kIdle;
  return true;
}
