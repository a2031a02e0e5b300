/*
 * Opens the path first and judges it afterwards by fstat on the descriptor, so the check and the
 * later reads concern the same file even if the path is replaced meanwhile. readRegular takes its
 * stream from openRegular, then reads the size fstat gave and whatever follows, up to the limit.
 * Failure paths close what they opened and set why only when it is non-null.
 */
#include "base/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace inputfile {

std::FILE* openRegular(const char* path, std::string* why) {
  auto fail = [&](std::string reason) -> std::FILE* {
    if (why) *why = std::move(reason);
    return nullptr;
  };
  // O_NONBLOCK: a FIFO with no writer would otherwise hold the open until one comes.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return fail(std::string("cannot open: ") + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // Saved first, because close may overwrite errno.
    const int e = errno;
    ::close(fd);
    return fail(std::string("cannot open: ") + std::strerror(e));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(S_ISDIR(st.st_mode) ? "is a directory" : "is not a regular file");
  }
  const int flags = ::fcntl(fd, F_GETFL);
  // Non-blocking mode was only needed for the open; the stream gets an ordinary blocking
  // descriptor.
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::FILE* f = ::fdopen(fd, "rb");
  if (!f) {
    const int e = errno;
    ::close(fd);
    return fail(std::string("cannot open: ") + std::strerror(e));
  }
  // The stream now owns fd, so the caller's fclose closes both.
  return f;
}

bool readRegular(const char* path, size_t maxBytes, std::vector<unsigned char>& bytes, std::string* why) {
  std::FILE* f = openRegular(path, why);
  if (!f) return false;
  struct stat st {};
  if (::fstat(::fileno(f), &st) == 0 && static_cast<unsigned long long>(st.st_size) > maxBytes) {
    std::fclose(f);
    if (why) *why = "is larger than " + std::to_string(maxBytes) + " bytes";
    return false;
  }
  // The size may change while reading: read at most maxBytes + 1 and look at what came.
  bytes.clear();
  bytes.resize(static_cast<size_t>(st.st_size));
  size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), f);
  bool error = std::ferror(f) != 0;
  // A short first read means the file ended early, so only a full one looks for growth. A file
  // reported as 0 bytes is read entirely here.
  if (!error && got == bytes.size()) {
    unsigned char more[4096];
    size_t extra;
    while ((extra = std::fread(more, 1, sizeof more, f)) > 0) {
      if (bytes.size() + extra > maxBytes) {
        std::fclose(f);
        if (why) *why = "is larger than " + std::to_string(maxBytes) + " bytes";
        return false;
      }
      bytes.insert(bytes.end(), more, more + extra);
      got += extra;
    }
    error = std::ferror(f) != 0;
  }
  const int e = errno;
  std::fclose(f);
  if (error) {
    if (why) *why = std::string("read error: ") + std::strerror(e);
    return false;
  }
  // Drops the zero-filled tail left when the file shrank after fstat.
  bytes.resize(got);
  return true;
}

}  // namespace inputfile
