// Shell services over the host layer.
#include "platform/Shell.h"

#include <cstdio>

#include "core/EngineHooks.h"
#include "game/application/Achievements.h"
#include "platform/Bridges.h"
#include "host/AppHost.h"
#include "host/Paths.h"
#include "host/Surface.h"
#include "host/SurfaceClear.h"

// A null name yields the Documents directory followed by a slash.
void GetDocumentsPath(char* buffer, const char* name) {
  std::snprintf(buffer, 1024, "%s/%s", host::DocumentsDir().c_str(), name ? name : "");
}

// The host's callback must run before Present, while the finished frame is still on the surface;
// without a surface, both are skipped.
void PresentRenderbuffer() {
  host::Surface* surface = host::CurrentSurface();
  if (!surface) return;
  host::OnFramePresenting(*surface);
  surface->Present();
}

// Does nothing while no surface is current.
void ClearFrame(uint32_t argb) {
  if (host::CurrentSurface()) host::ClearCurrentSurface(argb);
}

// PresentRenderbuffer looks up the surface on each call, so the hook can be set before one exists.
void InstallShellHooks() {
  EngineHooks::SetPresentFrame(&PresentRenderbuffer);
  InstallGameBridge();
  SetTrophyReporter(&SendTrophyNotification);
}
