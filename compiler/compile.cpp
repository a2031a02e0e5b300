/*
 * Turns a YAML show and the files it includes into a CompiledShow: streams of 32-bit words in
 * which floats are stored by their bits, with texture descriptions, names, usage notes and
 * warnings beside them. Compiler::compile runs the passes in a fixed order: files are read into
 * section lists, names are numbered by their place in those lists, and then textures, models,
 * scenes and clips are written using these numbers. Values pass through small readers that convert
 * one YAML node and check its form, while the check functions test the ranges. A fault throws
 * SourceError with the file and line it belongs to, and a warning is only added to the result. OBJ
 * meshes are read by importObj into the same word form and embedded in the model that names them.
 */
#include "compiler/compile.h"

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "audio/module_length.h"
#include "base/input_file.h"
#include "base/int_range.h"
#include "compiler/schema.h"

namespace fs = std::filesystem;

namespace showc {
namespace {

// Show sources and OBJ meshes are text files of a few hundred KB; far larger ones are refused.
constexpr size_t kMaxSourceFileBytes = 64u * 1024 * 1024;

// Counts documents: only where the next one starts matters.
struct DocumentStarts : YAML::EventHandler {
  int count = 0;
  // 0 until a second document has been met. The parser's mark counts lines from 0, hence the + 1
  // where this is set.
  int secondLine = 0;
  void OnDocumentStart(const YAML::Mark& mark) override {
    if (++count == 2) secondLine = mark.line + 1;
  }
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark&, YAML::anchor_t) override {}
  void OnAlias(const YAML::Mark&, YAML::anchor_t) override {}
  void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t, const std::string&) override {}
  void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t, YAML::EmitterStyle::value) override {}
  void OnSequenceEnd() override {}
  void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t, YAML::EmitterStyle::value) override {}
  void OnMapEnd() override {}
};

// The line where a second YAML document starts, or 0. A later document needs a marker line
// ("---" or "..."), so text without one is a single document. yaml-cpp's LoadAll can report
// documents forever on damaged text; the parser here is asked for two at most.
int secondDocumentStart(const std::string& text) {
  // A cheap test that spares most texts a second parse. It may be true for dashes that open no new
  // document, such as those inside a block of text or the marker of a first document; the parser
  // below then decides.
  const bool marker = text.rfind("---", 0) == 0 || text.rfind("...", 0) == 0 ||
                      text.find("\n---") != std::string::npos || text.find("\n...") != std::string::npos;
  if (!marker) return 0;
  std::istringstream in(text);
  YAML::Parser parser(in);
  DocumentStarts starts;
  // The first call that finds no document returns false and ends the test, so the parser is asked
  // a second time only after a first document was handled.
  if (!parser.HandleNextDocument(starts) || !parser.HandleNextDocument(starts)) return 0;
  return starts.secondLine > 0 ? starts.secondLine : 1;
}

// A whole token as a decimal integer (optional sign, digits only, within int).
bool strictInt(std::string_view s, int& out) {
  // An empty token, or a sign with no digit after it, is refused before the digits are read. The
  // output is written only on success, so a caller's default survives a refusal.
  if (s.empty()) return false;
  size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
  if (i == s.size()) return false;
  long long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
    // Stopping here keeps the sum far from overflowing however many digits follow. 2147483648
    // itself is let through because it may still become -2147483648; without a minus sign the test
    // after the loop refuses it.
    if (v > 2147483648ll) return false;
  }
  if (s[0] == '-') v = -v;
  if (v > 2147483647ll || v < -2147483648ll) return false;
  out = static_cast<int>(v);
  return true;
}

// A whole token that is a finite decimal number (an optional sign, digits, point, exponent),
// rounded to the nearest float; anything else in the token refuses it.
bool strictFloat(std::string_view s, float& out) {
  // std::from_chars takes no leading plus, so one is removed here. A plus followed by another sign
  // stays in place and makes the conversion fail, so "+5" is read and "+-5" is refused.
  if (s.size() > 1 && s[0] == '+' && s[1] != '-' && s[1] != '+') s.remove_prefix(1);
  if (s.empty()) return false;
  float v = 0.0f;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // Three refusals: no number or one beyond float's range (1e50), characters left over after the
  // number ("1.5x"), and the words inf and nan, which from_chars does accept.
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// An optional check of a finished model's words, shared by the whole process and set through
// setModelCheck. While it is null compileModels skips the check.
ModelCheckFn g_modelCheck = nullptr;

// A float parameter read as the player reads it (truncated toward zero), kept defined for values
// beyond int: NaN reads 0, anything past the int range stops at its end.
int truncToInt(float f) { return truncToInt32(f); }

// The bits of the float as an integer word, not its value rounded: 1.0f becomes 0x3F800000.
// Copying with memcpy avoids reading a float through an integer pointer, which the language does
// not allow.
int32_t floatWord(float f) {
  int32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

// One source file being read: its path for messages and its folder for relative paths.
struct Source {
  // The folder is empty for a file named without one, so paths joined to it stay relative to the
  // working directory. An absolute path in the source replaces the folder when the two are joined.
  std::string path;
  fs::path dir;
};

[[noreturn]] void fail(const Source& src, const YAML::Node& node, const std::string& message) {
  const int line = node.IsDefined() ? node.Mark().line + 1 : 0;
  throw SourceError(src.path + ":" + std::to_string(line > 0 ? line : 1) + ": " + message);
}

// The characters of a text that the text layer's fonts have no glyph for (codes outside 32..126),
// each once, in order: a UTF-8 sequence as itself, a control code as "code N". "" when none.
std::string undrawnCharacters(const std::string& text) {
  std::vector<std::string> seen;
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    size_t length = 1;
    // The lead byte tells the length of a UTF-8 sequence: 2 from 0xC0, 3 from 0xE0, 4 from 0xF0.
    // Thus the two bytes C3 A9 are reported as one character. A stray byte from 0x80 to 0xBF
    // counts alone.
    if (c >= 0xC0) length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    // A sequence cut off by the end of the text would otherwise carry the index past it.
    length = std::min(length, text.size() - i);
    if (c < 32 || c > 126) {
      const std::string shown = c < 128 ? "code " + std::to_string(c) : text.substr(i, length);
      if (std::find(seen.begin(), seen.end(), shown) == seen.end()) seen.push_back(shown);
    }
    i += length;
  }
  std::string list;
  for (const std::string& s : seen) list += (list.empty() ? "" : ", ") + s;
  return list;
}

// Uses the same rule for the line as fail, but returns the text: for warnings, and for places kept
// until a later pass finds something wrong with the file named there.
std::string where(const Source& src, const YAML::Node& node) {
  const int line = node.IsDefined() ? node.Mark().line + 1 : 0;
  return src.path + ":" + std::to_string(line > 0 ? line : 1);
}

// Every map of a file, at any depth, names each key once: YAML leaves a repeated key's meaning
// to the reader, and one of the two values would be dropped without a word.
// The walk is bounded in depth and in the values it visits: aliases can make a short file stand
// for an enormous tree.
void checkDuplicateKeys(const Source& src, const YAML::Node& node, long& budget, int depth = 0) {
  if (depth > 64) fail(src, node, "the file nests too deeply");
  // The budget is passed by reference and shared by the whole walk of a file, so values reached
  // again through an alias are charged again. With a budget of n the walk visits at most n nodes
  // before it fails.
  if (--budget < 0) fail(src, node, "the file stands for more than a million values (through aliases)");
  if (node.IsMap()) {
    std::set<std::string> seen;
    for (const auto& kv : node) {
      // Keys are compared by their text, so 1 and "1" count as the same key. Keys that are not
      // scalars are not compared.
      if (kv.first.IsScalar() && !seen.insert(kv.first.Scalar()).second)
        fail(src, kv.first, "duplicate key '" + kv.first.Scalar() + "'");
      checkDuplicateKeys(src, kv.second, budget, depth + 1);
    }
  } else if (node.IsSequence()) {
    for (const auto& item : node) checkDuplicateKeys(src, item, budget, depth + 1);
  }
}

// The extra names come first; compileObject uses this to list "tube", which has no entry of its
// own in the table of kinds.
std::string namesOf(const std::vector<NamedValue>& table, std::initializer_list<const char*> extra = {}) {
  std::string names;
  for (const char* e : extra) names += std::string(names.empty() ? "" : ", ") + e;
  for (const NamedValue& v : table) names += std::string(names.empty() ? "" : ", ") + v.name;
  return names;
}

// The whole text must be consumed, so "12px" is refused while "1e3" is read. What strtod accepts
// is accepted here, so a caller that needs a range must test it.
double number(const Source& src, const YAML::Node& node, const char* what) {
  if (!node.IsScalar()) fail(src, node, std::string(what) + " must be a number");
  const std::string text = node.Scalar();
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0') fail(src, node, std::string(what) + " must be a number, not '" + text + "'");
  return v;
}

long integer(const Source& src, const YAML::Node& node, const char* what) {
  const double v = number(src, node, what);
  // The number is read as a double first, so "1e3" and "2.0" are whole numbers too. The limit is
  // the same on both sides, which refuses -2147483648; NaN fails the first comparison, since it
  // differs from itself.
  if (v != std::floor(v) || std::fabs(v) > 2147483647.0) fail(src, node, std::string(what) + " must be a whole number");
  return static_cast<long>(v);
}

// A name from the table wins; otherwise a plain decimal number is returned as written, even when
// the table has no entry for it. Callers that need a limited range, such as the blend factors,
// test the result themselves.
int named(const Source& src, const YAML::Node& node, const std::vector<NamedValue>& table, const char* what) {
  if (node.IsScalar()) {
    int v = 0;
    if (valueOf(table, node.Scalar(), &v)) return v;
    char* end = nullptr;
    const long n = std::strtol(node.Scalar().c_str(), &end, 10);
    if (!node.Scalar().empty() && *end == '\0') return static_cast<int>(n);
  }
  fail(src, node, std::string("unknown ") + what + " '" + (node.IsScalar() ? node.Scalar() : "?") + "' (one of " + namesOf(table) + ")");
}

// Only these lower-case spellings count: "True" or "ON" is refused, not taken as false.
bool flag(const Source& src, const YAML::Node& node, const char* what) {
  if (node.IsScalar()) {
    const std::string& s = node.Scalar();
    if (s == "true" || s == "on" || s == "yes" || s == "1") return true;
    if (s == "false" || s == "off" || s == "no" || s == "0") return false;
  }
  fail(src, node, std::string(what) + " must be true or false");
}

std::string text(const Source& src, const YAML::Node& node, const char* what) {
  if (!node.IsScalar()) fail(src, node, std::string(what) + " must be a text");
  return node.Scalar();
}

// Keys a map may hold; anything else is a misspelling worth reporting.
void allowOnly(const Source& src, const YAML::Node& map, std::initializer_list<const char*> keys,
               const char* what, const std::vector<std::string>& more = {}) {
  // Testing the kind of node first lets callers look up keys in it afterwards. The fixed keys come
  // in the first list; names known only at run time, such as the tracks of a schema, come in the
  // last one.
  if (!map.IsMap()) fail(src, map, std::string(what) + " must be a map");
  for (const auto& kv : map) {
    const std::string k = kv.first.Scalar();
    bool ok = false;
    for (const char* allowed : keys) ok = ok || k == allowed;
    for (const std::string& allowed : more) ok = ok || k == allowed;
    if (!ok) fail(src, kv.first, std::string("unknown field '") + k + "' in " + what);
  }
}

// Maps the names of one kind of thing to their positions. Its size is the number of entries only
// where every entry must be named, as with textures, models and scenes; views, objects and
// emitters may be unnamed, so their counts are carried separately.
struct Names {
  std::map<std::string, int> index;
  std::string what;
  void add(const Source& src, const YAML::Node& at, const std::string& name, int i) {
    if (name.empty() || name.find_first_of("\r\n") != std::string::npos) fail(src, at, "a " + what + " name is one line of text");
    // emplace leaves an existing entry alone and reports it, so a repeated name fails here and the
    // first position is never overwritten.
    if (!index.emplace(name, i).second) fail(src, at, "duplicate " + what + " name '" + name + "'");
  }
  // A name is looked up before the text is tried as a number: if a texture at position 7 is called
  // "3", the text 3 gives 7. A number comes back unchecked, so callers compare it with their own
  // count.
  int find(const Source& src, const YAML::Node& node) const {
    if (node.IsScalar()) {
      auto it = index.find(node.Scalar());
      if (it != index.end()) return it->second;
      char* end = nullptr;
      const long n = std::strtol(node.Scalar().c_str(), &end, 10);
      if (!node.Scalar().empty() && *end == '\0') return static_cast<int>(n);
    }
    fail(src, node, "unknown " + what + " '" + (node.IsScalar() ? node.Scalar() : "?") + "'");
  }
};

// ---------------------------------------------------------------------------------------------
// Tracks

struct TrackWords {
  // A track nobody sets is a constant: one key at time 0.5 with value 0. The key count is a
  // separate word and must agree with the list of keys, since both are written to the stream.
  int32_t keyCount = 1, mode = 0, repeat = 1;
  float scale = 1.0f;
  std::vector<std::pair<float, float>> keys{{0.5f, 0.0f}};
};

// Four header words, then two words per key, so a track with one key takes 6 words and one with
// three keys takes 10. Tracks follow each other without any separator; the key count in front is
// what tells where the next one starts.
void emitTrack(std::vector<int32_t>& out, const TrackWords& t) {
  out.push_back(t.keyCount);
  out.push_back(t.mode);
  out.push_back(floatWord(t.scale));
  out.push_back(t.repeat);
  for (const auto& k : t.keys) {
    out.push_back(floatWord(k.first));
    out.push_back(floatWord(k.second));
  }
}

// Keeps the pairs in the order written and does not compare their times. The limit on the number
// of keys is tested before a pair is read.
std::vector<std::pair<float, float>> keyList(const Source& src, const YAML::Node& node) {
  if (!node.IsSequence()) fail(src, node, "keys must be a list of [time, value] pairs");
  if (node.size() > static_cast<size_t>(kKeys))
    fail(src, node, "a track holds at most " + std::to_string(kKeys) + " keys, this one has " + std::to_string(node.size()));
  std::vector<std::pair<float, float>> keys;
  for (const auto& k : node) {
    if (!k.IsSequence() || k.size() != 2) fail(src, k, "a key is [time, value]");
    keys.emplace_back(static_cast<float>(number(src, k[0], "key time")), static_cast<float>(number(src, k[1], "key value")));
  }
  return keys;
}

// A track: a constant, a list of keys, or a map with keys/value, mode, repeat and scale.
TrackWords parseTrack(const Source& src, const YAML::Node& node, const TrackWords& fallback,
                      const std::function<float(const YAML::Node&)>& valueOfNode) {
  // The fallback lends its keys only, and only to the map form. Mode, repeat and scale start from
  // TrackWords' own values (0, 1, 1) whatever the fallback held, so a track written as a scalar or
  // a list replaces the fallback completely.
  TrackWords t;
  if (node.IsScalar()) {
    // A constant is one key at time 0.5: writing 2 gives the key (0.5, 2) with mode 0, repeat 1
    // and scale 1. The conversion is the caller's, which is how a texture name can stand as the
    // value of a sampler uniform.
    t.keys = {{0.5f, valueOfNode(node)}};
    return t;
  }
  if (node.IsSequence()) {
    // Lists of keys are read as plain numbers; the caller's conversion applies to constants only.
    t.keys = keyList(src, node);
  } else {
    allowOnly(src, node, {"keys", "value", "mode", "repeat", "scale"}, "track");
    // Starting from the fallback's keys lets a map change only the mode or the scale and keep the
    // default value.
    t.keys = fallback.keys;
    if (node["value"] && node["keys"]) fail(src, node, "a track has either value or keys");
    if (node["value"]) t.keys = {{0.5f, valueOfNode(node["value"])}};
    if (node["keys"]) t.keys = keyList(src, node["keys"]);
    if (node["mode"]) t.mode = named(src, node["mode"], kTrackModes, "track mode");
    if (node["repeat"]) t.repeat = static_cast<int32_t>(integer(src, node["repeat"], "repeat"));
    if (node["scale"]) t.scale = static_cast<float>(number(src, node["scale"], "scale"));
  }
  // Taken last, after whichever form filled the keys, so the count written matches the pairs that
  // follow it.
  t.keyCount = static_cast<int32_t>(t.keys.size());
  return t;
}

// Reads the named tracks of a record into their positions; defaults fill the rest.
// Names that are not tracks are left for the caller (headers), listed in headerKeys.
void parseTracks(const Source& src, const YAML::Node& map, const TrackSchema& schema, std::vector<TrackWords>& tracks,
                 const std::vector<std::pair<const char*, const char*>>& aliases = {}) {
  for (const auto& kv : map) {
    std::string name = kv.first.Scalar();
    for (const auto& [from, to] : aliases)
      if (name == from) name = to;
    // A key that names no track is passed over without a message. Callers run allowOnly on the map
    // first, so what is skipped here is one of the record's other fields.
    const int i = trackIndex(schema, name);
    if (i < 0) continue;
    auto conv = [&](const YAML::Node& n) { return static_cast<float>(number(src, n, "track value")); };
    // The track's present content is the fallback, and entries are applied in file order. An
    // object's colour tracks are set before this runs, so a track r written as a map without keys
    // keeps the value from colour.
    tracks[static_cast<size_t>(i)] = parseTrack(src, kv.second, tracks[static_cast<size_t>(i)], conv);
  }
}

std::vector<std::string> trackNames(const TrackSchema& s) {
  std::vector<std::string> names;
  for (int i = 0; i < s.count; ++i) names.emplace_back(s.names[i]);
  return names;
}

// ---------------------------------------------------------------------------------------------

struct Compiler {
  // The result, filled by all the passes. compileShow moves it out at the end; when a pass throws,
  // its list of input files can still be read.
  CompiledShow show;
  Names textures{{}, "texture"};
  Names models{{}, "model"};
  Names scenes{{}, "scene"};
  // One entry per scene, in scene order, added by compileScene. The timeline is compiled later and
  // resolves a clip's view name in the entry of the clip's scene.
  std::vector<Names> viewsOfScene;
  std::vector<Names> objectsOfScene;
  std::vector<Names> emittersOfScene;
  Names textsByName{{}, "text"};
  // The number of models in the show, set once the names are collected; an object's model must lie
  // below it.
  int modelCountExpected = 0;
  // The loading picture is kept as a node until compileTextures, because its text layers may refer
  // to texts that are numbered only after all files are read. It holds something only when the
  // flag below is set.
  std::pair<Source, YAML::Node> loadingNode;
  bool hasLoadingPicture = false;
  std::string musicWhere, loadingWhere;  // file:line where the music and loading files are named

  // Unlike fail this returns, and the compile goes on. The message begins with the same file:line
  // as an error.
  void warn(const Source& src, const YAML::Node& node, const std::string& message) {
    show.warnings.push_back(where(src, node) + ": warning: " + message);
  }

  // Top-level sections gathered from the main file and its includes, in order.
  std::vector<std::pair<Source, YAML::Node>> sections[5];
  // These index the array above and must keep the order of the key list in readFile. A new section
  // needs an entry in both, a larger array and a higher loop bound there.
  enum { kSecTextures, kSecTexts, kSecModels, kSecScenes, kSecTimeline };

  // Every file the compile reads or tries to read, once each, in the order first met.
  void noteInput(const std::string& path) {
    // A file reached twice is listed once. The search is linear, over a list that holds one entry
    // per source, image, mesh or music file.
    if (std::find(show.inputFiles.begin(), show.inputFiles.end(), path) == show.inputFiles.end())
      show.inputFiles.push_back(path);
  }

  // includedFrom is the "file:line" of the include naming path (empty for the main file): a file
  // that cannot be read is the including line's fault.
  void readFile(const std::string& path, int depth, const std::string& includedFrom = {}) {
    // The main file has depth 0, so eight levels of includes below it are accepted. This is also
    // what ends files that include each other.
    if (depth > 8) throw SourceError(path + ":1: includes nest too deeply");
    // Noted before the attempt to read, so the list also names a file that turns out to be absent
    // or unreadable.
    noteInput(path);
    // Read here, not by yaml-cpp: only a regular file is read, without blocking, and a directory
    // never reaches yaml-cpp's stream (which throws from inside and leaks).
    std::vector<unsigned char> bytes;
    std::string why;
    if (!inputfile::readRegular(path.c_str(), kMaxSourceFileBytes, bytes, &why)) {
      // "cannot open" is 11 characters long, so substr(11) keeps just what follows it, and the
      // message gains the words "the file" in between.
      if (why.rfind("cannot open", 0) == 0) why = "cannot open the file" + why.substr(11);
      throw SourceError(includedFrom.empty() ? path + ":1: " + why : includedFrom + ": include '" + path + "' " + why);
    }
    const std::string sourceText(bytes.begin(), bytes.end());
    YAML::Node root;
    int secondDocumentLine = 0;
    try {
      root = YAML::Load(sourceText);
      // Kept inside the try because looking for a second document parses the text again and can
      // raise the same parser errors as the load.
      secondDocumentLine = secondDocumentStart(sourceText);
    } catch (const YAML::ParserException& e) {
      throw SourceError(path + ":" + std::to_string(e.mark.line + 1) + ": " + e.msg);
    }
    // Paths in a file are relative to that file's own folder, so each include builds its own
    // Source. The copies stored with the sections keep this folder for the later passes.
    Source src{path, fs::path(path).parent_path()};
    // A second document would be dropped without a word.
    if (secondDocumentLine > 0)
      throw SourceError(path + ":" + std::to_string(secondDocumentLine) + ": a show file holds one YAML document; a second one starts here");
    // An empty file, or one holding only comments, is accepted and adds nothing.
    if (root.IsNull()) return;
    long budget = 1000000;
    // Must come before the lookups by key below, which would settle on one of two equal keys
    // without a message. Each file starts with a budget of its own.
    checkDuplicateKeys(src, root, budget);
    allowOnly(src, root, {"include", "textures", "texts", "models", "scenes", "timeline", "music", "loading"}, "a show file");
    if (root["music"]) {
      // A later setting replaces an earlier one. Since includes are read at the end of this
      // function, music named in an included file wins over music named in the file that includes
      // it. A path that was replaced stays in the list of inputs.
      show.musicPath = (src.dir / text(src, root["music"], "music")).string();
      musicWhere = where(src, root["music"]);
      noteInput(show.musicPath);
    }
    // Two forms: a map describes a picture to be painted and is stored for later, while a plain
    // text names a picture file.
    if (root["loading"] && root["loading"].IsMap()) {
      loadingNode = {src, root["loading"]};
      hasLoadingPicture = true;
    }
    else if (root["loading"]) {
      show.loadingPath = (src.dir / text(src, root["loading"], "loading")).string();
      loadingWhere = where(src, root["loading"]);
      noteInput(show.loadingPath);
    }
    const char* keys[] = {"textures", "texts", "models", "scenes", "timeline"};
    for (int k = 0; k < 5; ++k) {
      if (!root[keys[k]] || root[keys[k]].IsNull()) continue;  // "scenes:" with nothing under it
      if (!root[keys[k]].IsSequence()) fail(src, root[keys[k]], std::string(keys[k]) + " must be a list");
      // Appending in reading order fixes the numbering of the whole show: a file's own entries
      // come first, then those of its includes, depth first. A YAML node is a handle that keeps
      // its tree alive, so it stays usable after root is gone.
      sections[k].emplace_back(src, root[keys[k]]);
    }
    if (root["include"]) {
      if (!root["include"].IsSequence()) fail(src, root["include"], "include must be a list of files");
      // Each include is read completely, with its own includes, before the next one. The place of
      // the include entry goes along so that an unreadable file is reported there.
      for (const auto& inc : root["include"])
        readFile((src.dir / text(src, inc, "include")).string(), depth + 1, where(src, inc));
    }
  }

  // -------------------------------------------------------------------------------------------
  // Textures and texts

  void collectNames() {
    // Numbers everything before anything is compiled, so an entry may refer to one that appears
    // later or in another file. The counters run on across files, and that running position is the
    // number written to the output.
    int slot = 0;
    for (auto& [src, list] : sections[kSecTextures])
      for (const auto& t : list) {
        if (!t.IsMap() || !t["name"]) fail(src, t, "a texture needs a name");
        textures.add(src, t["name"], text(src, t["name"], "texture name"), slot++);
        show.names.textures.push_back(t["name"].Scalar());
      }
    // Tested after the loop so that the message can give the full count. The list cannot be empty
    // here, because a count above the limit needs at least one section.
    if (slot > kAssets) fail(sections[kSecTextures].back().first, sections[kSecTextures].back().second,
                             "the asset list holds at most 64 textures, this show has " + std::to_string(slot));
    int m = 0;
    for (auto& [src, list] : sections[kSecModels])
      for (const auto& t : list) {
        if (!t.IsMap() || !t["name"]) fail(src, t, "a model needs a name");
        models.add(src, t["name"], text(src, t["name"], "model name"), m++);
        show.names.models.push_back(t["name"].Scalar());
      }
    if (m > kModels) fail(sections[kSecModels].back().first, sections[kSecModels].back().second,
                          "at most 64 models, this show has " + std::to_string(m));
    int s = 0;
    for (auto& [src, list] : sections[kSecScenes])
      for (const auto& t : list) {
        if (!t.IsMap() || !t["name"]) fail(src, t, "a scene needs a name");
        scenes.add(src, t["name"], text(src, t["name"], "scene name"), s++);
        show.names.scenes.push_back(t["name"].Scalar());
      }
    if (s > kScenes) fail(sections[kSecScenes].back().first, sections[kSecScenes].back().second,
                          "at most 64 scenes, this show has " + std::to_string(s));
    // Texts are finished in this pass, unlike textures, models and scenes, of which only the names
    // are taken. Unnamed texts are counted too, so they can be referred to by number.
    int n = 0;
    for (auto& [src, list] : sections[kSecTexts])
      for (const auto& t : list) {
        std::string value;
        // An empty name is stored first and replaced if the text has one, which keeps this list in
        // step with the list of texts.
        show.names.texts.emplace_back();
        if (t.IsMap()) {
          allowOnly(src, t, {"name", "text"}, "text");
          value = text(src, t["text"], "text");
          textsByName.add(src, t["name"], text(src, t["name"], "text name"), n);
          show.names.texts.back() = t["name"].Scalar();
        } else {
          value = text(src, t, "text");
        }
        // The size counts bytes, so a character that takes two bytes in UTF-8 counts twice.
        if (value.size() > 255) fail(src, t, "a text holds at most 255 characters");
        if (value.find('\n') != std::string::npos) fail(src, t, "a text is one line");
        const std::string undrawn = undrawnCharacters(value);
        // A character without a glyph only warns: the text is stored unchanged and keeps its
        // number.
        if (!undrawn.empty())
          warn(src, t, undrawn + " in text " + std::to_string(n) + " will not be drawn (text layers draw the characters 32 to 126)");
        show.texts.push_back(value);
        ++n;
      }
  }

  // Returns one number for two kinds of texture: 0 and up is an asset slot, and -n is render
  // target n, so "rt3" gives -3. Users of the result must tell the two apart by the sign.
  int textureRef(const Source& src, const YAML::Node& node) {
    if (node.IsScalar()) {
      const std::string& s = node.Scalar();
      // This test comes before the texture names, so a text that starts with "rt" and goes on is
      // read as a render target and never looked up as a name. "rt" alone is still an ordinary
      // name.
      if (s.rfind("rt", 0) == 0 && s.size() > 2) {
        char* end = nullptr;
        const long n = std::strtol(s.c_str() + 2, &end, 10);
        if (*end == '\0' && n >= 1 && n <= kRenderTargets) return static_cast<int>(-n);
        fail(src, node, "render target '" + s + "' is outside rt1..rt14");
      }
    }
    const int v = textures.find(src, node);
    // Catches numbers written directly; a name that was found is within range already. Negative
    // numbers down to the last render target pass, so -2 means the same as "rt2".
    if (v >= static_cast<int>(textures.index.size()) || v < -kRenderTargets)
      fail(src, node, "texture number " + std::to_string(v) + " is beyond the asset list (" +
                          std::to_string(textures.index.size()) + " textures) or the render targets (rt1..rt14)");
    return v;
  }

  // Walks the same lists in the same order as collectNames, so the position of each asset equals
  // the slot number its name stands for. It needs the texts to be collected, because text layers
  // are checked against their count.
  void compileTextures() {
    if (hasLoadingPicture) {
      allowOnly(loadingNode.first, loadingNode.second, {"size", "layers"}, "the loading picture");
      show.loadingPicture = describeTexture(loadingNode.first, loadingNode.second, "loading");
    }
    for (auto& [src, list] : sections[kSecTextures])
      for (const auto& t : list) {
        Asset a;
        a.name = t["name"].Scalar();
        // A texture is one of three kinds, tested in this order: a picture painted from layers and
        // named .png, an image file that is copied, or a generated texture whose description is
        // named .etx. Each kind allows only its own fields, so mixing them is reported.
        if (t["picture"]) {
          allowOnly(src, t, {"name", "picture"}, "a picture texture");
          a.image = true;
          a.picture = true;
          a.fileName = a.name + ".png";
          a.description = describeTexture(src, t["picture"], a.name);
          show.usage["image assets"].insert("texture " + a.name + " (painted by the build)");
        } else if (t["image"]) {
          allowOnly(src, t, {"name", "image"}, "an image texture");
          a.image = true;
          a.imagePath = (src.dir / text(src, t["image"], "image")).string();
          noteInput(a.imagePath);
          // Tested now so that an absent image is reported at the place that names it.
          if (!fs::is_regular_file(a.imagePath)) fail(src, t["image"], "image file '" + a.imagePath + "' not found");
          // The file takes the texture's name but keeps the image's own extension: texture "wall"
          // with image "brick.PNG" becomes "wall.PNG".
          a.fileName = a.name + fs::path(a.imagePath).extension().string();
          // Looks at the last and the third-last character only, so an ending such as ".etx" is
          // refused whatever stands between the e and the x.
          if (a.fileName.size() >= 3 && a.fileName.back() == 'x' && a.fileName[a.fileName.size() - 3] == 'e')
            fail(src, t["image"], "an image name must not end like a description file (e?x)");
          show.usage["image assets"].insert("texture " + a.name);
        } else {
          allowOnly(src, t, {"name", "size", "layers"}, "a generated texture");
          a.fileName = a.name + ".etx";
          a.description = describeTexture(src, t, a.name);
        }
        show.assets.push_back(std::move(a));
      }
  }

  // The description is a run of words: 1, the size exponent, the number of layers plus one, then
  // for each layer its parameter count, operation code and parameters, and ten zero words at the
  // end. The name is used for the usage notes only.
  std::vector<int32_t> describeTexture(const Source& src, const YAML::Node& t, const std::string& name) {
    std::vector<int32_t> w;
    // Without a size the exponent is 9, a texture of 512 x 512.
    const long exponent = t["size"] ? integer(src, t["size"], "size") : 9;
    if (exponent < 1 || exponent > 10) fail(src, t["size"], "size is an exponent from 1 (2 x 2) to 10 (1024 x 1024)");
    const YAML::Node layers = t["layers"];
    if (!layers || !layers.IsSequence()) fail(src, t, "a generated texture needs a list of layers");
    if (layers.size() > static_cast<size_t>(kTexLayers))
      fail(src, layers, "a texture holds at most 79 layers, this one has " + std::to_string(layers.size()));
    w.push_back(1);  // header
    w.push_back(static_cast<int32_t>(exponent));
    w.push_back(static_cast<int32_t>(layers.size() + 1));
    for (const auto& layer : layers) {
      if (!layer.IsMap() || !layer["op"]) fail(src, layer, "a layer needs an op");
      const std::string opName = text(src, layer["op"], "op");
      const TexOpInfo* op = texOpByName(opName);
      if (!op) fail(src, layer["op"], "unknown texture operation '" + opName + "'");
      show.usage["texture operation " + std::string(op->name)].insert("texture " + name);
      std::vector<float> p;
      // A layer gives its parameters either as the bare list p, in the operation's own order, or
      // by name. The two cannot be mixed, because each form allows only its own keys.
      if (layer["p"]) {
        allowOnly(src, layer, {"op", "p"}, "a layer");
        if (!layer["p"].IsSequence()) fail(src, layer["p"], "p is a list of numbers");
        for (const auto& v : layer["p"]) p.push_back(static_cast<float>(number(src, v, "parameter")));
      } else {
        std::vector<std::string> names;
        for (const char* n : op->params) names.emplace_back(n);
        allowOnly(src, layer, {"op"}, ("a " + opName + " layer").c_str(), names);
        // Parameters that are not named stay 0, and zeros at the end are then dropped until one
        // value is left: 1, 0, 2, 0, 0 is stored as 1, 0, 2. Zeros in the middle must stay, since
        // a parameter is known by its position.
        p.assign(op->params.size(), 0.0f);
        for (size_t i = 0; i < op->params.size(); ++i) {
          const YAML::Node v = layer[op->params[i]];
          if (!v) continue;
          p[i] = layerValue(src, *op, op->params[i], v);
        }
        while (!p.empty() && p.back() == 0.0f && p.size() > 1) p.pop_back();
      }
      // Covers an empty list p and an operation without parameters. checkLayer reads the first
      // value without testing the size, so the list must not be empty from here on.
      if (p.empty()) p.push_back(0.0f);
      if (p.size() > static_cast<size_t>(kTexParams)) fail(src, layer, "a layer holds at most 60 parameters");
      checkLayer(src, layer, *op, p, static_cast<int>(exponent));
      // The count comes before the code here and in clips, but after it in the records written by
      // parseOp.
      w.push_back(static_cast<int32_t>(p.size()));
      w.push_back(op->code);
      for (float f : p) w.push_back(floatWord(f));
    }
    for (int g = 0; g < 10; ++g) w.push_back(0);  // no grids
    return w;
  }

  float layerValue(const Source& src, const TexOpInfo& op, const char* param, const YAML::Node& v) {
    const std::string p = param;
    if (op.code == 26 && p == "font") return static_cast<float>(named(src, v, kFonts, "font"));
    if (op.code == 26 && p == "text") return static_cast<float>(textsByName.find(src, v));
    // For these two switches a value that begins with a digit is read as a number, and anything
    // else must be one of the words flag knows: "true" gives 1, and "0.5" is passed on as 0.5.
    if (op.code == 0 && (p == "chebyshev" || p == "cells") && v.IsScalar() && !std::isdigit(v.Scalar()[0]))
      return flag(src, v, param) ? 1.0f : 0.0f;
    return static_cast<float>(number(src, v, param));
  }

  void checkLayer(const Source& src, const YAML::Node& layer, const TexOpInfo& op, const std::vector<float>& p, int exponent) {
    // Finds the node to blame. With the bare list form there is no key of that name, and the
    // message then points at the layer.
    auto at = [&](const char* name) { return layer[name] ? layer[name] : layer; };
    // Values are tested after truncation toward zero, so 2.9 counts as work texture 2 and -0.5 as
    // 0.
    const int target = truncToInt(p[0]);
    if (target < 0 || target > 2) fail(src, at("target"), "target is a work texture 0, 1 or 2");
    const int unit = p.size() > 1 ? truncToInt(p[1]) : 0;
    // The second value is a source only for operations that list a parameter of that name. For
    // code 26 the same position holds the charset, which is tested below.
    const bool hasSource = std::find(op.params.begin(), op.params.end(), std::string("source")) != op.params.end();
    if (hasSource && (unit < 0 || unit > 2)) fail(src, at("source"), "source is a work texture 0, 1 or 2");
    if (op.code == 26) {
      const int font = p.size() > 3 ? truncToInt(p[3]) : 0;
      if (font < 0 || font > 15) fail(src, at("font"), "font is 0..15");
      if (unit != 0 && unit != 1) fail(src, at("charset"), "charset is 0 (text) or 1 (symbol)");
      // Zeros at the end of the list may have been dropped, so a position beyond it reads as 0. In
      // a show without texts even text 0 is out of range and fails.
      const int t = p.size() > 4 ? truncToInt(p[4]) : 0;
      if (t < 0 || t >= static_cast<int>(show.texts.size()))
        fail(src, at("text"), "text " + std::to_string(t) + " is beyond the texts (" + std::to_string(show.texts.size()) + ")");
      show.usage["texture operation text"].insert("text " + std::to_string(t));
      // The glyph height in pixels of this texture, and the raster position: outside the view
      // at depth 2.7 (+-0.9827) OpenGL drops the glyphs.
      const double height = p.size() > 2 ? p[2] : 0.0;
      // The factor is 1/512, so the height is in pixels of a 512-pixel texture and scales with the
      // size. Height 24 at exponent 9 gives 24 pixels; height 3 at exponent 7 gives 128 * 3 / 512
      // = 0.75, which truncates to 0 and is refused.
      const int pixels = truncToInt(static_cast<float>(std::ldexp(1.0, exponent) * height * 0.001953125));
      if (pixels < 1)
        fail(src, at("height"), "text height " + floatText(static_cast<float>(height)) + " gives glyphs of " + std::to_string(pixels) +
                                    " pixels on this " + std::to_string(1 << exponent) + "-pixel texture; nothing would be drawn");
      for (size_t i : {5u, 6u}) {
        const float v = p.size() > i ? p[i] : 0.0f;
        // Written as a negated comparison so that NaN fails too. The limit of 0.98 lies just
        // inside the edge named above.
        if (!(std::fabs(v) <= 0.98f))
          fail(src, at(i == 5 ? "x" : "y"), std::string(i == 5 ? "x" : "y") + " " + floatText(v) +
                                                " is outside -0.98..0.98: the text would start outside the texture and draw nothing");
      }
    }
  }

  // -------------------------------------------------------------------------------------------
  // Models

  void compileModels() {
    for (auto& [src, list] : sections[kSecModels])
      for (const auto& m : list) {
        allowOnly(src, m, {"name", "colour", "shading", "ops", "inputs"}, "a model");
        const std::string name = m["name"].Scalar();
        // The words of one model, in order: four colour floats, the shading flag, the number of
        // operations plus one, two zero words, the operation records, then ten input mesh blocks.
        std::vector<int32_t> w;
        float colour[4] = {1, 1, 1, 0.5f};
        if (m["colour"]) {
          if (!m["colour"].IsSequence() || m["colour"].size() != 4) fail(src, m["colour"], "colour is [r, g, b, a]");
          for (int i = 0; i < 4; ++i) colour[i] = static_cast<float>(number(src, m["colour"][i], "colour"));
        }
        for (float c : colour) w.push_back(floatWord(c));
        int flat = 0;
        if (m["shading"]) {
          const std::string s = text(src, m["shading"], "shading");
          if (s == "flat") flat = 1;
          else if (s != "smooth") fail(src, m["shading"], "shading is smooth or flat");
        }
        w.push_back(flat);
        const YAML::Node ops = m["ops"];
        const size_t n = ops ? ops.size() : 0;
        if (ops && !ops.IsSequence()) fail(src, ops, "ops is a list like - torus(0, 24, 12, 3, 1)");
        if (n > static_cast<size_t>(kModelRecords))
          fail(src, ops, "a model holds at most 79 operations, this one has " + std::to_string(n));
        w.push_back(static_cast<int32_t>(n + 1));
        w.push_back(0);
        w.push_back(0);
        for (size_t i = 0; i < n; ++i) parseOp(src, ops[i], name, w);
        // Each block starts as 0 vertices and 0 triangles, the same head that importObj writes.
        // All ten are appended below even when empty, so a block's place in the stream gives its
        // number.
        std::vector<std::vector<int32_t>> inputs(kInputMeshes, std::vector<int32_t>{0, 0});
        if (m["inputs"]) {
          if (!m["inputs"].IsMap()) fail(src, m["inputs"], "inputs maps an input mesh number 0..9 to an OBJ file");
          for (const auto& kv : m["inputs"]) {
            const long slot = integer(src, kv.first, "input mesh");
            if (slot < 0 || slot >= kInputMeshes) fail(src, kv.first, "input mesh numbers are 0..9");
            const std::string obj = (src.dir / text(src, kv.second, "OBJ file")).string();
            noteInput(obj);
            // An error in the mesh names the OBJ file and its line; passing it through fail puts
            // the place in the show that names the mesh in front of it.
            try {
              inputs[slot] = importObj(obj);
            } catch (const SourceError& e) {
              fail(src, kv.second, e.what());
            }
            show.usage["input meshes (OBJ)"].insert("model " + name);
          }
        }
        for (const auto& block : inputs) w.insert(w.end(), block.begin(), block.end());
        // Runs on the complete words, input meshes included, before they join the table. An empty
        // string means no fault.
        if (g_modelCheck) {
          const std::string fault = g_modelCheck(w);
          if (!fault.empty()) fail(src, m, "model '" + name + "': " + fault);
        }
        // The word count goes in front of each model and does not include itself, so a reader can
        // step from one model to the next.
        show.modelTable.push_back(static_cast<int32_t>(w.size()));
        show.modelTable.insert(show.modelTable.end(), w.begin(), w.end());
        ++show.modelCount;
      }
  }

  // Reads one call such as torus(0, 24, 12, 3, 1) and appends the operation's code, the number of
  // parameters and their float words. Nothing is appended until the text, the counts and the
  // ranges have passed.
  void parseOp(const Source& src, const YAML::Node& node, const std::string& model, std::vector<int32_t>& w) {
    const std::string s = text(src, node, "operation");
    const size_t open = s.find('(');
    const size_t close = s.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open || s.find_first_not_of(" \t", close + 1) != std::string::npos)
      fail(src, node, "an operation is written name(p0, p1, ...): '" + s + "'");
    std::string opName = s.substr(0, open);
    // Drops blanks between the name and the bracket. When there is no name the search finds
    // nothing and the + 1 wraps to 0, so the text becomes empty and is refused as unknown.
    opName.erase(opName.find_last_not_of(" \t") + 1);
    const MeshOpInfo* op = meshOpByName(opName);
    if (!op) fail(src, node, "unknown mesh operation '" + opName + "'");
    std::vector<float> params;
    std::stringstream args(s.substr(open + 1, close - open - 1));
    std::string arg;
    while (std::getline(args, arg, ',')) {
      const size_t b = arg.find_first_not_of(" \t");
      // A blank between commas is an error. Only when the whole list is blank does the loop simply
      // end, which leads to the clearer message below about needing a parameter.
      if (b == std::string::npos) {
        if (params.empty() && args.eof()) break;
        fail(src, node, "empty parameter in '" + s + "'");
      }
      // Blanks after a number have to go because the test two steps below wants the conversion to
      // reach the end of the text.
      arg = arg.substr(b, arg.find_last_not_of(" \t") - b + 1);
      char* end = nullptr;
      const double v = std::strtod(arg.c_str(), &end);
      if (*end != '\0') fail(src, node, "parameter '" + arg + "' of " + opName + " is not a number");
      params.push_back(static_cast<float>(v));
    }
    if (params.empty()) fail(src, node, opName + " needs at least one parameter (a record without parameters never runs)");
    if (params.size() > static_cast<size_t>(kModelParams)) fail(src, node, "an operation holds at most 60 parameters");
    // The operation with code 34 may have more values than it has named parameters; for it only
    // the general limit above applies.
    if (params.size() > op->params.size() && op->code != 34)
      fail(src, node, opName + " takes at most " + std::to_string(op->params.size()) + " parameters");
    // Too few parameters only warn. The record stores the count actually given and is not padded
    // with zeros.
    if (params.size() < op->params.size()) {
      std::string missing;
      for (size_t i = params.size(); i < op->params.size(); ++i) missing += std::string(missing.empty() ? "" : ", ") + op->params[i];
      warn(src, node, opName + " reads " + std::to_string(op->params.size()) + " parameters, " + std::to_string(params.size()) +
                          " given: " + missing + " read 0");
    }
    checkOp(src, node, *op, params);
    show.usage["mesh operation " + std::string(op->name)].insert("model " + model);
    w.push_back(op->code);
    w.push_back(static_cast<int32_t>(params.size()));
    for (float f : params) w.push_back(floatWord(f));
  }

  void checkOp(const Source& src, const YAML::Node& node, const MeshOpInfo& op, const std::vector<float>& p) {
    // Looks a value up by its parameter name. Null means that the operation has no such parameter
    // or that the call stopped short of it, and the tests below then pass it over; one set of
    // tests can thus serve all operations.
    auto param = [&](const char* name) -> const float* {
      for (size_t i = 0; i < op.params.size() && i < p.size(); ++i)
        if (std::strcmp(op.params[i], name) == 0) return &p[i];
      return nullptr;
    };
    for (const char* meshParam : {"mesh", "sourceMesh", "pointMesh", "targetMesh", "inputMesh"}) {
      const float* v = param(meshParam);
      if (v && (truncToInt(*v) < 0 || truncToInt(*v) > 9))
        fail(src, node, std::string(op.name) + ": " + meshParam + " " + std::to_string(truncToInt(*v)) + " is outside 0..9");
    }
    if (const float* box = param("box")) {
      const int b = truncToInt(*box);
      // Code 15 is the one operation that may also use -1 here; for the others the lowest box is
      // 0.
      if (b > 14 || b < (op.code == 15 ? -1 : 0)) fail(src, node, std::string(op.name) + ": box " + std::to_string(b) + " is outside 0..14");
    }
    if (op.code == 5) {
      const float* major = param("majorSegments");
      const float* minor = param("minorSegments");
      if ((major && truncToInt(*major) > 255) || (minor && truncToInt(*minor) > 255))
        fail(src, node, "torus: segment counts are at most 255");
    }
    // A mode out of range is reported as a warning and written to the model as it stands.
    if (op.code == 17 && p.size() > 1 && (truncToInt(p[1]) < 0 || truncToInt(p[1]) > 3))
      warn(src, node, "projectUV: mode " + std::to_string(truncToInt(p[1])) + " is outside 0..3 and changes nothing");
    // The lower limit for segment counts holds for each operation that has one of these
    // parameters. The upper limit of 255 above belongs to code 5 alone.
    for (const char* countParam : {"segments", "majorSegments", "minorSegments"}) {
      const float* v = param(countParam);
      if (v && truncToInt(*v) < 1) fail(src, node, std::string(op.name) + ": " + countParam + " must be at least 1");
    }
  }

  // -------------------------------------------------------------------------------------------
  // Scenes

  void compileScenes() {
    // The scenes open the project words: their number, then each scene in turn. compileTimeline
    // appends the clips to the same vector, so it has to run afterwards.
    std::vector<int32_t>& w = show.project;
    w.push_back(static_cast<int32_t>(scenes.index.size()));
    viewsOfScene.clear();
    for (auto& [src, list] : sections[kSecScenes])
      for (const auto& sc : list) compileScene(src, sc, w);
  }

  // Writes one scene: the object and view counts, the objects, the cameras, the lights, then the
  // emitter count and emitters, and the attractor count and attractors. Limits and names are
  // settled before the first word, because emitters refer to objects and attractors to emitters.
  void compileScene(const Source& src, const YAML::Node& sc, std::vector<int32_t>& w) {
    allowOnly(src, sc, {"name", "objects", "views", "emitters", "attractors"}, "a scene");
    const std::string sceneName = sc["name"].Scalar();
    Names views{{}, "view of scene " + sceneName};
    Names objects{{}, "object of scene " + sceneName};
    Names emitters{{}, "emitter of scene " + sceneName};
    // An absent list comes back as an undefined node, which counts as zero entries below.
    auto list = [&](const char* key) {
      YAML::Node n = sc[key];
      if (n && !n.IsSequence()) fail(src, n, std::string(key) + " must be a list");
      return n;
    };
    const YAML::Node objs = list("objects"), vws = list("views"), ems = list("emitters"), ats = list("attractors");
    const size_t O = objs ? objs.size() : 0, V = vws ? vws.size() : 0, E = ems ? ems.size() : 0, A = ats ? ats.size() : 0;
    if (O > static_cast<size_t>(kObjects)) fail(src, objs, "a scene holds at most 64 objects, '" + sceneName + "' has " + std::to_string(O));
    if (V > static_cast<size_t>(kViews)) fail(src, vws, "a scene holds at most 32 views, '" + sceneName + "' has " + std::to_string(V));
    if (E > static_cast<size_t>(kEmitters)) fail(src, ems, "a scene holds at most 10 emitters, '" + sceneName + "' has " + std::to_string(E));
    if (A > static_cast<size_t>(kAttractors)) fail(src, ats, "a scene holds at most 10 attractors, '" + sceneName + "' has " + std::to_string(A));
    // A reference into a vector, good only while no further scene is added; it is used within this
    // call and not kept.
    ShowNames::Scene& named = show.names.inScene.emplace_back();
    // Stores one name per entry, empty when there is none, so positions match the stream.
    // Attractors come without a lookup table since nothing refers to them by name; their names may
    // therefore repeat and are only tested for line breaks.
    auto nameAll = [&](const YAML::Node& list, size_t n, Names* names, std::vector<std::string>& out) {
      for (size_t i = 0; i < n; ++i) {
        const YAML::Node at = list[i]["name"];
        out.push_back(at ? text(src, at, "name") : "");
        if (at && names) names->add(src, at, at.Scalar(), static_cast<int>(i));
        else if (at && out.back().find_first_of("\r\n") != std::string::npos) fail(src, at, "a name is one line of text");
      }
    };
    nameAll(objs, O, &objects, named.objects);
    nameAll(vws, V, &views, named.views);
    nameAll(ems, E, &emitters, named.emitters);
    nameAll(ats, A, nullptr, named.attractors);
    // The table lists named views only, so the true count travels along under a key of its own. It
    // must go in after the real names, and the size of this table is no longer a number of views.
    views.index.emplace("__count", static_cast<int>(V));
    viewsOfScene.push_back(views);

    w.push_back(static_cast<int32_t>(O));
    w.push_back(static_cast<int32_t>(V));
    for (size_t i = 0; i < O; ++i) compileObject(src, objs[i], sceneName, w);
    for (size_t i = 0; i < V; ++i) compileCamera(src, vws[i], w);
    // A second loop over the same views: all cameras come first, then all lights, so the two are
    // not interleaved in the stream.
    for (size_t i = 0; i < V; ++i) compileLight(src, vws[i], w);
    w.push_back(static_cast<int32_t>(E));
    for (size_t i = 0; i < E; ++i) compileEmitter(src, ems[i], sceneName, objects, O, w);
    w.push_back(static_cast<int32_t>(A));
    for (size_t i = 0; i < A; ++i) compileAttractor(src, ats[i], sceneName, emitters, E, w);
  }

  // colour: [r, g, b] or [r, g, b, a]: constants or tracks for the four colour tracks from first.
  // Tracks named r, g, b, a on their own still win.
  void colourTracks(const Source& src, const YAML::Node& map, std::vector<TrackWords>& tracks, int first) {
    const YAML::Node c = map["colour"];
    if (!c) return;
    if (!c.IsSequence() || c.size() < 3 || c.size() > 4) fail(src, c, "colour is [r, g, b] or [r, g, b, a]");
    for (size_t i = 0; i < c.size(); ++i) {
      auto conv = [&](const YAML::Node& n) { return static_cast<float>(number(src, n, "colour")); };
      // Only the components written are touched, so with three values the fourth track keeps its
      // default. A component can be a full track: [1, 0, {keys: [[0, 0], [1, 1]]}] animates the
      // third one.
      tracks[static_cast<size_t>(first) + i] = parseTrack(src, c[i], tracks[static_cast<size_t>(first) + i], conv);
    }
  }

  // Tracks not listed keep the constant 0; for the listed positions only the value of the single
  // key changes. The listed positions must be below the count.
  static std::vector<TrackWords> defaults(int count, std::initializer_list<std::pair<int, float>> firstValues) {
    std::vector<TrackWords> t(static_cast<size_t>(count));
    for (const auto& [i, v] : firstValues) t[static_cast<size_t>(i)].keys[0].second = v;
    return t;
  }

  void compileObject(const Source& src, const YAML::Node& o, const std::string& scene, std::vector<int32_t>& w) {
    // An object's tracks and its other fields share one map, so the allowed keys are the schema's
    // track names plus the fixed list below.
    std::vector<std::string> keys = trackNames(objectTracks());
    for (const char* k : {"name", "model", "seed", "kind", "sides", "depthTest", "lighting", "texturing", "cullFaces",
                          "passes", "specular", "program", "uniforms", "length", "radius", "step", "wobble", "colour"})
      keys.emplace_back(k);
    allowOnly(src, o, {}, "an object", keys);
    const std::string where = "scene " + scene + ", object " + (o["name"] ? o["name"].Scalar() : "?");
    int kind = 0;
    if (o["kind"]) {
      const std::string k = text(src, o["kind"], "kind");
      if (k == "tube") {
        if (!o["sides"]) fail(src, o, "a tube needs sides (2 or more)");
        const long sides = integer(src, o["sides"], "sides");
        if (sides < 2) fail(src, o["sides"], "a tube has at least 2 sides");
        // The number of sides is folded into the kind word: 2 sides give 1 and 6 sides give 5. A
        // kind above 0 therefore means a tube, which is what the tests below rely on.
        kind = static_cast<int>(sides - 1);
      } else if (!valueOf(kObjectKinds, k, &kind)) {
        fail(src, o["kind"], "unknown object kind '" + k + "' (one of " + namesOf(kObjectKinds, {"tube"}) + ")");
      }
    }
    const char* kindName = kind > 0 ? "tube" : nameOf(kObjectKinds, kind);
    show.usage[std::string("object kind ") + (kindName ? kindName : "other")].insert(where);
    int model = 0;
    if (kind > 0) {
      // For a tube the model word carries the seed, and a model named on it is not looked up.
      // Other kinds look the model up, and kind 0 also checks it against the number of models.
      model = o["seed"] ? static_cast<int>(integer(src, o["seed"], "seed")) : 0;
    } else if (o["model"]) {
      model = models.find(src, o["model"]);
      if (kind == 0 && (model < 0 || model >= modelCountExpected))
        fail(src, o["model"], "model " + std::to_string(model) + " is beyond the models (" + std::to_string(modelCountExpected) + ")");
    }
    auto onOff = [&](const char* key, int fallback) { return o[key] ? (flag(src, o[key], key) ? 1 : 0) : fallback; };
    // With no passes given, the first pass has mode 1 and the second mode 0, both with texture 0.
    // Entries in the list are taken by position: the first is the opaque pass, the second the
    // blended one.
    int passMode[2] = {1, 0}, passTexture[2] = {0, 0};
    auto notePasses = [&] {
      for (int i = 0; i < 2; ++i) {
        const char* modeName = nameOf(kPassModes, passMode[i]);
        show.usage[std::string("pass ") + (i == 0 ? "opaque " : "blended ") + (modeName ? modeName : "?")].insert(where);
      }
    };
    if (o["passes"]) {
      const YAML::Node ps = o["passes"];
      if (!ps.IsSequence() || ps.size() > 2) fail(src, ps, "passes is a list of at most two passes (opaque, blended)");
      for (size_t i = 0; i < ps.size(); ++i) {
        allowOnly(src, ps[i], {"mode", "texture"}, "a pass");
        if (ps[i]["mode"]) passMode[i] = named(src, ps[i]["mode"], kPassModes, "pass mode");
        if (ps[i]["texture"]) passTexture[i] = textureRef(src, ps[i]["texture"]);
      }
    }
    notePasses();
    int program = 0;
    if (o["program"]) {
      const YAML::Node p = o["program"];
      // The program word is 0 for none and otherwise the material's index plus one, so index 0 can
      // be told apart from no program.
      if (p.IsScalar() && p.Scalar() == "none") program = 0;
      else {
        int index = -1;
        std::string names = "none";
        for (size_t i = 0; i < materials().size(); ++i) {
          if (p.IsScalar() && p.Scalar() == materials()[i].name) index = static_cast<int>(i);
          names += std::string(", ") + materials()[i].name;
        }
        char* end = nullptr;
        const std::string given = p.IsScalar() ? p.Scalar() : "?";
        // Tried as a number only when no material has that name. After a match by name the end
        // pointer is still null, and the test below uses that to skip its look at the leftover
        // characters.
        if (index < 0) index = static_cast<int>(std::strtol(given.c_str(), &end, 10));
        if (index < 0 || index > 15 || (end && (given.empty() || *end != '\0')))
          fail(src, p, "unknown program '" + given + "' (a number 0..15 or one of " + names + ")");
        program = index + 1;
        show.usage["material program " + std::to_string(index) + " " + materials()[static_cast<size_t>(index)].name].insert(where);
      }
    }
    // Twelve words in a fixed order, then the 24 tracks. The reader finds each value by its
    // position, so an optional field is written with its default, not left out.
    w.push_back(model);
    w.push_back(onOff("cullFaces", 0));
    w.push_back(onOff("lighting", 1));
    w.push_back(onOff("texturing", 1));
    w.push_back(onOff("depthTest", 1));
    const float specular = o["specular"] ? static_cast<float>(number(src, o["specular"], "specular")) : 0.0f;
    // The comparison is negated so that NaN warns as well. The value is written unchanged.
    if (!(specular >= 0.0f && specular <= 1.0f)) warn(src, o["specular"], "specular " + floatText(specular) + " is outside 0..1");
    w.push_back(floatWord(specular));
    w.push_back(kind);
    w.push_back(program);
    w.push_back(passMode[0]);
    w.push_back(passTexture[0]);
    w.push_back(passMode[1]);
    w.push_back(passTexture[1]);

    // Colour r g b a defaults to 1: with the model's base colour (1, 1, 1 unless set) an object
    // that sets no colour draws at full brightness.
    std::vector<TrackWords> tracks =
        defaults(24, {{3, 1.0f}, {4, 1.0f}, {5, 1.0f}, {6, 1.0f}, {10, 1.0f}, {11, 1.0f}, {12, 1.0f}, {23, 1.0f}});
    // The default of track 23 is the value 1 with scale 15. A track written in the source starts
    // again from scale 1, so a plain 5 there means 5 and not 75.
    tracks[23].scale = 15.0f;
    // Tube shape names stand for the scale tracks and the shininess track.
    colourTracks(src, o, tracks, 3);
    parseTracks(src, o, objectTracks(), tracks,
                {{"length", "scaleX"}, {"radius", "scaleY"}, {"step", "scaleZ"}, {"wobble", "shininess"}});
    if (o["uniforms"]) {
      if (program == 0) fail(src, o["uniforms"], "uniforms need a program");
      const MaterialInfo& mat = materials()[static_cast<size_t>(program - 1)];
      if (!o["uniforms"].IsMap()) fail(src, o["uniforms"], "uniforms maps uniform names to values");
      for (const auto& kv : o["uniforms"]) {
        int slot = -1;
        // A uniform's position in the material's list chooses its track, starting at 13: the third
        // uniform fills track 15.
        for (size_t i = 0; i < mat.uniforms.size(); ++i)
          if (kv.first.Scalar() == mat.uniforms[i].first) slot = static_cast<int>(i);
        if (slot < 0) fail(src, kv.first, "program " + std::string(mat.name) + " has no uniform '" + kv.first.Scalar() + "'");
        // A uniform marked 's' holds a texture, so a constant may be a texture name or a render
        // target and is stored as a signed number: "rt2" becomes -2.0.
        const bool sampler = mat.uniforms[static_cast<size_t>(slot)].second == 's';
        tracks[static_cast<size_t>(13 + slot)] = parseTrack(src, kv.second, tracks[static_cast<size_t>(13 + slot)], [&](const YAML::Node& n) {
          return sampler ? static_cast<float>(textureRef(src, n)) : static_cast<float>(number(src, n, "uniform value"));
        });
      }
    }
    for (const TrackWords& t : tracks) emitTrack(w, t);
  }

  void compileCamera(const Source& src, const YAML::Node& v, std::vector<int32_t>& w) {
    allowOnly(src, v, {"name", "camera", "light"}, "a view");
    // Eight tracks, each a constant 0 unless set, are written even for a view without a camera, so
    // the number of tracks per view does not change.
    std::vector<TrackWords> tracks = defaults(8, {});
    if (v["camera"]) {
      allowOnly(src, v["camera"], {}, "a camera", trackNames(cameraTracks()));
      parseTracks(src, v["camera"], cameraTracks(), tracks);
    }
    for (const TrackWords& t : tracks) emitTrack(w, t);
  }

  void compileLight(const Source& src, const YAML::Node& v, std::vector<int32_t>& w) {
    // Ten tracks, of which the last three default to 1. The view's own keys were already checked
    // by compileCamera, which runs over all views first.
    std::vector<TrackWords> tracks = defaults(10, {{7, 1.0f}, {8, 1.0f}, {9, 1.0f}});
    if (v["light"]) {
      allowOnly(src, v["light"], {}, "a light", trackNames(lightTracks()));
      parseTracks(src, v["light"], lightTracks(), tracks);
    }
    for (const TrackWords& t : tracks) emitTrack(w, t);
  }

  void compileEmitter(const Source& src, const YAML::Node& e, const std::string& scene, const Names& objects, size_t objectCount,
                      std::vector<int32_t>& w) {
    std::vector<std::string> keys = trackNames(emitterTracks());
    for (const char* k : {"name", "item", "count", "depthTest", "seed", "timeOffset", "lifeSkip", "draw", "blend", "colour"})
      keys.emplace_back(k);
    allowOnly(src, e, {}, "an emitter", keys);
    const std::string where = "scene " + scene + ", emitter " + (e["name"] ? e["name"].Scalar() : "?");
    // Needed before the item, whose meaning depends on it: in mode 1 it is an object of this
    // scene, otherwise a texture or render target.
    const int drawMode = e["draw"] ? named(src, e["draw"], kEmitterModes, "draw mode") : 0;
    int item = 0;
    if (e["item"]) {
      if (drawMode == 1) {
        item = objects.find(src, e["item"]);
        if (item < 0 || item >= static_cast<int>(objectCount)) fail(src, e["item"], "item names an object of the scene");
      } else {
        item = textureRef(src, e["item"]);
      }
    }
    const long count = e["count"] ? integer(src, e["count"], "count") : 128;
    if (count < 0 || count > 100000) fail(src, e["count"], "count is 0..100000 particles");
    int blend[2] = {4, 1};
    if (e["blend"]) {
      if (!e["blend"].IsSequence() || e["blend"].size() != 2) fail(src, e["blend"], "blend is [source, destination]");
      for (int i = 0; i < 2; ++i) {
        blend[i] = named(src, e["blend"][i], kBlendFactors, "blend factor");
        // The name reader lets plain numbers through unchecked, so the range is tested here.
        if (blend[i] < 0 || blend[i] > 9) fail(src, e["blend"][i], "blend factors are 0..9");
      }
    }
    const float lifeSkip = e["lifeSkip"] ? static_cast<float>(number(src, e["lifeSkip"], "lifeSkip")) : 0.0f;
    // A share of exactly 1 is refused and 0, the default, is allowed.
    if (lifeSkip < 0.0f || lifeSkip >= 1.0f) fail(src, e["lifeSkip"], "lifeSkip is a share of the life below 1");
    show.usage[std::string("emitter ") + (drawMode == 1 ? "objects" : "sprites")].insert(where);
    w.push_back(item);
    w.push_back(static_cast<int32_t>(count));
    w.push_back(e["depthTest"] ? (flag(src, e["depthTest"], "depthTest") ? 1 : 0) : 0);
    w.push_back(e["seed"] ? static_cast<int32_t>(integer(src, e["seed"], "seed")) : 0);
    w.push_back(floatWord(e["timeOffset"] ? static_cast<float>(number(src, e["timeOffset"], "timeOffset")) : 0.0f));
    w.push_back(floatWord(lifeSkip));  // the stream repeats lifeSkip here; the loader skips it
    w.push_back(floatWord(lifeSkip));
    w.push_back(blend[0]);
    w.push_back(blend[1]);
    w.push_back(drawMode);
    std::vector<TrackWords> tracks(22);
    for (TrackWords& t : tracks) {  // the reset's tracks: first key (0.5, 1), mode 0, repeat 0
      t.keys = {{0.5f, 1.0f}};
      t.repeat = 0;
    }
    // An emitter's colour starts at track 10, an object's at track 3. It runs before the named
    // tracks so that one given by name has the last word.
    colourTracks(src, e, tracks, 10);
    parseTracks(src, e, emitterTracks(), tracks);
    // This loop writes no words; it only records which features the emitter uses. The tests use a
    // key's value times the track's scale, so a scale of 0 switches a feature off and a negative
    // scale turns its sign.
    for (int i : {14, 16, 20}) {
      const bool given = e[emitterTracks().names[i]].IsDefined();
      if (given && i == 14) show.usage["emitter turbulence"].insert(where);
      // Tested even when the source does not mention the track: its default value is 1, so the use
      // is noted unless every key comes out as 0.
      if (i == 16) {
        for (const auto& k : tracks[16].keys)
          if (k.second * tracks[16].scale != 0.0f) show.usage["emitter surface emission"].insert(where);
      }
      if (given && i == 20) {
        for (const auto& k : tracks[20].keys)
          if (k.second * tracks[20].scale < 0) show.usage["emitter negative speed"].insert(where);
      }
    }
    for (const TrackWords& t : tracks) emitTrack(w, t);
  }

  void compileAttractor(const Source& src, const YAML::Node& a, const std::string& scene, const Names& emitters,
                        size_t emitterCount, std::vector<int32_t>& w) {
    std::vector<std::string> keys = trackNames(attractorTracks());
    for (const char* k : {"name", "disabled", "action", "filter"}) keys.emplace_back(k);
    allowOnly(src, a, {}, "an attractor", keys);
    const int action = a["action"] ? named(src, a["action"], kAttractorActions, "action") : 0;
    // -1 stands for all emitters. It is the default, is kept for the word "all", and may also be
    // written as a number.
    int filter = -1;
    if (a["filter"] && !(a["filter"].IsScalar() && a["filter"].Scalar() == "all")) {
      filter = emitters.find(src, a["filter"]);
      if (filter < -1 || filter >= static_cast<int>(emitterCount)) fail(src, a["filter"], "filter names an emitter of the scene, or all");
    }
    const char* actionName = nameOf(kAttractorActions, action);
    show.usage[std::string("attractor ") + (actionName ? actionName : "other")].insert(
        "scene " + scene + ", attractor " + (a["name"] ? a["name"].Scalar() : "?"));
    w.push_back(a["disabled"] ? (flag(src, a["disabled"], "disabled") ? 1 : 0) : 0);
    w.push_back(action);
    w.push_back(0);
    w.push_back(filter);
    std::vector<TrackWords> tracks = defaults(4, {});
    parseTracks(src, a, attractorTracks(), tracks);
    for (const TrackWords& t : tracks) emitTrack(w, t);
  }

  // -------------------------------------------------------------------------------------------
  // Timeline

  float timeValue(const Source& src, const YAML::Node& node, const char* what) {
    if (node.IsScalar()) {
      const std::string& s = node.Scalar();
      if (!s.empty() && s.back() == 's') {
        char* end = nullptr;
        const double seconds = std::strtod(s.c_str(), &end);
        // The number must end exactly at the final s, so "90s" is a time in seconds, while "9 0s"
        // goes on to the plain number reader and is refused there. A number without the s is taken
        // as a position on the timeline as it stands.
        if (end == s.c_str() + s.size() - 1) return positionForSeconds(seconds);
      }
    }
    return static_cast<float>(number(src, node, what));
  }

  void compileTimeline() {
    std::vector<int32_t>& w = show.project;
    size_t count = 0;
    // The count goes in front of the clips, so the lists of all files are added up before any clip
    // is written.
    for (auto& [src, list] : sections[kSecTimeline]) count += list.size();
    if (count > static_cast<size_t>(kClips)) fail(sections[kSecTimeline].back().first, sections[kSecTimeline].back().second,
                                                   "the timeline holds at most 1024 clips, this one has " + std::to_string(count));
    w.push_back(static_cast<int32_t>(count));
    int index = 0;
    for (auto& [src, list] : sections[kSecTimeline])
      for (const auto& c : list) compileClip(src, c, index++, w);
  }

  void compileClip(const Source& src, const YAML::Node& c, int index, std::vector<int32_t>& w) {
    if (!c.IsMap() || !c["type"]) fail(src, c, "a clip needs a type");
    const std::string typeName = text(src, c["type"], "type");
    const ClipTypeInfo* type = clipTypeByName(typeName);
    if (!type) fail(src, c["type"], "unknown clip type '" + typeName + "'");
    // The allowed keys are the type's own parameters plus all the group names. A group that does
    // not fit the type passes this test and is refused further down, with a message that says so.
    std::vector<std::string> keys;
    for (const ClipParam& p : type->params) keys.emplace_back(p.name);
    // Pairs and triples: spread: [from, to], fog colour [r, g, b], mask [r, g, b, a].
    for (const char* k : {"spread", "brightness", "twist", "alpha", "amplitude", "time", "fogColour", "colour", "blend", "mask"})
      keys.emplace_back(k);
    allowOnly(src, c, {"type", "layer", "start", "end", "p", "name"}, ("a " + typeName + " clip").c_str(), keys);
    const long layer = c["layer"] ? integer(src, c["layer"], "layer") : 0;
    if (layer < 0 || layer >= kLayers) fail(src, c["layer"], "layer " + std::to_string(layer) + " is outside 0..9");
    if (!c["start"] || !c["end"]) fail(src, c, "a clip needs start and end");
    const float start = timeValue(src, c["start"], "start");
    const float end = timeValue(src, c["end"], "end");
    // Refuses a clip of no length, and the negated form also refuses NaN.
    if (!(start < end)) fail(src, c["end"], "a clip ends after it starts");
    const double startSeconds = secondsForPosition(start);
    // A negative music length means that it is unknown, so there is nothing to compare with. Clips
    // of code 3 mark the end of the show and are judged by checkEnd instead.
    if (type->code != 3 && show.musicSeconds >= 0 && startSeconds >= show.musicSeconds) {
      char text[160];
      std::snprintf(text, sizeof text, "this clip starts at %.2f s, after the music ends at %.2f s", startSeconds, show.musicSeconds);
      warn(src, c["start"], text);
    }
    if (type->code == 3) {
      // Of several end clips the earliest counts; a negative value means none has been seen.
      // Position 0 converts to -0.08 s, so the time is raised to 0 to keep it apart from that
      // mark.
      if (show.endClipSeconds < 0 || startSeconds < show.endClipSeconds) show.endClipSeconds = std::max(0.0, startSeconds);
    } else {
      show.lastClipSeconds = std::max(show.lastClipSeconds, secondsForPosition(end));
    }
    std::vector<float> p;
    if (c["p"]) {
      if (!c["p"].IsSequence()) fail(src, c["p"], "p is a list of numbers");
      for (const auto& v : c["p"]) p.push_back(static_cast<float>(number(src, v, "parameter")));
      // The bare list must be complete. Later code reads parameters by fixed positions, and the
      // other form starts from a full list of defaults, so both give the same length.
      if (p.size() != type->params.size())
        fail(src, c["p"], typeName + " clips take " + std::to_string(type->params.size()) + " parameters, not " + std::to_string(p.size()));
    } else {
      for (const ClipParam& param : type->params) p.push_back(param.fallback);
      // Returns false when the clip type has no parameter of that name, which leads to the group
      // names and, for a group member, to an error. The values set so far go along because a view
      // can only be resolved once its scene is known.
      auto set = [&](const std::string& name, const YAML::Node& v) {
        for (size_t i = 0; i < type->params.size(); ++i)
          if (name == type->params[i].name) {
            p[i] = clipValue(src, *type, name, v, p);
            return true;
          }
        return false;
      };
      const std::pair<const char*, std::vector<const char*>> groups[] = {
          {"spread", {"spreadFrom", "spreadTo"}}, {"brightness", {"brightnessFrom", "brightnessTo"}},
          {"twist", {"twistFrom", "twistTo"}},    {"alpha", {"alphaFrom", "alphaTo"}},
          {"amplitude", {"amplitudeFrom", "amplitudeTo"}}, {"time", {"timeFrom", "timeTo"}},
          {"fogColour", {"fogR", "fogG", "fogB"}}, {"colour", {"r", "g", "b"}},
          {"blend", {"blendSource", "blendDest"}}, {"mask", {"r", "g", "b", "a"}}};
      // Scene and view first: the view name resolves within the scene.
      for (const char* first : {"scene", "view"})
        if (c[first]) set(first, c[first]);
      // The remaining keys are applied in file order, so when a group and one of its members are
      // both given, the later one stands.
      for (const auto& kv : c) {
        const std::string k = kv.first.Scalar();
        if (k == "type" || k == "layer" || k == "start" || k == "end" || k == "name" || k == "scene" || k == "view") continue;
        // A parameter that carries the same name as a group is set directly and the group is not
        // tried.
        if (set(k, kv.second)) continue;
        for (const auto& [group, members] : groups) {
          if (k != group) continue;
          if (kv.second.IsSequence()) {
            if (kv.second.size() != members.size())
              fail(src, kv.second, k + " takes " + std::to_string(members.size()) + " values");
            // The values are handed out in the order of the group's members: spread: [1, 3] sets
            // spreadFrom to 1 and spreadTo to 3.
            for (size_t i = 0; i < members.size(); ++i)
              if (!set(members[i], kv.second[i])) fail(src, kv.first, k + " does not apply to " + typeName + " clips");
          } else {
            // A single value goes to each member, so spread: 2 sets both ends to 2 and the
            // parameter stays constant.
            for (const char* m : members)
              if (!set(m, kv.second)) fail(src, kv.first, k + " does not apply to " + typeName + " clips");
          }
        }
      }
    }
    checkClip(src, c, *type, p);
    char at[32];
    // The same conversion as secondsForPosition, held at 0 for a clip that starts at the very
    // beginning.
    std::snprintf(at, sizeof at, " at %.2f s", std::max(0.0, static_cast<double>(start) * 180.0 - 0.08));
    const std::string where = "clip " + std::to_string(index) + (c["name"] ? " " + c["name"].Scalar() : "") + at;
    noteClipUsage(*type, p, where);
    // A clip is its parameter count, type code, layer, start, end and parameters, so it takes 5
    // words plus one for each parameter.
    w.push_back(static_cast<int32_t>(p.size()));
    w.push_back(type->code);
    w.push_back(static_cast<int32_t>(layer));
    w.push_back(floatWord(start));
    w.push_back(floatWord(end));
    for (float f : p) w.push_back(floatWord(f));
  }

  float clipValue(const Source& src, const ClipTypeInfo& type, const std::string& name, const YAML::Node& v,
                  const std::vector<float>& p) {
    if (name == "scene") {
      const int s = scenes.find(src, v);
      if (s < 0 || s >= static_cast<int>(scenes.index.size()))
        fail(src, v, "scene " + std::to_string(s) + " is beyond the scenes (" + std::to_string(scenes.index.size()) + ")");
      return static_cast<float>(s);
    }
    if (name == "view") {
      // The first parameter holds the scene, which is why the scene has to be set before the view.
      // View names are private to a scene, so the same name may stand for different numbers in two
      // scenes.
      const int scene = truncToInt(p[0]);
      const Names& views = viewsOfScene[static_cast<size_t>(scene)];
      const int viewCount = views.index.at("__count");
      const int view = views.find(src, v);
      // The larger of the count and 1 is used, so view 0 is accepted for a scene that has no
      // views.
      if (view < 0 || view >= std::max(viewCount, 1))
        fail(src, v, "view " + std::to_string(view) + " is beyond the views of its scene (" + std::to_string(viewCount) + ")");
      return static_cast<float>(view);
    }
    if (name == "texture") {
      // The 2D effects number textures their own way: 0..2 are render targets 1..3, 3 and up
      // are asset slots from 0.
      const int t = textureRef(src, v);
      // Asset slot 2 becomes 5 here, and below rt3, which is -3, becomes 2.
      if (t >= 0) return static_cast<float>(t + 3);
      if (t < -3) fail(src, v, "2D effects show asset textures or rt1..rt3");
      return static_cast<float>(-t - 1);
    }
    if (name == "blendSource" || name == "blendDest") {
      const int b = named(src, v, kBlendFactors, "blend factor");
      if (b < 0 || b > 9) fail(src, v, "blend factors are 0..9");
      return static_cast<float>(b);
    }
    if (type.code == 0 && name == "target") return static_cast<float>(named(src, v, kSceneTargets, "render target"));
    if ((type.code == 2 || type.code == 4) && name == "target") return static_cast<float>(named(src, v, kSceneTargets, "render target"));
    if (type.code == 0 && name == "mode") return static_cast<float>(named(src, v, kViewModes, "view mode"));
    if (type.code == 0 && name == "fog") return flag(src, v, "fog") ? 1.0f : 0.0f;
    if (type.code == 5 && name == "mode") return static_cast<float>(named(src, v, kClearModes, "clear mode"));
    if (type.code == 7 && name == "op") return static_cast<float>(named(src, v, kLogicOps, "logic operation"));
    if ((type.code == 2 || type.code == 4) && name == "copies") {
      const double n = number(src, v, "copies");
      // The negated comparison refuses NaN together with values outside the range. Fractions are
      // allowed.
      if (!(n >= 0.0 && n <= 256.0)) fail(src, v, "copies is 0..256");
      return static_cast<float>(n);
    }
    if (type.code == 8 && name == "target") {
      const int t = named(src, v, kSceneTargets, "render target");
      // This clip type may only copy into two of the targets, so the named value is narrowed
      // further; a plain number is held to the same limits.
      if (t < 1 || t > 2) fail(src, v, "grab copies into rt2 or rt3");
      return static_cast<float>(t);
    }
    return static_cast<float>(number(src, v, name.c_str()));
  }

  // Values the 2D effects cannot draw are faults; a grid finer than the effect draws is capped.
  void checkClip(const Source& src, const YAML::Node& c, const ClipTypeInfo& type, const std::vector<float>& p) {
    // Picks the most exact place for the message: the parameter's own key, else the bare list,
    // else the clip.
    auto at = [&](const char* name) { return c[name] ? c[name] : (c["p"] ? c["p"] : c); };
    if (type.code == 2) {
      const int pattern = truncToInt(p[5]);
      if (pattern < 0 || pattern > 3)
        fail(src, at("pattern"), "quadEcho pattern " + std::to_string(pattern) + " is outside 0..3 and draws nothing");
    }
    if (type.code == 4) {
      const int warp = truncToInt(p[5]);
      if (warp < 0 || warp > 3) fail(src, at("warp"), "warpedPlanes warp " + std::to_string(warp) + " is outside 0..3 and draws nothing");
      // The fixed positions here and above hold only because compileClip hands over a list with
      // one value for each parameter of the type.
      const int grid = truncToInt(p[16]);
      if (grid < 0) fail(src, at("grid"), "warpedPlanes grid " + std::to_string(grid) + " is negative and draws no cells");
      // Exponent 8 gives 2^8 = 256 cells a side, the limit. The clip's words keep the larger
      // value; only the warning tells of the cap.
      if (grid > 8) warn(src, at("grid"), "warpedPlanes grid " + std::to_string(grid) + " is drawn as 8 (256 x 256 cells, the most there are)");
    }
  }

  void noteClipUsage(const ClipTypeInfo& type, const std::vector<float>& p, const std::string& where) {
    show.usage["clip " + std::string(type.name)].insert(where);
    if (type.code == 0) {
      const int target = truncToInt(p[10]);
      // All targets below -1 are looked up as -2, so they share one label in the usage notes.
      const char* t = nameOf(kSceneTargets, target < -1 ? -2 : target);
      const char* m = nameOf(kViewModes, truncToInt(p[11]));
      show.usage[std::string("scene target ") + (t ? t : "?")].insert(where);
      show.usage[std::string("scene view mode ") + (m ? m : "none")].insert(where);
      if (p[4] == 1.0f) show.usage["fog"].insert(where);
    }
    if (type.code == 2) show.usage["quadEcho pattern " + std::to_string(truncToInt(p[5]))].insert(where);
    if (type.code == 4) show.usage["warpedPlanes warp " + std::to_string(truncToInt(p[5]))].insert(where);
  }

  // The files the build copies must be there before anything is written; the music's length
  // bounds the timeline.
  void checkFiles(const CompileOptions& options) {
    // Music given in the options wins over the show's own, and the fallback is used only when
    // neither names any. A path from the options has no line in the show, so its messages name the
    // music file itself.
    if (!options.music.empty()) {
      show.musicPath = options.music;
      musicWhere = options.music + ":1";
      noteInput(show.musicPath);
    } else if (show.musicPath.empty() && !options.fallbackMusic.empty()) {
      show.musicPath = options.fallbackMusic;
      musicWhere = options.fallbackMusic + ":1";
      noteInput(show.musicPath);
    }
    // Stands before the return for shows without music, so the loading picture is tested for those
    // too.
    if (!show.loadingPath.empty() && !fs::is_regular_file(show.loadingPath))
      throw SourceError(loadingWhere + ": loading picture '" + show.loadingPath + "' not found");
    if (show.musicPath.empty()) return;
    if (!fs::is_regular_file(show.musicPath)) throw SourceError(musicWhere + ": music file '" + show.musicPath + "' not found");
    std::string why;
    // A negative length signals that the module could not be read, with the reason in the string.
    // The length must be known before the timeline is compiled, because late clips are compared
    // with it.
    show.musicSeconds = moduleLengthSeconds(show.musicPath, &why);
    if (show.musicSeconds < 0)
      throw SourceError(musicWhere + ": music file '" + show.musicPath + "' cannot be played: " + why);
  }

  // Where the show ends, and whether that is where its music ends.
  void checkEnd(const std::string& path) {
    // These warnings concern the show as a whole, so they point at the first line of the main
    // file.
    const std::string at = path + ":1: warning: ";
    if (show.musicSeconds < 0) show.warnings.push_back(at + "the show has no music (music: FILE or --music FILE)");
    if (show.endClipSeconds < 0) {
      show.warnings.push_back(at + "the timeline has no end clip; the show ends " +
                              (show.musicSeconds < 0 ? std::string("after its last clip") : "when the music ends"));
    } else if (show.musicSeconds >= 0 && show.endClipSeconds > show.musicSeconds + 1.0) {
      char text[160];
      // Reached only when the end clip comes more than a second after the music; a smaller gap
      // passes without a warning.
      std::snprintf(text, sizeof text, "the end clip at %.2f s comes %.2f s after the music ends at %.2f s", show.endClipSeconds,
                    show.endClipSeconds - show.musicSeconds, show.musicSeconds);
      show.warnings.push_back(at + text);
    }
  }

  // The order matters. Reading and the file checks provide the sections and the music's length;
  // the names must be numbered before any reference is resolved; scenes need the model count; and
  // the timeline needs the views of each scene and the music's length.
  void compile(const std::string& path, const CompileOptions& options) {
    readFile(path, 0);
    checkFiles(options);
    collectNames();
    modelCountExpected = static_cast<int>(models.index.size());
    compileTextures();
    compileModels();
    compileScenes();
    compileTimeline();
    checkEnd(path);
  }
};

}  // namespace

// Affects compiles that reach their models after this call; null switches the check off.
void setModelCheck(ModelCheckFn fn) { g_modelCheck = fn; }

float positionForSeconds(double seconds) {
  // The clock the player compares with: float((ms + 80) / 360000) / 0.5.
  const double ms = std::round(seconds * 1000.0);
  // Rounding to float here and again in the division repeats the steps of the clock above, so a
  // time in seconds lands on the value it is compared with. One second gives 1080 / 180000 * 0.5 =
  // 0.003, and so position 0.006.
  const float clock = static_cast<float>((ms + 80.0) / 180000.0 * 0.5);
  return clock / 0.5f;
}

// Returns the vertex count V, the triangle count F, three floats for each vertex, and nine words
// for each triangle: three vertex indices from 0 and three pairs of texture coordinates. That
// makes 2 + 3V + 9F words.
std::vector<int32_t> importObj(const std::string& path) {
  std::vector<unsigned char> bytes;
  std::string why;
  if (!inputfile::readRegular(path.c_str(), kMaxSourceFileBytes, bytes, &why)) {
    if (why.rfind("cannot open", 0) == 0) why = "cannot open the OBJ file" + why.substr(11);
    throw SourceError(path + ":1: " + why);
  }
  // Both grow as lines are read, three and two floats an entry, so their sizes also tell how many
  // vertices and coordinates are defined so far.
  std::vector<float> pos, uv;
  std::vector<int32_t> faces;  // a, b, c, then uv words
  std::vector<float> faceUv;
  int lineNo = 0;
  // Throws with the line being read at that moment, since the counter is captured by reference.
  // The code after a call to it relies on not being reached.
  auto bad = [&](const std::string& m) { throw SourceError(path + ":" + std::to_string(lineNo) + ": " + m); };
  // Lines end at '\n'; a line's tokens are what lies between white space (as a stream's >> reads
  // them), taken as views of the file's bytes rather than through a stream per line.
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The tokens point into the bytes read above, which must stay unchanged while they are in use.
  // The vector is emptied for each line and keeps its memory.
  std::vector<std::string_view> tokens;
  std::vector<std::pair<int, int>> corners;  // of the face being read
  size_t lineStart = 0;
  while (lineStart < text.size()) {
    size_t lineEnd = text.find('\n', lineStart);
    if (lineEnd == std::string_view::npos) lineEnd = text.size();
    const std::string_view line = text.substr(lineStart, lineEnd - lineStart);
    // For a last line without a line break this steps beyond the text's size, which ends the loop.
    lineStart = lineEnd + 1;
    ++lineNo;
    tokens.clear();
    // A carriage return counts as white space, so files with either kind of line ending give the
    // same tokens.
    for (size_t i = 0; i < line.size();) {
      while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
      const size_t from = i;
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
      if (i > from) tokens.push_back(line.substr(from, i - from));
    }
    if (tokens.empty() || tokens[0][0] == '#') continue;
    // A tag other than v, vt or f matches no branch below, so normals, groups and material lines
    // are passed over unread.
    const std::string_view tag = tokens[0];
    // The numbers of a line: every token whole and finite (an optional w, or colours after
    // x y z, are read and dropped).
    // The first three values of the line (up to 7 are allowed; the rest are read and dropped).
    float values[3] = {};
    auto numbers = [&](size_t least, size_t most, const char* what) {
      size_t count = 0;
      for (size_t k = 1; k < tokens.size(); ++k) {
        float value;
        if (!strictFloat(tokens[k], value))
          bad(std::string(what) + ": '" + std::string(tokens[k]) + "' is not a finite number");
        // Further values are still checked and counted, but not stored, which keeps the array of
        // three from being overrun.
        if (count < 3) values[count] = value;
        ++count;
      }
      if (count < least || count > most) bad(std::string("a ") + what + " needs " + (least == 3 ? "x y z" : "u [v]"));
      return count;
    };
    if (tag == "v") {
      numbers(3, 7, "vertex");
      pos.insert(pos.end(), {values[0], values[1], values[2]});
    } else if (tag == "vt") {
      const size_t count = numbers(1, 3, "texture coordinate");
      // Two floats are stored per coordinate in any case, so entry n starts at 2n; an absent v
      // becomes 0.
      uv.insert(uv.end(), {values[0], count > 1 ? values[1] : 0.0f});
    } else if (tag == "f") {
      corners.clear();
      for (size_t k = 1; k < tokens.size(); ++k) {
        const std::string_view corner = tokens[k];
        const std::string c(corner);  // for messages
        // v, v/vt, v//vn or v/vt/vn; every part present is a whole integer, 1..n or -n..-1.
        std::string_view parts[3];
        size_t partCount = 1, partStart = 0;
        // Runs one step beyond the last character so that the end of the corner closes the last
        // part just as a slash does. "3//5" gives the parts "3", "" and "5" with a part count of
        // 3.
        for (size_t i = 0; i <= corner.size(); ++i) {
          if (i < corner.size() && corner[i] != '/') continue;
          // Stands before the store, because a fourth part would land outside the array.
          if (partCount > 3) bad("bad face corner '" + c + "'");
          parts[partCount - 1] = corner.substr(partStart, i - partStart);
          partStart = i + 1;
          if (i < corner.size()) ++partCount;
        }
        int vi = 0, ti = 0, ni = 0;
        // The vertex index is required. A texture index may be left out only between two slashes:
        // "7//2" is accepted and "7/" is refused. The normal's index must be a whole integer but
        // is then ignored.
        if (!strictInt(parts[0], vi) || (!parts[1].empty() && !strictInt(parts[1], ti)) ||
            (partCount == 3 && !strictInt(parts[2], ni)) || (partCount >= 2 && parts[1].empty() && partCount != 3))
          bad("bad face corner '" + c + "': indices are whole numbers (v, v/vt, v//vn or v/vt/vn)");
        const int nv = static_cast<int>(pos.size() / 3), nt = static_cast<int>(uv.size() / 2);
        // Indices count from 1; negative ones back from the last defined.
        auto resolve = [](int index, int n) { return index < 0 ? (index >= -n ? n + index : -1) : index - 1; };
        // With 8 vertices defined so far, index 1 gives 0, 8 gives 7, -1 gives 7, and both 9 and
        // -9 are refused. Index 0 has no meaning in either direction. A vertex defined further
        // down the file is not yet counted.
        if (vi == 0 || resolve(vi, nv) < 0 || resolve(vi, nv) >= nv)
          bad("face corner names vertex " + c + " which is not defined before it");
        if (!parts[1].empty() && (ti == 0 || resolve(ti, nt) < 0 || resolve(ti, nt) >= nt))
          bad("face corner names texture coordinate " + c + " which is not defined before it");
        // -1 marks a corner without a texture coordinate; it becomes (0, 0) below.
        corners.emplace_back(resolve(vi, nv), parts[1].empty() ? -1 : resolve(ti, nt));
      }
      if (corners.size() < 3) bad("a face needs at least 3 corners");
      // Splits the face into a fan around its first corner: corners 0, 1, 2, 3 give the triangles
      // 0 1 2 and 0 2 3, so n corners give n - 2 triangles in the same winding.
      for (size_t k = 1; k + 1 < corners.size(); ++k) {
        const std::pair<int, int> tri[3] = {corners[0], corners[k], corners[k + 1]};
        for (const auto& t : tri) faces.push_back(t.first);
        for (const auto& t : tri) {
          // The coordinates are copied into each triangle corner, so the finished block needs no
          // separate list of them.
          faceUv.push_back(t.second >= 0 ? uv[static_cast<size_t>(2 * t.second)] : 0.0f);
          faceUv.push_back(t.second >= 0 ? uv[static_cast<size_t>(2 * t.second + 1)] : 0.0f);
        }
      }
    }
  }
  const size_t V = pos.size() / 3, F = faces.size() / 3;
  if (V > 65536) throw SourceError(path + ":1: " + std::to_string(V) + " vertices, a mesh holds at most 65536");
  if (F > 32768) throw SourceError(path + ":1: " + std::to_string(F) + " triangles, a mesh holds at most 32768");
  std::vector<int32_t> block;
  block.push_back(static_cast<int32_t>(V));
  block.push_back(static_cast<int32_t>(F));
  for (float f : pos) block.push_back(floatWord(f));
  for (size_t f = 0; f < F; ++f) {
    // The two lists run in step: triangle f owns three entries in one and six in the other, and
    // they are joined here into its nine words.
    for (int k = 0; k < 3; ++k) block.push_back(faces[3 * f + k]);
    for (int k = 0; k < 6; ++k) block.push_back(floatWord(faceUv[6 * f + k]));
  }
  return block;
}

std::string sourceMainFile(const std::string& src, const char* command) {
  // A path that is not a folder is returned untouched, whether or not it exists; whoever reads it
  // reports the failure.
  if (!fs::is_directory(src)) return src;
  const fs::path main = fs::path(src) / "show.yaml";
  // Only a folder without show.yaml that does hold a compiled show gets this message. Any other
  // folder gives the path of show.yaml, which then fails on reading if it is absent.
  if (!fs::exists(main) && fs::exists(fs::path(src) / "project.words"))
    throw SourceError(src + ": this folder is a compiled show (it holds project.words); showc " + command +
                      " reads a show's sources: a folder holding show.yaml, or a .yaml file");
  return main.string();
}

// The way back from positionForSeconds: 180 seconds to one position unit, less the 80 ms added
// there, so 0.006 gives 1.08 - 0.08 = 1 s. Position 0 gives -0.08, so callers that show or store
// the time raise it to 0.
double secondsForPosition(float position) { return static_cast<double>(position) * 180.0 - 0.08; }

CompiledShow compileShow(const std::string& path, const CompileOptions& options) {
  Compiler c;
  c.compile(path, options);
  return std::move(c.show);
}

// Like the other overload, but also hands out the files the compile read or tried to read, even
// when it fails, so a caller can tell which ones the outcome depended on. The pointer may be null.
CompiledShow compileShow(const std::string& path, const CompileOptions& options, std::vector<std::string>* filesRead) {
  Compiler c;
  try {
    c.compile(path, options);
  } catch (...) {
    if (filesRead) *filesRead = c.show.inputFiles;
    // Passes the same exception on once the list is saved; the compiler object and its list are
    // gone after this.
    throw;
  }
  // Has to come before the result is moved out, which would leave the list in an unspecified
  // state.
  if (filesRead) *filesRead = c.show.inputFiles;
  return std::move(c.show);
}

}  // namespace showc
