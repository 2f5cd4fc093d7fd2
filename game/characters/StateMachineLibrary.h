// StateMachineLibrary: the characters' state machines of the game, read from the library file
// of the bundle ("states_game", "states_game@2x") in two passes: the first keeps only each
// record's id and a used flag, the second (Reload) keeps the records the level marked used.
// The records (machines, states, transitions, animation entries and their event tracks) are
// what the state graphs are built from. StateMachineSet and StateVariant are the runtime bases
// of a graph and of a state built on a record.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/InternedString.h"

class ScriptHost;
class StateMachineRecord;

struct TrackEvent {
  int32_t start = 0;
  int32_t length = 0;
  int32_t value = 0;
};

class EventTrack {
 public:
  // The first event overlapping the window from..to (wrapped when from is above to); -1 when none.
  int32_t FindEvent(int32_t from, int32_t to) const;
  int32_t FindValue(int32_t from, int32_t to, int32_t defaultValue) const;

  InternedString name;
  std::vector<TrackEvent> events;
  int32_t weaponTag = -1;
};

struct StateAttribute {
  InternedString key;
  int32_t value = 0;
};

struct StateTransition {
  InternedString target;  // empty for unnamed transitions
  InternedString chunkName;
  int32_t event = 0;
  int32_t kind = 0;  // 1 event transition, 0 input transition
  int32_t inputSlot = 0;
  int32_t spare1 = 0;
  int32_t spare2 = 0;
  int32_t earliestTime = 0;
  int32_t chunkSize = 0;
  int32_t inputValue = 0;
  int32_t targetIndex = -1;
  std::vector<uint8_t> chunk;  // unnamed transitions only; never run
  uint8_t named = 0;
};

struct StateAnimation {
  StateAnimation() = default;
  ~StateAnimation();
  StateAnimation(const StateAnimation&) = delete;
  StateAnimation& operator=(const StateAnimation&) = delete;

  std::vector<EventTrack*> tracks;  // owned
  int32_t animationIndex = 0;
  uint16_t extra = 0;
};

struct VariantGroup {
  InternedString name;
  uint16_t first = 0;
  uint16_t last = 0;
};

class StateRecord {
 public:
  StateRecord() = default;
  ~StateRecord();
  StateRecord(const StateRecord&) = delete;
  StateRecord& operator=(const StateRecord&) = delete;

  int32_t GetIntAttribute(const InternedString& key, int32_t defaultValue) const;
  // A fixed-point word: bits 27..31 the fraction bit count, bits 0..26 the two's-complement
  // integer; the word -1 is "not set" and gives the default.
  float GetFloatAttribute(const InternedString& key, float defaultValue) const;
  // The first track of that name in the animation entry; -1 when none.
  int32_t FindTrack(int32_t animation, const InternedString& trackName) const;
  const EventTrack* GetTrack(int32_t animation, int32_t track) const;
  int32_t GetAnimationCount() const { return static_cast<int32_t>(animations.size()); }

  InternedString name;
  std::vector<StateTransition> transitions;
  std::vector<StateAttribute> attributes;
  std::vector<StateAnimation*> animations;  // owned
  std::vector<VariantGroup> groups;
  StateMachineRecord* machine = nullptr;  // not owned
};

// Decodes a fixed-point attribute word (the word -1 is not decoded here).
float DecodeFixedPoint(int32_t word);

struct NameListEntry {
  int32_t number = 0;
  InternedString name;
};

class StateMachineRecord {
 public:
  StateMachineRecord() = default;
  ~StateMachineRecord();
  StateMachineRecord(const StateMachineRecord&) = delete;
  StateMachineRecord& operator=(const StateMachineRecord&) = delete;

  StateRecord* GetState(int32_t index) const;
  int32_t GetStateCount() const { return static_cast<int32_t>(states.size()); }
  // True when the script is present and every byte of it was read.
  bool HasScript() const { return scriptSize > 0 && static_cast<int32_t>(script.size()) == scriptSize; }

  InternedString name;
  std::vector<StateRecord*> states;  // owned
  std::vector<NameListEntry> nameList;
  int32_t id = 0;
  int32_t scriptSize = 0;
  std::vector<uint8_t> script;
};

class StateMachineLibrary {
 public:
  // Bounds on what one file may ask for; a file past them is refused as corrupt.
  static constexpr int32_t kMaxScriptSize = 1 << 20;
  static constexpr int32_t kMaxChunkSize = 1 << 20;
  static constexpr int32_t kMaxFileSize = 64 << 20;

  StateMachineLibrary() = default;
  // Read (fileName, keep).
  StateMachineLibrary(const char* fileName, int32_t keep);
  ~StateMachineLibrary();
  StateMachineLibrary(const StateMachineLibrary&) = delete;
  StateMachineLibrary& operator=(const StateMachineLibrary&) = delete;

  // First pass: reads every record of the bundle file, keeps each record's id and a used flag
  // set to keep, and frees the records. False when the file is missing (said once per name for
  // the run), unreadable or corrupt (logged); the library is then empty.
  bool Read(const char* fileName, int32_t keep);
  // Second pass: reads the file again and keeps the records whose used flag is set (the others
  // stay null), then frees the flags and ids. False as Read.
  bool Reload(const char* fileName);
  // Sets the used flag of the first record with that id; nothing for an unknown id.
  void MarkUsed(int32_t id);
  // The first kept record with that id, or null.
  StateMachineRecord* Find(int32_t id) const;
  // Frees every kept record and the flag and id arrays.
  void Destroy();

  bool IsLoaded() const { return m_loaded; }
  int32_t GetRecordCount() const { return m_recordCount; }
  int32_t GetKeep() const { return m_keep; }
  bool IsUsed(int32_t index) const;
  int32_t GetKeptCount() const;
  // Forgets which missing files were already reported (tests).
  static void ResetMissingReports();

  // Parses a whole library image; false (with the reason) at a truncated or corrupt field.
  // Records whose keep entry is 0 are freed right after they are read (every record is kept
  // when keep is null).
  static bool Parse(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>* keep,
                    std::vector<StateMachineRecord*>* out, std::vector<int32_t>* ids, std::string* error);

 private:
  bool ReadFile(const char* fileName, std::vector<uint8_t>* bytes);

  std::vector<StateMachineRecord*> m_records;  // owned, null where not kept
  std::vector<uint8_t> m_used;
  std::vector<int32_t> m_ids;
  int32_t m_recordCount = 0;
  int32_t m_keep = 0;
  bool m_loaded = false;
  bool m_reloaded = false;
};

class StateVariant;

// One machine of the library at run time: its states and its own script host.
class StateMachineSet {
 public:
  explicit StateMachineSet(StateMachineRecord* record);
  virtual ~StateMachineSet();
  StateMachineSet(const StateMachineSet&) = delete;
  StateMachineSet& operator=(const StateMachineSet&) = delete;

  // Binds the record and runs its script in a new host; the graph replaces it.
  virtual void BuildStates(StateMachineRecord* record);
  virtual StateVariant* GetStateAt(int32_t index) const = 0;

  const InternedString& GetName() const { return m_name; }
  StateMachineRecord* GetRecord() const { return m_record; }
  int32_t GetStateCount() const { return m_stateCount; }
  ScriptHost* GetScriptHost() const { return m_host; }

 protected:
  // A new host with the Set functions; runs the record's script as "set_script" when it was
  // read whole.
  void CreateScriptHost(StateMachineRecord* record);

  InternedString m_name;
  StateMachineRecord* m_record = nullptr;  // not owned
  int32_t m_stateCount = 0;
  std::vector<StateVariant*> m_states;  // owned; filled by the derived class
  ScriptHost* m_host = nullptr;         // owned
};

// One state with random animation variants.
class StateVariant {
 public:
  StateVariant() = default;
  virtual ~StateVariant() = default;
  StateVariant(const StateVariant&) = delete;
  StateVariant& operator=(const StateVariant&) = delete;

  virtual void SetRecord(StateRecord* record) { m_record = record; }
  // Draws an entry of the variant group; its animation index, or -1 without animation entries.
  virtual int32_t PickVariant(int32_t group);
  virtual void OnVariantPicked() {}

  StateRecord* GetRecord() const { return m_record; }
  int32_t GetPickedIndex() const { return m_picked; }
  // The animation index of the entry picked last (entry 0 before any pick); -1 without entries.
  int32_t GetPickedAnimation() const;
  const InternedString& GetName() const;

 protected:
  int32_t m_picked = 0;
  InternedString m_name;
  StateRecord* m_record = nullptr;  // not owned
};
