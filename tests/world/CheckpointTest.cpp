// Checkpoints reached by a walking hero: "OnEnter", the current id, switching off and the one
// save; a second entry does nothing; respawning runs the event again; a Pegasus checkpoint only
// records itself; without a hero nothing is reached.
#include "game/level/Checkpoint.h"

#include <gtest/gtest.h>

#include <fstream>

#include "game/application/SaveFiles.h"
#include "host/Paths.h"
#include "support/TempDir.h"
#include "world/WorldFixture.h"

namespace {

using world_test::WorldFixture;

// Two boxes of size 4 centred 20 units apart on x, so a hero inside one is outside the other.
// Sky's RepositionPoint 1 is Gate's object id.
const char* kSource = R"(
struct 1000 PlacementData
  vec3 Position
end
struct 1004 BoxData
  vec3 Size
end
class 144 Checkpoint
  bool Enabled
  block Position PlacementData
  block CollisionData BoxData
  bool keepNpcs
  bool PegasusCheckpoint
  int RepositionPoint
end
object 1 Checkpoint "Gate"
  Enabled true
  Position { id 0
    Position 0 0 0
  }
  CollisionData { id 0
    Size 4 4 4
  }
  PegasusCheckpoint false
end
object 2 Checkpoint "Sky"
  Enabled true
  Position { id 0
    Position 20 0 0
  }
  CollisionData { id 0
    Size 4 4 4
  }
  PegasusCheckpoint true
  RepositionPoint 1
end
)";

class Checkpoints : public WorldFixture {
 protected:
  // The handlers append to one global string, so a test reads from it which events ran, how often
  // and in what order: two entries into Sky give "Sky Sky ". The documents directory is a
  // temporary one, set before a test loads its level, so SaveExists looks only there.
  void SetUp() override {
    WorldFixture::SetUp();
    m_docs = ss_test::TempDir("world_docs");
    host::SetDocumentsDir(m_docs);
    ASSERT_TRUE(m_host.RunString("log = \"\" function Gate_OnEnter() log = log .. \"Gate \" end "
                                 "function Sky_OnEnter() log = log .. \"Sky \" end"));
    // Ten units off on y is outside both boxes, so no checkpoint is reached before a test walks
    // the hero in.
    m_hero.m_at = Vector3(0, -10, 0);
  }
  bool SaveExists() const { return std::ifstream(m_docs + "/" + kCheckpointFile).good(); }
  Checkpoint* Gate() { return Checkpoint::Find(1); }

  std::string m_docs;
};

TEST_F(Checkpoints, ReachingOneMakesItCurrentSwitchesItOffAndSavesOnce) {
  Load(kSource);
  ASSERT_EQ(Checkpoint::GetList().size(), 2u);
  WalkTo(0, -10, 0);
  EXPECT_EQ(Global("log"), "");
  EXPECT_FALSE(SaveExists());

  WalkTo(0, 1, 0);
  EXPECT_EQ(Global("log"), "Gate ");
  EXPECT_EQ(Checkpoint::GetCurrentId(), 1);
  EXPECT_FALSE(Gate()->IsEnabled());
  EXPECT_TRUE(SaveExists());

  // With the first save deleted, a file found after the second entry could only come from a second
  // write.
  std::remove((m_docs + "/" + kCheckpointFile).c_str());
  // Walking out first makes the next step a real entry from outside, not a further step within the
  // box.
  WalkTo(0, -10, 0);
  WalkTo(0, 0, 0);
  EXPECT_EQ(Global("log"), "Gate ") << "a reached checkpoint is not reached again";
  EXPECT_FALSE(SaveExists());
}

TEST_F(Checkpoints, RespawningAtAReachedCheckpointRunsItsEventAgain) {
  Load(kSource);
  WalkTo(0, 0, 0);
  ASSERT_EQ(Global("log"), "Gate ");
  // Gate is switched off by now, yet its event runs again without any walking.
  EXPECT_TRUE(Checkpoint::RespawnAt(1));
  EXPECT_EQ(Global("log"), "Gate Gate ");
  EXPECT_EQ(Checkpoint::GetPendingRespawn(), 1);
  // An unreached one puts the hero there silently.
  EXPECT_TRUE(Checkpoint::RespawnAt(2));
  EXPECT_EQ(Global("log"), "Gate Gate ");
  EXPECT_FALSE(Checkpoint::RespawnAt(7)) << "no checkpoint has that id";
}

// -1 is the current id while nothing has been reached; respawning there returns false, runs no
// event and leaves Gate enabled.
TEST_F(Checkpoints, RetryingWithNoCheckpointReachedOnlyRestores) {
  Load(kSource);
  EXPECT_EQ(Checkpoint::GetCurrentId(), -1);
  EXPECT_FALSE(Checkpoint::RespawnAt(-1));
  EXPECT_EQ(Global("log"), "");
  EXPECT_TRUE(Gate()->IsEnabled());
}

TEST_F(Checkpoints, APegasusCheckpointRecordsItselfEveryStepAndNeverSaves) {
  Load(kSource);
  Checkpoint* sky = Checkpoint::Find(2);
  ASSERT_NE(sky->GetRepositionPoint(), nullptr);
  WalkTo(20, 0, 0);
  // Still inside Sky's box: the second log entry comes from staying, not from entering again.
  WalkTo(20, 1, 0);
  EXPECT_EQ(Global("log"), "Sky Sky ");
  EXPECT_EQ(Checkpoint::GetLastPegasusId(), 2);
  EXPECT_EQ(Checkpoint::GetCurrentId(), -1);
  EXPECT_TRUE(sky->IsEnabled());
  EXPECT_FALSE(SaveExists());
  EXPECT_EQ(Checkpoint::GetPegasusRepositionPoint(), Gate());
}

TEST_F(Checkpoints, WithoutAHeroNothingIsReached) {
  // The same spot logs "Gate " when a hero is loaded, so the empty log here is due to the hero's
  // absence.
  Load(kSource, false);
  WalkTo(0, 0, 0);
  EXPECT_EQ(Global("log"), "");
  EXPECT_EQ(Checkpoint::GetCurrentId(), -1);
}

}  // namespace
