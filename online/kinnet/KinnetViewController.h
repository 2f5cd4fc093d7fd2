// The social client's controller as the shell opens it (startKINNET) and tells it of trophies
// (NotifyTrophy). The client's pages and screens come with the social client; until then it
// keeps the language it was opened with and the trophies it was told, and shows nothing.
#pragma once
#include <mutex>
#include <vector>

namespace host {
class Window;
class AppObject;
}  // namespace host

class kinnetViewController {
 public:
  static kinnetViewController* sharedSingleton();
  // startKINNET::: (language, window, application).
  void StartKINNET(int language, host::Window* window, host::AppObject* application);
  void NotifyTrophy(int trophy);
  // The client is on screen (the game is not ticked meanwhile).
  bool IsInKinnet() const { return false; }
  int OpenedLanguage() const;
  std::vector<int> NotifiedTrophies() const;

 private:
  mutable std::mutex m_mutex;
  int m_language = -1;
  std::vector<int> m_trophies;
};
