// Level file writing and the readable level source.
//
// Source format, one statement per line, '#' starts a comment, "text" may use \n \t \" \\:
//   class ID NAME [flag N]           a top-level class; its property lines follow, then "end"
//   struct ID NAME [flag N]          a class used only inside properties (not in the class table)
//     TYPE KEY                       TYPE: bool int float event text vec2 vec3 rot color word int2
//                                    ids table or a number
//     block KEY STRUCT               an embedded record described by a class or struct
//     nodes KEY STRUCT               a node list whose elements share the struct's properties
//   end
//   object ID CLASS ["name" [flag N]] [extra A B]   then value lines, then "end"
//     KEY VALUE...                   int/event/word: N; float: F; bool: true|false|N; color: 0xAARRGGBB;
//                                    int2: N N; vec2/vec3/rot: 2/3/4 floats; text: "..."; ids: HEADER ID...
//     KEY absent                     a block whose embedded record is not present
//     KEY { [id N] ["name"]          an embedded record: value lines, then "}"
//     KEY [                          a node list: elements "{ [id N]" ... "}", then "]"
//     KEY table LENGTH LOOP {        a typed table: "track NAME TYPE", "key TIME",
//                                    "value TRACK MODE numbers...", then "}"
//   group NAME ID...                 a group of object ids
//   preload INDEX...                 animation indices loaded in advance
// Keys an object leaves out are written as empty values, so the reader keeps its default; a
// block left out is written absent, a node list, id list or table left out is written empty.
#include "tools/bake/writers/LevelWriter.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "host/Paths.h"
#include "tools/bake/writers/ByteWriter.h"

namespace bake {

namespace LevelType {
namespace {
// Name and Parse both search this table, so a new entry works in both directions at once. Each
// name and each code appears once, which lets a code turned into text be parsed back to the same
// code.
const struct {
  const char* name;
  int32_t type;
} kTypeNames[] = {{"bool", kBool},   {"int", kInt},       {"float", kFloat},  {"event", kEvent},
                  {"text", kText},   {"vec2", kVec2},     {"vec3", kVec3},    {"rot", kRotation},
                  {"color", kColor}, {"table", kTable},   {"block", kBlock},  {"ids", kIdList},
                  {"nodes", kNodeList}, {"word", kWord}, {"int2", kIntPair}};
}  // namespace

std::string Name(int32_t type) {
  for (const auto& entry : kTypeNames) {
    if (entry.type == type) return entry.name;
  }
  return std::to_string(type);
}

// Names are tried first and case matters; other text is read as a decimal number, so "vec3" and
// "64" give the same code. The range is that of a signed 16-bit word because type codes are
// written with S16: 40000 is refused. On failure type keeps its old value.
bool Parse(const std::string& text, int32_t& type) {
  for (const auto& entry : kTypeNames) {
    if (text == entry.name) {
      type = entry.type;
      return true;
    }
  }
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  // For empty text strtol also stops at the terminator, so the end check alone would accept it as
  // 0.
  if (text.empty() || *end != '\0' || v < -32768 || v > 32767) return false;
  type = static_cast<int32_t>(v);
  return true;
}
}  // namespace LevelType

// The index found is also the slot of the key's value in a record, since values follow the order
// of the properties. Of two properties whose names differ only in case, the first is found. -1
// means the class has no such key.
int LevelWriterClass::Find(const std::string& key) const {
  for (size_t i = 0; i < properties.size(); ++i) {
    if (strcasecmp(properties[i].name.c_str(), key.c_str()) == 0) return static_cast<int>(i);
  }
  return -1;
}

namespace LevelValue {
std::string Int(int32_t v) { return ByteWriter().S32(v).AsString(); }
std::string Float(float v) { return ByteWriter().F32(v).AsString(); }
std::string Bool(bool v) { return ByteWriter().U8(v ? 1 : 0).AsString(); }
std::string Color(uint32_t argb) { return ByteWriter().U32(argb).AsString(); }
std::string Vec2(float x, float y) { return ByteWriter().F32(x).F32(y).AsString(); }
std::string Vec3(float x, float y, float z) { return ByteWriter().F32(x).F32(y).F32(z).AsString(); }
std::string Rotation(float x, float y, float z, float w) { return ByteWriter().F32(x).F32(y).F32(z).F32(w).AsString(); }
std::string Text(const std::string& text) { return text; }

std::string Embedded(const LevelWriterRecord* record) {
  if (!record) return std::string(1, '\0');
  return std::string(1, '\1') + LevelWriter::EncodeRecord(*record);
}

std::string IdList(int32_t header, const std::vector<int32_t>& ids) {
  ByteWriter w;
  w.S32(header).S32(static_cast<int32_t>(ids.size()));
  for (int32_t id : ids) w.S32(id);
  return w.AsString();
}

// The shared entries are written once for the whole list, so each element must hold its values in
// the property order of elementClass.
std::string NodeList(const LevelWriterClass& elementClass, const std::vector<LevelWriterRecord>& elements) {
  ByteWriter w;
  w.S32(static_cast<int32_t>(elements.size()));
  // An empty list is the count alone. Nothing is read from elementClass in that case, so
  // ParseRecordBody can pass whichever class it has at hand for a list left out.
  if (elements.empty()) return w.AsString();
  w.U16(static_cast<uint32_t>(elementClass.properties.size()));
  // Unlike EncodeClass, this writes the nested mark as 0 and adds no nested class, even when the
  // property has one.
  for (const LevelWriterProperty& property : elementClass.properties) w.U8(0).S16(property.type).Str(property.name);
  std::vector<std::string> encoded;
  size_t slice = 0;
  // The slice size is known only once every element is encoded, hence the two passes. An unnamed
  // record takes 4 + 1 + 12 + 2 = 19 bytes, plus 2 and the value's own size for each value. Two
  // elements with a single value of 4 bytes and of 0 bytes take 25 and 21, so the second is padded
  // with 4 zeros.
  for (const LevelWriterRecord& element : elements) {
    encoded.push_back(LevelWriter::EncodeRecord(element));
    slice = std::max(slice, encoded.back().size());
  }
  for (const std::string& element : encoded) w.Bytes(element).Zeros(slice - element.size());
  return w.AsString();
}

// Key values name their track by its index, so the tracks are written first and their order
// matters. A value's bytes carry no size of their own; their length has to follow from the type of
// the track.
std::string Table(const LevelWriterTable& table) {
  ByteWriter w;
  w.S16(static_cast<int32_t>(table.tracks.size()));
  for (const LevelWriterTrack& track : table.tracks) w.Str(track.name).S16(track.type);
  w.S32(table.length).U8(static_cast<uint32_t>(table.loopMode)).S16(static_cast<int32_t>(table.keys.size()));
  for (const LevelWriterKey& key : table.keys) {
    w.S32(key.time).S16(static_cast<int32_t>(key.values.size()));
    for (const LevelWriterKeyValue& value : key.values) w.S16(value.track).S16(value.mode).Bytes(value.bytes);
  }
  return w.AsString();
}
}  // namespace LevelValue

// Works depth first: a nested class is written in full right after the entry that uses it, so a
// struct used by two blocks appears twice. A class that contained itself would recurse forever;
// ParseClass rules that out by registering a class only after its "end".
std::string LevelWriter::EncodeClass(const LevelWriterClass& levelClass) {
  ByteWriter w;
  w.S32(levelClass.id).Str(levelClass.name).U8(static_cast<uint32_t>(levelClass.flag));
  w.U16(static_cast<uint32_t>(levelClass.properties.size()));
  for (const LevelWriterProperty& property : levelClass.properties) {
    w.U8(property.nested ? 1 : 0).S16(property.type).Str(property.name);
    if (property.nested) w.Bytes(EncodeClass(*property.nested));
  }
  return w.AsString();
}

// Values go out with a size but without key or type, so their order must match the properties of
// the class named by classId. The size field has 16 bits, and 65536 would be stored as 0, which is
// why Build and ParseRecordBody refuse larger values.
std::string LevelWriter::EncodeRecord(const LevelWriterRecord& record) {
  ByteWriter w;
  w.S32(record.id).U8(record.hasName ? 1 : 0);
  // The flag belongs to the name: for a record without a name, nameFlag is not written at all.
  if (record.hasName) w.Str(record.name).U8(static_cast<uint32_t>(record.nameFlag));
  w.S32(record.extra1).S32(record.classId).S32(record.extra2);
  w.U16(static_cast<uint32_t>(record.values.size()));
  for (const std::string& value : record.values) w.U16(static_cast<uint32_t>(value.size())).Bytes(value);
  return w.AsString();
}

namespace {
// Follows nested classes the same way EncodeClass does, so the limits hold for every class that
// will be written, not just for the top-level ones. Stops at the first problem and leaves its
// reason in error.
bool CheckClass(const LevelWriterClass& levelClass, std::string& error) {
  if (levelClass.name.size() > 511 || levelClass.properties.size() > 0xFFFF) {
    error = "class " + levelClass.name + " has too long a name or too many properties";
    return false;
  }
  for (const LevelWriterProperty& property : levelClass.properties) {
    if (property.name.size() > 511) {
      error = "property name too long in class " + levelClass.name;
      return false;
    }
    if (property.nested && !CheckClass(*property.nested, error)) return false;
  }
  return true;
}
}  // namespace

// Writes four sections in a fixed order, each after its count: classes, records, groups, preload.
// Each item is checked before it is encoded, because the encoders only cast and cannot report a
// failure. out is assigned after the last check, so a failed build leaves it unchanged.
bool LevelWriter::Build(std::string& out, std::string& error) const {
  // These three counts go into 16-bit fields, where 65536 would be stored as 0. The preload count
  // has a 32-bit field and is not part of this test.
  if (m_classes.size() > 0xFFFF || m_records.size() > 0xFFFF || m_groups.size() > 0xFFFF) {
    error = "more than 65535 classes, records or groups";
    return false;
  }
  ByteWriter w;
  w.U16(static_cast<uint32_t>(m_classes.size()));
  for (const LevelWriterClass& levelClass : m_classes) {
    if (!CheckClass(levelClass, error)) return false;
    w.Bytes(EncodeClass(levelClass));
  }
  w.U16(static_cast<uint32_t>(m_records.size()));
  for (const LevelWriterRecord& record : m_records) {
    if (record.name.size() > 511 || record.values.size() > 0xFFFF) {
      error = "record " + std::to_string(record.id) + " has too long a name or too many values";
      return false;
    }
    // By now an embedded record, node list or table is simply the bytes of one value, so its total
    // size is what counts here.
    for (const std::string& value : record.values) {
      if (value.size() > 0xFFFF) {
        error = "record " + std::to_string(record.id) + " has a value over 65535 bytes";
        return false;
      }
    }
    w.Bytes(EncodeRecord(record));
  }
  w.U16(static_cast<uint32_t>(m_groups.size()));
  for (const Group& group : m_groups) {
    if (group.name.size() > 0xFFFF || group.members.size() > 0xFFFF) {
      error = "group " + group.name + " is too large";
      return false;
    }
    w.Str(group.name).U16(static_cast<uint32_t>(group.members.size()));
    for (uint16_t member : group.members) w.U16(member);
  }
  w.S32(static_cast<int32_t>(m_preload.size()));
  for (int32_t index : m_preload) w.S32(index);
  out = w.AsString();
  return true;
}

bool LevelWriter::WriteTo(const std::string& path, std::string& error) const {
  std::string bytes;
  // The level is built completely in memory first, so one that fails a check never touches the
  // file at path.
  if (!Build(bytes, error)) return false;
  if (!host::WriteFileAtomic(path, bytes.data(), bytes.size())) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

// ---- the readable source ----

namespace {

// Recursive descent over the lines with one shared cursor, m_next. A method that reads a class,
// record, node list or table keeps calling Next until it has consumed its own closing line, so its
// caller carries on right after it. Classes and records gather in the parser and reach the
// LevelWriter only when the whole text has parsed.
class SourceParser {
 public:
  explicit SourceParser(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) m_lines.push_back(line);
  }

  bool Parse(LevelWriter& writer, std::string& error);

 private:
  using Tokens = std::vector<std::string>;
  using ClassPtr = std::shared_ptr<LevelWriterClass>;

  bool Next(Tokens& tokens);  // the next non-empty line's tokens; false at the end
  bool Tokenize(const std::string& line, Tokens& tokens);
  bool Fail(const std::string& why);
  bool ParseClass(const Tokens& head, bool topLevel);
  bool ParseRecordBody(const LevelWriterClass& levelClass, LevelWriterRecord& record, const std::string& close);
  bool ParseValue(const LevelWriterProperty& property, const Tokens& tokens, std::string& value);
  bool ParseTable(const Tokens& head, std::string& value);
  bool ParseFloats(const Tokens& tokens, size_t from, size_t count, ByteWriter& out);
  bool ParseInt(const std::string& text, int64_t& v);
  bool ParseRecordHead(const Tokens& tokens, size_t from, LevelWriterRecord& record);

  std::vector<std::string> m_lines;
  size_t m_next = 0;
  // The line read last, counted from 1, while m_next counts from 0. An error noticed while reading
  // a nested body is therefore reported at the line reached, not at the line that opened the body.
  size_t m_lineNumber = 0;
  std::string m_error;
  std::map<std::string, ClassPtr> m_classes;  // by lower-case name
  // Only what was opened with "class", in source order, which becomes the order of the class
  // table. m_classes holds structs too and serves lookups by name; both point to the same objects.
  std::vector<ClassPtr> m_topLevel;
  std::vector<LevelWriterRecord> m_records;
  // Two kinds under one id would read back as each other.
  std::map<int32_t, std::string> m_classIds;
};

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Keeps the first message only. The innermost method knows the most exact reason, so callers can
// add their general message on the way out without hiding it: for "class x Foo" ParseInt reports
// the bad number, and the "expected: class ID NAME" that follows is dropped. The result is always
// false, so it can be returned directly.
bool SourceParser::Fail(const std::string& why) {
  if (m_error.empty()) m_error = "line " + std::to_string(m_lineNumber) + ": " + why;
  return false;
}

bool SourceParser::Tokenize(const std::string& line, Tokens& tokens) {
  tokens.clear();
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    // Carriage return counts as a blank because getline removes only the newline; lines ending in
    // CR LF would otherwise leave a stray character on their last token.
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      // Reached only outside quotes, so a '#' within quoted text is kept. The unquoted branch
      // stops at '#' as well: "12#note" gives the token 12.
      break;
    } else if (c == '"') {
      std::string text;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char d = line[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        // After a backslash, n and t become newline and tab and any other character stands for
        // itself, which covers \" and \\. A backslash at the very end of the line has nothing to
        // escape; the text is then unterminated and fails below.
        if (d == '\\' && i < line.size()) {
          char e = line[i++];
          d = e == 'n' ? '\n' : e == 't' ? '\t' : e;
        }
        text += d;
      }
      if (!closed) return Fail("unterminated text");
      // The mark keeps quoted text apart from keywords and numbers, and makes even "" a non-empty
      // token. Later code must use IsQuoted and Unquote: a quoted "end" does not close a record,
      // but it can still name a key.
      tokens.push_back("\"" + text);  // a leading quote marks quoted text
    } else {
      size_t start = i;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '#') ++i;
      tokens.push_back(line.substr(start, i - start));
    }
  }
  return true;
}

// Skips blank and comment lines. False means either the end of the text or a line that could not
// be tokenized; in the second case m_error is already set, so a caller's "has no 'end'" does not
// replace the real reason.
bool SourceParser::Next(Tokens& tokens) {
  while (m_next < m_lines.size()) {
    m_lineNumber = ++m_next;
    if (!Tokenize(m_lines[m_next - 1], tokens)) return false;
    if (!tokens.empty()) return true;
  }
  tokens.clear();
  return false;
}

bool IsQuoted(const std::string& token) { return !token.empty() && token[0] == '"'; }
// Unquoted tokens pass through unchanged, so names and keys may be written either way; quotes are
// needed only when they contain blanks or '#'.
std::string Unquote(const std::string& token) { return IsQuoted(token) ? token.substr(1) : token; }

// Yields 64 bits so that an unsigned 32-bit number such as 0xFFFFFFFF arrives intact; callers
// narrow it to their field. v is set only on success.
bool SourceParser::ParseInt(const std::string& text, int64_t& v) {
  if (text.empty() || IsQuoted(text)) return Fail("expected a number, got '" + Unquote(text) + "'");
  char* end = nullptr;
  // Base 0 takes the base from the prefix: 0x10 is 16, 10 is ten, and a leading zero means octal,
  // so 010 is 8.
  long long parsed = std::strtoll(text.c_str(), &end, 0);
  if (*end != '\0') return Fail("expected a number, got '" + text + "'");
  v = parsed;
  return true;
}

// The line must hold exactly count numbers after the first from tokens. Property lines skip the
// key (from = 1), table lines skip "value TRACK MODE" (from = 3), so a vec3 in a table needs 3 + 3
// = 6 tokens.
bool SourceParser::ParseFloats(const Tokens& tokens, size_t from, size_t count, ByteWriter& out) {
  if (tokens.size() != from + count) return Fail("expected " + std::to_string(count) + " numbers");
  for (size_t i = from; i < from + count; ++i) {
    char* end = nullptr;
    float f = std::strtof(tokens[i].c_str(), &end);
    if (IsQuoted(tokens[i]) || *end != '\0') return Fail("expected a number, got '" + tokens[i] + "'");
    out.F32(f);
  }
  return true;
}

bool SourceParser::ParseClass(const Tokens& head, bool topLevel) {
  int64_t id = 0;
  if (head.size() < 3 || !ParseInt(head[1], id)) return Fail("expected: class ID NAME [flag N]");
  auto levelClass = std::make_shared<LevelWriterClass>();
  levelClass->id = static_cast<int32_t>(id);
  levelClass->name = Unquote(head[2]);
  if (head.size() == 5 && head[3] == "flag") {
    int64_t flag = 0;
    if (!ParseInt(head[4], flag)) return false;
    levelClass->flag = static_cast<int32_t>(flag);
  } else if (head.size() != 3) {
    return Fail("expected: class ID NAME [flag N]");
  }
  // The same id may come again under the same name, ignoring case, but not under a different one.
  auto known = m_classIds.find(levelClass->id);
  if (known != m_classIds.end() && Lower(known->second) != Lower(levelClass->name))
    return Fail("class id " + std::to_string(id) + " is already " + known->second);
  m_classIds[levelClass->id] = levelClass->name;
  Tokens tokens;
  while (true) {
    if (!Next(tokens)) return Fail("class " + levelClass->name + " has no 'end'");
    if (tokens[0] == "end") break;
    if (tokens.size() == 3 && (tokens[0] == "block" || tokens[0] == "nodes")) {
      // Lookup covers only classes and structs whose "end" has been read, so a struct has to stand
      // above its first use. The property shares the object found rather than copying it.
      auto found = m_classes.find(Lower(Unquote(tokens[2])));
      if (found == m_classes.end()) return Fail("no class or struct named " + tokens[2] + " before this line");
      levelClass->Add(Unquote(tokens[1]), tokens[0] == "block" ? LevelType::kBlock : LevelType::kNodeList,
                      found->second);
      continue;
    }
    int32_t type = 0;
    if (tokens.size() != 2 || !LevelType::Parse(tokens[0], type)) return Fail("expected: TYPE KEY");
    levelClass->Add(Unquote(tokens[1]), type);
  }
  // Registered only now, after the body, so a class cannot nest itself. A later definition with
  // the same name replaces this one for new lookups, while properties that already refer to it
  // keep the earlier object.
  m_classes[Lower(levelClass->name)] = levelClass;
  if (topLevel) m_topLevel.push_back(levelClass);
  return true;
}

// The head line is already split into tokens; this reads the lines below it up to "}". Tracks are
// numbered from 0 in the order given and must precede the values that use them, because a value's
// type is looked up at once. Each value joins the most recent key.
bool SourceParser::ParseTable(const Tokens& head, std::string& value) {
  // KEY table LENGTH LOOP {
  int64_t length = 0, loop = 0;
  if (head.size() != 5 || head[4] != "{" || !ParseInt(head[2], length) || !ParseInt(head[3], loop))
    return Fail("expected: KEY table LENGTH LOOP {");
  LevelWriterTable table;
  table.length = static_cast<int32_t>(length);
  table.loopMode = static_cast<int32_t>(loop);
  Tokens tokens;
  while (true) {
    if (!Next(tokens)) return Fail("table has no '}'");
    if (tokens[0] == "}") break;
    if (tokens[0] == "track" && tokens.size() == 3) {
      LevelWriterTrack track;
      track.name = Unquote(tokens[1]);
      if (!LevelType::Parse(tokens[2], track.type)) return Fail("unknown track type " + tokens[2]);
      table.tracks.push_back(track);
    } else if (tokens[0] == "key" && tokens.size() == 2) {
      int64_t time = 0;
      if (!ParseInt(tokens[1], time)) return false;
      table.keys.push_back({static_cast<int32_t>(time), {}});
    } else if (tokens[0] == "value" && tokens.size() >= 3) {
      if (table.keys.empty()) return Fail("value before any key");
      int64_t track = 0, mode = 0;
      if (!ParseInt(tokens[1], track) || !ParseInt(tokens[2], mode)) return false;
      if (track < 0 || track >= static_cast<int64_t>(table.tracks.size())) return Fail("value names no track");
      int32_t type = table.tracks[static_cast<size_t>(track)].type;
      ByteWriter bytes;
      // Number of floats for the vector types, 1 for everything else. A float track also has n =
      // 1, so the next line tests for it by type; what remains is read as a single integer.
      size_t n = type == LevelType::kVec2 ? 2 : type == LevelType::kVec3 ? 3 : type == LevelType::kRotation ? 4 : 1;
      if (type == LevelType::kFloat || n > 1) {
        if (!ParseFloats(tokens, 3, n, bytes)) return false;
      } else {
        int64_t v = 0;
        if (tokens.size() != 4 || !ParseInt(tokens[3], v)) return Fail("expected one integer value");
        // An int2 track takes both words as one 64-bit integer and writes the low half first:
        // 0x200000001 becomes the words 1 and 2. As a property, the same type is written as two
        // separate numbers.
        if (type == 2048) bytes.U32(static_cast<uint32_t>(v)).U32(static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32));
        else bytes.U32(static_cast<uint32_t>(v));
      }
      table.keys.back().values.push_back({static_cast<int32_t>(track), static_cast<int32_t>(mode), bytes.AsString()});
    } else {
      return Fail("expected track, key, value or '}'");
    }
  }
  value = LevelValue::Table(table);
  return true;
}

// tokens[0] is the key, so a value of N numbers needs N + 1 tokens. Tables, blocks and node lists
// begin on this line and read further lines through Next; when they return, the cursor stands
// after their closing line.
bool SourceParser::ParseValue(const LevelWriterProperty& property, const Tokens& tokens, std::string& value) {
  ByteWriter w;
  int64_t v = 0;
  switch (property.type) {
    case LevelType::kBool:
      if (tokens.size() != 2) return Fail("expected one value");
      if (tokens[1] == "true" || tokens[1] == "false") {
        value = LevelValue::Bool(tokens[1] == "true");
        return true;
      }
      if (!ParseInt(tokens[1], v)) return false;
      // A number is stored as its low byte and not folded to 0 or 1, so 2 stays 2.
      value = std::string(1, static_cast<char>(v));
      return true;
    case LevelType::kInt:
    case LevelType::kEvent:
    case LevelType::kColor:
    case LevelType::kWord:
      if (tokens.size() != 2 || !ParseInt(tokens[1], v)) return Fail("expected one integer");
      // Color writes the plain 32 bits, which suits all four types: 0xFF00FF00 does not fit
      // int32_t but survives the cast from 64 bits, and -1 becomes 0xFFFFFFFF.
      value = LevelValue::Color(static_cast<uint32_t>(v));
      return true;
    case LevelType::kIntPair: {
      int64_t second = 0;
      if (tokens.size() != 3 || !ParseInt(tokens[1], v) || !ParseInt(tokens[2], second)) return Fail("expected two integers");
      value = ByteWriter().S32(static_cast<int32_t>(v)).S32(static_cast<int32_t>(second)).AsString();
      return true;
    }
    case LevelType::kFloat:
      if (!ParseFloats(tokens, 1, 1, w)) return false;
      break;
    case LevelType::kVec2:
      if (!ParseFloats(tokens, 1, 2, w)) return false;
      break;
    case LevelType::kVec3:
      if (!ParseFloats(tokens, 1, 3, w)) return false;
      break;
    case LevelType::kRotation:
      if (!ParseFloats(tokens, 1, 4, w)) return false;
      break;
    case LevelType::kText:
      if (tokens.size() != 2 || !IsQuoted(tokens[1])) return Fail("expected \"text\"");
      // The bytes are stored without terminator or length; EncodeRecord puts the size in front, as
      // for other values.
      value = Unquote(tokens[1]);
      return true;
    case LevelType::kIdList: {
      if (tokens.size() < 2) return Fail("expected: KEY HEADER ID...");
      int64_t header = 0;
      if (!ParseInt(tokens[1], header)) return false;
      std::vector<int32_t> ids;
      for (size_t i = 2; i < tokens.size(); ++i) {
        if (!ParseInt(tokens[i], v)) return false;
        ids.push_back(static_cast<int32_t>(v));
      }
      value = LevelValue::IdList(static_cast<int32_t>(header), ids);
      return true;
    }
    case LevelType::kTable:
      return ParseTable(tokens, value);
    case LevelType::kBlock: {
      if (tokens.size() == 2 && tokens[1] == "absent") {
        value = LevelValue::Embedded(nullptr);
        return true;
      }
      if (tokens.size() < 2 || tokens[1] != "{") return Fail("expected: KEY { or KEY absent");
      LevelWriterRecord record;
      record.classId = property.nested->id;
      // The attributes start after "KEY {", at token 2. The body may contain further blocks; each
      // level of recursion consumes its own "}", so nesting needs no counter.
      if (!ParseRecordHead(tokens, 2, record) || !ParseRecordBody(*property.nested, record, "}")) return false;
      value = LevelValue::Embedded(&record);
      return true;
    }
    case LevelType::kNodeList: {
      if (tokens.size() != 2 || tokens[1] != "[") return Fail("expected: KEY [");
      std::vector<LevelWriterRecord> elements;
      Tokens line;
      while (true) {
        if (!Next(line)) return Fail("node list has no ']'");
        if (line[0] == "]") break;
        if (line[0] != "{") return Fail("expected '{' or ']'");
        LevelWriterRecord element;
        element.classId = property.nested->id;
        // An element line has no key, so its attributes start at token 1, right after "{".
        if (!ParseRecordHead(line, 1, element) || !ParseRecordBody(*property.nested, element, "}")) return false;
        elements.push_back(element);
      }
      value = LevelValue::NodeList(*property.nested, elements);
      return true;
    }
    default:
      // A type the baker has no syntax for: raw bytes as hex pairs.
      for (size_t i = 1; i < tokens.size(); ++i) {
        // The added prefix makes ParseInt read base 16, so "0A FF" gives the bytes 10 and 255. The
        // length test demands two digits: "A" alone is refused.
        if (!ParseInt("0x" + tokens[i], v) || v > 255 || tokens[i].size() != 2) return Fail("expected hex bytes");
        w.U8(static_cast<uint32_t>(v));
      }
      break;
  }
  // The float cases and the hex bytes collect in w and end here; the other cases have set value
  // and returned.
  value = w.AsString();
  return true;
}

// Optional record attributes after a "{" or on an object line: id N, "name" [flag N], extra A B.
bool SourceParser::ParseRecordHead(const Tokens& tokens, size_t from, LevelWriterRecord& record) {
  // Attributes may come in any order, and a repeated one overrides the earlier. On an object line
  // "id N" also replaces the id given after "object". classId is not touched, so callers set it
  // themselves.
  for (size_t i = from; i < tokens.size(); ++i) {
    int64_t v = 0, w = 0;
    if (tokens[i] == "id" && i + 1 < tokens.size()) {
      if (!ParseInt(tokens[++i], v)) return false;
      record.id = static_cast<int32_t>(v);
    } else if (IsQuoted(tokens[i])) {
      // Set even for "", so an empty name is still written as a name.
      record.hasName = true;
      record.name = Unquote(tokens[i]);
    } else if (tokens[i] == "flag" && i + 1 < tokens.size()) {
      if (!ParseInt(tokens[++i], v)) return false;
      record.nameFlag = static_cast<int32_t>(v);
    } else if (tokens[i] == "extra" && i + 2 < tokens.size()) {
      if (!ParseInt(tokens[i + 1], v) || !ParseInt(tokens[i + 2], w)) return false;
      record.extra1 = static_cast<int32_t>(v);
      record.extra2 = static_cast<int32_t>(w);
      i += 2;
    } else {
      return Fail("unexpected '" + Unquote(tokens[i]) + "'");
    }
  }
  return true;
}

bool SourceParser::ParseRecordBody(const LevelWriterClass& levelClass, LevelWriterRecord& record, const std::string& close) {
  // One slot per property from the start, so values stay in class order whatever the order of the
  // lines: with keys A and B, an object that gives only B ends with an empty slot 0 and its value
  // in slot 1.
  record.values.assign(levelClass.properties.size(), std::string());
  std::vector<bool> seen(levelClass.properties.size(), false);
  Tokens tokens;
  while (true) {
    if (!Next(tokens)) return Fail("record has no '" + close + "'");
    if (tokens[0] == close) break;
    int index = levelClass.Find(Unquote(tokens[0]));
    if (index < 0) return Fail("class " + levelClass.name + " has no key " + tokens[0]);
    // An empty slot cannot show whether a key was given, since text "" is empty too; seen records
    // it separately.
    if (seen[static_cast<size_t>(index)]) return Fail("key " + tokens[0] + " given twice");
    seen[static_cast<size_t>(index)] = true;
    if (!ParseValue(levelClass.properties[static_cast<size_t>(index)], tokens, record.values[static_cast<size_t>(index)]))
      return false;
    // Checked here because a nested record is about to become bytes inside its parent, where Build
    // sees only the total size.
    if (record.values[static_cast<size_t>(index)].size() > 0xFFFF) return Fail("value over 65535 bytes");
  }
  // Structured values left out are written empty of content rather than without bytes, which
  // the reader would take for a malformed value.
  for (size_t i = 0; i < seen.size(); ++i) {
    if (seen[i]) continue;
    switch (levelClass.properties[i].type) {
      case LevelType::kBlock: record.values[i] = LevelValue::Embedded(nullptr); break;
      case LevelType::kNodeList: record.values[i] = LevelValue::NodeList(levelClass, {}); break;
      case LevelType::kIdList: record.values[i] = LevelValue::IdList(0, {}); break;
      case LevelType::kTable: record.values[i] = LevelValue::Table(LevelWriterTable()); break;
      default: break;
    }
  }
  return true;
}

// Groups and preload are kept in local lists until the end, like the classes and records in the
// members, so writer stays untouched when anything fails.
bool SourceParser::Parse(LevelWriter& writer, std::string& error) {
  Tokens tokens;
  std::vector<std::pair<std::string, std::vector<uint16_t>>> groups;
  std::vector<int32_t> preload;
  while (m_error.empty() && Next(tokens)) {
    // The reference stays valid during nested parsing because those methods read lines into token
    // vectors of their own.
    const std::string& word = tokens[0];
    if (word == "class" || word == "struct") {
      if (!ParseClass(tokens, word == "class")) break;
    } else if (word == "object") {
      int64_t id = 0;
      if (tokens.size() < 3 || !ParseInt(tokens[1], id)) {
        Fail("expected: object ID CLASS [\"name\" [flag N]] [extra A B]");
        break;
      }
      auto found = m_classes.find(Lower(Unquote(tokens[2])));
      if (found == m_classes.end()) {
        Fail("no class named " + tokens[2]);
        break;
      }
      LevelWriterRecord record;
      record.id = static_cast<int32_t>(id);
      record.classId = found->second->id;
      if (!ParseRecordHead(tokens, 3, record) || !ParseRecordBody(*found->second, record, "end")) break;
      m_records.push_back(record);
    } else if (word == "group" && tokens.size() >= 2) {
      std::vector<uint16_t> members;
      for (size_t i = 2; i < tokens.size(); ++i) {
        int64_t v = 0;
        // This break leaves only the inner loop. ParseInt has already set m_error, so the outer
        // loop stops before another line is read and the partly filled group never reaches the
        // writer.
        if (!ParseInt(tokens[i], v)) break;
        if (v < 0 || v > 0xFFFF) {
          Fail("group member ids are 0 to 65535");
          break;
        }
        members.push_back(static_cast<uint16_t>(v));
      }
      groups.emplace_back(Unquote(tokens[1]), members);
    } else if (word == "preload") {
      for (size_t i = 1; i < tokens.size(); ++i) {
        int64_t v = 0;
        if (!ParseInt(tokens[i], v)) break;
        preload.push_back(static_cast<int32_t>(v));
      }
    } else {
      Fail("expected class, struct, object, group or preload");
    }
  }
  // The loop ends the same way for the end of the text and for an error; only m_error tells them
  // apart.
  if (!m_error.empty()) {
    error = m_error;
    return false;
  }
  // Source order is kept within each list. Order between the lists does not matter, as the writer
  // stores them separately and Build fixes the order of the sections.
  for (const ClassPtr& levelClass : m_topLevel) writer.AddClass(*levelClass);
  for (const LevelWriterRecord& record : m_records) writer.AddRecord(record);
  for (const auto& group : groups) writer.AddGroup(group.first, group.second);
  for (int32_t index : preload) writer.AddPreload(index);
  return true;
}

}  // namespace

// Parsing errors carry a line number. Limits that only Build checks, such as name lengths, are
// reported without one, since the writer knows nothing of source lines. out changes only when both
// steps succeed.
bool BuildLevelFromSource(const std::string& source, std::string& out, std::string& error) {
  LevelWriter writer;
  SourceParser parser(source);
  if (!parser.Parse(writer, error)) return false;
  return writer.Build(out, error);
}

}  // namespace bake
