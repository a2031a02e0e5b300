#include "compiler/output.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "compiler/schema.h"

namespace fs = std::filesystem;

namespace showc {
namespace {
const char* const kModuleName = "kelvo[r]ama.xm";

float wordFloat(int32_t w) {
  float f;
  std::memcpy(&f, &w, 4);
  return f;
}

std::string num(float f) {
  if (std::isnan(f)) return ".nan";
  if (std::isinf(f)) return f > 0 ? ".inf" : "-.inf";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(f));
  return buf;
}

void copyFile(const std::string& from, const fs::path& to) {
  std::error_code ec;
  if (!fs::is_regular_file(from, ec)) throw SourceError(from + ":1: file not found");
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  if (ec) throw SourceError(from + ":1: cannot copy to " + to.string() + ": " + ec.message());
}
}  // namespace

void writeWords(const std::string& path, const std::vector<int32_t>& words) {
  std::ofstream out(path, std::ios::binary);
  for (int32_t w : words) {
    const uint32_t u = static_cast<uint32_t>(w);
    const char b[4] = {static_cast<char>(u & 0xff), static_cast<char>((u >> 8) & 0xff), static_cast<char>((u >> 16) & 0xff),
                       static_cast<char>((u >> 24) & 0xff)};
    out.write(b, 4);
  }
  if (!out) throw SourceError(path + ":1: cannot write");
}

std::vector<int32_t> readWords(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw SourceError(path + ":1: cannot open");
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() % 4) throw SourceError(path + ":1: not a whole number of 32-bit words");
  std::vector<int32_t> words(bytes.size() / 4);
  for (size_t i = 0; i < words.size(); ++i) {
    const uint32_t u = static_cast<uint8_t>(bytes[4 * i]) | static_cast<uint32_t>(static_cast<uint8_t>(bytes[4 * i + 1])) << 8 |
                       static_cast<uint32_t>(static_cast<uint8_t>(bytes[4 * i + 2])) << 16 |
                       static_cast<uint32_t>(static_cast<uint8_t>(bytes[4 * i + 3])) << 24;
    words[i] = static_cast<int32_t>(u);
  }
  return words;
}

namespace {
void writeInto(const CompiledShow& show, const fs::path& out, const fs::path& tmp);
}

void writeShow(const CompiledShow& show, const std::string& outDir) {
  const fs::path out(outDir);
  const fs::path tmp = out / ".showc-tmp";
  std::error_code ec;
  const bool made = !fs::exists(out, ec);
  try {
    writeInto(show, out, tmp);
  } catch (...) {
    // Nothing of a failed build stays behind: not the temporary folder, nor an OUT made for it.
    fs::remove_all(tmp, ec);
    if (made) fs::remove_all(out, ec);
    throw;
  }
}

namespace {
void writeInto(const CompiledShow& show, const fs::path& out, const fs::path& tmp) {
  const std::string outDir = out.string();
  std::error_code ec;
  fs::remove_all(tmp, ec);
  fs::create_directories(tmp / "data", ec);
  if (ec) throw SourceError(outDir + ":1: cannot create " + (tmp / "data").string() + ": " + ec.message());

  std::ofstream list(tmp / "data" / "data.txt");
  list << "ASSETS\n" << show.assets.size() << "\n";
  // Pictures are painted into data/NAME.png after the build, from data/pictures/NAME.etx.
  auto writePicture = [&](const std::string& name, const std::vector<int32_t>& words) {
    fs::create_directories(tmp / "data" / "pictures", ec);
    writeWords((tmp / "data" / "pictures" / (name + ".etx")).string(), words);
  };
  for (const Asset& a : show.assets) {
    list << "data/" << a.fileName << "\n";
    if (a.picture) writePicture(a.name, a.description);
    else if (a.image) copyFile(a.imagePath, tmp / "data" / a.fileName);
    else writeWords((tmp / "data" / a.fileName).string(), a.description);
  }
  if (!show.loadingPicture.empty()) writePicture("loading", show.loadingPicture);
  list << "END\n";
  list.close();
  std::ofstream texts(tmp / "data" / "texts.txt");
  for (const std::string& t : show.texts) texts << t << "\n";
  texts.close();
  if (!show.musicPath.empty()) copyFile(show.musicPath, tmp / "data" / kModuleName);
  if (!show.loadingPath.empty()) copyFile(show.loadingPath, tmp / "data" / "loading.png");
  writeWords((tmp / "project.words").string(), show.project);
  std::vector<int32_t> models{show.modelCount};
  models.insert(models.end(), show.modelTable.begin(), show.modelTable.end());
  writeWords((tmp / "models.words").string(), models);

  // Move into place: the old data folder goes only once the new one is complete.
  fs::remove_all(out / "data", ec);
  for (const char* name : {"data", "project.words", "models.words"}) {
    fs::rename(tmp / name, out / name, ec);
    if (ec) throw SourceError(outDir + ":1: cannot move " + name + " into place: " + ec.message());
  }
  fs::remove_all(tmp, ec);
}
}  // namespace

std::string usageReport(const CompiledShow& show) {
  std::ostringstream s;
  for (const auto& [feature, places] : show.usage) {
    s << feature << ":";
    size_t n = 0;
    for (const std::string& p : places) {
      if (n++ == 6) {
        s << " (+" << places.size() - 6 << " more)";
        break;
      }
      s << (n > 1 ? "; " : " ") << p;
    }
    s << "\n";
  }
  return s.str();
}

// ---------------------------------------------------------------------------------------------
// Dump: compiled words -> canonical source. Every value is written so that compiling it again
// gives the same words: tracks that equal their position's default are left out, everything
// else is written in full.

namespace {
struct Reader {
  const std::vector<int32_t>& w;
  size_t at = 0;
  std::string file;
  int32_t i() {
    if (at >= w.size()) throw SourceError(file + ":1: ends early at word " + std::to_string(at));
    return w[at++];
  }
  float f() { return wordFloat(i()); }
};

struct Track {
  int32_t keyCount, mode, repeat;
  float scale;
  std::vector<std::pair<float, float>> keys;
};

Track readTrack(Reader& r) {
  Track t;
  t.keyCount = r.i();
  t.mode = r.i();
  t.scale = r.f();
  t.repeat = r.i();
  if (t.keyCount < 0 || t.keyCount > 64) throw SourceError(r.file + ":1: key count " + std::to_string(t.keyCount) + " at word " + std::to_string(r.at - 4));
  for (int k = 0; k < t.keyCount; ++k) {
    const float time = r.f();
    t.keys.emplace_back(time, r.f());
  }
  return t;
}

bool same(float a, float b) { return std::memcmp(&a, &b, 4) == 0; }

// Writes the track unless it equals the default (one key at 0.5 with value v, mode 0, repeat,
// scale as given).
void writeTrack(std::ostream& o, const std::string& indent, const char* name, const Track& t, float defValue,
                float defScale, int32_t defRepeat) {
  const bool one = t.keyCount == 1 && same(t.keys[0].first, 0.5f) && t.mode == 0;
  if (one && same(t.keys[0].second, defValue) && same(t.scale, defScale) && t.repeat == defRepeat) return;
  o << indent << name << ": ";
  if (one && same(t.scale, 1.0f) && t.repeat == 1) {
    o << num(t.keys[0].second) << "\n";
    return;
  }
  o << "{keys: [";
  for (size_t k = 0; k < t.keys.size(); ++k) o << (k ? ", " : "") << "[" << num(t.keys[k].first) << ", " << num(t.keys[k].second) << "]";
  o << "], mode: " << t.mode << ", repeat: " << t.repeat << ", scale: " << num(t.scale) << "}\n";
}

void writeObj(const std::string& path, const std::vector<int32_t>& block, size_t& at) {
  std::ofstream o(path);
  const int32_t V = block[at++], F = block[at++];
  for (int32_t v = 0; v < V; ++v) {
    o << "v " << num(wordFloat(block[at])) << " " << num(wordFloat(block[at + 1])) << " " << num(wordFloat(block[at + 2])) << "\n";
    at += 3;
  }
  for (int32_t f = 0; f < F; ++f) {
    const int32_t a = block[at], b = block[at + 1], c = block[at + 2];
    for (int k = 0; k < 3; ++k) o << "vt " << num(wordFloat(block[at + 3 + 2 * k])) << " " << num(wordFloat(block[at + 4 + 2 * k])) << "\n";
    o << "f " << a + 1 << "/" << 3 * f + 1 << " " << b + 1 << "/" << 3 * f + 2 << " " << c + 1 << "/" << 3 * f + 3 << "\n";
    at += 9;
  }
}

// The size and layers of a texture description file, as source.
void writeLayers(std::ostream& o, const std::string& path, const std::string& indent) {
  const std::vector<int32_t> words = readWords(path);
  Reader r{words, 0, path};
  r.i();
  const int32_t exponent = r.i(), layers = r.i();
  o << indent << "size: " << exponent << "\n" << indent << "layers:\n";
  for (int32_t l = 1; l < layers; ++l) {
    const int32_t c = r.i();
    if (c <= 0) continue;
    const int32_t op = r.i();
    const TexOpInfo* info = texOpByCode(op);
    o << indent << "  - {op: " << (info ? info->name : "?") << ", p: [";
    for (int32_t k = 0; k < c; ++k) o << (k ? ", " : "") << num(r.f());
    o << "]}\n";
  }
}

const char* kindText(int kind) {
  const char* n = nameOf(kObjectKinds, kind);
  return n;
}
}  // namespace

void dumpShow(const std::string& dirText, const std::string& dumpText) {
  const fs::path dir(dirText), dump(dumpText);
  std::error_code ec;
  fs::create_directories(dump / "files", ec);
  std::ostringstream o;
  o << "# Canonical source written by showc dump from " << dirText << "\n";
  if (fs::exists(dir / "data" / kModuleName)) {
    copyFile((dir / "data" / kModuleName).string(), dump / "files" / kModuleName);
    o << "music: files/" << kModuleName << "\n";
  }
  if (fs::exists(dir / "data" / "pictures" / "loading.etx")) {
    o << "loading:\n";
    writeLayers(o, (dir / "data" / "pictures" / "loading.etx").string(), "  ");
  } else if (fs::exists(dir / "data" / "loading.png")) {
    copyFile((dir / "data" / "loading.png").string(), dump / "files" / "loading.png");
    o << "loading: files/loading.png\n";
  }

  // Texts and textures.
  std::ifstream texts(dir / "data" / "texts.txt");
  std::string line;
  o << "texts:\n";
  while (std::getline(texts, line)) {
    std::string q;
    for (char ch : line) q += (ch == '"' || ch == '\\') ? std::string("\\") + ch : std::string(1, ch);
    o << "  - \"" << q << "\"\n";
  }
  std::ifstream list(dir / "data" / "data.txt");
  std::string header, closing;
  int count = 0;
  list >> header >> count;
  o << "textures:\n";
  for (int i = 0; i < count; ++i) {
    std::string name;
    list >> name;
    const std::string file = fs::path(name).filename().string();
    const std::string stem = fs::path(name).stem().string();
    const bool description = name.size() >= 3 && name.back() == 'x' && name[name.size() - 3] == 'e';
    const fs::path picture = dir / "data" / "pictures" / (stem + ".etx");
    if (!description && !fs::exists(picture)) {
      copyFile((dir / name).string(), dump / "files" / file);
      o << "  - {name: " << stem << ", image: files/" << file << "}\n";
      continue;
    }
    o << "  - name: " << stem << "\n";
    if (description) writeLayers(o, (dir / name).string(), "    ");
    else {
      o << "    picture:\n";
      writeLayers(o, picture.string(), "      ");
    }
  }

  // Models.
  const std::vector<int32_t> models = readWords((dir / "models.words").string());
  size_t at = 1;
  o << "models:\n";
  for (int32_t m = 0; m < (models.empty() ? 0 : models[0]); ++m) {
    const int32_t W = models[at++];
    const size_t end = at + static_cast<size_t>(W);
    o << "  - name: m" << m << "\n    colour: [" << num(wordFloat(models[at])) << ", " << num(wordFloat(models[at + 1])) << ", "
      << num(wordFloat(models[at + 2])) << ", " << num(wordFloat(models[at + 3])) << "]\n";
    o << "    shading: " << (models[at + 4] ? "flat" : "smooth") << "\n";
    const int32_t slots = models[at + 5];
    at += 8;
    o << "    ops:\n";
    for (int32_t s = 1; s < slots; ++s) {
      const int32_t code = models[at++], n = models[at++];
      const MeshOpInfo* info = meshOpByCode(code);
      o << "      - \"" << (info ? info->name : "?") << "(";
      for (int32_t k = 0; k < n; ++k) o << (k ? ", " : "") << num(wordFloat(models[at++]));
      o << ")\"\n";
    }
    bool anyInput = false;
    for (int b = 0; b < 10; ++b) {
      if (models[at] == 0 && models[at + 1] == 0) {
        at += 2;
        continue;
      }
      if (!anyInput) o << "    inputs:\n";
      anyInput = true;
      const std::string obj = "files/m" + std::to_string(m) + "_input" + std::to_string(b) + ".obj";
      writeObj((dump / obj).string(), models, at);
      o << "      " << b << ": " << obj << "\n";
    }
    at = end;
  }

  // Scenes and the timeline.
  const std::vector<int32_t> project = readWords((dir / "project.words").string());
  Reader r{project, 0, (dir / "project.words").string()};
  const int32_t S = r.i();
  o << "scenes:\n";
  for (int32_t s = 0; s < S; ++s) {
    const int32_t O = r.i(), V = r.i();
    o << "  - name: s" << s << "\n";
    if (O > 0) o << "    objects:\n";
    for (int32_t i = 0; i < O; ++i) {
      int32_t h[12];
      for (int32_t& v : h) v = r.i();
      // Stream order: model, cullFaces, lighting, texturing, depthTest, specular, kind, program,
      // passMode0, passTexture0, passMode1, passTexture1.
      const int kind = h[6];
      o << "      - name: o" << i << "\n";
      if (kind > 0) o << "        kind: tube\n        sides: " << kind + 1 << "\n        seed: " << h[0] << "\n";
      else {
        o << "        kind: " << (kindText(kind) ? kindText(kind) : std::to_string(kind).c_str()) << "\n";
        if (kind == 0) o << "        model: " << h[0] << "\n";
      }
      o << "        cullFaces: " << (h[1] == 1) << "\n        lighting: " << (h[2] == 1) << "\n        texturing: " << (h[3] == 1)
        << "\n        depthTest: " << (h[4] == 1) << "\n        specular: " << num(wordFloat(h[5])) << "\n";
      if (h[7] > 0) o << "        program: " << h[7] - 1 << "\n";
      auto tex = [](int32_t t) { return t < 0 ? "rt" + std::to_string(-t) : std::to_string(t); };
      o << "        passes: [{mode: " << h[8] << ", texture: " << tex(h[9]) << "}, {mode: " << h[10] << ", texture: " << tex(h[11]) << "}]\n";
      for (int t = 0; t < 24; ++t) {
        const Track tr = readTrack(r);
        const float def = (t >= 3 && t <= 6) || (t >= 10 && t <= 12) || t == 23 ? 1.0f : 0.0f;
        writeTrack(o, "        ", objectTracks().names[t], tr, def, t == 23 ? 15.0f : 1.0f, 1);
      }
    }
    std::vector<std::vector<Track>> cams(static_cast<size_t>(std::max(V, 0)));
    for (int32_t v = 0; v < V; ++v)
      for (int t = 0; t < 8; ++t) cams[static_cast<size_t>(v)].push_back(readTrack(r));
    if (V > 0) o << "    views:\n";
    for (int32_t v = 0; v < V; ++v) {
      o << "      - name: v" << v << "\n";
      std::ostringstream camera, light;
      for (int t = 0; t < 8; ++t)
        writeTrack(camera, "          ", cameraTracks().names[t], cams[static_cast<size_t>(v)][static_cast<size_t>(t)], 0.0f, 1.0f, 1);
      for (int t = 0; t < 10; ++t) writeTrack(light, "          ", lightTracks().names[t], readTrack(r), t >= 7 ? 1.0f : 0.0f, 1.0f, 1);
      if (!camera.str().empty()) o << "        camera:\n" << camera.str();
      if (!light.str().empty()) o << "        light:\n" << light.str();
    }
    const int32_t E = r.i();
    if (E > 0) o << "    emitters:\n";
    for (int32_t e = 0; e < E; ++e) {
      int32_t h[10];
      for (int32_t& v : h) v = r.i();
      o << "      - name: e" << e << "\n        draw: " << h[9] << "\n        item: "
        << (h[9] == 1 ? std::to_string(h[0]) : (h[0] < 0 ? "rt" + std::to_string(-h[0]) : std::to_string(h[0]))) << "\n        count: " << h[1]
        << "\n        depthTest: " << (h[2] != 0) << "\n        seed: " << h[3] << "\n        timeOffset: " << num(wordFloat(h[4]))
        << "\n        lifeSkip: " << num(wordFloat(h[6])) << "\n        blend: [" << h[7] << ", " << h[8] << "]\n";
      for (int t = 0; t < 22; ++t) writeTrack(o, "        ", emitterTracks().names[t], readTrack(r), 1.0f, 1.0f, 0);
    }
    const int32_t A = r.i();
    if (A > 0) o << "    attractors:\n";
    for (int32_t a = 0; a < A; ++a) {
      int32_t h[4];
      for (int32_t& v : h) v = r.i();
      o << "      - name: a" << a << "\n        disabled: " << (h[0] != 0) << "\n        action: " << h[1] << "\n        filter: " << h[3] << "\n";
      for (int t = 0; t < 4; ++t) writeTrack(o, "        ", attractorTracks().names[t], readTrack(r), 0.0f, 1.0f, 1);
    }
  }
  const int32_t C = r.i();
  o << "timeline:\n";
  for (int32_t c = 0; c < C; ++c) {
    const int32_t n = r.i(), type = r.i(), layer = r.i();
    const float start = r.f(), end = r.f();
    const ClipTypeInfo* info = clipTypeByCode(type);
    o << "  - {type: " << (info ? info->name : "?") << ", layer: " << layer << ", start: " << num(start) << ", end: " << num(end) << ", p: [";
    for (int32_t k = 0; k < n; ++k) o << (k ? ", " : "") << num(r.f());
    o << "]}\n";
  }
  std::ofstream out(dump / "show.yaml");
  out << o.str();
  if (!out) throw SourceError((dump / "show.yaml").string() + ":1: cannot write");
}

}  // namespace showc
