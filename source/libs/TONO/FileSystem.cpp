// The stdio file system of the audio engine and the process-wide instance.
#include "TONO/FileSystem.h"

#include "TONO/TonoAlloc.h"

namespace tono {

// Opens, reads and closes files through C stdio behind one lazily created file system shared by
// the process. GetInstance hands out that object, OpenFile wraps a FILE in a FileStdio, and the
// file must come back through CloseFile, because destroying a FileStdio alone does not close its
// FILE. After DestroyInstance the next GetInstance builds a new object, so pointers kept from
// before must not be used.
FileSystemInterface* FileSystemInterface::m_instance = nullptr;

FileSystemInterface* FileSystemInterface::GetInstance() {
  if (!m_instance) m_instance = TonoNewFileSystem();
  return m_instance;
}

void FileSystemInterface::DestroyInstance() {
  TonoDelete(m_instance);
  m_instance = nullptr;
}

FileSystemInterface* TonoNewFileSystem() { return TonoNew<FileSystemStdio>(); }

int FileStdio::Read(void* buffer, int size, int count) {
  if (!m_file || !buffer || size < 1 || count < 1) return 0;
  return static_cast<int>(std::fread(buffer, static_cast<size_t>(size), static_cast<size_t>(count), m_file));
}

int FileStdio::Seek(int offset, TonoFileSeekOrigin origin) {
  if (!m_file) return -1;
  int whence = origin == kTonoSeekCur ? SEEK_CUR : origin == kTonoSeekEnd ? SEEK_END : SEEK_SET;
  return std::fseek(m_file, offset, whence);
}

int FileStdio::Tell() {
  if (!m_file) return -1;
  return static_cast<int>(std::ftell(m_file));
}

FileInterface* FileSystemStdio::OpenFile(char* name) {
  if (!name) return nullptr;
  // Only the latest prefix counts and it is joined as is: after pushing "a/" and then "b/", the
  // name "x.wav" opens "b/x.wav".
  std::string path = m_directories.empty() ? std::string() : m_directories.back();
  path += name;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return nullptr;
  FileStdio* file = TonoNew<FileStdio>(f);
  // Without a wrapper nothing would own the FILE, so it is closed here.
  if (!file) std::fclose(f);
  return file;
}

int FileSystemStdio::CloseFile(FileInterface* file) {
  if (!file) return -1;
  // Only this file system makes files, so the object is a FileStdio.
  FileStdio* stdioFile = static_cast<FileStdio*>(file);
  if (stdioFile->m_file) std::fclose(stdioFile->m_file);
  stdioFile->m_file = nullptr;
  TonoDelete(file);
  return 0;
}

int FileSystemStdio::SetArchive(void*) { return -1; }

int FileSystemStdio::PushDirectory(char* directory) {
  if (!directory) return -1;
  m_directories.emplace_back(directory);
  return 0;
}

int FileSystemStdio::PopDirectory() {
  if (!m_directories.empty()) m_directories.pop_back();
  return -1;
}

}  // namespace tono
