// Benchmark helper: the real program on a copy of the baked bundle whose level 1 also holds a
// crowd of grunts (the level's "Grunt", the first NPC its spawners name, so the pool is made of
// them) and a hero with health enough to outlast the run, who may walk a round through them.
// Runs are timed by the CPU time of the whole process (game thread, main thread, the software
// rasteriser's threads), and the game's own log says how many NPCs were out of the pool at each
// step.
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ScratchDir.h"

extern char** environ;

namespace bench {

struct Run {
  bool ok = false;
  double cpuSeconds = 0;
  double wallSeconds = 0;
  std::string error;
  std::string documents;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs a program to its end; its CPU time (user and system, all its threads) from wait4.
inline Run RunProgram(const std::vector<std::string>& argv, const std::string& logPath) {
  Run run;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const auto t0 = std::chrono::steady_clock::now();
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    run.error = "cannot start " + argv[0];
    return run;
  }
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid) {
    run.error = "lost the child " + argv[0];
    return run;
  }
  run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  auto seconds = [](const timeval& tv) { return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) * 1e-6; };
  run.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!run.ok) run.error = argv[0] + " failed (see " + logPath + ")";
  return run;
}

// Where the crowd stands. kLevel: level 1's own walled field (32 x 32), tiled by nine spawn
// areas of the demo arena's size (10 x 10), the crowd shared among them, so the field grows
// denser with the count, as a level with more spawners would. kConstantDensity: the demo arena's
// density (4 NPCs per 100 square units: its 10 x 10 area holds two batches of two) on a square
// field whose side grows with the count (35, 71 and 112 units for 50, 200 and 500), tiled by up
// to 16 areas, with a floor that size and the field's walls taken away.
enum class Layout { kLevel, kConstantDensity };

struct Field {
  double side = 0;  // the field's side, in units
  int tiles = 0;    // areas along a side
};

inline Field FieldOf(Layout layout, int npcs) {
  if (layout == Layout::kLevel) return {32.0, 3};
  const double side = std::sqrt(std::max(npcs, 1) * 25.0);
  int tiles = 1;
  while (tiles < 4 && npcs > 32 * tiles * tiles) ++tiles;
  return {side, tiles};
}

// NPCs per 100 square units of the field.
inline double Density(Layout layout, int npcs) {
  const double side = FieldOf(layout, npcs).side;
  return npcs * 100.0 / (side * side);
}

// A batch of each area queues the most a spawner can: the fallen are replaced from it.
constexpr int kAreaQueue = 100;

// The crowd's spawn areas (ids 899 on): grunts released one a step until each area's share is
// out, and again as they fall (keep-alive mode, looping; the fallen hold their pool slots until
// the batch ends, so the run's pool holds more than the crowd: see PoolFor). The level's script starts them all at
// once (see HordeBundle), wherever the hero stands. Zero NPCs: one area that never starts.
inline std::string HordeAreas(Layout layout, int npcs, int npcDef) {
  const Field field = FieldOf(layout, npcs);
  const int areas = npcs > 0 ? field.tiles * field.tiles : 1;
  const double tile = field.side / field.tiles;
  std::string out;
  for (int a = 0; a < areas; ++a) {
    const int share = npcs / areas + (a < npcs % areas ? 1 : 0);
    const double x = -field.side / 2 + tile * (a % field.tiles + 0.5);
    const double y = -field.side / 2 + tile * (a / field.tiles + 0.5);
    const double size = layout == Layout::kLevel ? 10.0 : tile;
    char place[160];
    std::snprintf(place, sizeof place, "    Position %.3f %.3f 0\n  }\n  CollisionData { id 0\n    Size %.3f %.3f 8\n",
                  layout == Layout::kLevel ? x * 11.0 / tile : x, layout == Layout::kLevel ? y * 11.0 / tile : y,
                  size, size);
    out += "\nobject " + std::to_string(899 + a) + " SpawnAreaDef \"BenchHorde" + std::to_string(a) +
           "\"\n  Enabled false\n  OnTouch false\n  Position { id 0\n" + place +
           "    \"Collision Type\" 0\n  }\n  SpawnList [\n    { id 1\n      NPC " + std::to_string(npcDef) +
           "\n      BatchOrder 1\n      Quantity " + std::to_string(kAreaQueue) +
           "\n      SpawnMethod 0\n    }\n  ]\n"
           "  RandomBatch false\n  DelayInstance 40\n  DelayBatch 0\n  LoopSpawn true\n  InitialLoopBatch 0\n"
           "  MinNpcs " + std::to_string(std::max(share, 1)) + "\n  ArenaMode false\nend\n";
  }
  return out;
}

// An invisible wall (a collision box) centred at (x, y), w by d, 3 high.
inline std::string Wall(int id, double x, double y, double w, double d) {
  char text[256];
  std::snprintf(text, sizeof text,
                "\nobject %d CollisionObject \"BenchWall%d\"\n  Position { id 0\n    Position %.2f %.2f 1.5\n  }\n"
                "  \"Collision Type\" 0\n  CollisionData1 { id 0\n    Size %.2f %.2f 3\n  }\nend\n",
                id, id, x, y, w, d);
  return text;
}

// Walls that keep the hero's round on a larger field (falling off the floor would end the run);
// level 1's own field has its walls.
inline std::string FieldWalls(Layout layout, int npcs) {
  if (layout == Layout::kLevel) return "";
  const double h = FieldOf(layout, npcs).side / 2 + 8, w = 2 * h + 2;
  return Wall(990, 0, h, w, 1) + Wall(991, 0, -h, w, 1) + Wall(992, h, 0, 1, w) + Wall(993, -h, 0, 1, w);
}

// The pool a crowd's run asks for: room for the fallen beside the crowd (the pool fills one NPC
// a loading step: a larger one makes the load longer).
inline int PoolFor(int npcs) { return npcs > 0 ? std::min(npcs + std::max(20, npcs / 5), 1000) : 1; }

// The lines of a script that starts the crowd's areas.
inline std::string StartHorde(Layout layout, int npcs) {
  if (npcs <= 0) return "";
  const Field field = FieldOf(layout, npcs);
  std::string out;
  for (int a = 0; a < field.tiles * field.tiles; ++a)
    out += "  EnableSpawnArea(" + std::to_string((899 + a) * 16 + 1) + ", true, true)\\n";
  return out;
}

// The touches of a crowd run: taps at the screen's centre at the given seconds (the first into
// the level once it has loaded), then from `walkFrom` seconds on the hero's round: a finger on
// the stick runs him west, south, east and north in turn, each leg `leg` seconds, and between
// two legs two taps on the swipe area swing at whoever stands in his way (one finger at a time).
inline std::string TouchPath(const std::vector<int>& taps, int walkFrom, int leg, int until) {
  std::string script = "# taps into the level, then the hero's round\n";
  for (int at : taps)
    script += std::to_string(at * 1000) + " 1 began 240 160\n" + std::to_string(at * 1000 + 100) + " 1 ended 240 160\n";
  if (walkFrom <= 0) return script;
  // The stick's centre and the knob pushed 35 pixels west, south, east and north.
  const int cx = 100, cy = 210;
  const int dx[4] = {-35, 0, 35, 0}, dy[4] = {0, 35, 0, -35};
  auto line = [&script](int64_t t, int id, const char* phase, int x, int y) {
    script += std::to_string(t) + " " + std::to_string(id) + " " + phase + " " + std::to_string(x) + " " +
              std::to_string(y) + "\n";
  };
  for (int64_t t = walkFrom * 1000LL, n = 0; t < until * 1000LL; ++n) {
    const int d = static_cast<int>(n % 4);
    line(t, 2, "began", cx, cy);
    line(t + 40, 2, "moved", cx + dx[d], cy + dy[d]);
    t += leg * 1000LL;
    line(t, 2, "ended", cx + dx[d], cy + dy[d]);
    for (int swing = 0; swing < 2; ++swing) {
      line(t + 200 + 400 * swing, 3, "began", 360, 140);
      line(t + 300 + 400 * swing, 3, "ended", 360, 140);
    }
    t += 1000;
  }
  return script;
}

// Sorts a touch script's lines by time (the host wants them in order).
inline std::string SortedTouches(const std::string& script) {
  std::istringstream in(script);
  std::vector<std::pair<long long, std::string>> lines;
  std::string header;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') {
      header += line + "\n";
      continue;
    }
    lines.emplace_back(std::atoll(line.c_str()), line);
  }
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& l : lines) header += l.second + "\n";
  return header;
}

// A level source (the baker's text form) cut into its objects, so that the benchmark's edits go by
// class and by what the objects say rather than by ids and values that the level's authors move.
// An object runs from its "object ID CLASS "NAME"" line to the first "end" line after it.
class LevelSource {
 public:
  struct Object {
    int id = 0;
    std::string cls, name, text;
  };

  explicit LevelSource(const std::string& source) {
    std::string gap;
    Object* open = nullptr;
    std::istringstream in(source);
    for (std::string line; std::getline(in, line);) {
      line += "\n";
      if (open) {
        open->text += line;
        if (line == "end\n") open = nullptr;
        continue;
      }
      char cls[64] = {}, name[128] = {};
      int id = 0;
      if (line.compare(0, 7, "object ") == 0 &&
          std::sscanf(line.c_str(), "object %d %63s \"%127[^\"]\"", &id, cls, name) == 3) {
        m_gaps.push_back(gap);
        gap.clear();
        m_objects.push_back({id, cls, name, line});
        open = &m_objects.back();
        continue;
      }
      gap += line;
    }
    m_gaps.push_back(gap);
  }

  std::string Text() const {
    std::string out;
    for (size_t i = 0; i < m_objects.size(); ++i) out += m_gaps[i] + m_objects[i].text;
    return out + m_gaps.back();
  }

  std::vector<Object*> OfClass(const std::string& cls) {
    std::vector<Object*> out;
    for (Object& o : m_objects)
      if (o.cls == cls) out.push_back(&o);
    return out;
  }
  Object* Find(const std::string& cls, int id) {
    for (Object& o : m_objects)
      if (o.cls == cls && o.id == id) return &o;
    return nullptr;
  }
  Object* FindNamed(const std::string& cls, const std::string& name) {
    for (Object& o : m_objects)
      if (o.cls == cls && o.name == name) return &o;
    return nullptr;
  }

  // The value of an object's first field `key` (at any depth) that is a plain value, not a block
  // or a list; empty when it has none.
  static std::string Value(const Object& o, const std::string& key) {
    const size_t at = ValueAt(o.text, key);
    return at == std::string::npos ? std::string() : o.text.substr(at, o.text.find('\n', at) - at);
  }
  // Replaces that value; false when the object has no such field.
  static bool SetValue(Object& o, const std::string& key, const std::string& value) {
    const size_t at = ValueAt(o.text, key);
    if (at == std::string::npos) return false;
    o.text.replace(at, o.text.find('\n', at) - at, value);
    return true;
  }

 private:
  static size_t ValueAt(const std::string& text, const std::string& key) {
    for (size_t line = text.find('\n'); line != std::string::npos && line + 1 < text.size();
         line = text.find('\n', line + 1)) {
      const size_t start = text.find_first_not_of(' ', line + 1);
      if (start == std::string::npos || text.compare(start, key.size() + 1, key + " ") != 0) continue;
      const size_t value = start + key.size() + 1;
      if (text[value] != '{' && text[value] != '[') return value;
    }
    return std::string::npos;
  }

  std::vector<std::string> m_gaps;
  std::vector<Object> m_objects;
};

// The crowd's edits of level 1's source; false with `error` naming what the source lacks.
// Whatever would halt or end the run goes: every trigger (the finish, the arena gate, the fire
// pit, the teaching hints and the lookout, whose popups wait for their own touch), every
// checkpoint (reaching one stops every spawner), the level's own spawn areas (the crowd is the
// whole of the level's NPCs), the NPCs' finishing move (the hero's swings may start it), the
// statues' tap meters and the signs on the field (their showcase leads to the weapon screen);
// the fallen drop plain pickups only. The hero outlasts the crowd's blows and, as heavy as can
// be, keeps to his round. The crowd's areas are started by the level's start script, wherever
// the hero stands. On the larger fields of constant density the floor grows with the field, the
// field's long walls and the ground beyond them (a mesh at the origin, the hills) go away.
inline bool EditLevelForCrowd(std::string& level, Layout layout, int crowd, std::string* error) {
  LevelSource source(level);
  auto fail = [error](const std::string& what) {
    *error = "level 1's source " + what;
    return false;
  };
  for (const char* cls : {"PTrigger", "Checkpoint", "SpawnAreaDef"})
    for (LevelSource::Object* o : source.OfClass(cls)) LevelSource::SetValue(*o, "Enabled", "false");
  for (LevelSource::Object* o : source.OfClass("NPCDef")) LevelSource::SetValue(*o, "EnableFatality", "false");
  for (LevelSource::Object* o : source.OfClass("StatueObject"))
    if (!LevelSource::SetValue(*o, "Position", "-300 -300 0")) return fail("has a statue without a place: " + o->name);
  for (LevelSource::Object* o : source.OfClass("Orb")) {
    LevelSource::Object* def = source.Find("CollectableDef", std::atoi(LevelSource::Value(*o, "OrbType").c_str()));
    if (def && std::atoi(LevelSource::Value(*def, "CollectableType").c_str()) != 0 &&
        !LevelSource::SetValue(*o, "Position", "-300 -300 0"))
      return fail("has a sign without a place: " + o->name);
  }
  for (LevelSource::Object* o : source.OfClass("CollectableDef")) LevelSource::SetValue(*o, "CollectableType", "0");

  const std::vector<LevelSource::Object*> heroes = source.OfClass("MainCharacter");
  if (heroes.empty()) return fail("has no MainCharacter");
  LevelSource::Object* heroDef = source.Find("MCDef", std::atoi(LevelSource::Value(*heroes[0], "MCDef").c_str()));
  if (!heroDef) return fail("has no MCDef for its MainCharacter \"" + heroes[0]->name + "\"");
  if (!LevelSource::SetValue(*heroDef, "HP", "1000000") || !LevelSource::SetValue(*heroDef, "Weight", "100"))
    return fail("gives the hero's MCDef \"" + heroDef->name + "\" no HP or no Weight");

  LevelSource::Object* grunt = source.FindNamed("NPCDef", "Grunt");
  if (!grunt) return fail("has no NPCDef \"Grunt\" (the crowd's NPC)");

  const std::vector<LevelSource::Object*> settings = source.OfClass("LevelSettings");
  LevelSource::Object* script =
      settings.empty()
          ? nullptr
          : source.Find("ScriptObject", std::atoi(LevelSource::Value(*settings[0], "InitialScript").c_str()));
  const std::string onEnter = script ? LevelSource::Value(*script, "OnEnter") : std::string();
  const size_t body = onEnter.compare(0, 10, "\"function ") == 0 ? onEnter.find("\\n") : std::string::npos;
  if (body == std::string::npos) return fail("has no start script (LevelSettings' InitialScript, a function)");
  LevelSource::SetValue(*script, "OnEnter",
                        onEnter.substr(0, body + 2) + StartHorde(layout, crowd) + onEnter.substr(body + 2));

  if (layout == Layout::kConstantDensity) {
    // The floor: the box of the largest ground area.
    LevelSource::Object* floor = nullptr;
    double floorArea = 0;
    std::vector<std::pair<LevelSource::Object*, double>> boxes;  // each box and its longer side
    for (LevelSource::Object* o : source.OfClass("CollisionObject")) {
      double x = 0, y = 0, z = 0;
      if (std::sscanf(LevelSource::Value(*o, "Size").c_str(), "%lf %lf %lf", &x, &y, &z) != 3) continue;
      boxes.emplace_back(o, std::max(x, y));
      if (x * y > floorArea) floor = o, floorArea = x * y;
    }
    if (!floor) return fail("has no floor (a collision box)");
    double x = 0, y = 0, z = 0;
    std::sscanf(LevelSource::Value(*floor, "Size").c_str(), "%lf %lf %lf", &x, &y, &z);
    const double side = FieldOf(layout, crowd).side + 20;
    char size[96];
    std::snprintf(size, sizeof size, "%.1f %.1f %g", std::max(side, x), std::max(side, y), z);
    LevelSource::SetValue(*floor, "Size", size);
    for (const auto& box : boxes)
      if (box.first != floor && box.second >= 30) LevelSource::SetValue(*box.first, "Size", "0.01 0.01 0.01");
    for (LevelSource::Object* o : source.OfClass("CollisionObject")) {
      double px = 1, py = 1, pz = 0;
      if (!LevelSource::Value(*o, "Model").empty() &&
          std::sscanf(LevelSource::Value(*o, "Position").c_str(), "%lf %lf %lf", &px, &py, &pz) == 3 && px == 0 &&
          py == 0)
        LevelSource::SetValue(*o, "Position", "0 0 -100");
    }
  }
  level = source.Text() + FieldWalls(layout, crowd) + HordeAreas(layout, crowd, grunt->id);
  return true;
}

// A copy of the baked bundle whose level 1 holds the crowd, made once per crowd. The run gives
// the program `--npc-pool` (PoolFor the crowd; 1 for none): the pool holds the whole crowd and
// the log says how many NPCs were alive and acting.
struct HordeBundle {
  std::string folder, bundle, touches, log, error;
  int npcs = 0;
  // `taps`: the seconds at which the screen is tapped (the first one into the level, once it
  // has loaded; a larger pool takes longer to fill); `walkFrom`: when the hero starts his round
  // (0: he stands); `leg`: the seconds of each leg of it.
  HordeBundle(const std::string& name, int crowd, Layout layout = Layout::kLevel, const std::vector<int>& taps = {9},
              int walkFrom = 0, int leg = 3)
      : npcs(crowd) {
    const std::string baked = SS_BUNDLE_DIR;
    struct stat st {};
    if (stat((baked + "/tess").c_str(), &st) != 0) {
      error = "no demo bundle at " + baked + ": run `make bundle` first";
      return;
    }
    folder = ScratchDir(name.c_str());
    if (folder.empty()) {
      error = "no scratch folder";
      return;
    }
    bundle = folder + "/bundle";
    std::error_code ec;
    std::filesystem::copy(baked, bundle, std::filesystem::copy_options::recursive, ec);
    if (ec) {
      error = "cannot copy the bundle: " + ec.message();
      return;
    }
    std::string level = ReadFile(std::string(SS_SOURCE_DIR) + "/assets/demo/levels/level1.txt");
    if (level.empty()) {
      error = "cannot read level 1's source (assets/demo/levels/level1.txt)";
      return;
    }
    if (!EditLevelForCrowd(level, layout, crowd, &error)) return;
    log = folder + "/runs.log";
    const std::string source = folder + "/level1.txt", entry = folder + "/level1.btessa";
    std::ofstream(source) << level;
    std::ofstream(touches = folder + "/touches.txt") << SortedTouches(TouchPath(taps, walkFrom, leg, 400));
    const std::string bake = std::string(SS_BINARY_DIR) + "/bake";
    if (!RunProgram({bake, "level", source, entry}, log).ok ||
        !RunProgram({bake, "pack", bundle + "/tess", "level1.btessa=" + entry}, log).ok) {
      error = "cannot bake the horde level (see " + log + ")";
      return;
    }
    std::filesystem::copy_file(bundle + "/tess", bundle + "/tess@2x", std::filesystem::copy_options::overwrite_existing,
                               ec);
    if (ec) error = "cannot copy the level pack: " + ec.message();
  }

  Run Play(int frames, bool drawing, int gles) const {
    const std::string documents = folder + "/documents_" + std::to_string(frames);
    std::filesystem::remove_all(documents);
    std::filesystem::create_directories(documents);
    std::vector<std::string> argv = {std::string(SS_BINARY_DIR) + "/stormspear",
                                     "--headless",
                                     "--level",
                                     "1",
                                     "--frames",
                                     std::to_string(frames),
                                     "--gles",
                                     std::to_string(gles),
                                     "--bundle",
                                     bundle,
                                     "--documents",
                                     documents,
                                     "--touches",
                                     touches,
                                     "--npc-pool",
                                     std::to_string(PoolFor(npcs))};
    if (!drawing) argv.push_back("--no-drawing");
    Run run = RunProgram(argv, log);
    run.documents = documents;
    return run;
  }
};

// NPCs out of the pool over the last `window` steps of a run, and the level's steps in the run,
// from the game's log (the spawn manager says when the count changes and how many steps the
// level ran).
struct LiveNpcs {
  bool ok = false;
  int min = 0, max = 0;
  double mean = 0;
  int steps = 0;  // the level's steps in the whole run
};

inline LiveNpcs ReadLiveNpcs(const std::string& documents, int window) {
  LiveNpcs out;
  std::istringstream log(ReadFile(documents + "/stormspear.log"));
  std::vector<std::pair<int, int>> changes;  // (step, count from that step on)
  int lastStep = 0;
  for (std::string line; std::getline(log, line);) {
    int count = 0, step = 0;
    const size_t at = line.find("spawns: ");
    if (at == std::string::npos) continue;
    if (std::sscanf(line.c_str() + at, "spawns: %d NPCs out of the pool at step %d", &count, &step) == 2) {
      changes.emplace_back(step, count);
      lastStep = std::max(lastStep, step);
    } else if (std::sscanf(line.c_str() + at, "spawns: the level ends after %d steps", &step) == 1) {
      lastStep = std::max(lastStep, step);
    }
  }
  if (lastStep <= 0) return out;
  const int first = std::max(1, lastStep - window + 1);
  int current = 0;
  size_t next = 0;
  double sum = 0;
  out.min = 1 << 30;
  for (int step = 1; step <= lastStep; ++step) {
    while (next < changes.size() && changes[next].first <= step) current = changes[next++].second;
    if (step < first) continue;
    sum += current;
    out.min = std::min(out.min, current);
    out.max = std::max(out.max, current);
  }
  out.mean = sum / (lastStep - first + 1);
  out.steps = lastStep;
  out.ok = true;
  return out;
}

// The crowd's figures from the game's log (a line per 100 steps in a measuring run): NPCs alive
// and NPCs acting (moved or in an attack) per step, over the last `blocks` blocks of the run,
// and the process's CPU time over them (from the end of the block before).
struct CrowdFigures {
  bool ok = false;
  int steps = 0;
  double cpuSeconds = 0;
  int aliveMin = 0, aliveMax = 0, actingMin = 0, actingMax = 0;
  double aliveMean = 0, actingMean = 0;
};

inline CrowdFigures ReadCrowd(const std::string& documents, int blocks) {
  struct Block {
    int first, last, aMin, aMax, cMin, cMax;
    long long aSum, cSum;
    double cpu;
  };
  std::vector<Block> all;
  std::istringstream log(ReadFile(documents + "/stormspear.log"));
  for (std::string line; std::getline(log, line);) {
    const size_t at = line.find("spawns: steps ");
    Block b{};
    if (at != std::string::npos &&
        std::sscanf(line.c_str() + at,
                    "spawns: steps %d to %d: alive %d %lld %d, acting %d %lld %d (min, sum, max), process CPU %lf s",
                    &b.first, &b.last, &b.aMin, &b.aSum, &b.aMax, &b.cMin, &b.cSum, &b.cMax, &b.cpu) == 9)
      all.push_back(b);
  }
  CrowdFigures out;
  if (static_cast<int>(all.size()) < blocks + 1) return out;
  long long aliveSum = 0, actingSum = 0;
  for (size_t i = all.size() - static_cast<size_t>(blocks); i < all.size(); ++i) {
    const Block& b = all[i];
    out.aliveMin = out.ok ? std::min(out.aliveMin, b.aMin) : b.aMin;
    out.actingMin = out.ok ? std::min(out.actingMin, b.cMin) : b.cMin;
    out.aliveMax = std::max(out.aliveMax, b.aMax);
    out.actingMax = std::max(out.actingMax, b.cMax);
    aliveSum += b.aSum;
    actingSum += b.cSum;
    out.steps += b.last - b.first + 1;
    out.ok = true;
  }
  out.cpuSeconds = all.back().cpu - all[all.size() - static_cast<size_t>(blocks) - 1].cpu;
  out.aliveMean = static_cast<double>(aliveSum) / out.steps;
  out.actingMean = static_cast<double>(actingSum) / out.steps;
  return out;
}

}  // namespace bench
