// Achievement definitions, completion masks, the trophy table and the event checks.
#include "game/application/Achievements.h"

#include <cstring>

#include "core/Platform.h"
#include "game/application/ObjectTable.h"
#include "game/application/SaveFiles.h"
#include "game/application/SaveStream.h"
#include "game/interface/hud/GamePlayUI.h"
#include "game/level/CollectableDef.h"
#include "game/level/LevelNode.h"
#include "game/level/OrbMgr.h"

namespace {
// Registration order is also the save layout: progress is written and read back by position,
// without ids, so registering in another order would hand saved progress to the wrong definitions.
std::vector<AchievementDef*> s_list;
uint32_t s_masks[4] = {};  // any, difficulty 0, 1, 2
TrophyReporter s_trophyReporter = nullptr;

// Achievement index at each trophy number (46 before 45).
constexpr int32_t kTrophyTable[kTrophyCount] = {10, 11, 12, 13, 14, 15, 16, 17, 27, 28,
                                                29, 38, 39, 40, 41, 42, 43, 44, 46, 45};
// Levels 1 to 16: 1 when a multi-level achievement requires the level.
constexpr uint8_t kMultiLevelTable[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 0};

// Guards the shift in LevelBit, which is undefined for a count below 0 or above 31. Level 32 uses
// the top bit.
bool HasLevelBit(int32_t level) { return level >= 1 && level <= 32; }
uint32_t LevelBit(int32_t level) { return 1u << (level - 1); }  // callers check HasLevelBit

// The multi-level rule: every required level of the range finished on the definition's own
// difficulty. Levels outside the table are not required.
bool MultiLevelDone(const AchievementDef& def) {
  // A definition without a valid difficulty has no mask to test, so it can't complete by this
  // rule.
  if (def.difficulty < 0 || def.difficulty > 2) return false;
  uint32_t mask = s_masks[1 + def.difficulty];
  int64_t end = static_cast<int64_t>(def.startLevelIndex) + def.counter;
  for (int64_t k = def.startLevelIndex; k < end; ++k) {
    // Start 9 with counter 4 spans levels 9 to 12, but the table requires only 9 and 10 of them. A
    // range with no required level counts as done.
    if (k < 1 || k > 16 || !kMultiLevelTable[k - 1]) continue;
    if (!(mask & LevelBit(static_cast<int32_t>(k)))) return false;
  }
  return true;
}

// The callback may complete a definition, which only changes its fields, but it must not register
// or clear definitions: that would invalidate the loop's iterators.
template <typename Fn>
void ForEachPending(int32_t type, Fn fn) {
  for (AchievementDef* def : s_list) {
    if (def && def->pending && def->type == type) fn(*def);
  }
}
}  // namespace

// ClearAchievements deletes what is listed here, so a definition has to be created with new. The
// destructor does not unregister, so deleting one elsewhere leaves a dangling pointer in the list.
AchievementDef::AchievementDef() { s_list.push_back(this); }

void AchievementDef::Load(const LevelNode* record) {
  if (!record) return;
  id = record->m_id;
  static const InternedString kType("type"), kIndex("index"), kNpc("NPCDef"), kSpecial("SpecialAttack"),
      kStart("startLevelIndex"), kDifficulty("difficulty"), kNoDamage("withoutDamage"),
      kNoLaser("withoutLaserDamage"), kNoWater("withoutWaterDamage"), kTime("time"), kLevelUp("levelUpItem"),
      kOrb("orbType"), kSeal("sealType"), kGem("gemType"), kCounter("counter");
  record->GetPropertyInt(kType, type);
  record->GetPropertyInt(kIndex, index);
  record->GetPropertyInt(kNpc, npcDef);
  record->GetPropertyInt(kSpecial, specialAttack);
  record->GetPropertyInt(kStart, startLevelIndex);
  record->GetPropertyInt(kDifficulty, difficulty);
  record->GetPropertyBool(kNoDamage, withoutDamage);
  record->GetPropertyBool(kNoLaser, withoutLaserDamage);
  record->GetPropertyBool(kNoWater, withoutWaterDamage);
  record->GetPropertyInt(kTime, time);
  record->GetPropertyInt(kLevelUp, levelUpItem);
  record->GetPropertyInt(kOrb, orbType);
  record->GetPropertyInt(kSeal, sealType);
  record->GetPropertyInt(kGem, gemType);
  record->GetPropertyInt(kCounter, counter);
  // Minutes to seconds, saturating: a corrupt record must not overflow.
  time = time > INT32_MAX / 60 ? INT32_MAX : time < INT32_MIN / 60 ? INT32_MIN : time * 60;
  // Has to follow the read of the counter key, or the record's value would replace the 1.
  if (type == 9) counter = 1;
}

void AchievementDef::Advance() {
  if (progress < INT32_MAX) ++progress;
  // With counter 3 the third event completes, with counter 0 the first. A negative counter only
  // counts, leaving completion to other rules.
  if (counter >= 0 && progress >= counter) Complete();
}

void AchievementDef::Complete() {
  // Cleared before the save so that the file records the definition as completed, and so that the
  // event checks skip it from here on.
  pending = 0;
  GamePlayUI::GetInstance()->ShowAchievement(index);
  SaveAchievements();
  int32_t trophy = GetTrophyNumber(index);
  if (trophy >= 0 && s_trophyReporter) s_trophyReporter(trophy);
}

const std::vector<AchievementDef*>& GetAchievementList() { return s_list; }

void ClearAchievements() {
  // The swap empties the global list first, so it never holds a deleted definition while the loop
  // runs.
  std::vector<AchievementDef*> list;
  list.swap(s_list);
  for (AchievementDef* def : list) delete def;
}

uint32_t GetCompletionMask(int32_t which) { return which >= 0 && which < 4 ? s_masks[which] : 0; }

void SetCompletionMask(int32_t which, uint32_t mask) {
  if (which >= 0 && which < 4) s_masks[which] = mask;
}

int IsLevelCompleted(int32_t level) { return HasLevelBit(level) && (s_masks[0] & LevelBit(level)) ? 1 : 0; }

int IsLevelCompletedOnDifficulty(int32_t level, int32_t difficulty) {
  if (!HasLevelBit(level) || difficulty < 0 || difficulty > 2) return 0;
  return (s_masks[1 + difficulty] & LevelBit(level)) ? 1 : 0;
}

// The position in the table is the trophy number: index 10 gives 0, index 46 gives 18 and index 45
// gives 19.
int32_t GetTrophyNumber(int32_t achievementIndex) {
  for (int32_t i = 0; i < kTrophyCount; ++i) {
    if (kTrophyTable[i] == achievementIndex) return i;
  }
  return -1;
}

void SetTrophyReporter(TrophyReporter reporter) { s_trophyReporter = reporter; }

int IsAchievementPending(int32_t index) {
  for (const AchievementDef* def : s_list) {
    if (def && def->index == index) return def->pending;
  }
  return 1;
}

void ResetAchievementProgress(bool full) {
  for (AchievementDef* def : s_list) {
    if (!def) continue;
    def->progress = 0;
    // Without full, completed definitions stay completed and only their count is lost.
    if (full) def->pending = 1;
  }
}

void UnlockAllLevels() {
  // Completes no definition by itself, but the multi-level rule finds every required level done at
  // the next level check.
  for (uint32_t& mask : s_masks) mask = 0xFFFFFFFFu;
  SaveAchievements();
}

void CompleteAllAchievements() {
  for (AchievementDef* def : s_list) {
    // Each Complete queues a popup and saves, so three pending definitions mean four saves with
    // the one below.
    if (def && def->pending) def->Complete();
  }
  SaveAchievements();
}

void UnlockAchievementById(int32_t id) {
  for (AchievementDef* def : s_list) {
    // The loop goes on after a match, so all pending definitions that share the id complete.
    if (def && def->pending && def->id == id) def->Complete();
  }
}

bool WriteAchievementProgress(SaveStream& out) {
  Stream& s = out.GetStream();
  bool ok = true;
  // The write stands before "&& ok" so that it still runs after an earlier failure.
  for (uint32_t mask : s_masks) ok = WriteS32(s, static_cast<int32_t>(mask)) && ok;
  for (const AchievementDef* def : s_list) {
    if (!def) continue;
    ok = WriteU8(s, def->pending) && ok;
    ok = WriteS32(s, def->progress) && ok;
  }
  return ok;
}

const char* ReadAchievementProgress(SaveStream& in) {
  constexpr const char* kCut = "is cut short";
  constexpr const char* kWrong = "holds values no save has";
  // Checked whole before anything is applied: a file of random bytes must unlock nothing.
  const int32_t size = in.Size() - in.Tell();
  // The masks take bytes 0 to 15 and each definition five more, pending byte first: the third pair
  // starts at 26 and its progress at 27. That offset is unaligned, hence memcpy.
  const uint8_t* data = in.Data() + in.Tell();
  uint32_t masks[4] = {};
  int32_t wholeMasks = 0;
  // Every mask value is one a save can hold (each bit a level, levels set on any difficulty or
  // by an unlock): only the pairs tell random bytes apart.
  for (; wholeMasks < 4 && (wholeMasks + 1) * 4 <= size; ++wholeMasks)
    std::memcpy(&masks[wholeMasks], data + wholeMasks * 4, 4);
  // Runs to the end of the data, not of the list, so a bad pair beyond the registered definitions
  // also rejects the file. An incomplete last pair is not examined.
  for (int32_t at = 16; at + 5 <= size; at += 5) {
    int32_t progress = 0;
    std::memcpy(&progress, data + at + 1, 4);
    if (data[at] > 1 || progress < 0) return kWrong;
  }
  // A file cut short applies what it holds whole; the rest stays as it is.
  Stream& s = in.GetStream();
  for (int32_t i = 0; i < wholeMasks; ++i) {
    s_masks[i] = masks[i];
    // The values came from the raw data, so the stream is moved past them by hand to stand at the
    // first pair. Ten bytes hold two whole masks: both are applied, then the result is kCut.
    s.Seek(4, kSeekCur);
  }
  if (wholeMasks < 4) return kCut;
  for (AchievementDef* def : s_list) {
    if (!def) continue;
    if (in.Remaining() < 5) return kCut;  // fewer definitions saved than registered
    uint8_t pending = 1;
    int32_t progress = 0;
    ReadU8(s, pending);
    ReadS32(s, progress);
    def->pending = pending;
    def->progress = progress;
  }
  // Pairs left over after the last registered definition are ignored.
  return nullptr;
}

void CheckNpcAchievements(int32_t npcDefId, int32_t specialAttackId, bool noAttacker) {
  for (AchievementDef* def : s_list) {
    if (!def || !def->pending) continue;
    bool match = def->type == 1 || (noAttacker && def->type == 2) ||
                 (def->type == 3 && def->specialAttack == specialAttackId);
    // A negative npcDef accepts any NPC.
    if (match && (def->npcDef < 0 || def->npcDef == npcDefId)) def->Advance();
  }
}

void CheckLevelAchievements(int32_t level, int32_t difficulty, int32_t playTimeMs, bool noDamage, bool noLaserDamage,
                            int32_t waterDamage, int32_t npcCount) {
  // The masks are updated before the definitions are checked, because MultiLevelDone must see the
  // level just finished. A difficulty outside 0 to 2 marks only the "any" mask.
  if (HasLevelBit(level)) {
    s_masks[0] |= LevelBit(level);
    if (difficulty >= 0 && difficulty <= 2) s_masks[1 + difficulty] |= LevelBit(level);
  }
  int32_t seconds = playTimeMs / 1000;
  // A level without NPCs can't earn a no-damage achievement.
  bool noDamageHolds = noDamage && npcCount > 0;
  for (AchievementDef* def : s_list) {
    if (!def || !def->pending) continue;
    if (def->type == 4) {
      int64_t end = static_cast<int64_t>(def->startLevelIndex) + def->counter;
      // Start 5 with counter 3 covers levels 5 to 7, and a harder difficulty than asked also
      // counts. The time limit is strict on whole seconds: for 600, a run of 599,999 ms passes and
      // one of 600,000 ms fails.
      bool holds = (def->startLevelIndex < 0 || (def->startLevelIndex <= level && level < end)) &&
                   def->difficulty <= difficulty && (def->time <= 0 || seconds < def->time) &&
                   (!def->withoutDamage || noDamageHolds) && (!def->withoutLaserDamage || noLaserDamage) &&
                   (!def->withoutWaterDamage || waterDamage == 0);
      if (holds) {
        // Definitions with a time or damage condition, or a counter below 2, count each matching
        // run. A plain range of levels completes only through the masks, so replaying one level
        // can't fill it.
        if (def->time > 0 || def->withoutDamage || def->withoutLaserDamage || def->withoutWaterDamage ||
            def->counter < 2) {
          def->Advance();
        } else if (MultiLevelDone(*def)) {
          def->Complete();
        }
        continue;
      }
    }
    // The NPC-count rule: an "any NPC" kill count with no target of its own completes when this
    // level alone had at least as many NPCs as it has counted.
    if (npcCount >= 2 && def->type == 1 && def->npcDef == -1 && def->counter < 0 && def->progress >= npcCount)
      def->Complete();
  }
}

void CheckBlockAchievements(bool flag) {
  ForEachPending(flag ? 6 : 5, [](AchievementDef& def) { def.Advance(); });
}

void AdvanceType7Achievements() {
  ForEachPending(7, [](AchievementDef& def) { def.Advance(); });
}

void CheckHitChainAchievements(int32_t hits) {
  ForEachPending(11, [hits](AchievementDef& def) {
    // Compares the length of this one chain; progress is neither read nor changed.
    if (hits >= def.counter) def.Complete();
  });
}

void StartArenaWaveAchievements(int32_t level) {
  ForEachPending(8, [level](AchievementDef& def) {
    // The first wave is counted at the start and an earlier attempt's count is dropped. With
    // counter 3, two calls of CheckSpawnWaveAchievements then complete it.
    if (def.startLevelIndex < 0 || def.startLevelIndex == level) def.progress = 1;
  });
}

void CheckSpawnWaveAchievements(int32_t level) {
  ForEachPending(8, [level](AchievementDef& def) {
    if (def.startLevelIndex < 0 || def.startLevelIndex == level) def.Advance();
  });
}

void CheckLevelUpAchievements(int32_t item) {
  ForEachPending(9, [item](AchievementDef& def) {
    if (def.levelUpItem == item) def.Advance();
  });
}

void CheckPurchaseAchievements(const CollectableDef& item) {
  OrbMgr* orbs = OrbMgr::Get();
  ObjectTable<CollectableDef>* table = ObjectTable<CollectableDef>::GetOrCreate();
  // Tests what is owned now rather than counting purchases, so progress stays unused and items
  // gained by other means count too.
  ForEachPending(10, [&](AchievementDef& def) {
    if (def.orbType != item.m_collectableType) return;
    int32_t owned = 0;
    if (def.orbType == CollectableDef::kUpgrade) {
      if (item.m_id != def.gemType) return;
      // Upgrades other than the two gem kinds count as 0 owned.
      owned = item.m_statUpgrade == 0   ? orbs->GetCounter(OrbMgr::kHealthGems)
              : item.m_statUpgrade == 1 ? orbs->GetCounter(OrbMgr::kManaGems)
                                        : 0;
    } else if (def.orbType == CollectableDef::kSign) {
      if (item.m_signGroup != def.sealType) return;
      // Counts sign slots, not their values: a sign with value 5 adds one. Slots without a
      // definition are left out.
      for (int32_t sign = 0; sign < OrbMgr::kSignCount; ++sign) {
        if (orbs->GetSignValue(sign) <= 0) continue;
        int32_t signId = orbs->GetSignDefId(sign);
        const CollectableDef* signDef = signId >= 0 ? table->Find(signId) : nullptr;
        if (signDef && signDef->m_signGroup == def.sealType) ++owned;
      }
    } else {
      return;
    }
    // A counter of 0 or less completes on any purchase that matched above, even with nothing
    // owned.
    if (def.counter <= owned) def.Complete();
  });
}
