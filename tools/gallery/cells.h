// The gallery's contact sheets as data: every texture operation and every mesh operation with a
// few parameter settings, written in the show source format, so that the pictures show exactly
// what a show maker would write. No GL here: the gallery tool renders these cells and a test
// checks that every operation of the compiler's tables has a row.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace gallery {

// One picture. Texture cells: `source` is the parameters of one layer of the row's operation,
// "key: value, ..." ("" = every parameter left out, the player's default of 0), drawn on the
// sheet's fixed input; `after` are whole layers appended after it. Mesh cells: `setup` are the
// mesh operations run first and `after` those run last (neither in the label), `source` the
// operations the label shows.
struct Cell {
  std::string source;
  std::string setup;   // meshes: "op(...); op(...)"
  std::string after;   // textures: "{op: ...}; {op: ...}"; meshes: "op(...); ..."
  std::string label;   // shown instead of source when not empty
  bool smooth = false; // meshes: smooth shading (default flat)
};

struct Row {
  std::string op;       // the operation's name in the source format
  std::string note;     // one line under the name
  std::vector<Cell> cells;
  std::string heading;  // shown instead of op when not empty (the inputs row)
  Row(std::string op_, std::string note_, std::vector<Cell> cells_, std::string heading_ = "")
      : op(std::move(op_)), note(std::move(note_)), cells(std::move(cells_)), heading(std::move(heading_)) {}
};

enum class SheetKind { Textures, Fonts, Meshes, Environment };

struct Sheet {
  std::string file;     // PNG name, e.g. "texture-ops-1.png"
  std::string title;
  SheetKind kind;
  std::vector<Row> rows;
  std::string input;    // texture sheets: the layers every cell starts with
  Sheet(std::string file_, std::string title_, SheetKind kind_, std::vector<Row> rows_, std::string input_ = "")
      : file(std::move(file_)), title(std::move(title_)), kind(kind_), rows(std::move(rows_)), input(std::move(input_)) {}
};

// Texture sheets: work texture 0 holds the fixed input, work texture 1 the second input that
// operations with a `source` read; these layers make them (work texture 1 last, so its picture
// is what a text layer draws over).
extern const char* const kTextureInputLayers;
// The fonts sheet's input: a plain dark blue in work texture 0.
extern const char* const kFontInputLayers;
// The texture every mesh cell is drawn with (its UVs show through it).
extern const char* const kMeshTextureLayers;
// The mesh the modifier rows start from, unless a cell sets up its own.
extern const char* const kBaseMesh;
// A small triangle soup (an octahedron with unshared corners) the mesh cells load as input mesh 0.
extern const char* const kInputMeshObj;
// The environment sheet's show: scene 0 ("room") is captured into rt4-rt9, scene 1 ("chrome")
// shows the capture around its viewer. Its cells are "face K" (render target 4 + K) and "scene".
extern const char* const kEnvironmentShowYaml;
// Texts the text cells draw, by name.
struct GalleryText {
  const char* name;
  const char* text;
};
extern const std::vector<GalleryText> kGalleryTexts;

const std::vector<Sheet>& sheets();

// The YAML of one texture for a cell: the sheet's input, the row's layer, the cell's `after`.
std::string textureYaml(const std::string& name, int sizeExponent, const Sheet& sheet, const Row& row,
                        const Cell& cell);
// "a; b; c" -> {"a", "b", "c"}, splitting only outside brackets.
std::vector<std::string> splitList(const std::string& text);
// The YAML of one model for a cell.
std::string modelYaml(const std::string& name, const Cell& cell);
// The size exponent a sheet's textures are painted at.
int textureExponent(SheetKind kind);
// The whole show source of one sheet: the texts, then a texture per cell (texture sheets) or the
// mesh texture and a model per cell (mesh sheets), in cell order. Input mesh 0 of every model is
// "input.obj" beside the source (kInputMeshObj).
std::string sheetYaml(const Sheet& sheet);
// The label a cell shows.
std::string cellLabel(const Row& row, const Cell& cell, SheetKind kind);

}  // namespace gallery
