// Reading a pass's shader element, building the base and flavor programs, and tying the
// pass's parameter blocks to every program's lists and OpenGL locations.
#include "render/gles2/GLES2Shader.h"

#include <tinyxml.h>

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <set>

#include "core/Platform.h"
#include "render/ParameterBlock.h"
#include "render/ShaderSource.h"
#include "render/Technique.h"
#include "render/XmlRead.h"
#include "render/gles2/GLES2Driver.h"

namespace {

// Turns a pass's shader element into OpenGL programs, one for the base and one for each flavor
// that is asked for. Read stores the expanded sources and the flavor sets, Bind collects the
// parameter blocks, and Link, which needs both, builds the base and the precompiled flavors.
// GetProgram then matches a draw's values against the flavor sets and builds a flavor on its first
// use. Every build goes through BuildProgram, which copies the blocks' entries into the program's
// own lists and replaces them with the locations OpenGL reports. The helpers before the class
// methods serve mostly to name the source file behind a failed build.
constexpr GLsizei kMaxInfoLog = 2048;

// Tokens separated by runs of commas and blanks.
std::vector<std::string> SplitTokens(const char* text) {
  // The terminating zero counts as a separator too, so the last token is stored before the loop
  // ends. Empty tokens are dropped: "0, 1,,2" gives "0", "1", "2", and a null text gives an empty
  // list.
  std::vector<std::string> tokens;
  if (!text) return tokens;
  std::string current;
  for (const char* p = text;; ++p) {
    if (*p == '\0' || *p == ',' || *p == ' ') {
      if (!current.empty()) tokens.push_back(current);
      current.clear();
      if (*p == '\0') break;
    } else {
      current += *p;
    }
  }
  return tokens;
}

// A missing element and an element without text both give an empty string; a std::string must not
// be made from a null pointer.
std::string ElementText(const TiXmlElement* element) {
  const char* text = element ? element->GetText() : nullptr;
  return text ? std::string(text) : std::string();
}

enum class LogKind { kProgram, kShader };
// Name 0 stands for an object that was not made: its title is still written, followed by an empty
// text. The text goes through "%s" because a compiler log may itself hold percent signs.
void LogInfo(const char* title, GLuint name, LogKind kind) {
  char buffer[kMaxInfoLog + 1] = {};
  GLsizei length = 0;
  if (name != 0) {
    if (kind == LogKind::kProgram) glGetProgramInfoLog(name, kMaxInfoLog, &length, buffer);
    else glGetShaderInfoLog(name, kMaxInfoLog, &length, buffer);
  }
  if (length < 0) length = 0;
  if (length > kMaxInfoLog) length = kMaxInfoLog;
  buffer[length] = '\0';
  LogFlush("%s", title);
  LogFlush("%s", buffer);
}

// Counts the line ends in the first "end" bytes, so adding 1 gives the 1-based line on which
// position "end" lies.
int CountLines(const std::string& text, size_t end) {
  int n = 0;
  for (size_t i = 0; i < end && i < text.size(); ++i) n += text[i] == '\n' ? 1 : 0;
  return n;
}

// The top-level "#include" files of an element text and the lines each takes once expanded,
// found by expanding the text the way ExpandShaderIncludes does at its first level.
std::vector<GLES2Shader::IncludeSpan> FindIncludeSpans(const std::string& source) {
  std::vector<GLES2Shader::IncludeSpan> spans;
  std::string text = source;
  size_t p = text.find("#include");
  while (p != std::string::npos) {
    size_t e = text.find('\n', p + 8);
    if (e == std::string::npos) e = text.size();
    std::string argument = text.substr(p + 8, e - p - 8);
    size_t q0 = argument.find('"');
    size_t q1 = argument.rfind('"');
    // Without a pair of quotes the rest of the line is kept as the file name, blanks included.
    if (q0 != std::string::npos && q1 != q0) argument = argument.substr(q0 + 1, q1 - q0 - 1);
    const std::string directive = "#include \"" + argument + "\"";
    const std::string piece = ExpandShaderIncludes(directive, ".");
    GLES2Shader::IncludeSpan span;
    span.file = argument;
    span.first = CountLines(text, p) + 1;
    if (piece == directive) {  // missing: the expansion stops here and leaves the directive
      span.last = span.first;
      spans.push_back(span);
      break;
    }
    span.last = span.first + CountLines(piece, piece.size()) - (!piece.empty() && piece.back() == '\n' ? 1 : 0);
    spans.push_back(span);
    // The directive's own line end is dropped with it, so the line numbers after the file depend
    // on the line end the file itself brings.
    std::string rest = e < text.size() ? text.substr(e + 1) : std::string();
    text = text.substr(0, p) + piece + rest;
    // The search goes on behind the inserted text, so files included from within a file get no
    // span of their own and count as part of the top-level one.
    p = text.find("#include", p + piece.size());
  }
  return spans;
}

// The compiler's log of a source that did not compile (the driver's compile said it and kept
// nothing of it).
std::string CompileLog(GLenum type, const std::string& source) {
  // Compiles the source a second time just for its messages, and deletes the shader once the log
  // is copied. Needs the same preamble and source as the failed build, or the line numbers in the
  // log would not fit.
  GLuint shader = glCreateShader(type);
  if (shader == 0) return std::string();
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  char buffer[kMaxInfoLog + 1] = {};
  GLsizei length = 0;
  glGetShaderInfoLog(shader, kMaxInfoLog, &length, buffer);
  glDeleteShader(shader);
  if (length < 0) length = 0;
  if (length > kMaxInfoLog) length = kMaxInfoLog;
  return std::string(buffer, static_cast<size_t>(length));
}

// The first line of a log, without its line end; at most 200 characters.
std::string FirstLine(const std::string& log) {
  std::string line = log.substr(0, log.find_first_of("\r\n"));
  if (line.size() > 200) line.resize(200);
  return line;
}

// The source line of the first message of a compiler log ("0:12(3): error ..." or
// "ERROR: 0:12: ..."); 0 when none is given.
int FirstErrorLine(const std::string& log) {
  for (size_t i = 0; i + 2 < log.size(); ++i) {
    // Looks for source string number 0 followed by a colon. A digit before the zero rules out the
    // end of a longer number, such as the "10:" in "10:5".
    if (log[i] != '0' || log[i + 1] != ':' || (i > 0 && std::isdigit(static_cast<unsigned char>(log[i - 1])))) continue;
    size_t j = i + 2;
    int line = 0;
    while (j < log.size() && std::isdigit(static_cast<unsigned char>(log[j])) && line < 1000000)
      line = line * 10 + (log[j++] - '0');
    // The number must have at least one digit and end in '(' or ':'. In "0:12(3): error" the
    // digits stop at '(' and the result is 12.
    if (j > i + 2 && j < log.size() && (log[j] == '(' || log[j] == ':')) return line;
  }
  return 0;
}

// What marks a source file as damaged whatever the compiler says (a file cut short or zeroed
// makes the compiler complain further on, often in the next file): NUL bytes, blocks or
// parentheses that do not close, no line end at the end. Null when it looks whole.
const char* DamageOf(const std::string& text) {
  if (text.find('\0') != std::string::npos) return "holds NUL bytes";
  int braces = 0, parentheses = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Comments are skipped so that brackets inside them do not count. A line comment that runs to
    // the end of the text just ends the scan, and the checks after the loop still apply.
    if (text.compare(i, 2, "//") == 0) {
      i = text.find('\n', i);
      if (i == std::string::npos) break;
    } else if (text.compare(i, 2, "/*") == 0) {
      i = text.find("*/", i + 2);
      if (i == std::string::npos) return "ends inside a comment";
      // The find stops on the '*'; this step and the loop's own move past the '/'.
      ++i;
    } else {
      braces += text[i] == '{' ? 1 : text[i] == '}' ? -1 : 0;
      parentheses += text[i] == '(' ? 1 : text[i] == ')' ? -1 : 0;
    }
  }
  if (braces != 0) return "has blocks that do not close";
  if (parentheses != 0) return "has parentheses that do not close";
  if (!text.empty() && text.back() != '\n') return "ends without a line end";
  return nullptr;
}

// Damaged source files already named this run: every technique that includes one fails with
// it, and the file is named once.
std::set<std::string>& NamedFiles() {
  // Shared by all shaders, and lives from the first call to the end of the run. SayBuildFailure
  // adds to it and takes a failed insertion to mean that the file was named before.
  static std::set<std::string> files;
  return files;
}

}  // namespace

// The flavor sets belong to the shader and are deleted here; the parameter blocks are left alone.
GLES2Shader::~GLES2Shader() {
  for (FlavorSet* set : flavorSets) delete set;
  flavorSets.clear();
}

// Keeps linkCounts parallel to blocks, with one zeroed counter per uniform. The row is sized now,
// so a block must have all its uniforms before it is bound. A null block is ignored.
void GLES2Shader::Bind(ParameterBlock* block) {
  if (!block) return;
  blocks.push_back(block);
  linkCounts.emplace_back(static_cast<size_t>(block->UniformCount()), 0);
}

void GLES2Shader::Read(const TiXmlElement* element) {
  const std::string vertexText = ElementText(xmlread::Child(element, "vshader"));
  const std::string fragmentText = ElementText(xmlread::Child(element, "fshader"));
  vertexSource = ExpandShaderIncludes(vertexText, ".");
  fragmentSource = ExpandShaderIncludes(fragmentText, ".");
  // The spans come from the text before expansion, since the expanded source no longer shows where
  // a file began; their line numbers still refer to the expanded source.
  vertexFiles = FindIncludeSpans(vertexText);
  fragmentFiles = FindIncludeSpans(fragmentText);
  // The parent of the shader element is taken as the pass and the parent of that as the technique.
  // Either may be absent or unnamed, which leaves an empty name in the failure message.
  const TiXmlNode* pass = element ? element->Parent() : nullptr;
  const TiXmlNode* technique = pass ? pass->Parent() : nullptr;
  const char* passText = pass && pass->ToElement() ? pass->ToElement()->Attribute("name") : nullptr;
  const char* techniqueText = technique && technique->ToElement() ? technique->ToElement()->Attribute("name") : nullptr;
  passName = passText ? passText : "";
  techniqueName = techniqueText ? techniqueText : "";
  ReadFlavors(element);
}

void GLES2Shader::SayBuildFailure(const std::string& preamble, const ShaderProgram& program) {
  // One message per shader is enough: flavors share the same sources, so a broken file would
  // otherwise be reported again for each of them.
  if (m_failureSaid) return;
  m_failureSaid = true;
  const std::string where = "technique \"" + techniqueName + "\" (pass \"" + passName + "\")";
  struct Stage {
    const char* name;
    GLenum type;
    const std::string& source;
    const std::vector<IncludeSpan>& files;
    bool failed;
  };
  const Stage stages[] = {
      {"vertex", GL_VERTEX_SHADER, vertexSource, vertexFiles, program.vertexShader == 0},
      {"fragment", GL_FRAGMENT_SHADER, fragmentSource, fragmentFiles, program.fragmentShader == 0},
  };
  // A shader name of 0 means that the stage did not compile. The vertex stage goes first when both
  // failed; when neither did, the failure lies in the link.
  const Stage* failed = stages[0].failed ? &stages[0] : stages[1].failed ? &stages[1] : nullptr;
  std::string what;  // what went wrong, in the compiler's or the linker's words
  if (failed) {
    what = "the " + std::string(failed->name) + " shader of " + where + " does not compile";
    const std::string log = FirstLine(CompileLog(failed->type, preamble + failed->source));
    if (!log.empty()) what += ": " + log;
  } else {
    char buffer[kMaxInfoLog + 1] = {};
    GLsizei length = 0;
    if (program.program != 0) glGetProgramInfoLog(program.program, kMaxInfoLog, &length, buffer);
    if (length < 0 || length > kMaxInfoLog) length = 0;
    what = "the program of " + where + " does not link";
    const std::string log = FirstLine(std::string(buffer, static_cast<size_t>(length)));
    if (!log.empty()) what += ": " + log;
  }
  // A file that looks damaged is the one named (a file cut short or zeroed makes the compiler
  // complain further on, often in the next file; a zeroed one may even compile, cut at its first
  // byte, and fail only the link).
  const IncludeSpan* file = nullptr;
  const char* damage = nullptr;
  for (const Stage& stage : stages) {
    // After a compile failure just the files of that stage are searched; after a link failure
    // those of both.
    if (failed && &stage != failed) continue;
    for (const IncludeSpan& span : stage.files) {
      const std::string directive = "#include \"" + span.file + "\"";
      const std::string text = ExpandShaderIncludes(directive, ".");
      // The test of "file" comes first so that DamageOf stops running once a damaged file is
      // found; otherwise a later whole file would reset "damage" to null. A text equal to its
      // directive is a file that could not be read, and is passed over.
      if (!file && text != directive && (damage = DamageOf(text)) != nullptr) file = &span;
    }
  }
  // Else the file holding the compiler's line, or past a file's end (a construct left open runs
  // on into the text after it) that file.
  int line = 0;
  if (!file && failed) {
    line = FirstErrorLine(CompileLog(failed->type, preamble + failed->source)) - CountLines(preamble, preamble.size());
    // The spans are in ascending order, so the last one that starts at or before the line wins,
    // even if the line lies past its end.
    for (const IncludeSpan& span : failed->files) {
      if (line >= span.first) file = &span;
    }
  }
  if (file && !NamedFiles().insert(file->file).second) {
    LogFlush("shader: %s does not %s either (a file named above); nothing is drawn with it", where.c_str(),
             failed ? "compile" : "link");
  } else if (file) {
    const std::string fault = damage ? damage : line > file->last ? "or the text after it is wrong" : "is wrong";
    LogFlush("shader: \"%s\" %s (%s); nothing is drawn with it", file->file.c_str(), fault.c_str(), what.c_str());
  } else {
    LogFlush("shader: %s; nothing is drawn with it", what.c_str());
  }
}

// Set 0 is the base set, holding one program under the empty choice list; GetProgram and Link rely
// on this and start their flavor loops at 1. Link calls this as well, because a shader given its
// text by SetSources may never have passed through Read.
void GLES2Shader::EnsureBaseSet() {
  if (!flavorSets.empty()) return;
  FlavorSet* base = new FlavorSet;
  base->programs[std::vector<int>()] = new ShaderProgram;
  flavorSets.push_back(base);
}

ShaderProgram* GLES2Shader::BaseProgram() const {
  return flavorSets.empty() ? nullptr : flavorSets[0]->Find(std::vector<int>());
}

void GLES2Shader::ReadFlavors(const TiXmlElement* element) {
  EnsureBaseSet();
  for (const TiXmlElement* f = xmlread::Child(element, "flavor"); f; f = xmlread::Next(f, "flavor")) {
    FlavorSet* set = new FlavorSet;
    for (const TiXmlElement* var = xmlread::Child(f, "var"); var; var = xmlread::Next(var, "var")) {
      const char* name = xmlread::Text(var, "name");
      // A variable without a name is still added, because variables and optionNames must stay
      // parallel: one index serves both.
      set->variables.emplace_back(name ? name : "");
      set->optionNames.push_back(SplitTokens(xmlread::Text(var, "val")));
    }
    // Has to follow the variable loop, since the precompiled choices are looked up among the
    // variables and options read there.
    if (const TiXmlElement* pre = xmlread::Child(f, "precompiled")) ReadPrecompiledFlavors(set, pre);
    flavorSets.push_back(set);
  }
}

void GLES2Shader::ReadPrecompiledFlavors(FlavorSet* set, const TiXmlElement* element) {
  for (const TiXmlElement* f = xmlread::Child(element, "flavor"); f; f = xmlread::Next(f, "flavor")) {
    // One option index per variable, with -1 for a variable that is not mentioned or whose value
    // is none of its options. With A offering "0 1" and B offering "low high", an entry that gives
    // just B as "high" becomes {-1, 1}.
    std::vector<int> list(set->variables.size(), -1);
    for (const TiXmlElement* var = xmlread::Child(f, "var"); var; var = xmlread::Next(var, "var")) {
      InternedString name(xmlread::Text(var, "name") ? xmlread::Text(var, "name") : "");
      const char* val = xmlread::Text(var, "val");
      for (size_t i = 0; i < set->variables.size(); ++i) {
        if (set->variables[i] != name) continue;
        int found = -1;
        const std::vector<std::string>& options = set->optionNames[i];
        for (size_t k = 0; k < options.size() && found < 0; ++k) {
          if (xmlread::Is(val, options[k].c_str())) found = static_cast<int>(k);
        }
        list[i] = found;
        break;
      }
    }
    set->precompiled.push_back(list);
  }
}

// Ties each variable to the pass uniform of the same name and turns the option texts into values.
// The index lists are reset first, so it can run again on the same set. It needs the blocks to be
// bound.
void GLES2Shader::PrepareFlavorSet(FlavorSet* set) {
  size_t n = set->variables.size();
  set->uniformBlock.assign(n, -1);
  set->uniformIndex.assign(n, -1);
  set->optionValues.resize(n);
  for (size_t i = 0; i < n; ++i) {
    int blockIndex = -1;
    int h = -1;
    // The search ends at the first block that has the uniform, so an earlier bound block takes
    // precedence over a later one with the same name.
    for (size_t b = 0; b < blocks.size() && h < 0; ++b) {
      h = blocks[b]->FindUniform(set->variables[i]);
      if (h >= 0) blockIndex = static_cast<int>(b);
    }
    if (h < 0) {
      LogFlush("flavor variable '%s' is no uniform of the pass", set->variables[i].c_str());
      // The variable keeps -1 for both block and index, and its option values are not filled in.
      continue;
    }
    // Gives the uniform a nonzero count even if no program has a location for it, as it takes part
    // in choosing the flavor.
    linkCounts[static_cast<size_t>(blockIndex)][static_cast<size_t>(h)] = 1;
    set->uniformBlock[i] = blockIndex;
    set->uniformIndex[i] = h;
    const ParamValue& uniform = blocks[static_cast<size_t>(blockIndex)]->m_uniforms[static_cast<size_t>(h)];
    std::vector<ParamValue>& options = set->optionValues[i];
    options.resize(set->optionNames[i].size());
    for (size_t k = 0; k < options.size(); ++k) {
      // Each option starts from the uniform itself, and then its own text is read into it.
      options[k].Assign(uniform);
      ReadUniformValue(&options[k], set->optionNames[i][k].c_str());
    }
  }
}

// Appends the block's entries to the program's lists and leaves each entry's index in the block.
// Every program starts with empty lists and takes the blocks in the same order, so those indexes
// fit all programs: after a block of 2 uniforms, the next block's uniforms get slots 2, 3 and so
// on. The order of the blocks must therefore not change once programs exist.
void GLES2Shader::AddBlockToProgram(ParameterBlock* block, ShaderProgram* program) {
  for (AttributeBinding& binding : block->m_attributes) {
    AttributeBinding copy;
    copy.source = binding.source;
    if (binding.hasLocation) {
      copy.hasLocation = 1;
      copy.location = binding.location;
    }
    program->attributes.push_back(copy);
    binding.hasLocation = 1;
    binding.location = static_cast<int32_t>(program->attributes.size() - 1);
  }
  for (ParamValue& uniform : block->m_uniforms) {
    program->uniforms.emplace_back();
    program->uniforms.back().Assign(uniform);
    // The uploaded and recordedCounter lists grow together with uniforms, so that one slot indexes
    // all three.
    program->uploaded.push_back(0);
    program->recordedCounter.push_back(0);
    uniform.slot = static_cast<int32_t>(program->uniforms.size() - 1);
    uniform.hasSlot = 1;
  }
  for (SamplerBinding& binding : block->m_samplers) {
    SamplerBinding copy;
    if (binding.hasLocation) {
      copy.hasLocation = 1;
      copy.location = binding.location;
    }
    if (binding.isAuto) {
      copy.isAuto = 1;
      copy.autoId = binding.autoId;
    }
    program->samplers.push_back(copy);
    program->samplerUnits.push_back(-1);
    binding.location = static_cast<int32_t>(program->samplers.size() - 1);
    binding.hasLocation = 1;
  }
}

std::string GLES2Shader::Preamble(const FlavorSet& set, const std::vector<int>& choices, int flavorNumber) {
  std::string text;
  if (flavorNumber == 0) {
    text = "#define BASE_FLAVOR\t1\n#define IS_FLAVOR 0\n";
  } else {
    text = "#define IS_FLAVOR" + std::to_string(flavorNumber) + "\n";
    for (size_t j = 0; j < set.variables.size(); ++j) {
      // A choice that is missing or out of range gives an empty option, so the macro is still
      // defined but has no value. For a variable SKIN with options "0" and "2", choice 1 gives
      // "#define DU_SKIN 2".
      int c = j < choices.size() ? choices[j] : -1;
      const std::vector<std::string>& options = set.optionNames[j];
      std::string option = (c >= 0 && static_cast<size_t>(c) < options.size()) ? options[static_cast<size_t>(c)] : "";
      text += "#define DU_" + std::string(set.variables[j].c_str()) + " " + option + "\n";
    }
  }
  // These line ends are part of the compiled text; SayBuildFailure subtracts them with the rest of
  // the preamble from the compiler's line.
  text += "\n\n\n";
  return text;
}

// Fills the program's lists from the blocks, compiles and links, then replaces the copied
// locations with the real ones. The program's choices must be set beforehand, as the preamble is
// made from them.
void GLES2Shader::BuildProgram(const FlavorSet& set, ShaderProgram* program, int flavorNumber) {
  for (ParameterBlock* block : blocks) AddBlockToProgram(block, program);

  std::string preamble = Preamble(set, program->choices, flavorNumber);
  LogFlush("--------------\nFlavor DU %d...", flavorNumber);
  LogFlush("%s", preamble.c_str());
  LogFlush("***");

  // Building a program must not change the program OpenGL draws with: the state cache
  // believes it knows that one.
  GLint previousProgram = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &previousProgram);

  program->vertexShader = GLES2Driver::CompileVertexShader((preamble + vertexSource).c_str());
  program->fragmentShader = GLES2Driver::CompileFragmentShader((preamble + fragmentSource).c_str());
  program->program = glCreateProgram();
  // A stage that did not compile has nothing to attach. The link then fails, because OpenGL ES 2.0
  // needs both stages, and the failure is handled in one place below.
  if (program->vertexShader) glAttachShader(program->program, program->vertexShader);
  if (program->fragmentShader) glAttachShader(program->program, program->fragmentShader);

  for (ParameterBlock* block : blocks) {
    for (size_t j = 0; j < block->m_attributes.size(); ++j) {
      AttributeBinding& entry = program->attributes[static_cast<size_t>(block->m_attributes[j].location)];
      // Asks for the attribute's source number as its location, so an attribute has the same
      // location in each program that uses it. OpenGL applies such a binding at the next link, so
      // this must come before glLinkProgram.
      glBindAttribLocation(program->program, static_cast<GLuint>(entry.source), block->m_attributeNames[j].c_str());
      entry.hasLocation = 1;
      entry.location = entry.source;
    }
  }

  glLinkProgram(program->program);
  glValidateProgram(program->program);
  GLint linked = GL_FALSE;
  glGetProgramiv(program->program, GL_LINK_STATUS, &linked);
  // glUniform1i writes to the program in use, so the sampler units below can be set only while
  // this one is current.
  if (linked) glUseProgram(program->program);
  // Must run before the failed program is deleted at the end, since it reads the link log from it.
  if (!linked) SayBuildFailure(preamble, *program);

  LogInfo("<Program Log>", program->program, LogKind::kProgram);
  LogInfo("<VShader Log>", program->vertexShader, LogKind::kShader);
  LogInfo("<FShader Log>", program->fragmentShader, LogKind::kShader);

  LogFlush("Linking uniforms...");
  for (size_t b = 0; b < blocks.size(); ++b) {
    ParameterBlock* block = blocks[b];
    for (size_t j = 0; j < block->m_uniforms.size(); ++j) {
      ParamValue& entry = program->uniforms[static_cast<size_t>(block->m_uniforms[j].slot)];
      // The block's slot is the index into the program's list, while the entry's slot becomes the
      // OpenGL location. A program that did not link has no locations to ask for, so all its
      // entries are marked as unused.
      GLint location = linked ? glGetUniformLocation(program->program, block->m_uniformNames[j].c_str()) : -1;
      if (location < 0) {
        entry.hasSlot = 0;
        continue;
      }
      // The counter is a single byte; stopping at 255 keeps it from wrapping round to 0, which
      // would look like a uniform no program uses.
      if (linkCounts[b][j] < 255) ++linkCounts[b][j];
      entry.slot = location;
      entry.hasSlot = 1;
      LogFlush("Uniform '%s' linked to %d", block->m_uniformNames[j].c_str(), location);
    }
  }

  LogFlush("Linking samplers...");
  // Units are handed out without gaps, and only to samplers the program really has. Of three
  // samplers with the middle one unused, the units are 0, -1 and 1, and samplerCount is 2.
  int unit = 0;
  for (ParameterBlock* block : blocks) {
    for (size_t j = 0; j < block->m_samplers.size(); ++j) {
      size_t index = static_cast<size_t>(block->m_samplers[j].location);
      SamplerBinding& entry = program->samplers[index];
      GLint location = linked ? glGetUniformLocation(program->program, block->m_samplerNames[j].c_str()) : -1;
      if (location < 0) {
        entry.hasLocation = 0;
        program->samplerUnits[index] = -1;
        continue;
      }
      entry.location = location;
      entry.hasLocation = 1;
      glUniform1i(location, unit);
      program->samplerUnits[index] = unit;
      LogFlush("Sampler '%s' linked to %d", block->m_samplerNames[j].c_str(), location);
      ++unit;
    }
  }
  program->samplerCount = unit;

  LogFlush("Linking attributes...");
  for (ParameterBlock* block : blocks) {
    for (size_t j = 0; j < block->m_attributes.size(); ++j) {
      AttributeBinding& entry = program->attributes[static_cast<size_t>(block->m_attributes[j].location)];
      GLint location = linked ? glGetAttribLocation(program->program, block->m_attributeNames[j].c_str()) : -1;
      if (location < 0) {
        entry.hasLocation = 0;
        continue;
      }
      entry.hasLocation = 1;
      entry.location = location;
      LogFlush("Attribute '%s' linked to %d", block->m_attributeNames[j].c_str(), location);
    }
  }

  glUseProgram(static_cast<GLuint>(previousProgram));
  // A program that did not link is never drawn with (GetProgram answers null for it).
  if (!linked && program->program != 0) {
    glDeleteProgram(program->program);
    // The ShaderProgram stays in its set with program 0, so GetProgram finds it and does not try
    // the same failing build again at every draw.
    program->program = 0;
  }
}

// Call it after Read or SetSources and after every Bind. The sets are prepared first, because
// matching a draw's values needs their uniform indexes and option values.
void GLES2Shader::Link() {
  EnsureBaseSet();
  for (FlavorSet* set : flavorSets) PrepareFlavorSet(set);
  if (ShaderProgram* base = BaseProgram()) BuildProgram(*flavorSets[0], base, 0);
  for (size_t s = 1; s < flavorSets.size(); ++s) {
    FlavorSet* set = flavorSets[s];
    for (const std::vector<int>& list : set->precompiled) {
      // A choice list given twice is built once.
      if (set->Find(list)) continue;
      ShaderProgram* program = new ShaderProgram;
      program->choices = list;
      program->key = set->KeyOf(list);
      // The program joins the set before it is built, because the flavor number comes from the
      // set's ProgramCount and number 0 is the base preamble's.
      set->programs[list] = program;
      LogFlush("Creating new precompiled flavor for '%s' <key: %" PRIu64 ">...", "", program->key);
      BuildProgram(*set, program, set->ProgramCount());
      PrepareFlavorSet(set);
    }
  }
}

uint64_t GLES2Shader::ComputeFlavorKey(const FlavorSet& set, const std::vector<ParamValue>* materialValues,
                                       const std::vector<ParamValue>& autoValues) const {
  std::vector<int> choices;
  if (!set.MatchOptions(&choices, materialValues, autoValues)) return ~static_cast<uint64_t>(0);
  return set.KeyOf(choices);
}

// Tries the flavor sets in the order they were read, and the first that matches decides. If its
// program did not build, the result is null, not the base program, so a caller must be ready to
// skip the draw. A new combination of options is compiled right here, in the middle of drawing.
ShaderProgram* GLES2Shader::GetProgram(const std::vector<ParamValue>* materialValues,
                                       const std::vector<ParamValue>& autoValues) {
  std::vector<int>& choices = m_choices;
  for (size_t s = 1; s < flavorSets.size(); ++s) {
    FlavorSet* set = flavorSets[s];
    if (!set->MatchOptions(&choices, materialValues, autoValues)) continue;
    if (ShaderProgram* found = set->Find(choices)) return found->program != 0 ? found : nullptr;
    ShaderProgram* program = new ShaderProgram;
    program->choices = choices;
    program->key = set->KeyOf(choices);
    set->programs[choices] = program;
    LogFlush("Creating new flavor for '%s' <key: %" PRIu64 ">...", "", program->key);
    BuildProgram(*set, program, set->ProgramCount());
    return program->program != 0 ? program : nullptr;
  }
  ShaderProgram* base = BaseProgram();
  // Reached when no flavor set matches; null when there is no base program or it did not build.
  return base && base->program != 0 ? base : nullptr;
}
