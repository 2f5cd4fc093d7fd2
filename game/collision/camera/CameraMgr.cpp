// The camera manager's checkpoint record.
#include "game/collision/camera/CameraMgr.h"

#include <cstring>

#include "core/Platform.h"
#include "core/Stream.h"
#include "game/application/SaveStream.h"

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
