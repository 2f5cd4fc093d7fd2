// The engine front over the real driver and the pull output: data reaching the device, handles'
// reference counts and collection, the voice commands, gain fades and priority banks, 3D values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SoundTestUtil.h"
#include "core/Platform.h"
#include "support/TempDir.h"

using namespace sound_test;
using tono::EmitterObj;

namespace {

class TonoEngineTest : public EngineTest {};

TEST_F(TonoEngineTest, AWavPlayedThroughAnEmitterReachesThePullDevice) {
  StartPlain();
  MemoryWav wav(StereoWav(16000));
  tono::DataHandle data = Load(wav);
  ASSERT_TRUE(data.IsValid());
  tono::EmitterHandle voice = engine->CreateEmitter(data, 500, nullptr);
  ASSERT_TRUE(voice.IsValid());
  EXPECT_TRUE(Render(64) == std::vector<int16_t>(128, 0));  // nothing before Play
  engine->Play(voice, false, 0.0f);
  Step();
  EXPECT_EQ(Emitter(voice)->m_driverState, EmitterObj::kPlaying);
  EXPECT_FLOAT_EQ(Emitter(voice)->m_outputGain, 1.0f);
  std::vector<int16_t> out = Render(4000);
  std::vector<int16_t> want = Ramp(4000);
  // Past the mixer's 128-frame gain ramp the samples are the file's.
  for (size_t i = 2 * 200; i < out.size(); ++i) ASSERT_EQ(out[i], want[i]) << "sample " << i;
}

std::vector<std::string>& LoggedLines() {
  static std::vector<std::string> lines;
  return lines;
}

// A sound file that is no WAV loads as data no voice can play: one line names it.
TEST_F(TonoEngineTest, ASoundFileThatIsNoWavIsNamedOnce) {
  StartPlain();
  const ss_test::ScopedTempDir temp("sound_files");
  const struct {
    const char* name;
    std::string bytes;
    int logged;
  } files[] = {
      {"good.wav", StereoWav(100), 0},
      {"text.wav", "this is not a sound\n", 1},
      {"ogg.wav", "OggS" + std::string(200, '\0'), 1},
      {"empty.wav", "", 1},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    const std::string path = temp.Path() + "/" + f.name;
    ASSERT_TRUE(ss_test::WriteFile(path, f.bytes));
    LoggedLines().clear();
    SetPrintSink([](const char* text, bool) { LoggedLines().push_back(text); });
    tono::DataHandle data = tono::TonoUtils::LoadDataSourceFromFile(path.c_str(), 1, 0);
    SetPrintSink(nullptr);
    int named = 0;
    for (const std::string& line : LoggedLines()) named += line.find(path) != std::string::npos ? 1 : 0;
    EXPECT_EQ(named, f.logged);
    EXPECT_EQ(static_cast<int>(LoggedLines().size()), f.logged);
    EXPECT_EQ(engine->CreateEmitter(data, 1, nullptr).IsValid(), f.logged == 0);
  }
}

TEST_F(TonoEngineTest, FactoriesRegisterInOrderAndTwice) {
  tono::TonoEngine* e = tono::TonoEngine::GetTonoEngine();
  EXPECT_EQ(e->Initialize(), 3);
  EXPECT_EQ(e->Initialize(), 7);
  MemoryWav wav(StereoWav(100));
  EXPECT_TRUE(e->LoadDataSource(0, &wav.params, 1, nullptr, 0).IsValid());  // 0 and 1 keep their meaning
  EXPECT_FALSE(e->LoadDataSource(0, &wav.params, 8, nullptr, 0).IsValid());
  EXPECT_FALSE(e->LoadDataSource(5, &wav.params, 1, nullptr, 0).IsValid());
  EXPECT_FALSE(e->LoadDataSource(0, &wav.params, -1, nullptr, 0).IsValid());
  EXPECT_FALSE(tono::TonoUtils::LoadDataSourceFromFile("/nonexistent/s/s3", 1, 0).IsValid());
  for (int i = 0; i < 40; ++i) Internal()->RegisterDecoderFactory(tono::DecoderRawFactory);
  EXPECT_EQ(Internal()->RegisterDecoderFactory(tono::DecoderRawFactory), -1);
}

TEST_F(TonoEngineTest, GettersShareOneFacadeAndTheFirstDecidesItsKind) {
  tono::TonoEngine* phone = tono::TonoIphone::GetTonoEngine();
  EXPECT_EQ(tono::TonoEngine::GetTonoEngine(), phone);
  EXPECT_NE(tono::TonoIphoneInternal::GetInstance(), nullptr);
  tono::TonoEngine::DestroyTonoEngine();
  tono::TonoEngine* plain = tono::TonoEngine::GetTonoEngine();
  EXPECT_EQ(tono::TonoIphone::GetTonoEngine(), plain);
  EXPECT_EQ(tono::TonoIphoneInternal::GetInstance(), nullptr);
}

TEST_F(TonoEngineTest, WithoutAnEngineEveryCallAnswersItsDefault) {
  tono::TonoEngine* e = tono::TonoEngine::GetTonoEngine();
  tono::TonoEngine::DestroyTonoEngine();
  ASSERT_EQ(tono::TonoEngine::m_internal, nullptr);
  tono::EmitterHandle none;
  EXPECT_EQ(none.GetId(), tono::Handle::kInvalidId);
  (void)e;
  // A facade-less engine is never used; exercise the static answers through a fresh facade
  // whose internal engine was taken away.
  tono::TonoEngine orphan;
  EXPECT_EQ(orphan.Initialize(), 0);
  EXPECT_FALSE(orphan.CreateEmitter(tono::DataHandle(), 1, nullptr).IsValid());
  EXPECT_TRUE(orphan.IsDone(none));
  EXPECT_EQ(orphan.GetGroup(none), 0);
  orphan.Play(none, true, 0.0f);
  orphan.Update(0.04f);
}

TEST_F(TonoEngineTest, ReferenceCountsFollowTheLiveCopies) {
  StartPlain();
  MemoryWav wav(StereoWav(1000));
  tono::DataHandle a = Load(wav);
  tono::DataObj* obj = Data(a);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->GetRefCount(), 1);
  {
    tono::DataHandle b = a;
    tono::DataHandle c;
    c = b;
    tono::DataHandle& alias = c;
    c = alias;
    EXPECT_EQ(obj->GetRefCount(), 3);
    c = tono::DataHandle();
    EXPECT_EQ(obj->GetRefCount(), 2);
  }
  EXPECT_EQ(obj->GetRefCount(), 1);
  obj->Release();
  obj->Release();
  EXPECT_EQ(obj->GetRefCount(), 0);  // never below 0
  obj->Retain();
}

TEST_F(TonoEngineTest, CollectionTiming) {
  StartPlain();
  // 0.1 s of sound: one buffer, over after a few updates.
  MemoryWav wav(StereoWav(3200));
  tono::DataHandle data = Load(wav);
  const uint64_t dataId = data.GetId();
  tono::EmitterHandle kept = engine->CreateEmitter(data, 1, nullptr);
  uint64_t droppedId = 0;
  {
    tono::EmitterHandle dropped = engine->CreateEmitter(data, 1, nullptr);
    droppedId = dropped.GetId();
    engine->Play(dropped, false, 0.0f);
  }
  engine->Play(kept, false, 0.0f);
  data = tono::DataHandle();  // the voices keep the data alive
  Step();
  ASSERT_NE(Internal()->FindData(dataId), nullptr);
  Render(3200 + 64);  // the mixer plays the buffer dry
  // The ended voice nobody holds goes in the update that sees it stop; the held one stays done.
  int updates = 0;
  while (Internal()->FindEmitter(droppedId) && updates < 10) {
    Step();
    ++updates;
  }
  EXPECT_LT(updates, 10);
  ASSERT_NE(Emitter(kept), nullptr);
  EXPECT_TRUE(engine->IsDone(kept));
  Step(3);
  EXPECT_NE(Emitter(kept), nullptr);
  EXPECT_NE(Internal()->FindData(dataId), nullptr);
  kept = tono::EmitterHandle();
  Step();  // the stopped voice goes now...
  EXPECT_TRUE(Internal()->GetEmitterList().empty());
  EXPECT_NE(Internal()->FindData(dataId), nullptr);
  Step();  // ...and its data in the next update
  EXPECT_EQ(Internal()->FindData(dataId), nullptr);
}

TEST_F(TonoEngineTest, ALoopingVoiceWithoutHandlesPlaysOnAndHandlesOutliveTheEngine) {
  StartPlain();
  MemoryWav wav(StereoWav(3200));
  tono::DataHandle data = Load(wav);
  uint64_t id = 0;
  {
    tono::EmitterHandle voice = engine->CreateEmitter(data, 1, nullptr);
    id = voice.GetId();
    engine->Play(voice, true, 0.0f);
  }
  for (int i = 0; i < 20; ++i) {
    Step();
    Render(1280);
  }
  ASSERT_NE(Internal()->FindEmitter(id), nullptr);
  EXPECT_GT(Peak(Render(1000)), 1000);
  tono::EmitterHandle late(id, &tono::TonoEngineInternal::s_tonoEngineInternal, nullptr);
  EXPECT_EQ(Internal()->FindEmitter(id)->GetRefCount(), 1);
  tono::TonoEngine::DestroyTonoEngine();
  // Both handles now find no engine: assigning and destroying them does nothing.
  late = tono::EmitterHandle();
  data = tono::DataHandle();
  EXPECT_TRUE(tono::TonoEngine::GetTonoEngine()->IsDone(late));
}

TEST_F(TonoEngineTest, PlayStopPauseResume) {
  StartPlain();
  MemoryWav wav(StereoWav(64000));
  tono::DataHandle data = Load(wav);
  tono::EmitterHandle v = engine->CreateEmitter(data, 1, nullptr);
  engine->Play(v, true, 0.0f);
  Step();
  EmitterObj* e = Emitter(v);
  ASSERT_EQ(e->m_driverState, EmitterObj::kPlaying);

  // Pause(0) then Resume(0): silent, then the gain returns in the next update.
  engine->Pause(v, 0.0f);
  Step();
  EXPECT_EQ(e->m_driverState, EmitterObj::kPaused);
  engine->Resume(v, 0.0f);
  Step();
  EXPECT_EQ(e->m_driverState, EmitterObj::kPlaying);
  EXPECT_FLOAT_EQ(e->m_outputGain, 1.0f);

  // Play on a playing voice rewinds: the rewind update resets the source, the next plays it.
  Render(8000);
  engine->Play(v, true, 0.0f);
  Step();
  EXPECT_EQ(e->m_source->GetState(), EmitterObj::kIdle);
  Step();
  EXPECT_EQ(e->m_driverState, EmitterObj::kPlaying);
  std::vector<int16_t> out = Render(2000);
  std::vector<int16_t> want = Ramp(2000);
  for (size_t i = 2 * 200; i < out.size(); ++i) ASSERT_EQ(out[i], want[i]) << "sample " << i;

  // Stop(0.5) takes its fade's time; a second Stop does not restart the fade.
  engine->Stop(v, 0.5f);
  Step(3, 0.1f);
  engine->Stop(v, 0.5f);
  Step(1, 0.1f);
  EXPECT_FALSE(engine->IsDone(v));
  EXPECT_LT(e->m_outputGain, 1.0f);
  Step(4, 0.1f);
  EXPECT_TRUE(engine->IsDone(v));
  EXPECT_EQ(Peak(Render(500)), 0);

  // Resume on a stopped voice changes nothing.
  engine->Resume(v, 0.0f);
  Step();
  EXPECT_TRUE(engine->IsDone(v));

  // Groups: 40 is out of range and maps to 0; the invalid handle does nothing.
  engine->SetGroup(v, 40);
  EXPECT_EQ(engine->GetGroup(v), 0);
  engine->SetGroup(v, 31);
  EXPECT_EQ(engine->GetGroup(v), 31);
  tono::EmitterHandle invalid;
  engine->Play(invalid, false, 0.0f);
  engine->SetGain(invalid, 0.5f, 0.0f);
  EXPECT_TRUE(engine->IsDone(invalid));
  EXPECT_EQ(engine->GetGroup(invalid), 0);
}

TEST_F(TonoEngineTest, DataWithoutBytesPerSecondGivesNoVoice) {
  StartPlain();
  tono::TrackParams none;  // 0 channels
  std::string bytes(64, '\1');
  MemoryWav raw(bytes);
  tono::DataHandle data = engine->LoadDataSource(0, &raw.params, 0, &none, 0);
  ASSERT_TRUE(data.IsValid());
  EXPECT_FALSE(engine->CreateEmitter(data, 1, nullptr).IsValid());
  EXPECT_TRUE(Internal()->GetEmitterList().empty());
}

TEST_F(TonoEngineTest, GroupAndMasterFades) {
  StartPlain();
  MemoryWav wav(StereoWav(64000));
  tono::DataHandle music = Load(wav, 1);
  tono::DataHandle effects = Load(wav, 2);
  tono::EmitterHandle m = engine->CreateEmitter(music, 1, nullptr);
  tono::EmitterHandle fx = engine->CreateEmitter(effects, 1, nullptr);
  EXPECT_EQ(engine->GetGroup(m), 1);
  engine->Play(m, true, 0.0f);
  engine->Play(fx, true, 0.0f);
  Step();

  Internal()->SetGroupGain(1u << 1, 0.0f, 0.5f);
  Step(5, 0.1f);
  EXPECT_GT(Internal()->GetGroupGainValue(1), 0.0f);
  Step(1, 0.1f);
  EXPECT_EQ(Internal()->GetGroupGainValue(1), 0.0f);
  EXPECT_EQ(Emitter(m)->m_outputGain, 0.0f);
  EXPECT_FLOAT_EQ(Emitter(fx)->m_outputGain, 1.0f);

  Internal()->SetGroupGain(1u << 2, 1.7f, 0.0f);
  EXPECT_FLOAT_EQ(Internal()->GetGroupFade(2).to, 1.0f);
  Internal()->SetGroupGain(0, 0.0f, 0.0f);  // an empty mask changes nothing
  Internal()->SetMasterGain(0.5f, 0.0f);
  Step();
  EXPECT_FLOAT_EQ(Internal()->GetGroupGainValue(2), 0.5f);
  EXPECT_FLOAT_EQ(Emitter(fx)->m_outputGain, 0.5f);
  Internal()->SetMasterGain(-3.0f, 0.0f);
  Step();
  EXPECT_EQ(Internal()->GetGroupGainValue(2), 0.0f);
  Render(1000);
  EXPECT_EQ(Peak(Render(1000)), 0);
}

struct BankCase {
  int policy;
  int first, second, third;
  int victim;  // 0 first, 1 second, 2 the newcomer refused
};

TEST_F(TonoEngineTest, BankPolicies) {
  const BankCase cases[] = {
      {tono::PriorityBank::kStealLowerPriority, 500, 300, 400, 1},
      {tono::PriorityBank::kStealLowerPriority, 500, 300, 300, 2},
      {tono::PriorityBank::kStealOldest, 300, 500, 100, 0},
      {tono::PriorityBank::kRefuse, 100, 100, 900, 2},
  };
  for (const BankCase& c : cases) {
    SCOPED_TRACE(c.policy);
    StartPlain();
    tono::PriorityBank* bank = Internal()->GetBankManager()->GetBank(0);
    ASSERT_NE(bank, nullptr);
    bank->maximumEmitters = 2;
    bank->policy = c.policy;
    MemoryWav wav(StereoWav(64000));
    tono::DataHandle data = Load(wav);
    tono::EmitterHandle v[3] = {engine->CreateEmitter(data, c.first, nullptr),
                                engine->CreateEmitter(data, c.second, nullptr),
                                engine->CreateEmitter(data, c.third, nullptr)};
    engine->Play(v[0], true, 0.0f);
    engine->Play(v[1], true, 0.0f);
    Step();
    engine->Play(v[2], true, 0.0f);
    Step();
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(Emitter(v[i])->m_inBank, i != c.victim) << i;
      EXPECT_EQ(engine->IsDone(v[i]), i == c.victim) << i;
    }
    EXPECT_EQ(bank->elements.size(), 2u);
    tono::TonoEngine::DestroyTonoEngine();
  }
}

TEST_F(TonoEngineTest, DefaultBankAcceptsAllAndAPausedVoiceGivesItsPlaceUp) {
  StartPlain();
  MemoryWav wav(StereoWav(64000));
  tono::DataHandle data = Load(wav);
  std::vector<tono::EmitterHandle> voices;
  for (int i = 0; i < 5; ++i) {
    voices.push_back(engine->CreateEmitter(data, -2147483647, nullptr));
    engine->Play(voices.back(), true, 0.0f);
  }
  Step();
  for (auto& v : voices) EXPECT_FALSE(engine->IsDone(v));

  tono::PriorityBank* bank = Internal()->GetBankManager()->GetBank(0);
  for (auto& v : voices) engine->Stop(v, 0.0f);
  Step();
  EXPECT_TRUE(bank->elements.empty());
  bank->maximumEmitters = 1;
  engine->Play(voices[0], true, 0.0f);
  Step(2);  // the rewind update, then playing
  ASSERT_EQ(Emitter(voices[0])->m_driverState, EmitterObj::kPlaying);
  engine->Pause(voices[0], 0.0f);
  Step();
  engine->Play(voices[1], true, 0.0f);  // the paused voice left the bank
  Step();
  EXPECT_TRUE(Emitter(voices[1])->m_inBank);
  engine->Resume(voices[0], 0.0f);  // plays outside the bank
  Step();
  EXPECT_EQ(Emitter(voices[0])->m_driverState, EmitterObj::kPlaying);
  EXPECT_FALSE(Emitter(voices[0])->m_inBank);
}

TEST_F(TonoEngineTest, ThreeDValuesReachTheDriverOnceInTheNextUpdate) {
  StartPlain();
  auto* driver = static_cast<tono::DriverCallbackInterface*>(Internal()->GetDriver());
  ASSERT_NE(driver, nullptr);
  engine->Set3DListenerPosition(1.0f, 2.0f, 3.0f);
  engine->Set3DGeneralParameteri(2, 3);
  engine->Set3DGeneralParameterf(2, 9.0f);  // not a float parameter
  engine->Set3DGeneralParameteri(0, 9);     // not an int parameter
  EXPECT_EQ(driver->m_listenerPosition[0], 0.0f);
  Step();
  EXPECT_EQ(driver->m_listenerPosition[2], 3.0f);
  EXPECT_EQ(driver->m_distanceModel, 3);
  EXPECT_FLOAT_EQ(driver->m_dopplerFactor, 1.0f);

  MemoryWav wav(StereoWav(64000));
  tono::DataHandle data = Load(wav);
  tono::EmitterHandle v = engine->CreateEmitter(data, 1, nullptr);
  EmitterObj* e = Emitter(v);
  for (int id = 0; id < EmitterObj::k3DCount; ++id) EXPECT_EQ(e->m_3DDirty[id], id != 7) << id;
  Step();
  engine->Set3DEmitterPosition(v, 4.0f, 0.0f, 0.0f);
  for (int id = 0; id < EmitterObj::k3DCount; ++id) EXPECT_EQ(e->m_3DDirty[id], id == 8) << id;
  Step();
  for (bool dirty : e->m_3DDirty) EXPECT_FALSE(dirty);
}

}  // namespace

namespace {

// Every allocation of loading and of voice creation failing in turn: each failure gives the
// invalid handle and keeps nothing (the leak checker sees the rest), or a voice that plays
// with fewer buffers, or one marked failed that the next update removes.
TEST_F(TonoEngineTest, OutOfMemoryAtEveryStepOfLoadingAndVoiceCreation) {
  StartPlain();
  const ss_test::ScopedTempDir temp("sound_oom");
  const std::string path = temp.Path() + "/oom.wav";
  {
    std::string bytes = StereoWav(16000);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  tono::DataHandle data;
  int n = 0;
  for (; n < 200 && !data.IsValid(); ++n) {
    TonoFailAllocationAfter(n);
    data = tono::TonoUtils::LoadDataSourceFromFile(path.c_str(), 1, 0);
    TonoFailAllocationAfter(-1);
    if (!data.IsValid()) {
      EXPECT_TRUE(Internal()->GetDataList().empty()) << n;
    }
  }
  ASSERT_TRUE(data.IsValid());
  bool complete = false;
  for (n = 0; n < 200 && !complete; ++n) {
    TonoFailAllocationAfter(n);
    tono::EmitterHandle v = engine->CreateEmitter(data, 1, nullptr);
    TonoFailAllocationAfter(-1);
    if (!v.IsValid()) {
      EXPECT_TRUE(Internal()->GetEmitterList().empty()) << n;
      continue;
    }
    EmitterObj* e = Emitter(v);
    if (e->m_failed) {
      Step();
      EXPECT_EQ(Emitter(v), nullptr) << n;  // gone although a handle refers to it
      continue;
    }
    complete = e->m_bufferCount == EmitterObj::kMaxBuffers;
    engine->Play(v, false, 0.0f);
    Step();
    EXPECT_EQ(e->m_driverState, EmitterObj::kPlaying) << n;
    engine->Stop(v, 0.0f);
    v = tono::EmitterHandle();
    Step();
  }
  EXPECT_TRUE(complete);
}

}  // namespace
