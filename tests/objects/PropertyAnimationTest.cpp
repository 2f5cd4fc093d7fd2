// PropertyAnimation: once, loop and ping-pong ends, Seek folding and rounding, key search with
// sparse tracks, blending by type, hold keys, and tracks that disable themselves.
#include "game/level/PropertyAnimation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Plays small hand-built animations into a recording target and checks the time, the direction and
// the values handed over. AddTrack and AddKey fill an animation's vectors directly, and a key
// value names its track by the index AddTrack returned. Advance or Seek then evaluates the tracks
// and passes results to Recorder, which keeps the last bytes and a call count under each track
// name. Its return value from SetProperty matters too, because a refused track is switched off.
class Recorder final : public PropertyAnimationTarget {
 public:
  bool ClearChanges() override {
    ++clears;
    return true;
  }
  // The buffer is zeroed to 16 bytes before the copy, so components that a narrower type does not
  // carry read as 0. A name outside the known set is still recorded but answered with false, which
  // is how the tests provoke a track being disabled.
  bool SetProperty(PropertyAnimationTrack& track, const void* value) override {
    ++calls[track.name];
    std::vector<uint8_t>& bytes = last[track.name];
    bytes.assign(16, 0);
    std::memcpy(bytes.data(), value, static_cast<size_t>(PropertyAnimation::MemoryValueSize(track.type)));
    return known.count(track.name) > 0;
  }
  bool ApplyChanges() override {
    ++applies;
    return true;
  }
  // The offset counts floats, not bytes. A track that never received a value makes at() throw
  // instead of reading as 0.
  float Float(const std::string& name, size_t at = 0) const {
    float f = 0.0f;
    std::memcpy(&f, last.at(name).data() + at * 4, 4);
    return f;
  }
  int32_t Int(const std::string& name) const {
    int32_t v = 0;
    std::memcpy(&v, last.at(name).data(), 4);
    return v;
  }

  std::set<std::string> known{"A", "B", "Colour", "Count", "Vec2", "Vec3", "Turn", "Event"};
  std::map<std::string, std::vector<uint8_t>> last;
  std::map<std::string, int> calls;
  int clears = 0;
  int applies = 0;
};

// The type of the argument fixes the stored bytes, so a float track needs 0.0f: a plain 0 or 10
// would store integer bits.
template <typename T>
PropertyAnimationKeyValue Value(int32_t track, T v, int32_t mode = 0) {
  PropertyAnimationKeyValue kv;
  kv.track = track;
  kv.mode = mode;
  kv.value.resize(sizeof(T));
  std::memcpy(kv.value.data(), &v, sizeof(T));
  return kv;
}

struct F3 {
  float x, y, z;
};
struct F4 {
  float x, y, z, w;
};
struct C4 {
  uint8_t r, g, b, a;
};

// Returns the index of the new track, which is what key values store. Tracks must therefore be
// added before the keys that use them, and not reordered.
int32_t AddTrack(PropertyAnimation& anim, const char* name, int32_t type) {
  PropertyAnimationTrack track;
  track.name = name;
  track.type = type;
  anim.m_tracks.push_back(track);
  return anim.GetTrackCount() - 1;
}

// Keys are appended as given, without sorting, so callers add them in ascending time.
void AddKey(PropertyAnimation& anim, int32_t time, std::vector<PropertyAnimationKeyValue> values) {
  PropertyAnimationKey key;
  key.time = time;
  key.values = std::move(values);
  anim.m_keys.push_back(std::move(key));
}

// One float track "A": 0 at 0 ms, 10 at 1000 ms.
void MakeRamp(PropertyAnimation& anim, int32_t loopMode, int32_t holdMode = 0) {
  anim.m_length = 1000;
  anim.m_loopMode = loopMode;
  int32_t a = AddTrack(anim, "A", 4);
  // The hold mode goes on the first key only, since the key that begins a stretch decides whether
  // it blends.
  AddKey(anim, 0, {Value(a, 0.0f, holdMode)});
  AddKey(anim, 1000, {Value(a, 10.0f)});
}

}  // namespace

TEST(PropertyAnimation, OnceStopsAtTheEndAfterEvaluatingTheLastKey) {
  Recorder target;
  PropertyAnimation anim(&target);
  MakeRamp(anim, 0);
  anim.Advance(500);
  EXPECT_FLOAT_EQ(target.Float("A"), 5.0f);
  EXPECT_FALSE(target.m_animationEnded);
  anim.Advance(700);
  // 500 + 700 overshoots the length of 1000, and the time is left at 1200. Only the value stops,
  // at the last key's 10.
  EXPECT_EQ(anim.m_time, 1200);
  EXPECT_FALSE(anim.m_playing);
  EXPECT_TRUE(target.m_animationEnded);
  EXPECT_FLOAT_EQ(target.Float("A"), 10.0f);
  EXPECT_EQ(target.clears, 2);
  EXPECT_EQ(target.applies, 2);
}

TEST(PropertyAnimation, LoopAndPingPongEnds) {
  Recorder loopTarget;
  PropertyAnimation loop(&loopTarget);
  MakeRamp(loop, 1);
  loop.m_time = 950;
  loop.Advance(100);
  EXPECT_EQ(loop.m_time, 50);
  EXPECT_TRUE(loop.m_playing);
  // The flag is raised on each pass through the end, even though a looping animation goes on
  // playing.
  EXPECT_TRUE(loopTarget.m_animationEnded);
  EXPECT_FLOAT_EQ(loopTarget.Float("A"), 0.5f);

  Recorder pingTarget;
  PropertyAnimation ping(&pingTarget);
  MakeRamp(ping, 2);
  ping.m_time = 950;
  ping.Advance(100);
  // 1050 is 50 past the end and is mirrored to 950, with the direction turned. The next 100 ms are
  // then subtracted, giving 850.
  EXPECT_EQ(ping.m_time, 950);
  EXPECT_EQ(ping.m_direction, -1);
  EXPECT_FLOAT_EQ(pingTarget.Float("A"), 9.5f);
  ping.Advance(100);
  EXPECT_EQ(ping.m_time, 850);
  EXPECT_FLOAT_EQ(pingTarget.Float("A"), 8.5f);
  // Past 0 backwards the time stays below 0 and the direction turns again.
  ping.m_time = 40;
  ping.Advance(100);
  EXPECT_EQ(ping.m_time, -60);
  EXPECT_EQ(ping.m_direction, 1);
  // The turn at 0 does not mirror the time, so the forward step counts from -60: -60 + 160 = 100.
  ping.Advance(160);
  EXPECT_EQ(ping.m_time, 100);
  EXPECT_FLOAT_EQ(pingTarget.Float("A"), 1.0f);
}

TEST(PropertyAnimation, SeekFoldsAndRounds) {
  struct Case {
    int32_t loopMode;
    int32_t seek;
    int32_t time;
    int32_t direction;
  };
  // A seek inside the length is kept exactly, as 530 shows. Beyond it, mode 0 clamps to 1000,
  // while the other modes fold and land on a multiple of 50: 2530 leaves 530 and becomes 550. In
  // mode 2, 1530 lies on the way back, so 2000 - 1530 = 470 becomes 450 with direction -1.
  const Case cases[] = {
      {1, 2530, 550, 1}, {1, 530, 530, 1}, {0, 2530, 1000, 1}, {2, 2530, 550, 1}, {2, 1530, 450, -1},
  };
  for (const Case& c : cases) {
    Recorder target;
    PropertyAnimation anim(&target);
    MakeRamp(anim, c.loopMode);
    anim.m_playing = false;
    anim.Seek(c.seek);
    EXPECT_EQ(anim.m_time, c.time) << c.loopMode << " " << c.seek;
    EXPECT_EQ(anim.m_direction, c.direction) << c.loopMode << " " << c.seek;
    EXPECT_FALSE(anim.m_playing);  // seeking evaluates but does not start it
    EXPECT_EQ(target.calls["A"], 1);
  }
  Recorder target;
  PropertyAnimation anim(&target);
  MakeRamp(anim, 1);
  anim.Seek(250);
  EXPECT_FLOAT_EQ(target.Float("A"), 2.5f);
  anim.Seek(750);
  EXPECT_FLOAT_EQ(target.Float("A"), 7.5f);
  anim.Seek(100);  // backwards jumps find their keys again
  EXPECT_FLOAT_EQ(target.Float("A"), 1.0f);
  // With a length of 0 there is nothing to fold by, and any seek ends at 0.
  anim.m_length = 0;
  anim.Seek(5000);
  EXPECT_EQ(anim.m_time, 0);
}

// A length alone is not enough: without tracks and keys, neither call moves the time or reaches
// the target. A null target holds the time at 0 as well, even with a complete ramp.
TEST(PropertyAnimation, EmptyAnimationNeverAdvances) {
  Recorder target;
  PropertyAnimation anim(&target);
  anim.m_length = 1000;
  anim.Advance(100);
  anim.Seek(300);
  EXPECT_EQ(anim.m_time, 0);
  EXPECT_EQ(target.clears, 0);
  PropertyAnimation orphan(nullptr);
  MakeRamp(orphan, 1);
  orphan.Advance(100);
  EXPECT_EQ(orphan.m_time, 0);
}

TEST(PropertyAnimation, HoldKeyKeepsItsValueUntilTheNextKey) {
  Recorder target;
  PropertyAnimation anim(&target);
  MakeRamp(anim, 0, 1);
  anim.Advance(999);
  EXPECT_FLOAT_EQ(target.Float("A"), 0.0f);
  anim.Advance(1);
  EXPECT_FLOAT_EQ(target.Float("A"), 10.0f);
}

TEST(PropertyAnimation, SparseTracksFindTheirOwnKeysWhileStepping) {
  Recorder target;
  PropertyAnimation anim(&target);
  anim.m_length = 1000;
  anim.m_loopMode = 2;
  int32_t a = AddTrack(anim, "A", 4);
  int32_t b = AddTrack(anim, "B", 4);
  // B has no value at 250 or 500, so it must blend straight from 0 to 1000, giving 125 at 250. A
  // has none at 1000 and keeps its 0 from 500 onwards.
  AddKey(anim, 0, {Value(a, 0.0f), Value(b, 100.0f)});
  AddKey(anim, 250, {Value(a, 50.0f)});
  AddKey(anim, 500, {Value(a, 0.0f)});
  AddKey(anim, 1000, {Value(b, 200.0f)});
  auto expectA = [](int32_t t) { return t <= 250 ? t * 0.2f : (t <= 500 ? 50.0f - (t - 250) * 0.2f : 0.0f); };
  // Forwards to the end and back again in 40 ms steps.
  for (int step = 0; step < 50; ++step) {
    anim.Advance(40);
    const int32_t t = anim.m_time;
    ASSERT_GE(t, 0);
    EXPECT_NEAR(target.Float("A"), expectA(t), 1e-3f) << "time " << t;
    EXPECT_NEAR(target.Float("B"), 100.0f + t * 0.1f, 1e-3f) << "time " << t;
  }
  // 25 steps reach 1000 and 25 more return to 0. Landing exactly on 0 does not turn the direction;
  // only passing below it does.
  EXPECT_EQ(anim.m_direction, -1);
}

TEST(PropertyAnimation, BlendsEachTypeAndSkipsUnknownTypes) {
  Recorder target;
  PropertyAnimation anim(&target);
  anim.m_length = 1000;
  int32_t count = AddTrack(anim, "Count", 2);
  int32_t vec2 = AddTrack(anim, "Vec2", 32);
  int32_t vec3 = AddTrack(anim, "Vec3", 64);
  int32_t turn = AddTrack(anim, "Turn", 128);
  int32_t colour = AddTrack(anim, "Colour", 256);
  int32_t odd = AddTrack(anim, "Odd", 16);
  // A quarter turn about z, then the same orientation with every sign flipped: slerp takes the short way.
  const float h = 0.70710678f;
  AddKey(anim, 0,
         {Value(count, 0), Value(vec2, F3{0, 0, 7}), Value(vec3, F3{0, 0, 0}), Value(turn, F4{0, 0, 0, 1}),
          Value(colour, C4{0, 255, 100, 10}), Value(odd, 1.0f)});
  AddKey(anim, 1000,
         {Value(count, 10), Value(vec2, F3{10, 20, 9}), Value(vec3, F3{-10, 4, 8}), Value(turn, F4{0, 0, -h, -h}),
          Value(colour, C4{255, 0, 200, 20}), Value(odd, 2.0f)});
  anim.Advance(250);
  EXPECT_EQ(target.Int("Count"), 2);  // 2.5 truncated
  EXPECT_FLOAT_EQ(target.Float("Vec2", 0), 2.5f);
  EXPECT_FLOAT_EQ(target.Float("Vec2", 1), 5.0f);
  EXPECT_FLOAT_EQ(target.Float("Vec2", 2), 0.0f);
  EXPECT_FLOAT_EQ(target.Float("Vec3", 0), -2.5f);
  EXPECT_FLOAT_EQ(target.Float("Vec3", 1), 1.0f);
  EXPECT_FLOAT_EQ(target.Float("Vec3", 2), 2.0f);
  // An eighth of the way round the short arc: 11.25 degrees, (0, 0, sin, cos) of half of it.
  const float qz = target.Float("Turn", 2), qw = target.Float("Turn", 3);
  // Signs are ignored because a quaternion and its negation describe the same rotation.
  EXPECT_NEAR(std::fabs(qz), 0.19509f, 1e-3f);
  EXPECT_NEAR(std::fabs(qw), 0.98079f, 1e-3f);
  const std::vector<uint8_t>& c = target.last.at("Colour");
  // Each channel is blended a quarter of the way and truncated: 63.75 gives 63, 191.25 gives 191
  // and 12.5 gives 12.
  EXPECT_EQ(c[0], 63);
  EXPECT_EQ(c[1], 191);
  EXPECT_EQ(c[2], 125);
  EXPECT_EQ(c[3], 12);
  // Type 16 is passed over without a call, yet its track stays enabled. The lookup by "odd" also
  // shows that FindTrack ignores case.
  EXPECT_EQ(target.calls.count("Odd"), 0u);
  EXPECT_TRUE(anim.FindTrack("odd")->enabled);
}

TEST(PropertyAnimation, TracksDisableThemselves) {
  Recorder target;
  PropertyAnimation anim(&target);
  anim.m_length = 1000;
  anim.m_loopMode = 1;
  int32_t event = AddTrack(anim, "Event", 8);
  int32_t unknown = AddTrack(anim, "Nobody/Knows", 4);
  int32_t table = AddTrack(anim, "Table", 512);
  AddKey(anim, 200, {Value(event, 3), Value(unknown, 1.0f), Value(table, 5)});
  anim.Advance(100);  // before the first key: nothing to hand over, still enabled
  EXPECT_TRUE(anim.m_tracks[static_cast<size_t>(event)].enabled);
  EXPECT_TRUE(anim.m_tracks[static_cast<size_t>(unknown)].enabled);
  // 100 + 150 = 250 passes the only key at 200, so each track now has a value to deal with. The
  // event and table tracks switch themselves off by type, the unknown one after its single refused
  // call.
  anim.Advance(150);
  EXPECT_FALSE(anim.m_tracks[static_cast<size_t>(event)].enabled);
  EXPECT_FALSE(anim.m_tracks[static_cast<size_t>(table)].enabled);
  EXPECT_EQ(target.calls.count("Event"), 0u);
  EXPECT_EQ(target.calls["Nobody/Knows"], 1);
  EXPECT_FALSE(anim.m_tracks[static_cast<size_t>(unknown)].enabled);
  anim.Advance(100);
  anim.Seek(300);  // seeking revives nothing
  EXPECT_EQ(target.calls["Nobody/Knows"], 1);
  EXPECT_FALSE(anim.m_tracks[static_cast<size_t>(unknown)].enabled);
}
