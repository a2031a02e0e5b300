#include "app/frame_driver.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "app/load_steps.h"
#include "app/options.h"
#include "app/render_window.h"
#include "base/gl.h"
#include "base/shared_state.h"
#include "platform/platform.h"
#include "project/image_file.h"
#include "project/timeline.h"

namespace {
bool g_loaded = false;  // the first-frame flag
GLuint g_loadingTexture = 0;
long g_framesLeft = -1;
LoadSteps g_steps;
}  // namespace

LoadSteps& loadSteps() { return g_steps; }

void configureShow(const Options& options) { g_framesLeft = options.frames; }

bool showLoaded() { return g_loaded; }

void standardProjection(unsigned width, unsigned height) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  const float aspectWidth = static_cast<float>(width * 1.1);
  gluPerspective(40.0, static_cast<double>(aspectWidth) / static_cast<double>(height ? height : 1), 0.01, 1000.0);
  glMatrixMode(GL_MODELVIEW);
}

void lightDefaults() {
  const GLfloat ambient[] = {0.0f, 0.0f, 0.0f, 1.0f};
  const GLfloat diffuse[] = {1.0f, 1.0f, 1.0f, 0.2f};
  const GLfloat specular[] = {1.0f, 1.0f, 1.0f, 0.0f};
  const GLfloat position[] = {20.0f, 20.0f, 20.0f, 1.0f};
  glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
  glLightfv(GL_LIGHT0, GL_POSITION, position);
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_FALSE);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  glEnable(GL_COLOR_MATERIAL);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
  glEnable(GL_LIGHTING);
}

void loadingScreen(unsigned loadingTexture) {
  glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glLoadIdentity();
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glMatrixMode(GL_MODELVIEW);
  glDisable(GL_LIGHTING);
  glDisable(GL_BLEND);
  glEnable(GL_TEXTURE_2D);
  glColor3f(1.0f, 1.0f, 1.0f);
  glBindTexture(GL_TEXTURE_2D, loadingTexture);
  glLoadIdentity();
  glPushMatrix();
  glLoadIdentity();
  glBegin(GL_QUADS);
  glNormal3f(0.0f, 0.0f, 1.0f);
  glTexCoord2f(0.0f, 1.0f);
  glVertex3f(-15.6f, -10.6f, -29.0f);
  glTexCoord2f(1.0f, 1.0f);
  glVertex3f(15.6f, -10.6f, -29.0f);
  glTexCoord2f(1.0f, 0.0f);
  glVertex3f(15.6f, 10.6f, -29.0f);
  glTexCoord2f(0.0f, 0.0f);
  glVertex3f(-15.6f, 10.6f, -29.0f);
  glEnd();
  glPopMatrix();
  loadSteps().presentLoadingScreen();
  glFlush();
}

namespace {
constexpr const char* kLoadingPicturePath = "data/loading.png";

// The loading picture, or 0 (the screen is drawn white). A show may have none; a file that is
// there but refused is reported.
GLuint loadLoadingPicture() {
  std::string why;
  const GLuint texture = loadImageTexture(kLoadingPicturePath, &why);
  struct stat st {};
  if (texture == 0 && ::lstat(kLoadingPicturePath, &st) == 0)
    std::fprintf(stderr, "%s: cannot load the image (%s); the loading screen is drawn white\n",
                 kLoadingPicturePath, why.c_str());
  return texture;
}

void firstFrameLoad() {
  g_loaded = true;
  platform::showCursor(false);
  lightDefaults();
  LoadSteps& steps = loadSteps();
  // A stop signal during the load is acted on between its steps (and, inside the asset load,
  // between textures and between models), not after the whole load.
  steps.resetTables();
  g_loadingTexture = loadLoadingPicture();
  loadingScreen(g_loadingTexture);
  for (auto step : {&LoadSteps::loadProject, &LoadSteps::buildTexOpPrograms, &LoadSteps::loadAssets,
                    &LoadSteps::loadSong, &LoadSteps::buildMaterialPrograms, &LoadSteps::playSong}) {
    stopIfAsked();
    (steps.*step)();
  }
}
}  // namespace

void frameDriver() {
  standardProjection(displayMode.width, displayMode.height);
  if (!g_loaded) firstFrameLoad();
  glViewport(0, 0, static_cast<GLsizei>(displayMode.width), static_cast<GLsizei>(displayMode.height));
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glLoadIdentity();
  glDisable(GL_FOG);
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  if (platform::escapeDown()) endShow(0);
  runTimeline();
  loadSteps().frameDone();
  if (g_framesLeft > 0 && --g_framesLeft == 0) endShow(0);
}
