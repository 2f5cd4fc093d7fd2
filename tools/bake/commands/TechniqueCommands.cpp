// Demo step "techniques": copies the technique files of assets/demo/techniques to the bundle's
// top folder (the boot state loads them by bare name) and the GLSL they include to
// "shaders/". A file whose XML does not parse, or whose technique is not named as its file,
// stops the step.
#include <tinyxml.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "tools/bake/Command.h"

namespace bake {
namespace {

namespace fs = std::filesystem;

bool CheckTechnique(const std::string& path, const std::string& bytes, const std::string& expectedName) {
  TiXmlDocument document;
  document.Parse(bytes.c_str(), nullptr, TIXML_ENCODING_UTF8);
  if (document.Error()) {
    std::fprintf(stderr, "bake demo: %s: XML error '%s' at line %d\n", path.c_str(), document.ErrorDesc(),
                 document.ErrorRow());
    return false;
  }
  const TiXmlElement* technique = document.FirstChildElement("technique");
  const char* name = technique ? technique->Attribute("name") : nullptr;
  if (!name || expectedName != name) {
    std::fprintf(stderr, "bake demo: %s: the technique must be named '%s'\n", path.c_str(), expectedName.c_str());
    return false;
  }
  return true;
}

bool CopyFolder(const fs::path& from, const fs::path& to, const std::string& extension, bool check) {
  std::error_code ec;
  fs::create_directories(to, ec);
  int copied = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(from, ec)) {
    if (!entry.is_regular_file() || entry.path().extension() != extension) continue;
    bool ok = false;
    std::string bytes = ReadWholeFile(entry.path().string(), &ok);
    if (!ok) {
      std::fprintf(stderr, "bake demo: cannot read %s\n", entry.path().c_str());
      return false;
    }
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
  return copied > 0 || !check;
}

bool DemoTechniques(const std::string& assets, const std::string& bundle) {
  fs::path source = fs::path(assets) / "techniques";
  if (!CopyFolder(source, bundle, ".xml", true)) {
    std::fprintf(stderr, "bake demo: no technique files copied from %s\n", source.c_str());
    return false;
  }
  return CopyFolder(source / "shaders", fs::path(bundle) / "shaders", ".glsl", false);
}

Registrar techniquesStep(30, "techniques", DemoTechniques);

}  // namespace
}  // namespace bake
