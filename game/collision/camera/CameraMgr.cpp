// The camera manager's checkpoint record and the engine camera's pose for the listener.
#include "game/collision/camera/CameraMgr.h"

#include <cstring>

#include "core/Platform.h"
#include "core/Stream.h"
#include "game/application/SaveStream.h"
#include "game/level/CameraData.h"
#include "scene/Camera.h"

namespace {
CameraMgr* s_cameraMgr = nullptr;
}

CameraMgr* CameraMgr::GetInstance() {
  if (!s_cameraMgr) s_cameraMgr = new CameraMgr();
  return s_cameraMgr;
}

CameraMgr* CameraMgr::PeekInstance() { return s_cameraMgr; }

void CameraMgr::DestroyInstance() {
  delete s_cameraMgr;
  s_cameraMgr = nullptr;
}

bool CameraMgr::SaveState(Stream& out) const {
  bool ok = true;
  for (const auto& v : m_eyes) ok = WriteF32(out, v[0]) && WriteF32(out, v[1]) && WriteF32(out, v[2]) && ok;
  return ok;
}

bool CameraMgr::LoadState(Stream& in) {
  uint8_t raw[kSavedSize];
  if (in.Read(raw, kSavedSize) != kSavedSize) {
    Log("camera state: record cut short; not applied");
    return false;
  }
  std::memcpy(m_eyes, raw, sizeof m_eyes);
  return true;
}

void CameraMgr::GetCameraPosition(float* out) const {
  if (!m_engineCamera || !out) return;
  const Vector3 p = m_engineCamera->GetParent() ? m_engineCamera->GetWorldPosition() : m_engineCamera->GetPosition();
  out[0] = p.x;
  out[1] = p.y;
  out[2] = p.z;
}

void CameraMgr::GetCameraRotation(float* out) const {
  if (!m_engineCamera || !out) return;
  const Quaternion& q = m_engineCamera->GetRotation();
  out[0] = q.x;
  out[1] = q.y;
  out[2] = q.z;
  out[3] = q.w;
}

void CameraMgr::StartLevel(Camera* camera) {
  m_engineCamera = camera;
  m_updates = 0;
  if (CameraData* first = CameraData::First()) first->PlaceCamera(camera);
}

void CameraMgr::Update(int32_t dtMs) {
  (void)dtMs;
  ++m_updates;
}

void CameraMgr::DrawDebug() {}
