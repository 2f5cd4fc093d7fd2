// The OpenGL ES 2.0 back end's built-in techniques: textured and solid 2D drawing through the
// 2D projection, and a plain textured 3D technique. Each is a technique document with one
// "GLES2.0" pass whose shader sources are inline GLSL.
#pragma once

extern const char* const kBuiltin2DTextureTechnique;
extern const char* const kBuiltin2DSolidTechnique;
extern const char* const kBuiltinDefault3DTechnique;
