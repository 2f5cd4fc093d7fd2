// Mesh instances: material resolution through the model, render item set-up and queuing, the
// world bounds of the mesh box under the node's world matrix, and the per-mesh sphere test.
#include "scene/MeshInstance.h"

#include "core/Math3D.h"
#include "render/Material.h"
#include "render/RenderDriver.h"
#include "render/RenderItem.h"
#include "render/Texture.h"
#include "render/TextureLibrary.h"
#include "scene/BoxLanes.h"
#include "scene/Camera.h"
#include "scene/MeshData.h"
#include "scene/MeshLodSet.h"
#include "scene/Scene.h"
#include "scene/SceneNode.h"
#include "scene/StaticModel.h"
#include "scene/SubMesh.h"

MeshInstance::MeshInstance(MeshLodSet* lodSet, MeshData* data) : m_lodSet(lodSet), m_data(data) {
  if (m_data) ++m_data->m_refCount;
  ResolveMaterials();
  if (m_data && !m_data->m_skinned) CreateRenderItems();
}

MeshInstance::~MeshInstance() {
  UnregisterItems();
  for (RenderItem* item : m_items) delete item;
  if (m_data) --m_data->m_refCount;
}

MeshInstance* MeshInstance::Clone(MeshLodSet* lodSet) const { return new MeshInstance(lodSet, m_data); }

SceneNode* MeshInstance::Node() const { return m_lodSet ? m_lodSet->m_node : nullptr; }

int MeshInstance::GetVertexCount(int subMesh) const {
  SubMesh* s = m_data ? m_data->GetSubMesh(subMesh) : nullptr;
  return s ? s->m_vertexCount : 0;
}

const float* MeshInstance::GetPositions(int subMesh) const {
  SubMesh* s = m_data ? m_data->GetSubMesh(subMesh) : nullptr;
  return (s && s->m_positions.size() >= 12) ? reinterpret_cast<const float*>(s->m_positions.data()) : nullptr;
}

const float* MeshInstance::GetNormals(int subMesh) const {
  SubMesh* s = m_data ? m_data->GetSubMesh(subMesh) : nullptr;
  return (s && s->m_normals.size() >= 12) ? reinterpret_cast<const float*>(s->m_normals.data()) : nullptr;
}

Material* MeshInstance::GetMaterial(int subMesh) const {
  return (subMesh >= 0 && static_cast<size_t>(subMesh) < m_materials.size()) ? m_materials[static_cast<size_t>(subMesh)]
                                                                               : nullptr;
}

RenderItem* MeshInstance::GetRenderItem(int subMesh) const {
  return (subMesh >= 0 && static_cast<size_t>(subMesh) < m_items.size()) ? m_items[static_cast<size_t>(subMesh)]
                                                                           : nullptr;
}

void MeshInstance::ResolveMaterials() {
  const int count = m_data ? m_data->GetSubMeshCount() : 0;
  m_materials.assign(static_cast<size_t>(count), nullptr);
  StaticModel* model = m_lodSet ? m_lodSet->m_model : nullptr;
  if (!model) return;
  for (int i = 0; i < count; ++i) {
    SubMesh* sub = m_data->GetSubMesh(i);
    MaterialEntry* entry = model->FindMaterial(sub->m_materialName);
    if (!entry) {
      // First use of the name in this model: the new material takes this sub-mesh's textures.
      entry = model->AddMaterial(sub->m_materialName);
      Material* material = entry->material;
      material->SetTextureBindingCount(0, static_cast<int>(sub->m_textureNames.size()));
      entry->textureNames = sub->m_textureNames;
      for (size_t j = 0; j < sub->m_textureNames.size(); ++j) {
        Texture* texture = TextureLibrary::Get(sub->m_textureNames[j]);
        if (!texture) continue;
        material->id = -1;
        if (!material->textureBindings.empty() && j < material->textureBindings[0].size()) {
          material->textureBindings[0][j].SetTexture(texture);
        }
      }
    }
    m_materials[static_cast<size_t>(i)] = entry->material;
  }
}

void MeshInstance::CreateRenderItems() {
  const int count = m_data ? m_data->GetSubMeshCount() : 0;
  SceneNode* node = Node();
  const uint32_t counter = node ? node->GetWorldStamp() : 0;
  m_items.assign(static_cast<size_t>(count), nullptr);
  m_itemCounters.assign(static_cast<size_t>(count), counter);
  for (int i = 0; i < count; ++i) {
    RenderItem* item = CreateRenderItem();
    if (!item) continue;  // no driver: nothing to draw with
    m_items[static_cast<size_t>(i)] = item;
    if (node) item->SetWorldMatrix(node->GetWorldMatrix().m);
    item->SetMaterial(m_materials[static_cast<size_t>(i)]);
    item->SetVertexData(m_data->GetSubMesh(i)->m_vertexData);
    item->Register();
  }
}

void MeshInstance::UnregisterItems() {
  for (size_t i = m_items.size(); i-- > 0;) {
    if (m_items[i]) m_items[i]->Unregister();
  }
}

void MeshInstance::Render() {
  StaticModel* model = m_lodSet ? m_lodSet->m_model : nullptr;
  if (model && model->GetCullResult() == kCullCrossing) {
    UpdateBounds();
    Scene* scene = Scene::Current ? Scene::Current : model->GetScene();
    Camera* camera = scene ? scene->GetCamera() : nullptr;
    if (camera) {
      const Vector3 centre(m_centre[0], m_centre[1], m_centre[2]);
      for (const Plane& plane : camera->GetFrustum().planes) {
        if (plane.Distance(centre) > m_radius) return;
      }
    }
  }
  SceneNode* node = Node();
  for (size_t i = m_items.size(); i-- > 0;) QueueSubMesh(static_cast<int>(i), node);
}

void MeshInstance::QueueSubMesh(int subMesh, SceneNode* node) {
  RenderItem* item = GetRenderItem(subMesh);
  if (!item || !node) return;
  const uint32_t counter = node->GetWorldStamp();
  uint32_t& seen = m_itemCounters[static_cast<size_t>(subMesh)];
  if (seen != counter) {
    seen = counter;
    StaticModel* model = m_lodSet ? m_lodSet->m_model : nullptr;
    if (model) {
      const Vector3& c = model->GetSphereCentre();
      const float position[3] = {c.x, c.y, c.z};
      item->SetPosition(position);
    }
    item->SetWorldMatrix(node->GetWorldMatrix().m);
    item->Invalidate();
  }
  item->lod = m_drawnLevel;
  if (RenderDriver* driver = GetRenderDriver()) driver->QueueRenderItem(item);
}

void MeshInstance::UpdateBounds() {
  SceneNode* node = Node();
  if (!node || !m_data) return;
  const uint32_t counter = node->GetWorldStamp();
  if (m_boundsValid && counter == m_boundsCounter) return;
  m_boundsCounter = counter;
  m_boundsValid = true;
  const float* m = node->GetWorldMatrix().m;
  // The eight corners' world coordinates as the corner loop sums them, ((x + y) + z) + t, each
  // product taken once: a box corner's coordinate is one of two values per axis.
  float lo[3];
  float hi[3];
  for (int a = 0; a < 3; ++a) {
    const float c = (m_data->m_boxMin[a] + m_data->m_boxMax[a]) * 0.5f;
    const float h = m_data->m_boxMax[a] - c;
    lo[a] = c + -h;
    hi[a] = c + h;
  }
#if defined(__SSE__)
  // Lane a is axis a: the same products, sums and strict comparisons as the scalar loop below
  // (minps and maxps keep their second operand unless the first is strictly beyond it), so the
  // same bits, three axes at once.
  const __m128 c0 = _mm_loadu_ps(m);
  const __m128 c1 = _mm_loadu_ps(m + 4);
  const __m128 c2 = _mm_loadu_ps(m + 8);
  const __m128 t = _mm_loadu_ps(m + 12);
  const __m128 x0 = _mm_mul_ps(c0, _mm_set1_ps(lo[0]));
  const __m128 x1 = _mm_mul_ps(c0, _mm_set1_ps(hi[0]));
  const __m128 y0 = _mm_mul_ps(c1, _mm_set1_ps(lo[1]));
  const __m128 y1 = _mm_mul_ps(c1, _mm_set1_ps(hi[1]));
  const __m128 z0 = _mm_mul_ps(c2, _mm_set1_ps(lo[2]));
  const __m128 z1 = _mm_mul_ps(c2, _mm_set1_ps(hi[2]));
  const __m128 xy0 = _mm_add_ps(x0, y0);
  const __m128 xy1 = _mm_add_ps(x1, y0);
  const __m128 xy2 = _mm_add_ps(x0, y1);
  const __m128 xy3 = _mm_add_ps(x1, y1);
  __m128 least = _mm_add_ps(_mm_add_ps(xy0, z0), t);
  __m128 most = least;
  for (const __m128 w : {_mm_add_ps(_mm_add_ps(xy1, z0), t), _mm_add_ps(_mm_add_ps(xy2, z0), t),
                         _mm_add_ps(_mm_add_ps(xy3, z0), t), _mm_add_ps(_mm_add_ps(xy0, z1), t),
                         _mm_add_ps(_mm_add_ps(xy1, z1), t), _mm_add_ps(_mm_add_ps(xy2, z1), t),
                         _mm_add_ps(_mm_add_ps(xy3, z1), t)}) {
    least = _mm_min_ps(w, least);
    most = _mm_max_ps(w, most);
  }
  StoreBoxLanes(least, most, m_boxMin, m_boxMax);
#else
  for (int a = 0; a < 3; ++a) {
    const float x0 = m[a] * lo[0];
    const float x1 = m[a] * hi[0];
    const float y0 = m[4 + a] * lo[1];
    const float y1 = m[4 + a] * hi[1];
    const float z0 = m[8 + a] * lo[2];
    const float z1 = m[8 + a] * hi[2];
    const float t = m[12 + a];
    // Corner k takes bit 0 for x, bit 1 for y, bit 2 for z; corners k and k + 4 share x + y.
    const float xy0 = x0 + y0;
    const float xy1 = x1 + y0;
    const float xy2 = x0 + y1;
    const float xy3 = x1 + y1;
    // Corner order and strict comparisons as the corner loop has them, so that ties between
    // zeros of both signs and NaNs resolve alike.
    float least = (xy0 + z0) + t;
    float most = least;
    auto take = [&least, &most](float w) {
      least = w < least ? w : least;
      most = w > most ? w : most;
    };
    take((xy1 + z0) + t);
    take((xy2 + z0) + t);
    take((xy3 + z0) + t);
    take((xy0 + z1) + t);
    take((xy1 + z1) + t);
    take((xy2 + z1) + t);
    take((xy3 + z1) + t);
    m_boxMin[a] = least;
    m_boxMax[a] = most;
  }
#endif
  float q = 0.0f;
  for (int a = 0; a < 3; ++a) {
    m_centre[a] = (m_boxMin[a] + m_boxMax[a]) * 0.5f;
    const float d = m_boxMax[a] - m_boxMin[a];
    q += d * d;
  }
  m_radius = ApproxSqrt(0.25f * q);
}
