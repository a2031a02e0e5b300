// The gallery's sheets against the compiler's operation tables: every operation has a row, every
// cell compiles, and the format page links every sheet that the repository keeps.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "compiler/compile.h"
#include "compiler/model_check.h"
#include "compiler/schema.h"
#include "tests/support/scratch.h"
#include "tools/gallery/cells.h"

namespace fs = std::filesystem;
using gallery::SheetKind;

namespace {
// Holds the gallery's sheets against the compiler's tables, the compiler itself and the docs
// folder. The tests walk gallery::sheets(); rowOps gathers the operation names of one kind of
// sheet, leaving out rows that carry a heading, and returns a set, so an operation may fill
// several rows. The compile test writes each sheet as a small show in its own scratch folder and
// compares the number of assets or models with the number of cells. It installs a model check
// first and must remove it at the end.
std::set<std::string> rowOps(SheetKind kind) {
  std::set<std::string> ops;
  for (const gallery::Sheet& s : gallery::sheets())
    if (s.kind == kind)
      for (const gallery::Row& r : s.rows)
        if (r.heading.empty()) ops.insert(r.op);
  return ops;
}
}  // namespace

TEST(Gallery, EveryOperationHasARowAndEveryRowAnOperation) {
  std::set<std::string> textureOps, meshOps;
  for (const showc::TexOpInfo& op : showc::texOps()) textureOps.insert(op.name);
  for (const showc::MeshOpInfo& op : showc::meshOps()) meshOps.insert(op.name);
  // Equal sets catch both directions: an operation without a row, and a row whose operation the
  // compiler does not list.
  EXPECT_EQ(rowOps(SheetKind::Textures), textureOps);
  EXPECT_EQ(rowOps(SheetKind::Meshes), meshOps);
  for (const gallery::Sheet& s : gallery::sheets())
    for (const gallery::Row& r : s.rows) EXPECT_FALSE(r.cells.empty()) << s.file << ": " << r.op;
}

TEST(Gallery, FontSheetHasEveryFontOnce) {
  // A multiset keeps repeats, so a font shown in two cells differs from its single table entry; a
  // plain set would hide that.
  std::multiset<std::string> labels;
  for (const gallery::Sheet& s : gallery::sheets())
    if (s.kind == SheetKind::Fonts)
      for (const gallery::Row& r : s.rows)
        for (const gallery::Cell& c : r.cells) labels.insert(c.label);
  std::multiset<std::string> fonts;
  for (const showc::NamedValue& f : showc::kFonts) fonts.insert(f.name);
  EXPECT_EQ(labels, fonts);
}

TEST(Gallery, EveryCellCompilesToOneTextureOrModel) {
  showc::setModelCheck(showc::checkModelWords);  // the builder must take every model
  for (const gallery::Sheet& s : gallery::sheets()) {
    const fs::path dir = fs::path(testfs::scratchPath("gallery_" + s.file));
    fs::create_directories(dir);
    // Both streams are temporaries that close at the end of their statement, so the files are
    // complete before compileShow reads them.
    std::ofstream(dir / "input.obj") << gallery::kInputMeshObj;
    std::ofstream(dir / "show.yaml") << gallery::sheetYaml(s);
    size_t cells = 0;
    for (const gallery::Row& r : s.rows) cells += r.cells.size();
    // The try block sits inside the loop, so a SourceError in one sheet is reported and the
    // remaining sheets are still compiled.
    try {
      const showc::CompiledShow show = showc::compileShow((dir / "show.yaml").string());
      // Warnings about the show as a whole (no music, no end clip) name line 1; a cell's would
      // name its own line.
      for (const std::string& w : show.warnings)
        if (w.find("show.yaml:1: ") == std::string::npos) ADD_FAILURE() << s.file << ": " << w;
      if (s.kind == SheetKind::Environment) {
        EXPECT_EQ(show.project.empty(), false) << s.file;  // its cells are views of one show's scenes
      } else if (s.kind == SheetKind::Meshes) {
        EXPECT_EQ(show.modelCount, static_cast<int>(cells)) << s.file;
        // The cells of a mesh sheet share a single asset, so there the models are counted instead;
        // on the sheets handled below, each cell is an asset of its own.
        EXPECT_EQ(show.assets.size(), 1u) << s.file;
      } else {
        EXPECT_EQ(show.assets.size(), cells) << s.file;
      }
    } catch (const showc::SourceError& e) {
      ADD_FAILURE() << s.file << ": " << e.what();
    }
  }
  // Later tests in the same process then compile without this check.
  showc::setModelCheck(nullptr);
}

TEST(Gallery, FormatPageLinksEveryKeptSheet) {
  const fs::path docs = fs::path(KELVO_SOURCE_DIR) / "docs";
  std::ifstream in(docs / "show-format.md");
  std::stringstream page;
  page << in.rdbuf();
  std::set<std::string> kept;
  for (const auto& e : fs::directory_iterator(docs / "gallery"))
    if (e.path().extension() == ".png") kept.insert(e.path().filename().string());
  std::set<std::string> sheets;
  for (const gallery::Sheet& s : gallery::sheets()) {
    sheets.insert(s.file);
    // The brackets belong to the Markdown link, so a sheet that is merely mentioned by name does
    // not count.
    EXPECT_NE(page.str().find("(gallery/" + s.file + ")"), std::string::npos) << s.file << " is not linked";
  }
  // A leftover PNG fails as surely as a missing one.
  EXPECT_EQ(kept, sheets) << "docs/gallery/ must hold exactly the sheets: rebuild them with scripts/update-gallery";
}
