// The level settings object: its record, its music and its cameras.
#include "game/level/LevelSettings.h"

#include <algorithm>
#include <new>

#include "game/application/GameplayState.h"
#include "game/application/LevelLists.h"
#include "game/application/LevelObjectFactory.h"
#include "game/application/ObjectTable.h"
#include "game/collision/camera/CameraMgr.h"
#include "game/level/CameraData.h"
#include "game/level/LevelNode.h"
#include "game/script/ScriptInstance.h"
#include "game/sound/SoundMgr.h"

namespace {
// "UsePreset" names the camera data object ("CameraPreset") that becomes the level's default
// camera; without it the level has none.
void SetDefaultCameraFromPreset(const LevelNode* record) {
  static const InternedString kUsePreset("UsePreset"), kPreset("CameraPreset");
  bool usePreset = false;
  int32_t preset = -1;
  if (record) {
    record->GetPropertyBool(kUsePreset, usePreset);
    record->GetPropertyInt(kPreset, preset);
  }
  CameraData* data = usePreset ? CameraData::Find(preset) : nullptr;
  CameraMgr::GetInstance()->SetDefaultCamera(data ? &data->GetConfig() : nullptr);
}
}  // namespace

void LevelSettings::RegisterLevelKind() {
  LevelObjectFactory::RegisterKind(kRecordType, [](LevelNode& record, LevelFactoryContext& context) -> LevelObject* {
    LevelSettings* settings = new (std::nothrow) LevelSettings(context.state);
    if (!settings) return nullptr;
    settings->Load(&record);
    g_weaponSetsAvailable = std::max(1, settings->GetWeaponSetsAvailable());
    if (GameplayState* state = static_cast<GameplayState*>(
            context.state && context.state->GetKind() == GameState::kGameplay ? context.state : nullptr)) {
      state->SetStartWeaponSet(settings->GetWeaponSetToStart());
    }
    return settings;
  });
}

void LevelSettings::Load(LevelNode* record) {
  LevelObject::Load(record);
  if (!record) return;
  static const InternedString kSets("MCnumWeaponSetsAvailable"), kStart("WeaponSetToStart"),
      kNormal("NormalTrack"), kCombat("CombatTrack"), kMenuCamera("MainMenuCamera"),
      kPracticeCamera("PracticeCamera"), kMenu("IsMenuLevel"), kInitialScript("InitialScript");
  record->GetPropertyInt(kSets, m_weaponSetsAvailable);
  record->GetPropertyInt(kStart, m_weaponSetToStart);
  record->GetPropertyInt(kNormal, m_normalTrack);
  record->GetPropertyInt(kCombat, m_combatTrack);
  record->GetPropertyInt(kMenuCamera, m_mainMenuCamera);
  record->GetPropertyInt(kPracticeCamera, m_practiceCamera);
  record->GetPropertyBool(kMenu, m_isMenuLevel);
  record->GetPropertyInt(kInitialScript, m_initialScriptId);
}

void LevelSettings::Start() {
  LevelObject::Start();
  m_initialScript = ObjectTable<ScriptInstance>::GetOrCreate()->Find(m_initialScriptId);
  SetDefaultCameraFromPreset(m_record);
}

void LevelSettings::Reset() {
  if (m_initialScript && m_initialScript->IsEventBound(ScriptInstance::kOnEnter))
    m_initialScript->CallEvent(ScriptInstance::kOnEnter);
}

void LevelSettings::PlayTrack(int32_t combat, float fadeTime) {
  m_combat = combat ? 1 : 0;
  const int32_t track = m_combat ? m_combatTrack : m_normalTrack;
  SoundMgr* sound = SoundMgr::GetInstance();
  if (m_musicSlot >= 0 && m_musicTrack == track && sound->IsPlaying(m_musicSlot)) {
    m_musicState = kMusicPlaying;
    return;
  }
  if (m_musicSlot >= 0) sound->Stop(m_musicSlot, fadeTime);
  m_musicSlot = -1;
  m_musicTrack = track;
  if (track >= 0) {
    m_musicSlot = sound->Play(track, SoundMgr::kMusicGroup, true, 0, fadeTime, nullptr, 0.0f, 1.0f, 1.0f);
  }
  m_musicState = kMusicPlaying;
}

void LevelSettings::ResumeMusic(float fadeTime) { PlayTrack(m_combat, fadeTime); }

void LevelSettings::ShowCamera(int32_t cameraId) {
  CameraData* data = CameraData::Find(cameraId);
  CameraMgr::GetInstance()->SetCamera(data ? &data->GetConfig() : nullptr, 0, true);
}

void LevelSettings::ShowMainMenuCamera() { ShowCamera(m_mainMenuCamera); }
void LevelSettings::ShowPracticeCamera() { ShowCamera(m_practiceCamera); }
