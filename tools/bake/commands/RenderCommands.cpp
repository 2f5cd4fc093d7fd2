// bake pvr OUT FORMAT WIDTH HEIGHT PIXELS [--mipmaps] [--cube] [--raw]
//   writes a PVR texture. PIXELS holds RGBA8888 pixels of level 0 (six faces one after the
//   other with --cube), converted to FORMAT; with --raw it holds every level (and face) ready
//   in FORMAT. FORMAT: a code or rgba5551, rgba4444, rgba8888, rgb565, rgb888, i8, ai88.
// bake dump pvr FILE [ENTRY] : what the texture loader reads: header, format, every level.
// bake dump technique FILE [ENTRY] [--driver NAME] : what the technique reader builds for a driver.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/Platform.h"
#include "core/Stream.h"
#include "render/ParameterBlock.h"
#include "render/PvrFile.h"
#include "render/RenderDriver.h"
#include "render/RenderState.h"
#include "render/RenderTarget.h"
#include "render/Shader.h"
#include "render/Technique.h"
#include "render/XmlRead.h"
#include "render/gles2/GLES2ParameterBlock.h"
#include "render/gles2/GLES2RenderState.h"
#include "tools/bake/Command.h"
#include "tools/bake/writers/PvrWriter.h"

namespace bake {
namespace {

// ---- bake pvr ----

uint32_t ParseFormat(const std::string& text) {
  // The codes here are the ones PvrWriter takes as its format, so a name and its number give the
  // same file: "rgb565" and "19" both yield 19.
  struct Named {
    const char* name;
    uint32_t code;
  };
  static const Named kNames[] = {{"rgba5551", 17}, {"rgba4444", 16}, {"rgba8888", 18}, {"rgb565", 19},
                                 {"rgb888", 21},   {"i8", 22},       {"ai88", 23}};
  for (const Named& n : kNames) {
    if (xmlread::Is(text.c_str(), n.name)) return n.code;
  }
  // Text that matches no name has to be a decimal number from end to end. Empty text leaves end at
  // the start and "18x" stops at the x, so both give 0, as does a code PvrWriter cannot write. 0
  // is therefore the caller's sign of refusal and can't double as a format.
  char* end = nullptr;
  unsigned long code = std::strtoul(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0' || !PvrWriter::IsWritable(static_cast<uint32_t>(code))) return 0;
  return static_cast<uint32_t>(code);
}

// Accepts a whole decimal number from 1 to 4096 and leaves *out alone on refusal. A number too
// long for strtoul comes back as its largest value, so the upper bound turns it away too.
bool ParseSize(const std::string& text, uint32_t* out) {
  char* end = nullptr;
  unsigned long v = std::strtoul(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != '\0' || v == 0 || v > 4096) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

// Cuts PIXELS into faces, hands each to a PvrWriter and writes OUT only once every byte is
// accounted for, so refused input leaves no new file behind. Returns 2 for a wrong command line
// and 1 when reading, converting or writing fails.
int PvrCommand(const Args& args) {
  if (args.size() < 5) {
    std::fprintf(stderr, "usage: bake pvr OUT FORMAT WIDTH HEIGHT PIXELS [--mipmaps] [--cube] [--raw]\n");
    return 2;
  }
  bool mipmaps = false, cube = false, raw = false;
  // Options come after the five fixed arguments, in any order. An unknown one ends the command
  // before PIXELS is read.
  for (size_t i = 5; i < args.size(); ++i) {
    if (args[i] == "--mipmaps") mipmaps = true;
    else if (args[i] == "--cube") cube = true;
    else if (args[i] == "--raw") raw = true;
    else {
      std::fprintf(stderr, "bake pvr: unknown option '%s'\n", args[i].c_str());
      return 2;
    }
  }
  uint32_t format = ParseFormat(args[1]);
  uint32_t width = 0, height = 0;
  if (format == 0) {
    std::fprintf(stderr, "bake pvr: '%s' is not an uncompressed PVR format\n", args[1].c_str());
    return 2;
  }
  if (!ParseSize(args[2], &width) || !ParseSize(args[3], &height)) {
    std::fprintf(stderr, "bake pvr: width and height are 1 to 4096\n");
    return 2;
  }
  bool ok = false;
  std::string pixels = ReadWholeFile(args[4], &ok);
  if (!ok) {
    std::fprintf(stderr, "bake pvr: cannot read %s\n", args[4].c_str());
    return 1;
  }
  PvrWriter writer(format, width, height);
  writer.SetCubeMap(cube);
  const int faces = cube ? 6 : 1;
  std::string error;
  // Read position in PIXELS, carried across faces and levels. Each piece is checked against the
  // size before it is cut, because substr would quietly return a short piece at the end of the
  // data.
  size_t at = 0;
  for (int f = 0; f < faces; ++f) {
    if (raw) {
      std::vector<std::string> levels;
      // Raw input runs through all the levels of one face before the next face starts. LevelBytes
      // gives each level's size in the target format, so block or pixel sizes stay out of this
      // loop.
      for (uint32_t level = 0;; ++level) {
        size_t n = static_cast<size_t>(writer.LevelBytes(level));
        if (at + n > pixels.size()) {
          std::fprintf(stderr, "bake pvr: %s ends inside face %d level %u\n", args[4].c_str(), f, level);
          return 1;
        }
        levels.push_back(pixels.substr(at, n));
        at += n;
        // Without --mipmaps level 0 is the only one. With it the chain goes on until both sides
        // are down to 1 or less: 8 x 2 gives shifted sizes 8x2, 4x1, 2x0 and 1x0, hence four
        // levels. The shifted 0 serves only this test; the byte count comes from LevelBytes.
        uint32_t w = width >> level, h = height >> level;
        if (!mipmaps || (w <= 1 && h <= 1)) break;
      }
      ok = writer.AddSurface(levels, &error);
    } else {
      // RGBA input is level 0 alone, at four bytes a pixel, whatever the target format and with or
      // without --mipmaps. A 64 x 32 face takes 8192 bytes, and a cube of them 49152.
      size_t n = static_cast<size_t>(width) * height * 4;
      if (at + n > pixels.size()) {
        std::fprintf(stderr, "bake pvr: %s holds %zu bytes, face %d needs %zu more\n", args[4].c_str(),
                     pixels.size(), f, n);
        return 1;
      }
      ok = writer.AddSurfaceRGBA(pixels.substr(at, n), mipmaps, &error);
      at += n;
    }
    if (!ok) {
      std::fprintf(stderr, "bake pvr: %s\n", error.c_str());
      return 1;
    }
  }
  // Leftover bytes mean the size, format or options do not fit the data. Six 64 x 64 RGBA faces
  // are 98304 bytes; given without --cube, one face uses 16384 and the other 81920 are reported
  // here.
  if (at != pixels.size()) {
    std::fprintf(stderr, "bake pvr: %s has %zu bytes beyond the pixels\n", args[4].c_str(), pixels.size() - at);
    return 1;
  }
  if (!writer.WriteTo(args[0])) {
    std::fprintf(stderr, "bake pvr: cannot write %s\n", args[0].c_str());
    return 1;
  }
  return 0;
}

// ---- bake dump pvr ----

int DumpPvr(const Args& args) {
  // Reads just the header fields that tell the length, then that much of the file, and lets
  // PvrFile judge it. A texture the parser refuses is reported on standard output with its reason,
  // as a result of the dump, and the command returns 1.
  if (args.empty() || args.size() > 2) {
    std::fprintf(stderr, "usage: bake dump pvr FILE [ENTRY]\n");
    return 2;
  }
  DumpSource source;
  if (!source.Open("pvr", args[0], args.size() == 2 ? args[1] : "") || !source.Expect("pvr", "a PVR texture"))
    return 1;
  // The header's data size (a surface's) and surface count say how much follows it; nothing
  // past that is read.
  uint8_t field[4] = {};
  // Puts a little-endian 32-bit header field together byte by byte, so the host's byte order does
  // not matter. Widening to int64_t first keeps a field with its top bit set positive.
  auto fieldAt = [&](int64_t offset) {
    source.ReadAt(offset, field, 4);
    return int64_t{field[0]} | (int64_t{field[1]} << 8) | (int64_t{field[2]} << 16) | (int64_t{field[3]} << 24);
  };
  // A surface count of 0 is taken as one surface, or the product would drop the pixels altogether.
  // With a data size of 8192 and six surfaces, 49152 bytes are wanted after the header.
  const int64_t dataSize = fieldAt(20) * std::max<int64_t>(1, fieldAt(48));
  std::string bytes;
  if (!source.ReadPrefix(kPvrHeaderSize + dataSize, &bytes)) return 1;
  PvrFile file;
  std::string reason;
  if (!file.Parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &reason)) {
    std::printf("pvr %s: refused: %s\n", source.Label().c_str(), reason.c_str());
    return 1;
  }
  const PvrHeader& h = file.header;
  std::printf("pvr %s: %lld bytes\n", source.Label().c_str(), static_cast<long long>(source.Size()));
  // Only the prefix was read, so the difference from the source's full size is what follows the
  // last surface.
  if (source.Size() > static_cast<int64_t>(bytes.size()))
    std::printf("  %lld bytes after the texture data\n", static_cast<long long>(source.Size()) - static_cast<long long>(bytes.size()));
  std::printf("  size %u x %u, mipmaps %u, surfaces %u, data size %u, header bits per pixel %u\n", h.width, h.height,
              h.mipmapCount, h.surfaceCount, h.dataSize, h.bitsPerPixel);
  std::printf("  format %u %s (%u bits per pixel%s), flags 0x%08X%s%s\n", file.format.code, file.format.name,
              file.format.bitsPerPixel, file.format.compressed ? ", compressed" : "", h.flags,
              file.isCubeMap ? ", cube map" : "", file.hasAlpha ? ", alpha" : "");
  for (const PvrLevel& l : file.levels) {
    std::printf("  surface %u level %u: %u x %u, %llu bytes at %llu\n", l.surface, l.level, l.width, l.height,
                static_cast<unsigned long long>(l.size), static_cast<unsigned long long>(l.offset));
  }
  return 0;
}

// ---- bake dump technique ----

// Reads techniques as a back end would, without OpenGL: plain blocks and states, targets
// that only keep their size, and shaders that keep the element they were given.
class DumpTarget : public RenderTarget {
 public:
  // A width or height of 0 or less becomes 512, each on its own, so the dump shows 512 where the
  // technique gives no usable size.
  bool Create(const InternedString& n, const InternedString& f, int32_t w, int32_t h) override {
    name = n;
    formatName = f;
    width = w > 0 ? w : 512;
    height = h > 0 ? h : 512;
    created = true;
    return true;
  }
  bool Begin(bool) override { return true; }
  // Set by Create alone. A listed target that was made but never created is printed as
  // "(skipped)".
  bool created = false;
};

// Stands in for a compiled shader: nothing is compiled, and Read keeps one printable line for each
// direct child of the shader element.
class DumpShader : public Shader {
 public:
  void Bind(ParameterBlock*) override { ++binds; }
  void Link() override { linked = true; }
  void Read(const TiXmlElement* element) override {
    // A line is the child's name, its attributes as name="value", and the length of its text in
    // place of the text, so shader source does not flood the dump. Deeper elements are not
    // visited.
    for (const TiXmlElement* e = element->FirstChildElement(); e; e = e->NextSiblingElement()) {
      std::string line = e->Value();
      for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next())
        line += std::string(" ") + a->Name() + "=\"" + a->Value() + "\"";
      const char* text = e->GetText();
      if (text) line += " (" + std::to_string(std::strlen(text)) + " characters of text)";
      elements.push_back(line);
    }
  }
  int binds = 0;
  bool linked = false;
  std::vector<std::string> elements;
};

// The driver name changes only what GetName answers, which is how a technique can be read for
// either driver; blocks, states, shaders and targets are of the same kinds under any name.
class DumpDriver : public RenderDriver {
 public:
  // The default target is registered before any technique is read, so it takes index 0 and the
  // technique's own targets follow from 1. DumpTechnique starts its listing there for that reason.
  explicit DumpDriver(const std::string& driverName) : m_name(driverName) {
    auto* target = new DumpTarget();
    target->name.SetText("default");
    m_defaultRenderTarget = target;
    AddRenderTarget(target);
  }
  // Deletes the targets added while reading. The default one is passed over here.
  ~DumpDriver() override {
    for (RenderTarget* t : m_renderTargets) {
      if (t != m_defaultRenderTarget) delete t;
    }
  }
  InternedString GetName() override { return InternedString(m_name.c_str()); }
  ParameterBlock* NewParameterBlock() override { return new GLES2ParameterBlock(); }
  Shader* NewShader() override { return new DumpShader(); }
  RenderState* NewRenderState() override { return new GLES2RenderState(); }
  RenderTarget* NewRenderTarget() override { return new DumpTarget(); }
  // Semantic names are the back end's; a dump takes every dotted name that is not a number
  // for one, and prints it as such.
  bool ResolveAutoValue(ParamValue* out, const InternedString& n) override {
    // The name must start with an ASCII letter and contain a dot: "camera.position" is taken,
    // while "1.5", ".5" and "true" are not. On false the value is left untouched for the caller to
    // treat as a literal.
    const char* t = n.c_str();
    bool name = ((t[0] >= 'a' && t[0] <= 'z') || (t[0] >= 'A' && t[0] <= 'Z')) && std::strchr(t, '.');
    if (!name) return false;
    out->isAuto = 1;
    // The semantic is the name's index in semanticNames, taken before the push, so the first name
    // gets 0. PrintBlock uses it to find the name again. A repeated name gets a new entry each
    // time, which costs nothing but a duplicate string.
    out->semantic = static_cast<uint32_t>(semanticNames.size());
    semanticNames.push_back(t);
    return true;
  }
  std::vector<std::string> semanticNames;

 private:
  std::string m_name;
};

const char* TypeName(uint16_t type) {
  // The order of the names must follow the numeric parameter types, 0 to 8. Any higher type prints
  // as "unknown" and does not index past the table.
  static const char* kNames[] = {"untyped", "int", "float", "matrix", "vec2", "vec3", "vec4", "3vec4", "2vec3"};
  return type <= 8 ? kNames[type] : "unknown";
}

void PrintValue(const ParamValue& v) {
  std::printf("%s", TypeName(v.type));
  if (v.type == kParamInt) std::printf(" %d", v.GetInt());
  if (v.type == kParamFloat) std::printf(" %g", static_cast<double>(v.GetFloat()));
  if (const float* d = v.Data()) {
    for (int i = 0; i < v.FloatCount(); ++i) std::printf(" %g", static_cast<double>(d[i]));
  }
}

// Uniforms, attributes and samplers each have a second array of names beside them, matched by
// index. A null block prints nothing, so passes without one need no test at the call.
void PrintBlock(const char* title, const ParameterBlock* block, const DumpDriver* driver) {
  if (!block) return;
  for (size_t i = 0; i < block->m_uniforms.size(); ++i) {
    const ParamValue& v = block->m_uniforms[i];
    std::printf("    %s uniform %s: ", title, block->m_uniformNames[i].c_str());
    // The semantic means an index only if this driver's ResolveAutoValue set it. One outside the
    // list is printed as a plain value.
    if (v.isAuto && v.semantic < driver->semanticNames.size())
      std::printf("automatic '%s', ", driver->semanticNames[v.semantic].c_str());
    PrintValue(v);
    std::printf("\n");
  }
  for (size_t i = 0; i < block->m_attributes.size(); ++i)
    std::printf("    %s attribute %s: source %d\n", title, block->m_attributeNames[i].c_str(),
                block->m_attributes[i].source);
  for (size_t i = 0; i < block->m_samplers.size(); ++i) {
    const SamplerBinding& s = block->m_samplers[i];
    std::printf("    %s sampler %s", title, block->m_samplerNames[i].c_str());
    if (s.isAuto) std::printf(": render target 0x%X", static_cast<unsigned>(s.autoId));
    std::printf("\n");
  }
}

void PrintLog(const char* text, bool) { std::printf("  log: %s\n", text); }

// Parses the file with a DumpDriver in place of the running renderer, then prints the passes,
// states and parameters that came out. No OpenGL context is needed.
int DumpTechnique(const Args& args) {
  // FILE [ENTRY] [--driver NAME]
  Args given = args;
  std::string driverName = kGLES2DriverName;
  // The option counts only as the last two arguments, after at least a file; the size test comes
  // first so that size() - 2 cannot wrap. "a.xml --driver GLES1.1" leaves just "a.xml" in given.
  if (given.size() >= 3 && given[given.size() - 2] == "--driver") {
    driverName = given.back();
    given.resize(given.size() - 2);
  }
  // A last argument that still starts with "--" is an option without its value or an unknown one,
  // and gets the usage line rather than being taken for an entry name.
  if (given.empty() || given.size() > 2 || given.back().rfind("--", 0) == 0) {
    std::fprintf(stderr, "usage: bake dump technique FILE [ENTRY] [--driver GLES2.0|GLES1.1]\n");
    return 2;
  }
  DumpSource source;
  if (!source.Open("technique", given[0], given.size() == 2 ? given[1] : "") ||
      !source.Expect("xml", "a technique file (XML)"))
    return 1;
  // Techniques are a few kilobytes of XML; the text has no counts to bound it otherwise.
  constexpr int64_t kMaxTechniqueBytes = 16 << 20;
  if (source.Size() > kMaxTechniqueBytes) {
    std::fprintf(stderr, "bake dump technique: %s has %lld bytes, more than a technique file may (16 MiB)\n",
                 source.Label().c_str(), static_cast<long long>(source.Size()));
    return 1;
  }
  std::string text;
  if (!source.ReadPrefix(source.Size(), &text)) return 1;
  bool ok = true;
  // ParseTechniqueText takes no driver, so the dump's driver is offered through the global
  // platform. This platform lives on the stack: g_platform must be put back before the function
  // returns.
  Platform platform;
  Platform* previous = g_platform;
  g_platform = &platform;
  auto* driver = new DumpDriver(driverName);
  platform.m_renderDriver = driver;
  std::printf("technique file %s for driver %s\n", source.Label().c_str(), driverName.c_str());
  // Messages are printed as "log:" lines only while the text is parsed; the sink is cleared
  // straight after, before the results are printed.
  SetPrintSink(PrintLog);
  // Carries the exit code past the clean-up below. A return from inside the block would skip it
  // and leave g_platform pointing at a dead object.
  int result = 0;
  {
    // The inner block ends the technique's life before the driver is deleted, since its passes
    // point to render targets the driver deletes.
    Technique technique{InternedString("")};
    ok = ParseTechniqueText(&technique, text.c_str());
    SetPrintSink(nullptr);
    if (!ok) {
      std::printf("refused\n");
      result = 1;
    } else {
      std::printf("technique %s: %d passes\n", technique.GetName().c_str(), technique.GetPassCount());
      for (int i = 1; i < driver->GetRenderTargetCount(); ++i) {
        // The cast holds because DumpDriver makes nothing but DumpTarget objects, in its
        // constructor and in NewRenderTarget. The shader cast further down rests on NewShader in
        // the same way.
        auto* t = static_cast<DumpTarget*>(driver->GetRenderTargetAt(i));
        std::printf("  render target %d %s: format '%s', %d x %d%s\n", i, t->name.c_str(), t->formatName.c_str(),
                    t->width, t->height, t->created ? "" : " (skipped)");
      }
      for (int i = 0; i < technique.GetPassCount(); ++i) {
        const Pass* p = technique.GetPass(i);
        const RenderState* s = p->m_renderState;
        std::printf("  pass %d %s%s: target %s%s\n", i, p->m_name.c_str(), p->m_auto ? " (auto)" : "",
                    p->m_renderTarget ? p->m_renderTarget->name.c_str() : "(none)", p->m_clear ? ", cleared" : "");
        // A pass without a render state simply has no state line.
        if (s) {
          std::printf("    state: flags 0x%02X, blend %d %d eq %d, alpha ref %g, %s, queue %d\n", s->flags,
                      s->srcFactor, s->dstFactor, s->blendEquation, static_cast<double>(s->alphaRef),
                      s->winding ? "ccw" : "cw", s->GetQueueKind());
        }
        for (float d : p->m_lodDistances) std::printf("    lod distance %g\n", static_cast<double>(d));
        PrintBlock("material", p->m_materialBlock, driver);
        PrintBlock("driver", p->m_driverBlock, driver);
        for (const std::string& e : static_cast<const DumpShader*>(p->m_shader)->elements)
          std::printf("    shader %s\n", e.c_str());
      }
    }
  }
  // The order matters: the platform lets go of the driver before it is deleted, so neither it nor
  // its destructor is left with a dangling pointer, and the previous platform returns last.
  platform.m_renderDriver = nullptr;
  delete driver;
  g_platform = previous;
  return result;
}

Registrar pvrVerb("pvr", "OUT FORMAT WIDTH HEIGHT PIXELS [--mipmaps] [--cube] [--raw]",
                  "write a PVR texture from raw RGBA pixels", PvrCommand);
// The final true marks a "bake dump" kind, which lets this share the name "pvr" with the writing
// command above.
Registrar pvrDump("pvr", "FILE [ENTRY]", "a PVR texture: size, format, every surface and mip level", DumpPvr, true);
Registrar techniqueDump("technique", "FILE [ENTRY] [--driver GLES2.0|GLES1.1]",
                        "a technique file: the passes, states and parameters one driver gets", DumpTechnique, true);

}  // namespace
}  // namespace bake
