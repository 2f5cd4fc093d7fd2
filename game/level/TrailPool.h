// TrailPool: the pool of ribbon trails that weapons, projectiles and collectables draw behind
// them. This holds the pool's lifetime and its per-step and per-frame calls with the number of
// live trails; the trails themselves (TrailDef, the ribbon geometry) arrive with their issue.
#pragma once
#include <cstdint>

class TrailPool {
 public:
  static constexpr int32_t kSize = 30;

  static TrailPool* Get();
  static TrailPool* Peek();
  static void Destroy();

  // Ages the live trails by the step.
  void Update(int32_t dtMs);
  void Draw();
  int32_t CountActive() const { return m_active; }
  int32_t GetUpdateCount() const { return m_updates; }
  // Trails are drawn while enabled (the debug menu's switch).
  bool IsEnabled() const { return m_enabled != 0; }
  void SetEnabled(bool on) { m_enabled = on ? 1 : 0; }

 private:
  int32_t m_active = 0;
  int32_t m_updates = 0;
  uint8_t m_enabled = 1;
  static inline TrailPool* s_instance = nullptr;
};
