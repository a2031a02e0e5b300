// The gallery's cells. Each row is one operation; its cells are what a show maker would write.
#include "tools/gallery/cells.h"

#include <sstream>

namespace gallery {

// Defines the picture sheets of the gallery and writes, for a sheet, the show YAML that produces
// its pictures. makeSheets builds sheets of rows of cells with a few small helpers; a cell holds
// semicolon lists, which splitList cuts apart when textureYaml and modelYaml write them. sheetYaml
// picks the form by the sheet's kind: one texture a cell, one model a cell, or a fixed environment
// show. Cells are numbered in row order as c0, c1 or m0, m1, so code that matches pictures to
// cells has to walk the rows in the same order.
const char* const kTextureInputLayers =
    // Work texture 0: a white F, upright, with an orange glow at the lower right, on dark blue.
    "{op: colour, target: 0, r: 0.1, g: 0.12, b: 0.3}; "
    "{op: text, target: 0, height: 300, font: arial, text: F, x: -0.42, y: -0.3}; "
    "{op: rotateScale, target: 0, angle: 0, scaleX: 1, scaleY: -1}; "
    "{op: rotateScale, target: 0, angle: 0, scaleX: 1, scaleY: 1}; "
    "{op: radialGradient, target: 1, x: 0.75, y: 0.25, scale: 2.5}; "
    "{op: gains, target: 1, r: 1, g: 0.45, b: 0.1}; "
    "{op: mix, target: 0, source: 1, weight1: 1, weight2: 1}; "
    // Work texture 1: green cells.
    "{op: cellular, target: 1, points: 10, seed: 0.4, scale: 2}; "
    "{op: gains, target: 1, r: 0.45, g: 1, b: 0.55}";

const char* const kFontInputLayers = "{op: colour, target: 0, r: 0.1, g: 0.12, b: 0.3}";

// Adds a sine pattern to grey, then multiplies it by a picture that is red in one corner and, as
// the rectCopy caption says, white elsewhere. The single red corner lets turned, mirrored or
// repeated texture coordinates be told apart. Work texture 1 holds the grey first, so rectCopy may
// overwrite it only after mix has used it.
const char* const kMeshTextureLayers =
    "{op: sineGrid, target: 0, freqX: 6, freqY: 6, amplitude: 20}; "
    "{op: gains, target: 0, r: 0.35, g: 0.35, b: 0.35}; "
    "{op: colour, target: 1, r: 0.6, g: 0.6, b: 0.65}; "
    "{op: mix, target: 0, source: 1, weight1: 1, weight2: 1}; "
    "{op: colour, target: 2, r: 0.95, g: 0.3, b: 0.2}; "
    "{op: rectCopy, target: 1, source: 2, x: 0, y: 0, w: 0.25, h: 0.25}; "
    "{op: product, target: 0, source: 1, gain: 1}";

// Each subdivision makes four faces of one, so two leave 4 x 4 = 16 for each starting face. The
// added vertices give operations limited to a box something to move between the corners.
const char* const kBaseMesh = "box(0, 1.4, 1.8, 1.4); subdivide(0); subdivide(0)";

// An octahedron of radius 1.3 whose eight faces each have corners of their own.
const char* const kInputMeshObj =
    "# octahedron, every face with its own three vertices and texture coordinates\n"
    "v 1.3 0 0\nv 0 1.3 0\nv 0 0 1.3\n"
    "v 0 1.3 0\nv -1.3 0 0\nv 0 0 1.3\n"
    "v -1.3 0 0\nv 0 -1.3 0\nv 0 0 1.3\n"
    "v 0 -1.3 0\nv 1.3 0 0\nv 0 0 1.3\n"
    "v 0 1.3 0\nv 1.3 0 0\nv 0 0 -1.3\n"
    "v -1.3 0 0\nv 0 1.3 0\nv 0 0 -1.3\n"
    "v 0 -1.3 0\nv -1.3 0 0\nv 0 0 -1.3\n"
    "v 1.3 0 0\nv 0 -1.3 0\nv 0 0 -1.3\n"
    "vt 0 0\nvt 1 0\nvt 0.5 1\n"
    "f 1/1 2/2 3/3\nf 4/1 5/2 6/3\nf 7/1 8/2 9/3\nf 10/1 11/2 12/3\n"
    "f 13/1 14/2 15/3\nf 16/1 17/2 18/3\nf 19/1 20/2 21/3\nf 22/1 23/2 24/3\n";

// sheetYaml writes this whole, so it brings its own textures, models and scenes sections. Names
// tie the parts together (the floor's pass uses tiles, objects name their models), so a renaming
// has to reach every use. The operations need their quotes: in a bracketed YAML list the commas of
// box(0, 1.5, 3, 1.5) would split it. With a black model, r: 2 comes out as 0.5 x 2 + 0 = 1.
const char* const kEnvironmentShowYaml =
    "textures:\n"
    "  - name: tiles\n    size: 7\n    layers:\n"
    "      - {op: sineGrid, target: 0, freqX: 6, freqY: 6, amplitude: 20}\n"
    "      - {op: gains, target: 0, r: 0.5, g: 0.5, b: 0.5}\n"
    "      - {op: colour, target: 1, r: 0.4, g: 0.4, b: 0.45}\n"
    "      - {op: mix, target: 0, source: 1, weight1: 1, weight2: 1}\n"
    "models:\n"
    "  - {name: block, colour: [0, 0, 0, 1], ops: [\"box(0, 1.5, 3, 1.5)\"]}\n"
    "  - {name: floor, ops: [\"plane(0, 30, 30)\", \"scaleUV(0, 3, 3)\"]}\n"
    "  - {name: ring, shading: smooth, ops: [\"torus(0, 48, 24, 1.6, 0.55)\"]}\n"
    "scenes:\n"
    "  - name: room\n"
    "    views:\n"
    "      - {name: centre, camera: {distance: 0}, light: {x: 3, y: 8, z: 5}}\n"
    "    objects:\n"
    "      - {name: floor, model: floor, y: -2.5, passes: [{mode: texture, texture: tiles}]}\n"
    // Pass colour = 0.5 x object + 0.5 x model colour: the blocks' model is black, so twice the colour.
    "      - {name: red, model: block, x: -5, z: -2, r: 2, g: 0.3, b: 0.2, texturing: off}\n"
    "      - {name: green, model: block, x: 5, z: -3, r: 0.4, g: 1.8, b: 0.4, texturing: off}\n"
    "      - {name: blue, model: block, x: 1, z: 6, r: 0.4, g: 0.6, b: 2, texturing: off}\n"
    "      - {name: gold, model: block, x: 0, z: -7, r: 2, g: 1.6, b: 0.2, texturing: off}\n"
    "  - name: chrome\n"
    "    views:\n"
    "      - {name: turn, camera: {distance: 7, rotX: 20, rotY: 30}, light: {x: 8, y: 8, z: 8}}\n"
    "    objects:\n"
    "      - {name: world, kind: environment, lighting: off, passes: [{mode: skip}], scaleX: 60, scaleY: 60, scaleZ: 60}\n"
    "      - {name: ring, model: ring, rotX: 60, passes: [{mode: spheremap, texture: rt5}]}\n";

// Text layers refer to these entries by name (text: pangram), so a name here must match the cells.
// They go into every sheet's YAML, used there or not.
const std::vector<GalleryText> kGalleryTexts = {
    {"F", "F"},
    {"sample", "Ag 12"},
    {"pangram", "Quick Fox 123"},
};

namespace {

// Field cells start from an empty field and end with its surface, textured by a projection.
const char* const kFieldStart = "fieldClear(0)";
const char* const kFieldEnd = "fieldSurface(0, 0, 0); projectUV(0, 0)";

// A texture cell's source holds just the parameters; textureYaml adds the operation, taken from
// the row, and the target. The after list holds complete layers that run behind it and do not
// appear in the default label.
Cell tex(const std::string& source, const std::string& after = "", const std::string& label = "") {
  Cell c;
  c.source = source;
  c.after = after;
  c.label = label;
  return c;
}

// Unlike a texture cell, a mesh cell has a source of complete operations. The setup runs before it
// and stays out of the label, so the label shows just what is demonstrated. The environment cells
// use this helper too, merely to carry a source and a label.
Cell mesh(const std::string& source, const std::string& setup = "", bool smooth = false,
          const std::string& label = "") {
  Cell c;
  c.source = source;
  c.setup = setup;
  c.smooth = smooth;
  c.label = label;
  return c;
}

Cell base(const std::string& source, bool smooth = false) { return mesh(source, kBaseMesh, smooth); }

// These cells vary fieldSurface itself, so it is part of ops and after adds just the projection;
// kFieldEnd would run a second surface step.
Cell surfaceCell(const std::string& ops) {
  Cell c = mesh(ops, "fieldClear(0); fieldBlob(-5, -5, -5, 250)", true);
  c.after = "projectUV(0, 0)";
  return c;
}

// Spheres stamped around a torus's vertices: sharp-edged cells for the blur to smooth.
Cell stampCell(const std::string& ops) {
  // The torus in work mesh 1 is a stencil: once its vertices are stamped, clearMesh(1) takes it
  // away so that it does not show beside the surface.
  Cell c = mesh(ops, "fieldClear(0); torus(1, 12, 6, 1.2, 0.4); fieldStampSpheres(1, 3); clearMesh(1)", true);
  c.after = kFieldEnd;
  return c;
}

// The ops run between clearing and surface, so their result has to be in the field. A helper mesh
// they build has to be cleared by them too, as the fieldStampSpheres cells do.
Cell fieldCell(const std::string& ops, const std::string& label = "") {
  Cell c = mesh(ops, kFieldStart, true, label);
  c.after = kFieldEnd;
  return c;
}

// The inputs every texture cell starts from, shown as the first row.
Row inputsRow() {
  // Uses mix as a plain viewer: weight1 at 1 with weight2 left at 0 gives work texture 0 itself,
  // and source: 1 with weight2 at 1 and weight1 at 0 gives work texture 1. The first argument is
  // written into the YAML, so it has to stay a real operation.
  return Row("mix", "every cell starts from these",
             {tex("weight1: 1", "", "work texture 0: the input"),
              tex("source: 1, weight2: 1", "", "work texture 1: the second input (source: 1)")},
             "inputs");
}

// A text layer leaves the picture upside down, and scaleY: -1 turns it back. That pass also puts
// the centre on the corner, as the rotateScale caption says, so a second one with neutral scales
// brings the centre back. kTextureInputLayers uses the same pair for its F.
const char* const kTurnBack =
    "{op: rotateScale, target: 0, angle: 0, scaleX: 1, scaleY: -1}; "
    "{op: rotateScale, target: 0, angle: 0, scaleX: 1, scaleY: 1}";

// Rows follow the numbering of the operations in the sheet titles. In texture and font rows the
// first string is the operation written into the YAML; in mesh rows it is not written at all,
// since those cells spell out their own operations. The order of cells fixes their numbers, so
// inserting one renames all that follow on that sheet.
std::vector<Sheet> makeSheets() {
  std::vector<Sheet> all;

  // After the inputs row, every row opens with an empty cell, which runs the operation with its
  // defaults, and then varies a few parameters. Units differ by operation: directionalBlur takes
  // radians, so 1.57 is a quarter turn, while twirl on the next sheet takes degrees.
  all.push_back(Sheet{"texture-ops-1.png", "Texture operations 0-13 (size 7, shown at 96 pixels)",
                 SheetKind::Textures,
                 {
                     inputsRow(),
                     {"cellular", "cellular noise: distance to the nearest of up to 24 points",
                      {tex(""), tex("points: 12, seed: 0.3, scale: 2.5"),
                       tex("points: 12, seed: 0.3, scale: 2.5, chebyshev: 1"),
                       tex("points: 12, seed: 0.3, scale: 1, cells: 1")}},
                     {"noise", "tileable value noise, octaves 1 .. octaves-1",
                      {tex(""), tex("octaves: 3"), tex("octaves: 6"), tex("seed: 0.5, octaves: 10")}},
                     {"mix", "t1 x weight1 + source x weight2",
                      {tex(""), tex("source: 1, weight1: 0.5, weight2: 0.5"), tex("source: 1, weight1: 1, weight2: -0.6")}},
                     {"spiralBlur", "64 samples along a spiral", {tex(""), tex("amount: 2"), tex("amount: 8")}},
                     {"directionalBlur", "64 samples along a line; angle in radians",
                      {tex(""), tex("length: 20, angle: 0"), tex("length: 60, angle: 1.57")}},
                     {"normalMap", "red channel as height -> normal colours",
                      {tex(""), tex("bias: 1, strength: 1, blue: 1, step: 1"), tex("bias: 1, strength: 4, blue: 1, step: 3")}},
                     {"sineGrid", "sin(s freqX pi) x amplitude x sin(t freqY pi)",
                      {tex(""), tex("freqX: 4, freqY: 4, amplitude: 1"), tex("freqX: 16, freqY: 2, amplitude: 0.5")}},
                     {"dots", "sparse random dots", {tex(""), tex("seed: 0.5")}},
                     {"rotateScale", "samples around the corner: the centre lands on the corner",
                      {tex(""), tex("angle: 0, scaleX: 1, scaleY: 1"), tex("angle: 45, scaleX: 1, scaleY: 1"),
                       tex("angle: 0, scaleX: 2, scaleY: -1")}},
                     {"displace", "source sampled at t1's red/green offsets",
                      {tex(""), tex("source: 1, amountX: 0.1, amountY: 0.1"), tex("source: 1, amountX: 0.5, amountY: 0")}},
                     {"radialGradient", "1 - distance from (x, y) x scale",
                      {tex(""), tex("x: 0.5, y: 0.5, scale: 2"), tex("x: 0.5, y: 0.5, scale: 1.5, hard: 1"),
                       tex("x: 0.2, y: 0.8, scale: 1")}},
                     {"squareGradient", "1 - the larger axis distance from (x, y) x scale",
                      {tex(""), tex("x: 0.5, y: 0.5, scale: 2"), tex("x: 0.5, y: 0.5, scale: 1.5, hard: 1")}},
                     {"fractal", "escape-time fractal, 16 rounds",
                      {tex(""), tex("cx: -0.8, cy: 0.156, bound: 4, mulY: 2, mulX: 1, zoom: 3"),
                       tex("cx: 0.285, cy: 0.01, bound: 4, mulY: 2, mulX: 1, zoom: 2.5"),
                       tex("cx: -0.4, cy: 0.6, bound: 4, mulY: 2, mulX: 1, zoom: 1.2")}},
                     {"colourFold", "(t1 + offset) x gain, folded 16 times",
                      {tex(""), tex("gain: 2"), tex("offset: 0, gain: 3, fold: 1"), tex("offset: 0.2, gain: 5, fold: 2")}},
                 },
                 kTextureInputLayers});

  // The text row has no empty cell because a height of 0 is refused. Heights are in 512ths of the
  // texture: 120 at 128 pixels is 30 pixels, 300 is 75. Text goes over what the framebuffer still
  // holds, here the last layer of kTextureInputLayers; that one writes work texture 1, so
  // reordering those layers would make the caption wrong.
  all.push_back(Sheet{"texture-ops-2.png", "Texture operations 14-26 (size 7, shown at 96 pixels)",
                 SheetKind::Textures,
                 {
                     inputsRow(),
                     {"relief", "embossed t1 over source",
                      {tex(""), tex("source: 1, length: 20, angle: 0.8"), tex("source: 1, length: 60, angle: 2.4")}},
                     {"difference", "abs(t1 - source) x source number",
                      {tex(""), tex("source: 1"), tex("source: 2")}},
                     {"product", "abs(t1 x source) x gain", {tex(""), tex("source: 1, gain: 1"), tex("source: 1, gain: 3")}},
                     {"band", "keeps pixels whose brightness lies between low and high",
                      {tex(""), tex("low: 0.2, high: 0.6"), tex("low: 0.5, high: 1.5")}},
                     {"quotient", "abs(t1 / source) x gain", {tex(""), tex("source: 1, gain: 0.25"), tex("source: 1, gain: 1")}},
                     {"jitter", "t1 sampled at random offsets",
                      {tex(""), tex("amountX: 0.05, amountY: 0.05"), tex("amountX: 0.3, amountY: 0, seed: 1")}},
                     {"colour", "flat colour, alpha 1", {tex(""), tex("r: 1, g: 0.5, b: 0"), tex("r: 0.2, g: 0.4, b: 1")}},
                     {"gains", "t1 x (r, g, b)", {tex(""), tex("r: 1.5, g: 1, b: 0.5"), tex("r: 0, g: 1, b: 1")}},
                     {"twirl", "turns t1 around (x, y) within radius; angle in degrees",
                      {tex(""), tex("angle: 90, radius: 0.4, x: 0.5, y: 0.5"), tex("angle: 720, radius: 0.5, x: 0.5, y: 0.5")}},
                     {"rectCopy", "source moved by (dx, dy) inside a rectangle; white outside",
                      {tex(""), tex("source: 1, x: 0.25, y: 0.25, w: 0.5, h: 0.5"),
                       tex("source: 0, x: 0, y: 0, w: 0.5, h: 1, dx: 0.5")}},
                     {"invert", "1 - t1, alpha included", {tex("")}},
                     {"sineWarp", "t1 sampled along sine waves",
                      {tex(""), tex("freqX: 2, freqY: 2, ampX: 0.05, ampY: 0.05"), tex("freqX: 8, freqY: 1, ampX: 0.02, ampY: 0.2")}},
                     {"text",
                      "draws a text over the last layer's picture (here work texture 1), then turns the whole image "
                      "upside down; height 0 is refused",
                      {tex("height: 120, font: arial, text: sample, x: -0.7, y: -0.2"),
                       tex("height: 120, font: arial, text: sample, x: -0.7, y: -0.2", kTurnBack,
                           "the same, then two rotateScale layers"),
                       tex("height: 300, font: times, text: F, x: -0.3, y: -0.3")}},
                 },
                 kTextureInputLayers});

  // The Fonts kind makes these textures 256 pixels wide, so height 60 gives 256 x 60 / 512 = 30
  // pixels.
  Sheet fonts("texture-fonts.png", "Text layer fonts (height 60, turned back by two rotateScale layers)",
              SheetKind::Fonts, {}, kFontInputLayers);
  // The same sixteen faces in the same order as kFontFaces, so cell n shows face n.
  const char* const fontNames[] = {"arial",  "comic",  "courier",  "fixedsys", "impact", "lucidaConsole",
                                   "sansSerif", "script", "symbol", "system", "tahoma", "terminal",
                                   "times",  "verdana", "webdings", "wingdings"};
  Row fontRow("text", "one cell a font: the face asked for -> the face drawn", {});
  for (const char* f : fontNames) {
    // These are the three faces without a fallback in kFontFaces. They alone get charset: 1, as
    // the pangram's codes stand for symbols in them and not for Latin letters.
    const bool symbol = std::string(f) == "symbol" || std::string(f) == "webdings" || std::string(f) == "wingdings";
    fontRow.cells.push_back(tex(std::string("height: 60, font: ") + f + ", text: pangram, x: -0.92, y: -0.1" +
                                    (symbol ? ", charset: 1" : ""),
                                kTurnBack, f));
  }
  // The row is copied into the sheet, and the sheet into the list, so each has to be complete
  // before its copy is made.
  fonts.rows.push_back(fontRow);
  all.push_back(fonts);

  // sheetYaml writes none of these cells: the show is fixed, and the strings face 0 to face 5 and
  // scene just tell which picture a cell stands for. Face n is rt(4 + n), so face 1 is rt5, the
  // picture the ring is sphere-mapped with.
  all.push_back(Sheet{"scene-environment.png", "Environment capture (scene clip mode: environment) and the environment object",
                 SheetKind::Environment,
                 {
                     {"mode: environment",
                      "a scene clip in this mode renders its scene from the view's camera into rt4-rt9; here the "
                      "scene \"room\": four blocks and a floor",
                      {mesh("face 0", "", false, "rt4: toward -X"), mesh("face 1", "", false, "rt5: ahead, -Z"),
                       mesh("face 2", "", false, "rt6: toward +X"), mesh("face 3", "", false, "rt7: down, -Y"),
                       mesh("face 4", "", false, "rt8: up, +Y"), mesh("face 5", "", false, "rt9: behind, +Z")}},
                     {"kind: environment",
                      "an object of this kind is a sphere showing rt4-rt9 around the viewer (scale 60); the ring "
                      "is sphere-mapped with rt5",
                      {mesh("scene", "", false, "scene chrome, view turn")}},
                 }});

  // Limits of 9 in defineBox leave an axis open, as the shapes are far smaller: -9, 9, 0.3, 9, -9,
  // 9 picks what has y above 0.3. The weld row needs the octahedron's unshared corners, 8 x 3 = 24
  // vertices at six places. Its first cell carries a label because an empty source would be called
  // the base mesh.
  all.push_back(Sheet{"mesh-ops-1.png", "Mesh operations 0-15 (base: box(0, 1.4, 1.8, 1.4), subdivided twice)",
                 SheetKind::Meshes,
                 {
                     {"plane", "a rectangle in y = 0", {mesh("plane(0, 3, 2)"), mesh("plane(0, 1, 3)")}},
                     {"box", "a box around the origin", {mesh("box(0, 2, 2, 2)"), mesh("box(0, 3, 1, 1.5)")}},
                     {"cylinder", "capped, along y", {mesh("cylinder(0, 2, 1, 1, 16)"), mesh("cylinder(0, 2.5, 1, 0.5, 6)")}},
                     {"cone", "base at y = 0, apex at height", {mesh("cone(0, 2, 1, 16)"), mesh("cone(0, 2, 1.2, 4)")}},
                     {"sphere", "latitude-longitude ellipsoid",
                      {mesh("sphere(0, 1.3, 1.3, 1.3, 24, 12)", "", true), mesh("sphere(0, 1.6, 0.8, 1.1, 8, 4)")}},
                     {"torus", "around the y axis",
                      {mesh("torus(0, 32, 16, 1.3, 0.45)", "", true), mesh("torus(0, 6, 4, 1.2, 0.5)")}},
                     {"rotate", "turns selected vertices about an axis (degrees)",
                      {base("rotate(0, 0, 1, 0, 30)"), base("defineBox(0, -9, 9, 0, 9, -9, 9); rotate(0, 0, 1, 0, 45)")}},
                     {"translate", "moves selected vertices",
                      {base("translate(0, 0.6, 0, 0)"), base("defineBox(0, -9, 9, 0.3, 9, -9, 9); translate(0, 0, 0.7, 0)")}},
                     {"scale", "scales selected vertices about the origin",
                      {base("scale(0, 1.5, 0.6, 1)"), base("defineBox(0, -9, 9, 0.3, 9, -9, 9); scale(0, 0.4, 1, 0.4)")}},
                     {"subdivide", "every face into four (flat, then smooth + relax)",
                      {mesh("subdivide(0)", "box(0, 2, 2, 2)"), mesh("subdivide(0); subdivide(0); relax(0, 100)", "box(0, 2, 2, 2)", true)}},
                     {"relax", "pulls vertices toward their faces' centres (percent)",
                      {base("relax(0, 50)", true), base("relax(0, 100); relax(0, 100); relax(0, 100)", true)}},
                     {"weld", "later faces reuse earlier vertices at the same place (smooth shading shows it; cells load input mesh 0 first)",
                      {mesh("", "loadInputMesh(0, 0)", true, "an octahedron of unshared corners, no weld"),
                       mesh("weld(0, 0)", "loadInputMesh(0, 0)", true),
                       mesh("weld(0, 0); subdivide(0); subdivide(0); relax(0, 100)", "loadInputMesh(0, 0)", true)}},
                     {"flipFaces", "reverses the winding: the light falls on the back", {base(""), base("flipFaces(0)")}},
                     {"jitter", "random displacement of selected vertices",
                      {base("jitter(0, 0, 0.3, 1)"), base("jitter(0, 1, 0.5, 1)"), base("jitter(0, 2, 0.4, 2)")}},
                     {"defineBox", "stores box N and selects it; later operations touch only what lies inside",
                      {base("defineBox(0, 0, 9, -9, 9, -9, 9); scale(0, 1.6, 1, 1)"),
                       base("defineBox(1, -9, 9, -9, -0.2, -9, 9); scale(0, 1.4, 1, 1.4)")}},
                     {"selectBox", "makes a stored box active again; -1 selects everything",
                      {base("defineBox(2, -9, 9, 0.3, 9, -9, 9); selectBox(-1); translate(0, 0, 0.7, 0)"),
                       base("defineBox(2, -9, 9, 0.3, 9, -9, 9); selectBox(-1); selectBox(2); translate(0, 0, 0.7, 0)")}},
                 }});

  // The mirrorCopy cells share one tilted cone so that they can be compared; axis 3 is no mirror
  // axis, so that cell shifts its copy by -1.2. In repeatCopies, 11 steps of 30 degrees reach 330,
  // one step short of the start. scatterCopies needs its source in mesh 1 and its points in mesh 2
  // beforehand, so the setup builds both.
  all.push_back(Sheet{"mesh-ops-2.png", "Mesh operations 16-29 (base as on sheet 1; the texture shows the UVs)",
                 SheetKind::Meshes,
                 {
                     {"loadInputMesh", "appends input mesh N (an OBJ named under inputs)",
                      {mesh("loadInputMesh(0, 0)"), mesh("loadInputMesh(0, 0); loadInputMesh(1, 0); translate(1, 1.5, 0, 0)")}},
                     {"projectUV", "texture coordinates from positions, mode 0-3",
                      {base("projectUV(0, 0)"), base("projectUV(0, 1)"), base("projectUV(0, 2)"), base("projectUV(0, 3)")}},
                     {"deleteInBox", "deletes faces with a corner inside the active box",
                      {mesh("defineBox(0, -9, 9, -9, 0, -9, 9); deleteInBox(0)", "sphere(0, 1.3, 1.3, 1.3, 24, 12)", true),
                       base("defineBox(0, 0, 9, 0, 9, 0, 9); deleteInBox(0)")}},
                     {"mirrorCopy", "appends a mirrored copy (axis 0-2) or a shifted one (other axis)",
                      {mesh("mirrorCopy(0, 0, 0, 0, 0)", "cone(0, 1.6, 0.7, 12); rotate(0, 0, 0, 1, -60); translate(0, 0.4, -0.5, 0)"),
                       mesh("mirrorCopy(0, 1, 0, 0, 0)", "cone(0, 1.6, 0.7, 12); rotate(0, 0, 0, 1, -60); translate(0, 0.4, -0.5, 0)"),
                       mesh("mirrorCopy(0, 3, -1.2, 0, 0)", "cone(0, 1.6, 0.7, 12); rotate(0, 0, 0, 1, -60); translate(0, 0.4, -0.5, 0)")}},
                     {"tagFaces", "no effect on the model", {base("tagFaces(0, 1, 1)")}},
                     {"scaleUV", "multiplies texture coordinates", {base("scaleUV(0, 2, 2)"), base("scaleUV(0, 4, 1)")}},
                     {"offsetUV", "adds to texture coordinates", {base("offsetUV(0, 0.5, 0)"), base("offsetUV(0, 0.25, 0.25)")}},
                     {"repeatCopies", "count copies, each step moved, grown and turned further",
                      {mesh("repeatCopies(0, 11, 0, 0, 0, 1, 1, 1, 0, 30, 0, 0)", "box(0, 0.4, 0.4, 0.4); translate(0, 1.3, 0, 0)"),
                       mesh("repeatCopies(0, 8, 0, 0.3, 0, 0.9, 0.9, 0.9, 0, 40, 0, 1)", "box(0, 0.6, 0.3, 0.6); translate(0, 1, -1.2, 0)"),
                       mesh("repeatCopies(0, 3, 0, 0.9, 0, 1, 1, 1, 0, 0, 0, 0)", "box(0, 1.5, 0.5, 1.5); translate(0, 0, -1.4, 0)")}},
                     {"extrudeFaces", "grows faces out in steps, with growth and twist (third: mode 3 on the base's faces inside a thin box around y = 0)",
                      {mesh("extrudeFaces(0, 1, 0, 3, 0, 0, 0, 0, 1, 1, 1, 0.25)", "box(0, 1.2, 1.2, 1.2)"),
                       mesh("extrudeFaces(0, 1, 0, 4, 1, 0, 15, 0, 0.9, 0.9, 0.9, 0.25)", "box(0, 1.2, 1.2, 1.2)"),
                       mesh("extrudeFaces(0, 3, 2, 5, 3, 11, 11, 11, 1, 1, 1, 0.6)",
                            std::string(kBaseMesh) + "; defineBox(0, -9, 9, -0.2, 0.2, -9, 9)")}},
                     {"sineWarp", "sine-cosine displacement; frequency 0.1 = 10 degrees a unit",
                      {base("sineWarp(0, 0.5, 0.5, 0.5, 1, 1, 1, 0)", true), base("sineWarp(0, 1, 0, 1, 3, 3, 3, 0)", true)}},
                     {"scatterCopies", "a copy of the source at every vertex of the point mesh but its last",
                      {mesh("scatterCopies(1, 2, 0, 1, 0)", "box(1, 0.25, 0.25, 0.25); sphere(2, 1.3, 1.3, 1.3, 8, 5)"),
                       mesh("scatterCopies(1, 2, 0, 0, 0)", "cone(1, 0.4, 0.15, 6); torus(2, 12, 4, 1.2, 0.4)")}},
                     {"clearMesh", "empties a work mesh",
                      {mesh("box(1, 0.8, 0.8, 0.8); translate(1, 0, 1.4, 0)", "sphere(0, 1, 1, 1, 16, 8)", true, "sphere in 0, box in 1"),
                       mesh("box(1, 0.8, 0.8, 0.8); translate(1, 0, 1.4, 0); clearMesh(1)", "sphere(0, 1, 1, 1, 16, 8)", true)}},
                     {"copyMesh", "replaces the target by a copy of the source",
                      {mesh("copyMesh(0, 1); translate(1, 1.6, 0, 0)", "cone(0, 1.5, 0.7, 12); translate(0, -0.8, -0.7, 0)"),
                       mesh("copyMesh(0, 1); scale(1, 0.5, -1, 0.5); translate(1, 0, 0.6, 0)", "cone(0, 1.5, 0.7, 12); translate(0, 0, -0.7, 0)")}},
                 }});

  // By the captions, a blob of 150 exceeds the surface limit of 128 while distance^2 is below 150
  // x 100 / 128 = 117, out to about 10.8 cells; fieldAdd(40) widens that to about 13 and
  // fieldAdd(-60) narrows it to about 8.9. The fieldClear cell comes out blank: its blob is zeroed
  // again, and 0 is not above 128.
  all.push_back(Sheet{"mesh-ops-3.png", "Voxel field operations 32-40 (fieldClear first, fieldSurface last)",
                 SheetKind::Meshes,
                 {
                     {"fieldClear", "zeroes the field", {fieldCell("fieldBlob(-5, -5, -5, 150); fieldClear(0)")}},
                     {"fieldBlob", "adds strength / distance^2 x 100 around (x, y, z) + 25",
                      {fieldCell("fieldBlob(-5, -5, -5, 150)"), fieldCell("fieldBlob(-13, -5, -5, 90); fieldBlob(3, -5, -5, 90)")}},
                     {"fieldAdd", "adds a constant to every cell",
                      {fieldCell("fieldBlob(-5, -5, -5, 150); fieldAdd(40)"), fieldCell("fieldBlob(-5, -5, -5, 150); fieldAdd(-60)")}},
                     {"fieldBlur", "averages each cell's six neighbours, in place",
                      {stampCell("fieldBlur(0)"), stampCell("fieldBlur(2)"), stampCell("fieldBlur(5)")}},
                     {"fieldFractal", "an escape-time fractal through the field",
                      {fieldCell("fieldFractal(0, 0, 8, 0, 0, 0.1, 0)"), fieldCell("fieldFractal(0, 0, 6, 0, 0, 0.1, 200)"),
                       fieldCell("fieldFractal(0, 0, 6, 12, 12, 0.1, 0)")}},
                     {"fieldSurface", "blocky surface of the cells above 128, inside margins",
                      {surfaceCell("fieldSurface(0, 0, 0)"), surfaceCell("fieldSurface(19, 0, 0)"),
                       surfaceCell("fieldSurface(0, 19, 0)")}},
                     {"fieldRandomBlobs", "count blobs at seeded places",
                      {fieldCell("fieldRandomBlobs(5, 1, 25, 0, 0)"), fieldCell("fieldRandomBlobs(12, 2, 8, 1, 0)"),
                       fieldCell("fieldRandomBlobs(12, 2, 8, 1, 20)")}},
                     {"fieldStampSpheres", "fills a sphere of radius (cells) around each vertex of a mesh",
                      {fieldCell("torus(1, 12, 6, 1.2, 0.4); fieldStampSpheres(1, 2); clearMesh(1)"),
                       fieldCell("torus(1, 12, 6, 1.2, 0.4); fieldStampSpheres(1, 4); clearMesh(1)")}},
                 }});
  return all;
}

}  // namespace

// Cuts at semicolons outside brackets, then trims the pieces and drops blank ones: "a(1; 2); ; b "
// gives "a(1; 2)" and "b".
std::vector<std::string> splitList(const std::string& text) {
  std::vector<std::string> items;
  std::string item;
  // One count serves all three kinds of bracket. While it is off 0, below it included, semicolons
  // do not split, so an unbalanced bracket joins the items after it.
  int depth = 0;
  for (char ch : text) {
    if (ch == '(' || ch == '{' || ch == '[') ++depth;
    if (ch == ')' || ch == '}' || ch == ']') --depth;
    if (ch == ';' && depth == 0) {
      items.push_back(item);
      item.clear();
      continue;
    }
    item += ch;
  }
  // The last item has no semicolon behind it. For empty text this adds an empty string, which the
  // trimming drops, so the result is an empty list.
  items.push_back(item);
  std::vector<std::string> trimmed;
  for (std::string& s : items) {
    const size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    if (a != std::string::npos) trimmed.push_back(s.substr(a, b - a + 1));
  }
  return trimmed;
}

const std::vector<Sheet>& sheets() {
  // Built on the first call and kept until the program ends, so references to sheets, rows and
  // cells stay good.
  static const std::vector<Sheet> all = makeSheets();
  return all;
}

// Writes one list item, to stand below a textures: line. Layers run top to bottom: the sheet's
// input, the operation shown, then the cell's after layers. The generator returns the work texture
// written last, so after layers have to end on the one to be shown.
std::string textureYaml(const std::string& name, int sizeExponent, const Sheet& sheet, const Row& row,
                        const Cell& cell) {
  std::ostringstream o;
  o << "  - name: " << name << "\n    size: " << sizeExponent << "\n    layers:\n";
  for (const std::string& l : splitList(sheet.input)) o << "      - " << l << "\n";
  // The target is fixed at 0, so t1 in the captions is work texture 0. The comma goes with the
  // source: an empty one gives {op: noise, target: 0}, without a stray comma.
  o << "      - {op: " << row.op << ", target: 0" << (cell.source.empty() ? "" : ", " + cell.source) << "}\n";
  for (const std::string& l : splitList(cell.after)) o << "      - " << l << "\n";
  return o.str();
}

std::string modelYaml(const std::string& name, const Cell& cell) {
  std::ostringstream o;
  o << "  - name: " << name << "\n    colour: [1, 1, 1, 1]\n    shading: " << (cell.smooth ? "smooth" : "flat")
    << "\n    inputs: {0: input.obj}\n    ops:\n";
  // Setup comes first so that the shown operations find their mesh or field, and after comes last
  // because it makes the surface or projects texture coordinates. No quotes are needed here:
  // outside bracketed YAML lists commas are plain characters.
  for (const std::string& op : splitList(cell.setup)) o << "      - " << op << "\n";
  for (const std::string& op : splitList(cell.source)) o << "      - " << op << "\n";
  for (const std::string& op : splitList(cell.after)) o << "      - " << op << "\n";
  return o.str();
}

// Font textures are 2^8 = 256 pixels, the others 2^7 = 128; the font sheet's 30-pixel letters
// would be 15 pixels at the smaller size.
int textureExponent(SheetKind kind) { return kind == SheetKind::Fonts ? 8 : 7; }

std::string sheetYaml(const Sheet& sheet) {
  std::ostringstream yaml;
  yaml << "texts:\n";
  // The text is put between double quotes without escaping, so an entry must not contain a double
  // quote or a backslash.
  for (const GalleryText& t : kGalleryTexts) yaml << "  - {name: " << t.name << ", text: \"" << t.text << "\"}\n";
  // Has to return before the textures: line below, since the fixed show has its own and a YAML
  // mapping must not repeat a key.
  if (sheet.kind == SheetKind::Environment) return yaml.str() + kEnvironmentShowYaml;
  yaml << "textures:\n";
  const int exponent = textureExponent(sheet.kind);
  // Counts across rows, not within one, which keeps the names unique. On the first sheet the
  // inputs row takes c0 and c1, so the first cellular cell is c2.
  int cell = 0;
  if (sheet.kind != SheetKind::Meshes) {
    for (const Row& row : sheet.rows)
      for (const Cell& c : row.cells) yaml << textureYaml("c" + std::to_string(cell++), exponent, sheet, row, c);
    return yaml.str();
  }
  yaml << "  - name: meshTexture\n    size: " << exponent << "\n    layers:\n";
  for (const std::string& layer : splitList(kMeshTextureLayers)) yaml << "      - " << layer << "\n";
  yaml << "models:\n";
  for (const Row& row : sheet.rows)
    for (const Cell& c : row.cells) yaml << modelYaml("m" + std::to_string(cell++), c);
  return yaml.str();
}

// A label given in the cell wins; otherwise the source is shown. Setup and after never appear, so
// a cell whose point lies in them needs a label of its own.
std::string cellLabel(const Row& row, const Cell& cell, SheetKind kind) {
  if (!cell.label.empty()) return cell.label;
  if (kind == SheetKind::Meshes) {
    std::string label;
    // Splitting and joining again evens out the spacing and drops blank items, so a source of
    // blanks also ends up as the base mesh.
    for (const std::string& op : splitList(cell.source)) label += (label.empty() ? "" : "; ") + op;
    return label.empty() ? "the base mesh" : label;
  }
  return cell.source.empty() ? "defaults (all 0)" : cell.source;
}

}  // namespace gallery
