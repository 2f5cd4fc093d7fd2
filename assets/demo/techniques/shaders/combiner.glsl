// Texture combiner stages in the engine's codes. Functions: 0 replace, 1 modulate, 2 add,
// 3 add signed, 4 interpolate, 5 subtract, 6 and 7 dot3. Sources: 0 texture, 1 primary colour,
// 2 the stage's constant colour, 3 previous stage. Operands: 0 colour, 1 one minus colour,
// 2 alpha, 3 one minus alpha.
// A flavor program has each combiner setting as a constant (its DU_ define), so a pixel runs
// only its own stage path; the base program reads them as uniforms.
#ifdef DU_Unit0ColorFunction
#define Unit0ColorFunction DU_Unit0ColorFunction
#else
uniform mediump int Unit0ColorFunction;
#endif
#ifdef DU_Unit0ColorSrc0
#define Unit0ColorSrc0 DU_Unit0ColorSrc0
#else
uniform mediump int Unit0ColorSrc0;
#endif
#ifdef DU_Unit0ColorOp0
#define Unit0ColorOp0 DU_Unit0ColorOp0
#else
uniform mediump int Unit0ColorOp0;
#endif
#ifdef DU_Unit0ColorSrc1
#define Unit0ColorSrc1 DU_Unit0ColorSrc1
#else
uniform mediump int Unit0ColorSrc1;
#endif
#ifdef DU_Unit0ColorOp1
#define Unit0ColorOp1 DU_Unit0ColorOp1
#else
uniform mediump int Unit0ColorOp1;
#endif
#ifdef DU_Unit0ColorSrc2
#define Unit0ColorSrc2 DU_Unit0ColorSrc2
#else
uniform mediump int Unit0ColorSrc2;
#endif
#ifdef DU_Unit0ColorOp2
#define Unit0ColorOp2 DU_Unit0ColorOp2
#else
uniform mediump int Unit0ColorOp2;
#endif
#ifdef DU_Unit0ColorScale
#define Unit0ColorScale DU_Unit0ColorScale
#else
uniform mediump float Unit0ColorScale;
#endif
#ifdef DU_Unit0AlphaFunction
#define Unit0AlphaFunction DU_Unit0AlphaFunction
#else
uniform mediump int Unit0AlphaFunction;
#endif
#ifdef DU_Unit0AlphaSrc0
#define Unit0AlphaSrc0 DU_Unit0AlphaSrc0
#else
uniform mediump int Unit0AlphaSrc0;
#endif
#ifdef DU_Unit0AlphaOp0
#define Unit0AlphaOp0 DU_Unit0AlphaOp0
#else
uniform mediump int Unit0AlphaOp0;
#endif
#ifdef DU_Unit0AlphaSrc1
#define Unit0AlphaSrc1 DU_Unit0AlphaSrc1
#else
uniform mediump int Unit0AlphaSrc1;
#endif
#ifdef DU_Unit0AlphaOp1
#define Unit0AlphaOp1 DU_Unit0AlphaOp1
#else
uniform mediump int Unit0AlphaOp1;
#endif
#ifdef DU_Unit0AlphaSrc2
#define Unit0AlphaSrc2 DU_Unit0AlphaSrc2
#else
uniform mediump int Unit0AlphaSrc2;
#endif
#ifdef DU_Unit0AlphaOp2
#define Unit0AlphaOp2 DU_Unit0AlphaOp2
#else
uniform mediump int Unit0AlphaOp2;
#endif
#ifdef DU_Unit0AlphaScale
#define Unit0AlphaScale DU_Unit0AlphaScale
#else
uniform mediump float Unit0AlphaScale;
#endif
#ifdef DU_Unit1ColorFunction
#define Unit1ColorFunction DU_Unit1ColorFunction
#else
uniform mediump int Unit1ColorFunction;
#endif
#ifdef DU_Unit1ColorSrc0
#define Unit1ColorSrc0 DU_Unit1ColorSrc0
#else
uniform mediump int Unit1ColorSrc0;
#endif
#ifdef DU_Unit1ColorOp0
#define Unit1ColorOp0 DU_Unit1ColorOp0
#else
uniform mediump int Unit1ColorOp0;
#endif
#ifdef DU_Unit1ColorSrc1
#define Unit1ColorSrc1 DU_Unit1ColorSrc1
#else
uniform mediump int Unit1ColorSrc1;
#endif
#ifdef DU_Unit1ColorOp1
#define Unit1ColorOp1 DU_Unit1ColorOp1
#else
uniform mediump int Unit1ColorOp1;
#endif
#ifdef DU_Unit1ColorSrc2
#define Unit1ColorSrc2 DU_Unit1ColorSrc2
#else
uniform mediump int Unit1ColorSrc2;
#endif
#ifdef DU_Unit1ColorOp2
#define Unit1ColorOp2 DU_Unit1ColorOp2
#else
uniform mediump int Unit1ColorOp2;
#endif
#ifdef DU_Unit1ColorScale
#define Unit1ColorScale DU_Unit1ColorScale
#else
uniform mediump float Unit1ColorScale;
#endif
#ifdef DU_Unit1AlphaFunction
#define Unit1AlphaFunction DU_Unit1AlphaFunction
#else
uniform mediump int Unit1AlphaFunction;
#endif
#ifdef DU_Unit1AlphaSrc0
#define Unit1AlphaSrc0 DU_Unit1AlphaSrc0
#else
uniform mediump int Unit1AlphaSrc0;
#endif
#ifdef DU_Unit1AlphaOp0
#define Unit1AlphaOp0 DU_Unit1AlphaOp0
#else
uniform mediump int Unit1AlphaOp0;
#endif
#ifdef DU_Unit1AlphaSrc1
#define Unit1AlphaSrc1 DU_Unit1AlphaSrc1
#else
uniform mediump int Unit1AlphaSrc1;
#endif
#ifdef DU_Unit1AlphaOp1
#define Unit1AlphaOp1 DU_Unit1AlphaOp1
#else
uniform mediump int Unit1AlphaOp1;
#endif
#ifdef DU_Unit1AlphaSrc2
#define Unit1AlphaSrc2 DU_Unit1AlphaSrc2
#else
uniform mediump int Unit1AlphaSrc2;
#endif
#ifdef DU_Unit1AlphaOp2
#define Unit1AlphaOp2 DU_Unit1AlphaOp2
#else
uniform mediump int Unit1AlphaOp2;
#endif
#ifdef DU_Unit1AlphaScale
#define Unit1AlphaScale DU_Unit1AlphaScale
#else
uniform mediump float Unit1AlphaScale;
#endif

lowp vec4 CombSource(int s, lowp vec4 tex, lowp vec4 primary, lowp vec4 constant, lowp vec4 previous) {
  if (s == 0) return tex;
  if (s == 1) return primary;
  if (s == 2) return constant;
  return previous;
}

lowp vec3 CombColorOperand(int o, lowp vec4 v) {
  if (o == 0) return v.rgb;
  if (o == 1) return 1.0 - v.rgb;
  if (o == 2) return vec3(v.a);
  return vec3(1.0 - v.a);
}

lowp float CombAlphaOperand(int o, lowp vec4 v) { return o == 3 ? 1.0 - v.a : v.a; }

lowp vec3 CombColor(int f, lowp vec3 a, lowp vec3 b, lowp vec3 c) {
  if (f == 0) return a;
  if (f == 1) return a * b;
  if (f == 2) return a + b;
  if (f == 3) return a + b - 0.5;
  if (f == 4) return a * c + b * (1.0 - c);
  if (f == 5) return a - b;
  return vec3(4.0 * dot(a - 0.5, b - 0.5));
}

lowp float CombAlpha(int f, lowp float a, lowp float b, lowp float c) {
  if (f == 1) return a * b;
  if (f == 2) return a + b;
  if (f == 3) return a + b - 0.5;
  if (f == 4) return a * c + b * (1.0 - c);
  if (f == 5) return a - b;
  return a;
}

// ivec4 colour: function, then (source, operand) pairs in two ivec4s; the same for alpha.
lowp vec4 CombineStage(lowp vec4 tex, lowp vec4 primary, lowp vec4 constant, lowp vec4 previous,
                       int cf, ivec2 c0, ivec2 c1, ivec2 c2, float cScale,
                       int af, ivec2 a0, ivec2 a1, ivec2 a2, float aScale) {
  lowp vec3 rgb = CombColor(cf, CombColorOperand(c0.y, CombSource(c0.x, tex, primary, constant, previous)),
                            CombColorOperand(c1.y, CombSource(c1.x, tex, primary, constant, previous)),
                            CombColorOperand(c2.y, CombSource(c2.x, tex, primary, constant, previous)));
  lowp float a = CombAlpha(af, CombAlphaOperand(a0.y, CombSource(a0.x, tex, primary, constant, previous)),
                           CombAlphaOperand(a1.y, CombSource(a1.x, tex, primary, constant, previous)),
                           CombAlphaOperand(a2.y, CombSource(a2.x, tex, primary, constant, previous)));
  return clamp(vec4(rgb * cScale, a * aScale), 0.0, 1.0);
}
