/*
 * Holds the vocabulary that ties names in source text to the numbers in compiled words, in both
 * directions. Operations and clip types are found by name or by code, tracks by their position in
 * a name list, and plain enumerations through nameOf and valueOf. Each lookup is a linear search
 * that returns the first match, so names and codes must stay unique within a table. The tables are
 * constant, and a failed lookup is reported through the return value, not an exception. floatText
 * turns a float into text that reads back as the same value.
 */
#include "compiler/schema.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace showc {
namespace {
// A name's position is its track number: x is 0, rotX is 7 and shininess is 23. Inserting or
// reordering names renumbers the tracks behind them.
const char* const kObjectTrackNames[] = {"x", "y", "z", "r", "g", "b", "a", "rotX", "rotY", "rotZ",
                                         "scaleX", "scaleY", "scaleZ", "u0", "u1", "u2", "u3", "u4",
                                         "u5", "u6", "u7", "u8", "u9", "shininess"};
const char* const kLightTrackNames[] = {"x", "y", "z", "unused", "ambientR", "ambientG", "ambientB",
                                        "diffuseR", "diffuseG", "diffuseB"};
// Position counts here too, so the same name can have another number in another list: rotX is 3
// for a camera but 7 for an object.
const char* const kCameraTrackNames[] = {"x", "y", "z", "rotX", "rotY", "rotZ", "fov", "distance"};
const char* const kEmitterTrackNames[] = {"x", "y", "z", "accelX", "accelY", "accelZ", "size", "curveX",
                                          "curveY", "curveZ", "r", "g", "b", "a", "turbulence", "spin",
                                          "surface", "spreadX", "spreadY", "spreadZ", "speed", "model"};
const char* const kAttractorTrackNames[] = {"x", "y", "z", "radius"};

// The count is written by hand and must equal the length of the name list. Too large a count makes
// trackIndex read past the array; too small a count hides the last names.
const TrackSchema kObject{kObjectTrackNames, 24};
const TrackSchema kLight{kLightTrackNames, 10};
const TrackSchema kCamera{kCameraTrackNames, 8};
const TrackSchema kEmitter{kEmitterTrackNames, 22};
const TrackSchema kAttractor{kAttractorTrackNames, 4};
}  // namespace

// The accessors return references to constants that live as long as the program, so callers may
// keep them.
const TrackSchema& objectTracks() { return kObject; }
const TrackSchema& lightTracks() { return kLight; }
const TrackSchema& cameraTracks() { return kCamera; }
const TrackSchema& emitterTracks() { return kEmitter; }
const TrackSchema& attractorTracks() { return kAttractor; }

// Returns the position of the name within this schema, or -1 if it has none. The comparison is
// exact and case-sensitive, so "rotx" does not find rotX. With a std::string on one side, ==
// compares the text and not the pointers.
int trackIndex(const TrackSchema& schema, const std::string& name) {
  for (int i = 0; i < schema.count; ++i)
    if (name == schema.names[i]) return i;
  return -1;
}

// Parameter names stand in the order of the operands. Codes are not positions in the vector: 23,
// 30, 31 and 36 have no entry, so extrudeFaces, with code 24, sits at index 23. Look an operation
// up by its code instead of indexing.
const std::vector<MeshOpInfo>& meshOps() {
  // A static local is built on the first call and never changed afterwards, so pointers to its
  // entries stay valid until the program ends.
  static const std::vector<MeshOpInfo> ops = {
      {"plane", 0, {"mesh", "width", "depth"}},
      {"box", 1, {"mesh", "sizeX", "sizeY", "sizeZ"}},
      {"cylinder", 2, {"mesh", "height", "radiusX", "radiusZ", "segments"}},
      {"cone", 3, {"mesh", "height", "radius", "segments"}},
      {"sphere", 4, {"mesh", "radiusX", "radiusY", "radiusZ", "segments", "rings"}},
      {"torus", 5, {"mesh", "majorSegments", "minorSegments", "majorRadius", "minorRadius"}},
      {"rotate", 6, {"mesh", "axisX", "axisY", "axisZ", "angle"}},
      {"translate", 7, {"mesh", "dx", "dy", "dz"}},
      {"scale", 8, {"mesh", "sx", "sy", "sz"}},
      {"subdivide", 9, {"mesh"}},
      {"relax", 10, {"mesh", "percent"}},
      {"weld", 11, {"mesh", "tolerance"}},
      {"flipFaces", 12, {"mesh"}},
      {"jitter", 13, {"mesh", "mode", "amount", "seed"}},
      {"defineBox", 14, {"box", "xMin", "xMax", "yMin", "yMax", "zMin", "zMax"}},
      {"selectBox", 15, {"box"}},
      {"loadInputMesh", 16, {"mesh", "inputMesh"}},
      {"projectUV", 17, {"mesh", "mode"}},
      {"deleteInBox", 18, {"mesh"}},
      {"mirrorCopy", 19, {"mesh", "axis", "ox", "oy", "oz"}},
      {"tagFaces", 20, {"mesh", "mode", "value"}},
      {"scaleUV", 21, {"mesh", "su", "sv"}},
      {"repeatCopies", 22, {"mesh", "count", "tx", "ty", "tz", "sx", "sy", "sz", "rx", "ry", "rz", "mode"}},
      {"extrudeFaces", 24, {"mesh", "mode", "seed", "steps", "twist", "rx", "ry", "rz", "gx", "gy", "gz", "push"}},
      {"offsetUV", 25, {"mesh", "du", "dv"}},
      {"sineWarp", 26, {"mesh", "ampX", "ampY", "ampZ", "freqX", "freqY", "freqZ", "phase"}},
      {"scatterCopies", 27, {"sourceMesh", "pointMesh", "targetMesh", "clearSources", "weldTarget"}},
      {"clearMesh", 28, {"mesh"}},
      {"copyMesh", 29, {"sourceMesh", "targetMesh"}},
      {"fieldAdd", 32, {"amount"}},
      {"fieldBlur", 33, {"passes"}},
      {"fieldFractal", 34, {"a", "b", "c", "d", "e", "f", "g"}},
      {"fieldBlob", 35, {"x", "y", "z", "strength"}},
      {"fieldClear", 37, {"ignored"}},
      {"fieldSurface", 38, {"marginX", "marginY", "marginZ"}},
      {"fieldRandomBlobs", 39, {"count", "seed", "strength", "mode", "phase"}},
      {"fieldStampSpheres", 40, {"mesh", "radius"}},
  };
  return ops;
}

// Returns null for an unknown name. Names are unique only within one table: jitter is code 13 here
// but 19 among the texture operations.
const MeshOpInfo* meshOpByName(const std::string& name) {
  for (const MeshOpInfo& op : meshOps())
    if (name == op.name) return &op;
  return nullptr;
}
// Returns null for a code in one of the gaps, such as 23, as well as for one outside the range, so
// a caller decoding stored words has to test the result.
const MeshOpInfo* meshOpByCode(int code) {
  for (const MeshOpInfo& op : meshOps())
    if (op.code == code) return &op;
  return nullptr;
}

// p0 is the work texture the layer reads as t1 and overwrites; p1 is the unit of t2 and also v1;
// p2..p9 are v2..v9.
const std::vector<TexOpInfo>& texOps() {
  // In mix, p0 is target, p1 is source, and p2 and p3 are the two weights. noise has no source, so
  // its p1 carries the seed. The order of the names therefore decides which slot a value lands in.
  static const std::vector<TexOpInfo> ops = {
      {"cellular", 0, {"target", "points", "seed", "chebyshev", "scale", "cells"}},
      {"noise", 1, {"target", "seed", "octaves"}},
      {"mix", 2, {"target", "source", "weight1", "weight2"}},
      {"spiralBlur", 3, {"target", "amount"}},
      {"directionalBlur", 4, {"target", "length", "angle"}},
      {"normalMap", 5, {"target", "bias", "strength", "blue", "step"}},
      {"sineGrid", 6, {"target", "freqX", "freqY", "amplitude"}},
      {"dots", 7, {"target", "seed"}},
      {"rotateScale", 8, {"target", "angle", "scaleX", "scaleY"}},
      {"displace", 9, {"target", "source", "amountX", "amountY"}},
      {"radialGradient", 10, {"target", "x", "y", "scale", "hard"}},
      {"squareGradient", 11, {"target", "x", "y", "scale", "hard"}},
      {"fractal", 12, {"target", "cx", "cy", "ox", "oy", "bound", "mulY", "mulX", "zoom"}},
      {"colourFold", 13, {"target", "offset", "gain", "fold"}},
      {"relief", 14, {"target", "source", "length", "angle"}},
      {"difference", 15, {"target", "source"}},
      {"product", 16, {"target", "source", "gain"}},
      {"band", 17, {"target", "low", "high"}},
      {"quotient", 18, {"target", "source", "gain"}},
      {"jitter", 19, {"target", "amountX", "amountY", "seed"}},
      {"colour", 20, {"target", "r", "g", "b"}},
      {"gains", 21, {"target", "r", "g", "b"}},
      {"twirl", 22, {"target", "angle", "radius", "x", "y"}},
      {"rectCopy", 23, {"target", "source", "x", "y", "w", "h", "dx", "dy"}},
      {"invert", 24, {"target"}},
      {"sineWarp", 25, {"target", "freqX", "freqY", "ampX", "ampY"}},
      {"text", 26, {"target", "charset", "height", "font", "text", "x", "y"}},
  };
  return ops;
}

// Returns null for an unknown name; the pointer otherwise refers to the static table and must not
// be freed.
const TexOpInfo* texOpByName(const std::string& name) {
  for (const TexOpInfo& op : texOps())
    if (name == op.name) return &op;
  return nullptr;
}
// Codes here run from 0 to 26 without a gap, yet the search still compares the code field, so the
// order of the entries doesn't matter.
const TexOpInfo* texOpByCode(int code) {
  for (const TexOpInfo& op : texOps())
    if (op.code == code) return &op;
  return nullptr;
}

// Each parameter pairs a name with a number, in operand order. Some of these numbers agree with
// the enumerations below: blendSource has 4 and blendDest 1, which are srcAlpha and one in
// kBlendFactors, and the 2 of logicOp is copy in kLogicOps. Keep them in step when either side
// changes.
const std::vector<ClipTypeInfo>& clipTypes() {
  static const std::vector<ClipTypeInfo> types = {
      {"scene", 0, {{"scene", 0}, {"view", 0}, {"timeFrom", 0}, {"timeTo", 1}, {"fog", 0}, {"fogR", 0},
                    {"fogG", 0}, {"fogB", 0}, {"fogStart", 0}, {"fogEnd", 1}, {"target", -1}, {"mode", 0}}},
      {"none", 1, {}},
      {"quadEcho", 2, {{"spreadFrom", 0}, {"spreadTo", 0}, {"copies", 1}, {"brightnessFrom", 1}, {"brightnessTo", 1},
                       {"pattern", 0}, {"twistFrom", 0}, {"twistTo", 0}, {"alphaFrom", 1}, {"alphaTo", 1},
                       {"blendSource", 4}, {"blendDest", 1}, {"texture", 0}, {"target", -1}}},
      {"end", 3, {}},
      {"warpedPlanes", 4, {{"spreadFrom", 0}, {"spreadTo", 0}, {"copies", 1}, {"brightnessFrom", 1},
                           {"brightnessTo", 1}, {"warp", 0}, {"twistFrom", 0}, {"twistTo", 0}, {"alphaFrom", 1},
                           {"alphaTo", 1}, {"blendSource", 4}, {"blendDest", 1}, {"amplitudeFrom", 0},
                           {"amplitudeTo", 0}, {"texture", 0}, {"speed", 0}, {"grid", 4}, {"target", -1}}},
      {"clear", 5, {{"mode", 0}, {"r", 0}, {"g", 0}, {"b", 0}}},
      {"colourMask", 6, {{"r", 1}, {"g", 1}, {"b", 1}, {"a", 1}}},
      {"logicOp", 7, {{"op", 2}}},
      {"grab", 8, {{"target", 1}}},
  };
  return types;
}

// none and end are found like the others but have an empty parameter list, so an empty list is not
// a sign of an unknown type; only null is.
const ClipTypeInfo* clipTypeByName(const std::string& name) {
  for (const ClipTypeInfo& t : clipTypes())
    if (name == t.name) return &t;
  return nullptr;
}
const ClipTypeInfo* clipTypeByCode(int code) {
  for (const ClipTypeInfo& t : clipTypes())
    if (t.code == code) return &t;
  return nullptr;
}

// Entries have a name and typed parameters but no code. The letter gives the type independently of
// the parameter's name: the parameter s of normalDepth is tagged 'f', not 's'.
const std::vector<MaterialInfo>& materials() {
  static const std::vector<MaterialInfo> m = {
      {"bump", {{"t1", 's'}, {"t2", 's'}, {"t3", 's'}, {"v1", 'f'}, {"dist", 'f'}}},
      {"bumpNormal", {{"t1", 's'}, {"t2", 's'}, {"t3", 's'}, {"v1", 'f'}, {"dist", 'f'}}},
      {"refract", {{"t1", 's'}, {"t2", 's'}, {"v1", 'f'}}},
      {"refractRGB", {{"t1", 's'}, {"t2", 's'}, {"v1", 'f'}}},
      {"normalDepth", {{"s", 'f'}}},
      {"directionalBlur", {{"t1", 's'}, {"u", 'f'}, {"ang", 'f'}, {"limit", 'f'}}},
      {"spiralBlur", {{"t1", 's'}, {"v1", 'f'}}},
      {"spiralShade", {{"t1", 's'}, {"col", 's'}, {"time", 'f'}}},
      {"depthBlur", {{"col", 's'}, {"depth", 's'}, {"u", 'f'}, {"ang", 'f'}, {"limit", 'f'}, {"freq", 'f'}}},
      {"threshold", {{"value", 'f'}, {"t1", 's'}}},
      {"heightReflect", {{"t1", 's'}, {"t2", 's'}, {"r", 'f'}, {"m", 'f'}}},
      {"sineWarp", {{"t1", 's'}, {"r1", 'f'}, {"r2", 'f'}}},
      {"colourFold", {{"t1", 's'}, {"v1", 'f'}}},
      {"pixelate", {{"t1", 's'}, {"mode", 'i'}, {"v1", 'f'}, {"d", 'f'}}},
      {"invert", {{"t1", 's'}}},
      {"complexMap", {{"t1", 's'}, {"xx", 'f'}, {"yy", 'f'}, {"scale", 'f'}}},
  };
  return m;
}

// This and the tables below are globals filled at start-up, unlike the static locals above, so a
// static initialiser in another source file can't rely on them being ready.
const std::vector<NamedValue> kBlendFactors = {
    {"zero", 0}, {"one", 1}, {"dstColor", 2}, {"oneMinusDstColor", 3}, {"srcAlpha", 4},
    {"oneMinusSrcAlpha", 5}, {"dstAlpha", 6}, {"oneMinusDstAlpha", 7}, {"srcAlphaSaturate", 8},
    {"oneMinusSrcColor", 9}};
// Values are spelled out beside the names, so a font can be added anywhere in the list without
// changing the numbers of the others.
const std::vector<NamedValue> kFonts = {
    {"arial", 0}, {"comic", 1}, {"courier", 2}, {"fixedsys", 3}, {"impact", 4}, {"lucidaConsole", 5},
    {"sansSerif", 6}, {"script", 7}, {"symbol", 8}, {"system", 9}, {"tahoma", 10}, {"terminal", 11},
    {"times", 12}, {"verdana", 13}, {"webdings", 14}, {"wingdings", 15}};
// Negative values are real entries here, so -1 means environment and can't double as "not found".
const std::vector<NamedValue> kObjectKinds = {{"model", 0}, {"environment", -1}, {"backdrop", -2}};
const std::vector<NamedValue> kPassModes = {{"skip", 0}, {"draw", 1}, {"spheremap", 2}, {"texture", 3}};
const std::vector<NamedValue> kAttractorActions = {{"dim", 0}, {"shrink", 1}, {"push", 2}};
const std::vector<NamedValue> kEmitterModes = {{"sprites", 0}, {"objects", 1}};
// The clip stores the code minus GL_CLEAR minus one: and = 0 (set but not enabled), copy = 2, ...
const std::vector<NamedValue> kLogicOps = {
    {"clear", -1}, {"and", 0}, {"andReverse", 1}, {"copy", 2}, {"andInverted", 3}, {"noop", 4},
    {"xor", 5}, {"or", 6}, {"nor", 7}, {"equiv", 8}, {"invert", 9}, {"orReverse", 10},
    {"copyInverted", 11}, {"orInverted", 12}, {"nand", 13}, {"set", 14}};
const std::vector<NamedValue> kSceneTargets = {
    {"window", -2}, {"letterbox", -1}, {"corner", 0}, {"rt2", 1}, {"rt3", 2}};
// environment is 2 here but -1 in kObjectKinds, so a word has a meaning only together with its
// table.
const std::vector<NamedValue> kViewModes = {{"plain", 0}, {"dome", 1}, {"environment", 2}};
const std::vector<NamedValue> kClearModes = {{"all", 0}, {"colour", 1}, {"depth", 2}};
const std::vector<NamedValue> kTrackModes = {{"linear", 0}, {"eased", 1}, {"oscillating", 2}};

// Returns null when no entry has the value, which must be tested before a std::string is made from
// it.
const char* nameOf(const std::vector<NamedValue>& table, int value) {
  for (const NamedValue& v : table)
    if (v.value == value) return v.name;
  return nullptr;
}

std::string floatText(float f) {
  if (std::isnan(f)) return ".nan";
  if (std::isinf(f)) return f > 0 ? ".inf" : "-.inf";
  // Shortest float text is far shorter than 48 characters, so the call can't run out of room.
  // to_chars writes no terminating zero, hence the string is built up to r.ptr.
  char buf[48];
  const auto r = std::to_chars(buf, buf + sizeof buf, f);
  return std::string(buf, r.ptr);
}

// Success is a separate bool because tables such as kSceneTargets and kLogicOps contain -1 as a
// valid value. On failure *value is left as it was.
bool valueOf(const std::vector<NamedValue>& table, const std::string& name, int* value) {
  for (const NamedValue& v : table)
    if (name == v.name) {
      *value = v.value;
      return true;
    }
  return false;
}

}  // namespace showc
