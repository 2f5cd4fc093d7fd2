// The state manager: pending, current and history states, enter once, the ten-entry ring,
// clearing the history, and replacing a pending state.
#include <gtest/gtest.h>

#include <vector>

#include "game/application/GameState.h"
#include "game/application/StateManager.h"
#include "game/sound/SoundMgr.h"

namespace {
// Drives the static StateManager with states that count their calls and log their id on
// destruction, so each test can check which states were entered, updated or deleted, and in what
// order. SetNextState only queues a state; the following Update makes it current, enters it and
// updates it. The manager deletes the states it is given, so the tests allocate with new and never
// delete. Manager and log outlive a test, hence the fixture resets both.
std::vector<int> g_deleted;

class CountingState : public GameState {
 public:
  explicit CountingState(int id, int kind = 3) : m_id(id) { m_kind = kind; }
  ~CountingState() override { g_deleted.push_back(m_id); }
  void Enter() override {
    ++m_enters;
    // Stays false if an Update came first, so the order of the two calls can be checked after the
    // fact.
    m_enteredBeforeUpdate = m_updates == 0;
  }
  void Update(int32_t dt) override {
    ++m_updates;
    m_lastDt = dt;
  }
  void Render() override {}
  int m_id;
  int m_enters = 0;
  int m_updates = 0;
  int32_t m_lastDt = 0;
  bool m_enteredBeforeUpdate = false;
};

class StateManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StateManager::DestroyAll();
    StateManager::Reset();
    StateManager::SetSlowMotion(false);
    // Cleared last, because states destroyed by DestroyAll above would append their ids.
    g_deleted.clear();
  }
  void TearDown() override {
    StateManager::DestroyAll();
    SoundMgr::DestroyInstance();
  }
};

TEST_F(StateManagerTest, EnterRunsOnceBeforeTheFirstUpdate) {
  EXPECT_EQ(StateManager::GetCurrentKind(), -1);
  auto* s = new CountingState(1);
  StateManager::SetNextState(s);
  EXPECT_EQ(StateManager::GetCurrentState(), nullptr);
  for (int i = 0; i < 3; ++i) StateManager::Update(40);
  EXPECT_EQ(s->m_enters, 1);
  EXPECT_TRUE(s->m_enteredBeforeUpdate);
  EXPECT_EQ(s->m_updates, 3);
  EXPECT_EQ(StateManager::GetCurrentKind(), 3);
  // The sound manager advances with the state updates: 3 updates of 40 ms give 120.
  EXPECT_EQ(SoundMgr::GetInstance()->GetUpdatedMs(), 120);
}

TEST_F(StateManagerTest, TheEleventhSwitchDeletesTheOldestState) {
  for (int id = 0; id <= 11; ++id) {
    StateManager::SetNextState(new CountingState(id));
    StateManager::Update(40);
  }
  // States 0..10 were replaced; 0 was deleted when its ring entry came round again.
  EXPECT_EQ(g_deleted, std::vector<int>{0});
  // Eleven replacements in a ring of ten: the index wrapped past 9 to 0 and now stands at 11 - 10
  // = 1.
  EXPECT_EQ(StateManager::GetHistoryIndex(), 1);
}

TEST_F(StateManagerTest, ClearingTheHistoryDeletesNewestFirst) {
  for (int id = 0; id < 4; ++id) {
    StateManager::SetNextState(new CountingState(id));
    StateManager::Update(40);
  }
  StateManager::SetNextStateClearHistory(new CountingState(4));
  EXPECT_TRUE(StateManager::IsClearHistoryPending());
  StateManager::Update(40);
  // State 3 was still current when the clear was requested, so it goes first; the incoming state 4
  // is spared.
  EXPECT_EQ(g_deleted, (std::vector<int>{3, 2, 1, 0}));
  EXPECT_EQ(StateManager::GetHistoryIndex(), 0);
  EXPECT_FALSE(StateManager::IsClearHistoryPending());
  EXPECT_EQ(static_cast<CountingState*>(StateManager::GetCurrentState())->m_id, 4);
}

TEST_F(StateManagerTest, ASecondPendingStateDeletesTheFirst) {
  auto* first = new CountingState(1);
  StateManager::SetNextState(first);
  StateManager::SetNextState(first);  // the same state again is kept
  EXPECT_TRUE(g_deleted.empty());
  // After this call first dangles and must not be read; its deletion shows only in the log.
  StateManager::SetNextState(new CountingState(2));
  EXPECT_EQ(g_deleted, std::vector<int>{1});
  StateManager::Update(40);
  EXPECT_EQ(static_cast<CountingState*>(StateManager::GetCurrentState())->m_id, 2);
}

TEST_F(StateManagerTest, SlowMotionGivesTenMillisecondsAStep) {
  auto* s = new CountingState(1, GameState::kGameplay);
  StateManager::SetNextState(s);
  StateManager::SetSlowMotion(true);
  StateManager::Update(40);
  // The 40 ms passed to Update reach the state as 10.
  EXPECT_EQ(s->m_lastDt, 10);
  EXPECT_TRUE(StateManager::IsGameplayProfiling());
}
}  // namespace
