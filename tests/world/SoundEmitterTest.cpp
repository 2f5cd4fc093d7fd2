// Sound emitters loaded from level records: playing at start or on request, stopping and coming
// back with enabling and showing (not with their visibility cell), an unknown definition, and a
// path-attached emitter whose placement is started and carries the sound along.
#include "game/level/SoundEmitter.h"

#include <gtest/gtest.h>

#include <string>

#include "core/Stream.h"
#include "game/application/GameplayState.h"
#include "game/application/KindRegistration.h"
#include "game/application/LevelLists.h"
#include "game/level/LevelDataFile.h"
#include "game/level/PlacementBlock.h"
#include "sound/SoundFixture.h"
#include "tools/bake/writers/LevelWriter.h"

namespace {

// Plays real emitters against the sound manager instead of a whole world. The text is baked to
// bytes, read back as a level file and handed to the object factory, so the emitters go through
// the same steps as in a level. Two things are followed side by side: whether a voice is sounding
// now, and whether the emitter wants to play. Most checks are about moments when the two differ.
// The text is a std::string because the number of the test sound is spliced into the definition
// that the emitters share.
const std::string kSource = R"(
struct 1000 PlacementData
  vec3 Position
  int AttachType
  int PathAttached
  float PathSpeed
end
class 19 SoundDef
  int SoundFile
  bool Loop
  float AttDist
  float Volume
end
class 90 SoundEmitter
  int SoundDef
  block Position PlacementData
  bool PlayAtStart
end
class 105 Path
  table WaypointData
  block GlobalPosition PlacementData
  float PathSpeed
  bool Closed
end
object 5 SoundDef "Hum"
  SoundFile )" + std::to_string(sound_test::kMono) + R"(
  Loop true
  AttDist 100
  Volume 100
end
object 1 SoundEmitter "Loud"
  SoundDef 5
  Position { id 0
    Position 1 2 0
  }
  PlayAtStart true
end
object 2 SoundEmitter "Quiet"
  SoundDef 5
  Position { id 0
    Position -1 2 0
  }
  PlayAtStart false
end
object 3 SoundEmitter "Unknown"
  SoundDef 99
  PlayAtStart true
end
object 4 SoundEmitter "Rider"
  SoundDef 5
  Position { id 0
    AttachType 4
    PathAttached 40
    PathSpeed 10
  }
  PlayAtStart false
end
object 40 Path "Loop"
  WaypointData table 0 0 {
    track "Position" vec3
    key 0
      value 0 0 0 0 0
    key 1
      value 0 0 10 0 0
    key 2
      value 0 0 10 10 0
  }
  GlobalPosition absent
  PathSpeed 1
  Closed true
end
)";

class Emitters : public sound_test::SoundMgrFixture {
 protected:
  // The kinds have to be registered before the factory runs, or it could not create the objects.
  // All objects are started before the first one begins, so none begins while another is still
  // unstarted. A failed bake or read ends the set-up, and googletest then skips the test body.
  void SetUp() override {
    SoundMgrFixture::SetUp();
    CameraAt(0, 0, 0);
    RegisterLevelKinds();
    std::string bytes, error;
    ASSERT_TRUE(bake::BuildLevelFromSource(kSource.c_str(), bytes, error)) << error;
    ASSERT_TRUE(m_file.ReadBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    LevelFactoryContext context;
    LevelObjectFactory::Run(m_file, context);
    for (LevelObject* object : LevelObjectList) object->Start();
    for (LevelObject* object : LevelObjectList) object->Begin();
  }
  // Undoes the set-up in reverse: the emitters hold sounds, so they go while the sound manager
  // still exists, and the kinds are unregistered only once no object is left.
  void TearDown() override {
    DeleteLevelObjects();
    UnregisterLevelKinds();
    SoundMgrFixture::TearDown();
  }
  SoundEmitter& Emitter(int32_t id) { return *static_cast<SoundEmitter*>(GetLevelObjectById(id)); }
  bool Plays(int32_t id) { return Emitter(id).GetSound().IsPlaying(); }

  LevelDataFile m_file;
};

TEST_F(Emitters, PlayAtStartOrOnRequestOnce) {
  EXPECT_TRUE(Plays(1));
  EXPECT_EQ(Emitter(1).GetSoundPosition(), Vector3(1, 2, 0));
  EXPECT_FALSE(Plays(2));
  Emitter(2).Play();
  EXPECT_TRUE(Plays(2));
  // Remembering the slot tells a sound left alone from one stopped and begun again, which
  // IsPlaying alone could not show.
  const int32_t slot = Emitter(2).GetSound().m_slot;
  Emitter(2).Play();
  EXPECT_EQ(Emitter(2).GetSound().m_slot, slot) << "a playing sound is not restarted";
  // One voice for "Loud" and one for "Quiet": the second Play added none.
  EXPECT_EQ(Voices(sound_test::kMono), 2);
  Emitter(2).Stop();
  EXPECT_FALSE(Plays(2));
  // Stop withdraws the wish as well as the sound, unlike disabling or hiding, after which the
  // emitter can resume.
  EXPECT_FALSE(Emitter(2).IsPlayingWanted());
  // An unknown definition leaves an empty sound.
  EXPECT_EQ(Emitter(3).GetSound().m_sound, 0);
}

TEST_F(Emitters, DisablingHidingAndTheCellStopTheSoundShowingOrEnablingBringsItBack) {
  SoundEmitter& loud = Emitter(1);
  loud.SetEnabled(false);
  EXPECT_FALSE(Plays(1));
  loud.SetEnabled(true);
  EXPECT_TRUE(Plays(1));
  loud.SetVisible(false);
  EXPECT_FALSE(Plays(1));
  loud.SetVisible(true);
  EXPECT_TRUE(Plays(1));
  // Hiding by the cell is separate from SetVisible: it silences the sound but has no matching
  // restart.
  loud.SetHiddenByCell(true);
  EXPECT_FALSE(Plays(1));
  loud.SetHiddenByCell(false);
  EXPECT_FALSE(Plays(1)) << "the cell showing it again does not restart the sound";
  EXPECT_TRUE(loud.IsPlayingWanted());
  // The emitter was never hidden through SetVisible here, so it is hidden first to make the
  // following call a real change.
  loud.SetVisible(false);
  loud.SetVisible(true);
  EXPECT_TRUE(Plays(1)) << "the next show does";

  // A stopped emitter stays stopped whatever happens to it.
  SoundEmitter& quiet = Emitter(2);
  // "Quiet" has PlayAtStart false and was never played, so there is no wish that enabling could
  // bring back.
  quiet.SetEnabled(false);
  quiet.SetEnabled(true);
  quiet.SetHiddenByCell(true);
  quiet.SetHiddenByCell(false);
  EXPECT_FALSE(Plays(2));

  // The wish to play survives a checkpoint; the sound itself waits for the next enable or show.
  std::vector<uint8_t> state;
  {
    MemoryStream out;
    out.Open(MemoryStream::kModeWrite, 0, nullptr);
    ASSERT_TRUE(loud.SaveState(out));
    // Copies only the bytes written, up to Tell(), because the stream and its buffer end with this
    // block.
    state.assign(out.Data(), out.Data() + out.Tell());
  }
  // Stop clears the wish to play, so finding it set after the load proves that it came from the
  // saved state.
  loud.Stop();
  MemoryStream in;
  in.Open(MemoryStream::kModeRead, static_cast<int32_t>(state.size()), state.data());
  ASSERT_TRUE(loud.LoadState(in));
  EXPECT_TRUE(loud.IsPlayingWanted());
}

TEST_F(Emitters, APathAttachedEmitterFollowsItsPath) {
  SoundEmitter& rider = Emitter(4);
  // AttachType 4 with PathAttached 40 points at the "Loop" record; the curve is there only if
  // starting the emitter started its placement too.
  ASSERT_NE(rider.GetPlacement()->m_pathCurve, nullptr) << "the placement was started";
  rider.Play();
  const Vector3 start = rider.GetSoundPosition();
  // Ten updates of 40 ms are 400 ms. Taken as units a second, the emitter's speed of 10 gives
  // about 4 units; the path's own speed of 1 would give 0.4, squared 0.16, and miss the limit of
  // 1.
  for (int i = 0; i < 10; ++i) rider.Update(40);
  EXPECT_GT((rider.GetSoundPosition() - start).LengthSquared(), 1.0f);
  EXPECT_TRUE(Plays(4));
}

}  // namespace
