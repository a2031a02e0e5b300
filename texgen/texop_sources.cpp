// The 26 texture-operation fragment programs and their build.
//
// Every program runs once per layer over the full-view quad: gl_TexCoord[0].st is the pixel's
// texture coordinate, t1 and t2 sample work textures, v1..v9 are the layer's p1..p9. Values are
// not clamped here; the framebuffer clamps them when the layer is stored. Standard GLSL 1.10:
// integer truncation is written with floor so that huge parameters stay defined.
#include "gpu/gl_extensions.h"
#include "gpu/programs.h"
#include "texgen/texgen.h"

// Hashes two floats to a value in [0, 1) that depends on nothing but its arguments, so a program
// that needs a different number has to change what it passes in. Program 0 does so by adding the
// point number to u, while 7 and 19 mix a uniform into the coordinate. The sine is scaled up
// before fract, so small changes of x or y give results that look unrelated. rand2(0, 0) is
// exactly 0, because sin(0) is 0; in program 0 with v5 at 1, pixels nearest to point k = 0
// therefore come out as 0.
#define TEXOP_RAND2 \
  "float rand2(float x, float y) { return fract(sin(x * 12.9898 + y * 78.233) * 43758.5453); }\n"
// Rounds toward zero by applying floor to the magnitude and putting the sign back: trunc1(1.5) is
// 1 and trunc1(-1.5) is -1, where plain floor would give -2. It also lets a float uniform act as a
// whole-number switch, so a mode from 1.0 to just under 2.0 counts as 1. Program 13 depends on the
// sign handling: in mode 2 a channel of 2.25 goes to -1.75, 1.25, -0.75 and then 0.25, where it
// stays for the remaining iterations. It defines a function, so it has to stand outside main and
// before its first use.
#define TEXOP_TRUNC "float trunc1(float x) { return x < 0.0 ? -floor(-x) : floor(x); }\n"
// Declares the local st that the rest of a main body reads. It goes directly after the opening
// brace and once per main, since a second copy in the same scope would redeclare st. Program 20
// leaves it out because its colour is the same at every pixel. The macro ends in its own newline,
// as the two function macros do, so the joined pieces form one source without running lines
// together.
#define TEXOP_ST "  vec2 st = gl_TexCoord[0].st;\n"

// The position in this table is the program number, so inserting or reordering entries renumbers
// those that follow. Neighbouring string literals join until a comma, which makes the comma after
// each closing brace the end of a program; dropping one would fuse two programs and leave a null
// pointer in the last place of the fixed-size array. Some effects are scaled to vanish at their
// border, and edits should keep that: in 22 a pixel at d = v2 turns by 0 degrees, at d = v2 / 2 by
// half of v1, and at the centre by all of v1.
const char* const kTexOpFragmentSources[kTexOpProgramCount] = {
    // 0: cellular noise over up to 24 tiled feature points
    "uniform float v1; uniform float v2; uniform float v3; uniform float v4; uniform float v5;\n"
    TEXOP_RAND2 TEXOP_TRUNC
    "void main() {\n" TEXOP_ST
    "  float u = 2.5; float md = 400.0; float k = 0.0;\n"
    "  for (int i = 0; i < 24; i++) {\n"
    "    float fi = float(i);\n"
    "    if (fi > v1) break;\n"
    "    u += fi;\n"
    "    vec2 d = abs(vec2(rand2(u + v2, u + v2), rand2(u - v2, u - v2)) - st);\n"
    "    if (d.x > 0.5) d.x = 1.0 - d.x;\n"
    "    if (d.y > 0.5) d.y = 1.0 - d.y;\n"
    "    float dist = trunc1(v3) == 1.0 ? max(d.x, d.y) : sqrt(d.x * d.x + d.y * d.y);\n"
    "    if (dist < md) { md = dist; k = fi; }\n"
    "  }\n"
    "  if (trunc1(v5) == 1.0) md = rand2(k, k);\n"
    "  gl_FragColor = vec4(md * v4);\n"
    "}\n",

    // 1: tileable value noise, octaves 1 to 11 while below v2, cosine interpolation
    "uniform float v1; uniform float v2;\n" TEXOP_TRUNC
    "float lattice(float x, float y, float wrap) {\n"
    "  if (x >= wrap) x -= wrap;\n"
    "  if (y >= wrap) y -= wrap;\n"
    "  x -= v1; y -= v1;\n"
    "  return fract(cos(2.0 * x * 12.9898 + 2.0 * y * 788.2333) * 43758.5453);\n"
    "}\n"
    "float ease(float f) { return (1.0 - cos(3.1415927 * f)) / 2.0; }\n"
    "void main() {\n" TEXOP_ST
    "  float sum = 0.0;\n"
    "  for (int i = 1; i <= 11; i++) {\n"
    "    float fi = float(i);\n"
    "    if (!(fi < v2)) break;\n"
    "    float scale = exp2(fi);\n"
    "    vec2 p = st * scale;\n"
    "    vec2 o = vec2(trunc1(p.x), trunc1(p.y));\n"
    "    float wrap = trunc1(scale);\n"
    "    float fx = ease(p.x - o.x); float fy = ease(p.y - o.y);\n"
    "    float a = mix(lattice(o.x, o.y, wrap), lattice(o.x + 1.0, o.y, wrap), fx);\n"
    "    float b = mix(lattice(o.x, o.y + 1.0, wrap), lattice(o.x + 1.0, o.y + 1.0, wrap), fx);\n"
    "    sum += mix(a, b, fy);\n"
    "  }\n"
    "  gl_FragColor = vec4(sum / v2);\n"
    "}\n",

    // 2: weighted sum
    "uniform sampler2D t1; uniform sampler2D t2; uniform float v2; uniform float v3;\n"
    "void main() {\n" TEXOP_ST
    "  gl_FragColor = texture2D(t1, st) * v2 + texture2D(t2, st) * v3;\n"
    "}\n",

    // 3: spiral blur, 64 samples
    "uniform sampler2D t1; uniform float v1;\n"
    "void main() {\n" TEXOP_ST
    "  vec4 acc = vec4(0.0);\n"
    "  for (int i = 0; i < 64; i++) {\n"
    "    float fi = float(i);\n"
    "    float a = 3.14159265 * fi / 5.0;\n"
    "    acc += texture2D(t1, vec2(st.s + sin(a) * v1 * fi / 1600.0, st.t + cos(a) * v1 * fi / 1600.0));\n"
    "  }\n"
    "  gl_FragColor = acc / 64.0;\n"
    "}\n",

    // 4: directional blur, 64 samples
    "uniform sampler2D t1; uniform float v1; uniform float v2;\n"
    "void main() {\n" TEXOP_ST
    "  vec4 acc = vec4(0.0);\n"
    "  for (int i = 0; i < 64; i++) {\n"
    "    acc += texture2D(t1, st + vec2(sin(v2), cos(v2)) * v1 * float(i) / 6400.0);\n"
    "  }\n"
    "  gl_FragColor = acc / 64.0;\n"
    "}\n",

    // 5: height (red) to normal
    "uniform sampler2D t1; uniform float v1; uniform float v2; uniform float v3; uniform float v4;\n"
    "void main() {\n" TEXOP_ST
    "  float e = v4 / 128.0;\n"
    "  float h = texture2D(t1, st).r;\n"
    "  float r = 0.5 * v1 + v2 * h - texture2D(t1, vec2(st.s, st.t + e)).r;\n"
    "  float g = 0.5 * v1 + v2 * h - texture2D(t1, vec2(st.s + e, st.t)).r;\n"
    "  gl_FragColor = vec4(r, g, 0.5 * v3, 0.0);\n"
    "}\n",

    // 6: sine grid
    "uniform float v1; uniform float v2; uniform float v3;\n"
    "void main() {\n" TEXOP_ST
    "  gl_FragColor = vec4(sin(st.s * v1 * 3.14159265) * v3 * sin(st.t * v2 * 3.14159265));\n"
    "}\n",

    // 7: sparse dots
    "uniform float v1;\n" TEXOP_RAND2
    "void main() {\n" TEXOP_ST
    "  float c = rand2(st.s + v1, st.t + v1);\n"
    "  if (c < 0.9) c = 0.0;\n"
    "  gl_FragColor = vec4(c);\n"
    "}\n",

    // 8: rotate and scale about the corner
    "uniform sampler2D t1; uniform float v1; uniform float v2; uniform float v3;\n"
    "void main() {\n" TEXOP_ST
    "  float x = (st.s - 0.5) * v2;\n"
    "  float y = (st.t - 0.5) * v3;\n"
    "  float a = v1 / 57.295779513082320;\n"
    "  gl_FragColor = texture2D(t1, vec2(x * cos(a) - y * sin(a), x * sin(a) + y * cos(a)));\n"
    "}\n",

    // 9: displacement of t2 by the red and green of t1
    "uniform sampler2D t1; uniform sampler2D t2; uniform float v2; uniform float v3;\n"
    "void main() {\n" TEXOP_ST
    "  vec2 d = texture2D(t1, st).rg;\n"
    "  gl_FragColor = texture2D(t2, vec2(st.s + d.r * v2 - v2 / 2.0, st.t + d.g * v3 - v3 / 2.0));\n"
    "}\n",

    // 10: radial gradient
    "uniform float v1; uniform float v2; uniform float v3; uniform float v4;\n"
    "void main() {\n" TEXOP_ST
    "  float d = distance(vec2(v1, v2), st) * v3;\n"
    "  if (v4 == 1.0) d = d > 0.5 ? 1.0 : 0.0;\n"
    "  gl_FragColor = vec4(1.0 - d);\n"
    "}\n",

    // 11: square gradient
    "uniform float v1; uniform float v2; uniform float v3; uniform float v4;\n"
    "void main() {\n" TEXOP_ST
    "  float dx = abs(st.s - v1);\n"
    "  float dy = abs(st.t - v2);\n"
    "  float d = (dx > dy ? dx : dy) * v3;\n"
    "  if (v4 == 1.0) d = d > 0.5 ? 1.0 : 0.0;\n"
    "  gl_FragColor = vec4(1.0 - d);\n"
    "}\n",

    // 12: quadratic fractal, 16 bounded iterations
    "uniform float v1; uniform float v2; uniform float v3; uniform float v4;\n"
    "uniform float v5; uniform float v6; uniform float v7; uniform float v8;\n"
    "void main() {\n" TEXOP_ST
    "  vec2 z = (st - 0.5) * v8 + vec2(v3, v4);\n"
    "  float n = 0.0;\n"
    "  for (int i = 0; i < 16; i++) {\n"
    "    if (z.x * z.x + z.y * z.y < v5) {\n"
    "      float x = z.x * z.x - z.y * z.y + v1;\n"
    "      z.y = v6 * z.x * z.y + v2;\n"
    "      z.x = x * v7;\n"
    "      n += 1.0;\n"
    "    }\n"
    "  }\n"
    "  float a = (log(log(abs(v6))) - log(log(length(z)))) / 16.0;\n"
    "  gl_FragColor = vec4(n / 16.0 + a);\n"
    "}\n",

    // 13: colour folding of red, green and blue
    "uniform sampler2D t1; uniform float v1; uniform float v2; uniform float v3;\n" TEXOP_TRUNC
    "void main() {\n" TEXOP_ST
    "  vec4 c = (texture2D(t1, st) + v1) * v2;\n"
    "  if (v3 > 0.0) {\n"
    "    float mode = trunc1(v3);\n"
    "    for (int i = 0; i < 16; i++) {\n"
    "      vec3 x = c.rgb;\n"
    "      vec3 whole = vec3(trunc1(x.r), trunc1(x.g), trunc1(x.b));\n"
    "      if (mode == 1.0) c.rgb = abs(whole - fract(x));\n"
    "      else if (mode == 2.0) c.rgb = fract(x) - whole;\n"
    "    }\n"
    "  }\n"
    "  gl_FragColor = c;\n"
    "}\n",

    // 14: relief along a direction, lit by t2
    "uniform sampler2D t1; uniform sampler2D t2; uniform float v2; uniform float v3;\n"
    "void main() {\n" TEXOP_ST
    "  vec2 dir = vec2(sin(v3), cos(v3)) * v2;\n"
    "  vec4 here = texture2D(t1, st);\n"
    "  vec4 acc = vec4(0.0);\n"
    "  for (int i = 0; i < 16; i++) acc += here - texture2D(t1, st + dir * float(i) / 6400.0);\n"
    "  gl_FragColor = (0.5 + 8.0 * acc / 16.0) * texture2D(t2, st + dir * 15.0 / 6400.0) * 2.0;\n"
    "}\n",

    // 15: difference
    "uniform sampler2D t1; uniform sampler2D t2; uniform float v1;\n"
    "void main() {\n" TEXOP_ST
    "  gl_FragColor = abs(texture2D(t1, st) - texture2D(t2, st)) * v1;\n"
    "}\n",

    // 16: product
    "uniform sampler2D t1; uniform sampler2D t2; uniform float v2;\n"
    "void main() {\n" TEXOP_ST
    "  gl_FragColor = abs(texture2D(t1, st) * texture2D(t2, st)) * v2;\n"
    "}\n",

    // 17: brightness band
    "uniform sampler2D t1; uniform float v1; uniform float v2;\n"
    "void main() {\n" TEXOP_ST
    "  vec4 c = texture2D(t1, st);\n"
    "  float m = (c.r + c.g + c.b) / 3.0;\n"
    "  if (!(m > v1 && m < v2)) c = vec4(0.0);\n"
    "  gl_FragColor = c;\n"
    "}\n",

    // 18: quotient
    "uniform sampler2D t1; uniform sampler2D t2; uniform float v2;\n"
    "void main() {\n" TEXOP_ST
    "  gl_FragColor = abs(texture2D(t1, st) / texture2D(t2, st)) * v2;\n"
    "}\n",

    // 19: jitter
    "uniform sampler2D t1; uniform float v1; uniform float v2; uniform float v3;\n" TEXOP_RAND2
    "float r(float c) { return rand2(c, c * c); }\n"
    "void main() {\n" TEXOP_ST
    "  gl_FragColor = texture2D(t1, vec2(st.s + r(st.s + sin(st.t) + v3) * v1 - v1 / 2.0,\n"
    "                                    st.t + r(st.t + v3 + cos(st.s)) * v2 - v2 / 2.0));\n"
    "}\n",

    // 20: flat colour
    "uniform float v1; uniform float v2; uniform float v3;\n"
    "void main() {\n"
    "  gl_FragColor = vec4(v1, v2, v3, 1.0);\n"
    "}\n",

    // 21: channel gains
    "uniform sampler2D t1; uniform float v1; uniform float v2; uniform float v3;\n"
    "void main() {\n" TEXOP_ST
    "  gl_FragColor = texture2D(t1, st) * vec4(v1, v2, v3, 1.0);\n"
    "}\n",

    // 22: twirl around (v3, v4) within radius v2 by up to v1 degrees
    "uniform sampler2D t1; uniform float v1; uniform float v2; uniform float v3; uniform float v4;\n"
    "void main() {\n" TEXOP_ST
    "  vec2 centre = vec2(v3, v4);\n"
    "  vec2 diff = st - centre;\n"
    "  float d = length(diff);\n"
    "  vec2 p = st;\n"
    "  if (d < v2) {\n"
    "    float dx = diff.x == 0.0 ? 0.00001 : diff.x;\n"
    "    float a = atan(diff.y / dx);\n"
    "    if (st.s <= v3) a += 3.14159265;\n"
    "    a += v1 * (v2 - d) / v2 / 57.295779513082320;\n"
    "    p = centre + d * vec2(cos(a), sin(a));\n"
    "  }\n"
    "  gl_FragColor = texture2D(t1, p);\n"
    "}\n",

    // 23: rectangle copy; outside the rectangle the cleared colour stays
    "uniform sampler2D t2; uniform float v2; uniform float v3; uniform float v4; uniform float v5;\n"
    "uniform float v6; uniform float v7;\n"
    "void main() {\n" TEXOP_ST
    "  if (v2 < st.s && st.s < v2 + v4 && v3 < st.t && st.t < v3 + v5)\n"
    "    gl_FragColor = texture2D(t2, st + vec2(v6, v7));\n"
    "  else\n"
    "    discard;\n"
    "}\n",

    // 24: inversion, alpha included
    "uniform sampler2D t1;\n"
    "void main() {\n" TEXOP_ST
    "  gl_FragColor = 1.0 - texture2D(t1, st);\n"
    "}\n",

    // 25: sine warp
    "uniform sampler2D t1; uniform float v1; uniform float v2; uniform float v3; uniform float v4;\n"
    "void main() {\n" TEXOP_ST
    "  gl_FragColor = texture2D(t1, vec2(st.s + sin(st.t * v1 * 3.14159265) * v3,\n"
    "                                    st.t + cos(st.s * v2 * 3.14159265) * v4));\n"
    "}\n",
};

// Fills texOpPrograms from the fragment table. One vertex source, kTexOpVertexSource, stands
// behind all of them, so whatever varying a fragment program reads has to be written by that
// shared source. Compiling GLSL needs a current OpenGL context, so call this once the context
// exists and before a layer is drawn with one of these programs.
void buildTexOpPrograms() {
  // The same k picks the destination and the source, which keeps program numbers and table
  // positions equal. kTexOpProgramCount also sizes the table, so the loop cannot run past it.
  // Adding a program means raising that count and appending its source together: with the count
  // raised alone the last entry would be a null pointer, and a source added alone would be one
  // initializer too many and fail to compile. The last index is 25, the sine warp.
  for (int k = 0; k < kTexOpProgramCount; ++k)
    buildShaderProgram(texOpPrograms[k], kTexOpVertexSource, kTexOpFragmentSources[k]);
}
