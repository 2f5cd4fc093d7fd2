// The save files of the Documents folder and the operations that write, read, reset and probe
// them: the settings ("savesettings"), the profile of each difficulty ("statistics0" .. "2"), the
// achievement progress ("saveachievements"), the checkpoint ("savegame") and its byte copy
// ("savebackup"). Every value read back is bounded before use; a missing, truncated or corrupt
// file leaves the current values (or gives the defaults) and never half-applies.
#pragma once
#include <cstdint>

#include "game/application/GameplayState.h"

class MainCharacter;
class SaveStream;
class ScriptHost;

// The level-wide globals live with the gameplay state.
extern int32_t g_difficulty;           // 0 .. 2, engine-wide

// Health and mana of the hero topped up to their maxima.
void RefillMainCharacter();
// The script host of the current game state, or null.
ScriptHost* GetCurrentScriptHost();

// ---- File names ----
constexpr const char* kSettingsFile = "savesettings";
constexpr const char* kAchievementsFile = "saveachievements";
// Appended to a profile's name when a damaged profile is kept aside.
constexpr const char* kDamagedSuffix = ".damaged";
constexpr const char* kCheckpointFile = "savegame";
constexpr const char* kCheckpointBackupFile = "savebackup";
// "statistics0" .. "statistics2"; the difficulty is clamped to 0 .. 2.
const char* GetProfileFileName(int32_t difficulty);

// Levels that exist: 1 to 16 and the menu level 100.
bool IsExistingLevel(int32_t level);

// ---- Settings ----
struct GameSettings {
  static constexpr int32_t kVersion = 3;
  uint8_t autoRotate = 1;  // also the flag the shell's orientation handler reads
  float musicVolume = 1.0f;
  float effectsVolume = 1.0f;
  int32_t language = -1;  // -1 (none chosen) .. 7
  uint8_t option = 1;
  int32_t difficulty = 0;
};
// The application's settings; GameApp's settings operations forward to the functions below.
extern GameSettings g_settings;

// Writes "savesettings": the auto-rotate flag, both group volumes as the sound manager holds
// them (copied into g_settings), the language, the option byte, the difficulty. False (logged)
// when the file could not be written; the old file is then kept.
bool SaveSettings();
// Defaults (the given system language, -1 when unsupported; auto-rotate 1, volumes 1.0, option
// 1; the difficulty stays), applied to the sound manager, then saved.
void ResetSettings(int32_t systemLanguage);
// 1 when "savesettings" was read: every value is clamped (difficulty 0..2, language -1..7,
// volumes 0..1 with NaN as 1.0), the difficulty set without reload and both volumes applied.
// 0 when it is missing, of another version, empty or unreadable: ResetSettings; 0 too when it
// is cut short: what it holds is applied, the defaults after the cut, and the whole is saved.
// A damaged file is first kept as "savesettings.damaged".
int LoadSettings(int32_t systemLanguage);
// Back to the start of a run: the settings count as not read, so SaveSettings refuses to write
// until LoadSettings or ResetSettings ran (a quit before then must not replace the file).
void ForgetSettings();
// Sets the engine-wide difficulty (clamped); with reload saves the settings and loads that
// difficulty's profile (not full).
void SetDifficulty(int32_t difficulty, bool reload);

// ---- Profile ----
// The weapon sets a profile or a script may make available: at least 1, at most the hero's
// sets when it has any.
int32_t ClampWeaponSetsAvailable(int32_t n);
// Writes "saveachievements", then the profile of the current difficulty. False (logged, no
// profile written) without a hero, or when a file could not be written.
bool SaveProfile();
// Loads the current difficulty's profile; see the source for what full changes. A missing or
// truncated profile applies nothing; wrong version words reset the progress. An upgrade record
// of fewer sets than the hero has loads those sets and empties the others. The achievements
// are loaded in every case but the reset.
void LoadProfile(bool full);
// A new game: deletes the checkpoint files, clears orbs, weapon set, upgrades, orb progress and
// achievement progress, refills the hero and writes a fresh profile. The best arena count stays.
// Without a hero the profile's upgrade record holds as many empty sets as the profile it
// replaces (or another difficulty's) held.
void ResetProgress(bool full);

// ---- Achievements file ----
bool SaveAchievements();
// Reads "saveachievements" into the registered achievements; false when missing.
bool LoadAchievements();

// ---- Checkpoint ----
// SaveProfile, then "savegame" from the current level state.
bool SaveCheckpoint();
// The checkpoint level becomes the current level; SaveCheckpoint; "savebackup" := "savegame".
bool CommitCheckpoint();
// Restores the profile and, when "savegame" belongs to this level and its object count, every
// saved state, running the current checkpoint's "OnEnter"; a stale file of this level is
// rewritten. A file that fails to read half way is rolled back: nothing of it stays applied and
// no event runs. In every case the transient state is cleared afterwards: finishing moves, pool
// orbs, laser hit marks, the HUD's panels, projectiles and the tracked sounds.
// True when the saved object states were applied; false when nothing of the file was.
bool RestoreCheckpoint();
// Whether "savegame" loads and names a level that exists.
bool SaveGameExists();
// The level of "savegame"; -1 when it is missing, truncated or names no existing level.
int32_t ReadSavedGameLevel();
// Checkpoint level := -1 and "savebackup" deleted.
void DeleteCheckpointBackup();

// The checkpoint record of the current state, as "savegame" holds it.
bool WriteCheckpointRecord(SaveStream& out);
