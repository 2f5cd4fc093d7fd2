// The base of the game states (boot, gameplay, loading screen, external screen): one current
// state runs at a time under the state manager. The sub-state is the state's own mode number,
// which the rest of the system reads to tell menus from play.
#pragma once
#include <cstdint>

class ScriptHost;

class GameState {
 public:
  // Kinds set by the derived constructors.
  enum Kind : int32_t { kLoading = 0, kGameplay = 1, kBoot = 3, kExternalScreen = 7 };

  GameState() = default;
  virtual ~GameState() = default;
  GameState(const GameState&) = delete;
  GameState& operator=(const GameState&) = delete;

  // Once, in the first state-manager step after the state became current.
  virtual void Enter() {}
  // Stores the sub-state and places the ad banner and the social-client button for it.
  virtual void SetSubState(int32_t n);
  virtual void Update(int32_t dtMs) = 0;
  virtual void Render() = 0;
  // In place of Render when frames are not drawn: what the draw would have prepared that the
  // next steps read.
  virtual void PrepareUndrawnFrame() {}
  // The level's script host, or null.
  virtual ScriptHost* GetScriptHost() { return nullptr; }

  int32_t GetSubState() const { return m_subState; }
  int32_t GetKind() const { return m_kind; }

 protected:
  int32_t m_subState = 0;
  int32_t m_kind = -1;
};
