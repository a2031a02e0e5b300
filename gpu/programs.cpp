// Program builder, the uniform scan and the two program tables.
#include "gpu/programs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>
#include "base/shared_state.h"  // traceOutput
#include "gpu/gl_extensions.h"

ShaderProgram materialPrograms[kMaterialProgramCount];
ShaderProgram texOpPrograms[kTexOpProgramCount];

const char* const kTexOpVertexSource =
    " void main(){ gl_Position=ftransform(); gl_TexCoord[0]=gl_MultiTexCoord0;}";

namespace {

// Compile and link results are not needed to draw; they are only reported so that a broken
// driver or source is visible on standard error.
void reportShader(GLuint shader, const char* role) {
  GLint ok = GL_TRUE;
  glExt.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok == GL_TRUE) return;
  GLint length = 0;
  glExt.glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  std::vector<char> log(static_cast<size_t>(length > 0 ? length : 1) + 1, '\0');
  glExt.glGetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
  std::fprintf(stderr, "%s shader %u does not compile:\n%s\n", role, shader, log.data());
}

void reportProgram(GLuint program) {
  GLint ok = GL_TRUE;
  glExt.glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok == GL_TRUE) return;
  GLint length = 0;
  glExt.glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  std::vector<char> log(static_cast<size_t>(length > 0 ? length : 1) + 1, '\0');
  glExt.glGetProgramInfoLog(program, static_cast<GLsizei>(log.size()), nullptr, log.data());
  std::fprintf(stderr, "program %u does not link:\n%s\n", program, log.data());
}

bool isPrintable(char c) { return c >= 33 && c <= 126; }

// Cuts the next word (a run of printable characters) off the front of the text, dropping the
// non-printable bytes before it. An exhausted text yields the empty word.
const char* nextWord(char*& cursor) {
  while (*cursor && !isPrintable(*cursor)) ++cursor;
  char* word = cursor;
  while (isPrintable(*cursor)) ++cursor;
  if (*cursor) *cursor++ = '\0';
  return word;
}

// The word ends the scan when it agrees with "main(" or "main (" over the shorter length:
// "main", "main(){" and the empty word all do, and so do "m", "ma" and "mai", which the
// sources therefore never use as words before main.
bool endsScan(const char* word) {
  for (const char* mainText : {"main(", "main ("}) {
    const size_t n = std::min(std::strlen(word), std::strlen(mainText));
    if (std::strncmp(word, mainText, n) == 0) return true;
  }
  return false;
}

// An allocation with room for capacity characters holding the text (the callers checked its length).
char* copyText(const char* text, size_t capacity) {
  char* copy = new char[capacity + 1];
  const size_t length = strnlen(text, capacity);
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

// Splits one name list ("a,b;") into entries of the given type. Separators are ';' and ','; a
// separator with no name before it adds nothing; characters after the last separator are dropped.
bool addNameList(const char* type, const char* list, UniformTable& table) {
  char name[kMaxUniformNameLength + 1];
  int length = 0;
  for (const char* c = list; *c; ++c) {
    if (*c != ';' && *c != ',') {
      if (length == kMaxUniformNameLength) return false;
      name[length++] = *c;
      continue;
    }
    if (length == 0) continue;
    if (table.count == kMaxUniforms) return false;
    name[length] = '\0';
    table.names[table.count] = copyText(name, kMaxUniformNameLength);
    table.types[table.count] = copyText(type, kMaxUniformTypeLength);
    ++table.count;
    length = 0;
  }
  return true;
}

}  // namespace

void buildShaderProgram(ShaderProgram& program, const char* vertexText, const char* fragmentText) {
  program.vertexShader = glExt.glCreateShader(GL_VERTEX_SHADER);
  program.fragmentShader = glExt.glCreateShader(GL_FRAGMENT_SHADER);
  program.programHandle = glExt.glCreateProgram();
  glExt.glShaderSource(program.vertexShader, 1, &vertexText, nullptr);
  glExt.glCompileShader(program.vertexShader);
  glExt.glShaderSource(program.fragmentShader, 1, &fragmentText, nullptr);
  glExt.glCompileShader(program.fragmentShader);
  glExt.glAttachShader(program.programHandle, program.vertexShader);
  glExt.glAttachShader(program.programHandle, program.fragmentShader);
  glExt.glLinkProgram(program.programHandle);
  reportShader(program.vertexShader, "vertex");
  reportShader(program.fragmentShader, "fragment");
  reportProgram(program.programHandle);
}

bool scanUniforms(const char* text, UniformTable& table) {
  if (std::strlen(text) >= static_cast<size_t>(kScanBufferSize)) return false;
  char buffer[kScanBufferSize];
  std::strcpy(buffer, text);
  char* cursor = buffer;
  const char* word = "             ";
  while (!endsScan(word)) {
    word = nextWord(cursor);
    if (traceOutput) std::printf("%s\n", word);
    if (std::strcmp(word, "uniform") != 0) continue;
    const char* type = nextWord(cursor);
    if (traceOutput) std::printf(" TYPE %s ", type);
    const char* list = nextWord(cursor);
    if (traceOutput) std::printf("- %s\n", list);
    if (std::strlen(type) > static_cast<size_t>(kMaxUniformTypeLength)) return false;
    if (!addNameList(type, list, table)) return false;
  }
  return true;
}

void releaseUniformTable(UniformTable& table) {
  for (int i = 0; i < kMaxUniforms; ++i) {
    delete[] table.names[i];
    delete[] table.types[i];
    table.names[i] = nullptr;
    table.types[i] = nullptr;
  }
  table.count = 0;
}

void buildMaterialPrograms() {
  for (int i = 0; i < MaterialShaders.count; ++i) {
    ShaderProgram& program = materialPrograms[i];
    const ShaderSourcePair& pair = MaterialShaders.pairs[i];
    buildShaderProgram(program, pair.vertex, pair.fragment);
    releaseUniformTable(program.uniforms);
    if (!scanUniforms(pair.fragment, program.uniforms) || !scanUniforms(pair.vertex, program.uniforms)) {
      std::fprintf(stderr, "material program %d: uniform declarations overflow the scan bounds\n", i);
    }
  }
}
