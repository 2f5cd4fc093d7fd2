// Demo steps that join entries to a pack an earlier step wrote (the skinned models and the
// world's models after "models", its textures after the model textures) rewrite the pack with
// its old entries first, so every entry keeps its index (a replaced one too).
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace bake {

// Rewrites the bundle's pack `name` (when there is one) with the entries added at its end, or
// put in the place of an entry of that name. False when the pack cannot be written.
bool AddToPack(const std::string& bundle, const std::string& name,
               const std::vector<std::pair<std::string, std::string>>& entries);
inline bool AddToPack(const std::string& bundle, const std::string& name, const std::string& entry,
                      const std::string& bytes) {
  return AddToPack(bundle, name, {{entry, bytes}});
}
// Adds built models to "models" and "models@2x"; when either cannot be written, says so naming
// `what` and returns false.
bool AddToModelPacks(const std::string& bundle, const std::vector<std::pair<std::string, std::string>>& models,
                     const char* what);

}  // namespace bake
