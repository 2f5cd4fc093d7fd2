// Folder resolution and atomic writes.
#include "host/Paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "host/Log.h"

namespace host {
namespace {
std::string s_bundle;
std::string s_documents;
bool s_documentsReady = false;
bool s_documentsReported = false;  // one line per folder, however often it is asked for

std::string Trim(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

std::string ExecutableDir() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  buf[n] = '\0';
  std::string path(buf);
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string DefaultDocuments() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/stormspear";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + "/.local/share/stormspear";
}

}  // namespace

bool MakeDirs(const std::string& dir) {
  for (size_t i = 1; i <= dir.size(); ++i) {
    if (i == dir.size() || dir[i] == '/') {
      std::string partial = dir.substr(0, i);
      if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
  }
  return true;
}

bool CheckBundleDir(const std::string& dir, std::string* why) {
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0) {
    *why = errno == ENOENT ? std::string("is missing") : std::string("cannot be read: ") + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    *why = "is not a folder";
    return false;
  }
  if (access(dir.c_str(), R_OK | X_OK) != 0) {
    *why = std::string("cannot be read: ") + std::strerror(errno);
    return false;
  }
  const std::string version = dir + "/version";
  if (access(version.c_str(), R_OK) != 0) {
    *why = errno == ENOENT ? "has no version file, so it is not a game bundle"
                           : std::string("has a version file that cannot be read: ") + std::strerror(errno);
    return false;
  }
  return true;
}

bool CheckWritableDir(const std::string& dir, std::string* why) {
  if (!MakeDirs(dir)) {
    *why = std::string("cannot be created: ") + std::strerror(errno);
    return false;
  }
  // access() answers for the real user and not for read-only mounts: write a file instead.
  std::string probe = dir + "/.stormspear-probe-XXXXXX";
  int fd = mkstemp(&probe[0]);
  if (fd < 0) {
    *why = std::string("cannot be written: ") + std::strerror(errno);
    return false;
  }
  close(fd);
  unlink(probe.c_str());
  return true;
}

void ConfigurePaths(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--bundle") == 0) SetBundleDir(argv[i + 1]);
    if (std::strcmp(argv[i], "--documents") == 0) SetDocumentsDir(argv[i + 1]);
  }
}

void SetBundleDir(const std::string& dir) { s_bundle = Trim(dir); }

void SetDocumentsDir(const std::string& dir) {
  s_documents = Trim(dir);
  s_documentsReady = false;
  s_documentsReported = false;
}

const std::string& BundleDir() {
  if (s_bundle.empty()) {
    const char* env = std::getenv("STORMSPEAR_BUNDLE");
    s_bundle = Trim(env && *env ? env : ExecutableDir() + "/bundle");
  }
  return s_bundle;
}

const std::string& DocumentsDirPath() {
  if (s_documents.empty()) {
    const char* env = std::getenv("STORMSPEAR_DOCUMENTS");
    s_documents = Trim(env && *env ? env : DefaultDocuments());
  }
  return s_documents;
}

const std::string& DocumentsDir() {
  DocumentsDirPath();
  if (!s_documentsReady) {
    s_documentsReady = MakeDirs(s_documents);
    if (!s_documentsReady && !s_documentsReported) {
      s_documentsReported = true;
      Log("cannot create Documents folder %s: %s", s_documents.c_str(), std::strerror(errno));
    }
  }
  return s_documents;
}

namespace {
// The file at path is a regular file of this mode holding exactly these bytes.
bool HoldsAlready(const std::string& path, const void* data, size_t size, int mode) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool same = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<size_t>(info.st_size) == size &&
              (info.st_mode & 07777) == static_cast<mode_t>(mode);
  const char* expected = static_cast<const char*>(data);
  char buffer[65536];
  for (size_t at = 0; same && at < size;) {
    const ssize_t n = read(fd, buffer, std::min(sizeof buffer, size - at));
    if (n < 0 && errno == EINTR) continue;
    same = n > 0 && std::memcmp(buffer, expected + at, static_cast<size_t>(n)) == 0;
    at += n > 0 ? static_cast<size_t>(n) : 0;
  }
  close(fd);
  return same;
}
}  // namespace

namespace {
std::atomic<SyncFunction> s_sync{nullptr};

int Sync(int fd) {
  const SyncFunction hook = s_sync.load();
  return hook ? hook(fd) : fsync(fd);
}

// Files whose damage could not be kept this run: left as they are, never replaced or removed.
std::mutex s_heldLock;
std::set<std::string> s_held;

// The saves whose last write failed, and the held ones, in the order they were first met.
std::mutex s_unsavedLock;
std::vector<std::string> s_unsaved;

void AddUnsaved(const std::string& name) {
  std::lock_guard<std::mutex> guard(s_unsavedLock);
  if (std::find(s_unsaved.begin(), s_unsaved.end(), name) == s_unsaved.end()) s_unsaved.push_back(name);
}
}  // namespace

void SetSyncFunctionForTests(SyncFunction sync) { s_sync.store(sync); }

bool IsHeldFile(const std::string& path) {
  std::lock_guard<std::mutex> guard(s_heldLock);
  return s_held.count(path) != 0;
}

bool WriteFileAtomic(const std::string& path, const void* data, size_t size, int mode) {
  if (IsHeldFile(path)) {
    errno = EPERM;
    return false;
  }
  // Saves are written at every level start and checkpoint, mostly unchanged: rewriting the same
  // bytes would only wait on the disk twice.
  if (HoldsAlready(path, data, size, mode)) return true;
  std::string temp = path + ".tmp";
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return false;
  // A temporary file left by an earlier run keeps its old mode unless it is set again.
  if (fchmod(fd, static_cast<mode_t>(mode)) != 0) {
    close(fd);
    unlink(temp.c_str());
    return false;
  }
  const char* p = static_cast<const char*>(data);
  size_t left = size;
  bool ok = true;
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  ok = ok && Sync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  if (ok) ok = rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    unlink(temp.c_str());
    return false;
  }
  // The rename itself must reach the disk, or a power loss can bring the old file back.
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    Sync(dirFd);
    close(dirFd);
  }
  return true;
}

namespace {
// A file's name as the closing line lists it: inside Documents its name there, else the path.
std::string SaveName(const std::string& path) {
  const std::string& documents = DocumentsDirPath();
  if (path.size() > documents.size() + 1 && path.compare(0, documents.size(), documents) == 0 &&
      path[documents.size()] == '/')
    return path.substr(documents.size() + 1);
  return path;
}

// A regular file's bytes, read without following a link; false (errno set) when unreadable.
bool ReadRegularFile(const std::string& path, std::string* bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    bytes->append(buffer, static_cast<size_t>(n));
  }
  const int error = errno;
  close(fd);
  errno = error;
  return ok;
}

// The first of PATH.damaged, PATH.damaged.1, PATH.damaged.2, ... that nothing uses; empty when
// none of the first thousand is free.
std::string FreeDamagedName(const std::string& path) {
  for (int n = 0; n < 1000; ++n) {
    std::string name = path + ".damaged";
    if (n > 0) name += "." + std::to_string(n);
    struct stat info {};
    if (lstat(name.c_str(), &info) != 0 && errno == ENOENT) return name;
  }
  errno = EEXIST;
  return "";
}
}  // namespace

bool KeepDamagedFile(const std::string& path, const char* what) {
  // Said once: a held file stays as it is, whoever finds it damaged again.
  if (IsHeldFile(path)) return false;
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0 && errno == ENOENT) return true;  // nothing there to lose
  const std::string kept = FreeDamagedName(path);
  bool ok = false;
  if (!kept.empty() && S_ISREG(info.st_mode)) {
    // Copied, not moved: the file stays in place until a whole one replaces it. The copy is as
    // private as the file.
    std::string bytes;
    ok = ReadRegularFile(path, &bytes) &&
         WriteFileAtomic(kept, bytes.data(), bytes.size(), static_cast<int>(info.st_mode & 0666));
  } else if (!kept.empty()) {
    // A folder, a link (the link itself, never what it points to) or anything else in a save's
    // place would make every later save of it fail: moved aside.
    ok = std::rename(path.c_str(), kept.c_str()) == 0;
  }
  if (ok) {
    Log("saves: %s %s; kept as %s", path.c_str(), what, kept.c_str());
    return true;
  }
  const int error = errno;
  {
    std::lock_guard<std::mutex> guard(s_heldLock);
    s_held.insert(path);
  }
  AddUnsaved(SaveName(path));
  Log("saves: %s %s; it could not be kept as %s (%s), so it is left as it is and not saved again this run",
      path.c_str(), what, kept.empty() ? (path + ".damaged").c_str() : kept.c_str(), std::strerror(error));
  return false;
}

int RemoveStaleTemps(const std::string& dir) {
  DIR* folder = opendir(dir.c_str());
  if (!folder) return 0;
  int removed = 0;
  const std::string suffix = ".tmp";
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
    const std::string path = dir + "/" + name;
    struct stat info {};
    // Only files: a folder of that name is not one of ours.
    if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    // Nothing to act on for the person at the terminal: the log only.
    if (unlink(path.c_str()) == 0) {
      ++removed;
      std::fprintf(stderr, "saves: %s was left by an interrupted write; removed\n", path.c_str());
    }
  }
  closedir(folder);
  return removed;
}

void NoteSaveWrite(const std::string& name, bool written, const char* why) {
  std::lock_guard<std::mutex> guard(s_unsavedLock);
  auto it = std::find(s_unsaved.begin(), s_unsaved.end(), name);
  if (written) {
    if (it != s_unsaved.end()) s_unsaved.erase(it);
    return;
  }
  if (it != s_unsaved.end()) return;
  s_unsaved.push_back(name);
  Log("saves: \"%s\" could not be written in %s (%s); the progress it holds is not saved", name.c_str(),
      DocumentsDirPath().c_str(), why && *why ? why : "unknown reason");
}

std::string UnsavedFiles() {
  std::lock_guard<std::mutex> guard(s_unsavedLock);
  std::string list;
  for (const std::string& name : s_unsaved) list += (list.empty() ? "" : ", ") + name;
  return list;
}

}  // namespace host
