// Settings, profile, achievement and checkpoint files: layouts, bounds and the order of calls.
#include "game/application/SaveFiles.h"

#include <algorithm>
#include <string>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/Platform.h"
#include "game/application/Achievements.h"
#include "game/application/GameState.h"
#include "game/application/LevelLists.h"
#include "game/application/SaveStream.h"
#include "game/application/StateManager.h"
#include "game/characters/FatalityMgr.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/ProjectilePool.h"
#include "game/collision/camera/CameraMgr.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/level/Checkpoint.h"
#include "game/level/LaserTrigger.h"
#include "game/level/LevelObject.h"
#include "game/level/NPCSpawnMgr.h"
#include "game/level/OrbMgr.h"
#include "game/script/ScriptHost.h"
#include "game/sound/SoundDef.h"
#include "game/sound/SoundMgr.h"

int32_t g_difficulty = 0;
GameSettings g_settings;

namespace {
constexpr int32_t kProfileVersion[3] = {0, 1, 4};
constexpr int32_t kMaxLanguage = 7;

// What is wrong with a save file that did not load, or loaded and then came up short.
const char* DamageOf(const SaveStream& s) {
  if (!s.WasMissing() && s.Size() == 0 && !s.Loaded()) return "is unreadable or not a file";
  return s.Size() == 0 ? "is empty" : "is cut short";
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

float ClampVolume(float v) {
  if (std::isnan(v)) return 1.0f;
  return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}

// Truncation toward zero without the undefined cases of a plain cast.
int32_t TruncateToInt(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483520.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}


// The profile's fields before the upgrade record, and after it.
constexpr int32_t kProfileHeadSize = 9 * 4;
constexpr int32_t kProfileTailSize = OrbMgr::kSavedSize + 8;

// The largest n' <= n at which a profile of upgradeBytes of weapon upgrades ends a whole value:
// the head, the upgrades, the orb counters and the arena counts are int32s, the picked-up flags
// bytes, the signs pairs of an int32 and a byte.
int32_t ProfileFieldBoundary(int32_t n, int32_t upgradeBytes) {
  const int32_t tail = kProfileHeadSize + upgradeBytes;
  if (n <= tail) return n - n % 4;
  const int32_t counters = OrbMgr::kCounterCount * 4, flags = counters + OrbMgr::kPickedUpCount;
  const int32_t signs = flags + OrbMgr::kSignCount * 5;
  const int32_t o = n - tail;
  if (o <= counters) return n - o % 4;
  if (o <= flags) return n;
  if (o <= signs) {
    const int32_t inPair = (o - flags) % 5;
    return inPair == 4 ? n : n - inPair;
  }
  return n - (o - signs) % 4;
}

// The upgrade record of setCount sets with empty slots and no orbs.
bool WriteEmptyUpgrades(Stream& out, int32_t setCount) {
  bool ok = true;
  for (int32_t set = 0; set < setCount; ++set) {
    for (int32_t slot = 0; slot < WeaponSets::kSlotsPerSet; ++slot) ok = WriteS32(out, -1) && ok;
    ok = WriteS32(out, 0) && ok;
    ok = WriteS32(out, 0) && ok;
  }
  return ok;
}

bool WriteProfileRecord(SaveStream& s, int32_t orbs, int32_t weaponSet, float health, float mana,
                        int32_t setCount) {
  Stream& out = s.GetStream();
  bool ok = true;
  for (int32_t word : kProfileVersion) ok = WriteS32(out, word) && ok;
  ok = WriteS32(out, static_cast<int32_t>(g_unlockedLevels)) && ok;
  ok = WriteS32(out, orbs) && ok;
  ok = WriteS32(out, g_weaponSetsAvailable) && ok;
  ok = WriteS32(out, weaponSet) && ok;
  ok = WriteS32(out, TruncateToInt(health)) && ok;
  ok = WriteS32(out, TruncateToInt(mana)) && ok;
  ok = (g_hero ? g_hero->GetWeaponSets().SaveUpgrades(out) : WriteEmptyUpgrades(out, setCount)) && ok;
  ok = OrbMgr::Get()->SaveState(out) && ok;
  ok = WriteS32(out, g_arenaWaveLast) && ok;
  return WriteS32(out, g_arenaWaveBest) && ok;
}

bool WriteProfileFile(SaveStream& s) {
  if (!s.SaveToFile(GetProfileFileName(g_difficulty))) return false;
  return true;
}

// The number of weapon sets a stored profile's upgrade record holds, from its length; -1 when
// the file is missing, of another version or of no length a profile can have.
int32_t StoredProfileSetCount(const char* name) {
  SaveStream s;
  if (!s.LoadFromFile(name)) return -1;
  for (int32_t word : kProfileVersion) {
    int32_t stored = 0;
    if (!ReadS32(s.GetStream(), stored) || stored != word) return -1;
  }
  int32_t upgradeBytes = s.Size() - kProfileHeadSize - kProfileTailSize;
  if (upgradeBytes < 0 || upgradeBytes % WeaponSets::kSavedSetSize != 0) return -1;
  return upgradeBytes / WeaponSets::kSavedSetSize;
}

// A fresh profile when there is no hero to take the values from (a new game from the menu).
// The upgrade record must still be whole for the hero that loads it later: the hero's set count
// is taken from the profile being replaced, or another difficulty's; without any, the record is
// empty and the loader gives every set empty upgrades.
bool SaveResetProfile() {
  int32_t setCount = StoredProfileSetCount(GetProfileFileName(g_difficulty));
  for (int32_t d = 0; d < 3 && setCount < 0; ++d) setCount = StoredProfileSetCount(GetProfileFileName(d));
  bool ok = SaveAchievements();
  SaveStream s;
  ok = WriteProfileRecord(s, 0, 0, 0.0f, 0.0f, setCount < 0 ? 0 : setCount) && ok;
  return WriteProfileFile(s) && ok;
}

// Reads the upgrade record of a profile that holds storedSets sets into the hero's sets: the
// sets the record lacks start empty.
void LoadUpgradeRecord(Stream& in, WeaponSets& sets, int32_t storedSets) {
  if (storedSets >= sets.GetSetCount()) {
    sets.LoadUpgrades(in);
    return;
  }
  SaveStream whole;
  const int32_t storedBytes = storedSets * WeaponSets::kSavedSetSize;
  std::vector<uint8_t> stored(static_cast<size_t>(storedBytes));
  if (storedBytes > 0 && in.Read(stored.data(), storedBytes) != storedBytes) return;
  whole.Write(stored.data(), storedBytes);
  WriteEmptyUpgrades(whole.GetStream(), sets.GetSetCount() - storedSets);
  whole.StartReading();
  sets.LoadUpgrades(whole.GetStream());
}

struct CheckpointHeader {
  int32_t level = 0;
  int32_t checkpointLevel = -1;
  uint8_t noDamage = 1;
  uint8_t noLaserDamage = 1;
  uint8_t waterDamage = 0;
  int32_t hurtCount = 0;
  int32_t playTimeMs = 0;
  int32_t npcCount = 0;
  int32_t objectCount = 0;
};

bool ReadCheckpointHeader(Stream& in, CheckpointHeader& h) {
  return ReadS32(in, h.level) && ReadS32(in, h.checkpointLevel) && ReadU8(in, h.noDamage) &&
         ReadU8(in, h.noLaserDamage) && ReadU8(in, h.waterDamage) && ReadS32(in, h.hurtCount) &&
         ReadS32(in, h.playTimeMs) && ReadS32(in, h.npcCount) && ReadS32(in, h.objectCount);
}

// Fields 10 to 14: object states, script globals, spawners, checkpoint ids, camera.
bool WriteCheckpointBody(SaveStream& s) {
  Stream& out = s.GetStream();
  bool ok = true;
  for (LevelObject* object : LevelObjectList) {
    if (object) ok = object->SaveState(out) && ok;
  }
  if (ScriptHost* host = GetCurrentScriptHost()) {
    ok = host->WriteGlobalsChunk(s) && ok;
  } else {
    s.BeginChunk();
    s.EndChunk();
  }
  ok = NPCSpawnMgr::Get()->SaveState(out) && ok;
  ok = Checkpoint::SaveCurrent(out) && ok;
  return CameraMgr::GetInstance()->SaveState(out) && ok;
}

void ApplyCheckpointHeader(const CheckpointHeader& h) {
  g_checkpointLevel = h.checkpointLevel;
  g_noDamageFlag = h.noDamage;
  g_noLaserDamageFlag = h.noLaserDamage;
  g_waterDamageFlag = (h.waterDamage || g_waterDamageFlag) ? 1 : 0;
  g_playTimeMs = h.playTimeMs;
  g_npcCount = h.npcCount;
  // The hurt count of the current attempt stays: the level script reads it for this attempt.
}

// Fields 10 to 14. With a header (a real restore) the header is applied and the current
// checkpoint's event runs once nothing can fail any more, before the camera is read as the file
// orders it; a rollback passes none, so the event never runs for a file that was refused.
bool ReadCheckpointBody(SaveStream& s, const CheckpointHeader* header) {
  Stream& in = s.GetStream();
  for (LevelObject* object : LevelObjectList) {
    if (object && !object->LoadState(in)) return false;
  }
  if (ScriptHost* host = GetCurrentScriptHost()) {
    host->ReadGlobalsChunk(s);
  } else {
    s.BeginChunk();
    s.EndChunk();
  }
  NPCSpawnMgr* spawns = NPCSpawnMgr::Get();
  spawns->StopAllSpawners(0);
  if (!spawns->LoadState(in)) return false;
  if (!Checkpoint::ReadCurrent(in)) return false;
  if (s.Remaining() < CameraMgr::kSavedSize) {
    Log("camera state: record cut short; not applied");
    return false;
  }
  if (header) {
    ApplyCheckpointHeader(*header);
    Checkpoint::RunCurrentEvent();
  }
  return CameraMgr::GetInstance()->LoadState(in);
}

// What must not outlive a restore, whether or not a checkpoint was applied.
void ClearTransientState() {
  FatalityMgr::Reset();
  OrbMgr::Get()->RemoveAll();
  LaserTrigger::ClearHits();
  GamePlayUI::GetInstance()->ClearPanels();
  ProjectilePool::Get()->RemoveAll();
  SoundDef::ClearTrackedSounds();
}

// Steps 1 to 5 of a restore: the profile, then the checkpoint when it fits this level.
bool RestoreSavedState() {
  if (ScriptHost* host = GetCurrentScriptHost()) host->StopAll();
  NPCSpawnMgr::Get()->StopAllSpawners(1);
  LoadProfile(true);

  SaveStream file;
  CheckpointHeader h;
  if (!file.LoadFromFile(kCheckpointFile)) {
    if (!file.WasMissing()) SaveStream::KeepDamaged(kCheckpointFile, DamageOf(file));
    return false;
  }
  const bool whole = ReadCheckpointHeader(file.GetStream(), h);
  if (!whole || !IsExistingLevel(h.level)) {
    Log("checkpoint: \"%s\" is cut short or names no level (%d); ignored", kCheckpointFile, h.level);
    SaveStream::KeepDamaged(kCheckpointFile, whole ? "names no level" : DamageOf(file));
    return false;
  }
  if (h.level != g_currentLevel) return false;
  if (h.objectCount != static_cast<int32_t>(LevelObjectList.size())) {
    // Saved before the level changed shape: the stored states cannot be matched to objects.
    SaveCheckpoint();
    return false;
  }
  // A snapshot of the current state, so that a file that fails half way is undone.
  SaveStream snapshot;
  WriteCheckpointBody(snapshot);
  if (!ReadCheckpointBody(file, &h)) {
    Log("checkpoint: \"%s\" is cut short or corrupt; the level state is kept", kCheckpointFile);
    SaveStream::KeepDamaged(kCheckpointFile, "is cut short or corrupt");
    snapshot.StartReading();
    ReadCheckpointBody(snapshot, nullptr);
    return false;
  }
  return true;
}
}  // namespace

void RefillMainCharacter() {
  if (!g_hero) return;
  float maxMana = g_hero->GetMaxMana();
  float maxHealth = g_hero->GetMaxHealth();
  g_hero->m_mana = std::fmin(g_hero->m_mana + maxMana, maxMana);
  g_hero->m_health = std::fmin(g_hero->m_health + maxHealth, maxHealth);
}

ScriptHost* GetCurrentScriptHost() {
  GameState* state = StateManager::GetCurrentState();
  return state ? state->GetScriptHost() : nullptr;
}

const char* GetProfileFileName(int32_t difficulty) {
  static const char* const kNames[3] = {"statistics0", "statistics1", "statistics2"};
  return kNames[Clamp(difficulty, 0, 2)];
}

bool IsExistingLevel(int32_t level) { return (level >= 1 && level <= 16) || level == 100; }

// ---- Settings ----

namespace {
bool s_settingsKnown = false;
}  // namespace

void ForgetSettings() { s_settingsKnown = false; }

bool SaveSettings() {
  // Before the settings were read (or reset) this run they hold no player's choices: writing
  // them would replace the stored volumes and language with zeros.
  if (!s_settingsKnown) {
    Log("settings: not read yet this run; \"%s\" left as it is", kSettingsFile);
    return false;
  }
  SoundMgr* sound = SoundMgr::GetInstance();
  g_settings.musicVolume = sound->GetGroupVolume(1);
  g_settings.effectsVolume = sound->GetGroupVolume(2);
  g_settings.difficulty = g_difficulty;
  SaveStream s;
  Stream& out = s.GetStream();
  bool ok = WriteS32(out, GameSettings::kVersion);
  ok = WriteU8(out, g_settings.autoRotate) && ok;
  ok = WriteF32(out, g_settings.musicVolume) && ok;
  ok = WriteF32(out, g_settings.effectsVolume) && ok;
  ok = WriteS32(out, g_settings.language) && ok;
  ok = WriteU8(out, g_settings.option) && ok;
  ok = WriteS32(out, g_settings.difficulty) && ok;
  return ok && s.SaveToFile(kSettingsFile);
}

void ResetSettings(int32_t systemLanguage) {
  s_settingsKnown = true;
  g_settings.language = systemLanguage >= 0 && systemLanguage <= kMaxLanguage ? systemLanguage : -1;
  g_settings.autoRotate = 1;
  g_settings.musicVolume = 1.0f;
  g_settings.effectsVolume = 1.0f;
  g_settings.option = 1;
  SoundMgr* sound = SoundMgr::GetInstance();
  sound->SetGroupVolume(1, 1.0f);
  sound->SetGroupVolume(2, 1.0f);
  SaveSettings();
}

int LoadSettings(int32_t systemLanguage) {
  s_settingsKnown = true;
  SaveStream s;
  Stream& in = s.GetStream();
  int32_t version = 0;
  if (!s.LoadFromFile(kSettingsFile) || !ReadS32(in, version)) {
    if (!s.WasMissing()) SaveStream::KeepDamaged(kSettingsFile, DamageOf(s));
    ResetSettings(systemLanguage);
    return 0;
  }
  if (version != GameSettings::kVersion) {
    Log("settings: version %d, not %d; defaults", version, GameSettings::kVersion);
    SaveStream::KeepDamaged(kSettingsFile, "is of another version");
    ResetSettings(systemLanguage);
    return 0;
  }
  // A file cut short keeps what it holds; the values after the cut are the defaults.
  GameSettings read;
  read.language = systemLanguage >= 0 && systemLanguage <= kMaxLanguage ? systemLanguage : -1;
  read.difficulty = g_difficulty;
  const bool whole = ReadU8(in, read.autoRotate) && ReadF32(in, read.musicVolume) &&
                     ReadF32(in, read.effectsVolume) && ReadS32(in, read.language) && ReadU8(in, read.option) &&
                     ReadS32(in, read.difficulty);
  if (!whole) SaveStream::KeepDamaged(kSettingsFile, "is cut short");
  read.musicVolume = ClampVolume(read.musicVolume);
  read.effectsVolume = ClampVolume(read.effectsVolume);
  read.language = Clamp(read.language, -1, kMaxLanguage);
  read.difficulty = Clamp(read.difficulty, 0, 2);
  g_settings = read;
  SetDifficulty(read.difficulty, false);
  SoundMgr* sound = SoundMgr::GetInstance();
  sound->SetGroupVolume(1, read.musicVolume);
  sound->SetGroupVolume(2, read.effectsVolume);
  if (!whole) {
    SaveSettings();
    return 0;
  }
  return 1;
}

void SetDifficulty(int32_t difficulty, bool reload) {
  g_difficulty = Clamp(difficulty, 0, 2);
  g_settings.difficulty = g_difficulty;
  if (!reload) return;
  SaveSettings();
  LoadProfile(false);
}

// ---- Profile ----

int32_t ClampWeaponSetsAvailable(int32_t n) {
  int32_t sets = g_hero ? g_hero->GetWeaponSets().GetSetCount() : 0;
  return Clamp(n, 1, sets > 0 ? sets : INT32_MAX);
}

bool SaveProfile() {
  if (!g_hero) {
    Log("profile: no hero to save; \"%s\" left as it is", GetProfileFileName(g_difficulty));
    SaveAchievements();
    return false;
  }
  bool ok = SaveAchievements();
  SaveStream s;
  ok = WriteProfileRecord(s, g_hero->GetOrbs(), g_hero->GetWeaponSet(), g_hero->m_health, g_hero->m_mana, 0) && ok;
  return WriteProfileFile(s) && ok;
}

// full: the stored count of weapon sets replaces the current one (a new session); otherwise
// the larger of the two stays (a later level never takes sets away). A file cut short applies
// the values it holds whole; the values after the cut stay as they are.
void LoadProfile(bool full) {
  const char* name = GetProfileFileName(g_difficulty);
  SaveStream s;
  if (!s.LoadFromFile(name)) {
    if (!s.WasMissing()) SaveStream::KeepDamaged(name, DamageOf(s));
    LoadAchievements();
    return;
  }
  for (int32_t word : kProfileVersion) {
    int32_t stored = 0;
    if (!ReadS32(s.GetStream(), stored)) {
      SaveStream::KeepDamaged(name, DamageOf(s));
      LoadAchievements();
      return;
    }
    if (stored != word) {
      // Unless it can be kept, nothing is reset: the profile stays for a later run to keep.
      if (!SaveStream::KeepDamaged(name, "is of another version")) {
        LoadAchievements();
        return;
      }
      Log("profile \"%s\": version words differ; progress reset", name);
      // The reset deletes the checkpoint and rewrites the achievements: their whole values are
      // kept beside them, as the profile is.
      for (const char* other : {kCheckpointFile, kCheckpointBackupFile, kAchievementsFile}) {
        if (SaveStream::FileExists(other))
          SaveStream::KeepDamaged(other, "is replaced by a progress reset (the profile is of another version)");
      }
      ResetProgress(full);
      return;
    }
  }
  // Without a hero the upgrade record's length is unknown; only what precedes it applies.
  const int32_t upgradeBytes = g_hero ? g_hero->GetWeaponSets().GetSavedSize() : 0;
  const int32_t wholeSize = kProfileHeadSize + (g_hero ? upgradeBytes + kProfileTailSize : 0);
  int32_t storedSets = g_hero ? g_hero->GetWeaponSets().GetSetCount() : 0;
  int32_t known = s.Size();  // the file's bytes that hold whole values
  bool cut = false;
  if (s.Size() < wholeSize) {
    // A record of fewer sets is whole for a hero of fewer sets (a new game written before any
    // hero existed holds none): those sets load, the others start empty. Any other length is
    // a file cut short.
    const int32_t shortBy = wholeSize - s.Size();
    if (g_hero && s.Size() >= kProfileHeadSize + kProfileTailSize && shortBy % WeaponSets::kSavedSetSize == 0) {
      storedSets -= shortBy / WeaponSets::kSavedSetSize;
      Log("profile \"%s\": upgrades of %d of the hero's %d weapon sets; the others start empty", name, storedSets,
          g_hero->GetWeaponSets().GetSetCount());
    } else {
      cut = true;
      known = ProfileFieldBoundary(s.Size(), upgradeBytes);
      Log("profile \"%s\": %d bytes short; the %d bytes of whole values before the cut are applied", name, shortBy,
          known);
      SaveStream::KeepDamaged(name, "is cut short");
    }
  }
  // A file cut short is read laid over the current values, so what it lacks stays as it is.
  SaveStream record;
  if (cut) {
    SaveStream current;
    WriteProfileRecord(current, g_hero ? g_hero->GetOrbs() : 0, g_hero ? g_hero->GetWeaponSet() : 0,
                       g_hero ? g_hero->m_health : 0.0f, g_hero ? g_hero->m_mana : 0.0f, 0);
    std::vector<uint8_t> bytes(current.Data(), current.Data() + current.Tell());
    std::memcpy(bytes.data(), s.Data(), static_cast<size_t>(std::min<int32_t>(known, current.Tell())));
    record.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  } else {
    record.Write(s.Data(), s.Size());
  }
  record.StartReading();
  record.Seek(static_cast<int32_t>(sizeof kProfileVersion));
  Stream& in = record.GetStream();
  int32_t finished = 0, orbs = 0, available = 1, weaponSet = 0, health = 0, mana = 0;
  ReadS32(in, finished);
  ReadS32(in, orbs);
  ReadS32(in, available);
  ReadS32(in, weaponSet);
  ReadS32(in, health);
  ReadS32(in, mana);
  g_unlockedLevels = static_cast<uint32_t>(finished);
  g_weaponSetsAvailable = ClampWeaponSetsAvailable(full ? available : std::max(available, g_weaponSetsAvailable));
  if (!g_hero) {
    LoadAchievements();
    return;
  }
  WeaponSets& sets = g_hero->GetWeaponSets();
  g_hero->SetWeaponSet(Clamp(weaponSet, 0, g_weaponSetsAvailable - 1));
  g_hero->SetOrbs(orbs);
  LoadUpgradeRecord(in, sets, storedSets);
  OrbMgr::Get()->LoadState(in);
  ReadS32(in, g_arenaWaveLast);
  ReadS32(in, g_arenaWaveBest);
  // Stored as whole numbers: taken only when the file holds them.
  if (known >= 8 * 4) g_hero->m_health = std::fmin(static_cast<float>(health), g_hero->GetMaxHealth());
  if (known >= 9 * 4) g_hero->m_mana = std::fmin(static_cast<float>(mana), g_hero->GetMaxMana());
  LoadAchievements();
}

void ResetProgress(bool full) {
  SaveStream::DeleteFile(kCheckpointFile);
  SaveStream::DeleteFile(kCheckpointBackupFile);
  if (g_hero) {
    g_hero->SetOrbs(0);
    g_hero->SetWeaponSet(0);
    g_hero->GetWeaponSets().ResetUpgrades();
  }
  g_weaponSetsAvailable = 1;
  OrbMgr::Get()->ResetProgress();
  RefillMainCharacter();
  ResetAchievementProgress(full);
  g_arenaWaveLast = 0;
  g_unlockedLevels = 0;
  if (g_hero)
    SaveProfile();
  else
    SaveResetProfile();
}

// ---- Achievements file ----

bool SaveAchievements() {
  SaveStream s;
  bool ok = WriteAchievementProgress(s);
  return s.SaveToFile(kAchievementsFile) && ok;
}

bool LoadAchievements() {
  SaveStream s;
  if (!s.LoadFromFile(kAchievementsFile)) {
    if (!s.WasMissing()) SaveStream::KeepDamaged(kAchievementsFile, DamageOf(s));
    return false;
  }
  if (const char* damage = ReadAchievementProgress(s)) {
    if (s.Size() == 0) damage = DamageOf(s);
    SaveStream::KeepDamaged(kAchievementsFile, damage);
  }
  return true;
}

// ---- Checkpoint ----

bool WriteCheckpointRecord(SaveStream& s) {
  Stream& out = s.GetStream();
  bool ok = WriteS32(out, g_currentLevel);
  ok = WriteS32(out, g_checkpointLevel) && ok;
  ok = WriteU8(out, g_noDamageFlag) && ok;
  ok = WriteU8(out, g_noLaserDamageFlag) && ok;
  ok = WriteU8(out, g_waterDamageFlag) && ok;
  ok = WriteS32(out, g_hurtCount) && ok;
  ok = WriteS32(out, g_playTimeMs) && ok;
  ok = WriteS32(out, g_npcCount) && ok;
  ok = WriteS32(out, static_cast<int32_t>(LevelObjectList.size())) && ok;
  return WriteCheckpointBody(s) && ok;
}

bool SaveCheckpoint() {
  bool ok = SaveProfile();
  SaveStream s;
  ok = WriteCheckpointRecord(s) && ok;
  return s.SaveToFile(kCheckpointFile) && ok;
}

bool CommitCheckpoint() {
  g_checkpointLevel = g_currentLevel;
  // The player sees the save happen at the corner button.
  if (GamePlayUI* hud = GamePlayUI::PeekInstance()) hud->StartCheckpointEffect();
  bool ok = SaveCheckpoint();
  SaveStream copy;
  if (!copy.LoadFromFile(kCheckpointFile)) return false;
  copy.SeekToEnd();
  return copy.SaveToFile(kCheckpointBackupFile) && ok;
}

bool RestoreCheckpoint() {
  const bool restored = RestoreSavedState();
  ClearTransientState();
  return restored;
}

int32_t ReadSavedGameLevel() {
  SaveStream s;
  if (!s.LoadFromFile(kCheckpointFile)) {
    // Not readable whole (a folder in its place, ...): kept aside, so the next checkpoint can be
    // written and the menu does not ask again.
    if (!s.WasMissing()) SaveStream::KeepDamaged(kCheckpointFile, DamageOf(s));
    return -1;
  }
  CheckpointHeader h;
  const char* damage = nullptr;
  if (!ReadCheckpointHeader(s.GetStream(), h))
    damage = DamageOf(s);
  else if (!IsExistingLevel(h.level))
    damage = "names no level";
  else if ((h.checkpointLevel != -1 && !IsExistingLevel(h.checkpointLevel)) || h.noDamage > 1 ||
           h.noLaserDamage > 1 || h.waterDamage > 1 || h.hurtCount < 0 || h.playTimeMs < 0 || h.npcCount < 0 ||
           h.objectCount < 0)
    damage = "holds values no checkpoint has";
  if (!damage) return h.level;
  // It can never be continued: moved aside (said once), and CONTINUE is not offered.
  Log("checkpoint: \"%s\" %s; there is no saved game to continue", kCheckpointFile, damage);
  SaveStream::KeepDamaged(kCheckpointFile, damage);
  SaveStream::DeleteFile(kCheckpointFile);
  return -1;
}

bool SaveGameExists() { return ReadSavedGameLevel() != -1; }

void DeleteCheckpointBackup() {
  g_checkpointLevel = -1;
  SaveStream::DeleteFile(kCheckpointBackupFile);
}
