// Bounds computed three axes at once, lane a holding axis a.
#pragma once

#if defined(__SSE__)
#include <xmmintrin.h>

// The x, y and z lanes of the least and most corners, written out as a box.
inline void StoreBoxLanes(__m128 least, __m128 most, float* boxMin, float* boxMax) {
  float lanes[2][4];
  _mm_storeu_ps(lanes[0], least);
  _mm_storeu_ps(lanes[1], most);
  for (int a = 0; a < 3; ++a) {
    boxMin[a] = lanes[0][a];
    boxMax[a] = lanes[1][a];
  }
}
#endif
