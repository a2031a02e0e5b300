// Object drawing, scene rendering, emitters and the environment cube on an offscreen context.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "base/shared_state.h"
#include "gpu/gl_extensions.h"
#include "gpu/programs.h"
#include "mesh/model_tables.h"
#include "project/tables.h"
#include "scene/object_draw.h"
#include "scene/particles.h"
#include "scene/scene.h"
#include "scene/tube.h"
#include "tests/support/gl_test_context.h"

namespace {

// Pixel (32, 32) lies next to the centre of the view, where most cases look.
constexpr int kSize = 64;

AnimTrack constant(float v) {
  AnimTrack track = defaultTrack();
  track.values[0] = v;
  return track;
}

struct Rgb {
  unsigned char r, g, b;
};
constexpr Rgb kGrey{128, 128, 128}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kYellow{255, 255, 0}, kBlue{0, 0, 255},
    kBlack{0, 0, 0};

// The texture has a single level, so the minifying filter must be one without mipmaps; with the GL
// default the texture would be incomplete and would not be sampled. The new texture stays bound on
// the active unit.
GLuint solidTexture(Rgb c) {
  const unsigned char texels[16] = {c.r, c.g, c.b, 255, c.r, c.g, c.b, 255, c.r, c.g, c.b, 255, c.r, c.g, c.b, 255};
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  return name;
}

// Pixels are four bytes each. The tolerance of 1 absorbs rounding between float colours and 8-bit
// channels.
void expectPixel(const std::vector<unsigned char>& px, int x, int y, Rgb c, int width = kSize) {
  const unsigned char* p = &px[(static_cast<size_t>(y) * width + x) * 4];
  EXPECT_NEAR(p[0], c.r, 1) << "at " << x << "," << y;
  EXPECT_NEAR(p[1], c.g, 1) << "at " << x << "," << y;
  EXPECT_NEAR(p[2], c.b, 1) << "at " << x << "," << y;
}

// Uses an aspect of 1.1 x width / height, which makes shapes narrower across than they are high.
// It leaves the modelview matrix current and set to identity.
void sceneProjection(double fov) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(fov, static_cast<float>(kSize * 1.1) / kSize, 0.01, 1000.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

// Each test starts from one known scene: flat-coloured textures, one square model and object 0 as
// a white-tinted backdrop. Tests then change only the words they are about, and the colour of a
// pixel tells which texture or pass produced it.
class SceneGl : public ::testing::Test {
 protected:
  void SetUp() override {
    KELVO_REQUIRE_GL(kSize, kSize);
    // The glExt entry points used further down are only usable after this call succeeds.
    ASSERT_EQ(loadGlExtensions(), 1);
    resetLightsAndCameras();
    resetObjects();
    resetEmittersAttractorsAndCounts();
    displayMode.width = kSize;
    displayMode.height = kSize;
    currentScene = currentCamera = currentLight = 0;
    // Header words the emitter reset keeps.
    for (int scene = 0; scene < 2; ++scene)
      for (ParticleEmitter& em : project.emitters[scene]) em.lifeSkip = 0.0f, em.depthTest = 0, em.seed = 0;
    // The number of a texture maps to its colour: 0 grey, 1 red, 2 green, 3 yellow. Negative
    // numbers name render targets, so -1 is yellow and -2 blue.
    textureSlot[0] = solidTexture(kGrey);
    textureSlot[1] = solidTexture(kRed);
    textureSlot[2] = solidTexture(kGreen);
    textureSlot[3] = solidTexture(kYellow);
    renderTargets[1] = solidTexture(kYellow);
    renderTargets[2] = solidTexture(kBlue);
    // Model 0: a white-based square from (-1, -1) to (1, 1) in the plane z = 0.
    modelList[0] = glGenLists(1);
    // The square carries no texture coordinates. That does not matter here, because every texel of
    // a test texture has the same colour.
    glNewList(modelList[0], GL_COMPILE);
    glBegin(GL_QUADS);
    glNormal3f(0, 0, 1);
    glVertex3f(-1, -1, 0);
    glVertex3f(1, -1, 0);
    glVertex3f(1, 1, 0);
    glVertex3f(-1, 1, 0);
    glEnd();
    glEndList();
    modelCount = 1;
    for (float& c : modelColour[0]) c = 1.0f;
    glViewport(0, 0, kSize, kSize);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glExt.glActiveTexture(GL_TEXTURE0);
    sceneProjection(45.0);
    // Object 0 of scene 0: an unlit, textured, white backdrop that draws its first pass.
    SceneObject& o = object();
    o.model = 0;
    o.depthTest = 0;
    o.lighting = 0;
    o.texturing = 1;
    o.cullFaces = 0;
    // Kind -2 is the backdrop, which fills the view; kind 0 draws the model, and a positive kind
    // draws a tube.
    o.kind = -2;
    o.passMode[0] = 1;
    o.passMode[1] = 0;
    o.passTexture[0] = o.passTexture[1] = 0;
    o.program = 0;
    // Tracks 3-5 are the object's red, green and blue and 6 its alpha. Together with the white
    // model colour they leave texture colours unchanged.
    for (int k = 3; k <= 6; ++k) o.tracks[k] = constant(1.0f);
  }
  // Clears the global names so that a later test does not draw with textures set up here.
  void TearDown() override {
    modelCount = 0;
    for (GLuint& t : textureSlot) t = 0;
    for (GLuint& t : renderTargets) t = 0;
  }
  static SceneObject& object(int i = 0) { return project.objects[0][i]; }
  static std::vector<unsigned char> frame() { return testgl::readPixels(0, 0, kSize, kSize); }
};

// With both pass modes 0 no pixel is drawn, yet the call still goes through its state changes. The
// values set beforehand differ from what the object asks for, so anything not put back shows up in
// the checks.
TEST_F(SceneGl, PassModesZeroStillSetAndRestoreState) {
  SceneObject& o = object();
  o.kind = 0;
  o.passMode[0] = o.passMode[1] = 0;
  o.lighting = o.depthTest = o.cullFaces = 1;
  // The object's own specular and track 23 differ from the light's specular and the shininess of 7
  // set below, which must both survive the call.
  o.specular = 0.9f;
  o.tracks[23] = constant(50.0f);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ZERO);
  glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
  const GLfloat specular[4] = {0.1f, 0.2f, 0.3f, 1.0f};
  glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
  glMaterialf(GL_FRONT, GL_SHININESS, 7.0f);
  wobblePhase = 3.0f;

  drawSceneObject(0, 0, 0.5f, 0);

  EXPECT_EQ(activeProgram, -1);
  // The call also consumes the wobble phase: 3 goes in and 0 is left.
  EXPECT_EQ(wobblePhase, 0.0f);
  for (GLenum cap : {GL_LIGHTING, GL_DEPTH_TEST, GL_CULL_FACE, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_2D})
    EXPECT_FALSE(glIsEnabled(cap)) << cap;
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  GLint src = 0, dst = 0, program = -1;
  glGetIntegerv(GL_BLEND_SRC, &src);
  glGetIntegerv(GL_BLEND_DST, &dst);
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  EXPECT_EQ(src, GL_ONE);
  EXPECT_EQ(dst, GL_ZERO);
  EXPECT_EQ(program, 0);
  GLfloat colour[4], lightSpecular[4], shininess = 0;
  glGetFloatv(GL_CURRENT_COLOR, colour);
  glGetLightfv(GL_LIGHT0, GL_SPECULAR, lightSpecular);
  glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
  // One component per colour is enough here, because the components were given different values.
  EXPECT_FLOAT_EQ(colour[1], 0.5f);
  EXPECT_FLOAT_EQ(lightSpecular[2], 0.3f);
  EXPECT_FLOAT_EQ(shininess, 7.0f);
  const auto px = frame();
  expectPixel(px, 32, 32, kBlack);
}

// The textures are numbers as an object stores them, whereas boundBefore is a plain index into
// textureSlot.
struct PassCase {
  const char* name;
  int32_t mode0, mode1, texture0, texture1;
  GLuint boundBefore;  // texture slot bound before the object
  Rgb expected;
};

// The texture bound beforehand differs from the one the object names, so the result shows whether
// a pass bound its own. In the fourth case pass 0 draws nothing but binds green, and pass 1 in
// mode 1 draws with it; red would mean pass 1 bound its own texture, grey that neither did.
TEST_F(SceneGl, PassModesAndTextureBinding) {
  const PassCase cases[] = {
      {"mode 1 draws with the texture already bound", 1, 0, 2, 0, 1, kRed},
      {"mode 3 binds the pass texture", 3, 0, 2, 0, 1, kGreen},
      {"mode 2 binds and draws with sphere mapping", 2, 0, 2, 0, 1, kGreen},
      {"pass 0 binds its texture even in mode 0", 0, 1, 2, 1, 0, kGreen},
      {"render target texture -2", 3, 0, -2, 0, 1, kBlue},
      {"modes (0, 0) draw nothing", 0, 0, 2, 1, 1, kBlack},
  };
  for (const PassCase& c : cases) {
    SCOPED_TRACE(c.name);
    glClear(GL_COLOR_BUFFER_BIT);
    SceneObject& o = object();
    o.passMode[0] = c.mode0;
    o.passMode[1] = c.mode1;
    o.passTexture[0] = c.texture0;
    o.passTexture[1] = c.texture1;
    glBindTexture(GL_TEXTURE_2D, textureSlot[c.boundBefore]);
    drawSceneObject(0, 0, 0.0f, 0);
    expectPixel(frame(), 32, 32, c.expected);
    GLint unit = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    EXPECT_EQ(unit, GL_TEXTURE0);
  }
}

// The object colour and the model colour count half each. The model is pure red, so it adds 0.5 to
// the red channel and nothing to green and blue, and an exchange of the two colours would fail.
TEST_F(SceneGl, PassColourMixesObjectAndModelColour) {
  SceneObject& o = object();
  o.texturing = 0;
  const float colour[4] = {0.2f, 0.6f, 1.0f, 0.5f};
  for (int k = 0; k < 4; ++k) o.tracks[3 + k] = constant(colour[k]);
  modelColour[0][0] = 1.0f;
  modelColour[0][1] = modelColour[0][2] = 0.0f;
  drawSceneObject(0, 0, 0.0f, 0);
  // (0.5 x 0.2 + 0.5, 0.5 x 0.6, 0.5 x 1.0) = (0.6, 0.3, 0.5)
  const auto px = frame();
  const unsigned char* p = &px[(32 * kSize + 32) * 4];
  EXPECT_NEAR(p[0], 0.6 * 255, 1.0);
  EXPECT_NEAR(p[1], 0.3 * 255, 1.0);
  EXPECT_NEAR(p[2], 0.5 * 255, 1.0);
}

// value is what the track of t1 holds, and uniformValue is the texture unit the sampler must end
// up with.
struct SamplerCase {
  const char* name;
  float value;
  GLint uniformValue;
  Rgb expected;
};

TEST_F(SceneGl, SamplerUniformsBindOnTheirUnits) {
  static const char* vertex = "void main(){ gl_Position = ftransform(); gl_TexCoord[0] = gl_MultiTexCoord0; }";
  // The texture colour is multiplied by v1 x 2. Track 13 supplies 0.5, so the factor is 1 when the
  // uniform arrives, while an unset v1 of 0 would give black.
  static const char* fragment =
      "uniform float v1; uniform sampler2D t1;"
      "void main(){ gl_FragColor = texture2D(t1, gl_TexCoord[0].st) * (v1 * 2.0); }";
  // Program numbers in objects start at 1, with 0 for none, so program 1 is materialPrograms[0].
  ShaderProgram& program = materialPrograms[0];
  program = ShaderProgram{};
  buildShaderProgram(program, vertex, fragment);
  static char v1[] = "v1", t1[] = "t1", floatType[] = "float", samplerType[] = "sampler2D";
  // The table is filled by hand and its order counts: the uniform at position k takes its value
  // from track 13 + k, so v1 reads track 13 and t1 reads track 14.
  program.uniforms.count = 2;
  program.uniforms.names[0] = v1;
  program.uniforms.types[0] = floatType;
  program.uniforms.names[1] = t1;
  program.uniforms.types[1] = samplerType;

  SceneObject& o = object();
  o.program = 1;
  o.passMode[0] = 3;
  o.passTexture[0] = 1;  // red, never bound while a program is active
  o.tracks[13] = constant(0.5f);
  const SamplerCase cases[] = {
      {"-2 binds render target 2 on unit 2", -2.0f, 2, kBlue},
      {"3 binds asset 3 on the uniform's position", 3.0f, 1, kYellow},
      {"pass texture ignored with a program", 0.0f, 1, kGrey},
  };
  for (const SamplerCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting with grey on units 0 to 2 removes what the previous case left and makes a missing
    // bind visible as grey.
    for (int unit = 0; unit < 3; ++unit) {
      glExt.glActiveTexture(GL_TEXTURE0 + unit);
      glBindTexture(GL_TEXTURE_2D, textureSlot[0]);
    }
    glExt.glActiveTexture(GL_TEXTURE0);
    glClear(GL_COLOR_BUFFER_BIT);
    o.tracks[14] = constant(c.value);
    drawSceneObject(0, 0, 0.0f, 0);
    expectPixel(frame(), 32, 32, c.expected);
    GLint unitUniform = -1;
    // glGetUniformiv reads from the program object, so this works although no program is current
    // any more.
    glExt.glGetUniformiv(program.programHandle, glExt.glGetUniformLocation(program.programHandle, "t1"), &unitUniform);
    EXPECT_EQ(unitUniform, c.uniformValue);
    GLint current = -1, bound = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
    // Unit 2 received render target 2 in the first case. It must hold the grey texture again once
    // the object is drawn.
    glExt.glActiveTexture(GL_TEXTURE2);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), textureSlot[0]);
    glExt.glActiveTexture(GL_TEXTURE0);
  }
  // The table points at the local name buffers, so it is emptied before other tests can meet it.
  program.uniforms = UniformTable{};
}

// Numbers at the ends of the int range: a tube of INT32_MAX + 1 sides is one of more than 360
// (nothing drawn); a pass texture of INT32_MIN names no texture and no unit. Each is defined
// (the sanitizer build checks).
TEST_F(SceneGl, IntRangeEndsDrawNothing) {
  SceneObject& o = object();
  // A kind of n stands for a tube of n + 1 sides, and adding 1 to this value in 32 bits would
  // overflow.
  o.kind = std::numeric_limits<int32_t>::max();
  o.tracks[10] = o.tracks[11] = o.tracks[12] = constant(1.0f);
  drawSceneObject(0, 0, 0.0f, 0);
  expectPixel(frame(), 32, 32, kBlack);
  o.kind = -2;
  // This value has no positive counterpart in 32 bits, so negating it to get a render target index
  // would overflow.
  o.passTexture[0] = std::numeric_limits<int32_t>::min();
  o.texturing = 0;
  drawSceneObject(0, 0, 0.0f, 0);
  expectPixel(frame(), 32, 32, Rgb{255, 255, 255});  // the backdrop, untextured
  EXPECT_EQ(textureForNumber(std::numeric_limits<int32_t>::min()), 0u);
  // The valid render target numbers end at -(kRenderTargetCount - 1); one further is outside the
  // array and yields 0.
  EXPECT_EQ(textureForNumber(-kRenderTargetCount), 0u);
  EXPECT_EQ(textureForNumber(-(kRenderTargetCount - 1)), renderTargets[kRenderTargetCount - 1]);
}

// The backdrop must ignore its own position, rotation and scale as well as the modelview matrix it
// is called with. Each placement would uncover part of the view if one of them were applied.
TEST_F(SceneGl, BackdropCoversTheViewWherePlaced) {
  SceneObject& o = object();
  o.texturing = 0;
  struct Placement {
    float position[3], rotation[3], scale[3], cameraTurn;
  };
  const Placement placements[] = {
      {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}, 0},
      {{5, -3, -50}, {30, 60, 10}, {0.1f, 4, 2}, 0},
      {{-20, 8, 9}, {0, 180, 0}, {1, 1, 1}, 75},
  };
  for (const Placement& p : placements) {
    for (int k = 0; k < 3; ++k) {
      o.tracks[k] = constant(p.position[k]);
      o.tracks[7 + k] = constant(p.rotation[k]);
      o.tracks[10 + k] = constant(p.scale[k]);
    }
    glClear(GL_COLOR_BUFFER_BIT);
    glLoadIdentity();
    glRotatef(p.cameraTurn, 0, 1, 0);
    drawSceneObject(0, 0, 0.0f, 0);
    const auto px = frame();
    int uncovered = 0;
    // Counts pixels with any channel below 250, so a single gap at an edge or corner fails the
    // test.
    for (size_t i = 0; i < px.size(); i += 4) uncovered += px[i] < 250 || px[i + 1] < 250 || px[i + 2] < 250;
    EXPECT_EQ(uncovered, 0) << p.position[0];
  }
}

// Ring steps of 0, below 0 and NaN draw as 0.01; the tube's vertex arrays draw the same pixels
// as immediate-mode quads of the same vertices.
TEST_F(SceneGl, TubeStepFloorAndArraysMatchImmediateQuads) {
  SceneObject& o = object();
  // Kind 3 gives a tube of four sides, matching the 4 passed to buildTube further down. Tracks 10,
  // 11 and 12 match its first three arguments.
  o.kind = 3;
  o.model = 0;
  o.texturing = 0;
  o.depthTest = 1;
  o.lighting = 1;
  o.tracks[1] = constant(-4.0f);
  o.tracks[2] = constant(-12.0f);
  o.tracks[10] = constant(0.25f);
  o.tracks[11] = constant(12.0f);
  o.tracks[23] = constant(0.2f);
  const GLfloat diffuse[4] = {1, 1, 1, 1}, position[4] = {0, 5, 5, 1};
  glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  glLightfv(GL_LIGHT0, GL_POSITION, position);
  glEnable(GL_LIGHT0);
  glEnable(GL_NORMALIZE);
  // Both buffers are cleared for each draw, since depth left from the previous tube would reject
  // the equal depths of the next one under the default depth test.
  auto drawWithStep = [&](float step) {
    o.tracks[12] = constant(step);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawSceneObject(0, 0, 0.0f, 0);
    return frame();
  };
  const auto reference = drawWithStep(0.01f);
  int lit = 0;
  for (size_t i = 0; i < reference.size(); i += 4) lit += reference[i] > 0;
  // Guards the comparisons below: two black frames would be equal as well.
  EXPECT_GT(lit, 50);
  // NaN fails every ordered comparison, so a floor written as "if the step is below 0.01" would
  // let it through.
  for (float step : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) EXPECT_EQ(drawWithStep(step), reference);

  struct Recording final : TubeSink {
    std::vector<TubeVertex> v;
    void quad(const TubeVertex c[4]) override { v.insert(v.end(), c, c + 4); }
  } recording;
  // About 3180 strips of 4 quads: several full vertex buffers.
  wobblePhase = 256.0f * 0.2f;
  // The wobble phase set just above must be in place before this call, because it shapes the
  // vertices and drawing an object resets it.
  buildTube(0.25f, 12.0f, 0.01f, 0, 4, recording);
  // About 3180 x 4 quads x 4 corners are 50880 vertices, above the 49152 required here, so the
  // array drawing has to flush and continue several times.
  ASSERT_GT(recording.v.size(), 3u * 4096 * 4);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  // Drawing an object leaves depth test and lighting off, so the comparison pass turns them on
  // itself, inside the pushed attributes.
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glColor4f(1, 1, 1, 1);
  glPushMatrix();
  glTranslatef(0, -4, -12);
  glBegin(GL_QUADS);
  for (size_t i = 0; i < recording.v.size(); ++i) {
    // The tube is lit flat per quad: the normal of the first corner holds for all four.
    if (i % 4 == 0) glNormal3fv(recording.v[i].normal);
    glTexCoord2fv(recording.v[i].texCoord);
    glVertex3fv(recording.v[i].position);
  }
  glEnd();
  glPopMatrix();
  glPopAttrib();
  EXPECT_EQ(frame(), reference);
}

// The camera tracks are 0-2 translation, 3-5 rotation in degrees, 6 an addition to the 45-degree
// field of view and 7 the distance.
struct ViewCase {
  const char* name;
  float cameraTracks[8];
  float objectZ;
  int environmentPass;
  float callerTurn;  // rotation about Y the caller leaves on the modelview
  int rows, columns;  // covered pixels through the centre column and row
};

// The square (half-size 1) seen from 10 units: a 45-degree view covers 16 rows and, with the
// aspect 1.1 x W / H, 14 columns of 64; a 60-degree view 12 rows and 10 columns.
TEST_F(SceneGl, CameraLooksDownMinusZ) {
  // At 10 units a 45-degree view is 4.14 high on either side of the centre, so the half-size of 1
  // covers 32 / 4.14 = 7.7 pixels each way: 16 rows, and 7.0 each way or 14 columns after dividing
  // by 1.1. The tracks move the world, not the eye: translation 4 brings an object at -14 to -10,
  // and distance 7 takes one at -3 to -10.
  const ViewCase cases[] = {
      {"all camera tracks 0", {0, 0, 0, 0, 0, 0, 0, 0}, -10, 0, 0, 16, 14},
      {"field of view 45 + 15", {0, 0, 0, 0, 0, 0, 15, 0}, -10, 0, 0, 12, 10},
      {"distance track", {0, 0, 0, 0, 0, 0, 0, 7}, -3, 0, 0, 16, 14},
      {"translation", {0, 0, 4, 0, 0, 0, 0, 0}, -14, 0, 0, 16, 14},
      {"turned half way about Y", {0, 0, 0, 0, 180, 0, 0, 0}, 10, 0, 0, 16, 14},
      {"nothing behind the camera", {0, 0, 0, 0, 0, 0, 0, 0}, 10, 0, 0, 0, 0},
      {"environment pass keeps the caller's turn", {0, 0, 0, 0, 0, 0, 0, 0}, 10, 1, 180, 16, 14},
      {"other passes load the identity", {0, 0, 0, 0, 0, 0, 0, 0}, 10, 0, 180, 0, 0},
  };
  SceneObject& o = object();
  o.kind = 0;
  o.texturing = 0;
  for (const ViewCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (int k = 0; k < 8; ++k) project.cameras[0][0].tracks[k] = constant(c.cameraTracks[k]);
    o.tracks[2] = constant(c.objectZ);
    // drawScene ends with a 40-degree projection loaded, as checked after the loop, so each case
    // sets its starting matrices anew.
    sceneProjection(45.0);
    glRotatef(c.callerTurn, 0, 1, 0);
    GLint depthBefore = 0, depthAfter = 0, mode = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawScene(0.5f, c.environmentPass);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    // An unbalanced push would pass unnoticed in one frame and overflow the small matrix stack
    // after some more.
    EXPECT_EQ(depthAfter, depthBefore);
    EXPECT_EQ(mode, GL_MODELVIEW);
    const auto px = frame();
    int rows = 0, columns = 0;
    for (int i = 0; i < kSize; ++i) {
      rows += px[(i * kSize + 32) * 4] > 128;
      columns += px[(32 * kSize + i) * 4] > 128;
    }
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(columns, c.columns);
  }
  // Afterwards the default 40-degree scene projection is loaded.
  GLdouble projection[16];
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  // Element 5 of a perspective matrix is the cotangent of half the field of view, here cot 20 =
  // 2.747, and element 0 is that value divided by the aspect of 1.1.
  EXPECT_NEAR(projection[5], 1.0 / std::tan(20.0 / 57.29577951308232), 1e-5);
  EXPECT_NEAR(projection[0], projection[5] / 1.1, 1e-5);
}

// An object used as the particle of an emitter is left out of the scene's own drawing. With no
// particles the view stays black; once drawMode is 0 the same object is drawn again.
TEST_F(SceneGl, ParticleObjectIsNotDrawnOnItsOwn) {
  SceneObject& o = object();
  o.kind = 0;
  o.texturing = 0;
  o.tracks[2] = constant(-10.0f);
  project.scenes[0].emitterCount = 1;
  ParticleEmitter& em = project.emitters[0][0];
  em.drawMode = 1;
  em.item = 5;  // clamped to the one model: object 0
  em.particleCount = 0;
  drawScene(0.0f, 0);
  expectPixel(frame(), 32, 32, kBlack);
  em.drawMode = 0;
  drawScene(0.0f, 0);
  expectPixel(frame(), 32, 32, {255, 255, 255});
}

// Object particles draw through the object code but keep the emitter's blend function: the
// blended pass of a white backdrop over a grey clear shows which one was in force.
TEST_F(SceneGl, ObjectParticlesKeepTheEmitterBlend) {
  SceneObject& o = object();
  o.texturing = 0;
  // Only the second, blended pass is left on, so the pixel depends on the blend function alone.
  o.passMode[0] = 0;
  o.passMode[1] = 1;
  project.scenes[0].emitterCount = 1;
  ParticleEmitter& em = project.emitters[0][0];
  em.drawMode = 1;
  em.item = 0;
  em.particleCount = 1;
  for (int k = 0; k < kEmitterTracks; ++k) em.tracks[k] = constant(1.0f);
  struct Case {
    int32_t source, dest;
    Rgb expected;
  };
  // Source 0 with dest 1 keeps the clear colour, 0.25 x 255 = 64 rounded; source 1 with dest 0
  // replaces it with white.
  for (const Case& c : {Case{0, 1, {64, 64, 64}}, Case{1, 0, {255, 255, 255}}}) {
    em.blendSource = c.source;
    em.blendDest = c.dest;
    glClearColor(0.25f, 0.25f, 0.25f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    drawScene(0.0f, 0);
    expectPixel(frame(), 32, 32, c.expected);
  }
}

// With no emitters every slot is inactive; the order of equal stale positions is 0 .. 9, so the
// last slot's depthTest word decides the depth test left behind.
TEST_F(SceneGl, DepthTestEndsAsTheLastSlotSays) {
  project.scenes[0].objectCount = 0;
  // Scene 1 is refreshed only to write positions into all slots. Drawing scene 0 later marks them
  // inactive but still orders them by these positions.
  project.scenes[1].emitterCount = kMaxEmitters;
  refreshParticleSlots(1, 0.0f);  // every slot position at the origin
  struct Case {
    int32_t depthWordOf9, depthWordOf3;
    bool expectOn;
  };
  // Slot 3 has the opposite word in the first two cases, so following the wrong slot fails. The 7
  // shows that any non-zero word means on.
  for (const Case& c : {Case{0, 1, false}, Case{1, 0, true}, Case{7, 0, true}}) {
    project.emitters[0][9].depthTest = c.depthWordOf9;
    project.emitters[0][3].depthTest = c.depthWordOf3;
    glDisable(GL_DEPTH_TEST);
    // Starts from the opposite of the expected state, so a draw that left the depth test alone
    // could not pass.
    if (!c.expectOn) glEnable(GL_DEPTH_TEST);
    drawScene(0.0f, 0);
    EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST) == GL_TRUE, c.expectOn) << c.depthWordOf9;
    for (const EmitterSlot& s : emitterSlots) EXPECT_EQ(s.active, 0);
  }
}

// One sprite of emitter seed 2 (phase 3846 of 8000, brightness 0.99817) in front of the camera,
// textured with render target 2 under blend (ONE, ZERO).
TEST_F(SceneGl, SpriteEmitterUsesRenderTargetTexture) {
  project.scenes[0].objectCount = 0;
  project.scenes[0].emitterCount = 1;
  ParticleEmitter& em = project.emitters[0][0];
  em.item = -2;
  em.particleCount = 1;
  em.seed = 2;
  em.blendSource = 1;
  em.blendDest = 0;
  // Zeroing the tracks also sets speed 0, so the particle rests at its phase, and spread 0 keeps
  // it on the emitter position.
  for (int k = 0; k < kEmitterTracks; ++k) em.tracks[k] = constant(0.0f);
  em.tracks[2] = constant(-10.0f);
  em.tracks[6] = constant(100.0f);
  for (int k = 10; k <= 13; ++k) em.tracks[k] = constant(1.0f);
  drawScene(0.0f, 0);
  // The brightness is sin(pi x 3846 / 8000) = 0.99817, which scales the blue texture to 255 after
  // rounding.
  expectPixel(frame(), 32, 32, {0, 0, static_cast<unsigned char>(0.99817 * 255 + 0.5)});
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
  GLint src = 0, dst = 0;
  glGetIntegerv(GL_BLEND_SRC, &src);
  glGetIntegerv(GL_BLEND_DST, &dst);
  EXPECT_EQ(src, GL_ONE);
  EXPECT_EQ(dst, GL_ZERO);
}

// Six squares around the eye, one per axis, each in its own colour; every face slot must hold
// the square of its direction.
TEST(EnvironmentCube, FacesLookTheirWay) {
  // The context is 512 wide and high because the faces are captured at that size.
  KELVO_REQUIRE_GL(512, 512);
  ASSERT_EQ(loadGlExtensions(), 1);
  resetLightsAndCameras();
  resetObjects();
  resetEmittersAttractorsAndCounts();
  displayMode.width = displayMode.height = 512;
  currentScene = currentCamera = currentLight = 0;
  modelList[0] = glGenLists(1);
  glNewList(modelList[0], GL_COMPILE);
  glBegin(GL_QUADS);
  glVertex3f(-1, -1, 0);
  glVertex3f(1, -1, 0);
  glVertex3f(1, 1, 0);
  glVertex3f(-1, 1, 0);
  glEnd();
  glEndList();
  modelCount = 1;
  // With a black model colour the drawn colour is half the object's, which is why the colours
  // below are divided by 127.5: 255 becomes 2, and half of that is full intensity.
  for (float& c : modelColour[0]) c = 0.0f;
  struct Side {
    float position[3], rotation[3];
    Rgb colour;  // pass colour 0.5 x object colour
  };
  // Listed in the order of the face slots. The square lies in the plane z = 0, so it is turned 90
  // degrees about Y to face along X and about X to face along Y.
  const Side sides[6] = {
      {{-5, 0, 0}, {0, 90, 0}, {255, 0, 0}},   {{0, 0, -5}, {0, 0, 0}, {0, 255, 0}},
      {{5, 0, 0}, {0, 90, 0}, {0, 0, 255}},    {{0, -5, 0}, {90, 0, 0}, {255, 255, 0}},
      {{0, 5, 0}, {90, 0, 0}, {0, 255, 255}},  {{0, 0, 5}, {0, 0, 0}, {255, 0, 255}},
  };
  project.scenes[0].objectCount = 6;
  for (int i = 0; i < 6; ++i) {
    SceneObject& o = project.objects[0][i];
    o.kind = 0;
    o.lighting = o.texturing = 0;
    // Scaled by 10 and only 5 units away, the squares cross each other; the depth test keeps the
    // nearer one visible in each direction.
    o.depthTest = 1;
    o.passMode[0] = 1;
    o.passMode[1] = 0;
    for (int k = 0; k < 3; ++k) {
      o.tracks[k] = constant(sides[i].position[k]);
      o.tracks[7 + k] = constant(sides[i].rotation[k]);
      o.tracks[10 + k] = constant(10.0f);
    }
    const Rgb c = sides[i].colour;
    o.tracks[3] = constant(c.r / 127.5f);
    o.tracks[4] = constant(c.g / 127.5f);
    o.tracks[5] = constant(c.b / 127.5f);
    o.tracks[6] = constant(1.0f);
  }
  GLuint faces[6];
  glGenTextures(6, faces);
  // The small 4 x 4 images act as a marker: a face that is captured becomes 512 wide, and one that
  // is skipped keeps width 4.
  for (GLuint f : faces) {
    glBindTexture(GL_TEXTURE_2D, f);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  }
  // Face slot k holds the view toward: 0 -X, 1 -Z, 2 +X, 3 -Y, 4 +Y, 5 +Z.
  const int sideOfSlot[6] = {0, 1, 2, 3, 4, 5};
  // The run with 0 must come first. It leaves slot 5 alone, which could no longer be seen once the
  // run with 1 has filled it.
  for (int six : {0, 1}) {
    SCOPED_TRACE(six);
    captureEnvironmentCube(faces, six, 0.0f);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 512);
    GLfloat modelview[16];
    // The capture turns the view for each face, so the modelview must be back at identity
    // afterwards.
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    EXPECT_EQ(modelview[0], 1.0f);
    EXPECT_EQ(modelview[12], 0.0f);
    for (int slot = 0; slot < 6; ++slot) {
      glBindTexture(GL_TEXTURE_2D, faces[slot]);
      GLint width = 0;
      glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
      if (slot == 5 && six == 0) {
        EXPECT_EQ(width, 4);  // untouched
        continue;
      }
      // This must stop the test on failure, because the buffer below is sized for 512 x 512 texels
      // and a larger image would be written past its end.
      ASSERT_EQ(width, 512);
      std::vector<unsigned char> texels(512 * 512 * 3);
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
      const unsigned char* centre = &texels[(256 * 512 + 256) * 3];
      const Rgb want = sides[sideOfSlot[slot]].colour;
      EXPECT_NEAR(centre[0], want.r, 2) << "slot " << slot;
      EXPECT_NEAR(centre[1], want.g, 2) << "slot " << slot;
      EXPECT_NEAR(centre[2], want.b, 2) << "slot " << slot;
    }
  }
  modelCount = 0;
}

}  // namespace
