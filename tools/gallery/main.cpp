// showc-gallery OUT: renders the gallery's contact sheets (every texture operation, every mesh
// operation, the text layer's fonts, the environment capture) into OUT/*.png. Each cell is compiled from show source by the
// show compiler, painted by the player's texture generator or built by its mesh builder, and drawn
// on the sheet with a label in the player's bitmap fonts. Runs headless (SDL's offscreen video
// driver unless told otherwise). `showc gallery OUT` runs it.
#include <png.h>
#include <unistd.h>  // mkdtemp

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/gl.h"
#include "base/shared_state.h"
#include "compiler/compile.h"
#include "compiler/model_check.h"
#include "compiler/output.h"  // writeWords
#include "gpu/gl_extensions.h"
#include "mesh/model_tables.h"
#include "platform/bitmap_font.h"
#include "platform/platform.h"
#include "project/blank_texture.h"
#include "project/loader.h"
#include "scene/scene.h"
#include "texgen/texgen.h"
#include "tools/gallery/cells.h"

namespace fs = std::filesystem;
using gallery::Cell;
using gallery::Row;
using gallery::Sheet;
using gallery::SheetKind;

namespace {

// Layout, in pixels.
constexpr int kMargin = 10;
constexpr int kTitleHeight = 30;
constexpr int kNameColumn = 170;  // operation name and note, left of the cells
constexpr int kLabelLines = 4;
constexpr int kLineHeight = 13;
constexpr int kCellGap = 12;
constexpr int kMaxColumns = 4;
constexpr int kMinSheetWidth = 640;  // room for the title
constexpr int kSheetWidthLimit = 1400, kSheetHeightLimit = 4096;

struct Layout {
  int imageWidth, imageHeight;  // of a cell's picture
  float bandFrom, bandTo;       // the t range of the texture shown (fonts: the middle band)
};

Layout layoutFor(SheetKind kind) {
  switch (kind) {
    case SheetKind::Textures: return {96, 96, 0.0f, 1.0f};
    case SheetKind::Fonts: return {256, 96, 0.3125f, 0.6875f};  // textures of size 8
    case SheetKind::Meshes: return {112, 112, 0.0f, 1.0f};
    case SheetKind::Environment: return {112, 112, 0.0f, 1.0f};
  }
  return {96, 96, 0.0f, 1.0f};
}

int cellWidth(const Layout& l) { return l.imageWidth + kCellGap; }
int rowHeight(const Layout& l) { return 6 + l.imageHeight + 4 + kLabelLines * kLineHeight + 6; }
int rowLines(const Row& row) { return static_cast<int>((row.cells.size() + kMaxColumns - 1) / kMaxColumns); }

void sheetSize(const Sheet& sheet, int* width, int* height) {
  const Layout l = layoutFor(sheet.kind);
  int lines = 0;
  size_t columns = 0;
  for (const Row& row : sheet.rows) {
    lines += rowLines(row);
    columns = std::max(columns, std::min<size_t>(row.cells.size(), kMaxColumns));
  }
  *width = std::max(kMinSheetWidth, kMargin * 2 + kNameColumn + static_cast<int>(columns) * cellWidth(l));
  *height = kMargin * 2 + kTitleHeight + lines * rowHeight(l);
}

// ---- Labels -------------------------------------------------------------------------------------

struct LabelFont {
  GLuint base = 0;
  bool ok = false;
};

LabelFont makeLabelFont(int pixelHeight) {
  LabelFont f;
  f.base = glGenLists(96);
  platform::BitmapFontRequest request;
  request.family = "Arial";
  request.fallback = "sans-serif";
  request.pixelHeight = pixelHeight;
  std::string error;
  f.ok = platform::buildBitmapFont(request, f.base, nullptr, &error);
  if (!f.ok) std::fprintf(stderr, "showc-gallery: label font: %s\n", error.c_str());
  return f;
}

void callText(const LabelFont& f, const std::string& text) {
  std::vector<GLubyte> codes;
  for (unsigned char c : text)
    if (c >= 32 && c < 128) codes.push_back(c);
  glPushAttrib(GL_LIST_BIT);
  glListBase(f.base - 32);
  glCallLists(static_cast<GLsizei>(codes.size()), GL_UNSIGNED_BYTE, codes.data());
  glPopAttrib();
}

// Text at (x, y) from the sheet's top-left corner (y is the baseline); the sheet's projection is
// set up by drawSheet.
int g_sheetHeight = 0;
void drawText(const LabelFont& f, int x, int y, const std::string& text, float grey) {
  glColor3f(grey, grey, grey);
  glRasterPos2i(x, g_sheetHeight - y);
  callText(f, text);
}

// Width of a text in pixels: drawn with colour writes off, the raster position's advance.
int textWidth(const LabelFont& f, const std::string& text) {
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glRasterPos2i(1, 1);
  callText(f, text);
  GLfloat pos[4] = {};
  glGetFloatv(GL_CURRENT_RASTER_POSITION, pos);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  return static_cast<int>(pos[0]) - 1;
}

// Splits a label into lines no wider than width, breaking after ", " or "; " where it can and
// at a blank where a piece alone is too wide.
std::vector<std::string> wrap(const LabelFont& f, const std::string& label, int width) {
  std::vector<std::string> pieces;
  std::string piece;
  auto flush = [&] {
    if (piece.empty()) return;
    if (textWidth(f, piece) <= width) {
      pieces.push_back(piece);
    } else {
      size_t start = 0;
      while (start < piece.size()) {
        size_t end = piece.find(' ', start);
        if (end == std::string::npos) end = piece.size();
        pieces.push_back(piece.substr(start, end - start));
        start = end + 1;
      }
    }
    piece.clear();
  };
  for (size_t i = 0; i < label.size(); ++i) {
    piece += label[i];
    if ((label[i] == ',' || label[i] == ';') && i + 1 < label.size() && label[i + 1] == ' ') {
      flush();
      ++i;
    }
  }
  flush();
  std::vector<std::string> lines;
  std::string line;
  for (const std::string& p : pieces) {
    const std::string joined = line.empty() ? p : line + " " + p;
    if (!line.empty() && textWidth(f, joined) > width) {
      lines.push_back(line);
      line = p;
    } else {
      line = joined;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// ---- Pictures -----------------------------------------------------------------------------------

// A generated texture as the player makes it: description file -> generateTexture -> the pixels,
// uploaded as a GL texture (rows bottom first, as read back).
GLuint paintTexture(const std::vector<int32_t>& description, const fs::path& scratch) {
  const fs::path file = scratch / "cell.etx";
  showc::writeWords(file.string(), description);
  clearTexLayers();
  generateTexture(file.string().c_str(), 0);
  const PendingImage& image = pendingImages[0];
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  // Shown smaller than painted: mipmaps keep the reduction smooth.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  if (image.pixels) gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, image.size, image.size, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels);
  releasePendingImage(0);
  return tex;
}

// Sheet coordinates (top-left origin) -> GL window coordinates of a rectangle's lower-left corner.
int glY(int top, int height) { return g_sheetHeight - top - height; }

void drawTextureCell(GLuint tex, int x, int top, const Layout& l) {
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  const int y0 = glY(top, l.imageHeight);
  glBegin(GL_QUADS);
  glTexCoord2f(0, l.bandFrom);
  glVertex2i(x, y0);
  glTexCoord2f(1, l.bandFrom);
  glVertex2i(x + l.imageWidth, y0);
  glTexCoord2f(1, l.bandTo);
  glVertex2i(x + l.imageWidth, y0 + l.imageHeight);
  glTexCoord2f(0, l.bandTo);
  glVertex2i(x, y0 + l.imageHeight);
  glEnd();
  glDisable(GL_TEXTURE_2D);
}

// A model from a fixed camera, lit by one light from the upper left, with the mesh texture.
void drawMeshCell(int model, GLuint meshTexture, int x, int top, const Layout& l, int sheetWidth) {
  const int y0 = glY(top, l.imageHeight);
  glViewport(x, y0, l.imageWidth, l.imageHeight);
  glScissor(x, y0, l.imageWidth, l.imageHeight);
  glEnable(GL_SCISSOR_TEST);
  glClearColor(0.25f, 0.27f, 0.31f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  gluPerspective(40.0, 1.0, 0.5, 50.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  gluLookAt(3.0, 2.25, 4.5, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
  const GLfloat lightPos[] = {-3.0f, 6.0f, 5.0f, 0.0f};
  const GLfloat ambient[] = {0.3f, 0.3f, 0.3f, 1.0f};
  const GLfloat diffuse[] = {0.85f, 0.85f, 0.8f, 1.0f};
  glLightfv(GL_LIGHT0, GL_POSITION, lightPos);
  glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  glEnable(GL_LIGHT0);
  glEnable(GL_LIGHTING);
  glEnable(GL_NORMALIZE);
  glEnable(GL_COLOR_MATERIAL);
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, meshTexture);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glColor3f(1.0f, 1.0f, 1.0f);
  glCallList(modelList[model]);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glViewport(0, 0, sheetWidth, g_sheetHeight);
}

// The environment sheet: the project stream loaded as the player loads it, the painted textures
// in their slots, the cube captured from scene 0 by the scene renderer.
bool prepareEnvironment(const showc::CompiledShow& show, const std::vector<GLuint>& textures, std::string* error) {
  if (!loadProjectStream(show.project.data(), show.project.size(), error)) return false;
  for (size_t i = 0; i < textures.size() && i < static_cast<size_t>(kMaxAssets); ++i) textureSlot[i] = textures[i];
  for (int k = 1; k < kRenderTargetCount; ++k)
    if (renderTargets[k] == 0) renderTargets[k] = makeBlankTexture(k == 1 ? 256 : 512);
  buildMaterialPrograms();
  displayMode.width = 1000;  // the scene's aspect is width x 1.1 / height: square cells
  displayMode.height = 1100;
  currentScene = currentCamera = currentLight = 0;
  glClearColor(0.45f, 0.55f, 0.7f, 1.0f);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_LIGHTING);
  captureEnvironmentCube(&renderTargets[4], 1, 0.5f);
  return true;
}

// Scene 1 from its view, as a scene clip draws it, into the cell.
void drawSceneCell(int x, int top, const Layout& l, int sheetWidth) {
  const int y0 = glY(top, l.imageHeight);
  glViewport(x, y0, l.imageWidth, l.imageHeight);
  glScissor(x, y0, l.imageWidth, l.imageHeight);
  glEnable(GL_SCISSOR_TEST);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  currentScene = 1;
  glMatrixMode(GL_MODELVIEW);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_LIGHTING);
  drawScene(0.5f, 0);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  glViewport(0, 0, sheetWidth, g_sheetHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, sheetWidth, 0, g_sheetHeight, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

bool writePng(const std::string& path, const std::vector<unsigned char>& rgb, int width, int height) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = height - 1; y >= 0; --y)  // PNG rows top first; GL rows bottom first
    png_write_row(png, const_cast<unsigned char*>(rgb.data() + static_cast<size_t>(y) * width * 3));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

// ---- Compiling the cells ------------------------------------------------------------------------

struct CompiledSheet {
  showc::CompiledShow show;
  int meshTextureAsset = -1;
};

// The sheet's cells compiled by the show compiler from one show source.
CompiledSheet compileSheet(const Sheet& sheet, const fs::path& scratch) {
  std::ofstream(scratch / "input.obj") << gallery::kInputMeshObj;
  std::ofstream(scratch / "show.yaml") << gallery::sheetYaml(sheet);
  CompiledSheet out;
  out.show = showc::compileShow((scratch / "show.yaml").string());
  // The sheet is no show (no music, no timeline): only warnings about a cell's own line count.
  for (const std::string& w : out.show.warnings)
    if (w.find("show.yaml:1: ") == std::string::npos)
      std::fprintf(stderr, "showc-gallery: %s: %s\n", sheet.file.c_str(), w.c_str());
  if (sheet.kind == SheetKind::Meshes) out.meshTextureAsset = 0;
  return out;
}

bool renderSheet(const Sheet& sheet, const fs::path& outDir, const fs::path& scratch, const LabelFont& small,
                 const LabelFont& big) {
  const CompiledSheet compiled = compileSheet(sheet, scratch);
  const Layout l = layoutFor(sheet.kind);
  int width = 0, height = 0;
  sheetSize(sheet, &width, &height);
  g_sheetHeight = height;

  // Pictures first: the generator and the builder leave GL state of their own behind.
  std::vector<GLuint> textures;
  for (const showc::Asset& a : compiled.show.assets) textures.push_back(paintTexture(a.description, scratch));
  std::vector<int32_t> modelWords = compiled.show.modelTable;
  size_t pos = 0;
  for (int32_t j = 0; j < compiled.show.modelCount && pos < modelWords.size(); ++j) {
    const int32_t w = modelWords[pos++];
    buildModel(modelWords.data() + pos, w, j);
    pos += static_cast<size_t>(w);
  }

  // The sheet, in window coordinates with y up; sheet positions are converted from the top.
  // The generator leaves unit 2 selected: the sheet draws on unit 0 alone.
  for (int unit = kWorkTextureCount - 1; unit >= 0; --unit) {
    glExt.glActiveTexture(GL_TEXTURE0 + unit);
    glDisable(GL_TEXTURE_2D);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
  }
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  if (sheet.kind == SheetKind::Environment) {
    std::string error;
    if (!prepareEnvironment(compiled.show, textures, &error)) {
      std::fprintf(stderr, "showc-gallery: %s: %s\n", sheet.file.c_str(), error.c_str());
      return false;
    }
  }

  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, width, 0, height, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0.12f, 0.12f, 0.13f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  drawText(big, kMargin, kMargin + 18, sheet.title, 0.95f);

  int top = kMargin + kTitleHeight;
  int index = 0;
  for (const Row& row : sheet.rows) {
    drawText(big, kMargin, top + 22, row.heading.empty() ? row.op : row.heading, 1.0f);
    const std::vector<std::string> note = wrap(small, row.note, kNameColumn - 16);
    for (size_t i = 0; i < note.size() && i < 6; ++i)
      drawText(small, kMargin, top + 42 + static_cast<int>(i) * kLineHeight, note[i], 0.7f);
    for (size_t c = 0; c < row.cells.size(); ++c) {
      const int x = kMargin + kNameColumn + static_cast<int>(c % kMaxColumns) * cellWidth(l);
      const int cellTop = top + static_cast<int>(c / kMaxColumns) * rowHeight(l) + 6;
      const Cell& cell = row.cells[c];
      if (sheet.kind == SheetKind::Meshes) {
        drawMeshCell(index, textures[compiled.meshTextureAsset], x, cellTop, l, width);
      } else if (sheet.kind == SheetKind::Environment && cell.source == "scene") {
        drawSceneCell(x, cellTop, l, width);
      } else if (sheet.kind == SheetKind::Environment) {
        drawTextureCell(renderTargets[4 + (cell.source.back() - '0')], x, cellTop, l);
        glViewport(0, 0, width, height);
      } else {
        drawTextureCell(textures[index], x, cellTop, l);
        glViewport(0, 0, width, height);
      }
      std::string label = gallery::cellLabel(row, row.cells[c], sheet.kind);
      if (sheet.kind == SheetKind::Fonts) {
        // Which installed face the name resolved to, as the text layer does.
        const int face = static_cast<int>(c);
        platform::BitmapFontRequest request;
        request.family = kFontFaces[face].name;
        request.fallback = kFontFaces[face].fallback;
        request.text = gallery::kGalleryTexts[2].text;
        request.pixelHeight = 30;
        platform::BitmapFontChoice choice;
        std::string error;
        if (platform::resolveBitmapFont(request, &choice, &error))
          label += ": " + std::string(kFontFaces[face].name) + " -> " + choice.family + " " + choice.style;
      }
      const std::vector<std::string> lines = wrap(small, label, l.imageWidth + kCellGap - 4);
      for (size_t i = 0; i < lines.size() && i < static_cast<size_t>(kLabelLines); ++i)
        drawText(small, x, cellTop + l.imageHeight + 4 + 10 + static_cast<int>(i) * kLineHeight, lines[i], 0.85f);
      if (lines.size() > static_cast<size_t>(kLabelLines))
        std::fprintf(stderr, "showc-gallery: %s: label of %s cell %zu is cut: %s\n", sheet.file.c_str(), row.op.c_str(),
                     c, label.c_str());
      ++index;
    }
    top += rowLines(row) * rowHeight(l);
  }
  glFinish();

  std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  // Five bits a channel: the sheets are documentation kept in the repository, and the lower bits
  // of noisy and shaded cells cost almost half of each file.
  for (unsigned char& v : rgb) v = static_cast<unsigned char>((v & 0xF8) | (v >> 5));
  for (GLuint t : textures) glDeleteTextures(1, &t);
  for (GLuint& slot : textureSlot) slot = 0;
  const std::string out = (outDir / sheet.file).string();
  if (!writePng(out, rgb, width, height)) {
    std::fprintf(stderr, "showc-gallery: %s: cannot write\n", out.c_str());
    return false;
  }
  std::printf("showc-gallery: %s (%d x %d)\n", out.c_str(), width, height);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool only = argc == 4 && std::string(argv[2]) == "--only";
  if ((argc != 2 && !only) || std::string(argv[1]) == "--help") {
    std::fputs("usage: showc gallery OUT [--only SHEET]\n"
               "  renders every texture and mesh operation into labelled PNG sheets in OUT\n"
               "  (--only: just the sheet of that file name, e.g. mesh-ops-3.png)\n",
               argc == 2 ? stdout : stderr);
    return argc == 2 ? 0 : 2;
  }
  if (only) {
    bool known = false;
    std::string names;
    for (const Sheet& s : gallery::sheets()) {
      known = known || s.file == argv[3];
      names += (names.empty() ? "" : ", ") + s.file;
    }
    if (!known) {
      std::fprintf(stderr, "showc-gallery: no sheet %s (one of %s)\n", argv[3], names.c_str());
      return 2;
    }
  }
  const fs::path outDir(argv[1]);
  std::error_code ec;
  fs::create_directories(outDir, ec);
  if (ec) {
    std::fprintf(stderr, "showc-gallery: %s: cannot create the folder: %s\n", argv[1], ec.message().c_str());
    return 1;
  }
  std::string scratchTemplate = (fs::temp_directory_path() / "showc-gallery.XXXXXX").string();
  if (!mkdtemp(scratchTemplate.data())) {
    std::fprintf(stderr, "showc-gallery: cannot make a scratch folder\n");
    return 1;
  }
  const fs::path scratch(scratchTemplate);

  int maxWidth = 0, maxHeight = 0;
  for (const Sheet& s : gallery::sheets()) {
    int w = 0, h = 0;
    sheetSize(s, &w, &h);
    maxWidth = std::max(maxWidth, w);
    maxHeight = std::max(maxHeight, h);
  }
  if (maxWidth > kSheetWidthLimit || maxHeight > kSheetHeightLimit) {
    std::fprintf(stderr, "showc-gallery: a sheet of %d x %d is too large\n", maxWidth, maxHeight);
    return 1;
  }

  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  std::string error;
  if (!platform::initVideo(&error)) {
    std::fprintf(stderr, "showc-gallery: no video driver: %s\n", error.c_str());
    return 1;
  }
  platform::WindowConfig config;
  config.title = "showc-gallery";
  config.width = maxWidth;
  config.height = maxHeight;
  config.hidden = true;
  if (platform::createGlWindow(config) != platform::CreateResult::Ok || loadGlExtensions() != 1) {
    std::fprintf(stderr, "showc-gallery: no OpenGL context with GLSL\n");
    return 1;
  }
  showc::setModelCheck(showc::checkModelWords);
  buildTexOpPrograms();
  glClearColor(1.0f, 1.0f, 1.0f, 1.0f);  // work textures start white, as behind the loading screen
  for (GLuint& t : workTextures) t = makeBlankTexture(512);
  std::vector<std::string> texts;
  for (const gallery::GalleryText& t : gallery::kGalleryTexts) texts.emplace_back(t.text);
  setTexGenTexts(texts.data(), static_cast<int>(texts.size()));
  const LabelFont small = makeLabelFont(11), big = makeLabelFont(15);

  int status = 0;
  try {
    for (const Sheet& s : gallery::sheets())
      if (!only || s.file == argv[3])
        if (!renderSheet(s, outDir, scratch, small, big)) status = 1;
  } catch (const showc::SourceError& e) {
    std::fprintf(stderr, "showc-gallery: a cell does not compile: %s\n", e.what());
    status = 1;
  }
  fs::remove_all(scratch, ec);
  glDeleteTextures(3, workTextures);
  platform::destroyGlWindow();
  return status;
}
