// Debug drawing through the render driver: lines, crosses, rectangles, oriented boxes and
// sphere outlines for the debug overlays of cameras, paths, collision and dummies. Colours are
// ARGB words. Everything draws with the platform's render driver and does nothing without one.
// Game thread only (the oriented box keeps its corners in one shared array).
#pragma once
#include <cstdint>

#include "core/Math3D.h"

class RenderDriver;

// The driver the debug drawing uses: the platform's, or null.
RenderDriver* GetDebugDrawDriver();

void DrawDebugLine2D(float x1, float y1, float x2, float y2, uint32_t colour);
void DrawDebugLine3D(const Vector3& from, const Vector3& to, uint32_t colour);
// With reset the world matrix becomes the identity first.
void DrawWorldLine(const Vector3& from, const Vector3& to, uint32_t colour, bool reset);
// Three axis lines of half length h through the centre.
void DrawDebugCross(const Vector3& centre, float h, uint32_t colour);
// Filled: one rectangle (x, y, x + w, y + h); otherwise its four edges, clockwise from (x, y).
void DrawDebugRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour, bool filled);
// The twelve edges of a box of that size around the centre, turned by the rotation.
void DrawDebugOrientedBox(const Vector3& centre, const Vector3& size, const Quaternion& rotation, uint32_t colour);
// A screen circle of the sphere's projected radius around its projected centre (the camera of
// the driver); nothing when the centre projects with clip w 0 or there is no camera.
void DrawDebugSphere(const Vector3& centre, float radius, uint32_t colour, int32_t segments);
// The corners of the last oriented box drawn (8 points).
const Vector3* GetDebugBoxCorners();
