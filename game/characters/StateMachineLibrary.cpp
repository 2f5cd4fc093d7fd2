// Reading the state-machine library file, its records and the runtime bases built on them.
#include "game/characters/StateMachineLibrary.h"

#include <cstdio>
#include <new>
#include <set>

#include "core/Platform.h"
#include "core/Random.h"
#include "game/script/ScriptBindings.h"
#include "game/script/ScriptHost.h"
#include "host/Paths.h"

namespace {

// Holds the file names already reported, shared by all libraries and built on first use.
std::set<std::string>& MissingReported() {
  static std::set<std::string> names;
  return names;
}

// Little-endian fields of the library image; every read is checked against the end.
class LibraryReader {
 public:
  // The reader keeps a reference, so the byte vector must outlive it and must not change size
  // while it is read.
  explicit LibraryReader(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}

  // A failed read of a number moves nothing and leaves the output as it was.
  bool U8(uint8_t* out) {
    if (!Need(1)) return false;
    *out = m_bytes[m_pos++];
    return true;
  }
  // The low byte comes first: 34 12 in the file reads as 0x1234.
  bool U16(uint16_t* out) {
    if (!Need(2)) return false;
    *out = static_cast<uint16_t>(m_bytes[m_pos] | (m_bytes[m_pos + 1] << 8));
    m_pos += 2;
    return true;
  }
  bool S32(int32_t* out) {
    if (!Need(4)) return false;
    uint32_t v = 0;
    // Built from the top byte down in an unsigned word, so no shift touches a sign bit; FF FF FF
    // FF becomes -1 in the cast.
    for (int i = 3; i >= 0; --i) v = (v << 8) | m_bytes[m_pos + static_cast<size_t>(i)];
    m_pos += 4;
    *out = static_cast<int32_t>(v);
    return true;
  }
  // A 16-bit length and then that many bytes, with no terminator. If the bytes are short, the
  // length has already been consumed, so the read cannot be retried.
  bool String(InternedString* out) {
    uint16_t n = 0;
    if (!U16(&n) || !Need(n)) return false;
    out->SetText(std::string_view(reinterpret_cast<const char*>(m_bytes.data() + m_pos), n));
    m_pos += n;
    return true;
  }
  bool Bytes(int32_t n, std::vector<uint8_t>* out) {
    // A zero or negative size counts as an empty block: it succeeds and leaves the output
    // untouched.
    if (n < 1) return true;
    if (!Need(static_cast<size_t>(n))) return false;
    out->assign(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_pos),
                m_bytes.begin() + static_cast<std::ptrdiff_t>(m_pos + static_cast<size_t>(n)));
    m_pos += static_cast<size_t>(n);
    return true;
  }
  size_t Position() const { return m_pos; }
  size_t Remaining() const { return m_bytes.size() - m_pos; }

 private:
  // Since m_pos does not pass the size, the subtraction cannot wrap, whereas m_pos + n could for a
  // huge n.
  bool Need(size_t n) const { return n <= m_bytes.size() - m_pos; }

  const std::vector<uint8_t>& m_bytes;
  size_t m_pos = 0;
};

// Returns false so that a reader can report and give up in one statement. The text gets the
// position, as in "truncated event at byte 40"; a null error skips it.
bool Fail(std::string* error, const char* what, const LibraryReader& in) {
  if (error) {
    char text[160];
    std::snprintf(text, sizeof text, "%s at byte %zu", what, in.Position());
    *error = text;
  }
  return false;
}

bool ReadTrack(LibraryReader& in, EventTrack* track, std::string* error) {
  uint16_t count = 0;
  if (!in.String(&track->name) || !in.U16(&count)) return Fail(error, "truncated event track", in);
  // An event takes 12 bytes, three 32-bit fields. Checking before the resize keeps a corrupt count
  // from allocating room the file cannot fill: a count of 65535 needs 786,420 bytes.
  if (static_cast<size_t>(count) * 12 > in.Remaining()) return Fail(error, "event count past the end", in);
  track->events.resize(count);
  for (TrackEvent& e : track->events) {
    if (!in.S32(&e.start) || !in.S32(&e.length) || !in.S32(&e.value)) return Fail(error, "truncated event", in);
  }
  // The tag is stored after the events, so it can be read only once they are consumed.
  if (!in.S32(&track->weaponTag)) return Fail(error, "truncated event track", in);
  return true;
}

// A transition has a common head and then one of two tails, chosen by its named flag: the name of
// a target state, or a chunk with its size, bytes and name.
bool ReadTransition(LibraryReader& in, StateTransition* t, std::string* error) {
  if (!in.S32(&t->event) || !in.S32(&t->kind) || !in.S32(&t->inputSlot) || !in.S32(&t->spare1) ||
      !in.S32(&t->inputValue) || !in.S32(&t->spare2) || !in.S32(&t->earliestTime) || !in.U8(&t->named)) {
    return Fail(error, "truncated transition", in);
  }
  if (t->named) {
    if (!in.String(&t->target)) return Fail(error, "truncated transition target", in);
    return true;
  }
  if (!in.S32(&t->chunkSize)) return Fail(error, "truncated transition chunk", in);
  // The upper limit is tested before the bytes are copied; a negative size passes and reads as an
  // empty chunk.
  if (t->chunkSize > StateMachineLibrary::kMaxChunkSize) return Fail(error, "transition chunk too large", in);
  if (!in.Bytes(t->chunkSize, &t->chunk) || !in.String(&t->chunkName)) {
    return Fail(error, "truncated transition chunk", in);
  }
  return true;
}

// The sections have no tags, so their order is the format: attributes, transitions, animations
// with their tracks, then variant groups. One count variable serves each in turn.
bool ReadState(LibraryReader& in, StateRecord* state, std::string* error) {
  uint16_t count = 0;
  if (!in.String(&state->name) || !in.U16(&count)) return Fail(error, "truncated state", in);
  // 6 is the smallest attribute, a 2-byte length of an empty key and a 4-byte value. The check is
  // a lower bound; longer keys are caught as they are read.
  if (static_cast<size_t>(count) * 6 > in.Remaining()) return Fail(error, "attribute count past the end", in);
  state->attributes.resize(count);
  for (StateAttribute& a : state->attributes) {
    if (!in.String(&a.key) || !in.S32(&a.value)) return Fail(error, "truncated attribute", in);
  }
  if (!in.U16(&count)) return Fail(error, "truncated state", in);
  // 29 is the common head of a transition: seven 32-bit fields and the flag byte.
  if (static_cast<size_t>(count) * 29 > in.Remaining()) return Fail(error, "transition count past the end", in);
  state->transitions.resize(count);
  for (StateTransition& t : state->transitions) {
    if (!ReadTransition(in, &t, error)) return false;
  }
  if (!in.U16(&count)) return Fail(error, "truncated state", in);
  // 8 covers the 4-byte index, the 2-byte extra and the 2-byte track count of an animation without
  // tracks.
  if (static_cast<size_t>(count) * 8 > in.Remaining()) return Fail(error, "animation count past the end", in);
  state->animations.reserve(count);
  for (uint16_t i = 0; i < count; ++i) {
    StateAnimation* animation = new (std::nothrow) StateAnimation();
    if (!animation) return Fail(error, "out of memory", in);
    // Added before its fields are read, so that after a failure the state's destructor frees it;
    // the tracks below are handled the same way.
    state->animations.push_back(animation);
    uint16_t trackCount = 0;
    if (!in.S32(&animation->animationIndex) || !in.U16(&animation->extra) || !in.U16(&trackCount)) {
      return Fail(error, "truncated animation entry", in);
    }
    // An empty track takes 8 bytes: name length 2, event count 2, weapon tag 4.
    if (static_cast<size_t>(trackCount) * 8 > in.Remaining()) return Fail(error, "track count past the end", in);
    animation->tracks.reserve(trackCount);
    for (uint16_t k = 0; k < trackCount; ++k) {
      EventTrack* track = new (std::nothrow) EventTrack();
      if (!track) return Fail(error, "out of memory", in);
      animation->tracks.push_back(track);
      if (!ReadTrack(in, track, error)) return false;
    }
  }
  if (!in.U16(&count)) return Fail(error, "truncated state", in);
  // 6 bytes hold an unnamed group: the name length and two 16-bit bounds.
  if (static_cast<size_t>(count) * 6 > in.Remaining()) return Fail(error, "variant group count past the end", in);
  state->groups.resize(count);
  for (VariantGroup& g : state->groups) {
    if (!in.String(&g.name) || !in.U16(&g.first) || !in.U16(&g.last)) return Fail(error, "truncated variant group", in);
  }
  return true;
}

// Fills a machine that the caller owns; on failure it is left half built and the caller deletes
// it.
bool ReadMachine(LibraryReader& in, StateMachineRecord* machine, std::string* error) {
  if (!in.String(&machine->name) || !in.S32(&machine->id) || !in.S32(&machine->scriptSize)) {
    return Fail(error, "truncated machine", in);
  }
  if (machine->scriptSize > StateMachineLibrary::kMaxScriptSize) return Fail(error, "machine script too large", in);
  if (!in.Bytes(machine->scriptSize, &machine->script)) return Fail(error, "truncated machine script", in);
  uint16_t count = 0;
  if (!in.U16(&count)) return Fail(error, "truncated machine", in);
  if (static_cast<size_t>(count) * 6 > in.Remaining()) return Fail(error, "name list count past the end", in);
  machine->nameList.resize(count);
  for (NameListEntry& e : machine->nameList) {
    if (!in.S32(&e.number) || !in.String(&e.name)) return Fail(error, "truncated name list", in);
  }
  if (!in.U16(&count)) return Fail(error, "truncated machine", in);
  // 10 is an empty state: its name length and four section counts of 2 bytes each.
  if (static_cast<size_t>(count) * 10 > in.Remaining()) return Fail(error, "state count past the end", in);
  machine->states.reserve(count);
  for (uint16_t i = 0; i < count; ++i) {
    StateRecord* state = new (std::nothrow) StateRecord();
    if (!state) return Fail(error, "out of memory", in);
    machine->states.push_back(state);
    // A plain back pointer; the machine owns the state and so outlives it.
    state->machine = machine;
    if (!ReadState(in, state, error)) return false;
  }
  // Named targets resolve to the first state of the same machine with that name.
  for (StateRecord* state : machine->states) {
    // This needs its own pass after the states are read, because a transition may name a state
    // that comes later in the file.
    for (StateTransition& t : state->transitions) {
      // -1 remains for transitions that carry a chunk and for names that match no state.
      t.targetIndex = -1;
      if (!t.named) continue;
      for (size_t k = 0; k < machine->states.size(); ++k) {
        if (machine->states[k]->name == t.target) {
          t.targetIndex = static_cast<int32_t>(k);
          break;
        }
      }
    }
  }
  return true;
}

void FreeRecords(std::vector<StateMachineRecord*>* records) {
  // Entries can be null where a machine was dropped; deleting null does nothing.
  for (StateMachineRecord* r : *records) delete r;
  records->clear();
}

}  // namespace

// ---- records ---------------------------------------------------------------------------------

int32_t EventTrack::FindEvent(int32_t from, int32_t to) const {
  for (size_t i = 0; i < events.size(); ++i) {
    const TrackEvent& e = events[i];
    // Summed in 64 bits, so a large start and length cannot overflow.
    const int64_t end = static_cast<int64_t>(e.start) + e.length;
    // With from <= to an event covers its start but not its end: start 100 and length 50 match the
    // window 140 to 160 but not 150 to 170. With from > to the window has wrapped round: from 900
    // to 50 takes events that end at 900 or later or start by 50. The first match in file order
    // wins.
    if (from <= to) {
      if (e.start <= to && end > from) return static_cast<int32_t>(i);
    } else if (end >= from || e.start <= to) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

int32_t EventTrack::FindValue(int32_t from, int32_t to, int32_t defaultValue) const {
  const int32_t i = FindEvent(from, to);
  return i < 0 ? defaultValue : events[static_cast<size_t>(i)].value;
}

StateAnimation::~StateAnimation() {
  for (EventTrack* t : tracks) delete t;
}

StateRecord::~StateRecord() {
  for (StateAnimation* a : animations) delete a;
}

// The first attribute with the key wins when there are duplicates.
int32_t StateRecord::GetIntAttribute(const InternedString& key, int32_t defaultValue) const {
  for (const StateAttribute& a : attributes) {
    if (a.key == key) return a.value;
  }
  return defaultValue;
}

// The top 5 bits give a shift and the low 27 bits a signed integer, which is divided by two to the
// power of the shift. 0x10000003 has shift 2 and integer 3, so it decodes to 0.75.
float DecodeFixedPoint(int32_t word) {
  const uint32_t bits = static_cast<uint32_t>(word);
  const int32_t shift = static_cast<int32_t>((bits >> 27) & 0x1F);
  // Sign-extend the 27-bit integer.
  int32_t m = static_cast<int32_t>(bits & 0x07FFFFFFu);
  // Bit 26 is the sign: 0x07FFFFFF less 0x08000000 is -1.
  if (m & 0x04000000) m -= 0x08000000;
  return static_cast<float>(m) / static_cast<float>(1u << (shift & 31));
}

float StateRecord::GetFloatAttribute(const InternedString& key, float defaultValue) const {
  for (const StateAttribute& a : attributes) {
    // A stored word of -1 means unset and yields the default; GetIntAttribute returns the same
    // word as it stands.
    if (a.key == key) return a.value == -1 ? defaultValue : DecodeFixedPoint(a.value);
  }
  return defaultValue;
}

// The index is valid for GetTrack with the same animation. A -1 can be passed on as well, since
// GetTrack turns a negative track into null.
int32_t StateRecord::FindTrack(int32_t animation, const InternedString& trackName) const {
  if (animation < 0 || animation >= GetAnimationCount()) return -1;
  const std::vector<EventTrack*>& tracks = animations[static_cast<size_t>(animation)]->tracks;
  for (size_t i = 0; i < tracks.size(); ++i) {
    if (tracks[i]->name == trackName) return static_cast<int32_t>(i);
  }
  return -1;
}

const EventTrack* StateRecord::GetTrack(int32_t animation, int32_t track) const {
  if (animation < 0 || animation >= GetAnimationCount() || track < 0) return nullptr;
  const std::vector<EventTrack*>& tracks = animations[static_cast<size_t>(animation)]->tracks;
  return static_cast<size_t>(track) < tracks.size() ? tracks[static_cast<size_t>(track)] : nullptr;
}

StateMachineRecord::~StateMachineRecord() {
  // Deletion runs down the tree: a machine frees its states, a state its animations, an animation
  // its tracks. Pointers to any of them end with the machine.
  for (StateRecord* s : states) delete s;
}

StateRecord* StateMachineRecord::GetState(int32_t index) const {
  // Null for an index out of range, which includes the -1 of a transition without a resolved
  // target.
  return index >= 0 && index < GetStateCount() ? states[static_cast<size_t>(index)] : nullptr;
}

// ---- library ---------------------------------------------------------------------------------

void StateMachineLibrary::ResetMissingReports() { MissingReported().clear(); }

StateMachineLibrary::StateMachineLibrary(const char* fileName, int32_t keep) { Read(fileName, keep); }

StateMachineLibrary::~StateMachineLibrary() { Destroy(); }

// Returns to the unread state, flags included; Read calls it first, so one library can be read
// again.
void StateMachineLibrary::Destroy() {
  FreeRecords(&m_records);
  m_used.clear();
  m_ids.clear();
  m_recordCount = 0;
  m_loaded = false;
  m_reloaded = false;
}

// The machines carry no size to skip by, so even unwanted ones are parsed in full and then
// deleted. On failure the output still holds the machines read so far, and the caller has to free
// them.
bool StateMachineLibrary::Parse(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>* keep,
                                std::vector<StateMachineRecord*>* out, std::vector<int32_t>* ids,
                                std::string* error) {
  LibraryReader in(bytes);
  uint16_t count = 0;
  if (!in.U16(&count)) return Fail(error, "no machine count", in);
  for (uint16_t i = 0; i < count; ++i) {
    StateMachineRecord* machine = new (std::nothrow) StateMachineRecord();
    if (!machine) return Fail(error, "out of memory", in);
    if (!ReadMachine(in, machine, error)) {
      delete machine;
      return false;
    }
    if (ids) ids->push_back(machine->id);
    // Without a keep list each machine stays; with one, an index past its end is dropped.
    const bool kept = !keep || (i < keep->size() && (*keep)[i] != 0);
    if (kept) {
      out->push_back(machine);
    } else {
      delete machine;
      // A null holds the place, so positions match the file: keep flags 1, 0, 1 give first
      // machine, null, third machine.
      out->push_back(nullptr);
    }
  }
  return true;
}

bool StateMachineLibrary::ReadFile(const char* fileName, std::vector<uint8_t>* bytes) {
  bytes->clear();
  if (!fileName) return false;
  const std::string path = host::BundleDir() + "/" + fileName;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    // The insertion succeeds just the first time for a name, so repeated loads do not fill the
    // log.
    if (MissingReported().insert(fileName).second) {
      Log("state machines: no \"%s\" in the bundle; characters get no state machines", fileName);
    }
    return false;
  }
  uint8_t buffer[4096];
  size_t n = 0;
  bool tooLarge = false;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    // Tested before appending, so the buffer does not grow past the limit.
    if (bytes->size() + n > static_cast<size_t>(kMaxFileSize)) {
      tooLarge = true;
      break;
    }
    bytes->insert(bytes->end(), buffer, buffer + n);
  }
  // The error flag must be read before fclose, after which the stream may not be used.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed || tooLarge) {
    Log("state machines: \"%s\" could not be read%s", fileName, tooLarge ? " (too large)" : "");
    // A partial image is discarded, so the caller cannot parse half a file.
    bytes->clear();
    return false;
  }
  return true;
}

// First of two passes. It checks the whole file and notes the ids but keeps no records; MarkUsed
// then flags the machines wanted, and Reload reads the file again and keeps those. Find returns
// null until Reload has succeeded.
bool StateMachineLibrary::Read(const char* fileName, int32_t keep) {
  Destroy();
  m_keep = keep;
  std::vector<uint8_t> bytes;
  if (!ReadFile(fileName, &bytes)) return false;
  std::vector<StateMachineRecord*> records;
  std::vector<int32_t> ids;
  std::string error;
  const bool ok = Parse(bytes, nullptr, &records, &ids, &error);
  // The records served to check the file and collect the ids, and are freed whether or not the
  // parse succeeded.
  FreeRecords(&records);
  if (!ok) {
    Log("state machines: \"%s\" is corrupt (%s); characters get no state machines", fileName, error.c_str());
    return false;
  }
  m_ids = ids;
  m_recordCount = static_cast<int32_t>(ids.size());
  // A nonzero keep flags each machine in advance, so Reload retains them all without MarkUsed.
  m_used.assign(ids.size(), keep ? 1 : 0);
  m_loaded = true;
  return true;
}

bool StateMachineLibrary::Reload(const char* fileName) {
  // Works once after each successful Read: the flags are cleared at the end, and a further pass
  // with none would drop each machine.
  if (!m_loaded || m_reloaded) return false;
  std::vector<uint8_t> bytes;
  if (!ReadFile(fileName, &bytes)) return false;
  std::vector<StateMachineRecord*> records;
  std::string error;
  // Up to here nothing in the library has changed, so after a failure the flags remain and Reload
  // can be tried again.
  if (!Parse(bytes, &m_used, &records, nullptr, &error)) {
    FreeRecords(&records);
    Log("state machines: \"%s\" is corrupt (%s); characters get no state machines", fileName, error.c_str());
    return false;
  }
  FreeRecords(&m_records);
  // Copies the pointers; ownership passes to the library, which frees them in Destroy.
  m_records = records;
  m_recordCount = static_cast<int32_t>(records.size());
  // From here on MarkUsed finds no id and IsUsed answers false.
  m_used.clear();
  m_ids.clear();
  m_reloaded = true;
  Log("state machines: %d of %d kept from \"%s\"", GetKeptCount(), m_recordCount, fileName);
  return true;
}

// Takes effect between Read and Reload. An unknown id is ignored, and of duplicate ids the first
// is marked, the same one Find would return.
void StateMachineLibrary::MarkUsed(int32_t id) {
  for (size_t i = 0; i < m_ids.size(); ++i) {
    if (m_ids[i] == id) {
      m_used[i] = 1;
      return;
    }
  }
}

StateMachineRecord* StateMachineLibrary::Find(int32_t id) const {
  for (StateMachineRecord* r : m_records) {
    // Dropped machines are null entries and have to be skipped.
    if (r && r->id == id) return r;
  }
  return nullptr;
}

bool StateMachineLibrary::IsUsed(int32_t index) const {
  return index >= 0 && static_cast<size_t>(index) < m_used.size() && m_used[static_cast<size_t>(index)] != 0;
}

int32_t StateMachineLibrary::GetKeptCount() const {
  int32_t n = 0;
  for (StateMachineRecord* r : m_records) n += r ? 1 : 0;
  return n;
}

// ---- runtime bases ---------------------------------------------------------------------------

StateMachineSet::StateMachineSet(StateMachineRecord* record) : m_record(record) {
  if (record) {
    m_name = record->name;
    m_stateCount = record->GetStateCount();
  }
  // One slot per state, null to begin with; the destructor deletes what the slots hold.
  m_states.assign(static_cast<size_t>(m_stateCount), nullptr);
  CreateScriptHost(record);
}

StateMachineSet::~StateMachineSet() {
  // The variants and the script host belong to the set; the record does not and is left alone.
  for (StateVariant* s : m_states) delete s;
  delete m_host;
}

void StateMachineSet::CreateScriptHost(StateMachineRecord* record) {
  // BuildStates comes here again, so the earlier host goes first, along with what its script had
  // set up.
  delete m_host;
  m_host = new (std::nothrow) ScriptHost();
  if (!m_host || !m_host->GetState()) return;
  // The bindings are registered before the set's script is loaded, so that the script finds them.
  RegisterSetScriptBindings(m_host);
  if (!record || record->scriptSize < 1) return;
  // The record announces a script but does not hold it whole, so it is reported and the host stays
  // without it.
  if (!record->HasScript()) {
    Log("state machines: the script of \"%s\" was not read whole; not run", record->name.c_str());
    return;
  }
  if (m_host->LoadChunk(record->script.data(), record->scriptSize, "set_script", true) != 0) {
    Log("state machines: the script of \"%s\" failed", record->name.c_str());
  }
}

void StateMachineSet::BuildStates(StateMachineRecord* record) {
  m_record = record;
  CreateScriptHost(record);
}

// Picks one animation entry at random, from the group's span or, for a group out of range, entry
// 0. It remembers the entry's position but returns its animation index, which GetPickedAnimation
// can give again without a new draw.
int32_t StateVariant::PickVariant(int32_t group) {
  if (!m_record || m_record->animations.empty()) return -1;
  const int32_t count = m_record->GetAnimationCount();
  int32_t first = 0;
  int32_t last = 0;
  if (group >= 0 && static_cast<size_t>(group) < m_record->groups.size()) {
    first = m_record->groups[static_cast<size_t>(group)].first;
    last = m_record->groups[static_cast<size_t>(group)].last;
  }
  // A group naming entries the state does not have falls back to entry 0.
  if (first >= count) first = 0;
  // A span running past the end shrinks to its first entry: with 4 entries, 2 to 9 becomes just 2.
  if (last >= count || last < first) last = first;
  // The group's last entry is part of it, hence the + 1: a span of 1 to 2 draws 1 or 2.
  m_picked = Random::RangeInt(first, last + 1);
  return m_record->animations[static_cast<size_t>(m_picked)]->animationIndex;
}

int32_t StateVariant::GetPickedAnimation() const {
  // -1 covers a missing record and a pick outside the record's entries.
  if (!m_record || m_picked < 0 || m_picked >= m_record->GetAnimationCount()) return -1;
  return m_record->animations[static_cast<size_t>(m_picked)]->animationIndex;
}

const InternedString& StateVariant::GetName() const {
  // Static because the function returns a reference, which has to stay valid after the call when
  // there is no record.
  static const InternedString empty;
  return m_record ? m_record->name : empty;
}
