// Shader program builder and the two program tables: 16 material programs, 26 texture operations.
//
// Programs are built once at start-up; other subsystems select one by table index and set its
// uniforms (the material programs through their scanned UniformTable, in declaration order).
#pragma once
#include <cstdint>
#include "base/gl.h"

constexpr int kMaxUniforms = 32;
constexpr int kScanBufferSize = 4096;   // private copy of one source text, terminator included
constexpr int kMaxUniformNameLength = 47;
constexpr int kMaxUniformTypeLength = 31;

struct UniformTable {
  int32_t count = 0;
  char* names[kMaxUniforms] = {};
  char* types[kMaxUniforms] = {};  // GLSL type word: "sampler2D", "float", "int"
};

struct ShaderProgram {
  GLuint vertexShader = 0;
  GLuint fragmentShader = 0;
  GLuint programHandle = 0;
  UniformTable uniforms;
};

constexpr int kMaterialProgramCount = 16;
constexpr int kTexOpProgramCount = 26;
extern ShaderProgram materialPrograms[kMaterialProgramCount];
extern ShaderProgram texOpPrograms[kTexOpProgramCount];

// One (vertex, fragment) source pair of a material program.
struct ShaderSourcePair {
  const char* vertex;
  const char* fragment;
};

// The material program sources; several pairs share one vertex text.
struct MaterialShaderTable {
  int32_t count;
  ShaderSourcePair pairs[kMaterialProgramCount];
};
extern const MaterialShaderTable MaterialShaders;

// The vertex text every texture-operation program shares: fixed-function transform and
// texture coordinate set 0 passed through.
extern const char* const kTexOpVertexSource;

// Builds one program: vertex shader, fragment shader, program, compile both, attach, link.
// A compile or link failure is written to standard error with the driver's log; the handles stay
// in the entry either way. Needs a current GL context and glExt loaded.
void buildShaderProgram(ShaderProgram& program, const char* vertexText, const char* fragmentText);

// Appends the uniform declarations of one source text to the table (with traceOutput on, the scan
// also writes each word on standard output). Returns false when the text or the table would overflow its bounds
// (text over 4095 characters, name over 47, type over 31, more than 32 entries in the table,
// which also bounds the names of one declaration); the entries found before the overflow stay.
bool scanUniforms(const char* text, UniformTable& table);

// Frees the table's name and type texts and empties it. The show's tables are filled once and
// live for the whole process; buildMaterialPrograms empties each this way before its scan.
void releaseUniformTable(UniformTable& table);

// Builds the 16 material programs and their uniform tables. Needs a current context and glExt.
void buildMaterialPrograms();
