// bake anim OUT SRC    : builds an animation pack entry from a text source (AnimWriter.h).
// bake dump anim FILE [ENTRY] : what the engine's reader sees: joints, length, and each track's
//                        constant or keys (times in ms, rotations decoded).
// Demo steps: every assets/demo/anims/NAME.anim becomes entry NAME of "anims" (and its "@2x"
// twin); the skinned arm that plays "arm_wave" joins the model packs as "arm_skinned".
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/Platform.h"
#include "core/Stream.h"
#include "scene/AnimatedModel.h"
#include "scene/Animation.h"
#include "tools/bake/Command.h"
#include "tools/bake/commands/BundlePacks.h"
#include "tools/bake/writers/AnimWriter.h"
#include "tools/bake/writers/PackWriter.h"
#include "tools/bake/writers/SkinnedCharacterWriter.h"
#include "tools/bake/writers/SkinnedMeshWriter.h"

namespace bake {
namespace {

int AnimCommand(const Args& args) {
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: bake anim OUT SRC\n");
    return 2;
  }
  bool ok = false;
  const std::string source = ReadWholeFile(args[1], &ok);
  if (!ok) {
    std::fprintf(stderr, "bake anim: cannot read %s\n", args[1].c_str());
    return 1;
  }
  AnimRecord record;
  std::string error;
  if (!ParseAnimSource(source, &record, &error)) {
    std::fprintf(stderr, "bake anim: %s: %s\n", args[1].c_str(), error.c_str());
    return 1;
  }
  if (!WriteWholeFile(args[0], BuildAnimation(record))) {
    std::fprintf(stderr, "bake anim: cannot write %s\n", args[0].c_str());
    return 1;
  }
  return 0;
}

void StderrSink(const char* text, bool) { std::fprintf(stderr, "%s\n", text); }

void PrintTrack(const TrackHeader& h, int kind) {
  static const char* const kNames[3] = {"position", "rotation", "scale"};
  std::printf("    %-8s", kNames[kind]);
  if (h.IsConstant()) {
    const float* c = h.constant.get();
    if (!c) {
      std::printf(" constant identity%s\n", h.IsCompact() ? " (compact)" : "");
    } else if (kind == 1) {
      std::printf(" constant (%g, %g, %g, %g)\n", c[0], c[1], c[2], c[3]);
    } else {
      std::printf(" constant (%g, %g, %g)\n", c[0], c[1], c[2]);
    }
    return;
  }
  const KeyTrack* k = h.keys.get();
  const int count = k ? k->count : 0;
  std::printf(" %d keys%s\n", count, h.IsCompact() ? " (compact)" : "");
  for (int i = 0; i < count; ++i) {
    const long long t = static_cast<long long>(k->TimeAt(i));
    if (kind == 1) {
      const size_t at = static_cast<size_t>(i) * (h.IsCompact() ? 3 : 4);
      Quaternion q = h.IsCompact() ? Animation::DecodeRotation6(&k->rotations[at])
                                   : Animation::DecodeRotation8(&k->rotations[at]);
      std::printf("      %8lld ms (%.5f, %.5f, %.5f, %.5f)\n", t, q.x, q.y, q.z, q.w);
    } else {
      const float* v = &k->vectors[static_cast<size_t>(i) * 3];
      std::printf("      %8lld ms (%g, %g, %g)\n", t, v[0], v[1], v[2]);
    }
  }
}

int DumpAnim(const Args& args) {
  if (args.empty() || args.size() > 2) {
    std::fprintf(stderr, "usage: bake dump anim FILE [ENTRY]\n");
    return 2;
  }
  DumpSource source;
  if (!source.Open("anim", args[0], args.size() == 2 ? args[1] : "") || !source.Expect(",", "an animation")) return 1;
  DumpStream stream(source);
  Animation anim;
  SetPrintSink(StderrSink);
  const int loaded = anim.Load(stream, InternedString(source.Label()));
  SetPrintSink(nullptr);
  if (!loaded) {
    std::fprintf(stderr, "bake dump anim: %s is not a readable animation\n", source.Label().c_str());
    return 1;
  }
  // An animation fills its entry exactly: bytes left over mean the counts were read from
  // something else.
  if (stream.Tell() != stream.GetSize()) {
    std::fprintf(stderr, "bake dump anim: %s is not an animation: its counts end at byte %d of %d\n",
                 source.Label().c_str(), stream.Tell(), stream.GetSize());
    return 1;
  }
  std::printf("anim %s: %d joints, length %d ms\n", source.Label().c_str(), anim.GetJointCount(), anim.GetLength());
  for (int j = 0; j < anim.GetJointCount(); ++j) {
    std::printf("  joint %d %s\n", j, anim.GetJointName(j).c_str());
    PrintTrack(anim.PositionTrack(j), 0);
    PrintTrack(anim.RotationTrack(j), 1);
    PrintTrack(anim.ScaleTrack(j), 2);
  }
  return 0;
}

bool DemoAnims(const std::string& assets, const std::string& bundle) {
  PackWriter pack;
  for (const std::string& name : ListSources(assets + "/anims", ".anim")) {
    bool ok = false;
    const std::string source = ReadWholeFile(assets + "/anims/" + name + ".anim", &ok);
    AnimRecord record;
    std::string error;
    if (!ok || !ParseAnimSource(source, &record, &error)) {
      std::fprintf(stderr, "bake demo: anims/%s.anim: %s\n", name.c_str(), ok ? error.c_str() : "cannot read");
      return false;
    }
    pack.Add(name, BuildAnimation(record));
  }
  if (pack.Count() == 0) {
    std::fprintf(stderr, "bake demo: no animation sources in %s/anims\n", assets.c_str());
    return false;
  }
  return pack.WriteTo(bundle + "/anims") && pack.WriteTo(bundle + "/anims@2x");
}

bool DemoSkinnedArm(const std::string&, const std::string& bundle) {
  const std::string bytes = BuildSkinnedModel(MakeSkinnedArm("arm_skin"));
  if (!AddToPack(bundle, "models", "arm_skinned", bytes) || !AddToPack(bundle, "models@2x", "arm_skinned", bytes)) {
    std::fprintf(stderr, "bake demo: cannot add the skinned arm to the model packs\n");
    return false;
  }
  return true;
}

// The demo hero and its NPC, after the arm: entries "hero_skinned" and "grunt_skinned".
bool DemoSkinnedCharacters(const std::string&, const std::string& bundle) {
  CharacterShape hero;
  hero.material = "hero_skin";
  hero.texture = "hero_atlas";
  CharacterShape grunt;
  grunt.girth = 1.3f;
  grunt.material = "grunt_skin";
  grunt.texture = "grunt_atlas";
  for (const auto& [name, shape] : {std::make_pair("hero_skinned", hero), std::make_pair("grunt_skinned", grunt)}) {
    const std::string bytes = BuildSkinnedModel(MakeSkinnedCharacter(shape));
    if (!AddToPack(bundle, "models", name, bytes) || !AddToPack(bundle, "models@2x", name, bytes)) {
      std::fprintf(stderr, "bake demo: cannot add %s to the model packs\n", name);
      return false;
    }
  }
  return true;
}

// The baker never starts the engine, so skinned models (bake dump model, the demo's arm) load
// only once the skinning makers are registered here.
struct SkinningMakers {
  SkinningMakers() { AnimatedModel::RegisterMakers(); }
} skinningMakers;

Registrar animVerb("anim", "OUT SRC", "build an animation pack entry from a text source (.anim)", AnimCommand);
Registrar animDump("anim", "FILE [ENTRY]", "an animation: joints, length, each track's keys", DumpAnim, true);
Registrar animsStep(25, "anims", DemoAnims);
// After the model packs are written.
Registrar armStep(32, "skinned arm", DemoSkinnedArm);
Registrar characterStep(33, "skinned characters", DemoSkinnedCharacters);

}  // namespace
}  // namespace bake
