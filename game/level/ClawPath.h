// ClawPath (record type 238): ties a claw point object to a path and a duration. The claw move
// of a character throws its claws at the claw point and is pulled along the path in that time.
// Claw paths sit in their own table (no id); the nearest one to a point is what the script's
// "StartNearestClawPath" uses.
#pragma once
#include <cstdint>

class LevelNode;
class LevelObject;
class PathCurve;

class ClawPath {
 public:
  static constexpr int32_t kRecordType = 238;

  ClawPath() = default;
  ~ClawPath();

  static void RegisterLevelKind();
  // The link pass over the claw path table.
  static void LinkAll();
  // The claw path with a claw point and a path whose first control point is nearest to the point;
  // null when none.
  static ClawPath* FindNearest(const float (&position)[3]);

  // Keeps the record and reads "ClawTime".
  void Load(LevelNode* record);
  // "ClawPoint": an object with a placement; "ClawPath": the curve of a Path object.
  void Link();

  LevelObject* GetClawPoint() const { return m_clawPoint; }
  PathCurve* GetPath() const { return m_path; }
  int32_t GetClawTime() const { return m_clawTime; }

 private:
  LevelObject* m_clawPoint = nullptr;  // not owned
  PathCurve* m_path = nullptr;         // not owned
  int32_t m_clawTime = 0;
  LevelNode* m_record = nullptr;       // the level file's
};
