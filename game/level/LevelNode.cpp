// Reading object records and decoding their values: plain getters, blobs, embedded records,
// id lists, node lists and typed tables. Every length, count, slice and track index is checked
// against the bytes it refers to before use.
#include "game/level/LevelNode.h"

#include <algorithm>
#include <cstring>

#include "core/Platform.h"
#include "game/level/DefinitionBlock.h"
#include "game/level/LevelByteReader.h"
#include "game/level/LevelClass.h"
#include "game/level/PropertyAnimation.h"

// Turns the raw bytes of level records into values that game objects look up by key. Read copies
// the value bytes, Bind attaches a class, and each lookup then goes through FindValue, which maps
// a key to a property position and so to the value at that position; until Bind has run, every key
// counts as missing. The structured getters decode one value through its own LevelByteReader, so a
// malformed value fails that lookup and leaves the record usable. Embedded records and node lists
// run Read again on the inner bytes and bind the result to the inner class.
bool LevelNode::Read(LevelByteReader& in) {
  uint32_t hasName = 0;
  if (!in.S32(m_id) || !in.U8(hasName)) return false;
  if (hasName && (!in.Name(m_name, "a record name") || !in.S8(m_nameFlag))) return false;
  if (!hasName) m_name = InternedString("");
  uint32_t count = 0;
  if (!in.S32(m_extra1) || !in.S32(m_classId) || !in.S32(m_extra2) || !in.U16(count)) return false;
  // Each value takes at least its two-byte size, so a count of 500 needs 1000 bytes left. Checking
  // first keeps a corrupt count from sizing the vector.
  if (!in.FitCount(count, 2, "value")) return false;
  m_values.resize(count);
  for (std::vector<uint8_t>& value : m_values) {
    uint32_t size = 0;
    const uint8_t* bytes = nullptr;
    if (!in.U16(size) || !in.Span(size, bytes)) return false;
    // An empty value still takes up its position, which keeps the later values lined up with their
    // properties.
    value.assign(bytes, bytes + size);
  }
  return true;
}

// A class may have more properties than the record has values: with 10 properties and 7 values,
// positions 7 to 9 count as missing. A result of 0 or more can therefore index m_values directly
// and also proves that m_class is set.
int LevelNode::FindValue(const InternedString& key) const {
  if (!m_class) return -1;
  int index = m_class->FindProperty(key);
  if (index < 0 || index >= static_cast<int>(m_values.size())) return -1;
  return index;
}

const uint8_t* LevelNode::GetValueData(int index) const {
  if (index < 0 || index >= static_cast<int>(m_values.size()) || m_values[index].empty()) return nullptr;
  return m_values[index].data();
}

int32_t LevelNode::GetValueSize(int index) const {
  if (index < 0 || index >= static_cast<int>(m_values.size())) return 0;
  return static_cast<int32_t>(m_values[index].size());
}

// Copies raw bytes without conversion. A 2-byte value read into a 4-byte destination replaces the
// first two bytes and leaves the rest of the default; an empty value returns 0, which still means
// the key was found.
int32_t LevelNode::GetPropertyBytes(const InternedString& key, void* out, size_t outSize) const {
  int index = FindValue(key);
  if (index < 0) return -1;
  const std::vector<uint8_t>& value = m_values[index];
  size_t n = std::min(value.size(), outSize);
  // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
  if (n) std::memcpy(out, value.data(), n);
  return static_cast<int32_t>(n);
}

bool LevelNode::GetPropertyInt(const InternedString& key, int32_t& out) const {
  return GetPropertyBytes(key, &out, sizeof out) >= 0;
}

// Goes through a local byte so that any non-zero value becomes true; copying straight into a bool
// could store a pattern that is neither 0 nor 1.
bool LevelNode::GetPropertyBool(const InternedString& key, bool& out) const {
  uint8_t byte = 0;
  int32_t n = GetPropertyBytes(key, &byte, 1);
  if (n < 0) return false;
  if (n == 1) out = byte != 0;
  return true;
}

bool LevelNode::GetPropertyFloat(const InternedString& key, float& out) const {
  return GetPropertyBytes(key, &out, sizeof out) >= 0;
}

bool LevelNode::GetPropertyColor(const InternedString& key, uint32_t& out) const {
  return GetPropertyBytes(key, &out, sizeof out) >= 0;
}

// The parameter is a reference to an array, so sizeof gives all 8 bytes; a pointer parameter would
// give the pointer's size.
bool LevelNode::GetPropertyVector2(const InternedString& key, float (&out)[2]) const {
  return GetPropertyBytes(key, out, sizeof out) >= 0;
}

bool LevelNode::GetPropertyVector3(const InternedString& key, float (&out)[3]) const {
  return GetPropertyBytes(key, out, sizeof out) >= 0;
}

bool LevelNode::GetPropertyRotation(const InternedString& key, float (&out)[4]) const {
  return GetPropertyBytes(key, out, sizeof out) >= 0;
}

int32_t LevelNode::GetPropertyTyped(const InternedString& key, void* out, size_t outSize) const {
  if (GetPropertyBytes(key, out, outSize) < 0) return -1;
  // The copy above succeeded, so the key exists and m_class is set; this second lookup cannot give
  // -1.
  return m_class->GetProperty(FindValue(key)).type;
}

int32_t LevelNode::GetPropertyBlob(const InternedString& key, std::unique_ptr<uint8_t[]>& buffer, int32_t& size) const {
  int index = FindValue(key);
  if (index < 0) return -1;
  const std::vector<uint8_t>& value = m_values[index];
  // Tested before allocating, so a returned type code goes with at least one byte in the buffer.
  if (value.empty()) {
    buffer.reset();
    size = 0;
    return -1;
  }
  buffer.reset(new uint8_t[value.size()]);
  std::memcpy(buffer.get(), value.data(), value.size());
  size = static_cast<int32_t>(value.size());
  return m_class->GetProperty(index).type;
}

// A present flag of 0 gives a node without values, whose getters leave their destinations alone;
// null is kept for malformed bytes, including a value too short for the flag. The node does not
// own the nested class and must not outlive it.
std::unique_ptr<LevelNode> LevelNode::DecodeEmbedded(const uint8_t* data, size_t size, const LevelClass* nested) {
  auto node = std::make_unique<LevelNode>();
  node->m_name = InternedString("");
  LevelByteReader in(data, size);
  int32_t present = 0;
  if (!in.S8(present)) return nullptr;
  if (present && !node->Read(in)) return nullptr;
  node->Bind(nested);
  return node;
}

std::unique_ptr<LevelNode> LevelNode::DecodeKeyRecord(const InternedString& key, const char* what) const {
  int index = FindValue(key);
  if (index < 0) return nullptr;
  std::unique_ptr<LevelNode> node =
      DecodeEmbedded(GetValueData(index), m_values[index].size(), m_class->GetProperty(index).nested.get());
  if (!node) Log("level record %d: %s \"%s\" holds a malformed embedded record", m_id, what, key.c_str());
  return node;
}

// The decoded node is freed on return, so a block must copy what it needs during Load and keep no
// pointer to the node.
void LevelNode::LoadBlock(const InternedString& key, DefinitionBlock& block) const {
  std::unique_ptr<LevelNode> node = DecodeKeyRecord(key, "block");
  if (node) block.Load(*node);
}

// Decodes the bytes afresh, because the node that LoadBlock made is already gone.
void LevelNode::LinkBlock(const InternedString& key, DefinitionBlock& block) const {
  std::unique_ptr<LevelNode> node = DecodeKeyRecord(key, "block");
  if (node) block.Link(*node);
}

std::unique_ptr<LevelNode> LevelNode::NewSubNode(const InternedString& key) const {
  return DecodeKeyRecord(key, "sub-record");
}

bool LevelNode::GetIdList(const InternedString& key, IdList& list) const {
  int index = FindValue(key);
  if (index < 0) return false;
  LevelByteReader in(GetValueData(index), m_values[index].size());
  int32_t header = 0, count = 0;
  if (!in.S32(header) || !in.S32(count)) return false;
  // Tested while still signed, since -1 cast to uint64_t would become a huge count. Fail marks the
  // reader, so the next test takes the shared error path.
  if (count < 0) in.Fail("negative id count");
  if (in.Failed() || !in.FitCount(static_cast<uint64_t>(count), 4, "id")) {
    Log("level record %d: id list \"%s\" is malformed", m_id, key.c_str());
    return false;
  }
  // The list is written only after the count has passed, so a caller's preset header survives a
  // failure.
  list.header = header;
  list.count = count;
  list.ids.resize(static_cast<size_t>(count));
  for (int32_t& id : list.ids) in.S32(id);
  return true;
}

// A missing key returns before Parse and leaves earlier nodes in the list, while a malformed value
// empties it.
bool LevelNode::GetNodeList(const InternedString& key, NodeList& list) const {
  int index = FindValue(key);
  if (index < 0) return false;
  if (!list.Parse(GetValueData(index), m_values[index].size())) {
    Log("level record %d: node list \"%s\" is malformed", m_id, key.c_str());
    return false;
  }
  return true;
}

namespace {

// Tracks must be read before keys: a key value stores no size, and its width comes from the type
// of the track it names. On failure the animation may be half filled, and the caller clears it.
bool ReadTypedTable(LevelByteReader& in, PropertyAnimation& animation) {
  int32_t trackCount = 0;
  if (!in.S16(trackCount)) return false;
  if (trackCount < 0) return in.Fail("negative track count");
  if (!in.FitCount(static_cast<uint64_t>(trackCount), 4, "track")) return false;
  animation.m_tracks.resize(static_cast<size_t>(trackCount));
  for (PropertyAnimationTrack& track : animation.m_tracks) {
    InternedString name;
    if (!in.Name(name, "a track name") || !in.S16(track.type)) return false;
    track.name = name.c_str();
  }
  int32_t keyCount = 0;
  if (!in.S32(animation.m_length) || !in.S8(animation.m_loopMode) || !in.S16(keyCount)) return false;
  if (keyCount < 0) return in.Fail("negative key count");
  if (!in.FitCount(static_cast<uint64_t>(keyCount), 6, "key")) return false;
  animation.m_keys.resize(static_cast<size_t>(keyCount));
  for (PropertyAnimationKey& key : animation.m_keys) {
    int32_t valueCount = 0;
    if (!in.S32(key.time) || !in.S16(valueCount)) return false;
    if (valueCount < 0) return in.Fail("negative key value count");
    if (!in.FitCount(static_cast<uint64_t>(valueCount), 4, "key value")) return false;
    key.values.resize(static_cast<size_t>(valueCount));
    for (PropertyAnimationKeyValue& value : key.values) {
      if (!in.S16(value.track) || !in.S16(value.mode)) return false;
      if (value.track < 0 || value.track >= trackCount) return in.Fail("key value names a track that does not exist");
      int32_t type = animation.m_tracks[static_cast<size_t>(value.track)].type;
      // The buffer has the type's memory size but the read below uses its file size, so bytes the
      // file does not supply keep the values set here.
      value.value.assign(static_cast<size_t>(PropertyAnimation::MemoryValueSize(type)), 0);
      // A rotation starts from the identity, so a w the file leaves out is 1 and not 0.
      if (type == 128) {
        const float identity[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        std::memcpy(value.value.data(), identity, sizeof identity);
      }
      if (!in.Bytes(value.value.data(), static_cast<size_t>(PropertyAnimation::FileValueSize(type)))) return false;
    }
  }
  return true;
}

}  // namespace

bool LevelNode::GetTypedTable(const InternedString& key, PropertyAnimation& animation) const {
  int index = FindValue(key);
  if (index < 0) return false;
  animation.Clear();
  animation.m_name = key;
  LevelByteReader in(GetValueData(index), m_values[index].size());
  if (!ReadTypedTable(in, animation)) {
    Log("level record %d: typed table \"%s\" is malformed; the animation stays empty", m_id, key.c_str());
    animation.Clear();
    // The length may already have been read when a later key failed.
    animation.m_length = 0;
    return false;
  }
  return true;
}

NodeList::NodeList() : m_class(std::make_unique<LevelClass>()) {}
NodeList::~NodeList() = default;

// Drops the nodes before the class they are bound to, so none is left pointing at a freed class.
void NodeList::Clear() {
  m_nodes.clear();
  m_class = std::make_unique<LevelClass>();
}

LevelNode* NodeList::GetNode(int index) const {
  if (index < 0 || index >= static_cast<int>(m_nodes.size())) return nullptr;
  return m_nodes[static_cast<size_t>(index)].get();
}

bool NodeList::Parse(const uint8_t* data, size_t size) {
  Clear();
  LevelByteReader in(data, size);
  int32_t count = 0;
  if (!in.S32(count)) return false;
  // A count of zero or less is a valid empty list, and no class is read for it.
  if (count < 1) return true;
  if (!m_class->ReadFlatProperties(in)) {
    Clear();
    return false;
  }
  size_t header = in.Offset();
  // The bytes after the class are shared out equally: 100 bytes for 8 nodes give slices of 12,
  // with 4 left over. A count above the remaining bytes gives 0 and is refused before the resize.
  size_t slice = (size - header) / static_cast<size_t>(count);
  if (slice == 0) {
    in.Fail("node list slices are empty");
    Clear();
    return false;
  }
  m_nodes.resize(static_cast<size_t>(count));
  for (size_t i = 0; i < m_nodes.size(); ++i) {
    // Each element must fit in its own slice.
    LevelByteReader element(data + header + i * slice, slice);
    m_nodes[i] = std::make_unique<LevelNode>();
    if (!m_nodes[i]->Read(element)) {
      Clear();
      return false;
    }
    // The nodes point at the list's own class, so they are usable only until the list is cleared,
    // parsed again or destroyed.
    m_nodes[i]->Bind(m_class.get());
  }
  return true;
}
