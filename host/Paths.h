// The two folders the game sees: the bundle (read-only resources; "--bundle DIR", then
// $STORMSPEAR_BUNDLE, then the baked demo bundle beside the executable) and Documents
// (writable; "--documents DIR", then $STORMSPEAR_DOCUMENTS, then $XDG_DATA_HOME/stormspear or
// ~/.local/share/stormspear), created on first use.
#pragma once
#include <string>

namespace host {
// Takes --bundle and --documents from the command line (other arguments are left alone).
void ConfigurePaths(int argc, char** argv);
void SetBundleDir(const std::string& dir);
void SetDocumentsDir(const std::string& dir);
// Absolute or as given, without a trailing '/'.
const std::string& BundleDir();
// Created (with parents) on the first call after it is set.
const std::string& DocumentsDir();
// The same folder, resolved but not created (for checks made before the game starts).
const std::string& DocumentsDirPath();
// A bundle folder the game can start from: a readable folder holding the "version" file every
// baked bundle has. False with the reason in *why, worded to follow the folder's name
// ("is missing").
bool CheckBundleDir(const std::string& dir, std::string* why);
// Creates the folder (with parents) and proves a file can be written in it. False with the
// reason in *why, worded the same way.
bool CheckWritableDir(const std::string& dir, std::string* why);
// Creates a folder and its parents. False on failure.
bool MakeDirs(const std::string& dir);
// Writes data to path atomically: a temporary file PATH.tmp beside it, flushed to disk, renamed
// over, and the folder flushed so the rename lasts. The file gets the given mode (0600 for
// secrets). False (errno set) on failure, and for a held file (EPERM, see KeepDamagedFile).
bool WriteFileAtomic(const std::string& path, const void* data, size_t size, int mode = 0644);
// A saved file found damaged (cut short, of another version, empty, unreadable, a folder or a
// link in its place) is kept before the game replaces it, under the first free name of
// PATH.damaged, PATH.damaged.1, PATH.damaged.2, ..., so no copy kept earlier is lost: a file's
// bytes are copied there; anything else (a link itself, never what it points to) is moved there.
// Says so once, on the terminal and in the log, with what is wrong (`what`: "is cut short", ...).
// When nothing can be kept the file is held for the rest of the run: left as it is (WriteFileAtomic
// refuses it, and the save code neither renames nor deletes it), said once, and listed by
// UnsavedFiles. False then. True when nothing is there.
bool KeepDamagedFile(const std::string& path, const char* what);
// Whether KeepDamagedFile could not keep this file this run.
bool IsHeldFile(const std::string& path);
// Deletes the temporary files (NAME.tmp) that writes cut short by a kill left in the folder (not
// its subfolders), said in the log; call at start, before anything is written. The count.
int RemoveStaleTemps(const std::string& dir);
// Tests count the flushes of a write: fsync is replaced by this (null: fsync again).
using SyncFunction = int (*)(int fd);
void SetSyncFunctionForTests(SyncFunction sync);
// Every save write reports here (name: the file's name in Documents). A failed one is said on
// the terminal, once per file until that file is written again (why: the reason, e.g.
// strerror), and stays in UnsavedFiles until then.
void NoteSaveWrite(const std::string& name, bool written, const char* why);
// The saves whose last write failed and the held ones, in the order they were first met
// ("savegame, statistics0"); empty when every save is written.
std::string UnsavedFiles();
}  // namespace host
