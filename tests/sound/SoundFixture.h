// A sound manager over a scratch bundle whose "s/s%d" files are generated WAVs, with the camera
// manager's engine camera movable, torn down after each test.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "SoundTestUtil.h"
#include "core/Math3D.h"
#include "game/application/LevelObjectFactory.h"
#include "game/application/ObjectTable.h"
#include "game/collision/camera/CameraMgr.h"
#include "game/sound/SoundDef.h"
#include "game/sound/SoundMgr.h"
#include "host/Paths.h"
#include "scene/Camera.h"
#include "support/TempDir.h"

namespace sound_test {

// Sounds of the scratch bundle.
constexpr int kShort = 0;  // 0.1 s stereo
constexpr int kLong = 1;   // 2 s stereo
constexpr int kMono = 2;   // 2 s mono, for positions
constexpr int kMissing = 3;

class SoundMgrFixture : public EngineTest {
 protected:
  static bool Write(const std::string& path, const std::string& bytes) {
    return host::WriteFileAtomic(path, bytes.data(), bytes.size());
  }
  void SetUp() override {
    EngineTest::SetUp();
    m_oldBundle = host::BundleDir();
    m_temp = std::make_unique<ss_test::ScopedTempDir>("sound_bundle");
    m_dir = m_temp->Path();
    ASSERT_TRUE(host::MakeDirs(m_dir + "/s"));
    ASSERT_TRUE(Write(m_dir + "/s/s0", StereoWav(3200)));
    ASSERT_TRUE(Write(m_dir + "/s/s1", StereoWav(64000)));
    std::vector<int16_t> mono(64000, 12000);
    ASSERT_TRUE(Write(m_dir + "/s/s2", bake::WavPcm16(mono, 1, 32000)));
    host::SetBundleDir(m_dir);
    mgr = SoundMgr::GetInstance();
    ASSERT_TRUE(mgr->InitEngine());
    engine = mgr->GetEngine();
  }
  void TearDown() override {
    SoundDefRing::GetInstance().StopAll();
    SoundDefRing::GetInstance().Reset();
    SoundDef::ClearTrackedSounds();
    SoundMgr::DestroyInstance();
    CameraMgr::DestroyInstance();
    LevelObjectFactory::UnregisterKind(19);
    ObjectTable<SoundDef>::DestroyInstance();
    host::SetBundleDir(m_oldBundle);
    EngineTest::TearDown();
  }
  // Puts the engine camera at the point (made on first use).
  void CameraAt(float x, float y, float z) {
    if (!m_camera) {
      m_camera = std::make_unique<Camera>();
      CameraMgr::GetInstance()->SetEngineCamera(m_camera.get());
    }
    m_camera->SetPosition(x, y, z);
  }
  // Steps the manager by n 40 ms steps, rendering each step's frames as the device would.
  void Steps(int n) {
    for (int i = 0; i < n; ++i) {
      mgr->Update(40);
      Render(1280);
    }
  }
  int Voices(int sound) {
    int n = 0;
    for (int i = 0; i < SoundMgr::kSlotCount; ++i) {
      SoundMgr::Slot s = mgr->GetSlot(i);
      if (s.active && s.sound == sound) ++n;
    }
    return n;
  }
  tono::EmitterObj* SlotEmitter(int slot) { return Internal()->FindEmitter(mgr->GetSlot(slot).voice.GetId()); }

  SoundMgr* mgr = nullptr;
  std::unique_ptr<Camera> m_camera;
  std::unique_ptr<ss_test::ScopedTempDir> m_temp;  // removed with the fixture
  std::string m_dir;
  std::string m_oldBundle;
};

}  // namespace sound_test
