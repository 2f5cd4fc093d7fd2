// Scenery props: start, reset and the deferred animation start.
#include "game/level/LevelProp.h"

#include <new>

#include "game/application/LevelObjectFactory.h"

void LevelProp::RegisterLevelKind() {
  LevelObjectFactory::RegisterKind(kRecordType, 0, [](LevelNode& record, LevelFactoryContext&) -> LevelObject* {
    LevelProp* prop = new (std::nothrow) LevelProp();
    if (prop) prop->Load(&record);
    return prop;
  });
}

void LevelProp::Start() {
  const bool play = !s_deferAnimations;
  Setup(play, true);
  m_animationStarted = play;
}

void LevelProp::Reset() {
  if (m_animationStarted) return;
  Setup(true, false);
  m_animationStarted = true;
}
