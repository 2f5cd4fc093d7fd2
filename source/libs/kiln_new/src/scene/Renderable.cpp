// Renderable registration and its on/off switches.
#include "scene/Renderable.h"

#include "scene/Scene.h"

// Bounds, sphere, aux flag and prepare hints are not copied; they start at their defaults.
Renderable::Renderable(const Renderable& source) : m_cutoff(source.m_cutoff) {
  if (source.m_scene) {
    m_scene = source.m_scene;
    m_scene->AddRenderable(this);
  }
}

Renderable::~Renderable() {
  if (m_scene) m_scene->RemoveRenderable(this);
  m_scene = nullptr;
}

void Renderable::SetScene(Scene* scene) {
  // Removal must come first: were the same scene passed again, the reverse order would leave this
  // unregistered.
  if (m_scene) m_scene->RemoveRenderable(this);
  m_scene = scene;
  if (scene) scene->AddRenderable(this);
}

void Renderable::SetVisible(bool visible) {
  if (!visible && m_visible) OnStateChanged();
  m_visible = visible ? 1 : 0;
}

void Renderable::SetActive(bool active) {
  // The flag changes after the hook, so OnStateChanged still sees IsActive() true.
  if (!active && m_active) OnStateChanged();
  m_active = active ? 1 : 0;
}
