// The social client's controller: kept requests, no screens yet.
#include "online/kinnet/KinnetViewController.h"

#include <atomic>

#include "host/Log.h"

kinnetViewController* kinnetViewController::sharedSingleton() {
  static kinnetViewController controller;
  return &controller;
}

void kinnetViewController::StartKINNET(int language, host::Window* window, host::AppObject* application) {
  (void)window, (void)application;
  static std::atomic<bool> said{false};
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_language = language;
  }
  if (!said.exchange(true)) host::Log("social: the social client's screens are not in this build; nothing opens");
}

void kinnetViewController::NotifyTrophy(int trophy) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_trophies.size() < 4096) m_trophies.push_back(trophy);
}

int kinnetViewController::OpenedLanguage() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_language;
}

std::vector<int> kinnetViewController::NotifiedTrophies() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_trophies;
}
