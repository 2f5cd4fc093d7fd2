// Small helpers over TinyXML for the technique format: attribute texts, numbers read as the
// C library reads them (not a number reads 0), keyword comparison without regard to case.
#pragma once
#include <tinyxml.h>

#include <cstdint>

namespace xmlread {

// The attribute's text, null when absent.
inline const char* Text(const TiXmlElement* e, const char* name) { return e ? e->Attribute(name) : nullptr; }
// Integer of the attribute clamped to 32 bits; 0 when absent or not a number.
int32_t Int(const TiXmlElement* e, const char* name);
// Float of the attribute; 0 when absent or not a number.
float Float(const TiXmlElement* e, const char* name);
// Case-insensitive keyword match; false for a null text.
bool Is(const char* text, const char* keyword);
// First child element of that name, or null.
inline const TiXmlElement* Child(const TiXmlElement* e, const char* name) {
  return e ? e->FirstChildElement(name) : nullptr;
}
inline const TiXmlElement* Next(const TiXmlElement* e, const char* name) {
  return e ? e->NextSiblingElement(name) : nullptr;
}
// Parses a 32-bit integer prefix as strtol does, clamped; end receives the stop position.
int32_t ParseInt(const char* text, const char** end);

}  // namespace xmlread
