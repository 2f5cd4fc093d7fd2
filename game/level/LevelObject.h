// The root of everything a level file places: ties an object to its record (LevelNode), keeps
// its id and record type, its enabled and wants-update switches and its attached property
// blocks, and defines the lifecycle the loader and the level update drive: construction and
// Load in file order, Start, Reset (or LoadState), Begin, Update / PrepareRender, deletion.
#pragma once
#include <cstdint>
#include <vector>

#include "core/InternedString.h"

class DefinitionBlock;
class LevelNode;
class PathCurve;
class Stream;

class LevelObject {
 public:
  LevelObject() = default;
  virtual ~LevelObject() = default;
  LevelObject(const LevelObject&) = delete;
  LevelObject& operator=(const LevelObject&) = delete;

  // Starts every attached block in attachment order.
  virtual void Start();
  virtual void Reset() {}
  virtual void Begin() {}
  virtual void SetEnabled(bool enabled) { m_enabled = enabled; }
  virtual void Update(int32_t dtMs) { (void)dtMs; }
  // Binds the object to its record: keeps it, takes its id unless one was preset, always takes
  // its record type. A null record leaves the object unbound.
  virtual void Load(LevelNode* record);
  virtual void AttachBlock(DefinitionBlock* block) { m_blocks.push_back(block); }
  virtual void GetPosition(float (&out)[3]) const { out[0] = out[1] = out[2] = 0.0f; }
  virtual void PrepareRender() {}
  // Asks ahead of PrepareRender for what it will read, in stages 1 to kPrepareStages - 1, each
  // reading only what the stage before brought in (stage 0, the object's own head, is the
  // caller's). Nothing but hints.
  static constexpr int kPrepareStages = 4;
  virtual void PrefetchPrepare(int stage) const { (void)stage; }
  virtual bool HasModel() const { return false; }
  virtual bool HasPlacement() const { return false; }
  // Checkpoint state: the enabled switch as one byte. LoadState applies it through SetEnabled;
  // false (logged, nothing applied) when the byte is missing.
  virtual bool SaveState(Stream& out);
  virtual bool LoadState(Stream& in);
  // The object this one hangs on; null when none.
  virtual LevelObject* GetParent() const { return nullptr; }
  virtual void RunPath(PathCurve* path, int32_t durationMs) { (void)path; (void)durationMs; }

  // The record's name; the empty name when unbound or unnamed.
  InternedString GetName() const;
  LevelNode* GetRecord() const { return m_record; }
  int32_t GetId() const { return m_id; }
  void SetId(int32_t id) { m_id = id; }
  int32_t GetClassId() const { return m_classId; }
  bool IsEnabled() const { return m_enabled; }
  bool WantsUpdate() const { return m_wantsUpdate; }
  const std::vector<DefinitionBlock*>& GetBlocks() const { return m_blocks; }

 protected:
  LevelNode* m_record = nullptr;          // belongs to the level's LevelDataFile
  std::vector<DefinitionBlock*> m_blocks;  // not owned
  int32_t m_id = -1;
  int32_t m_classId = 0;
  bool m_enabled = true;
  bool m_wantsUpdate = true;
};
