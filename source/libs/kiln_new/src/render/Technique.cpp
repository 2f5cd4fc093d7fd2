// Reading technique XML: techniques, passes, the shader element's version check and the
// parsers of uniform types and values, attribute sources and blend factors. Passes addressed
// to another driver are skipped; elements of another version are skipped.
#include "render/Technique.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/Platform.h"
#include "core/Stream.h"
#include "render/ParameterBlock.h"
#include "render/RenderDriver.h"
#include "render/RenderState.h"
#include "render/RenderTarget.h"
#include "render/Shader.h"
#include "render/XmlRead.h"

namespace {

// Technique files are small; anything larger is not one.
constexpr int32_t kMaxTechniqueBytes = 16 * 1024 * 1024;

// Turns technique XML into passes ready to draw. Text from a file or from memory is checked for
// whole UTF-8 sequences and bounded nesting before the XML parser sees it, and the "technique"
// element is then built in a fixed order: render targets, passes, linking. The render driver
// supplies the objects that a pass fills, and its name decides which passes are kept.
// Driver-resolved uniforms and samplers go to a pass's driver block and the others to its material
// block, and linking binds both to the shader. The keyword parsers at the end turn attribute texts
// into codes and numbers.
const char* NameOr(const InternedString& s) { return s.IsNull() ? "" : s.c_str(); }

// The XML parser recurses once per nesting level; technique files nest a handful deep.
constexpr int kMaxXmlDepth = 64;

// Deepest element nesting of the text, skipping comments, CDATA sections (shader code holds
// '<') and declarations. An upper estimate is enough: it only guards the parser's stack.
int XmlNestingDepth(const char* text) {
  int depth = 0;
  int deepest = 0;
  // Depth counts the open elements and deepest keeps the peak: "<a><b/><c></c></a>" gives 2, from
  // c inside a. An unfinished comment, CDATA section or tag ends the scan with the peak so far.
  for (const char* p = text; *p; ++p) {
    if (*p != '<') continue;
    if (std::strncmp(p, "<!--", 4) == 0) {
      const char* end = std::strstr(p + 4, "-->");
      if (!end) break;
      // This is the '>' of "-->"; the loop's own ++p then steps past it.
      p = end + 2;
    } else if (std::strncmp(p, "<![CDATA[", 9) == 0) {
      const char* end = std::strstr(p + 9, "]]>");
      if (!end) break;
      p = end + 2;
    } else if (p[1] == '/') {
      // A stray closing tag must not take the count below zero, or later elements would be counted
      // too shallow.
      if (depth > 0) --depth;
    } else if (p[1] == '?' || p[1] == '!') {
      continue;
    } else {
      // The tag ends at the first '>' outside quoted attribute values.
      const char* q = p + 1;
      char quote = 0;
      // Without the quote tracking, the '>' in an attribute such as a="x>y" would end the tag
      // early, and a '/' just before it would pass for a self-closing tag.
      for (; *q; ++q) {
        if (quote) {
          if (*q == quote) quote = 0;
        } else if (*q == '"' || *q == '\'') {
          quote = *q;
        } else if (*q == '>') {
          break;
        }
      }
      if (!*q) break;
      // A self-closing tag opens no level. Since q starts one past the '<', q[-1] stays inside the
      // text.
      if (q[-1] != '/') {
        if (++depth > deepest) deepest = depth;
      }
      p = q;
    }
  }
  return deepest;
}

// The parser steps over a multi-byte sequence by its lead byte alone, so a sequence cut short
// by the end of the text walks past the terminator: such texts are refused before parsing.
bool CompleteUtf8(const char* text) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;) {
    // The lead byte tells how many bytes must follow: 0xE2 asks for two. A lone continuation byte
    // (0x80 to 0xBF) asks for none and is let through.
    int follow = *p < 0x80 ? 0 : (*p >= 0xF0 ? 3 : (*p >= 0xE0 ? 2 : (*p >= 0xC0 ? 1 : 0)));
    ++p;
    for (int k = 0; k < follow; ++k, ++p) {
      // The terminator fails this test as well, so a text ending after 0xE2 0x82 is refused at its
      // final zero and the scan never runs past it.
      if ((*p & 0xC0) != 0x80) return false;
    }
  }
  return true;
}

}  // namespace

bool PassesVersionRule(const TiXmlElement* element) {
  const char* version = xmlread::Text(element, "version");
  return !version || xmlread::ParseInt(version, nullptr) == kTechniqueVersion;
}

// ---- Pass ----

Pass::Pass(const InternedString& passName) : m_name(passName) {
  RenderDriver* driver = GetRenderDriver();
  if (!driver) {
    Log("pass: no render driver, the pass has no blocks, state or shader");
    return;
  }
  // Without a driver these four stay null, which is why ReadPass and Link test them before use.
  m_materialBlock = driver->NewParameterBlock();
  m_driverBlock = driver->NewParameterBlock();
  m_renderState = driver->NewRenderState();
  m_shader = driver->NewShader();
}

// The pass owns its blocks, state and shader. The render target is borrowed from the driver, so it
// is not deleted here.
Pass::~Pass() {
  delete m_renderState;
  delete m_shader;
  delete m_driverBlock;
  delete m_materialBlock;
  m_name.Release();
}

bool Pass::Load(const TiXmlElement* element) { return ReadPass(this, element); }

// Runs after ReadPass, which fills the blocks and may replace the shader; bindings given to an
// earlier shader object would be lost with it.
void Pass::Link() {
  if (!m_shader) return;
  if (m_materialBlock) m_shader->Bind(m_materialBlock);
  if (m_driverBlock) m_shader->Bind(m_driverBlock);
  m_shader->Link();
}

bool ReadPass(Pass* pass, const TiXmlElement* element) {
  if (!pass || !element) return false;
  if (!PassesVersionRule(element)) {
    Log("pass: version '%s' is not %d, the pass stays empty", xmlread::Text(element, "version"),
        kTechniqueVersion);
    return false;
  }
  RenderDriver* driver = GetRenderDriver();
  if (const char* name = xmlread::Text(element, "name")) {
    pass->m_name.SetText(name);
  } else {
    Log("pass: no \"name\" attribute");
  }
  if (xmlread::Is(xmlread::Text(element, "type"), "auto")) pass->m_auto = 1;

  // A missing "rendertarget" element means the driver's default target, but an element naming an
  // unregistered target leaves the pass with a null one. The clear flag is read only from this
  // element.
  if (const TiXmlElement* rt = xmlread::Child(element, "rendertarget")) {
    pass->m_clear = xmlread::Is(xmlread::Text(rt, "clear"), "true") ? 1 : 0;
    const char* val = xmlread::Text(rt, "val");
    RenderTarget* target = (driver && val) ? driver->FindRenderTarget(InternedString(val)) : nullptr;
    if (!target) Log("pass '%s': render target '%s' is not registered", NameOr(pass->m_name), val ? val : "");
    pass->SetRenderTarget(target);
  } else {
    pass->SetRenderTarget(driver ? driver->GetDefaultRenderTarget() : nullptr);
  }

  if (const TiXmlElement* uniforms = xmlread::Child(element, "uniforms")) {
    for (const TiXmlElement* var = xmlread::Child(uniforms, "var"); var; var = xmlread::Next(var, "var")) {
      const char* name = xmlread::Text(var, "name");
      if (!name) Log("pass '%s': uniform without \"name\"", NameOr(pass->m_name));
      ParamValue value;
      // The type has to be set before the value is read, because ReadUniformValue chooses its
      // number parser by it.
      if (const char* type = xmlread::Text(var, "type")) ParseUniformType(&value, type);
      if (const char* val = xmlread::Text(var, "val")) ReadUniformValue(&value, val);
      // The block can be chosen only now: the driver gets its chance to resolve the text as an
      // automatic value inside ReadUniformValue.
      ParameterBlock* block = value.isAuto ? pass->m_driverBlock : pass->m_materialBlock;
      if (block) block->AddUniform(InternedString(name ? name : ""), value);
      value.Destroy();
    }
  }

  if (const TiXmlElement* attributes = xmlread::Child(element, "attributes")) {
    for (const TiXmlElement* var = xmlread::Child(attributes, "var"); var; var = xmlread::Next(var, "var")) {
      const char* name = xmlread::Text(var, "name");
      if (!name) Log("pass '%s': attribute without \"name\"", NameOr(pass->m_name));
      AttributeBinding binding;
      const char* val = xmlread::Text(var, "val");
      if (val) {
        ParseAttributeSource(&binding, val);
      } else {
        Log("pass '%s': attribute '%s' without \"val\" reads positions", NameOr(pass->m_name), name ? name : "");
      }
      // Unlike uniforms and samplers, attributes go to the driver block whatever their source.
      if (pass->m_driverBlock) pass->m_driverBlock->AddAttribute(InternedString(name ? name : ""), binding);
    }
  }

  if (const TiXmlElement* samplers = xmlread::Child(element, "samplers")) {
    for (const TiXmlElement* var = xmlread::Child(samplers, "var"); var; var = xmlread::Next(var, "var")) {
      const char* name = xmlread::Text(var, "name");
      if (!name) Log("pass '%s': sampler without \"name\"", NameOr(pass->m_name));
      SamplerBinding binding;
      const char* val = xmlread::Text(var, "val");
      if (val && driver) driver->ResolveSampler(&binding, InternedString(val));
      ParameterBlock* block = binding.isAuto ? pass->m_driverBlock : pass->m_materialBlock;
      if (block) block->AddSampler(InternedString(name ? name : ""), binding);
    }
  }

  if (const TiXmlElement* state = xmlread::Child(element, "renderstate")) {
    if (pass->m_renderState) pass->m_renderState->Load(state);
  }

  if (const TiXmlElement* shader = xmlread::Child(element, "shader")) {
    // The shader made by the constructor is given up only once its replacement exists, so a failed
    // creation leaves the pass with the old one.
    Shader* fresh = driver ? driver->NewShader() : nullptr;
    if (fresh) {
      delete pass->m_shader;
      pass->m_shader = fresh;
      fresh->Load(shader);
    }
  }

  if (const TiXmlElement* lods = xmlread::Child(element, "lods")) {
    for (const TiXmlElement* lod = xmlread::Child(lods, "lod"); lod; lod = xmlread::Next(lod, "lod")) {
      // Distances are appended in document order and are not sorted.
      pass->m_lodDistances.push_back(xmlread::Float(lod, "distance"));
    }
  }
  return true;
}

// ---- Shader element ----

bool Shader::Load(const TiXmlElement* element) {
  if (!PassesVersionRule(element)) {
    Log("shader: version '%s' is not %d, element skipped", xmlread::Text(element, "version"), kTechniqueVersion);
    return false;
  }
  Read(element);
  return true;
}

// ---- Technique ----

Technique::Technique(const InternedString& techniqueName) : m_name(techniqueName) {}

Technique::~Technique() {
  DeletePasses();
  m_name.Release();
  m_path.Release();
}

void Technique::DeletePasses() {
  for (Pass* p : m_passes) delete p;
  m_passes.clear();
}

bool Technique::Load(const InternedString& filePath) {
  // Stored before the file is opened, so Reload can try the same path again after a failed load.
  m_path = filePath;
  FileStream stream;
  if (!stream.Open(filePath, FileStream::kRead)) {
    Log("technique: cannot open '%s'", NameOr(filePath));
    return false;
  }
  bool ok = ParseTechnique(this, stream);
  stream.Close();
  return ok;
}

bool Technique::Reload() {
  if (m_path.IsNull() || m_path.length() == 0) return false;
  // BuildTechnique appends, so old passes left here would be doubled. They go before the file is
  // read: a failed reload leaves no passes, and Pass pointers taken earlier are invalid either
  // way.
  DeletePasses();
  // Load assigns its argument to m_path, so it is given a copy and not a reference to m_path
  // itself.
  InternedString path = m_path;
  return Load(path);
}

bool ParseTechnique(Technique* technique, Stream& stream) {
  if (!technique) return false;
  int32_t size = stream.GetSize();
  if (size < 0 || size > kMaxTechniqueBytes) {
    Log("technique: stream size %d is not that of a technique file", size);
    return false;
  }
  std::vector<char> text(static_cast<size_t>(size) + 1, '\0');
  int32_t got = size > 0 ? stream.Read(text.data(), size) : 0;
  if (got < 0) got = 0;
  // A read shorter than the stated size ends the text at the bytes that arrived; the extra byte in
  // the buffer leaves room for this terminator even when got equals size.
  text[static_cast<size_t>(got)] = '\0';
  return ParseTechniqueText(technique, text.data());
}

bool ParseTechniqueText(Technique* technique, const char* text) {
  if (!technique || !text) return false;
  // Both checks must come before Parse, since they refuse the texts that would run it past the
  // terminator or too deep into its recursion.
  if (!CompleteUtf8(text)) {
    Log("technique: the text holds a cut-short UTF-8 sequence");
    return false;
  }
  if (XmlNestingDepth(text) > kMaxXmlDepth) {
    Log("technique: elements nest deeper than %d levels", kMaxXmlDepth);
    return false;
  }
  TiXmlDocument document;
  document.Parse(text, nullptr, TIXML_ENCODING_UTF8);
  if (document.Error()) {
    Log("technique: XML error '%s' at line %d, column %d", document.ErrorDesc(), document.ErrorRow(),
        document.ErrorCol());
    return false;
  }
  const TiXmlElement* element = document.FirstChildElement("technique");
  if (!element) {
    Log("technique: no \"technique\" element");
    return false;
  }
  if (!PassesVersionRule(element)) {
    Log("technique: version '%s' is not %d, the technique has no passes", xmlread::Text(element, "version"),
        kTechniqueVersion);
    // Another version is not a failure to the caller: the answer is true, with nothing added to
    // the technique.
    return true;
  }
  BuildTechnique(technique, element);
  return true;
}

void BuildTechnique(Technique* technique, const TiXmlElement* element) {
  if (!technique || !element) return;
  if (const char* name = xmlread::Text(element, "name")) {
    technique->m_name.SetText(name);
  } else {
    Log("technique: no \"name\" attribute");
  }
  RenderDriver* driver = GetRenderDriver();
  if (!driver) {
    Log("technique '%s': no render driver, nothing built", NameOr(technique->m_name));
    return;
  }
  InternedString driverName = driver->GetName();

  // Targets come before passes because ReadPass looks its target up by name in the driver, and one
  // registered later would not be found.
  if (const TiXmlElement* targets = xmlread::Child(element, "rendertargets")) {
    for (const TiXmlElement* t = xmlread::Child(targets, "target"); t; t = xmlread::Next(t, "target")) {
      RenderTarget* target = driver->NewRenderTarget();
      if (!target) continue;
      target->Load(t);
      // The first target registered under a name stays. A later one of the same name is deleted
      // even though Load has already read it, which also happens to each named target when a
      // technique is reloaded.
      if (driver->FindRenderTarget(target->name) == nullptr) {
        driver->AddRenderTarget(target);
      } else {
        delete target;
      }
    }
  }

  for (const TiXmlElement* p = xmlread::Child(element, "pass"); p; p = xmlread::Next(p, "pass")) {
    const char* target = xmlread::Text(p, "target");
    // A pass without a "target" attribute is kept for every driver.
    if (target && InternedString(target) != driverName) continue;
    Pass* pass = new Pass(InternedString(""));
    pass->Load(p);
    // Load's answer is not used: a pass skipped for its version still takes a place in the list,
    // so pass indexes count it.
    technique->m_passes.push_back(pass);
  }

  for (size_t i = 0; i < technique->m_passes.size(); ++i) {
    LogFlush("<%s> Linking pass %d...", NameOr(technique->m_name), static_cast<int>(i));
    technique->m_passes[i]->Link();
  }
}

// ---- Keyword parsers ----

namespace {

struct TypeKeyword {
  const char* keyword;
  uint16_t code;
};
const TypeKeyword kTypeKeywords[] = {
    {"int", kParamInt},   {"float", kParamFloat}, {"matrix", kParamMatrix}, {"vec2", kParamVec2},
    {"vec3", kParamVec3}, {"vec4", kParamVec4},   {"3vec4", kParam3Vec4},   {"2vec3", kParam2Vec3},
};

struct BlendKeyword {
  const char* keyword;
  int code;
};
// Zero and one can be written as words or digits, and each inverse factor's code is one above its
// plain factor's, as with srcAlpha 6 and invSrcAlpha 7.
const BlendKeyword kBlendKeywords[] = {
    {"zero", 0},        {"0", 0},           {"one", 1},        {"1", 1},
    {"srcColor", 2},    {"invSrcColor", 3}, {"dstColor", 4},   {"invDstColor", 5},
    {"srcAlpha", 6},    {"invSrcAlpha", 7}, {"dstAlpha", 8},   {"invDstAlpha", 9},
};

}  // namespace

void ParseUniformType(ParamValue* value, const char* keyword) {
  if (!value) return;
  for (const TypeKeyword& k : kTypeKeywords) {
    if (xmlread::Is(keyword, k.keyword)) {
      // Asking for the type it already has leaves the value and its contents untouched.
      if (value->type == k.code) return;
      // Only an untyped value takes a type: a typed one would lose its storage.
      if (value->type != kParamUntyped) value->Destroy();
      value->SetType(k.code);
      return;
    }
  }
  Log("uniform: unknown type '%s' ignored", keyword ? keyword : "");
}

bool ReadUniformValue(ParamValue* value, const char* text) {
  if (!value || !text) return false;
  RenderDriver* driver = GetRenderDriver();
  // The driver is asked first, so an automatic value's name works with any declared type, even
  // with none.
  if (driver && driver->ResolveAutoValue(value, InternedString(text))) return true;
  const char* p = text;
  switch (value->type) {
    case kParamInt: {
      const char* end = nullptr;
      int32_t v = xmlread::ParseInt(p, &end);
      // An unmoved end pointer is what tells "abc" from a real "0"; on failure the value keeps
      // what it held.
      if (end != p) value->SetInt(v);
      else Log("uniform: '%s' is not an integer", text);
      return end != p;
    }
    case kParamFloat: {
      char* end = nullptr;
      float v = std::strtof(p, &end);
      if (end != p) value->SetFloat(v);
      else Log("uniform: '%s' is not a number", text);
      return end != p;
    }
    case kParamMatrix:
    case kParamVec2:
    case kParamVec3:
    case kParamVec4: {
      float* data = value->Data();
      int n = value->FloatCount();
      int read = 0;
      // Numbers are parted by white space only, as strtof skips nothing else: "1 0 0" fills three
      // of a vec4's four, is logged and still answers true, while "1,2" stops after the 1.
      // Components not reached keep their earlier contents.
      for (; data && read < n; ++read) {
        char* end = nullptr;
        float v = std::strtof(p, &end);
        if (end == p) break;
        data[read] = v;
        p = end;
      }
      if (read < n) Log("uniform: '%s' holds %d of %d numbers", text, read, n);
      return read > 0;
    }
    default:
      // 3vec4, 2vec3 and untyped values have no text form, so only the driver's automatic values
      // can fill them.
      return false;
  }
}

void ParseAttributeSource(AttributeBinding* binding, const char* keyword) {
  if (!binding || !keyword) return;
  if (xmlread::Is(keyword, "mesh.positions")) {
    binding->source = 0;
  } else if (xmlread::Is(keyword, "mesh.normals")) {
    binding->source = 1;
  } else if (xmlread::Is(keyword, "mesh.colors")) {
    binding->source = 2;
  } else if (std::strlen(keyword) == 8 && xmlread::Is(std::string(keyword, 7).c_str(), "mesh.uv") &&
             keyword[7] >= '0' && keyword[7] <= '7') {
    // The length test ahead of this makes keyword[7] the one digit after "mesh.uv": "mesh.uv2"
    // gives 3 + 2 = 5, and the UV sources span 3 to 10.
    binding->source = 3 + (keyword[7] - '0');
  } else {
    Log("attribute: unknown source '%s' ignored", keyword);
  }
}

// An unknown keyword is logged and costs only this factor, which falls back to the caller's
// default.
int ParseBlendFactor(const char* keyword, int defaultCode) {
  for (const BlendKeyword& k : kBlendKeywords) {
    if (xmlread::Is(keyword, k.keyword)) return k.code;
  }
  Log("blend: unknown factor '%s', default %d used", keyword ? keyword : "", defaultCode);
  return defaultCode;
}
