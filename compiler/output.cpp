/*
 * Builds a compiled show's folder in a temporary directory inside OUT, then renames the finished
 * pieces into place. writeShow wraps writeInto, which lays out the files, and clears up if
 * anything is thrown. copyFile and writeWords both end in writeBytes, which opens its target
 * through the shared g_opener, so replacing the opener affects them all. Faults travel as
 * SourceError with text that starts "path:1:". readWords reverses writeWords, and usageReport only
 * formats text.
 */
#include "compiler/output.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/input_file.h"
#include "compiler/schema.h"

namespace fs = std::filesystem;

namespace showc {
namespace {
const char* const kModuleName = "kelvo[r]ama.xm";
// Names the folder writeInto fills and is also what shownPath strips, so both must keep using this
// one constant.
const char* const kTmpName = ".showc-tmp";
// Images and modules the build copies; far beyond any real one.
constexpr size_t kMaxCopiedFileBytes = 512u * 1024 * 1024;

std::FILE* openForWriting(const char* path) { return std::fopen(path, "wb"); }
OutputOpener g_opener = openForWriting;

// A file written into OUT/.showc-tmp/ is named as it will be once moved into place.
std::string shownPath(const std::string& path) {
  // "out/.showc-tmp/data/data.txt" becomes "out/data/data.txt": the search includes the slash
  // after the folder name, but the erase leaves that slash in. A path without the folder comes
  // back unchanged.
  std::string s = path;
  const std::string tag = std::string("/") + kTmpName;
  const size_t at = s.find(tag + "/");
  if (at != std::string::npos) s.erase(at, tag.size());
  return s;
}
}  // namespace

// The opener is one setting for the whole process and stays in force until the next call.
void setOutputOpener(OutputOpener opener) { g_opener = opener ? opener : openForWriting; }

void writeBytes(const std::string& path, const void* data, size_t size) {
  std::FILE* f = g_opener(path.c_str());
  if (!f) throw SourceError(shownPath(path) + ":1: cannot write: " + std::strerror(errno));
  // Nothing is passed to fwrite for size 0, since an empty vector may hand over a null data
  // pointer.
  bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  // Saved at once, because the flush and close below may overwrite errno.
  int error = errno;
  // Buffered bytes reach the disk only here: a full disk shows at the flush or the close.
  if (std::fflush(f) != 0 && ok) ok = false, error = errno;
  // The close runs even after an earlier failure, so the handle is released; testing ok keeps the
  // first error rather than a later one.
  if (std::fclose(f) != 0 && ok) ok = false, error = errno;
  if (!ok) throw SourceError(shownPath(path) + ":1: cannot write: " + std::strerror(error));
}

void copyFile(const std::string& from, const fs::path& to) {
  std::vector<unsigned char> bytes;
  std::string why;
  // A reason that begins with "cannot open" is reported as "file not found"; other reasons, such
  // as one about size, pass through as they are.
  if (!inputfile::readRegular(from.c_str(), kMaxCopiedFileBytes, bytes, &why))
    throw SourceError(from + ":1: " + (why.rfind("cannot open", 0) == 0 ? std::string("file not found") : why));
  writeBytes(to.string(), bytes.data(), bytes.size());
}

void writeWords(const std::string& path, const std::vector<int32_t>& words) {
  std::vector<unsigned char> bytes(words.size() * 4);
  for (size_t i = 0; i < words.size(); ++i) {
    // Shifting an unsigned copy puts the low byte first on any host: 258 is stored as 02 01 00 00,
    // and -2 as fe ff ff ff.
    const uint32_t u = static_cast<uint32_t>(words[i]);
    for (int b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<unsigned char>(u >> (8 * b));
  }
  writeBytes(path, bytes.data(), bytes.size());
}

std::vector<int32_t> readWords(const std::string& path) {
  std::vector<unsigned char> bytes;
  std::string why;
  if (!inputfile::readRegular(path.c_str(), kMaxCopiedFileBytes, bytes, &why)) throw SourceError(path + ":1: " + why);
  // An empty file passes this test and gives an empty vector.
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
  const fs::path tmp = out / kTmpName;
  std::error_code ec;
  // Must be asked before writeInto runs, because creating the temporary folder creates OUT as
  // well.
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
  // Clears what an interrupted build may have left, so stale files can't be moved into place with
  // the new ones.
  fs::remove_all(tmp, ec);
  fs::create_directories(tmp / "data", ec);
  if (ec) throw SourceError(outDir + ":1: cannot create " + (tmp / "data").string() + ": " + ec.message());

  std::ostringstream list;
  // The count must match the lines that follow, one per asset. A picture is listed under its
  // fileName although only its .etx description is written here, and the loading picture is not
  // listed.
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
  const std::string listText = list.str();
  writeBytes((tmp / "data" / "data.txt").string(), listText.data(), listText.size());
  std::string texts;
  for (const std::string& t : show.texts) texts += t + "\n";
  writeBytes((tmp / "data" / "texts.txt").string(), texts.data(), texts.size());
  if (!show.musicPath.empty()) copyFile(show.musicPath, tmp / "data" / kModuleName);
  if (!show.loadingPath.empty()) copyFile(show.loadingPath, tmp / "data" / "loading.png");
  writeWords((tmp / "project.words").string(), show.project);
  // models.words starts with the model count, followed directly by the table.
  std::vector<int32_t> models{show.modelCount};
  models.insert(models.end(), show.modelTable.begin(), show.modelTable.end());
  writeWords((tmp / "models.words").string(), models);
  writeNames((tmp / "names").string(), show.names);

  // Move into place: the old data folder goes only once the new one is complete.
  fs::remove_all(out / "data", ec);
  // The temporary folder lies inside OUT, so these renames normally stay on one file system. A
  // rename replaces an existing file but not a folder with contents, which is why data alone is
  // removed first.
  for (const char* name : {"data", "project.words", "models.words", "names"}) {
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
      // Six places are shown at most: with eight, the seventh pass prints " (+2 more)" and stops,
      // while exactly six get no suffix.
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

}  // namespace showc
