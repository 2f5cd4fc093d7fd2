// The geometric helpers of the blocked-move repair: the nearest point of a triangle, in its own
// frame or in the frame of the collider a query found it in.
#pragma once
#include "core/Math3D.h"
#include "game/collision/collision/CollisionQuery.h"

// The projection on the triangle's plane when it lies inside, else the nearest edge point.
void ClosestPointOnTriangle(Vector3& out, const CollisionTriangle& triangle, const Vector3& point);
// The same for a candidate's triangle, with the point taken into its collider's frame and back.
void ClosestPointOnColliderTriangle(Vector3& out, const CollisionCandidate& candidate, const Vector3& point);
