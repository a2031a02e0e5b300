// texrender DATA_DIR: renders every DATA_DIR/pictures/NAME.etx into DATA_DIR/NAME.png, with the
// texts of DATA_DIR/texts.txt. Runs headless (SDL's offscreen video driver unless told otherwise).
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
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
  // Yields true once the whole picture is on disk. On a false return *error names the file and the
  // cause, and a file that had been opened is removed again.
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    *error = path + ": cannot write: " + std::strerror(errno);
    return false;
  }
  // libpng's faults come back here quietly; the message says which file and why.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr,
                                            [](png_structp p, png_const_charp) { png_longjmp(p, 1); }, nullptr);
  png_infop info = png_create_info_struct(png);
  // setjmp returns 0 on the first pass; a fault in a later libpng call jumps back here with 1.
  // errno is saved first because the cleanup calls may change it.
  if (setjmp(png_jmpbuf(png))) {
    const int e = errno;  // the failed fwrite's
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    std::remove(path.c_str());  // no half-written picture stays behind
    *error = path + ": cannot write: " + std::strerror(e);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Rows go out from size - 1 down to 0, which turns the bottom-up texture the right way up. With
  // size 512 the first row written starts at byte 511 * 512 * 4 = 1046528.
  for (int y = size - 1; y >= 0; --y) png_write_row(png, const_cast<unsigned char*>(rgba + static_cast<size_t>(y) * size * 4));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // stdio may still hold the last bytes after libpng has finished, so a full disk can first show
  // up at this flush.
  const bool flushed = std::fflush(f) == 0 && !std::ferror(f);
  const int e = errno;
  if (std::fclose(f) != 0 || !flushed) {
    std::remove(path.c_str());
    *error = path + ": cannot write: " + std::strerror(e);
    return false;
  }
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  // argc is tested first, so argv[1] exists when it is compared. Help goes to stdout with status
  // 0, a wrong argument count to stderr with status 2.
  if (argc != 2 || std::string(argv[1]) == "--help") {
    std::fputs("usage: texrender DATA_DIR\n  renders DATA_DIR/pictures/NAME.etx into DATA_DIR/NAME.png\n", argc == 2 ? stdout : stderr);
    return argc == 2 ? 0 : 2;
  }
  const fs::path data(argv[1]);
  std::error_code ec;
  if (!fs::is_directory(data, ec)) {
    std::fprintf(stderr, "texrender: %s: %s\n", argv[1], fs::exists(data, ec) ? "is not a folder" : "no such folder");
    return 1;
  }
  // A show that paints no pictures has no pictures folder: nothing to do.
  std::vector<fs::path> pictures;
  const fs::path folder = data / "pictures";
  if (fs::exists(folder, ec)) {
    // If the folder can't be opened, ec is set and the loop has no entries, so the check below
    // reports it.
    for (const auto& e : fs::directory_iterator(folder, ec))
      if (e.path().extension() == ".etx") pictures.push_back(e.path());
    if (ec) {
      std::fprintf(stderr, "texrender: %s: %s\n", folder.string().c_str(), ec.message().c_str());
      return 1;
    }
  }
  if (pictures.empty()) return 0;
  // Directory order is unspecified; sorting makes the rendering and the messages follow the same
  // order on each run.
  std::sort(pictures.begin(), pictures.end());

  // The final 0 keeps a value already set in the environment. This has to happen before initVideo,
  // which picks the driver.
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
  // The order matters: GL entry points are loaded once a window with its context exists.
  if (platform::createGlWindow(config) != platform::CreateResult::Ok || loadGlExtensions() != 1) {
    std::fprintf(stderr, "texrender: no OpenGL context with GLSL\n");
    return 1;
  }
  buildTexOpPrograms();
  // A zero count alone is no failure; it takes an error text as well, and even then the pictures
  // are still rendered.
  if (loadTexGenTexts((data / "texts.txt").string().c_str(), &error) == 0 && !error.empty())
    std::fprintf(stderr, "texrender: %s; text layers draw no text\n", error.c_str());
  glClearColor(1.0f, 1.0f, 1.0f, 1.0f);  // work textures start white, as behind the loading screen
  for (GLuint& t : workTextures) t = makeBlankTexture(512);

  int status = 0;
  // One bad picture sets the exit status to 1 but does not stop the remaining ones.
  for (const fs::path& p : pictures) {
    clearTexLayers();
    generateTexture(p.string().c_str(), 0);
    const PendingImage& image = pendingImages[0];
    // pictures/sky.etx becomes DATA_DIR/sky.png, beside the pictures folder and not inside it.
    const std::string out = (data / (p.stem().string() + ".png")).string();
    if (!image.pixels || !writePng(out, image.pixels, image.size, &error)) {
      std::fprintf(stderr, "texrender: %s: %s\n", p.string().c_str(), image.pixels ? error.c_str() : "could not be painted");
      status = 1;
    }
    // Slot 0 is reused by the next picture, so it is released after success and failure alike, and
    // not before writePng has read the pixels.
    releasePendingImage(0);
  }
  glDeleteTextures(3, workTextures);
  platform::destroyGlWindow();
  return status;
}
