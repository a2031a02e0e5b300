// Scene renderer: camera, light, objects and emitters of the current scene, and the
// environment-cube capture.
#include "scene/scene.h"

#include "base/shared_state.h"
#include "mesh/model_tables.h"
#include "project/tables.h"
#include "scene/object_draw.h"
#include "scene/particles.h"
#include "scene/scene_math.h"

int32_t currentScene = 0;
int32_t currentCamera = 0;
int32_t currentLight = 0;

namespace {

// Light 0's position, ambient and diffuse colour, kept between frames.
GLfloat lightPosition[4];
GLfloat lightAmbient[4];
GLfloat lightDiffuse[4];

// The width counts 1.1 times, so the picture is squeezed horizontally: 640 x 480 gives 704 / 480 =
// 1.467 instead of 1.333.
float sceneAspect() {
  return static_cast<float>(displayMode.width * 1.1) / static_cast<float>(displayMode.height);
}

void setSceneProjection(double fieldOfView) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(fieldOfView, sceneAspect(), 0.01, 1000.0);
  glMatrixMode(GL_MODELVIEW);
}

// An object drawn only as the particle of a drawMode 1 emitter.
bool isParticleObject(const Scene& sc, int32_t scene, int32_t object) {
  // The item is clamped as an index before the comparison, high end first, so that with no models
  // at all -1 still becomes 0. With 5 models an item of 9 hides object 4.
  for (int32_t e = 0; e < sc.emitterCount && e < kMaxEmitters; ++e) {
    const ParticleEmitter& em = project.emitters[scene][e];
    if (em.drawMode != 1) continue;
    int32_t item = em.item;
    if (item > modelCount - 1) item = modelCount - 1;
    if (item < 0) item = 0;
    if (item == object) return true;
  }
  return false;
}

struct CubeFace {
  float angle;
  float axis[3];
  int slot;
  bool sixFacesOnly;
};

// Capture order: -X, ahead, +X, behind (six faces only), -Y, +Y.
constexpr CubeFace kCubeFaces[] = {
    {-90.0f, {0.0f, 1.0f, 0.0f}, 0, false}, {0.0f, {0.0f, 0.0f, 0.0f}, 1, false},
    {90.0f, {0.0f, 1.0f, 0.0f}, 2, false},  {-180.0f, {0.0f, 1.0f, 0.0f}, 5, true},
    {90.0f, {1.0f, 0.0f, 0.0f}, 3, false},  {-90.0f, {1.0f, 0.0f, 0.0f}, 4, false},
};

}  // namespace

void drawScene(float t, int32_t environmentPass) {
  const int32_t scene = currentScene;
  const Scene& sc = project.scenes[scene];
  const SceneCamera& camera = project.cameras[scene][currentCamera];
  const SceneLight& light = project.lights[scene][currentLight];

  // Decided once per frame, before any drawing; emitters draw these objects themselves as
  // particles.
  bool hidden[kMaxObjects];
  const int32_t objectCount = sc.objectCount < kMaxObjects ? sc.objectCount : kMaxObjects;
  for (int32_t i = 0; i < objectCount; ++i) hidden[i] = isParticleObject(sc, scene, i);

  // In a cube capture the modelview already holds the face's rotation, which must stay outermost,
  // so it is not reset.
  if (environmentPass != 1) glLoadIdentity();
  glPushMatrix();

  for (int k = 0; k < 3; ++k) {
    lightPosition[k] = evaluate(light.tracks[k], t);
    lightAmbient[k] = evaluate(light.tracks[4 + k], t);
    lightDiffuse[k] = evaluate(light.tracks[7 + k], t);
  }
  lightPosition[3] = lightAmbient[3] = lightDiffuse[3] = 1.0f;

  if (environmentPass != 1) setSceneProjection(45.0 + evaluate(camera.tracks[6], t));

  float cam[8];
  // Track 6 is the field-of-view offset used above; cam[6] stays unset and must not be read.
  for (int k = 0; k < 8; ++k)
    if (k != 6) cam[k] = evaluate(camera.tracks[k], t);
  // GL applies the last call to a vertex first: shift by cam[0..2], turn about Z, Y, then X, and
  // push back by cam[7]. The point -cam[0..2] therefore lands on the view axis, cam[7] ahead.
  glTranslatef(0.0f, 0.0f, -cam[7]);
  glRotatef(cam[3], 1.0f, 0.0f, 0.0f);
  glRotatef(cam[4], 0.0f, 1.0f, 0.0f);
  glRotatef(cam[5], 0.0f, 0.0f, 1.0f);
  glTranslatef(cam[0], cam[1], cam[2]);

  glPushMatrix();
  glLightfv(GL_LIGHT0, GL_AMBIENT, lightAmbient);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, lightDiffuse);
  // GL transforms the position by the modelview current at this call, so it has to follow the
  // camera transforms for the light to stay fixed in the scene.
  glLightfv(GL_LIGHT0, GL_POSITION, lightPosition);
  glEnable(GL_LIGHT0);

  for (int32_t i = 0; i < objectCount; ++i)
    if (!hidden[i]) drawSceneObject(i, scene, t, 0);

  refreshParticleSlots(scene, t);
  const float orbitPoint[3] = {-cam[0], -cam[1], -cam[2]};
  double distance[kMaxEmitters];
  // Inactive slots are ranked too, by the position they last held.
  for (int e = 0; e < kMaxEmitters; ++e) distance[e] = scenemath::distance3(emitterSlots[e].position, orbitPoint);
  int32_t order[kMaxEmitters];
  emitterOrder(distance, order);
  // Particles are sorted from a point 2500 times as far out as the orbit point, on the same side
  // of the origin: cam[0] = 0.5 gives -0.5 there and -1250 here.
  const float sortPoint[3] = {-2500.0f * cam[0], -2500.0f * cam[1], -2500.0f * cam[2]};
  for (int32_t e : order) {
    // Set before the active check, so an inactive slot also changes the depth test.
    if (project.emitters[scene][e].depthTest != 0) glEnable(GL_DEPTH_TEST);
    else glDisable(GL_DEPTH_TEST);
    if (emitterSlots[e].active) drawEmitter(e, cam[3], cam[4], cam[5], sortPoint, t, scene);
  }

  glPopMatrix();
  // This returns to modelview mode, which the pop below relies on.
  if (environmentPass != 1) setSceneProjection(40.0);
  glPopMatrix();
}

void captureEnvironmentCube(const GLuint faces[6], int32_t sixFaces, float t) {
  glViewport(0, 0, 512, 512);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(90.0, 1.0, 0.01, 1000.0);
  glMatrixMode(GL_MODELVIEW);
  for (const CubeFace& face : kCubeFaces) {
    if (face.sixFacesOnly && sixFaces != 1) continue;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    // The face straight ahead has a zero axis, which is no valid rotation, so it is skipped.
    if (face.angle != 0.0f) glRotatef(face.angle, face.axis[0], face.axis[1], face.axis[2]);
    drawScene(t, 1);
    glBindTexture(GL_TEXTURE_2D, faces[face.slot]);
    // Copies the framebuffer's lower-left 512 x 512 pixels, so it must run before the next face
    // clears them.
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, 512, 512, 0);
  }
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glLoadIdentity();
}
