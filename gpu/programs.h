// Shader program builder and the two program tables: 16 material programs, 26 texture operations.
//
// Programs are built once at start-up; other subsystems select one by table index and set its
// uniforms (the material programs through their scanned UniformTable, in declaration order).
#pragma once
#include <cstdint>
#include "base/gl.h"

constexpr int kMaxUniforms = 32;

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

// Builds one program: vertex shader, fragment shader, program, compile both, attach, link.
// A compile or link failure is written to standard error with the driver's log.
void buildShaderProgram(ShaderProgram& program, const char* vertexText, const char* fragmentText);

// Appends the uniform declarations of one source text to the table (the scan also traces each
// word on standard output). Returns false when the text or the table would overflow its bounds.
bool scanUniforms(const char* text, UniformTable& table);

// Builds the 16 material programs and their uniform tables. Needs a current context and glExt.
void buildMaterialPrograms();
