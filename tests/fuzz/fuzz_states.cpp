// The state-machine library from arbitrary bytes: parsed whole, then every machine that reads is
// built into a state graph (markers, tables, flags) and every state's lookups are run.
#include <cstdint>
#include <vector>

#include "game/characters/CharacterStateGraph.h"
#include "game/characters/StateMachineLibrary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  std::vector<StateMachineRecord*> records;
  std::vector<int32_t> ids;
  StateMachineLibrary::Parse(bytes, nullptr, &records, &ids, nullptr);
  for (StateMachineRecord* record : records) {
    // The set script is Lua text for the script host, not this reader: it is not run here.
    record->script.clear();
    record->scriptSize = 0;
    {
      CharacterStateGraph graph(record, nullptr);
      for (int32_t i = 0; i < graph.GetStateCount(); ++i) {
        CharacterState* state = graph.GetStateAt(i);
        if (!state) continue;
        state->PickVariant(0);
        state->PickAutoTransition();
        state->FindWeaponTrack(-1);
        for (int32_t t = 0; t < state->GetRecord()->GetAnimationCount(); ++t) {
          const EventTrack* track = state->GetRecord()->GetTrack(0, t);
          if (track) track->FindEvent(900, 100);
        }
      }
      for (int32_t table = -1; table < 7; ++table) graph.GetStateIndex(3, table, 0);
    }
    delete record;
  }
  return 0;
}
