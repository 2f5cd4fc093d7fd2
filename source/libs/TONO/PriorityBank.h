// Priority banks bound how many voices of a bank play at once and pick who yields when a bank is
// full: steal the oldest (policy 0), steal a lower priority (1), or refuse (2 and anything else).
// The engine builds one bank without limits; the rules apply as soon as a bank is given limits.
#pragma once
#include <cstdint>
#include <vector>

namespace tono {

class EmitterObj;

struct PriorityBankElement {
  EmitterObj* emitter = nullptr;
  int32_t priority = 0;
};

struct PriorityBank {
  enum Policy : int32_t { kStealOldest = 0, kStealLowerPriority = 1, kRefuse = 2 };
  int32_t minimumPriority = -2147483647;
  int32_t maximumEmitters = 2147483647;
  int32_t policy = kRefuse;
  std::vector<PriorityBankElement> elements;
};

class PriorityBankManager {
 public:
  explicit PriorityBankManager(int bankCount);

  // 1 accepted (the caller marks the emitter as in its bank), 0 refused.
  int AddEmitter(int bank, EmitterObj* emitter);
  // Removes the emitter's first element from its bank; clears its in-bank flag.
  void RemoveEmitter(EmitterObj* emitter);
  // Drops elements whose voice neither plays nor is about to.
  void Update();

  int GetBankCount() const { return m_bankCount; }
  // Null outside 0 .. count - 1.
  PriorityBank* GetBank(int bank);

 private:
  int32_t m_bankCount = 0;
  std::vector<PriorityBank> m_banks;
};

}  // namespace tono
