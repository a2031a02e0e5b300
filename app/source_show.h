// A show source compiled inside the player (--edit): the compiled show is held in memory and
// loaded from there, with nothing written to disk.
//
// Usage: compileSourceShow(SRC, show, &error) before any window opens; the streams go to the
// loader as a --show folder's would (sourceStreams), the textures, texts and models through
// loadSourceAssets, the music from sourceModulePath.
#pragma once
#include <string>

#include "app/show_files.h"
#include "compiler/compile.h"

// The main file of a source: SRC/show.yaml for a folder, SRC itself for a file.
std::string sourceMainFile(const std::string& src);

// Compiles SRC with the show compiler (model capacities checked with the mesh builder). False with
// the compiler's "file:line: message".
bool compileSourceShow(const std::string& src, showc::CompiledShow& show, std::string* error);

// The options of every compile of a source in the player: a source that names no music plays
// the default show's module when it is there (run from the build folder), and is checked
// against that module's length.
showc::CompileOptions sourceCompileOptions();

// The project stream and model table of a compiled show.
ShowStreams sourceStreams(const showc::CompiledShow& show);

// The texts, both texture passes and the models of a compiled show, from memory: what loadAssets
// does for a data/ folder. Needs a current GL context, glExt and the texture-operation programs.
void loadSourceAssets(const showc::CompiledShow& show);

// The module the show plays: its music file, or, for a source without one, the default show's
// module in data/ when the player runs from its build folder ("" when there is neither).
std::string sourceModulePath(const showc::CompiledShow& show);

// Writes the compiled show as a folder that --show plays (for work done in other processes).
// Painted pictures are written as descriptions under data/pictures/ for texrender to paint.
// False with the reason.
bool writeSourceShow(const showc::CompiledShow& show, const std::string& dir, std::string* error);
