// The social client's native core: one process-wide object that owns the client's user component,
// runs its network thread, and keeps the client's files in Documents: the trophy record
// "trophy.sav" (1024 bytes: "_Trophy_Header_", the account number as a little-endian int32, one
// flag byte per trophy 0..1004), the remembered login "profile.sav" (64 bytes: a 31-byte header
// with its NUL, the remember-me byte, a 16-byte name and a 16-byte password field that is always
// zero: the password lives in the keychain) and the game save file a page uploads or downloads.
// Three threads meet here: the main thread (identity, login, save-file asks), the game thread
// (NotifyTrophy) and the network thread (every pass and reply); flags and texts share one lock,
// "trophy.sav" another.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "online/kinnet/ArcnetUser.h"

// One entry of the game's trophy list as the service returns it.
struct TrophyInfo {
  int32_t trophyId = 0;
  int32_t value = 0;
  std::string text1;
  std::string text2;
  std::string text4;
};

class KinnetManager : public kinnet::ArcnetObserver {
 public:
  static constexpr int kTrophyCount = 1005;
  static constexpr int kTrophyFileSize = 1024;
  static constexpr int kProfileFileSize = 64;
  static constexpr int kNameFieldSize = 16;
  static const char kTrophyFile[];
  static const char kProfileFile[];
  static const char kTrophyHeader[];   // 15 characters, no terminator in the file
  static const char kProfileHeader[];  // 30 characters and its NUL in the file
  // The keychain item of the remembered password.
  static const char kPasswordItem[];
  // Where a damaged file is kept: its name followed by this.
  static const char kDamagedSuffix[];

  // The one instance, or null (logged).
  static KinnetManager* Instance();
  // The instance, created when there is none.
  static KinnetManager* Shared();

  KinnetManager();
  ~KinnetManager() override;
  KinnetManager(const KinnetManager&) = delete;
  KinnetManager& operator=(const KinnetManager&) = delete;

  void OnNetworkError() override;
  void OnRequestTimeout(int function) override;
  void OnRequestSuccess(int function, char* data, int length) override;
  void OnRequestFailure(int function, int code) override;

  // The network thread's body: passes until the quit flag is set.
  void Update();
  // One pass: polls the request in flight, then serves the request flags. Never waits.
  void RunPass();
  void CancelRequest();
  // Opening the client starts the thread (a running one is stopped first); closing sets the
  // quit flag and waits for the current pass to end. The request flags keep their values.
  void StartThread();
  void StopThread();
  bool IsThreadRunning() const { return m_thread.joinable(); }

  // Records an unlocked trophy (0..1004) in "trophy.sav". 1 when written.
  int NotifyTrophy(int trophy);
  // The remembered login. 1 when "profile.sav" was read.
  int ReadUserInfo(char* name, int nameSize, char* password, int passwordSize);
  // 1 when "profile.sav" was written.
  int SaveUserInfo(bool remember, const char* name, const char* password);

  // Asks for the upload of the local save file, or for the download into it.
  void loadSaveFile(const char* name);
  void saveSaveFile(const char* name);
  // The logged-in user's identity (page values "sUserUid" and "iUserId").
  void setUserUid(const char* uid);
  void setUserNumber(const char* number);
  // The user's identity has arrived: the next pass fetches the trophy list and awards.
  void RequestTrophyUpload();
  // The avatar chooser's picture (PNG bytes) and its ask to upload it.
  void SetAvatarPicture(const uint8_t* png, int length);
  void RequestAvatarUpload();

  // Save files: plain names only, lower-cased, in Documents. 1 on success.
  int LoadFileFromLocal(const char* name, std::string* data);
  int SaveFileToLocal(const char* name, const char* data, int length);
  std::string GetSaveFileName();

  // Where the client's alerts and page reloads go (the controller hops to the main thread).
  void SetAlertHandler(std::function<void(const std::string&)> handler);
  void SetReloadPageHandler(std::function<void()> handler);
  void StartAlert(const char* text);
  void ReloadPage();

  void UploadAvatar(const uint8_t* png, int length);
  int BindTrophyAccount(int account);
  // The 1005 flags of the record when it belongs to this account.
  bool LoadTrophyData(int account, std::vector<uint8_t>* flags);
  void UploadTrophyData(const std::vector<TrophyInfo>& list);

  kinnet::ArcnetUser* GetUser() { return m_user; }

  // 'A'..'Z' lowered; `to` holds at least strlen(from) + 1 bytes. Nothing when either is null.
  static void ToLower(const char* from, char* to);
  // A name without folders: not empty, no '/', '\\' or "..", at most 255 characters.
  static bool IsPlainFileName(const char* name);
  // RFC 4648 Base64 with '=' padding.
  static std::string Base64(const uint8_t* bytes, int length);
  // A whole "trophy.sav" as read: false when damaged (not 1024 bytes, or another header).
  static bool ParseTrophyRecord(const std::string& bytes, int32_t* account, std::vector<uint8_t>* flags);
  // A whole "profile.sav" as read: false when damaged (31 bytes or fewer, or another header).
  // The password field is reported only as present or not.
  static bool ParseProfile(const std::string& bytes, bool* remember, std::string* name, bool* passwordInFile);
  // Entries at '|', fields at '^' (entries cut to 255 characters, fields to 127).
  static std::vector<TrophyInfo> processTrophyList(const char* data, int length);

 private:
  enum FileRead { kFileMissing, kFileRead, kFileDamaged };
  // Reads "trophy.sav" into buffer (1024 zeroed bytes first). A damaged record is kept aside
  // when keepAside is set.
  FileRead ReadTrophyRecord(uint8_t* buffer, bool keepAside);
  // Keeps a damaged file (host::KeepDamagedFile); false when it could not, and it is then held.
  static bool KeepAside(const std::string& path, const char* what);
  static bool WriteDocument(const char* name, const void* data, size_t size);
  static std::string DocumentPath(const char* name);
  void OnTrophyList(char* data, int length);

  static KinnetManager* s_singleton;
  static kinnet::ArcnetUser* s_user;
  static int s_instanceCount;

  char m_saveFileName[1024] = {};
  bool m_bUploadAvatar = false;
  bool m_bUploadTrophy = false;
  bool m_bUploadSaveFile = false;
  bool m_bDownloadSaveFile = false;
  std::vector<uint8_t> m_avatarBuffer;
  std::string m_userUid;
  std::string m_userNumber;
  bool m_hasUserNumber = false;
  std::atomic<bool> m_bQuit{false};

  kinnet::ArcnetUser* m_user = nullptr;
  std::mutex m_lock;
  std::mutex m_fileLock;
  std::condition_variable m_wake;
  std::thread m_thread;
  std::function<void(const std::string&)> m_alertHandler;
  std::function<void()> m_reloadHandler;
};
