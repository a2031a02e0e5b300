// texrender DATA_DIR: renders every DATA_DIR/pictures/NAME.etx into DATA_DIR/NAME.png, with the
// texts of DATA_DIR/texts.txt. Runs headless (SDL's offscreen video driver unless told otherwise).
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/gl.h"
#include "base/shared_state.h"
#include "gpu/gl_extensions.h"
#include "platform/platform.h"
#include "project/blank_texture.h"
#include "texgen/texgen.h"

namespace fs = std::filesystem;

namespace {
// PNG rows top first: the picture's top is the texture's last row.
bool writePng(const std::string& path, const unsigned char* rgba, int size, std::string* error) {
  // Binary mode keeps the PNG bytes as written on platforms that translate line ends.
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    *error = path + ": cannot write";
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by longjmp, so a failure in the png_ calls below comes back here, where
  // the struct is freed and the file closed.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    *error = path + ": PNG encoding failed";
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = size - 1; y >= 0; --y) png_write_row(png, const_cast<unsigned char*>(rgba + static_cast<size_t>(y) * size * 4));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}
}  // namespace

int main(int argc, char** argv) {
  // The argc test comes first, so argv[1] is read only when there is exactly one argument. Inside,
  // argc == 2 therefore means that help was asked for.
  if (argc != 2 || std::string(argv[1]) == "--help") {
    std::fputs("usage: texrender DATA_DIR\n  renders DATA_DIR/pictures/NAME.etx into DATA_DIR/NAME.png\n", argc == 2 ? stdout : stderr);
    return argc == 2 ? 0 : 2;
  }
  const fs::path data(argv[1]);
  std::vector<fs::path> pictures;
  // With an error code the iterator does not throw: a missing pictures directory gives an empty
  // range, and the run ends with 0.
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(data / "pictures", ec))
    if (e.path().extension() == ".etx") pictures.push_back(e.path());
  if (pictures.empty()) return 0;
  // Directory order is unspecified; sorting makes the order of work and messages repeatable.
  std::sort(pictures.begin(), pictures.end());

  // The last argument 0 keeps a driver already set in the environment. It must be set before
  // initVideo().
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  std::string error;
  if (!platform::initVideo(&error)) {
    std::fprintf(stderr, "texrender: no video driver: %s\n", error.c_str());
    return 1;
  }
  platform::WindowConfig config;
  config.title = "texrender";
  config.width = 64;
  config.height = 64;
  config.hidden = true;
  if (platform::createGlWindow(config) != platform::CreateResult::Ok || loadGlExtensions() != 1) {
    std::fprintf(stderr, "texrender: no OpenGL context with GLSL\n");
    return 1;
  }
  buildTexOpPrograms();
  loadTexGenTexts((data / "texts.txt").string().c_str(), &error);
  glClearColor(1.0f, 1.0f, 1.0f, 1.0f);  // work textures start white, as behind the loading screen
  for (GLuint& t : workTextures) t = makeBlankTexture(512);

  int status = 0;
  for (const fs::path& p : pictures) {
    clearTexLayers();
    // Pictures pass one at a time through slot 0 of pendingImages, and the file must be written
    // before the slot is released below.
    generateTexture(p.string().c_str(), 0);
    const PendingImage& image = pendingImages[0];
    const std::string out = (data / (p.stem().string() + ".png")).string();
    if (!image.pixels || !writePng(out, image.pixels, image.size, &error)) {
      std::fprintf(stderr, "texrender: %s: %s\n", p.string().c_str(), image.pixels ? error.c_str() : "could not be painted");
      // One failed picture does not stop the others; it only turns the exit code to 1.
      status = 1;
    }
    releasePendingImage(0);
  }
  glDeleteTextures(3, workTextures);
  platform::destroyGlWindow();
  return status;
}
