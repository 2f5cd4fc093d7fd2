// Name-keyed maps of the render layer. Keys are interned handles ordered by the identity of
// the pooled text (not by the text), so two names are one key exactly when they intern to the
// same entry, which makes every lookup case-insensitive.
#pragma once
#include <functional>
#include <map>

#include "core/InternedString.h"

struct InternedIdentityLess {
  bool operator()(const InternedString& a, const InternedString& b) const {
    return std::less<const void*>()(static_cast<const void*>(a.c_str()),
                                    static_cast<const void*>(b.c_str()));
  }
};

template <typename T>
using InternedMap = std::map<InternedString, T, InternedIdentityLess>;

// Name to list index.
using NameIndexMap = InternedMap<int>;
