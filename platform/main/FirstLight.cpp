// Scissored clears: a band per colour, the same on both GLES versions.
#include "platform/main/FirstLight.h"

#include <GLES2/gl2.h>

void DrawFirstLight(int glesVersion) {
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0.1f, 0.1f, 0.15f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  const float colours[3][3] = {{0.9f, 0.2f, 0.2f}, {0.2f, 0.8f, 0.3f}, {0.2f, 0.4f, 0.9f}};
  for (int i = 0; i < 3; ++i) {
    glScissor(40 + i * 80, 80 + (glesVersion == 1 ? 160 : 0), 60, 160);
    glClearColor(colours[i][0], colours[i][1], colours[i][2], 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glDisable(GL_SCISSOR_TEST);
  glFinish();
}
