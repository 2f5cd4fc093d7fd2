// 50 NPCs fighting around the hero on a walkable floor for 1000 steps of 40 ms: the blob's
// membership and springs, then the spawn manager's
// update of its pooled NPCs (their brains choosing attacks, turning and steering, and their
// movement). Counters: time per step (all 50), per NPC step, and "ratio": the step's time over
// the 40 ms a step has (below 1: it fits, as a share of the frame).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ScratchDir.h"
#include "core/PackArchive.h"
#include "core/Platform.h"
#include "core/Stream.h"
#include "game/application/GameplayState.h"
#include "game/application/ObjectTable.h"
#include "game/characters/AISwitch.h"
#include "game/characters/BlobSystem.h"
#include "game/characters/CharacterDef.h"
#include "game/characters/MainCharacter.h"
#include "game/characters/Npc.h"
#include "game/characters/NPCDef.h"
#include "game/characters/StateMachineLibrary.h"
#include "game/characters/WeaponDef.h"
#include "game/level/LevelDataFile.h"
#include "game/collision/collision/BoxCollider.h"
#include "game/collision/collision/CollisionWorld.h"
#include "game/collision/collision/SurfaceFlags.h"
#include "game/level/NPCSpawnMgr.h"
#include "host/Paths.h"
#include "render/TextureLibrary.h"
#include "scene/AnimatedModel.h"
#include "scene/MeshRegistry.h"
#include "scene/ModelCache.h"
#include "tools/bake/writers/LevelWriter.h"
#include "tools/bake/writers/ModelWriter.h"
#include "tools/bake/writers/PackWriter.h"
#include "tools/bake/writers/StatesWriter.h"

namespace {

// Builds a small fight from text and model records held in memory, runs it for a fixed number of
// steps and reports what a step costs. Arena::Open bakes the model, state machines and level data,
// registers the results in process-wide objects (collision world, model cache, definition tables,
// spawn manager, blob) and fills the NPC pool. Arena::Step then advances the blob and the spawn
// manager, in that order. The benchmark times only the steps, and Arena's destructor takes the
// shared objects down again, so two arenas must not be alive at once.
constexpr int kNpcs = 50;
constexpr int kSteps = 1000;
constexpr int32_t kStepMs = 40;

// The fighter: idle and three attack states answering the attacks of the claws it holds.
const char* kMachine = R"(
machine npc 1
state idle
  attr StateType 14
  attr AILabel 0
  attr StateLabel 0
  anim 1
state near
  attr StateType 1
  attr StateLabel 3
  attr WeaponAttack 0
  auto -> idle
  anim 1
state middle
  attr StateType 1
  attr StateLabel 4
  attr WeaponAttack 1
  auto -> idle
  anim 1
state far
  attr StateType 1
  attr StateLabel 5
  attr WeaponAttack 2
  auto -> idle
  anim 1
)";

// Three attacks of different reach and weight; an NPC turning at 3 rad/s (171.9 degrees).
const char* kLevel = R"(
struct 1 ModelData
  int Model
end
struct 2 Box
  vec3 Size
end
struct 3 SetEntry
  int Weapon
end
struct 4 Attack
  int AttackLabel
  int Weight
  float AttackRange
  float AttackAngle
  int LockTimer
  int Cooldown
end
class 162 WeaponDef
  nodes AttackPool Attack
end
class 167 NPCDef
  block Model ModelData
  block Collision Box
  int StateMachine
  int HP
  int AIType
  float TurnSpeed
  nodes Weapons SetEntry
end
object 2 WeaponDef "Claws"
  AttackPool [
    { id 0
      AttackLabel 0
      Weight 1
      AttackRange 3
      AttackAngle 90
      LockTimer 300
      Cooldown 800
    }
    { id 1
      AttackLabel 1
      Weight 2
      AttackRange 6
      AttackAngle 90
      LockTimer 300
      Cooldown 800
    }
    { id 2
      AttackLabel 2
      Weight 3
      AttackRange 9
      AttackAngle 90
      LockTimer 300
      Cooldown 800
    }
  ]
end
object 1 NPCDef "Fighter"
  Model { id 0
    Model 1
  }
  Collision { id 0
    Size 0.8 0.8 2
  }
  StateMachine 1
  HP 100
  AIType 1
  TurnSpeed 171.88734
  Weapons [
    { id 0
      Weapon 2
    }
  ]
end
)";

class Arena {
 public:
  // Stops with false at the first part that fails. The arena is a local of the benchmark, so the
  // destructor also runs after a half-finished Open.
  bool Open() {
    SetPrintSink([](const char*, bool) {});
    TextureLibrary::SetNoLoad(true);
    // The arena floor: a walkable 100 x 100 slab under the fight.
    CollisionWorld::DestroyInstance();
    CollisionWorld::SetStampCounter(1);
    CollisionWorld* world = CollisionWorld::GetInstance();
    // The slab is centred at z -0.5 and is 1 high, so its top lies at z 0, the height at which the
    // hero is placed.
    m_floor = std::make_unique<BoxCollider>(0, SurfaceFlags::kWalk, Vector3(0, 0, -0.5f), Quaternion(),
                                            Vector3(100, 100, 1));
    m_floor->CommitUpdate();
    world->AddCollider(m_floor.get());
    world->Build();

    m_folder = bench::ScratchDir("bench_npcs");
    if (m_folder.empty()) return false;
    // The pack and the state library are written under m_folder by full path but opened by bare
    // name ("models", "states_game"), so the bundle directory has to be set before either is
    // opened.
    host::SetBundleDir(m_folder);
    bake::ModelRecord body;
    bake::NodeRecord root;
    root.name = "Root";
    body.nodes = {root};
    bake::PackWriter pack;
    // The pack's only added model has number 1, which both LoadModel(1) below and the Model field
    // of the level text refer to.
    pack.Add("Body", bake::BuildModel(body));
    if (!pack.WriteTo(m_folder + "/models") || !m_models.Open(InternedString("models"))) return false;
    ModelCache::Reset();
    AnimatedModel::RegisterMakers();
    ModelCache::SetPack(&m_models);

    m_hero = std::make_unique<MainCharacter>();
    if (!m_hero->GetModelInstance().LoadModel(1)) return false;
    m_hero->GetModelInstance().SetPosition(Vector3(0, 0, 0));
    g_hero = m_hero.get();

    bake::StatesLibrary machines;
    std::string error, image, level;
    if (!bake::CompileStates(kMachine, &machines, &error)) return false;
    image = bake::WriteStatesLibrary(machines);
    FILE* f = std::fopen((m_folder + "/states_game").c_str(), "wb");
    if (!f) return false;
    std::fwrite(image.data(), 1, image.size(), f);
    std::fclose(f);
    if (!m_library.Read("states_game", 1) || !m_library.Reload("states_game")) return false;
    if (!bake::BuildLevelFromSource(kLevel, level, error) ||
        !m_file.ReadBytes(reinterpret_cast<const uint8_t*>(level.data()), level.size()))
      return false;
    auto* weapon = new WeaponDef();
    // Object nodes are counted in the order of the text, not by id: node 0 is "Claws", written
    // first with id 2. It goes into the table under 2, the number the fighter's Weapon field
    // names.
    weapon->Load(*m_file.GetObjectNode(0));
    ObjectTable<WeaponDef>::GetOrCreate()->Add(weapon, 2);
    WeaponDef::LinkAll();
    m_def = new NPCDef(nullptr);
    m_def->Load(m_file.GetObjectNode(1));
    ObjectTable<CharacterDef>::GetOrCreate()->Add(m_def, 1);

    NPCSpawnMgr* spawns = NPCSpawnMgr::Get();
    spawns->Init(g_hero, &m_characters);
    for (int i = 0; i < kNpcs; ++i) {
      const int32_t slot = spawns->GetNpcPool().Take();
      // A negative slot means the pool gave no NPC; the run is abandoned, since the counters
      // divide by the full kNpcs.
      if (slot < 0) return false;
      Npc* npc = spawns->GetNpcPool().Item(slot);
      npc->Spawn(m_def, &m_library, true);
      // A ring around the hero, 2 to 14 units out.
      const float angle = 0.37f * static_cast<float>(i);
      // Angle and radius grow together, so the ring is really a spiral: NPC 0 stands 2 units out,
      // NPC 17 has gone once round (6.29 rad) at 6.25, and NPC 49 is at 14.25.
      const float radius = 2.0f + 0.25f * static_cast<float>(i);
      npc->SetSpawnPosition(Vector3(radius * std::cos(angle), radius * std::sin(angle), 1.0f));
      npc->FaceTowards(Vector3());
      m_characters.push_back(npc);
    }
    // Comes after the loop because the blob is handed the character list itself, which must hold
    // the NPCs by then.
    BlobSystem::Get()->Init(g_hero, m_characters);
    SetAIEnabled(true);
    return true;
  }
  // Users go before what they use: the blob and spawn manager before the definitions, g_hero
  // before the hero it points to, and the collision world before the floor collider it was given
  // by raw pointer. The cache lets go of m_models here because that member is destroyed only after
  // this body ends.
  ~Arena() {
    BlobSystem::Destroy();
    NPCSpawnMgr::Destroy();
    ObjectTable<CharacterDef>::DestroyInstance();
    ObjectTable<WeaponDef>::DestroyInstance();
    g_hero = nullptr;
    m_hero.reset();
    CollisionWorld::DestroyInstance();
    m_floor.reset();
    ModelCache::Clear();
    ModelCache::Reset();
    ModelCache::SetPack(nullptr);
    MeshRegistry::Clear();
  }

  void Step() {
    BlobSystem::Get()->Update(kStepMs);
    NPCSpawnMgr::Get()->Update(kStepMs);
  }
  int Members() const { return BlobSystem::Get()->GetMemberCount(); }

 private:
  std::unique_ptr<BoxCollider> m_floor;
  std::string m_folder;
  PackArchive m_models;
  std::unique_ptr<MainCharacter> m_hero;
  StateMachineLibrary m_library;
  LevelDataFile m_file;
  NPCDef* m_def = nullptr;  // owned by the definition table
  // Plain pointers to NPCs that belong to the spawn manager's pool; nothing here deletes them.
  std::vector<LevelObject*> m_characters;
};

void BM_FiftyNpcsFightingAroundTheHero(benchmark::State& state) {
  Arena arena;
  if (!arena.Open()) {
    state.SkipWithError("the arena could not be built");
    return;
  }
  double time = 0;
  double steps = 0;
  int members = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kSteps; ++i) arena.Step();
    time += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    steps += kSteps;
    // Read after the clock has stopped, so it adds nothing to the time; the counter shows the
    // membership at the end of the last pass.
    members = arena.Members();
  }
  state.counters["us_per_step"] = time * 1e6 / steps;
  state.counters["us_per_npc_step"] = time * 1e6 / (steps * kNpcs);
  // Step time over simulated time, both in seconds. If 1000 steps took 2 s, that is 2 / (1000 * 40
  // * 0.001) = 0.05, with 2000 us per step and 40 us per NPC step.
  state.counters["ratio"] = time / (steps * kStepMs * 1e-3);
  state.counters["blob_members"] = members;
}
// One iteration is already 1000 steps. The arena is built outside the loop, so a second iteration
// would carry on the same fight instead of starting afresh.
BENCHMARK(BM_FiftyNpcsFightingAroundTheHero)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
