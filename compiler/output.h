// Writing a compiled show, reading one back, and turning its words into canonical source.
#pragma once
#include <cstdio>
#include <filesystem>
#include <string>

#include "compiler/compile.h"

namespace showc {

// Writes OUT/project.words, OUT/models.words and OUT/data/ (asset list, description files, texts,
// images, module, loading picture). Everything is written to a temporary folder first and moved
// into place at the end, so a failure leaves the previous output untouched. Throws SourceError.
void writeShow(const CompiledShow& show, const std::string& outDir);

// Reads a compiled show folder and writes canonical source into dumpDir (show.yaml, plus the
// images, OBJ files of input meshes and the module it refers to). Throws SourceError.
void dumpShow(const std::string& dir, const std::string& dumpDir);

// The feature-use table of a compiled show, one line per feature with where it is used.
std::string usageReport(const CompiledShow& show);

// OUT/names: the names of a compiled show's parts, one a line ("model 3 ring", "object 2 0 ball"
// for object 0 of scene 2). readNames gives empty tables when the file is missing.
void writeNames(const std::string& path, const ShowNames& names);
ShowNames readNames(const std::string& path);

// Copies a file; a missing source is named as the fault. Throws SourceError.
void copyFile(const std::string& from, const std::filesystem::path& to);

// Writes a whole file; a write, flush or close that fails (a full disk) names the file as it will
// be once in place (without the build's temporary folder) and its fault. Throws SourceError.
void writeBytes(const std::string& path, const void* data, size_t size);

// How output files are opened (fopen "wb" by default); tests install one that opens /dev/full
// for a chosen file. Null restores the default.
using OutputOpener = std::FILE* (*)(const char* path);
void setOutputOpener(OutputOpener opener);

// Little-endian word files.
void writeWords(const std::string& path, const std::vector<int32_t>& words);
std::vector<int32_t> readWords(const std::string& path);

}  // namespace showc
