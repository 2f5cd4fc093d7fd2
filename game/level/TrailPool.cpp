// Trail definitions, the ribbons (points, interpolated segments, fading, drawing) and their pool.
#include "game/level/TrailPool.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/InternedString.h"
#include "core/Platform.h"
#include "game/application/LevelObjectFactory.h"
#include "game/application/ObjectTable.h"
#include "game/level/LevelNode.h"
#include "game/level/MaterialDef.h"
#include "game/level/MaterialMgr.h"
#include "render/RenderDriver.h"
#include "render/RenderItem.h"
#include "render/VertexData.h"

namespace {

// Turns the successive positions of a moving edge into a fading ribbon. Level loading fills a
// table with definitions, and a later link step resolves their materials. A ribbon taken from the
// pool gets a definition through Start, is fed by AddPoints or AddSegment and goes back through
// Release. Update works out colours and texture coordinates from the stored pairs and Draw hands
// the arrays to the driver, so a new pair has no colour until the next Update. m_faded ties the
// steps together: adding a pair clears it, and Update sets it again once no vertex has colour
// left.
constexpr int32_t kArrayRoom = 256;
constexpr int32_t kFadeOne = 65536;

// Scales a fraction to 16.16, so 0.5 becomes 32768. Both ends are bounded before the cast, because
// converting a float outside the int32_t range is undefined.
int32_t FadeToFixed(float speed) {
  const float scaled = speed * 65536.0f;
  if (scaled >= static_cast<float>(kFadeOne)) return kFadeOne;
  if (scaled <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(scaled);
}

// Keeps the share (65536 - fade) / 65536 of the channel: 200 at a fade of 32768 gives 100. The
// shift rounds down, so even a fade of 1 takes 255 to 254 and a positive fade ends at zero.
uint32_t FadeChannel(uint32_t c, int32_t fade) {
  return static_cast<uint32_t>((static_cast<int64_t>(c) * (kFadeOne - fade)) >> 16) & 0xFFu;
}

}  // namespace

// ---- TrailDef ----

void TrailDef::RegisterLevelKind() {
  LevelObjectFactory::RegisterPrepareStep([] { ObjectTable<TrailDef>::GetOrCreate(); });
  LevelObjectFactory::RegisterKind(kRecordType, [](LevelNode& record, LevelFactoryContext&) -> LevelObject* {
    TrailDef* def = new (std::nothrow) TrailDef();
    if (!def) return nullptr;
    def->Load(record);
    // On success the table holds the definition; a refused one has no holder and is freed here.
    // The factory gets null either way, since a TrailDef is not a LevelObject.
    if (!ObjectTable<TrailDef>::GetOrCreate()->Add(def, record.m_id)) delete def;
    return nullptr;
  });
  LevelObjectFactory::RegisterLinkStep(LevelLinkStep::kTrailDef, &TrailDef::LinkAll);
}

void TrailDef::LinkAll() {
  ObjectTable<TrailDef>* table = ObjectTable<TrailDef>::Get();
  if (!table) return;
  for (TrailDef* def : table->Items()) {
    if (def) def->Link();
  }
}

TrailDef* TrailDef::FindByNumber(int32_t number) {
  ObjectTable<TrailDef>* table = ObjectTable<TrailDef>::Get();
  // Number 1 is slot 0. Zero and negative numbers are turned away before the table is indexed.
  return table && number > 0 ? table->At(number - 1) : nullptr;
}

void TrailDef::Load(const LevelNode& record) {
  static const InternedString kColor1("Color1"), kColor2("Color2"), kAlpha("AlphaFadeSpeed"), kRed("RedFadeSpeed"),
      kGreen("GreenFadeSpeed"), kBlue("BlueFadeSpeed"), kReduction("LengthReductionSpeed"),
      kFadeLength("StartFadeLength"), kMaterial("Material");
  record.GetPropertyColor(kColor1, m_color1);
  record.GetPropertyColor(kColor2, m_color2);
  // One scratch value for the four fade keys: a missing key repeats the one before it.
  float fade = 0.0f;
  record.GetPropertyFloat(kAlpha, fade);
  m_alphaFade = FadeToFixed(fade);
  record.GetPropertyFloat(kRed, fade);
  m_redFade = FadeToFixed(fade);
  record.GetPropertyFloat(kGreen, fade);
  m_greenFade = FadeToFixed(fade);
  record.GetPropertyFloat(kBlue, fade);
  m_blueFade = FadeToFixed(fade);
  record.GetPropertyFloat(kReduction, m_lengthReduction);
  // One key fills both lengths, so the ribbon fades over the same distance at its newest and its
  // oldest end.
  record.GetPropertyFloat(kFadeLength, m_tailFadeLength);
  record.GetPropertyFloat(kFadeLength, m_headFadeLength);
  record.GetPropertyInt(kMaterial, m_materialId);
}

void TrailDef::Link() {
  if (m_materialId < 0) return;
  MaterialMgr* materials = MaterialMgr::Get();
  MaterialLayerState* layer = materials ? materials->GetMaterial(m_materialId) : nullptr;
  // Takes the address of the material inside the manager's layer state, which must therefore
  // outlive its use here. With no layer the pointer is null and Trail::Draw skips the ribbon.
  m_material = layer ? &layer->m_material : nullptr;
  if (!m_material) Log("trail definition: material %d not found; the trail is not drawn", m_materialId);
}

// ---- Trail ----

Trail::Trail() {
  // AddPoints stops at 160 vertices, or 320 uv floats, so these reservations cover a full ribbon
  // and its pushes do not reallocate. Clearing the vectors keeps the room for the next use.
  m_segmentLengths.reserve(kArrayRoom);
  m_indices.reserve(kArrayRoom);
  m_positions.reserve(kArrayRoom);
  m_uvs.reserve(kArrayRoom * 2);
  m_colors.reserve(kArrayRoom);
  m_baseColors.reserve(kArrayRoom);
}

Trail::~Trail() {
  delete m_item;
  delete m_vertexData;
}

// The render objects stay with the slot for its next user. With m_faded at 1, Update and Draw do
// nothing until a pair is added.
void Trail::Reset() {
  m_definition = nullptr;
  m_length = 0.0f;
  m_vertexCount = 0;
  m_faded = 1;
  m_segmentLengths.clear();
  m_indices.clear();
  m_positions.clear();
  m_uvs.clear();
  m_colors.clear();
  m_baseColors.clear();
}

void Trail::Start(TrailDef* definition) {
  if (!definition) return;
  m_definition = definition;
  m_length = 0.0f;
  m_vertexCount = 0;
  m_segmentLengths.clear();
  m_indices.clear();
  m_positions.clear();
  m_uvs.clear();
  m_colors.clear();
  m_baseColors.clear();
}

// Halves the exponent by shifting the float's bits around the pattern of 1.0: 4.0 gives exactly
// 2.0, while 2.0 gives 1.5 instead of 1.414. Zero gives about 8e-20, so even the first pair leaves
// m_length just above zero.
float Trail::ApproximateRoot(float x) {
  int32_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  const int32_t rootBits = ((bits - 0x3F800000) >> 1) + 0x3F800000;
  float root = 0.0f;
  std::memcpy(&root, &rootBits, sizeof root);
  return root;
}

void Trail::AddPoints(const Vector3& a, const Vector3& b) {
  // Vertices come in twos, so the last pair is accepted at a count of 158 and fills the ribbon to
  // 160.
  if (!m_definition || m_vertexCount > kMaxVertices - 1) return;
  float d2 = 0.0f;
  if (m_vertexCount >= 2) {
    const Vector3& pa = m_positions[static_cast<size_t>(m_vertexCount - 2)];
    const Vector3& pb = m_positions[static_cast<size_t>(m_vertexCount - 1)];
    d2 = ((pa + pb) * 0.5f - (a + b) * 0.5f).LengthSquared();
    // The squared distance between the pair midpoints must reach 0.04, which is 0.2 units. The dot
    // product must be positive, so a pair with one edge standing still is refused too. Written as
    // negations, both tests also refuse NaN.
    if (!(d2 >= 0.04f) || !((pa - a).Dot(pb - b) > 0.0f)) return;
  }
  const float s = ApproximateRoot(d2);
  m_length += s;
  const uint16_t n = static_cast<uint16_t>(m_vertexCount);
  m_positions.push_back(a);
  m_positions.push_back(b);
  m_indices.push_back(n);
  m_indices.push_back(static_cast<uint16_t>(n + 1));
  // The u values and the zero colours below are placeholders; Update overwrites them from the
  // distance to the newest pair.
  m_uvs.insert(m_uvs.end(), {s, 0.0f, s, 1.0f});
  m_baseColors.push_back(m_definition->m_color1);
  m_baseColors.push_back(m_definition->m_color2);
  m_colors.push_back(0);
  m_colors.push_back(0);
  m_segmentLengths.push_back(s);
  m_vertexCount += 2;
  m_faded = 0;
}

void Trail::AddSegment(const Vector3& a, const Vector3& b) {
  if (m_vertexCount > kMaxVertices - 1) return;
  if (m_vertexCount < 2) {
    AddPoints(a, b);
    return;
  }
  // Copies, because AddPoints pushes onto the same vector inside the loop and a reallocation would
  // leave references dangling.
  const Vector3 pa = m_positions[static_cast<size_t>(m_vertexCount - 2)];
  const Vector3 pb = m_positions[static_cast<size_t>(m_vertexCount - 1)];
  const float bladeLength = (b - a).Length();
  // AddPoints measures from the last accepted pair, so not every step is kept: a straight move of
  // 4.5 units makes steps of 0.15, and every second one is stored, 15 pairs in all.
  for (int32_t k = 1; k <= kInterpolatedPairs; ++k) {
    const float t = static_cast<float>(k) / static_cast<float>(kInterpolatedPairs);
    const Vector3 bk = pb + (b - pb) * t;
    const Vector3 ak = pa + (a - pa) * t;
    // Straight interpolation shortens a turning blade. Halfway between (2,0,0) and (0,2,0) around
    // a fixed edge 2 it gives (1,1,0), length 1.41, so the direction is rescaled to the new
    // blade's length.
    Vector3 dir = ak - bk;
    const float len = dir.Length();
    // Both edges meeting leaves no direction: the blade collapses onto edge 2.
    dir = len > 0.0f ? dir * (1.0f / len) : Vector3(0.0f, 0.0f, 0.0f);
    AddPoints(bk + dir * bladeLength, bk);
  }
}

void Trail::Update(int32_t dtMs) {
  if (m_faded) return;
  // Assumes the ribbon is gone until a coloured vertex below proves otherwise. A used-up length
  // returns with the flag set, which stops further updates until a pair is added.
  m_faded = 1;
  if (!m_definition || m_length <= 0.0f) return;
  const TrailDef& def = *m_definition;
  // The reduction is in units per second: 6 over 50 ms takes off 0.3. Stored pairs are not
  // removed; those beyond the length get no intensity.
  m_length = std::max(0.0f, m_length - def.m_lengthReduction * static_cast<float>(dtMs) * 0.001f);
  float d = 0.0f;
  // Runs from the newest vertex to the oldest, with d as the distance already covered along the
  // ribbon.
  for (int32_t i = m_vertexCount - 1; i >= 0; --i) {
    const size_t v = static_cast<size_t>(i);
    const uint32_t c = m_baseColors[v];
    const uint32_t a = FadeChannel(c >> 24, def.m_alphaFade), r = FadeChannel(c >> 16 & 0xFF, def.m_redFade),
                   g = FadeChannel(c >> 8 & 0xFF, def.m_greenFade), b = FadeChannel(c & 0xFF, def.m_blueFade);
    // The faded colour is stored back, so fading compounds once per update whatever dtMs is: at
    // half fade, 200 becomes 100, then 50.
    m_baseColors[v] = a << 24 | r << 16 | g << 8 | b;
    // 0 / 0 at a fade length of 0 counts as no intensity.
    int64_t intensity = 0;
    if (d <= m_length) {
      if (d <= def.m_headFadeLength)
        intensity = def.m_headFadeLength > 0.0f ? static_cast<int64_t>(d / def.m_headFadeLength * 65535.0f) : 0;
      else
        intensity = 65535;
      // With length 10 and both fade lengths 4, d = 2 gives 32767, d = 5 gives 65535 and d = 9
      // gives 16383. Where the two ramps overlap on a short ribbon, this later assignment wins.
      if (m_length - d <= def.m_tailFadeLength)
        intensity =
            def.m_tailFadeLength > 0.0f ? static_cast<int64_t>((m_length - d) / def.m_tailFadeLength * 65535.0f) : 0;
    }
    const uint32_t oa = static_cast<uint32_t>(a * intensity >> 16), orr = static_cast<uint32_t>(r * intensity >> 16),
                   og = static_cast<uint32_t>(g * intensity >> 16), ob = static_cast<uint32_t>(b * intensity >> 16);
    // Red and blue change places here: the base colour has red in bits 16 to 23, the driver's
    // colour has it in the lowest byte.
    const uint32_t colour = oa << 24 | ob << 16 | og << 8 | orr;
    m_colors[v] = colour;
    if (colour != 0) m_faded = 0;
    m_uvs[v * 2] = d / kTextureLength;
    m_uvs[v * 2 + 1] = (i & 1) ? 1.0f : 0.0f;
    // Going down, the even vertex is the second of its pair, so both share one d before it grows
    // by the gap to the pair before.
    if ((i & 1) == 0) d += m_segmentLengths[v / 2];
  }
}

bool Trail::CreateRenderObjects() {
  if (m_vertexData && m_item) return true;
  if (!GetRenderDriver()) return false;
  m_vertexData = CreateVertexData(kVertexClient, kVertexClient, kVertexClient, kVertexClient, kVertexClient);
  m_item = CreateRenderItem();
  // Both objects or neither: a half-made set is freed and cleared, so the next draw tries again
  // from the start.
  if (!m_vertexData || !m_item) {
    delete m_vertexData;
    delete m_item;
    m_vertexData = nullptr;
    m_item = nullptr;
    Log("trail: the driver made no vertex data or render item; the trail is not drawn");
    return false;
  }
  // A strip of positions, colours and one uv set.
  m_vertexData->formatFlags = kVertexPositions | kVertexColors | kVertexUV0;
  m_vertexData->primitiveType = kPrimitiveStrip;
  m_item->SetWorldMatrix(nullptr);
  m_item->SetVertexData(m_vertexData);
  m_item->Register();
  return true;
}

void Trail::Draw() {
  m_drawn = false;
  if (!m_enabled || m_faded || !m_definition || !m_definition->m_material || m_length <= 0.0f || m_vertexCount < 2)
    return;
  RenderDriver* driver = GetRenderDriver();
  if (!driver || !CreateRenderObjects()) return;
  m_item->SetMaterial(m_definition->m_material);
  m_vertexData->SetPositions(&m_positions[0].x);
  m_vertexData->SetUVs(0, m_uvs.data());
  m_vertexData->SetColors(m_colors.data());
  m_vertexData->SetIndices(m_indices.data());
  m_vertexData->vertexCount = m_vertexCount;
  // The indices simply count 0, 1, 2 and on, one per vertex, so both counts are equal.
  m_vertexData->elementCount = m_vertexCount;
  m_vertexData->Commit();
  m_item->Invalidate();
  driver->QueueRenderItem(m_item);
  driver->Flush();
  m_drawn = true;
}

// ---- TrailPool ----

TrailPool* TrailPool::Get() {
  // Creates the pool on first use and may return null if memory runs out; Peek does not create.
  // The ribbons live inside the pool, so Destroy invalidates pointers from Acquire.
  if (!s_instance) s_instance = new (std::nothrow) TrailPool();
  return s_instance;
}

TrailPool* TrailPool::Peek() { return s_instance; }

void TrailPool::Destroy() {
  delete s_instance;
  s_instance = nullptr;
}

Trail* TrailPool::Acquire() {
  for (Trail& trail : m_trails) {
    if (trail.m_inUse) continue;
    trail.m_inUse = 1;
    trail.Reset();
    return &trail;
  }
  return nullptr;
}

void TrailPool::Release(Trail* trail) {
  if (!trail) return;
  // The slot can be handed out again at once, so the caller must drop its pointer.
  trail->m_inUse = 0;
  trail->Reset();
}

void TrailPool::Update(int32_t dtMs) {
  ++m_updates;
  for (Trail& trail : m_trails) {
    if (trail.m_inUse) trail.Update(dtMs);
  }
}

void TrailPool::Draw() {
  // The switch stops drawing only; Update goes on ageing the ribbons.
  if (!m_enabled) return;
  RenderDriver* driver = GetRenderDriver();
  if (!driver) return;
  driver->SetMatrix(kMatrixWorld, nullptr);
  for (Trail& trail : m_trails) {
    if (trail.m_inUse) trail.Draw();
  }
}

int32_t TrailPool::CountActive() const {
  int32_t n = 0;
  for (const Trail& trail : m_trails) n += trail.m_inUse ? 1 : 0;
  return n;
}
