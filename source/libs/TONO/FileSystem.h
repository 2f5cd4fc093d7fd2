// The audio engine's replaceable file access: a process-wide file system that opens files by
// name under the most recently pushed directory prefix (a plain prefix, no separator added),
// and the files it hands out. FileSystemStdio/FileStdio are the C stdio implementation.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace tono {

enum TonoFileSeekOrigin { kTonoSeekSet = 0, kTonoSeekCur = 1, kTonoSeekEnd = 2 };

class FileInterface {
 public:
  virtual ~FileInterface() = default;
  // Elements read (fread's meaning); 0 on failure.
  virtual int Read(void* buffer, int size, int count) = 0;
  // 0 on success, -1 on failure (fseek's meaning).
  virtual int Seek(int offset, TonoFileSeekOrigin origin) = 0;
  // The position, or -1.
  virtual int Tell() = 0;
};

class FileSystemInterface {
 public:
  virtual ~FileSystemInterface() = default;
  // A new file open for reading, or null.
  virtual FileInterface* OpenFile(char* name) = 0;
  // Closes, destroys and frees the file; -1 for null.
  virtual int CloseFile(FileInterface* file) = 0;
  // Archives are not supported: -1.
  virtual int SetArchive(void* archive) = 0;
  // -1 for null, else 0.
  virtual int PushDirectory(char* directory) = 0;
  // Removes the most recent directory when there is one; always -1.
  virtual int PopDirectory() = 0;

  // The process-wide instance, created on first use (null only when out of memory).
  static FileSystemInterface* GetInstance();
  static void DestroyInstance();

 private:
  static FileSystemInterface* m_instance;
};

// Allocates the stdio file system (TonoAlloc) with an empty directory stack.
FileSystemInterface* TonoNewFileSystem();

class FileStdio : public FileInterface {
 public:
  explicit FileStdio(std::FILE* file) : m_file(file) {}
  int Read(void* buffer, int size, int count) override;
  int Seek(int offset, TonoFileSeekOrigin origin) override;
  int Tell() override;

  std::FILE* m_file = nullptr;
};

class FileSystemStdio : public FileSystemInterface {
 public:
  FileInterface* OpenFile(char* name) override;
  int CloseFile(FileInterface* file) override;
  int SetArchive(void* archive) override;
  int PushDirectory(char* directory) override;
  int PopDirectory() override;

  std::vector<std::string> m_directories;
};

}  // namespace tono
