// Shared fixtures of the GUI tests: packs written byte by byte into a temporary bundle folder
// that the test points the bundle at, and a log sink that keeps the engine quiet.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Platform.h"
#include "host/Paths.h"
#include "support/TempDir.h"
#include "tools/bake/writers/ByteWriter.h"

namespace gui_test {

// A pack read by index: u16 N (entries + 1), N u32 offsets into the data area, the data.
inline std::string IndexedPack(const std::vector<std::string>& entries) {
  bake::ByteWriter w;
  w.U16(static_cast<uint32_t>(entries.size() + 1));
  uint32_t offset = 0;
  for (const std::string& e : entries) {
    w.U32(offset);
    offset += static_cast<uint32_t>(e.size());
  }
  w.U32(offset);
  for (const std::string& e : entries) w.Bytes(e);
  return w.AsString();
}

// Every test gets a fresh bundle folder; the engine's log lines are kept for assertions.
class BundleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = ss_test::TempDir("gui");
    m_oldBundle = host::BundleDir();
    host::SetBundleDir(m_dir);
    Lines().clear();
    SetPrintSink([](const char* text, bool) { Lines().push_back(text); });
  }
  void TearDown() override {
    SetPrintSink(nullptr);
    host::SetBundleDir(m_oldBundle);
  }
  void Write(const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(ss_test::WriteFile(m_dir + "/" + name, bytes));
  }
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  static bool Logged(const std::string& text) {
    for (const std::string& l : Lines())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  std::string m_dir;
  std::string m_oldBundle;
};

}  // namespace gui_test
