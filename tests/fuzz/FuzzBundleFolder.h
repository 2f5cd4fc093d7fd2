// A bundle folder for fuzz targets that read their input as a bundle file: made under /tmp,
// installed as the bundle folder with the engine's log silenced, removed when the fuzzer exits.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "core/Platform.h"
#include "host/Paths.h"

namespace fuzz {

class BundleFolder {
 public:
  explicit BundleFolder(const char* name) {
    std::string tmpl = std::string("/tmp/") + name + "_XXXXXX";
    const char* made = mkdtemp(tmpl.data());
    m_path = made ? made : "";
    if (!m_path.empty()) host::SetBundleDir(m_path);
    SetPrintSink([](const char*, bool) {});
  }
  ~BundleFolder() {
    std::error_code ec;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
  }
  // Empty when no folder could be made.
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

}  // namespace fuzz
