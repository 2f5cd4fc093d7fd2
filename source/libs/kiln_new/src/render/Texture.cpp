// The texture base: the name is released with the object.
#include "render/Texture.h"

Texture::~Texture() { name.Release(); }
