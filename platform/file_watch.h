// File watcher: tells the frame loop, without blocking it, that one of a set of files changed.
//
// Usage: open(); watch(paths) with every file of interest (again whenever the set changes);
// then once a frame poll(): true once for each burst of changes, when no further change to a
// watched file has arrived for quietMs (50 ms by default), so the several writes of one save make
// one answer.
//
// Linux inotify on the folders that hold the files, not on the files themselves: an editor that
// saves by writing a new file and renaming it over the old one replaces the inode, which a watch
// on the file would lose. A save by truncate-and-write (modify, close), by rename (moved to), by
// delete-and-create, and a file that does not exist yet but appears later all count. Nothing
// polls the files; poll() reads the kernel's queue, which the write calls fill as they happen.
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

namespace platform {

class FileWatcher {
 public:
  FileWatcher() = default;
  ~FileWatcher();
  FileWatcher(const FileWatcher&) = delete;
  FileWatcher& operator=(const FileWatcher&) = delete;

  // Makes the inotify instance (non-blocking). False with the reason.
  bool open(std::string* error);
  bool isOpen() const { return fd_ >= 0; }

  // Watches exactly these files from now on (relative paths against the working folder). Folders
  // no longer needed are released; a folder that does not exist is skipped and reported in error
  // (false), the rest are watched.
  bool watch(const std::vector<std::string>& paths, std::string* error);

  // Reads what the kernel queued (never blocks) and answers true once per burst, quietMs after
  // its last event, measured on nowMs (platform::monotonicMs() when not given; tests pass their
  // own times). The paths that changed in that burst are in changedPaths() until the next true.
  bool poll(double nowMs);
  bool poll();

  // Waits up to timeoutMs for the kernel to queue an event (benchmarks, tests); true when one is
  // waiting. Does not consume it.
  bool waitForEvent(int timeoutMs) const;

  const std::vector<std::string>& changedPaths() const { return reported_; }
  void setQuietMs(double ms) { quietMs_ = ms; }
  size_t folderCount() const { return folders_.size(); }

 private:
  void drain(double nowMs);

  int fd_ = -1;
  double quietMs_ = 50.0;
  struct Folder {
    int wd = -1;
    std::set<std::string> names;  // file names in this folder that are watched
  };
  std::map<std::string, Folder> folders_;  // absolute folder path -> its watch
  std::map<int, std::string> folderOfWd_;
  bool pending_ = false;
  double lastEventMs_ = 0.0;
  std::set<std::string> burst_;
  std::vector<std::string> reported_;
};

}  // namespace platform
