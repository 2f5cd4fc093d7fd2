// Helpers of the state-machine tests: a library compiled from source or written byte by byte,
// read back by the game's reader from a scratch bundle.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/characters/CharacterStateGraph.h"
#include "game/characters/StateMachineLibrary.h"
#include "host/Paths.h"
#include "support/DemoPacks.h"
#include "support/TempDir.h"
#include "tools/bake/writers/StatesWriter.h"

namespace states_test {

// Animations named in the source are the demo's (assets/demo/anims).
inline std::string Compile(const std::string& source) {
  bake::StatesLibrary library;
  std::string error;
  EXPECT_TRUE(bake::CompileStates(source, &library, &error, demo_packs::AnimNames())) << error;
  return bake::WriteStatesLibrary(library);
}

inline std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Every machine of a library image, parsed by the game's reader (owned by the caller).
struct Parsed {
  std::vector<StateMachineRecord*> records;
  bool ok = false;
  std::string error;
  explicit Parsed(const std::string& bytes) {
    std::vector<int32_t> ids;
    ok = StateMachineLibrary::Parse(Bytes(bytes), nullptr, &records, &ids, &error);
  }
  ~Parsed() {
    for (StateMachineRecord* r : records) delete r;
  }
  Parsed(const Parsed&) = delete;
  Parsed& operator=(const Parsed&) = delete;
};

// A graph built from the first machine of a source.
struct SourceGraph {
  Parsed parsed;
  std::unique_ptr<CharacterStateGraph> graph;
  explicit SourceGraph(const std::string& source) : parsed(Compile(source)) {
    EXPECT_TRUE(parsed.ok) << parsed.error;
    if (!parsed.records.empty()) graph = std::make_unique<CharacterStateGraph>(parsed.records[0], nullptr);
  }
  CharacterState* State(int32_t i) const { return graph->GetStateAt(i); }
};

// A scratch bundle folder that is the bundle for the test's life.
class BundleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_oldBundle = host::BundleDir();
    m_temp = std::make_unique<ss_test::ScopedTempDir>("states_bundle");
    host::SetBundleDir(m_temp->Path());
    StateMachineLibrary::ResetMissingReports();
  }
  void TearDown() override { host::SetBundleDir(m_oldBundle); }
  bool WriteBundleFile(const std::string& name, const std::string& bytes) {
    return host::WriteFileAtomic(m_temp->Path() + "/" + name, bytes.data(), bytes.size());
  }
  std::string Dir() const { return m_temp->Path(); }

  std::unique_ptr<ss_test::ScopedTempDir> m_temp;
  std::string m_oldBundle;
};

}  // namespace states_test
