/*
 * Compiles a show source into a CompiledShow held by the caller, which then feeds the rest:
 * streams for the loader, textures and models built from memory, a module path for the music, or a
 * folder on disk. compileSourceShow has to succeed first, since the other steps read what it
 * filled in. Standard exceptions from compiling and writing end here as false with a message.
 */
#include "app/source_show.h"

#include <filesystem>
#include <vector>

#include "compiler/model_check.h"
#include "compiler/output.h"
#include "mesh/model_tables.h"
#include "project/assets.h"
#include "texgen/texgen.h"

namespace fs = std::filesystem;

namespace {
// Relative, so it is looked up from the working directory. The compile options and
// sourceModulePath test this same path, so both settle on the same module.
constexpr const char* kDefaultModule = "data/kelvo[r]ama.xm";
}

std::string sourceMainFile(const std::string& src) {
  std::error_code ec;
  // A path that does not exist is no directory, and with ec passed the test does not throw, so it
  // comes back unchanged.
  return fs::is_directory(src, ec) ? (fs::path(src) / "show.yaml").string() : src;
}

bool compileSourceShow(const std::string& src, showc::CompiledShow& show, std::string* error) {
  try {
    showc::setModelCheck(showc::checkModelWords);
    show = showc::compileShow(sourceMainFile(src), sourceCompileOptions());
    return true;
  } catch (const showc::SourceError& e) {
    *error = e.what();
  } catch (const std::exception& e) {
    *error = sourceMainFile(src) + ":1: " + e.what();
  }
  return false;
}

ShowStreams sourceStreams(const showc::CompiledShow& show) {
  ShowStreams s;
  s.project = show.project;
  s.modelTable = show.modelTable;
  s.modelCount = show.modelCount;
  return s;
}

void loadSourceAssets(const showc::CompiledShow& show) {
  setTexGenTexts(show.texts.data(), static_cast<int>(show.texts.size()));
  std::vector<MemoryAsset> assets(show.assets.size());
  for (size_t i = 0; i < assets.size(); ++i) {
    const showc::Asset& a = show.assets[i];
    MemoryAsset& m = assets[i];
    m.name = a.name;
    // picture wins over image when both are set. Descriptions are pointed to, not copied, so show
    // must stay unchanged until the textures are made.
    if (a.picture) {
      m.kind = MemoryAsset::Picture;
      m.words = &a.description;
    } else if (a.image) {
      m.kind = MemoryAsset::Image;
      m.imagePath = a.imagePath;
    } else {
      m.kind = MemoryAsset::Description;
      m.words = &a.description;
    }
  }
  makeMemoryAssetTextures(assets.data(), static_cast<int>(assets.size()));
  const ModelTableView models{show.modelTable.data(), show.modelTable.size(), show.modelCount};
  buildModels(models);
}

showc::CompileOptions sourceCompileOptions() {
  showc::CompileOptions options;
  std::error_code ec;
  if (fs::is_regular_file(kDefaultModule, ec)) options.fallbackMusic = kDefaultModule;
  return options;
}

std::string sourceModulePath(const showc::CompiledShow& show) {
  if (!show.musicPath.empty()) return show.musicPath;
  std::error_code ec;
  return fs::is_regular_file(kDefaultModule, ec) ? kDefaultModule : "";
}

bool writeSourceShow(const showc::CompiledShow& show, const std::string& dir, std::string* error) {
  try {
    fs::create_directories(dir);
    showc::writeShow(show, dir);
    return true;
  } catch (const std::exception& e) {
    *error = e.what();
    return false;
  }
}
