// Adding entries to a pack of the bundle.
#include "tools/bake/commands/BundlePacks.h"

#include <strings.h>
#include <cstdio>

#include "core/InternedString.h"
#include "core/PackArchive.h"
#include "host/Paths.h"
#include "tools/bake/writers/PackWriter.h"

namespace bake {

bool AddToPack(const std::string& bundle, const std::string& name,
               const std::vector<std::pair<std::string, std::string>>& entries) {
  PackWriter writer;
  std::vector<bool> used(entries.size(), false);
  const std::string previous = host::BundleDir();
  // PackArchive::Open is given only a name, so the bundle directory is switched for the read and
  // put back below whether or not the pack opened.
  host::SetBundleDir(bundle);
  {
    PackArchive pack;
    if (pack.Open(InternedString(name))) {
      // Copies all but the first and last entries: with a count of 5, entries 1 to 3.
      for (int i = 1; i + 1 < pack.GetCount(); ++i) {
        const InternedString entryName = pack.GetEntryName(i);
        size_t k = 0;
        while (k < entries.size() && !InternedString::EqualsNoCase(entryName, entries[k].first)) ++k;
        if (k < entries.size()) {
          writer.Add(entries[k].first, entries[k].second);  // replaced where it stood
          used[k] = true;
          continue;
        }
        uint8_t* data = pack.ReadEntryData(i);
        const int32_t size = pack.GetEntrySize(i);
        // An entry whose data comes back null is still added, empty, so the ones after it keep
        // their indices.
        writer.Add(entryName.c_str(), data ? std::string(reinterpret_cast<char*>(data), static_cast<size_t>(size))
                                           : std::string());
        delete[] data;
      }
    }
  }
  host::SetBundleDir(previous);
  for (size_t k = 0; k < entries.size(); ++k) {
    // Names not met in the old pack go at the end, in the order given; with no old pack, that is
    // all of them.
    if (!used[k]) writer.Add(entries[k].first, entries[k].second);
  }
  return writer.WriteTo(bundle + "/" + name);
}

bool AddToModelPacks(const std::string& bundle, const std::vector<std::pair<std::string, std::string>>& models,
                     const char* what) {
  // If the first write fails, "models@2x" is not attempted; if the second fails, "models" stays
  // rewritten.
  if (AddToPack(bundle, "models", models) && AddToPack(bundle, "models@2x", models)) return true;
  std::fprintf(stderr, "bake demo: cannot add %s to the model packs\n", what);
  return false;
}

}  // namespace bake
