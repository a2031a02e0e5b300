// The inotify file watcher: one watch per folder, events filtered by the watched names.
#include "platform/file_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/platform.h"

namespace fs = std::filesystem;

namespace platform {

namespace {
// What counts as a change of a file in a watched folder: written and closed, modified (a
// truncate, or a write by a program that keeps the file open), renamed onto, created, deleted or
// renamed away (the first half of a save that replaces the file), attributes (touch).
constexpr uint32_t kFolderEvents = IN_CLOSE_WRITE | IN_MODIFY | IN_MOVED_TO | IN_CREATE | IN_DELETE |
                                   IN_MOVED_FROM | IN_ATTRIB;

// The folder a file is watched through: absolute, with symbolic links of the folder resolved so
// that the kernel's events and our names agree.
std::pair<std::string, std::string> splitPath(const std::string& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(fs::path(path), ec).lexically_normal();
  fs::path folder = absolute.parent_path();
  const fs::path resolved = fs::weakly_canonical(folder, ec);
  if (!ec) folder = resolved;
  return {folder.string(), absolute.filename().string()};
}
}  // namespace

FileWatcher::~FileWatcher() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileWatcher::open(std::string* error) {
  if (fd_ >= 0) return true;
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) {
    if (error) *error = std::string("cannot start watching files: ") + std::strerror(errno);
    return false;
  }
  return true;
}

bool FileWatcher::watch(const std::vector<std::string>& paths, std::string* error) {
  if (fd_ < 0) {
    if (error) *error = "the file watcher is not open";
    return false;
  }
  std::map<std::string, std::set<std::string>> wanted;
  for (const std::string& path : paths) {
    if (path.empty()) continue;
    auto [folder, name] = splitPath(path);
    if (!name.empty()) wanted[folder].insert(name);
  }
  // Folders that are no longer needed first, so a descriptor the kernel reuses is not confused.
  for (auto it = folders_.begin(); it != folders_.end();) {
    if (wanted.count(it->first)) {
      ++it;
      continue;
    }
    inotify_rm_watch(fd_, it->second.wd);
    folderOfWd_.erase(it->second.wd);
    it = folders_.erase(it);
  }
  bool ok = true;
  for (auto& [folder, names] : wanted) {
    auto it = folders_.find(folder);
    if (it == folders_.end()) {
      const int wd = inotify_add_watch(fd_, folder.c_str(), kFolderEvents | IN_ONLYDIR);
      if (wd < 0) {
        if (error) *error = folder + ": cannot watch the folder: " + std::strerror(errno);
        ok = false;
        continue;
      }
      it = folders_.emplace(folder, Folder{wd, {}}).first;
      folderOfWd_[wd] = folder;
    }
    it->second.names = std::move(names);
  }
  return ok;
}

void FileWatcher::drain(double nowMs) {
  // Aligned for struct inotify_event; one read returns whole events only.
  alignas(struct inotify_event) char buffer[16 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got <= 0) return;  // EAGAIN: the queue is empty
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->mask & IN_Q_OVERFLOW) {
        // Events were lost: anything may have changed.
        for (const auto& [folder, f] : folders_)
          for (const std::string& name : f.names) burst_.insert(folder + "/" + name);
        pending_ = true;
        lastEventMs_ = nowMs;
        continue;
      }
      if (event->len == 0) continue;  // about the folder itself
      const auto wd = folderOfWd_.find(event->wd);
      if (wd == folderOfWd_.end()) continue;  // a folder released since
      const std::string name(event->name, strnlen(event->name, event->len));
      const Folder& folder = folders_.at(wd->second);
      if (!folder.names.count(name)) continue;
      burst_.insert(wd->second + "/" + name);
      pending_ = true;
      lastEventMs_ = nowMs;
    }
  }
}

bool FileWatcher::poll(double nowMs) {
  if (fd_ < 0) return false;
  drain(nowMs);
  if (!pending_ || nowMs - lastEventMs_ < quietMs_) return false;
  pending_ = false;
  reported_.assign(burst_.begin(), burst_.end());
  burst_.clear();
  return true;
}

bool FileWatcher::poll() { return poll(monotonicMs()); }

bool FileWatcher::waitForEvent(int timeoutMs) const {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  return ::poll(&p, 1, timeoutMs) > 0;
}

}  // namespace platform
