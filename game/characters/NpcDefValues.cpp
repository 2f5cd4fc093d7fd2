// Reading the NPC definition's keys.
#include "game/characters/NpcDefValues.h"

#include <algorithm>
#include <map>

#include "core/InternedString.h"
#include "game/characters/CharacterDef.h"
#include "game/level/LevelNode.h"

namespace {
// Turns level records into typed NPC values and keeps one set per character definition in a shared
// table. Register loads a record, lets the definition's own health, model and body box take
// precedence, and stores the result; Set stores ready-made values as they are. For looks a
// definition up by its address and falls back to a shared set of defaults when nothing is stored.
// Entries stay until Clear empties the table.
std::map<const CharacterDef*, NpcDefValues>& Table() {
  static std::map<const CharacterDef*, NpcDefValues> table;
  return table;
}

// Seeds the buffer with the current value and writes back only on success, so a missing key leaves
// the vector as it was.
void ReadVector(const LevelNode& node, const char* key, Vector3& out) {
  float v[3] = {out.x, out.y, out.z};
  if (node.GetPropertyVector3(InternedString(key), v)) out = Vector3(v[0], v[1], v[2]);
}
}  // namespace

void NpcDefValues::Load(const LevelNode& r) {
  id = r.m_id;
  auto i = [&r](const char* key, int32_t& out) { r.GetPropertyInt(InternedString(key), out); };
  auto f = [&r](const char* key, float& out) { r.GetPropertyFloat(InternedString(key), out); };
  auto b = [&r](const char* key, bool& out) { r.GetPropertyBool(InternedString(key), out); };
  i("AIType", aiType);
  // Until every NPC fixture carries the definition's own blocks, a plain "Health", "Model" and
  // "Collision" stand in where the definition has none (Register prefers the definition's).
  f("Health", health);
  i("Model", modelId);
  // Scales only a value that was really read, so a default already in radians isn't converted a
  // second time. A record value of 90 becomes about 1.571.
  ReadVector(r, "Collision", collision);
  // Degrees per second in the record, radians per second in use.
  if (r.GetPropertyFloat(InternedString("TurnSpeed"), turnSpeed)) turnSpeed *= 0.017453292f;
  f("distanceToRun", distanceToRun);
  f("distanceToWalk", distanceToWalk);
  b("EnableReactionAttack", enableReactionAttack);
  i("ReactionAttackNumHits", reactionAttackNumHits);
  i("ReactionAttackTime", reactionAttackTime);
  b("EnableWarts", enableWarts);
  i("WartNpc", wartNpc);
  i("WartModel", wartModel);
  i("WartImpactRef", wartImpactRef);
  b("Flying", flying);
  f("FlyingDistance", flyingDistance);
  b("InvulnerableFat", invulnerableFat);
  b("ChainAttacks", chainAttacks);
  b("MoveInCooldown", moveInCooldown);
  b("enableBlock", enableBlock);
  f("blockRange", blockRange);
  i("blockTime", blockTime);
  i("blockKeepTime", blockKeepTime);
  f("blockHP1", blockHP1);
  f("MountDamage", mountDamage);
  b("EnablePushLift", enablePushLift);
  b("EnableImpactIfInvulnerable", enableImpactIfInvulnerable);
  ReadVector(r, "orbSpawnOffset", orbSpawnOffset);
  i("ShadowModel", shadowModel);
  i("ShadowMaterial", shadowMaterial);
  f("ShadowScale", shadowScale);
  i("FShadowModel", fShadowModel);
  i("FShadowMaterial", fShadowMaterial);
  f("FShadowScale", fShadowScale);
  i("Material", material);
  i("DeadMaterial", deadMaterial);
  // Emptied first so that loading twice doesn't pile up rows, and a record without the list ends
  // with no drops. Null rows are skipped, so there may be fewer drops than list entries.
  orbs.clear();
  NodeList rows;
  if (r.GetNodeList(InternedString("Orbs"), rows)) {
    for (int32_t n = 0; n < rows.GetCount(); ++n) {
      const LevelNode* row = rows.GetNode(n);
      if (!row) continue;
      NpcOrbDrop drop;
      row->GetPropertyInt(InternedString("Type"), drop.type);
      row->GetPropertyInt(InternedString("Quantity"), drop.quantity);
      orbs.push_back(drop);
    }
  }
  attacks.clear();
  NodeList list;
  if (r.GetNodeList(InternedString("Attacks"), list)) {
    for (int32_t n = 0; n < list.GetCount(); ++n) {
      const LevelNode* row = list.GetNode(n);
      if (!row) continue;
      NpcAttack a;
      row->GetPropertyInt(InternedString("Weight"), a.weight);
      row->GetPropertyFloat(InternedString("AttackRange"), a.range);
      row->GetPropertyFloat(InternedString("AttackRangeMin"), a.rangeMin);
      row->GetPropertyFloat(InternedString("AttackAngle"), a.angle);
      row->GetPropertyInt(InternedString("LockTimer"), a.lockTimer);
      row->GetPropertyInt(InternedString("Cooldown"), a.cooldown);
      row->GetPropertyBool(InternedString("OnlyIfAttackedBefore"), a.onlyIfAttackedBefore);
      row->GetPropertyInt(InternedString("AttackLabel"), a.stateLabel);
      row->GetPropertyFloat(InternedString("Damage"), a.damage);
      // A negative weight would let the cumulative pick skip every attack.
      a.weight = std::max(a.weight, 0);
      attacks.push_back(a);
    }
  }
}

// Without attacks the reach is taken as 3. Otherwise it is the longest range of all rows, whatever
// their weight: ranges 2 and 5 give 5.
float NpcDefValues::MaxAttackRange() const {
  if (attacks.empty()) return 3.0f;
  float best = attacks[0].range;
  for (const NpcAttack& a : attacks) best = std::max(best, a.range);
  return best;
}

// The smallest near limit among the attacks, so closer than this no attack is in range; 0 when
// there are none.
float NpcDefValues::MinAttackRange() const {
  if (attacks.empty()) return 0.0f;
  float best = attacks[0].rangeMin;
  for (const NpcAttack& a : attacks) best = std::min(best, a.rangeMin);
  return best;
}

// The reference points into the map. Adding other definitions doesn't move it, and storing the
// same one again changes the values seen through it, but Clear leaves it dangling unless it refers
// to the defaults.
const NpcDefValues& NpcDefValues::For(const CharacterDef* def) {
  static const NpcDefValues defaults;
  auto it = Table().find(def);
  return it == Table().end() ? defaults : it->second;
}

void NpcDefValues::Register(const CharacterDef* def, const LevelNode& record) {
  NpcDefValues values;
  values.Load(record);
  // Health ("HP"), the model and the body box are the definition's own.
  if (def) {
    // Only a positive value overrides the record: with 50 in the record, a definition health of
    // 120 gives 120, while 0 keeps 50. The model id and the box size follow the same pattern.
    if (def->m_health > 0.0f) values.health = def->m_health;
    if (def->m_model.m_modelId > 0) values.modelId = def->m_model.m_modelId;
    if (def->m_collision.m_size.LengthSquared() > 0.0f) values.collision = def->m_collision.m_size;
  }
  // Replaces any earlier entry as a whole, so nothing from a previous record is merged in. A null
  // definition is a valid key too.
  Table()[def] = values;
}

void NpcDefValues::Set(const CharacterDef* def, const NpcDefValues& values) { Table()[def] = values; }

void NpcDefValues::Clear() { Table().clear(); }
