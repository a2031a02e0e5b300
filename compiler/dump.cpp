// Dump: compiled words -> canonical source, and the names file that lets it read like the
// source. Every value is written so that compiling it again gives the same words: a field that
// equals what the compiler fills in when it is left out is left out, modes, flags and references
// are written by name, floats in their shortest text that reads back as the same float. Where a
// value cannot be written by name (a clip parameter outside what the named form accepts), that
// record is written raw (`p: [...]`), which compiles to the same words.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "base/input_file.h"
#include "compiler/output.h"
#include "compiler/schema.h"

namespace fs = std::filesystem;

namespace showc {
namespace {

// A text file of the compiled show, read whole through the regular-file check (a FIFO or a
// directory put in its place is refused, not waited on). Missing and optional: "".
std::string readShowText(const fs::path& path, bool optional) {
  // symlink_status looks at the link itself, so only a name that is truly absent gives ""; a link
  // whose target is gone still goes on to readRegular and its verdict.
  std::error_code ec;
  if (optional && !fs::exists(fs::symlink_status(path, ec))) return "";
  std::vector<unsigned char> bytes;
  std::string why;
  // A refusal for whatever reason, including a required file that cannot be read, becomes a
  // SourceError built from the path and the reason in why.
  if (!inputfile::readRegular(path.string().c_str(), size_t(64) << 20, bytes, &why))
    throw SourceError(path.string() + ": " + why);
  return std::string(bytes.begin(), bytes.end());
}
const char* const kModuleName = "kelvo[r]ama.xm";

// Copies the bits and converts nothing: the word 1065353216 (0x3F800000) becomes 1.0. Negative
// zero and the payload of a NaN stay in the word's pattern.
float wordFloat(int32_t w) {
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}

// Compares bits, not values: 0.0 and -0.0 differ, and a NaN equals itself. Leaving out a field
// rests on this, because == would drop a -0.0 whose word is not the default's word.
bool same(float a, float b) { return std::memcmp(&a, &b, 4) == 0; }

// 3.0 passes; 2.5, infinity and NaN fail. The bound of 1e9 keeps the casts to int and int32_t that
// follow this test in range, so test before casting.
bool integral(float v) { return std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e9f; }

// A name as a YAML scalar: plain when it can only read back as itself, else double-quoted.
std::string yamlText(const std::string& s) {
  // The first character has to be a letter or an underscore, so "2nd" and "-x" are quoted and
  // cannot be taken for a number or a list mark. An empty name is quoted too, as "".
  bool plain = !s.empty() && (std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_');
  for (char c : s) plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.');
  // Words that YAML readers may take for a boolean or null are compared in lower case, so "Yes"
  // and "NULL" are quoted as well, while "yesterday" stays plain.
  for (const char* word : {"true", "false", "yes", "no", "on", "off", "null", "y", "n"}) {
    std::string lower;
    for (char c : s) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    plain = plain && lower != word;
  }
  if (plain) return s;
  std::string q = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') q += std::string("\\") + c;
    else if (static_cast<unsigned char>(c) < 32) {
      // Eight bytes are enough: an escape such as \x0a is four characters and the terminator.
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02x", static_cast<unsigned char>(c));
      q += esc;
    } else q += c;
  }
  return q + "\"";
}

// Prints 3.0 as "3". The cast needs a finite value in range, which callers establish with
// integral() first.
std::string intText(float v) { return std::to_string(static_cast<long long>(v)); }

// A cursor over a word list. It holds a reference, so the vector has to outlive it. Words carry no
// type: a caller must ask for i() or f() in exactly the stream's order, since one read too many or
// too few shifts all that follows.
struct Reader {
  const std::vector<int32_t>& w;
  size_t at = 0;
  std::string file;
  int32_t i() {
    // The bound is tested before the read, so truncated input ends in a SourceError. Moving `at`
    // beyond the end by hand is therefore harmless until the next read, which throws here.
    if (at >= w.size()) throw SourceError(file + ":1: ends early at word " + std::to_string(at));
    return w[at++];
  }
  float f() { return wordFloat(i()); }
};

// One animated value: keys of (time, value) with a mode, a scale and a repeat. The initial values
// are replaced by readTrack, which sets each field from the stream.
struct Track {
  int32_t keyCount = 0, mode = 0, repeat = 1;
  float scale = 1.0f;
  std::vector<std::pair<float, float>> keys;
  // One key at 0.5, mode 0, scale 1, repeat 1: what a constant `x: 2.5` compiles to.
  bool constant() const {
    // keyCount is tested first because keys[0] does not exist in an empty track. Callers likewise
    // ask constant() before they touch keys[0].
    return keyCount == 1 && same(keys[0].first, 0.5f) && mode == 0 && same(scale, 1.0f) && repeat == 1;
  }
};

// Takes 4 words and then 2 for each key, so a constant track is 6 words long. The order is key
// count, mode, scale, repeat, then time and value by turns.
Track readTrack(Reader& r) {
  Track t;
  t.keyCount = r.i();
  t.mode = r.i();
  t.scale = r.f();
  t.repeat = r.i();
  // Checked before the loop so that a damaged count cannot drive it. Four words have been read by
  // now, hence at - 4 names the word that held the count.
  if (t.keyCount < 0 || t.keyCount > 64)
    throw SourceError(r.file + ":1: key count " + std::to_string(t.keyCount) + " at word " + std::to_string(r.at - 4));
  for (int k = 0; k < t.keyCount; ++k) {
    // The time is read into a local first. With both reads as arguments of one call their order
    // would be unspecified, and time and value could change places.
    const float time = r.f();
    t.keys.emplace_back(time, r.f());
  }
  return t;
}

// Unlike constant(), this takes the scale and repeat to expect, because defaults differ by field:
// emitter tracks expect repeat 0, and shininess expects scale 15. Key time 0.5 and mode 0 are
// expected in each case.
bool isDefault(const Track& t, float value, float scale, int32_t repeat) {
  return t.keyCount == 1 && same(t.keys[0].first, 0.5f) && t.mode == 0 && same(t.keys[0].second, value) &&
         same(t.scale, scale) && t.repeat == repeat;
}

// The track's value as source: `2.5`, `[[0, 0], [1, 10]]` or the full map.
std::string trackText(const Track& t) {
  if (t.constant()) return floatText(t.keys[0].second);
  // Two keys give [[0, 0], [1, 10]]; a track without keys gives [].
  std::string keys = "[";
  for (size_t k = 0; k < t.keys.size(); ++k)
    keys += (k ? ", [" : "[") + floatText(t.keys[k].first) + ", " + floatText(t.keys[k].second) + "]";
  keys += "]";
  // The bare list says nothing of mode, scale or repeat, so it serves only while these are 0, 1
  // and 1. With repeat 4 the same keys become {keys: [[0, 0], [1, 10]], repeat: 4}.
  if (t.mode == 0 && same(t.scale, 1.0f) && t.repeat == 1) return keys;
  const char* mode = nameOf(kTrackModes, t.mode);
  std::string s = "{keys: " + keys;
  if (t.mode != 0) s += ", mode: " + (mode ? std::string(mode) : std::to_string(t.mode));
  if (t.repeat != 1) s += ", repeat: " + std::to_string(t.repeat);
  if (!same(t.scale, 1.0f)) s += ", scale: " + floatText(t.scale);
  return s + "}";
}

// Writes nothing for a default track. The three def arguments have to agree with what the compiler
// fills in for that field; a wrong one would silently drop a track or change it on the way back.
void writeTrack(std::ostream& o, const std::string& indent, const std::string& name, const Track& t, float defValue,
                float defScale, int32_t defRepeat) {
  if (isDefault(t, defValue, defScale, defRepeat)) return;
  o << indent << name << ": " << trackText(t) << "\n";
}

// Turns one input-mesh block into a Wavefront OBJ file and leaves the reader just after it. The
// block is V and F, three floats a vertex, then nine words a face: three vertex indices and three
// u, v pairs.
void writeObj(const std::string& path, Reader& r) {
  std::ofstream o(path);
  const int32_t V = r.i(), F = r.i();
  if (V < 0 || F < 0 || V > 65536 || F > 32768) throw SourceError(r.file + ":1: input mesh of " + std::to_string(V) + " vertices, " +
                                                                  std::to_string(F) + " faces at word " + std::to_string(r.at));
  for (int32_t v = 0; v < V; ++v) {
    const float x = r.f(), y = r.f(), z = r.f();
    o << "v " << floatText(x) << " " << floatText(y) << " " << floatText(z) << "\n";
  }
  for (int32_t f = 0; f < F; ++f) {
    const int32_t a = r.i(), b = r.i(), c = r.i();
    // The indices are checked before the face is written, so the file never names a vertex it does
    // not have; valid ones are 0 to V - 1.
    for (const int32_t corner : {a, b, c})
      if (corner < 0 || corner >= V)
        throw SourceError(r.file + ":1: input mesh face " + std::to_string(f) + " names vertex " + std::to_string(corner) +
                          " of " + std::to_string(V) + " at word " + std::to_string(r.at));
    for (int k = 0; k < 3; ++k) {
      const float u = r.f(), v = r.f();
      o << "vt " << floatText(u) << " " << floatText(v) << "\n";
    }
    // OBJ counts from 1, hence the + 1 on each index. Each corner has its own vt line, so face f
    // uses coordinates 3f + 1 to 3f + 3: face 2 uses 7, 8 and 9.
    o << "f " << a + 1 << "/" << 3 * f + 1 << " " << b + 1 << "/" << 3 * f + 2 << " " << c + 1 << "/" << 3 * f + 3 << "\n";
  }
}

// A names list may be shorter than the table it describes, or empty when there is no names file.
// Both read as "", the same as an unnamed part.
std::string at(const std::vector<std::string>& names, size_t i) { return i < names.size() ? names[i] : ""; }

// Holds the state of one dump. The source text gathers in o while copied files and OBJ meshes go
// straight to dump/files. The steps build on each other: textures() and models() fill the name
// lists that scenes() refers to, and scenes() fills those the timeline needs. Each step appends to
// its list, so it runs once per Dumper.
struct Dumper {
  fs::path dir, dump;
  ShowNames names;
  std::ostringstream o;
  // Has one entry for each asset slot, never an empty one for a slot with a file stem: the given
  // name, or else the stem. Texture numbers in objects, emitters and clips index this list.
  std::vector<std::string> textureNames;   // by asset slot
  std::vector<std::string> modelNames;     // by model
  std::vector<std::string> sceneNames;     // by scene
  // Lets clipValue tell whether a clip's view number exists in its scene.
  std::vector<int> viewCounts;             // by scene

  std::string textureRef(int32_t t) const {
    // Negative numbers are render targets: -1 is rt1 and -3 is rt3. Widening to long long first
    // keeps the negation defined for the smallest int32_t.
    if (t < 0) return "rt" + std::to_string(-static_cast<long long>(t));
    if (static_cast<size_t>(t) < textureNames.size()) return yamlText(textureNames[static_cast<size_t>(t)]);
    return std::to_string(t);
  }
  std::string modelRef(int32_t m) const {
    if (m >= 0 && static_cast<size_t>(m) < modelNames.size()) return yamlText(modelNames[static_cast<size_t>(m)]);
    return std::to_string(m);
  }
  // A name of the list, or the number when the part has none.
  static std::string ref(const std::vector<std::string>& list, long long i) {
    // An empty entry falls back to the number as well, since an unnamed part can still be referred
    // to by its position.
    if (i >= 0 && static_cast<size_t>(i) < list.size() && !list[static_cast<size_t>(i)].empty())
      return yamlText(list[static_cast<size_t>(i)]);
    return std::to_string(i);
  }

  // ------------------------------------------------------------------------------------------
  // Texture descriptions

  // One layer in the named form when it compiles back to the same parameters, else raw.
  std::string layerText(const TexOpInfo* op, const std::vector<float>& p) const {
    // The fallback that lists each parameter by position, zeros included, so the number of
    // parameters survives.
    auto raw = [&] {
      std::string s = std::string("{op: ") + (op ? op->name : "?") + ", p: [";
      for (size_t k = 0; k < p.size(); ++k) s += (k ? ", " : "") + floatText(p[k]);
      return s + "]}";
    };
    // The named form fills parameters left out with 0 and drops trailing zeros (keeping one).
    if (!op || p.size() > op->params.size() || (p.size() > 1 && p.back() == 0.0f)) return raw();
    std::string s = std::string("{op: ") + op->name;
    // A text layer always says which text and font it draws; zeros past the end read as left out.
    std::vector<float> q = p;
    // Padding to five values brings font and text into the loop below even when the record stops
    // short of them. The loop reads op->params at the same positions, so the entry for code 26
    // needs at least five parameter names.
    if (op->code == 26) q.resize(std::max<size_t>(q.size(), 5), 0.0f);
    for (size_t k = 0; k < q.size(); ++k) {
      const std::string name = op->params[k];
      // Zeros in the middle are left out, as the named form puts them back: 3, 0, 2 writes the
      // first and third. The first parameter is kept even at zero so that the record does not
      // become empty. A -0.0 is not the same bits and is written.
      if (same(q[k], 0.0f) && k > 0 && !(op->code == 26 && (name == "font" || name == "text"))) continue;
      std::string v = floatText(q[k]);
      if (!std::isfinite(q[k])) return raw();
      if (op->code == 26 && name == "font") {
        if (!integral(q[k])) return raw();
        const char* font = nameOf(kFonts, static_cast<int>(q[k]));
        v = font ? font : intText(q[k]);
      } else if (op->code == 26 && name == "text") {
        if (!integral(q[k])) return raw();
        v = ref(names.texts, static_cast<long long>(q[k]));
      } else if (op->code == 0 && (name == "chebyshev" || name == "cells") && (q[k] < 0 || std::signbit(q[k]))) {
        // signbit also catches -0.0, which the comparison with 0 lets through.
        return raw();
      }
      s += ", " + name + ": " + v;
    }
    return s + "}";
  }

  // Writes a texture description at the given indent. The file holds one word that is skipped, the
  // size exponent, the layer count, and then for each layer a parameter count, an op code and the
  // parameters.
  void writeLayers(const std::string& path, const std::string& indent) {
    const std::vector<int32_t> words = readWords(path);
    Reader r{words, 0, path};
    r.i();
    const int32_t exponent = r.i(), layers = r.i();
    if (layers < 0 || layers > 80) throw SourceError(path + ":1: " + std::to_string(layers) + " layers");
    // Nine is the size left unsaid, so a description with exponent 9 has no size line.
    if (exponent != 9) o << indent << "size: " << exponent << "\n";
    o << indent << "layers:\n";
    // The count is one more than the records stored, so the loop starts at 1: a count of 4 reads
    // three records, and 0 or 1 reads none.
    for (int32_t l = 1; l < layers; ++l) {
      const int32_t c = r.i();
      // An empty slot is its count word alone. Reading an op code here would take the next slot's
      // count for it.
      if (c <= 0) continue;
      if (c > 60) throw SourceError(path + ":1: a layer of " + std::to_string(c) + " parameters");
      const TexOpInfo* op = texOpByCode(r.i());
      std::vector<float> p;
      for (int32_t k = 0; k < c; ++k) p.push_back(r.f());
      o << indent << "  - " << layerText(op, p) << "\n";
    }
  }

  // ------------------------------------------------------------------------------------------

  void header() {
    // Begins the source with its music and loading picture. The copies go to dump/files, which has
    // to exist already, and the source names them relative to the dump folder.
    o << "# Canonical source written by showc dump from " << dir.string() << "\n";
    if (fs::exists(dir / "data" / kModuleName)) {
      copyFile((dir / "data" / kModuleName).string(), dump / "files" / kModuleName);
      o << "music: files/" << kModuleName << "\n";
    }
    // The description is tried before the finished picture. When both exist the dump keeps the
    // layers, which can still be edited, and does not copy loading.png.
    if (fs::exists(dir / "data" / "pictures" / "loading.etx")) {
      o << "loading:\n";
      writeLayers((dir / "data" / "pictures" / "loading.etx").string(), "  ");
    } else if (fs::exists(dir / "data" / "loading.png")) {
      copyFile((dir / "data" / "loading.png").string(), dump / "files" / "loading.png");
      o << "loading: files/loading.png\n";
    }
  }

  void texts() {
    // The file is optional: without it the text is empty, the loop does not run and no texts list
    // is written.
    std::istringstream in(readShowText(dir / "data" / "texts.txt", true));
    std::string line;
    size_t i = 0;
    std::ostringstream list;
    while (std::getline(in, line)) {
      std::string q = "\"";
      for (char ch : line) q += (ch == '"' || ch == '\\') ? std::string("\\") + ch : std::string(1, ch);
      q += "\"";
      // The counter moves on for each line, blank ones too, because a text's number is its line
      // position and the names are stored by that number.
      const std::string name = at(names.texts, i++);
      if (name.empty()) list << "  - " << q << "\n";
      else list << "  - {name: " << yamlText(name) << ", text: " << q << "}\n";
    }
    // The entries were gathered apart so that the heading appears only when there is something
    // under it.
    if (!list.str().empty()) o << "texts:\n" << list.str();
  }

  // Reads the asset list (a leading word, a count, then the file names) and writes one entry a
  // slot in the same order. That order has to be kept, because words refer to textures by slot.
  void textures() {
    std::istringstream list(readShowText(dir / "data" / "data.txt", false));
    std::string header;
    int count = 0;
    list >> header >> count;
    if (!list || count < 0 || count > kAssets) throw SourceError((dir / "data" / "data.txt").string() + ":1: not an asset list of 0..64 names");
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
      std::string name;
      list >> name;
      files.push_back(name);
      const std::string given = at(names.textures, static_cast<size_t>(i));
      // Without a given name the file's stem serves: data/stone.etx becomes stone.
      textureNames.push_back(given.empty() ? fs::path(name).stem().string() : given);
    }
    if (count > 0) o << "textures:\n";
    for (int i = 0; i < count; ++i) {
      const std::string& name = files[static_cast<size_t>(i)];
      const std::string file = fs::path(name).filename().string();
      const std::string stem = fs::path(name).stem().string();
      // Tells a description from an image by two letters, an 'e' third from the end and an 'x' at
      // the end: stone.etx passes and logo.png does not. The size test comes first, so a shorter
      // name is not indexed out of range.
      const bool description = name.size() >= 3 && name.back() == 'x' && name[name.size() - 3] == 'e';
      const fs::path picture = dir / "data" / "pictures" / (stem + ".etx");
      const std::string shown = yamlText(textureNames[static_cast<size_t>(i)]);
      // There are three cases. A description has its layers written directly; an image with a
      // description in data/pictures has them written under picture; an image without one is
      // copied as it is and referred to by path.
      if (!description && !fs::exists(picture)) {
        copyFile((dir / name).string(), dump / "files" / file);
        o << "  - {name: " << shown << ", image: " << yamlText("files/" + file) << "}\n";
        continue;
      }
      o << "  - name: " << shown << "\n";
      if (description) {
        writeLayers((dir / name).string(), "    ");
      } else {
        o << "    picture:\n";
        writeLayers(picture.string(), "      ");
      }
    }
  }

  void models() {
    const std::string path = (dir / "models.words").string();
    const std::vector<int32_t> words = readWords(path);
    Reader r{words, 0, path};
    // An empty file counts as no models. Reading a count from it would throw.
    const int32_t count = words.empty() ? 0 : r.i();
    if (count < 0 || count > kModels) throw SourceError(path + ":1: " + std::to_string(count) + " models");
    // The names are collected in a pass of their own, before any model is read. An unnamed model
    // gets m and its number, such as m0.
    for (int32_t m = 0; m < count; ++m) {
      const std::string given = at(names.models, static_cast<size_t>(m));
      modelNames.push_back(given.empty() ? "m" + std::to_string(m) : given);
    }
    if (count > 0) o << "models:\n";
    for (int32_t m = 0; m < count; ++m) {
      const int32_t W = r.i();
      // W counts the words that follow it, so the end is taken after W is read: a W of 20 read
      // from word 1 gives end 22. A negative W is treated as 0, since the cast to size_t would
      // make it enormous.
      const size_t end = r.at + static_cast<size_t>(std::max(W, 0));
      o << "  - name: " << yamlText(modelNames[static_cast<size_t>(m)]) << "\n";
      float colour[4];
      for (float& c : colour) c = r.f();
      // White with a fourth value of 0.5 is the colour left unsaid. If one component differs, all
      // four are written, as the list works by position.
      if (!same(colour[0], 1) || !same(colour[1], 1) || !same(colour[2], 1) || !same(colour[3], 0.5f))
        o << "    colour: [" << floatText(colour[0]) << ", " << floatText(colour[1]) << ", " << floatText(colour[2]) << ", "
          << floatText(colour[3]) << "]\n";
      if (r.i() != 0) o << "    shading: flat\n";
      const int32_t slots = r.i();
      r.i();
      r.i();
      if (slots > 1) o << "    ops:\n";
      // Slot 0 has no record in the words, so a slot count of 3 means two operations follow.
      for (int32_t s = 1; s < slots; ++s) {
        // Declarators separated by commas are evaluated from left to right, so the code is read
        // before the parameter count.
        const int32_t code = r.i(), n = r.i();
        if (n < 0 || n > kModelParams) throw SourceError(path + ":1: a record of " + std::to_string(n) + " parameters");
        const MeshOpInfo* info = meshOpByCode(code);
        o << "      - " << (info ? info->name : "?") << "(";
        for (int32_t k = 0; k < n; ++k) o << (k ? ", " : "") << floatText(r.f());
        o << ")\n";
      }
      bool anyInput = false;
      for (int b = 0; b < kInputMeshes; ++b) {
        // An empty input is just two zero words, V and F. It is stepped over with no file written,
        // but b still advances, so a later input keeps its own slot number.
        if (r.at + 1 < words.size() && words[r.at] == 0 && words[r.at + 1] == 0) {
          r.at += 2;
          continue;
        }
        if (!anyInput) o << "    inputs:\n";
        anyInput = true;
        // Model and slot numbers make the name unique within the dump, e.g. files/m2_input0.obj.
        // The same relative path goes into the source.
        const std::string obj = "files/m" + std::to_string(m) + "_input" + std::to_string(b) + ".obj";
        writeObj((dump / obj).string(), r);
        o << "      " << b << ": " << obj << "\n";
      }
      // Moves to the end that W announced, whatever was consumed, so that the next model starts at
      // its own W word.
      r.at = end;
    }
  }

  // ------------------------------------------------------------------------------------------
  // Scenes

  void object(Reader& r, const ShowNames::Scene& sn, int32_t i) {
    int32_t h[12];
    for (int32_t& v : h) v = r.i();
    // Stream order: model, cullFaces, lighting, texturing, depthTest, specular, kind, program,
    // passMode0, passTexture0, passMode1, passTexture1.
    const int kind = h[6];
    const std::string name = at(sn.objects, static_cast<size_t>(i));
    const std::string in = "        ";
    // The fields gather here at an indent of eight, and part() then places the list dash. The name
    // cannot go out first because an unnamed object puts the dash before its first field.
    std::ostringstream b;
    // A positive kind is a tube and also holds its number of sides less one: kind 5 is written as
    // sides 6. For a tube the first header word is a seed, not a model number. Widening keeps the
    // + 1 from overflowing.
    if (kind > 0) {
      b << in << "kind: tube\n" << in << "sides: " << static_cast<long long>(kind) + 1 << "\n";
      if (h[0] != 0) b << in << "seed: " << h[0] << "\n";
    } else {
      // The string made by to_string lives until the end of this statement, which is long enough
      // to stream its c_str(). Keeping that pointer in a variable would leave it dangling.
      if (kind < 0) b << in << "kind: " << (nameOf(kObjectKinds, kind) ? nameOf(kObjectKinds, kind) : std::to_string(kind).c_str()) << "\n";
      // Model 0 is written too when there are models, so that the source says which one is drawn;
      // with no models a 0 has nothing to name.
      if (h[0] != 0 || !modelNames.empty()) b << in << "model: " << modelRef(h[0]) << "\n";
    }
    if (h[1] != 0) b << in << "cullFaces: on\n";
    if (h[2] == 0) b << in << "lighting: off\n";
    if (h[3] == 0) b << in << "texturing: off\n";
    if (h[4] == 0) b << in << "depthTest: off\n";
    if (!same(wordFloat(h[5]), 0.0f)) b << in << "specular: " << floatText(wordFloat(h[5])) << "\n";
    // Programs count from 1 in the words and 0 means none, hence the - 1 when indexing
    // materials().
    const int program = h[7];
    if (program > 0 && program <= static_cast<int>(materials().size()))
      b << in << "program: " << materials()[static_cast<size_t>(program - 1)].name << "\n";
    auto pass = [&](int32_t mode, int32_t texture) {
      const char* m = nameOf(kPassModes, mode);
      std::string s = "{mode: " + (m ? std::string(m) : std::to_string(mode));
      // Modes 2 and 3 name their texture even when it is number 0, provided the show has textures.
      // Other modes mention it only when it is not 0.
      if (texture != 0 || ((mode == 2 || mode == 3) && !textureNames.empty())) s += ", texture: " + textureRef(texture);
      return s + "}";
    };
    // A single pass of mode 1 with texture 0 is the default and goes unsaid. The second pass
    // appears only if one of its two words is not 0.
    if (h[8] != 1 || h[9] != 0 || h[10] != 0 || h[11] != 0) {
      b << in << "passes: [" << pass(h[8], h[9]);
      if (h[10] != 0 || h[11] != 0) b << ", " << pass(h[10], h[11]);
      b << "]\n";
    }
    std::vector<Track> t;
    // All 24 tracks are read before any is written, because the source groups them differently
    // from the stream. Tracks 3 to 6 are the colour, 10 to 12 the shape, 13 to 22 the uniforms,
    // and 23 is shininess, or wobble for a tube.
    for (int k = 0; k < 24; ++k) t.push_back(readTrack(r));
    const bool tube = kind > 0;
    const char* shapeNames[] = {tube ? "length" : "scaleX", tube ? "radius" : "scaleY", tube ? "step" : "scaleZ"};
    for (int k = 0; k < 3; ++k) writeTrack(b, in, objectTracks().names[k], t[static_cast<size_t>(k)], 0, 1, 1);
    bool colourTogether = true, colourDefault = true;
    for (int k = 3; k <= 6; ++k) {
      colourTogether = colourTogether && t[static_cast<size_t>(k)].constant();
      colourDefault = colourDefault && isDefault(t[static_cast<size_t>(k)], 1, 1, 1);
    }
    // The short colour list can hold only constants, so a single animated component sends all four
    // to tracks of their own. If all four are the default 1, nothing is written in either branch.
    if (colourTogether && !colourDefault) {
      b << in << "colour: [";
      for (int k = 3; k <= 6; ++k) b << (k > 3 ? ", " : "") << floatText(t[static_cast<size_t>(k)].keys[0].second);
      b << "]\n";
    } else {
      for (int k = 3; k <= 6; ++k) writeTrack(b, in, objectTracks().names[k], t[static_cast<size_t>(k)], 1, 1, 1);
    }
    for (int k = 7; k <= 9; ++k) writeTrack(b, in, objectTracks().names[k], t[static_cast<size_t>(k)], 0, 1, 1);
    for (int k = 10; k <= 12; ++k) writeTrack(b, in, shapeNames[k - 10], t[static_cast<size_t>(k)], 1, 1, 1);
    // Uniforms by the program's names; what has no name (or a sampler that is not a texture
    // reference) stays a raw u track.
    std::ostringstream uniforms;
    const MaterialInfo* mat = program > 0 && program <= static_cast<int>(materials().size())
                                  ? &materials()[static_cast<size_t>(program - 1)] : nullptr;
    for (int k = 0; k < 10; ++k) {
      const Track& u = t[static_cast<size_t>(13 + k)];
      const bool sampler = mat && static_cast<size_t>(k) < mat->uniforms.size() && mat->uniforms[static_cast<size_t>(k)].second == 's';
      // A default track is normally left out, but for a sampler the value 0 means texture 0, so it
      // goes on to be written by name.
      if (isDefault(u, 0, 1, 1) && !sampler) continue;
      if (mat && static_cast<size_t>(k) < mat->uniforms.size()) {
        const auto& [uname, type] = mat->uniforms[static_cast<size_t>(k)];
        if (type != 's') {
          uniforms << in << "  " << uname << ": " << trackText(u) << "\n";
          continue;
        }
        // keys[0] is read only for a constant track; otherwise 0.5 fills the place, a value that
        // integral() rejects.
        const float v = u.constant() ? u.keys[0].second : 0.5f;
        if (isDefault(u, 0, 1, 1) && textureNames.empty()) continue;
        // The value must be a whole number from -kRenderTargets up to the last texture slot for
        // textureRef to name it. Anything else, such as an animated sampler, falls through to the
        // raw track below.
        if (u.constant() && integral(v) && v >= -kRenderTargets && v < static_cast<float>(textureNames.size())) {
          uniforms << in << "  " << uname << ": " << textureRef(static_cast<int32_t>(v)) << "\n";
          continue;
        }
      }
      writeTrack(b, in, objectTracks().names[13 + k], u, 0, 1, 1);
    }
    // Raw u tracks went into the body during the loop, while named uniforms were held back so that
    // they stand together under one heading.
    if (!uniforms.str().empty()) b << in << "uniforms:\n" << uniforms.str();
    writeTrack(b, in, tube ? "wobble" : "shininess", t[23], 1, 15, 1);
    part(o, name, b.str());
  }

  // Walks project.words from front to back: the scene count, then for each scene its objects,
  // views, emitters and attractors, and last the timeline. Each helper must consume its whole
  // record, because nothing here moves the reader back into step as models() can.
  void scenes() {
    const std::string path = (dir / "project.words").string();
    const std::vector<int32_t> words = readWords(path);
    Reader r{words, 0, path};
    const int32_t S = r.i();
    if (S < 0 || S > kScenes) throw SourceError(path + ":1: " + std::to_string(S) + " scenes");
    for (int32_t s = 0; s < S; ++s) {
      const std::string given = at(names.scenes, static_cast<size_t>(s));
      sceneNames.push_back(given.empty() ? "s" + std::to_string(s) : given);
    }
    // Gives each scene an entry, empty if the names file had none, so that indexing by scene
    // number is valid here and in clipValue.
    names.inScene.resize(static_cast<size_t>(S));
    if (S > 0) o << "scenes:\n";
    for (int32_t s = 0; s < S; ++s) {
      const ShowNames::Scene& sn = names.inScene[static_cast<size_t>(s)];
      const int32_t O = r.i(), V = r.i();
      if (O < 0 || O > kObjects || V < 0 || V > kViews) throw SourceError(path + ":1: scene " + std::to_string(s) + " sizes out of range");
      viewCounts.push_back(V);
      o << "  - name: " << yamlText(sceneNames[static_cast<size_t>(s)]) << "\n";
      if (O > 0) o << "    objects:\n";
      for (int32_t i = 0; i < O; ++i) object(r, sn, i);
      // The stream holds the cameras of all views first and their lights after, while the source
      // puts both under each view. The cameras are therefore kept until their view's lights are
      // read.
      std::vector<std::vector<Track>> cams(static_cast<size_t>(V));
      for (int32_t v = 0; v < V; ++v)
        for (int t = 0; t < 8; ++t) cams[static_cast<size_t>(v)].push_back(readTrack(r));
      if (V > 0) o << "    views:\n";
      for (int32_t v = 0; v < V; ++v) {
        std::ostringstream camera, light;
        for (int t = 0; t < 8; ++t)
          writeTrack(camera, "          ", cameraTracks().names[t], cams[static_cast<size_t>(v)][static_cast<size_t>(t)], 0, 1, 1);
        // Light tracks 0 to 6 are left out at 0, and tracks 7 to 9 at 1.
        for (int t = 0; t < 10; ++t) writeTrack(light, "          ", lightTracks().names[t], readTrack(r), t >= 7 ? 1.0f : 0.0f, 1, 1);
        std::string body;
        if (!camera.str().empty()) body += "        camera:\n" + camera.str();
        if (!light.str().empty()) body += "        light:\n" + light.str();
        part(o, at(sn.views, static_cast<size_t>(v)), body);
      }
      const int32_t E = r.i();
      if (E < 0 || E > kEmitters) throw SourceError(path + ":1: scene " + std::to_string(s) + ": " + std::to_string(E) + " emitters");
      if (E > 0) o << "    emitters:\n";
      for (int32_t e = 0; e < E; ++e) emitter(r, sn, e);
      const int32_t A = r.i();
      if (A < 0 || A > kAttractors) throw SourceError(path + ":1: scene " + std::to_string(s) + ": " + std::to_string(A) + " attractors");
      if (A > 0) o << "    attractors:\n";
      for (int32_t a = 0; a < A; ++a) attractor(r, sn, a);
    }
    timeline(r);
  }

  // A part whose fields are written after "- name: n", or after "- " for the first field.
  static void part(std::ostream& out, const std::string& name, const std::string& body) {
    if (!name.empty()) {
      out << "      - name: " << yamlText(name) << "\n" << body;
    } else if (body.empty()) {
      // A part with neither name nor fields still needs an entry, or the parts after it would move
      // down one number and references to them would point elsewhere.
      out << "      - {}\n";
    } else {
      // Cuts the eight spaces of the first field, since six spaces and "- " take up the same eight
      // columns. The later lines then align with it, so a body must start with exactly eight
      // spaces.
      out << "      - " << body.substr(8);
    }
  }

  void emitter(Reader& r, const ShowNames::Scene& sn, int32_t e) {
    int32_t h[10];
    for (int32_t& v : h) v = r.i();
    const std::string in = "        ";
    std::ostringstream b;
    if (h[9] != 0) b << in << "draw: " << (nameOf(kEmitterModes, h[9]) ? nameOf(kEmitterModes, h[9]) : std::to_string(h[9]).c_str()) << "\n";
    // With draw 1 the item is an object of this scene, otherwise a texture. Item 0 is written when
    // there is a name to show for it: a named first object, or any texture at all.
    if (h[0] != 0 || (h[9] == 1 ? !at(sn.objects, 0).empty() : !textureNames.empty()))
      b << in << "item: " << (h[9] == 1 ? ref(sn.objects, h[0]) : textureRef(h[0])) << "\n";
    if (h[1] != 128) b << in << "count: " << h[1] << "\n";
    if (h[2] != 0) b << in << "depthTest: on\n";
    if (h[3] != 0) b << in << "seed: " << h[3] << "\n";
    if (!same(wordFloat(h[4]), 0.0f)) b << in << "timeOffset: " << floatText(wordFloat(h[4])) << "\n";
    if (!same(wordFloat(h[6]), 0.0f)) b << in << "lifeSkip: " << floatText(wordFloat(h[6])) << "\n";
    // Factors 4 and 1 are the pair left unsaid. If either differs both are written, each by name
    // or, failing that, by number.
    if (h[7] != 4 || h[8] != 1) {
      const char* s = nameOf(kBlendFactors, h[7]);
      const char* d = nameOf(kBlendFactors, h[8]);
      b << in << "blend: [" << (s ? s : std::to_string(h[7]).c_str()) << ", " << (d ? d : std::to_string(h[8]).c_str()) << "]\n";
    }
    // Emitter tracks are left out at value 1, scale 1 and repeat 0; a track with repeat 1 is
    // therefore written even when its value is 1.
    for (int t = 0; t < 22; ++t) writeTrack(b, in, emitterTracks().names[t], readTrack(r), 1, 1, 0);
    part(o, at(sn.emitters, static_cast<size_t>(e)), b.str());
  }

  void attractor(Reader& r, const ShowNames::Scene& sn, int32_t a) {
    int32_t h[4];
    for (int32_t& v : h) v = r.i();
    const std::string in = "        ";
    std::ostringstream b;
    if (h[0] != 0) b << in << "disabled: on\n";
    if (h[1] != 0) b << in << "action: " << (nameOf(kAttractorActions, h[1]) ? nameOf(kAttractorActions, h[1]) : std::to_string(h[1]).c_str()) << "\n";
    // Here -1 is the value left unsaid. 0 has to be written, as it refers to the scene's first
    // emitter.
    if (h[3] != -1) b << in << "filter: " << ref(sn.emitters, h[3]) << "\n";
    for (int t = 0; t < 4; ++t) writeTrack(b, in, attractorTracks().names[t], readTrack(r), 0, 1, 1);
    part(o, at(sn.attractors, static_cast<size_t>(a)), b.str());
  }

  // ------------------------------------------------------------------------------------------
  // Timeline

  // A clip time as seconds of music ("12.5s") when that gives the same position, else the number.
  static std::string timeText(float position) {
    const std::string plain = floatText(position);
    // Up to four characters, such as 0.25, the number is already short and is kept.
    if (plain.size() <= 4) return plain;
    // Solves for whole milliseconds: 0.12345 gives 22221 - 80 = 22141, written 22.141s. Rounding
    // can lose the exact float, so the next test converts back and accepts only the same bits. A
    // position below 80 / 180000 gives a negative time and stays a number.
    const double ms = std::round(static_cast<double>(position) * 180000.0 - 80.0);
    if (ms >= 0 && same(positionForSeconds(ms / 1000.0), position)) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.3f", ms / 1000.0);
      std::string s = buf;
      while (s.back() == '0') s.pop_back();
      // Stripping zeros leaves "12." from "12.000", so the point goes as well and the result is
      // 12s.
      if (s.back() == '.') s.pop_back();
      return s + "s";
    }
    return plain;
  }

  // The named-form text of parameter k of a clip, or nothing when only the raw form holds it.
  std::optional<std::string> clipValue(const ClipTypeInfo& type, size_t k, const std::vector<float>& p) const {
    const std::string name = type.params[k].name;
    const float v = p[k];
    // No value here means the whole clip is written raw, not just this parameter: namedClip gives
    // up at the first one it cannot express.
    if (!std::isfinite(v)) return std::nullopt;
    auto table = [&](const std::vector<NamedValue>& t) -> std::optional<std::string> {
      if (!integral(v)) return std::nullopt;
      const char* n = nameOf(t, static_cast<int>(v));
      return n ? std::string(n) : intText(v);
    };
    if (name == "scene") {
      if (!integral(v) || v < 0 || v >= static_cast<float>(sceneNames.size())) return std::nullopt;
      return yamlText(sceneNames[static_cast<size_t>(v)]);
    }
    if (name == "view") {
      // A view number has meaning only within its scene, which is taken from parameter 0; a clip
      // type with a view parameter has to list its scene first.
      const float scene = p[0];
      if (!integral(v) || !integral(scene) || scene < 0 || scene >= static_cast<float>(viewCounts.size())) return std::nullopt;
      // A scene without views still accepts view 0, hence the minimum of 1.
      if (v < 0 || v >= static_cast<float>(std::max(viewCounts[static_cast<size_t>(scene)], 1))) return std::nullopt;
      return ref(names.inScene[static_cast<size_t>(scene)].views, static_cast<long long>(v));
    }
    if (name == "texture") {
      if (!integral(v) || v < 0) return std::nullopt;
      // Clips number textures differently from objects: 0 to 2 are rt1 to rt3 and the asset slots
      // start at 3, so 5 is slot 2.
      if (v < 3) return "rt" + intText(v + 1);
      if (v - 3 >= static_cast<float>(textureNames.size())) return std::nullopt;
      return textureRef(static_cast<int32_t>(v - 3));
    }
    if (name == "blendSource" || name == "blendDest") {
      if (!integral(v) || v < 0 || v > 9) return std::nullopt;
      return table(kBlendFactors);
    }
    if ((type.code == 0 || type.code == 2 || type.code == 4) && name == "target") return table(kSceneTargets);
    if (type.code == 0 && name == "mode") return table(kViewModes);
    if (type.code == 0 && name == "fog") {
      // The exact bits of 1 or 0 are needed; a value such as 0.5 has no on or off form and makes
      // the clip raw.
      if (same(v, 1.0f)) return std::string("on");
      if (same(v, 0.0f)) return std::string("off");
      return std::nullopt;
    }
    if (type.code == 5 && name == "mode") return table(kClearModes);
    if (type.code == 7 && name == "op") return table(kLogicOps);
    if (type.code == 8 && name == "target") {
      if (same(v, 1.0f)) return std::string("rt2");
      if (same(v, 2.0f)) return std::string("rt3");
      return std::nullopt;
    }
    return floatText(v);
  }

  // Builds the named parameters of a clip, each piece starting with a comma so that it can follow
  // the end time directly. An empty string is a success, meaning that all was default, and differs
  // from nullopt, which asks for the raw form. p must have as many values as type.params.
  std::optional<std::string> namedClip(const ClipTypeInfo& type, const std::vector<float>& p) const {
    // Parameters that the source writes together under one key. A list follows the order of the
    // names here, and the key r, g, b, a goes by depends on the clip type.
    const std::vector<std::pair<const char*, std::vector<const char*>>> groups = {
        {"spread", {"spreadFrom", "spreadTo"}}, {"brightness", {"brightnessFrom", "brightnessTo"}},
        {"twist", {"twistFrom", "twistTo"}}, {"alpha", {"alphaFrom", "alphaTo"}},
        {"amplitude", {"amplitudeFrom", "amplitudeTo"}}, {"time", {"timeFrom", "timeTo"}},
        {"fogColour", {"fogR", "fogG", "fogB"}}, {type.code == 6 ? "mask" : "colour", {"r", "g", "b", "a"}},
        {"blend", {"blendSource", "blendDest"}}};
    auto index = [&](const char* n) -> int {
      for (size_t k = 0; k < type.params.size(); ++k)
        if (std::strcmp(type.params[k].name, n) == 0) return static_cast<int>(k);
      return -1;
    };
    std::string s;
    std::vector<bool> done(type.params.size(), false);
    for (size_t k = 0; k < type.params.size(); ++k) {
      if (done[k]) continue;
      // The group this parameter opens, with the members this type has.
      const char* groupName = nullptr;
      std::vector<int> members;
      for (const auto& [g, names] : groups) {
        std::vector<int> found;
        for (const char* n : names)
          if (index(n) >= 0) found.push_back(index(n));
        // A group counts only if the type has at least two of its members, and it is handled when
        // the loop reaches the first. The others are then marked done, so they are not written
        // again on their own.
        if (found.size() >= 2 && found[0] == static_cast<int>(k)) {
          groupName = g;
          members = found;
        }
      }
      if (!groupName) members = {static_cast<int>(k)};
      bool differs = false;
      std::vector<std::string> texts;
      for (int m : members) {
        done[static_cast<size_t>(m)] = true;
        // What a clip shows is always said, even where it is the first of its kind.
        const std::string pn = type.params[static_cast<size_t>(m)].name;
        differs = differs || !same(p[static_cast<size_t>(m)], type.params[static_cast<size_t>(m)].fallback) || pn == "scene" ||
                  pn == "view" || pn == "texture";
        const std::optional<std::string> t = clipValue(type, static_cast<size_t>(m), p);
        // This comes before the default test, so even a value equal to its fallback has to be
        // expressible by name.
        if (!t) return std::nullopt;
        texts.push_back(*t);
      }
      if (!differs) continue;
      if (!groupName) {
        s += std::string(", ") + type.params[k].name + ": " + texts[0];
        continue;
      }
      // Equal members shrink to one value: brightness from 0.5 to 0.5 is written brightness: 0.5,
      // while 0 to 1 stays [0, 1].
      bool allSame = true;
      for (const std::string& t : texts) allSame = allSame && t == texts[0];
      s += std::string(", ") + groupName + ": ";
      if (allSame) {
        s += texts[0];
      } else {
        s += "[";
        for (size_t i = 0; i < texts.size(); ++i) s += (i ? ", " : "") + texts[i];
        s += "]";
      }
    }
    return s;
  }

  // Reads the clips that end the project words. Each is a parameter count, a type code, a layer, a
  // start, an end and then the parameters, and each goes on one line in stream order.
  void timeline(Reader& r) {
    const int32_t C = r.i();
    if (C < 0 || C > kClips) throw SourceError(r.file + ":1: " + std::to_string(C) + " clips");
    if (C > 0) o << "timeline:\n";
    for (int32_t c = 0; c < C; ++c) {
      const int32_t n = r.i(), code = r.i(), layer = r.i();
      const float start = r.f(), end = r.f();
      if (n < 0 || n > kClipParams) throw SourceError(r.file + ":1: a clip of " + std::to_string(n) + " parameters");
      std::vector<float> p;
      for (int32_t k = 0; k < n; ++k) p.push_back(r.f());
      const ClipTypeInfo* type = clipTypeByCode(code);
      o << "  - {type: " << (type ? type->name : "?");
      if (layer != 0) o << ", layer: " << layer;
      o << ", start: " << timeText(start) << ", end: " << timeText(end);
      // The count has to match the type's own, because namedClip indexes p by the type's parameter
      // list. A shorter or longer record, or an unknown type, is written raw.
      const std::optional<std::string> named =
          type && p.size() == type->params.size() ? namedClip(*type, p) : std::nullopt;
      if (named) {
        o << *named;
      } else {
        o << ", p: [";
        for (size_t k = 0; k < p.size(); ++k) o << (k ? ", " : "") << floatText(p[k]);
        o << "]";
      }
      o << "}\n";
    }
  }
};
}  // namespace

// Writes one line a name: "texture 3 stone", or "view 2 0 wide" for view 0 of scene 2. Unnamed
// parts get no line, and since each line carries its index the gaps do no harm.
void writeNames(const std::string& path, const ShowNames& names) {
  std::ostringstream out;
  auto list = [&](const char* kind, const std::vector<std::string>& l, const std::string& scene) {
    for (size_t i = 0; i < l.size(); ++i)
      if (!l[i].empty()) out << kind << " " << scene << i << " " << l[i] << "\n";
  };
  list("text", names.texts, "");
  list("texture", names.textures, "");
  list("model", names.models, "");
  list("scene", names.scenes, "");
  for (size_t s = 0; s < names.inScene.size(); ++s) {
    // The trailing space separates the scene number from the part's index, which list() appends
    // straight after it.
    const std::string scene = std::to_string(s) + " ";
    list("view", names.inScene[s].views, scene);
    list("object", names.inScene[s].objects, scene);
    list("emitter", names.inScene[s].emitters, scene);
    list("attractor", names.inScene[s].attractors, scene);
  }
  const std::string text = out.str();
  writeBytes(path, text.data(), text.size());
}

// Reads back what writeNames wrote, in any order of lines. A blank or malformed line, an unknown
// kind or an index outside its table throws with the line's number.
ShowNames readNames(const std::string& path) {
  ShowNames names;
  std::istringstream in(readShowText(path, false));
  std::string line;
  int lineNo = 0;
  // The limit is checked before the list grows, so a huge index cannot ask for a huge allocation.
  // Places skipped over stay "", meaning unnamed, and a repeated index keeps the later name.
  auto put = [&](std::vector<std::string>& list, long index, const std::string& name, size_t cap) {
    if (index < 0 || static_cast<size_t>(index) >= cap)
      throw SourceError(path + ":" + std::to_string(lineNo) + ": index " + std::to_string(index) + " is beyond the table");
    if (list.size() <= static_cast<size_t>(index)) list.resize(static_cast<size_t>(index) + 1);
    list[static_cast<size_t>(index)] = name;
  };
  while (std::getline(in, line)) {
    ++lineNo;
    std::istringstream ls(line);
    std::string kind;
    long a = -1, b = -1;
    if (!(ls >> kind >> a)) throw SourceError(path + ":" + std::to_string(lineNo) + ": a line is: kind index name");
    const bool inScene = kind == "view" || kind == "object" || kind == "emitter" || kind == "attractor";
    if (inScene && !(ls >> b)) throw SourceError(path + ":" + std::to_string(lineNo) + ": a line is: kind scene index name");
    // One space separates the number from the name, which keeps any spaces of its own.
    std::string name;
    // Takes just the one separating space, where >> would skip them all; the rest of the line,
    // leading spaces included, is the name.
    if (ls.get() != ' ') throw SourceError(path + ":" + std::to_string(lineNo) + ": no name");
    std::getline(ls, name);
    if (name.empty()) throw SourceError(path + ":" + std::to_string(lineNo) + ": no name");
    if (kind == "text") put(names.texts, a, name, 4096);
    else if (kind == "texture") put(names.textures, a, name, kAssets);
    else if (kind == "model") put(names.models, a, name, kModels);
    else if (kind == "scene") put(names.scenes, a, name, kScenes);
    else if (inScene) {
      // Checked here because the scene list is resized just below, without going through put().
      if (a < 0 || a >= kScenes) throw SourceError(path + ":" + std::to_string(lineNo) + ": scene " + std::to_string(a) + " is beyond the table");
      if (names.inScene.size() <= static_cast<size_t>(a)) names.inScene.resize(static_cast<size_t>(a) + 1);
      ShowNames::Scene& sc = names.inScene[static_cast<size_t>(a)];
      if (kind == "view") put(sc.views, b, name, kViews);
      if (kind == "object") put(sc.objects, b, name, kObjects);
      if (kind == "emitter") put(sc.emitters, b, name, kEmitters);
      if (kind == "attractor") put(sc.attractors, b, name, kAttractors);
    } else {
      throw SourceError(path + ":" + std::to_string(lineNo) + ": unknown kind '" + kind + "'");
    }
  }
  return names;
}

// Turns the compiled show in one folder into a source folder. The names are read first, since each
// later step looks up names in them, and the files folder is made before the steps that copy into
// it.
void dumpShow(const std::string& dirText, const std::string& dumpText) {
  Dumper d;
  d.dir = dirText;
  d.dump = dumpText;
  std::error_code ec;
  fs::create_directories(d.dump / "files", ec);
  // The names file is optional: without it parts are called by file stem, by m or s and their
  // number, or just by position.
  if (fs::exists(d.dir / "names")) d.names = readNames((d.dir / "names").string());
  d.header();
  d.texts();
  d.textures();
  d.models();
  d.scenes();
  // The source is written after all the words have been read, so a SourceError on the way leaves
  // show.yaml untouched, though files may already have been copied.
  std::ofstream out(d.dump / "show.yaml");
  out << d.o.str();
  if (!out) throw SourceError((d.dump / "show.yaml").string() + ":1: cannot write");
}

}  // namespace showc
