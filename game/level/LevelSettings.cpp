// The level settings object: its record, music, cameras, menu entries and tutorial prompts.
#include "game/level/LevelSettings.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "core/InternedString.h"
#include "core/Platform.h"
#include "core/Stream.h"
#include "game/application/GameplayState.h"
#include "game/application/LevelLists.h"
#include "game/application/LevelObjectFactory.h"
#include "game/application/ObjectTable.h"
#include "game/characters/BlobSystem.h"
#include "game/characters/Character.h"
#include "game/characters/MainCharacter.h"
#include "game/collision/camera/CameraMgr.h"
#include "game/level/CameraData.h"
#include "game/level/FogMgr.h"
#include "game/level/LevelNode.h"
#include "game/level/ModelObject.h"
#include "game/script/ScriptInstance.h"
#include "game/sound/SoundDef.h"
#include "game/sound/SoundMgr.h"

namespace {

// Runs a level's shared setup from its record: fog, default camera, music, tutorial prompts and
// menu entries. Load keeps ids, Start turns them into pointers, Reset marks the music as playing
// and prepares the menu entries, and Begin starts the voices. After that, Update switches between
// normal and combat music, restarts a current track that has ended and fires the tutorial events.
// The track methods and LoadState share the music state, the combat flag and the two voice
// numbers, where -1 means no voice.
constexpr int32_t kNpcType = 88;

// Returns false when the stream does not take the byte, so the && chain in SaveState stops at the
// first failure.
bool WriteByte(Stream& out, bool value) {
  const uint8_t byte = value ? 1 : 0;
  return out.Write(&byte, 1) == 1;
}

// Any non-zero byte reads as true. On a short read the value is left untouched and false is
// returned.
bool ReadByte(Stream& in, bool& value) {
  uint8_t byte = 0;
  if (in.Read(&byte, 1) != 1) return false;
  value = byte != 0;
  return true;
}

// Builds the key text in a 32-byte buffer, which snprintf would cut at 31 characters; the longest
// key used here, "Level16_Level", has 13.
InternedString NumberedKey(const char* format, int32_t number) {
  char text[32];
  std::snprintf(text, sizeof text, format, number);
  return InternedString(text);
}

}  // namespace

// The two switches are static and outlive a level, so a new settings object arms the prompt again
// and drops an icon flag left from before.
LevelSettings::LevelSettings(GameState* state) : m_state(state) {
  FatalityTutorialSwitches::pending = true;
  FatalityTutorialSwitches::iconShown = false;
}

LevelSettings::~LevelSettings() {
  delete m_defaultFog;
  m_defaultFog = nullptr;
  delete m_script;
  m_script = nullptr;
}

void LevelSettings::RegisterLevelKind() {
  // The record is loaded inside the creator because the weapon values below are read from it. A
  // failed allocation returns null and leaves the globals unchanged.
  LevelObjectFactory::RegisterKind(kRecordType, [](LevelNode& record, LevelFactoryContext& context) -> LevelObject* {
    LevelSettings* settings = new (std::nothrow) LevelSettings(context.state);
    if (!settings) return nullptr;
    settings->Load(&record);
    // At least one weapon set stays available: a record value of 0 or -2 gives 1, while 3 stays 3.
    g_weaponSetsAvailable = std::max(1, settings->GetWeaponSetsAvailable());
    // The kind is checked before the downcast, so another kind of game state, or none, simply gets
    // no start set.
    if (GameplayState* state = static_cast<GameplayState*>(
            context.state && context.state->GetKind() == GameState::kGameplay ? context.state : nullptr)) {
      state->SetStartWeaponSet(settings->GetWeaponSetToStart());
    }
    return settings;
  });
}

// Reads values and ids; apart from the blocks and the script created here, nothing is looked up
// yet. Without a record the members keep their defaults.
void LevelSettings::Load(LevelNode* record) {
  LevelObject::Load(record);
  if (!record) return;
  static const InternedString kFog("DefaultFogParams"), kUsePreset("UsePreset"), kPreset("CameraPreset"),
      kNormal("NormalTrack"), kCombat("CombatTrack"), kSets("MCnumWeaponSetsAvailable"), kStart("WeaponSetToStart"),
      kFatality("enableFatalityTut"), kBlockBreaker("enableBlockBreakerTut"), kMenu("IsMenuLevel"),
      kInitialScript("InitialScript"), kNewGame("NewGameScript");
  static const InternedString kMenuCameraKeys[kMenuCameraCount] = {
      InternedString("MainMenuCamera"), InternedString("SelectLevelCamera"), InternedString("LevelSelectedCamera"),
      InternedString("PracticeCamera")};
  // A repeated Load fills the existing fog again instead of leaking it.
  if (!m_defaultFog) m_defaultFog = new (std::nothrow) FogParams();
  if (m_defaultFog) {
    record->LoadBlock(kFog, *m_defaultFog);
    AttachBlock(m_defaultFog);
  } else {
    Log("level settings: out of memory for the default fog");
  }
  record->GetPropertyBool(kUsePreset, m_usePreset);
  // A level uses either a preset camera, named by id and found in Start, or its own camera block.
  // GetDefaultCameraConfig makes the same choice by the same flag.
  if (m_usePreset) {
    record->GetPropertyInt(kPreset, m_cameraPresetId);
  } else {
    static const InternedString kCameraData("CameraData");
    m_ownCamera.reset(new (std::nothrow) CameraConfig());
    if (m_ownCamera) record->LoadBlock(kCameraData, *m_ownCamera);
  }
  record->GetPropertyInt(kNormal, m_trackIds[kNormalTrack]);
  record->GetPropertyInt(kCombat, m_trackIds[kCombatTrack]);
  record->GetPropertyInt(kSets, m_weaponSetsAvailable);
  record->GetPropertyInt(kStart, m_weaponSetToStart);
  record->GetPropertyBool(kFatality, m_fatalityTutorial);
  record->GetPropertyBool(kBlockBreaker, m_blockBreakerTutorial);
  record->GetPropertyBool(kMenu, m_isMenuLevel);
  record->GetPropertyInt(kInitialScript, m_initialScriptId);
  if (m_isMenuLevel) {
    record->GetPropertyInt(kNewGame, m_newGameScriptId);
    for (int32_t i = 0; i < kMenuCameraCount; ++i) record->GetPropertyInt(kMenuCameraKeys[i], m_menuCameraIds[i]);
    // Keys count from 1 and arrays from 0: entry 0 reads "Level1", "Level1Unsel" and
    // "Level1_Level", and entry 15 reads "Level16" and its two companions.
    for (int32_t i = 0; i < kEntryCount; ++i) record->GetPropertyInt(NumberedKey("Level%d", i + 1), m_entryIds[i]);
    for (int32_t i = 0; i < kEntryCount; ++i) {
      record->GetPropertyInt(NumberedKey("Level%dUnsel", i + 1), m_unselectedIds[i]);
    }
    // Every entry, the sixteenth included, names its level by its own key.
    for (int32_t i = 0; i < kEntryCount; ++i) {
      record->GetPropertyInt(NumberedKey("Level%d_Level", i + 1), m_entryLevels[i]);
    }
  }
  ScriptHost* host = m_state ? m_state->GetScriptHost() : nullptr;
  if (!m_script) m_script = new (std::nothrow) ScriptInstance(host, nullptr);
  if (m_script) m_script->Load(*record);
  else Log("level settings: out of memory for its script");
}

// Turns the ids kept by Load into pointers and clears the music state. It must run before Reset
// and Begin, which use the scripts and tracks found here.
void LevelSettings::Start() {
  LevelObject::Start();
  if (m_defaultFog) {
    if (FogMgr* fog = FogMgr::Get()) fog->SetDefault(m_defaultFog);
    m_defaultFog->m_enabled = true;
    m_defaultFog->m_position = Vector3();
  }
  // Starts at -1 so that a negative id means no such camera and the lookup is skipped.
  int32_t flyDeadId = -1;
  static const InternedString kFlyDead("FlyDeadCam");
  if (m_record) m_record->GetPropertyInt(kFlyDead, flyDeadId);
  m_flyDeadCamera = flyDeadId >= 0 ? CameraData::Find(flyDeadId) : nullptr;
  // The camera must be resolved before SetDefaultCamera below, since GetDefaultCameraConfig reads
  // the pointer or block prepared here.
  if (m_usePreset) {
    m_defaultCamera = CameraData::Find(m_cameraPresetId);
    if (!m_defaultCamera) Log("level settings: camera preset %d names no camera data", m_cameraPresetId);
  } else if (m_ownCamera && m_record) {
    static const InternedString kCameraData("CameraData");
    m_record->LinkBlock(kCameraData, *m_ownCamera);
  }
  // The default camera, when there is one, is shown at once.
  CameraMgr::GetInstance()->SetDefaultCamera(GetDefaultCameraConfig());

  // A missing table or an unknown id leaves the track null; the music methods test for that before
  // they play.
  ObjectTable<SoundDef>* sounds = ObjectTable<SoundDef>::Get();
  for (int32_t track = 0; track < 2; ++track) {
    m_tracks[track] = sounds ? sounds->Find(m_trackIds[track]) : nullptr;
    m_voices[track] = -1;
  }
  m_inCombat = false;
  if (m_script) {
    m_script->SetContext(g_hero);
    m_script->SetOwner(this);
  }
  m_trackEnabled[kNormalTrack] = m_trackEnabled[kCombatTrack] = true;

  ObjectTable<ScriptInstance>* scripts = ObjectTable<ScriptInstance>::Get();
  m_initialScript = scripts ? scripts->Find(m_initialScriptId) : nullptr;
  if (m_isMenuLevel) {
    m_newGameScript = scripts ? scripts->Find(m_newGameScriptId) : nullptr;
    for (int32_t i = 0; i < kMenuCameraCount; ++i) m_menuCameras[i] = CameraData::Find(m_menuCameraIds[i]);
  }
  // Stopped until Reset, so KeepMusicAlive starts nothing before then.
  m_musicState = kMusicStopped;
  m_skipNextUpdate = false;
}

// Marks the music as playing without starting a voice; Begin does that. The initial script's event
// runs before the menu entries are looked up and hidden.
void LevelSettings::Reset() {
  m_musicState = kMusicPlaying;
  if (m_initialScript && m_initialScript->IsEventBound(ScriptInstance::kOnEnter))
    m_initialScript->CallEvent(ScriptInstance::kOnEnter);
  if (!m_isMenuLevel) return;
  for (int32_t i = 0; i < kEntryCount; ++i) {
    m_entryObjects[i] = GetLevelObjectById(m_entryIds[i]);
    m_unselectedObjects[i] = GetLevelObjectById(m_unselectedIds[i]);
    // HasModel guards the cast to ModelObject. Both twins start hidden, and an id that names no
    // object is skipped.
    for (LevelObject* object : {m_entryObjects[i], m_unselectedObjects[i]}) {
      if (object && object->HasModel()) static_cast<ModelObject*>(object)->GetModelInstance().SetVisible(false);
    }
    LevelObject* entry = m_entryObjects[i];
    // An entry without a model keeps its earlier height, 0 at first.
    if (entry && entry->HasModel()) m_entryHeights[i] = static_cast<ModelObject*>(entry)->GetModelInstance().GetPosition().y;
  }
}

// Brings the voices in line with the music state, which Reset or LoadState has set. A stopped
// state starts nothing.
void LevelSettings::Begin() {
  if (m_musicState == kMusicPaused) {
    // PauseTrack needs a voice to act on, and after a restored checkpoint there is none, so the
    // track is started first. PlayTrack sets the state to playing, and PauseTrack then puts it
    // back to paused.
    PlayTrack(CurrentTrack(), 0.0f);
    PauseTrack(CurrentTrack(), 0.0f);
  } else if (m_musicState == kMusicPlaying) {
    PlayTrack(CurrentTrack(), 0.1f);
  }
}

// The combat switch comes first because KeepMusicAlive picks its track from the combat flag.
// KeepMusicAlive is held to the playing state, or it would start paused or stopped music again.
void LevelSettings::Update(int32_t dtMs) {
  (void)dtMs;
  if (m_skipNextUpdate) {
    m_skipNextUpdate = false;
    return;
  }
  UpdateCombatMusic();
  if (m_musicState == kMusicPlaying) KeepMusicAlive();
  UpdateTutorials();
}

// Does not check the track or its sound: the caller must have made sure that m_tracks[track] is
// not null.
int32_t LevelSettings::PlaySound(int32_t track, int32_t durationMs, float fade) {
  return SoundMgr::GetInstance()->Play(m_tracks[track]->m_sound, SoundMgr::kMusicGroup, true, durationMs, fade,
                                       nullptr, 0.0f, 1.0f, 1.0f);
}

// Acts when fighting begins or ends, judged by whether the blob system has members. For example,
// going from 0 to 2 members makes from 0 and to 1: the normal voice pauses over 3 seconds while
// the combat voice resumes or starts. If either track is missing, nothing switches and the combat
// flag stays as it was.
void LevelSettings::UpdateCombatMusic() {
  BlobSystem* blob = BlobSystem::Peek();
  const bool fighting = blob && blob->GetMemberCount() > 0;
  if (fighting == m_inCombat || !m_tracks[kNormalTrack] || !m_tracks[kCombatTrack]) return;
  // Stored before the early returns below, so one change is handled once and not again on every
  // update.
  m_inCombat = fighting;
  SoundMgr* sound = SoundMgr::GetInstance();
  // The track that ends pauses (so it resumes where it was); the other resumes or starts.
  const int32_t from = fighting ? kNormalTrack : kCombatTrack;
  const int32_t to = fighting ? kCombatTrack : kNormalTrack;
  // With combat music switched off, the normal track plays on through the fight.
  if (fighting && !m_trackEnabled[kCombatTrack]) return;
  if (m_trackEnabled[from] && m_voices[from] >= 0 && sound->IsPlaying(m_voices[from])) {
    sound->Pause(m_voices[from], kCombatFade);
  }
  // Only the normal track can be off at this point, because a disabled combat track has already
  // returned above.
  if (!m_trackEnabled[to]) return;
  // A voice number from an earlier round is resumed; -1 means the track has not been started yet.
  if (m_voices[to] >= 0) sound->Resume(m_voices[to], kCombatFade);
  else m_voices[to] = PlaySound(to, -1, kCombatFade);
}

// Restarts the current track when its voice no longer plays. At most one track is started per
// call.
void LevelSettings::KeepMusicAlive() {
  SoundMgr* sound = SoundMgr::GetInstance();
  // A disabled combat track does not count as current, so the normal track is kept going during a
  // fight.
  const bool combatCurrent = m_inCombat && m_trackEnabled[kCombatTrack];
  if (m_trackEnabled[kNormalTrack] && !combatCurrent && m_tracks[kNormalTrack] &&
      !sound->IsPlaying(m_voices[kNormalTrack])) {
    // The old voice is stopped before its number is overwritten, as it could not be reached
    // afterwards.
    if (m_voices[kNormalTrack] >= 0) sound->Stop(m_voices[kNormalTrack], 0.0f);
    m_voices[kNormalTrack] = PlaySound(kNormalTrack, 0, 0.0f);
  } else if (m_trackEnabled[kCombatTrack] && m_inCombat && m_tracks[kCombatTrack] &&
             !sound->IsPlaying(m_voices[kCombatTrack])) {
    if (m_voices[kCombatTrack] >= 0) sound->Stop(m_voices[kCombatTrack], 0.0f);
    m_voices[kCombatTrack] = PlaySound(kCombatTrack, 0, 0.0f);
  }
}

// Each prompt fires once and uses the same script: OnEnter for the finishing move, OnExit for the
// block breaker. The armed flags are cleared before the event is called, and they are used up even
// when the script has no such event.
void LevelSettings::UpdateTutorials() {
  if (m_fatalityTutorial && FatalityTutorialSwitches::pending && FatalityTutorialSwitches::iconShown) {
    m_fatalityTutorial = false;
    FatalityTutorialSwitches::pending = false;
    FatalityTutorialSwitches::iconShown = false;
    if (m_script && m_script->IsEventBound(ScriptInstance::kOnEnter)) m_script->CallEvent(ScriptInstance::kOnEnter);
  }
  if (!m_blockBreakerTutorial || !g_hero) return;
  float hero[3];
  g_hero->GetPosition(hero);
  for (LevelObject* object : CharacterList) {
    // The class id is tested before the cast to Character, so other objects in the list are passed
    // over.
    if (!object || object == g_hero || !object->IsEnabled() || object->GetClassId() != kNpcType) continue;
    Character* npc = static_cast<Character*>(object);
    if (npc->m_dead || !npc->IsAttackBlocker()) continue;
    float p[3];
    npc->GetPosition(p);
    const float dx = p[0] - hero[0], dy = p[1] - hero[1], dz = p[2] - hero[2];
    // Compares squared distances, which avoids a square root; 16 means 4 units. An offset of (2,
    // 0, 3) gives 13 and fires, while (4, 0, 0) gives exactly 16 and does not.
    if (dx * dx + dy * dy + dz * dz >= kBlockBreakerDistanceSq) continue;
    m_blockBreakerTutorial = false;
    if (m_script && m_script->IsEventBound(ScriptInstance::kOnExit)) m_script->CallEvent(ScriptInstance::kOnExit);
    // The first match in list order ends the search, not the nearest one.
    return;
  }
}

// After the base data come 9 bytes: three flags, the 4-byte music state and two more flags.
// LoadState must read them in this same order and size.
bool LevelSettings::SaveState(Stream& out) {
  const int32_t state = m_musicState;
  return LevelObject::SaveState(out) && WriteByte(out, m_inCombat) && WriteByte(out, m_trackEnabled[kNormalTrack]) &&
         WriteByte(out, m_trackEnabled[kCombatTrack]) && out.Write(&state, 4) == 4 &&
         WriteByte(out, m_fatalityTutorial) && WriteByte(out, m_blockBreakerTutorial);
}

// The voices are stopped before anything is read, so even a failed load leaves the music stopped
// and both voice numbers cleared where a voice existed.
bool LevelSettings::LoadState(Stream& in) {
  StopTrack(kNormalTrack, 0.0f);
  StopTrack(kCombatTrack, 0.0f);
  if (!LevelObject::LoadState(in)) return false;
  // Values go into locals first, so a stream that ends early does not leave these members half
  // restored.
  bool inCombat = false, normalEnabled = false, combatEnabled = false, fatality = false, blockBreaker = false;
  int32_t state = 0;
  if (!ReadByte(in, inCombat) || !ReadByte(in, normalEnabled) || !ReadByte(in, combatEnabled) ||
      in.Read(&state, 4) != 4 || !ReadByte(in, fatality) || !ReadByte(in, blockBreaker)) {
    Log("level settings: checkpoint state cut short; the music state is not restored");
    return false;
  }
  // A state outside 0 to 2 is replaced, not treated as a failure: 7 becomes 0 and the remaining
  // values are still applied.
  if (state < kMusicStopped || state > kMusicPaused) {
    Log("level settings: checkpoint music state %d is not a state; kept stopped", state);
    state = kMusicStopped;
  }
  m_inCombat = inCombat;
  m_trackEnabled[kNormalTrack] = normalEnabled;
  m_trackEnabled[kCombatTrack] = combatEnabled;
  m_musicState = state;
  m_fatalityTutorial = fatality;
  m_blockBreakerTutorial = blockBreaker;
  m_skipNextUpdate = true;
  return true;
}

// In these three getters the range test comes before the array access, so a wrong track number
// gives null, -1 or false.
SoundDef* LevelSettings::GetTrackSound(int32_t track) const { return IsTrack(track) ? m_tracks[track] : nullptr; }
int32_t LevelSettings::GetVoice(int32_t track) const { return IsTrack(track) ? m_voices[track] : -1; }
bool LevelSettings::IsTrackEnabled(int32_t track) const { return IsTrack(track) && m_trackEnabled[track]; }

void LevelSettings::PlayTrack(int32_t track, float fade) {
  if (IsTrack(track) && m_tracks[track]) {
    // A voice that still plays is kept, so calling this twice does not layer the track over
    // itself.
    if (m_voices[track] < 0 || !SoundMgr::GetInstance()->IsPlaying(m_voices[track])) {
      m_voices[track] = PlaySound(track, -1, fade);
    }
  }
  m_musicState = kMusicPlaying;
}

// The state becomes paused even when there is no voice to pause, which keeps KeepMusicAlive from
// starting one.
void LevelSettings::PauseTrack(int32_t track, float fade) {
  if (IsTrack(track) && m_tracks[track] && m_voices[track] >= 0) SoundMgr::GetInstance()->Pause(m_voices[track], fade);
  m_musicState = kMusicPaused;
}

// Does not start a missing voice itself. As the state becomes playing, KeepMusicAlive can start
// the current track on a later update.
void LevelSettings::ResumeTrack(int32_t track, float fade) {
  if (IsTrack(track) && m_tracks[track] && m_voices[track] >= 0) SoundMgr::GetInstance()->Resume(m_voices[track], fade);
  m_musicState = kMusicPlaying;
}

void LevelSettings::StopTrack(int32_t track, float fade) {
  if (IsTrack(track) && m_tracks[track] && m_voices[track] >= 0) {
    SoundMgr::GetInstance()->Stop(m_voices[track], fade);
    // Forgetting the number makes the next PlayTrack start a new voice, and keeps the combat
    // switch from resuming a stopped one.
    m_voices[track] = -1;
  }
  m_musicState = kMusicStopped;
}

void LevelSettings::EnableTrack(int32_t track, float fade) {
  if (IsTrack(track)) m_trackEnabled[track] = true;
  PlayTrack(track, fade);
}

void LevelSettings::DisableTrack(int32_t track, float fade) {
  if (IsTrack(track)) m_trackEnabled[track] = false;
  StopTrack(track, fade);
}

void LevelSettings::PauseMusic(float fade) { PauseTrack(CurrentTrack(), fade); }
void LevelSettings::ResumeMusic(float fade) { ResumeTrack(CurrentTrack(), fade); }

// A preset that was not found gives null, with no fallback to the own block. The pointer still
// belongs to the camera object or to these settings, so callers must not delete it.
CameraConfig* LevelSettings::GetDefaultCameraConfig() const {
  if (m_usePreset) return m_defaultCamera ? &m_defaultCamera->GetConfig() : nullptr;
  return m_ownCamera.get();
}

void LevelSettings::SwitchCamera(CameraData* camera, int32_t blendMs) {
  // A camera id that named nothing switches to no camera, as the manager does with none.
  CameraMgr::GetInstance()->SetCamera(camera ? &camera->GetConfig() : nullptr, blendMs, true);
}

// Without this camera the current view stays. The menu switches below have no such test and pass a
// null camera on to SwitchCamera.
void LevelSettings::ShowFlyDeadCamera() {
  if (m_flyDeadCamera) SwitchCamera(m_flyDeadCamera, 1000);
}
void LevelSettings::ShowPracticeCamera() { SwitchCamera(m_menuCameras[kPracticeCamera], 0); }
// Cuts at once, while the next method blends to the same camera over half a second.
void LevelSettings::ShowMainMenuCamera() { SwitchCamera(m_menuCameras[kMainMenuCamera], 0); }
void LevelSettings::BlendToMainMenuCamera() { SwitchCamera(m_menuCameras[kMainMenuCamera], 500); }
void LevelSettings::ShowSelectLevelCamera() { SwitchCamera(m_menuCameras[kSelectLevelCamera], 500); }
void LevelSettings::ShowLevelSelectedCamera() { SwitchCamera(m_menuCameras[kLevelSelectedCamera], 500); }

void LevelSettings::RunNewGameScript() {
  if (m_newGameScript && m_newGameScript->IsEventBound(ScriptInstance::kOnEnter))
    m_newGameScript->CallEvent(ScriptInstance::kOnEnter, this);
}

// A missing script counts as done, so a caller that waits for it is not held up.
bool LevelSettings::IsNewGameScriptDone() const {
  return !m_newGameScript || !m_newGameScript->IsEventRunning(ScriptInstance::kOnEnter);
}

// Entries are filled by Reset on a menu level; before that, or on other levels, a valid index also
// gives null.
LevelObject* LevelSettings::GetEntryObject(int32_t entry) const {
  return entry >= 0 && entry < kEntryCount ? m_entryObjects[entry] : nullptr;
}
LevelObject* LevelSettings::GetUnselectedObject(int32_t entry) const {
  return entry >= 0 && entry < kEntryCount ? m_unselectedObjects[entry] : nullptr;
}
// 0 is returned for a bad index but can also be a real height, so it does not signal an error.
float LevelSettings::GetEntryHeight(int32_t entry) const {
  return entry >= 0 && entry < kEntryCount ? m_entryHeights[entry] : 0.0f;
}
int32_t LevelSettings::GetEntryLevel(int32_t entry) const {
  return entry >= 0 && entry < kEntryCount ? m_entryLevels[entry] : 0;
}
