// Files from outside: opened only when they are regular files, and without blocking. A FIFO
// opened for reading waits in open() for a writer, and a device or a directory reads forever or
// not at all, so every reader of outside input opens through here.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace inputfile {

// Opens path read-only. A path that cannot be opened, or that is not a regular file (directory,
// FIFO, device, socket), is refused without blocking: null, with why set to "cannot open: ...",
// "is a directory" or "is not a regular file". The stream is buffered and in binary mode.
std::FILE* openRegular(const char* path, std::string* why);

// Reads a whole regular file of at most maxBytes bytes. False with why set as openRegular does,
// or to "is larger than N bytes" / "read error: ...".
bool readRegular(const char* path, size_t maxBytes, std::vector<unsigned char>& bytes, std::string* why);

}  // namespace inputfile
