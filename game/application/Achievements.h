// Achievements: the definitions every level file lists (record type 239), the one global list
// they register in, the level completion masks (any difficulty and each of the three), the
// trophy table, and the checks that gameplay events run over the list. "Advance" counts an event
// and completes at the target; completing queues the HUD popup, rewrites "saveachievements"
// and reports the trophy number, if the index has one.
#pragma once
#include <cstdint>
#include <vector>

class CollectableDef;
class LevelNode;
class SaveStream;

class AchievementDef {
 public:
  // Pending, no progress, appended to the achievement list (which owns it from now on).
  AchievementDef();
  ~AchievementDef() = default;
  AchievementDef(const AchievementDef&) = delete;
  AchievementDef& operator=(const AchievementDef&) = delete;

  // The record id, then the keys in field order; "time" is minutes (kept as seconds); type 9
  // always completes at its first match.
  void Load(const LevelNode* record);
  // progress + 1; completes at the counter when the counter is not negative.
  void Advance();
  // Not pending any more; popup, save, trophy.
  void Complete();

  int32_t id = 0;
  int32_t type = 0;
  int32_t index = 0;
  int32_t npcDef = 0;
  int32_t specialAttack = 0;
  int32_t startLevelIndex = 0;
  int32_t difficulty = 0;
  bool withoutDamage = false;
  bool withoutLaserDamage = false;
  bool withoutWaterDamage = false;
  int32_t time = 0;  // seconds; 0 or less: no limit
  int32_t levelUpItem = 0;
  int32_t orbType = 0;
  int32_t sealType = 0;
  int32_t gemType = 0;
  int32_t counter = 0;
  int32_t progress = 0;
  uint8_t pending = 1;
};

// The registered definitions in registration order.
const std::vector<AchievementDef*>& GetAchievementList();
// Deletes every definition and empties the list.
void ClearAchievements();

// Completion masks: bit n - 1 for level n (levels 1 to 32).
constexpr int32_t kMaskAny = 0;
uint32_t GetCompletionMask(int32_t which);  // 0 any, 1 .. 3 difficulty 0 .. 2; 0 otherwise
void SetCompletionMask(int32_t which, uint32_t mask);
// 0 for level 0, negative levels and levels above 32.
int IsLevelCompleted(int32_t level);
int IsLevelCompletedOnDifficulty(int32_t level, int32_t difficulty);

// The trophy number (0 .. 19) of an achievement index; -1 when it has none.
int32_t GetTrophyNumber(int32_t achievementIndex);
constexpr int32_t kTrophyCount = 20;
// The social client's trophy report; the shell installs it. Without one nothing is reported.
using TrophyReporter = void (*)(int32_t trophyNumber);
void SetTrophyReporter(TrophyReporter reporter);

// The pending byte of the first definition with that index; 1 when none has it.
int IsAchievementPending(int32_t index);
// progress := 0 everywhere; with full also pending := 1.
void ResetAchievementProgress(bool full);
// Every mask complete, then saved.
void UnlockAllLevels();
void CompleteAllAchievements();
void UnlockAchievementById(int32_t id);

// The four masks, then each definition's pending byte and progress.
bool WriteAchievementProgress(SaveStream& out);
// Reads the masks and then one pair per registered definition until the data ends; a mask or a
// definition without its whole value in the file keeps its value. Null when read whole; else
// what is wrong: "is cut short" (the data ended before the last definition; what it holds whole
// is applied), or "holds values no save has" (nothing is applied): a pending byte other than 0
// or 1 or a negative progress anywhere in the file. Every mask value is taken as it stands.
const char* ReadAchievementProgress(SaveStream& in);

// ---- Event checks ----
void CheckNpcAchievements(int32_t npcDefId, int32_t specialAttackId, bool noAttacker);
void CheckLevelAchievements(int32_t level, int32_t difficulty, int32_t playTimeMs, bool noDamage, bool noLaserDamage,
                            int32_t waterDamage, int32_t npcCount);
void CheckBlockAchievements(bool flag);
void AdvanceType7Achievements();
void CheckHitChainAchievements(int32_t hits);
void StartArenaWaveAchievements(int32_t level);
void CheckSpawnWaveAchievements(int32_t level);
void CheckLevelUpAchievements(int32_t item);
void CheckPurchaseAchievements(const CollectableDef& item);
