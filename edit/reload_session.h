// Live reload of an edit session: watches every file the last compile read, compiles the source
// again on a worker thread when one changes, and applies to the loaded show only the steps that
// make it equal to the new compile (project stream, single texture slots or the whole texture
// pass, single models, the music). The show keeps playing while the compile runs.
//
// Usage: after the first load, start(main file, options, the compile that was loaded, hooks);
// then frame() once a frame on the thread that owns the GL context, before the frame is drawn.
// frame() never waits: it starts a compile when the watcher reports a settled change, and applies
// a finished one. A compile error, or an item a loader refuses, keeps the last good show (the
// refused item keeps its previous version) and sets the message ("file:line: message", or the
// load message naming the item), which the next good reload clears; each message also goes to
// stderr once.
#pragma once
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "compiler/compile.h"
#include "compiler/show_diff.h"
#include "platform/file_watch.h"

struct ReloadHooks {
  // The module changed: load next.musicPath and continue at the same play time (at 0 when the
  // new module is shorter than the playhead). False with the fault: the old music plays on.
  std::function<bool(const showc::ShowSnapshot& next, std::string* error)> reloadMusic;
  // The message for the overlay: "" clears it.
  std::function<void(const std::string& message)> setMessage;
  // After a good reload, the compile that is now loaded (its names and warnings).
  std::function<void(showc::CompiledShow&& show)> loaded;
};

class ReloadSession {
 public:
  ReloadSession() = default;
  ~ReloadSession();  // waits for a running compile
  ReloadSession(const ReloadSession&) = delete;
  ReloadSession& operator=(const ReloadSession&) = delete;

  // Takes the loaded compile as the state to compare with and watches its input files. Turns the
  // compiler's model check off: later compiles run on a worker thread, and the mesh builder's
  // tables and the random stream belong to the frame thread; the reload builds a changed model
  // there and keeps the old one when it faults. False when the watcher cannot start.
  bool start(const std::string& mainFile, const showc::CompileOptions& options, const showc::CompiledShow& loaded,
             const ReloadHooks& hooks, std::string* error);

  // Once a frame on the GL thread; nowMs on the watcher's clock (platform::monotonicMs()).
  void frame(double nowMs);
  void frame();

  // Blocks until a running compile has finished (true) or timeoutMs passed; the next frame()
  // applies it. True at once when none runs. Tests and benchmarks.
  bool waitForCompile(int timeoutMs);
  // Whether a compile is running or finished and not yet applied.
  bool busy() const;

  const std::string& message() const { return message_; }  // "" after a good reload
  int goodReloads() const { return good_; }
  int failedReloads() const { return failed_; }
  const showc::ShowChanges& lastChanges() const { return lastChanges_; }
  double lastCompileMs() const { return lastCompileMs_; }
  const platform::FileWatcher& watcher() const { return watcher_; }

 private:
  struct Result {
    std::string error;  // compile fault: nothing is applied
    showc::CompiledShow show;
    showc::ShowSnapshot snapshot;
    std::vector<std::string> files;
    double compileMs = 0.0;
  };
  void startCompile();
  void apply(Result& r);
  bool applySteps(const Result& r, const showc::ShowChanges& c, std::string* error);
  void setMessage(const std::string& message);
  void watchFiles(const std::vector<std::string>& files);

  std::string mainFile_;
  showc::CompileOptions options_;
  ReloadHooks hooks_;
  platform::FileWatcher watcher_;
  showc::ShowSnapshot loaded_;
  showc::ShowNames names_;
  std::vector<std::string> loadedFiles_;
  std::string message_;
  showc::ShowChanges lastChanges_;
  double lastCompileMs_ = 0.0;
  int good_ = 0;
  int failed_ = 0;

  // The worker: one compile at a time; done is set under the mutex when result holds its answer.
  std::thread worker_;
  mutable std::mutex mutex_;
  std::condition_variable doneSignal_;
  bool running_ = false;
  bool done_ = false;
  Result result_;
};
