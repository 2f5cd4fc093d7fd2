// The social client's state: its network passes, trophy record, remembered login and save files.
#include "online/kinnet/KinnetManager.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "host/Keychain.h"
#include "host/Log.h"
#include "host/Paths.h"
#include "online/kinnet/KinnetRx.h"


// Queues the controller's asks, runs them on a network thread and keeps the trophy, login and save
// files in the save folder. An ask sets a flag under m_lock and wakes the thread, whose RunPass
// takes all pending flags at once and turns them into calls on the shared ArcnetUser. Results come
// back through the OnRequest methods, which raise alerts, reload the page or, for a trophy list,
// go on to award trophies. StartThread has to be called before asks are served, and StopThread
// waits for the running pass. The trophy record has its own lock, m_fileLock, held across each
// read and rewrite.
const char KinnetManager::kTrophyFile[] = "trophy.sav";
const char KinnetManager::kProfileFile[] = "profile.sav";
const char KinnetManager::kTrophyHeader[] = "_Trophy_Header_";
const char KinnetManager::kProfileHeader[] = "_Kinnet_Profile_Head_V_0.0.0.1";
const char KinnetManager::kPasswordItem[] = "kinnet.password";
const char KinnetManager::kDamagedSuffix[] = ".damaged";

KinnetManager* KinnetManager::s_singleton = nullptr;
kinnet::ArcnetUser* KinnetManager::s_user = nullptr;
int KinnetManager::s_instanceCount = 0;

namespace {
// The trophy header is stored without its NUL: 15 characters in bytes 0 to 14, the account in
// bytes 15 to 18, then one byte for each trophy from byte 19.
const int kHeaderSize = 15;
const int kAccountOffset = 15;
const int kFlagsOffset = 19;
// The profile header has 30 characters, and its NUL is stored and compared as byte 31 of the
// header. The remember byte follows at offset 31, the name at 32 and the password field at 48.
const int kProfileHeaderSize = 31;
const int kRememberOffset = 31;
const int kNameOffset = 32;
const int kPasswordOffset = 48;
// Between passes with nothing to do the thread waits this long unless woken by an ask.
const int kIdleWaitMs = 5;

std::mutex& CreationLock() {
  static std::mutex lock;
  return lock;
}

// Stores the lowest byte first whatever the host's byte order, so 0x01020304 becomes 04 03 02 01
// and -1 becomes four FF bytes. GetInt32 is the exact reverse.
void PutInt32(uint8_t* at, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

int32_t GetInt32(const uint8_t* at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(at[i]) << (8 * i);
  return static_cast<int32_t>(v);
}

// Touches the header and the account but not the flags, which lets BindTrophyAccount change the
// account of a record and keep its trophies.
void WriteTrophyHeader(uint8_t* buffer, int32_t account) {
  std::memcpy(buffer, KinnetManager::kTrophyHeader, kHeaderSize);
  PutInt32(buffer + kAccountOffset, account);
}

// Copies a NUL-padded field (up to its first NUL) cut to size - 1 characters.
void CopyField(const char* field, int fieldSize, char* out, int size) {
  // The field may fill its whole width without a NUL, so the scan is bounded by fieldSize. The
  // output size must be at least 1; with size 8, a 12-character name is cut to 7 characters and a
  // NUL.
  int length = 0;
  while (length < fieldSize && field[length]) ++length;
  if (length > size - 1) length = size - 1;
  std::memcpy(out, field, static_cast<size_t>(length));
  out[length] = '\0';
}

// exists: anything is at path, even what cannot be read (which reads as no bytes).
std::string ReadSmall(const std::string& path, size_t limit, bool* exists) {
  std::string out;
  // lstat looks at the entry itself, so a symbolic link with a missing target also counts as
  // existing.
  struct stat info {};
  *exists = lstat(path.c_str(), &info) == 0;
  FILE* file = *exists ? std::fopen(path.c_str(), "rb") : nullptr;
  if (!file) return out;
  // Reading stops once the text is longer than limit, and the surplus is returned too, up to one
  // buffer. That is how a caller can tell an oversized file from one of the exact size.
  char buffer[4096];
  size_t n;
  while (out.size() <= limit && (n = std::fread(buffer, 1, sizeof buffer, file)) > 0) out.append(buffer, n);
  std::fclose(file);
  return out;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Life

KinnetManager* KinnetManager::Instance() {
  // With no manager yet, this logs the failed assertion and returns null; Shared() is the call
  // that creates one.
  std::lock_guard<std::mutex> guard(CreationLock());
  if (!s_singleton) kinnet::RX_DEBUG_OUT("assert %s failed(%d) %s ", "0 != Singleton", __LINE__, __FILE__);
  return s_singleton;
}

KinnetManager* KinnetManager::Shared() {
  {
    // The lock is held for the check alone, because the constructor takes the same lock and would
    // otherwise wait on it forever.
    std::lock_guard<std::mutex> guard(CreationLock());
    if (s_singleton) return s_singleton;
  }
  // Lives until the process ends.
  return new KinnetManager();
}

KinnetManager::KinnetManager() : m_avatarBuffer(16000, 0) {
  CIPhoneSocket::Startup(kinnet::Instance());
  std::lock_guard<std::mutex> guard(CreationLock());
  if (s_singleton) kinnet::RX_DEBUG_OUT("assert %s failed(%d) %s ", "0 == Singleton", __LINE__, __FILE__);
  s_singleton = this;
  // One ArcnetUser serves all managers: the first to be constructed creates it, and the destructor
  // that brings the count back to zero deletes it.
  if (s_instanceCount == 0) {
    s_user = new kinnet::ArcnetUser();
    kinnet::RX_DEBUG_OUT("user create\n");
  }
  m_user = s_user;
  m_user->RegisterObserver(this);
  ++s_instanceCount;
}

KinnetManager::~KinnetManager() {
  // The thread uses m_user in its passes, so it has to be joined before the shared user can be
  // deleted.
  StopThread();
  std::lock_guard<std::mutex> guard(CreationLock());
  if (--s_instanceCount == 0) {
    delete s_user;
    s_user = nullptr;
  } else if (s_user) {
    s_user->RegisterObserver(nullptr);
  }
  if (s_singleton == this) s_singleton = nullptr;
}

// ---------------------------------------------------------------------------------------------
// The network thread

void KinnetManager::StartThread() {
  // Assigning to a std::thread that is still joinable ends the process, so an earlier thread is
  // stopped and joined first.
  StopThread();
  m_bQuit = false;
  m_thread = std::thread([this]() { Update(); });
}

void KinnetManager::StopThread() {
  {
    // Setting the flag under the lock keeps it from falling between Update's check and its wait,
    // where the wake-up would be missed.
    std::lock_guard<std::mutex> guard(m_lock);
    m_bQuit = true;
  }
  m_wake.notify_all();
  // Waits until the current pass has returned. The network thread must not call this itself, since
  // a thread cannot join itself.
  if (m_thread.joinable()) m_thread.join();
}

void KinnetManager::Update() {
  while (!m_bQuit) {
    RunPass();
    std::unique_lock<std::mutex> guard(m_lock);
    // The flags are looked at again under the lock, so an ask made during RunPass leads straight
    // to the next pass. A spurious wake-up does no harm: it just brings one more pass.
    bool asked = m_bUploadAvatar || m_bUploadTrophy || m_bUploadSaveFile || m_bDownloadSaveFile;
    // With a request in flight the next pass follows at once; idle, the thread waits for an ask.
    if (!m_bQuit && !asked && !(m_user && m_user->IsActive())) {
      m_wake.wait_for(guard, std::chrono::milliseconds(kIdleWaitMs));
    }
  }
}

void KinnetManager::RunPass() {
  if (!m_user) return;
  m_user->Update();
  bool avatar, trophy, upload, download, hasNumber;
  std::vector<uint8_t> png;
  std::string name, number;
  {
    // Everything the pass needs is copied here and the lock let go before the work starts.
    // StartAlert below takes m_lock too, so holding it any longer would deadlock.
    std::lock_guard<std::mutex> guard(m_lock);
    avatar = m_bUploadAvatar;
    trophy = m_bUploadTrophy;
    upload = m_bUploadSaveFile;
    download = m_bDownloadSaveFile;
    // Asks of one kind made before this point merge into a single request; one made after it sets
    // the flag again and is served by the next pass.
    m_bUploadAvatar = m_bUploadTrophy = m_bUploadSaveFile = m_bDownloadSaveFile = false;
    if (avatar) png = m_avatarBuffer;
    name = m_saveFileName;
    number = m_userNumber;
    hasNumber = m_hasUserNumber;
  }
  if (avatar) UploadAvatar(png.data(), static_cast<int>(png.size()));
  if (trophy) {
    kinnet::RX_DEBUG_OUT("upload trophy\n");
    // This is the first half of a trophy upload. The awards go out from OnTrophyList when the list
    // arrives, because the ids to send come from that list.
    m_user->sendGetGameTrophyList(-1);
  }
  if (upload) {
    std::string data;
    // A missing file, a refused name and a file over the size limit all end in this one alert.
    if (!LoadFileFromLocal(name.c_str(), &data)) {
      StartAlert("No file to upload");
    } else if (data.find('\0') != std::string::npos || data.find('|') != std::string::npos) {
      // The service keeps the value as text inside a '|'-token request: a NUL would cut it and
      // a '|' would break the request.
      kinnet::RX_DEBUG_OUT("[KinnetState] save file holds a NUL or '|': not uploaded\n");
      StartAlert("Upload failed failed");
    } else {
      m_user->sendSetUserStoreData("saveFile", data.c_str());
    }
  }
  // Null stands for a number that was not set, which differs from one set to an empty string;
  // hasNumber keeps the two apart.
  if (download) m_user->sendGetUserStoreData("saveFile", hasNumber ? number.c_str() : nullptr);
}

void KinnetManager::CancelRequest() {
  if (m_user) m_user->Cancel();
}

// ---------------------------------------------------------------------------------------------
// Asks from the controller

namespace {
void BoundedCopy(char* field, const char* name) {
  // The field must be 1024 bytes long. It is zeroed first and at most 1023 characters are copied,
  // so a NUL always ends it; a null name leaves it empty.
  std::memset(field, 0, 1024);
  if (name) std::strncpy(field, name, 1023);
}
}  // namespace

// Queues an upload: the thread reads this local file and sends its contents. The name is checked
// later, in LoadFileFromLocal, so a bad one shows up as an alert from the pass.
void KinnetManager::loadSaveFile(const char* name) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    BoundedCopy(m_saveFileName, name);
    m_bUploadSaveFile = true;
  }
  m_wake.notify_all();
}

void KinnetManager::saveSaveFile(const char* name) {
  // Checked before anything is queued, so a bad name alerts at once on the caller's thread and
  // leaves the former save file name in place.
  if (!IsPlainFileName(name)) {
    kinnet::RX_DEBUG_OUT("[KinnetState] download refused: not a plain file name\n");
    StartAlert("Download failed");
    return;
  }
  {
    std::lock_guard<std::mutex> guard(m_lock);
    BoundedCopy(m_saveFileName, name);
    m_bDownloadSaveFile = true;
  }
  m_wake.notify_all();
}

std::string KinnetManager::GetSaveFileName() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_saveFileName;
}

void KinnetManager::setUserUid(const char* uid) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_userUid = uid ? uid : "";
  if (m_user) m_user->SetIdentity(m_userUid.c_str());
}

void KinnetManager::setUserNumber(const char* number) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_userNumber = number ? number : "";
  // Null and an empty string are both stored as empty text, so this flag is what remembers that a
  // number was given.
  m_hasUserNumber = number != nullptr;
  if (m_user) m_user->setUserNumber(number ? m_userNumber.c_str() : nullptr);
}

void KinnetManager::RequestTrophyUpload() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_bUploadTrophy = true;
  }
  m_wake.notify_all();
}

void KinnetManager::SetAvatarPicture(const uint8_t* png, int length) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (png && length > 0) {
    // Copies the picture, so the caller may free its own at once. Setting it sends nothing;
    // RequestAvatarUpload does, and the pass takes whatever picture is stored by then.
    m_avatarBuffer.assign(png, png + length);
  } else {
    m_avatarBuffer.clear();
  }
}

void KinnetManager::RequestAvatarUpload() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_bUploadAvatar = true;
  }
  m_wake.notify_all();
}

void KinnetManager::SetAlertHandler(std::function<void(const std::string&)> handler) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_alertHandler = std::move(handler);
}

void KinnetManager::SetReloadPageHandler(std::function<void()> handler) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_reloadHandler = std::move(handler);
}

void KinnetManager::StartAlert(const char* text) {
  kinnet::RX_DEBUG_OUT("[KinnetState] alert: %s\n", host::LogText(text ? text : "").c_str());
  std::function<void(const std::string&)> handler;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // The handler is copied under the lock and called without it, so it may call back into the
    // manager. It runs on the thread that raised the alert, which for RunPass is the network
    // thread. A handler replaced in the meantime can still get this one call.
    handler = m_alertHandler;
  }
  if (handler) handler(text ? text : "");
}

void KinnetManager::ReloadPage() {
  std::function<void()> handler;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // Copied and called outside the lock for the same reason as the alert handler.
    handler = m_reloadHandler;
  }
  if (handler) handler();
}

// ---------------------------------------------------------------------------------------------
// Files

std::string KinnetManager::DocumentPath(const char* name) { return kinnet::KNTSaveFolder() + (name ? name : ""); }

bool KinnetManager::WriteDocument(const char* name, const void* data, size_t size) {
  const bool written = host::WriteFileAtomic(DocumentPath(name), data, size);
  // The error text has a meaning only when written is false. Other library calls may change errno,
  // so nothing should be put between the write and this line.
  host::NoteSaveWrite(name ? name : "", written, std::strerror(errno));
  return written;
}

bool KinnetManager::KeepAside(const std::string& path, const char* what) {
  // Said on the terminal; a file that cannot be kept is held, and no write replaces it.
  return host::KeepDamagedFile(path, what);
}

// The output needs room for the whole name and its NUL. Only A to Z change, so "Slot1.SAV" becomes
// "slot1.sav" and bytes of other alphabets pass through.
void KinnetManager::ToLower(const char* from, char* to) {
  if (!from || !to) return;
  size_t i = 0;
  for (; from[i]; ++i) to[i] = from[i] >= 'A' && from[i] <= 'Z' ? static_cast<char>(from[i] - 'A' + 'a') : from[i];
  to[i] = '\0';
}

bool KinnetManager::IsPlainFileName(const char* name) {
  if (!name || !*name) return false;
  size_t length = std::strlen(name);
  // With its NUL, a 255-character name exactly fills the 256-byte buffers into which the load and
  // save methods lower it.
  if (length > 255) return false;
  // Two dots are refused anywhere in the name, so "a..sav" fails as well as a step to the parent
  // folder.
  return !std::strchr(name, '/') && !std::strchr(name, '\\') && !std::strstr(name, "..");
}

int KinnetManager::LoadFileFromLocal(const char* name, std::string* data) {
  if (!data) return 0;
  if (!IsPlainFileName(name)) {
    kinnet::RX_DEBUG_OUT("LoadFile(), refused: not a plain file name\n");
    return 0;
  }
  char lower[256];
  // SaveFileToLocal lowers names the same way, so a file is found again whatever the case of the
  // name it was asked for with.
  ToLower(name, lower);
  std::string path = DocumentPath(lower);
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    kinnet::RX_DEBUG_OUT("LoadFile(), Error creating file %s \n", host::LogText(path, 400).c_str());
    return 0;
  }
  data->clear();
  char buffer[4096];
  size_t n;
  bool tooLarge = false;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    data->append(buffer, n);
    // Checked after each block, so at most one block beyond the limit is held in memory. A file
    // over the limit is refused whole and the output emptied, not cut short.
    if (data->size() > static_cast<size_t>(ArcnetHttpReply::kMaxReply)) {
      tooLarge = true;
      break;
    }
  }
  std::fclose(file);
  if (tooLarge) {
    kinnet::RX_DEBUG_OUT("LoadFile(), %s is too large to upload\n", host::LogText(lower).c_str());
    data->clear();
    return 0;
  }
  return 1;
}

int KinnetManager::SaveFileToLocal(const char* name, const char* data, int length) {
  // Empty data is an error here, so an empty reply cannot replace an existing save file with
  // nothing.
  if (!data || length <= 0) {
    kinnet::RX_DEBUG_OUT("[KinnetState]SaveFile(), Error data!\n");
    return 0;
  }
  if (!IsPlainFileName(name)) {
    kinnet::RX_DEBUG_OUT("[KinnetState]SaveFile(), refused: not a plain file name\n");
    return 0;
  }
  char lower[256];
  ToLower(name, lower);
  if (!WriteDocument(lower, data, static_cast<size_t>(length))) {
    kinnet::RX_DEBUG_OUT("[KinnetState]SaveFile(), Error creating file %s \n", host::LogText(lower).c_str());
    return 0;
  }
  return 1;
}

// The buffer must hold kTrophyFileSize bytes and stays all zero unless the result is kFileRead.
// Callers hold m_fileLock. Those about to rewrite the file pass keepAside, so that a damaged
// record is kept before the new one is written.
KinnetManager::FileRead KinnetManager::ReadTrophyRecord(uint8_t* buffer, bool keepAside) {
  std::memset(buffer, 0, kTrophyFileSize);
  bool exists = false;
  std::string path = DocumentPath(kTrophyFile);
  std::string bytes = ReadSmall(path, kTrophyFileSize, &exists);
  if (!exists) return kFileMissing;
  if (!ParseTrophyRecord(bytes, nullptr, nullptr)) {
    kinnet::RX_DEBUG_OUT("[KinnetState] trophy record damaged (%d bytes)\n", static_cast<int>(bytes.size()));
    if (keepAside) KeepAside(path, bytes.empty() ? "is empty or unreadable" : "is not a whole trophy record");
    return kFileDamaged;
  }
  std::memcpy(buffer, bytes.data(), kTrophyFileSize);
  return kFileRead;
}

bool KinnetManager::ParseTrophyRecord(const std::string& bytes, int32_t* account, std::vector<uint8_t>* flags) {
  // The size has to match exactly, so a cut record and one with bytes added are both refused.
  // Either output may be null when just the check is wanted.
  if (bytes.size() != static_cast<size_t>(kTrophyFileSize) || bytes.compare(0, kHeaderSize, kTrophyHeader) != 0) {
    return false;
  }
  const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
  if (account) *account = GetInt32(data + kAccountOffset);
  if (flags) flags->assign(data + kFlagsOffset, data + kFlagsOffset + kTrophyCount);
  return true;
}

bool KinnetManager::ParseProfile(const std::string& bytes, bool* remember, std::string* name, bool* passwordInFile) {
  // A short profile is accepted as long as it reaches past the header.
  if (bytes.size() <= static_cast<size_t>(kProfileHeaderSize) ||
      std::memcmp(bytes.data(), kProfileHeader, kProfileHeaderSize) != 0) {
    return false;
  }
  std::string field = bytes.substr(0, kProfileFileSize);
  // Missing bytes read as NUL and surplus ones are dropped. A 40-byte file thus gives a name of up
  // to 8 characters, from bytes 32 to 39, and no password.
  field.resize(kProfileFileSize, '\0');
  char text[kNameFieldSize + 1];
  CopyField(&field[kNameOffset], kNameFieldSize, text, sizeof text);
  // Only the lowest bit counts, so a stored 3 means remembered and a stored 2 does not.
  if (remember) *remember = (field[kRememberOffset] & 1) != 0;
  if (name) *name = text;
  if (passwordInFile) *passwordInFile = field[kPasswordOffset] != '\0';
  return true;
}

int KinnetManager::NotifyTrophy(int trophy) {
  kinnet::RX_DEBUG_OUT("[NotifyTrophy]\n");
  if (trophy < 0 || trophy >= kTrophyCount) return 0;
  // Held from the read to the write; otherwise two trophies earned together could each start from
  // the old record and one flag would be lost.
  std::lock_guard<std::mutex> guard(m_fileLock);
  uint8_t buffer[kTrophyFileSize];
  FileRead read = ReadTrophyRecord(buffer, true);
  if (read == kFileMissing) kinnet::RX_DEBUG_OUT("[NotifyTrophy] No trophy profile, Create a new profile!\n");
  if (read != kFileRead) {
    if (read == kFileDamaged) kinnet::RX_DEBUG_OUT("[NotifyTrophy] Header check failed! Clear ALL RECORD!\n");
    std::memset(buffer, 0, sizeof buffer);
    // A new record belongs to account -1 until BindTrophyAccount writes the signed-in user's
    // number into it.
    WriteTrophyHeader(buffer, -1);
  }
  // Trophy 0 is byte 19 and trophy 5 is byte 24. Notifying the same trophy twice just writes the
  // same record again.
  buffer[kFlagsOffset + trophy] = 1;
  if (!WriteDocument(kTrophyFile, buffer, sizeof buffer)) {
    kinnet::RX_DEBUG_OUT("SaveTrophyData(), Error creating file %s \n", kTrophyFile);
    return 0;
  }
  kinnet::RX_DEBUG_OUT("[NotifyTrophy] end!\n");
  return 1;
}

int KinnetManager::BindTrophyAccount(int account) {
  std::lock_guard<std::mutex> guard(m_fileLock);
  uint8_t buffer[kTrophyFileSize];
  // A record that was read keeps its flags, so trophies earned before the account was known are
  // carried over to it. Without one, the account gets a record with no trophies.
  if (ReadTrophyRecord(buffer, true) != kFileRead) std::memset(buffer, 0, sizeof buffer);
  WriteTrophyHeader(buffer, account);
  if (!WriteDocument(kTrophyFile, buffer, sizeof buffer)) {
    kinnet::RX_DEBUG_OUT("BindTrophyAccount(), Error creating file %s \n", kTrophyFile);
    return 0;
  }
  return 1;
}

bool KinnetManager::LoadTrophyData(int account, std::vector<uint8_t>* flags) {
  std::lock_guard<std::mutex> guard(m_fileLock);
  uint8_t buffer[kTrophyFileSize];
  // A missing record, a damaged one and one bound to another account all give false, and flags is
  // then left as it was. Nothing is moved aside, since this method does not write.
  if (ReadTrophyRecord(buffer, false) != kFileRead || GetInt32(buffer + kAccountOffset) != account) return false;
  flags->assign(buffer + kFlagsOffset, buffer + kFlagsOffset + kTrophyCount);
  return true;
}

// ---------------------------------------------------------------------------------------------
// The remembered login

int KinnetManager::SaveUserInfo(bool remember, const char* name, const char* password) {
  // The user is remembered only when the password was kept somewhere.
  if (remember && !host::KeychainStore(kPasswordItem, password ? password : "")) {
    kinnet::RX_DEBUG_OUT("SaveProfile(), the password could not be kept: the user is not remembered\n");
    remember = false;
  } else if (!remember) {
    // Choosing not to be remembered also removes the password kept from an earlier login.
    host::KeychainDelete(kPasswordItem);
  }
  uint8_t buffer[kProfileFileSize] = {};
  std::memcpy(buffer, kProfileHeader, kProfileHeaderSize);
  buffer[kRememberOffset] = remember ? 1 : 0;
  // strncpy fills the rest of the field with NULs but adds none after a name of full width, which
  // is why readers go through CopyField. The password field stays zero, as the password goes to
  // the keychain.
  if (name) std::strncpy(reinterpret_cast<char*>(buffer + kNameOffset), name, kNameFieldSize);
  if (!WriteDocument(kProfileFile, buffer, sizeof buffer)) {
    kinnet::RX_DEBUG_OUT("SaveProfile(), Error   file %s \n", kProfileFile);
    return 0;
  }
  return 1;
}

// Returns 1 when a valid profile was read, even if the user is not remembered: the name is then
// filled in and the password left empty. A missing or damaged file gives 0 and leaves both outputs
// untouched.
int KinnetManager::ReadUserInfo(char* name, int nameSize, char* password, int passwordSize) {
  if (!name || !password || nameSize <= 0 || passwordSize <= 0) return 0;
  bool exists = false;
  std::string path = DocumentPath(kProfileFile);
  std::string bytes = ReadSmall(path, kProfileFileSize, &exists);
  if (!exists) {
    kinnet::RX_DEBUG_OUT("LoadProfile(), File %s not found \n", kProfileFile);
    return 0;
  }
  if (!ParseProfile(bytes, nullptr, nullptr, nullptr)) {
    KeepAside(path, bytes.empty() ? "is empty or unreadable" : "is not a whole login record");
    // The defaults: no name, not remembered. The keychain item is left alone.
    uint8_t defaults[kProfileFileSize] = {};
    std::memcpy(defaults, kProfileHeader, kProfileHeaderSize);
    if (!WriteDocument(kProfileFile, defaults, sizeof defaults)) {
      kinnet::RX_DEBUG_OUT("SaveProfile(), Error   file %s \n", kProfileFile);
    }
    return 0;
  }
  // ParseProfile accepts short files, so the bytes are padded to full size before the fixed
  // offsets below are used.
  bytes.resize(kProfileFileSize, '\0');
  name[0] = '\0';
  password[0] = '\0';
  bool remember = (bytes[kRememberOffset] & 1) != 0;
  CopyField(&bytes[kNameOffset], kNameFieldSize, name, nameSize);
  if (!remember) return 1;
  std::string secret;
  if (host::KeychainLoad(kPasswordItem, &secret)) {
    CopyField(secret.c_str(), static_cast<int>(secret.size()), password, passwordSize);
  } else if (bytes[kPasswordOffset] != '\0') {
    // A password stored in the file by an older client: moved to the keychain, field cleared.
    char legacy[kNameFieldSize + 1];
    CopyField(&bytes[kPasswordOffset], kNameFieldSize, legacy, sizeof legacy);
    CopyField(legacy, kNameFieldSize, password, passwordSize);
    // The field in the file is cleared only once the keychain has the password. If storing fails,
    // the file keeps it and the next read tries the move again.
    if (host::KeychainStore(kPasswordItem, legacy)) {
      std::memset(&bytes[kPasswordOffset], 0, kNameFieldSize);
      if (!WriteDocument(kProfileFile, bytes.data(), kProfileFileSize)) {
        kinnet::RX_DEBUG_OUT("SaveProfile(), Error   file %s \n", kProfileFile);
      }
    }
    std::memset(legacy, 0, sizeof legacy);
  }
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Avatar and trophies

std::string KinnetManager::Base64(const uint8_t* bytes, int length) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  if (!bytes || length <= 0) return out;
  out.reserve(static_cast<size_t>((length + 2) / 3) * 4);
  for (int i = 0; i < length; i += 3) {
    // Three bytes form a 24-bit group that is read as four 6-bit indexes. The two bytes 4D 61 make
    // 4D6100, whose indexes 19, 22 and 4 give "TWE", and "=" fills the place of the missing third
    // byte.
    uint32_t group = static_cast<uint32_t>(bytes[i]) << 16;
    if (i + 1 < length) group |= static_cast<uint32_t>(bytes[i + 1]) << 8;
    if (i + 2 < length) group |= bytes[i + 2];
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += i + 1 < length ? kAlphabet[(group >> 6) & 63] : '=';
    out += i + 2 < length ? kAlphabet[group & 63] : '=';
  }
  return out;
}

void KinnetManager::UploadAvatar(const uint8_t* png, int length) {
  if (m_user) m_user->sendUploadUserPhoto(("\"" + Base64(png, length)).c_str());
}

std::vector<TrophyInfo> KinnetManager::processTrophyList(const char* data, int length) {
  std::vector<TrophyInfo> list;
  if (!data || length <= 0) return list;
  const char* end = data + length;
  const char* p = data;
  for (;;) {
    // Entries are split at '|' and their fields at '^': "7^A^B^50^C|9^D" gives two entries, the
    // second with three empty fields. An empty entry is kept as well, so later ones hold their
    // positions, which UploadTrophyData relies on.
    const char* bar = static_cast<const char*>(std::memchr(p, '|', static_cast<size_t>(end - p)));
    const char* stop = bar ? bar : end;
    if (list.size() >= static_cast<size_t>(kinnet::ArcnetUser::kMaxListEntries)) {
      kinnet::RX_DEBUG_OUT("[KinnetStateLogin] trophy list cut at %d entries\n", kinnet::ArcnetUser::kMaxListEntries);
      break;
    }
    // An entry is cut to 255 characters and each of its fields to 127. Fields after the fifth are
    // ignored.
    std::string entry(p, std::min<size_t>(static_cast<size_t>(stop - p), 255));
    std::string fields[5];
    size_t pos = 0;
    for (int k = 0; k < 5; ++k) {
      size_t caret = entry.find('^', pos);
      fields[k] = entry.substr(pos, std::min<size_t>((caret == std::string::npos ? entry.size() : caret) - pos, 127));
      if (caret == std::string::npos) break;
      pos = caret + 1;
    }
    TrophyInfo info;
    info.trophyId = kinnet::RX_API_ATOI(fields[0].c_str());
    info.text1 = fields[1];
    info.text2 = fields[2];
    info.value = kinnet::RX_API_ATOI(fields[3].c_str());
    info.text4 = fields[4];
    list.push_back(info);
    if (!bar) break;
    p = bar + 1;
  }
  return list;
}

void KinnetManager::UploadTrophyData(const std::vector<TrophyInfo>& list) {
  kinnet::RX_DEBUG_OUT("UploadTrophyData!\n");
  int account = m_user ? m_user->getUserNumber() : 0;
  std::vector<uint8_t> flags;
  std::vector<int> ids;
  if (LoadTrophyData(account, &flags)) {
    // Flags and list are matched by position, not by id: with flags 0 and 2 set and the ids 11,
    // 12, 13, the ids sent are 11 and 13. The loop ends with the shorter of the two.
    for (size_t j = 0; j < list.size() && j < flags.size(); ++j) {
      if (flags[j]) ids.push_back(list[j].trophyId);
    }
  }
  kinnet::RX_DEBUG_OUT("UploadTrophyData! trophyCount %d\n", static_cast<int>(list.size()));
  kinnet::RX_DEBUG_OUT("UploadTrophyData! count  %d\n", static_cast<int>(ids.size()));
  if (!ids.empty() && m_user) {
    kinnet::RX_DEBUG_OUT("sendAwardTrophy! \n");
    m_user->sendAwardTrophy(ids.data(), static_cast<int>(ids.size()));
  }
}

void KinnetManager::OnTrophyList(char* data, int length) {
  kinnet::RX_DEBUG_OUT("[KinnetStateLogin] Get current game all trophy list OK!\n");
  std::vector<TrophyInfo> list = processTrophyList(data, length);
  kinnet::RX_DEBUG_OUT("[KinnetStateLogin] trophy count %d!\n", static_cast<int>(list.size()));
  // Has to come before UploadTrophyData, which reads the record back and sends nothing unless it
  // is bound to this same account.
  BindTrophyAccount(m_user ? m_user->getUserNumber() : 0);
  UploadTrophyData(list);
}

// ---------------------------------------------------------------------------------------------
// Replies

void KinnetManager::OnRequestSuccess(int function, char* data, int length) {
  kinnet::RX_DEBUG_OUT("[KinnetState] OnRequestSuccess, fun_id = %d\n", function);
  // Functions without a case here are logged above and otherwise ignored.
  switch (function) {
    case kinnet::ArcnetUser::kSetUserStoreData:
      StartAlert("UploadDone done");
      kinnet::RX_DEBUG_OUT("[FUNCTION_SET_USER_STORE_DATA]  OK!\n");
      break;
    case kinnet::ArcnetUser::kUploadUserPhoto:
      kinnet::RX_DEBUG_OUT("[KinnetStateUser] upload avatar OK!!!\n");
      ReloadPage();
      break;
    case kinnet::ArcnetUser::kAwardTrophy: kinnet::RX_DEBUG_OUT("[FUNCTION_AWARD_TROPHY] OK!\n"); break;
    case kinnet::ArcnetUser::kGetGameTrophyList: OnTrophyList(data, length); break;
    default: break;
  }
}

void KinnetManager::OnRequestFailure(int function, int code) {
  kinnet::RX_DEBUG_OUT("[KinnetState] OnRequestFailure, fun_id = %d, code = %d\n", function, code);
  if (function == kinnet::ArcnetUser::kSetUserStoreData) {
    StartAlert("Upload failed failed");
  } else if (function == kinnet::ArcnetUser::kGetUserStoreData) {
    // Code 64 is told apart for downloads alone. A timed-out download arrives with code 41 and so
    // reads "Download failed".
    StartAlert(code == 64 ? "No file to download" : "Download failed");
  }
}

// A timeout takes the failure path, so it raises the same alerts as a failed request.
void KinnetManager::OnRequestTimeout(int function) { OnRequestFailure(function, 41); }

// This callback names no function, so 0 is passed in its place with code -2.
void KinnetManager::OnNetworkError() { OnRequestFailure(0, -2); }
