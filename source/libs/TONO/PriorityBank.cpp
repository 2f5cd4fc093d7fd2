// Offering voices to their bank, stealing by policy, and dropping voices that stopped playing.
#include "TONO/PriorityBank.h"

#include "TONO/TonoEngineInternal.h"

namespace tono {

// Keeps a list of emitters for each bank, in order of admission, and decides who is let in.
// AddEmitter admits while there is room and otherwise evicts by policy or refuses; Update and
// RemoveEmitter make room again. The lists hold plain pointers, so an emitter must leave through
// RemoveEmitter before it is destroyed. Its m_inBank flag must agree with the lists, since
// AddEmitter refuses an emitter that has it set.
PriorityBankManager::PriorityBankManager(int bankCount) : m_bankCount(bankCount > 0 ? bankCount : 0) {
  m_banks.resize(static_cast<size_t>(m_bankCount));
}

PriorityBank* PriorityBankManager::GetBank(int bank) {
  if (bank < 0 || bank >= m_bankCount) return nullptr;
  return &m_banks[static_cast<size_t>(bank)];
}

int PriorityBankManager::AddEmitter(int bankNumber, EmitterObj* emitter) {
  PriorityBank* bank = GetBank(bankNumber);
  if (!emitter || !bank || emitter->m_inBank) return 0;
  if (emitter->m_priority < bank->minimumPriority) return 0;
  auto& elements = bank->elements;
  if (static_cast<int64_t>(elements.size()) < bank->maximumEmitters) {
    elements.push_back({emitter, emitter->m_priority});
    return 1;
  }
  // An index equal to the size means no victim. In a full kStealLowerPriority bank holding 3, 1,
  // 1, a newcomer of 2 skips the 3 and takes the first 1; a newcomer of 1 finds nobody lower and
  // is refused.
  size_t victim = elements.size();
  if (bank->policy == PriorityBank::kStealLowerPriority) {
    for (size_t i = 0; i < elements.size(); ++i) {
      if (elements[i].priority >= emitter->m_priority || !elements[i].emitter) continue;
      if (victim == elements.size() || elements[i].emitter->m_priority < elements[victim].emitter->m_priority)
        victim = i;
    }
  } else if (bank->policy == PriorityBank::kStealOldest) {
    if (!elements.empty()) victim = 0;
  }
  if (victim == elements.size()) return 0;
  if (EmitterObj* old = elements[victim].emitter) {
    old->m_inBank = false;
    // A voice already asked to stop keeps the fade it has.
    if (old->m_requestedState != EmitterObj::kStopped) {
      old->m_requestedState = EmitterObj::kStopped;
      old->m_stateFade.Start(1.0f, 0.0f, 0.0f);
    }
  }
  // Erasing in place and appending keeps the oldest element at index 0, where kStealOldest looks
  // for it.
  elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(victim));
  elements.push_back({emitter, emitter->m_priority});
  return 1;
}

void PriorityBankManager::RemoveEmitter(EmitterObj* emitter) {
  if (!emitter) return;
  if (emitter->m_inBank) {
    if (PriorityBank* bank = GetBank(emitter->m_bank)) {
      auto& elements = bank->elements;
      for (auto it = elements.begin(); it != elements.end(); ++it) {
        if (it->emitter == emitter) {
          elements.erase(it);
          break;
        }
      }
    }
  }
  emitter->m_inBank = false;
}

void PriorityBankManager::Update() {
  for (PriorityBank& bank : m_banks) {
    auto& elements = bank.elements;
    for (size_t i = 0; i < elements.size();) {
      EmitterObj* e = elements[i].emitter;
      if (e && (e->m_driverState == EmitterObj::kPlaying || e->m_requestedState == EmitterObj::kPlaying)) {
        ++i;
        continue;
      }
      if (e) e->m_inBank = false;
      // The next element moves into slot i, so i does not advance.
      elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

}  // namespace tono
