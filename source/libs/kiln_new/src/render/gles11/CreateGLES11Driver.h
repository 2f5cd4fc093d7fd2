// The one way code outside the OpenGL ES 1.1 back end makes its driver (keeps the OpenGL ES
// 1.1 header inside the back end's folder).
#pragma once

class RenderDriver;

// A new, not yet started OpenGL ES 1.1 driver.
RenderDriver* CreateGLES11Driver();
