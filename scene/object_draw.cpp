// Object drawing: material set-up, program uniforms, the two passes and the special kinds.
#include "scene/object_draw.h"

#include "base/shared_state.h"
#include "gpu/gl_extensions.h"
#include "gpu/programs.h"
#include "mesh/model_tables.h"
#include "project/tables.h"
#include "scene/scene_math.h"
#include "scene/sphere_patch.h"
#include "scene/tube.h"

using scenemath::truncToInt;

// The order is the project's numbering, since the stored number is the index: an emitter's default
// blendSource 4 and blendDest 1 select GL_SRC_ALPHA and GL_ONE. Moving an entry changes how
// existing projects blend.
const GLenum BlendFactorTable[kBlendFactorCount] = {
    GL_ZERO,      GL_ONE,                 GL_DST_COLOR,          GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA,
    GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE, GL_ONE_MINUS_SRC_COLOR,
};

GLenum blendFactor(int32_t number) {
  return number >= 0 && number < kBlendFactorCount ? BlendFactorTable[number] : GL_ONE;
}

// Set by drawSceneObject before the geometry is drawn, because drawObjectGeometry binds the pass
// textures only when this is -1.
int32_t activeProgram = -1;

namespace {

// Object tracks read here.
constexpr int kUniformTrackBase = 13;
constexpr int kUniformTracks = 10;
constexpr int kShininessTrack = 23;

// Only the word 1 enables; 0, 2 and negative words all disable.
void setEnable(GLenum cap, int32_t word) {
  if (word == 1) glEnable(cap);
  else glDisable(cap);
}

void setTexGen(bool on) {
  if (on) {
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
  } else {
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
  }
}

// Feeds the uniforms of the current material program from tracks 13 + i, by the first letter of
// each uniform's type word: i integer, s sampler, f float.
void feedUniforms(const ShaderProgram& program, const SceneObject& object, float t) {
  // Stops at ten uniforms: an eleventh would read track 13 + 10 = 23, which holds the shininess.
  const int count = program.uniforms.count < kUniformTracks ? program.uniforms.count : kUniformTracks;
  for (int i = 0; i < count; ++i) {
    const float value = evaluate(object.tracks[kUniformTrackBase + i], t);
    const char* name = program.uniforms.names[i];
    const char* type = program.uniforms.types[i];
    // A skipped uniform still uses up its index, so the ones after it keep their own tracks.
    if (!name || !type) continue;
    const GLint location = glExt.glGetUniformLocation(program.programHandle, name);
    switch (type[0]) {
      case 'i':
        glExt.glUniform1i(location, truncToInt(value));
        break;
      case 's': {
        // A number of 0 or more is bound on the uniform's own index, a negative one on the unit of
        // its negation: uniform 2 with value 5.0 uses unit 2, with value -3.7 it truncates to -3
        // and uses unit 3.
        const int32_t k = truncToInt(value);
        // -k for a render target; INT32_MIN has no negation and names no texture anyway.
        const int32_t unit = k >= 0 ? i : k == INT32_MIN ? INT32_MAX : -k;
        glExt.glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, textureForNumber(k));
        glExt.glUniform1i(location, unit);
        break;
      }
      case 'f':
        glExt.glUniform1f(location, value);
        break;
      default:
        break;
    }
  }
}

// Kind -1 and kinds below -2 fall through and draw nothing here; drawObjectGeometry draws the
// sphere itself.
void drawKindGeometry(int32_t kind, int32_t model, float sx, float sy, float sz) {
  if (kind == 0) {
    glPushMatrix();
    if (model >= 0 && model < kMaxModels) glCallList(modelList[model]);
    glPopMatrix();
  } else if (kind > 0) {
    // Tubes of more than 360 sides draw nothing; 361 stands for them all (kind + 1 may overflow).
    drawTube(sx, sy, sz, model, kind < 360 ? kind + 1 : 361);
  } else if (kind == -2) {
    drawBackdropQuad();
  }
}

// Binds a pass texture on the current unit; a render target -n then makes unit n - 1 active.
void bindPassTexture(int32_t number) {
  // The bind comes before the switch, so the texture lands on the unit that was active until now.
  // For -3, unit 2 is active afterwards and takes the next pass's bind.
  glBindTexture(GL_TEXTURE_2D, textureForNumber(number));
  if (number < 0 && number > -kRenderTargetCount && glExt.glActiveTexture)
    glExt.glActiveTexture(GL_TEXTURE0 + (-number - 1));
}

}  // namespace

// Both indices go straight into the table, so the caller must keep them in range.
void drawSceneObject(int32_t object, int32_t scene, float t, int32_t fromParticles) {
  const SceneObject& o = project.objects[scene][object];
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_BLEND);
  setTexGen(false);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_LIGHTING);
  glEnable(GL_TEXTURE_2D);

  float v[13];
  for (int i = 0; i < 13; ++i) v[i] = evaluate(o.tracks[i], t);

  // Track 23 has two uses: a value of 0.5 gives a tube phase 128 with fixed shininess 32, while
  // other kinds take it as shininess 0.5 with phase 0.
  if (o.kind > 0) {
    wobblePhase = 256.0f * evaluate(o.tracks[kShininessTrack], t);
    glMaterialf(GL_FRONT, GL_SHININESS, 32.0f);
  } else {
    glMaterialf(GL_FRONT, GL_SHININESS, evaluate(o.tracks[kShininessTrack], t));
    wobblePhase = 0.0f;
  }
  const GLfloat specular[4] = {o.specular, o.specular, o.specular, 1.0f};
  glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
  // drawObjectGeometry reads this colour back from GL to mix the pass colour, so it must be set
  // before that call.
  glColor4f(v[3], v[4], v[5], v[6]);
  setEnable(GL_DEPTH_TEST, o.depthTest);
  setEnable(GL_LIGHTING, o.lighting);
  setEnable(GL_TEXTURE_2D, o.texturing);
  setEnable(GL_CULL_FACE, o.cullFaces);

  activeProgram = o.program - 1;
  const bool useProgram = activeProgram >= 0 && activeProgram < kMaterialProgramCount && glExt.glUseProgram;
  if (useProgram) {
    const ShaderProgram& program = materialPrograms[activeProgram];
    glExt.glUseProgram(program.programHandle);
    feedUniforms(program, o, t);
  }
  // Sets only the factors; drawObjectGeometry switches blending on for the second pass.
  if (fromParticles == 0) glBlendFunc(BlendFactorTable[4], BlendFactorTable[1]);

  drawObjectGeometry(o.model, v[0], v[1], v[2], v[7], v[8], v[9], v[10], v[11], v[12], o.passMode, o.passTexture,
                     o.kind);

  // The attribute stack does not cover the program binding, so it is cleared by hand.
  if (useProgram) glExt.glUseProgram(0);
  glPopAttrib();
}

void drawObjectGeometry(int32_t model, float px, float py, float pz, float rx, float ry, float rz, float sx,
                        float sy, float sz, const int32_t passMode[2], const int32_t passTexture[2], int32_t kind) {
  glPushMatrix();
  glTranslatef(px, py, pz);
  glPushMatrix();
  // GL applies the latest call to a vertex first, so the shape is rotated about Z, Y, then X, and
  // scaled along the unrotated axes. Tubes get the scale as shape arguments instead.
  if (kind <= 0 && kind != -2) glScalef(sx, sy, sz);
  glPushMatrix();
  glRotatef(rx, 1.0f, 0.0f, 0.0f);
  glRotatef(ry, 0.0f, 1.0f, 0.0f);
  glRotatef(rz, 0.0f, 0.0f, 1.0f);

  GLfloat c[4];
  // Read once before the passes, as they overwrite the current colour. A red of 1.0 with a model
  // red of 0.2 gives 0.6; an unknown model counts as black. Alpha is passed on unmixed.
  glGetFloatv(GL_CURRENT_COLOR, c);
  const bool knownModel = model >= 0 && model < kMaxModels;
  GLfloat pass[4];
  for (int k = 0; k < 3; ++k) pass[k] = 0.5f * c[k] + 0.5f * (knownModel ? modelColour[model][k] : 0.0f);
  pass[3] = c[3];

  // Written as a negation so that NaN is replaced along with zero and negative values.
  if (kind > 0 && !(sz > 0.0f)) sz = 0.01f;

  for (int p = 0; p < 2; ++p) {
    if (p == 0) glDisable(GL_BLEND);
    else glEnable(GL_BLEND);
    if (passMode[p] == 1) {
      setTexGen(false);
      glColor4fv(pass);
      drawKindGeometry(kind, model, sx, sy, sz);
    }
    // Runs whatever the pass mode, and after the mode 1 draw. A mode 1 second pass therefore sees
    // the texture bound by the first pass, even if that one drew nothing.
    if (activeProgram == -1) bindPassTexture(passTexture[p]);
    if (passMode[p] == 2) {
      glColor4fv(pass);
      setTexGen(true);
      drawKindGeometry(kind, model, sx, sy, sz);
    }
    if (passMode[p] == 3) {
      glColor4fv(pass);
      setTexGen(false);
      drawKindGeometry(kind, model, sx, sy, sz);
    }
  }
  // Drawn once, after both passes and regardless of their modes.
  if (kind == -1) drawEnvironmentSphere();

  glPopMatrix();
  glPopMatrix();
  glPopMatrix();
  glDisable(GL_BLEND);
  setTexGen(false);
}

// Leaves lighting and blending off and texturing on; within drawSceneObject, glPopAttrib undoes
// this.
void drawEnvironmentSphere() {
  setTexGen(false);
  glEnable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glDisable(GL_BLEND);
  glColor3f(1.0f, 1.0f, 1.0f);
  drawSpherePatches(&renderTargets[4], true);
}

void drawBackdropQuad() {
  glPushMatrix();
  // Drops the object's position, rotation and scale; the outer push and pop bring them back for
  // the caller.
  glLoadIdentity();
  glBegin(GL_QUADS);
  glNormal3f(0.0f, 0.0f, 1.0f);
  glTexCoord2f(0.0f, 0.0f);
  glVertex3f(-17.76f, -12.0f, -29.0f);
  glTexCoord2f(1.0f, 0.0f);
  glVertex3f(17.76f, -12.0f, -29.0f);
  glTexCoord2f(1.0f, 1.0f);
  glVertex3f(17.76f, 12.0f, -29.0f);
  glTexCoord2f(0.0f, 1.0f);
  glVertex3f(-17.76f, 12.0f, -29.0f);
  glEnd();
  glPopMatrix();
}
