// Demo step "techniques": copies the technique files of assets/demo/techniques to the bundle's
// top folder (the boot state loads them by bare name) and the GLSL they include to
// "shaders/". A file whose XML does not parse, whose technique is not named as its file, or
// one of whose passes lacks a material parameter that level materials write, stops the step.
#include <tinyxml.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "tools/bake/Command.h"

namespace bake {
namespace {

namespace fs = std::filesystem;

// The per-material parameters level materials write by name: every pass of every technique
// declares them, and the two-texture family also the custom colours and combiner stages.
const char* const kMaterialParameters[] = {"MaterialUseLighting", "MaterialFog",         "MaterialAlphaRef",
                                           "MaterialAlphaTest",   "MaterialAmbient",     "MaterialDiffuse",
                                           "MaterialEmissive",    "MaterialSpecular",    "MaterialHasSpecular",
                                           "MaterialShininess",   "MaterialHasOnlyEmissive"};

// Builds the list that each pass is held to. Names not starting with "uber" get the 11 shared
// parameters. The "uber" ones add 2 colours and 2 units x 2 stages x 8 fields = 32 names, 45 in
// all.
std::vector<std::string> RequiredParameters(const std::string& technique) {
  std::vector<std::string> names(std::begin(kMaterialParameters), std::end(kMaterialParameters));
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test: "uber_x" matches and "my_uber" does not.
  if (technique.rfind("uber", 0) != 0) return names;
  names.push_back("CustomColor0");
  names.push_back("CustomColor1");
  for (int unit = 0; unit < 2; ++unit) {
    // The parts are joined in the order unit, stage, field, giving names from "Unit0ColorFunction"
    // to "Unit1AlphaScale". The spelling must equal the "name" attributes in the XML exactly.
    for (const char* stage : {"Color", "Alpha"}) {
      for (const char* field : {"Function", "Src0", "Op0", "Src1", "Op1", "Src2", "Op2", "Scale"})
        names.push_back("Unit" + std::to_string(unit) + stage + field);
    }
  }
  return names;
}

// Each pass is judged alone: a parameter declared in one pass does not count for the next. The
// check stops at the first missing name, so a file with several gaps reports them one run at a
// time.
bool CheckParameters(const std::string& path, const TiXmlElement* technique, const std::string& name) {
  const std::vector<std::string> required = RequiredParameters(name);
  for (const TiXmlElement* pass = technique->FirstChildElement("pass"); pass; pass = pass->NextSiblingElement("pass")) {
    std::set<std::string> declared;
    const TiXmlElement* uniforms = pass->FirstChildElement("uniforms");
    // A pass without a "uniforms" element skips the loop and leaves the set empty, so its first
    // required parameter is reported as missing.
    for (const TiXmlElement* var = uniforms ? uniforms->FirstChildElement("var") : nullptr; var;
         var = var->NextSiblingElement("var")) {
      if (const char* n = var->Attribute("name")) declared.insert(n);
    }
    // Used for the message only. The attribute may be absent, and a null pointer must not reach
    // %s.
    const char* target = pass->Attribute("target");
    for (const std::string& parameter : required) {
      if (declared.count(parameter)) continue;
      std::fprintf(stderr, "bake demo: %s: the %s pass does not declare the material parameter '%s'\n", path.c_str(),
                   target ? target : "untargeted", parameter.c_str());
      return false;
    }
  }
  return true;
}

bool CheckTechnique(const std::string& path, const std::string& bytes, const std::string& expectedName) {
  TiXmlDocument document;
  document.Parse(bytes.c_str(), nullptr, TIXML_ENCODING_UTF8);
  // The parse result has to be tested before the tree is walked, so that broken XML is reported
  // with its row and not as a wrongly named technique.
  if (document.Error()) {
    std::fprintf(stderr, "bake demo: %s: XML error '%s' at line %d\n", path.c_str(), document.ErrorDesc(),
                 document.ErrorRow());
    return false;
  }
  const TiXmlElement* technique = document.FirstChildElement("technique");
  const char* name = technique ? technique->Attribute("name") : nullptr;
  // Covers a missing "technique" root, a missing name attribute and a differing name. The null
  // test comes first because comparing a std::string with a null pointer is undefined.
  if (!name || expectedName != name) {
    std::fprintf(stderr, "bake demo: %s: the technique must be named '%s'\n", path.c_str(), expectedName.c_str());
    return false;
  }
  // technique points into the tree that document owns, so this check has to finish before document
  // goes out of scope.
  return CheckParameters(path, technique, expectedName);
}

// Copies the files directly inside one folder, without descending into subfolders. With check set,
// each file is validated as a technique and at least one must be copied. The first failure returns
// at once, and files already written stay.
bool CopyFolder(const fs::path& from, const fs::path& to, const std::string& extension, bool check) {
  std::error_code ec;
  fs::create_directories(to, ec);
  int copied = 0;
  // Opening the listing sets ec anew, so the test after the loop is about listing the folder, not
  // about creating the target. A folder that cannot be opened gives an empty loop.
  for (const fs::directory_entry& entry : fs::directory_iterator(from, ec)) {
    // The extension includes its dot and is compared with case, so "a.xml" is taken and "a.XML" is
    // passed over.
    if (!entry.is_regular_file() || entry.path().extension() != extension) continue;
    bool ok = false;
    std::string bytes = ReadWholeFile(entry.path().string(), &ok);
    if (!ok) {
      std::fprintf(stderr, "bake demo: cannot read %s\n", entry.path().c_str());
      return false;
    }
    // The stem is the expected name: "glow.xml" must hold a technique named "glow". Checking
    // before the write keeps a rejected file out of the bundle.
    if (check && !CheckTechnique(entry.path().string(), bytes, entry.path().stem().string())) return false;
    if (!WriteWholeFile((to / entry.path().filename()).string(), bytes)) {
      std::fprintf(stderr, "bake demo: cannot write %s\n", (to / entry.path().filename()).c_str());
      return false;
    }
    ++copied;
  }
  if (ec) {
    std::fprintf(stderr, "bake demo: cannot list %s\n", from.c_str());
    return false;
  }
  // Finding no files fails the checked copy of techniques but is accepted for the unchecked copy
  // of shaders.
  return copied > 0 || !check;
}

bool DemoTechniques(const std::string& assets, const std::string& bundle) {
  fs::path source = fs::path(assets) / "techniques";
  // Any failure inside CopyFolder ends here, so this message follows a more exact one, or stands
  // alone when the folder holds no .xml file.
  if (!CopyFolder(source, bundle, ".xml", true)) {
    std::fprintf(stderr, "bake demo: no technique files copied from %s\n", source.c_str());
    return false;
  }
  return CopyFolder(source / "shaders", fs::path(bundle) / "shaders", ".glsl", false);
}

Registrar techniquesStep(30, "techniques", DemoTechniques);

}  // namespace
}  // namespace bake
