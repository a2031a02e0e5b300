// The reload session: watcher, compile worker, and the steps applied on the frame thread.
#include "edit/reload_session.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <set>

#include "compiler/compile.h"
#include "mesh/model_tables.h"
#include "platform/platform.h"
#include "project/assets.h"
#include "project/loader.h"
#include "scene/particles.h"
#include "texgen/texgen.h"

namespace {

// The drawn texts are not part of the asset; applySteps installs them through setTexGenTexts.
AssetData assetOf(const showc::SnapshotTexture& t) {
  AssetData a;
  a.name = t.fileName;
  a.bytes = t.bytes;
  a.picture = t.picture;
  return a;
}

// Gives "texture 'sky'" when the slot has a name and "texture 3" when it has none or lies past the
// list.
std::string nameOr(const std::vector<std::string>& names, size_t i, const char* kind) {
  if (i < names.size() && !names[i].empty()) return std::string(kind) + " '" + names[i] + "'";
  return std::string(kind) + " " + std::to_string(i);
}

}  // namespace

// Destroying a joinable std::thread ends the process, and the worker uses this object's members,
// so destruction waits for a running compile to finish.
ReloadSession::~ReloadSession() {
  if (worker_.joinable()) worker_.join();
}

bool ReloadSession::start(const std::string& mainFile, const showc::CompileOptions& options,
                          const showc::CompiledShow& loaded, const ReloadHooks& hooks, std::string* error) {
  mainFile_ = mainFile;
  options_ = options;
  hooks_ = hooks;
  showc::setModelCheck(nullptr);
  if (!showc::snapshotShow(loaded, loaded_, error)) return false;
  names_ = loaded.names;
  if (!watcher_.open(error)) return false;
  loadedFiles_ = loaded.inputFiles;
  watchFiles(loadedFiles_);
  return true;
}

// A file that cannot be watched is only reported; the session goes on.
void ReloadSession::watchFiles(const std::vector<std::string>& files) {
  std::string error;
  if (!watcher_.watch(files, &error)) std::fprintf(stderr, "edit: %s\n", error.c_str());
}

// The same message twice in a row is printed and passed on once. An empty one prints nothing but
// still reaches the hook, which clears the earlier fault.
void ReloadSession::setMessage(const std::string& message) {
  if (message == message_) return;
  message_ = message;
  if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
  if (hooks_.setMessage) hooks_.setMessage(message);
}

// Stays true after the worker has finished, until frame() collects the result.
bool ReloadSession::busy() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_;
}

// True means no compile is running or its result is ready, not that it has been applied; the next
// frame() does that.
bool ReloadSession::waitForCompile(int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!running_) return true;
  return doneSignal_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return done_; });
}

void ReloadSession::startCompile() {
  if (worker_.joinable()) worker_.join();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = true;
    done_ = false;
    result_ = Result{};
  }
  // The worker builds its result in a local and takes the mutex only to hand it over, so frame()
  // does not wait for a compile. It reads mainFile_ and options_ without the lock, which holds as
  // long as start() is not called meanwhile.
  worker_ = std::thread([this] {
    Result r;
    const double t0 = platform::monotonicMs();
    try {
      r.show = showc::compileShow(mainFile_, options_, &r.files);
      std::string error;
      // Reading the files and checking the stream here keeps that work off the frame thread and
      // refuses a bad stream before any step has changed the loaded show.
      if (!showc::snapshotShow(r.show, r.snapshot, &error))
        r.error = error;
      else if (!checkProjectStream(r.snapshot.project.data(), r.snapshot.project.size(), &error))
        r.error = mainFile_ + ": project stream: " + error;
    } catch (const std::exception& e) {
      // SourceError carries file:line; anything else (out of memory) is named with the main file.
      r.error = dynamic_cast<const showc::SourceError*>(&e) ? e.what() : mainFile_ + ":1: " + e.what();
    }
    r.compileMs = platform::monotonicMs() - t0;
    std::lock_guard<std::mutex> lock(mutex_);
    result_ = std::move(r);
    done_ = true;
    doneSignal_.notify_all();
  });
}

void ReloadSession::frame() { frame(platform::monotonicMs()); }

void ReloadSession::frame(double nowMs) {
  bool finished = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    finished = running_ && done_;
  }
  if (finished) {
    // done_ is set in the worker's last lines, so this join is short. The lock is not held here or
    // during apply(), so a hook may call busy() without deadlock.
    worker_.join();
    Result r;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      r = std::move(result_);
      running_ = false;
      done_ = false;
    }
    apply(r);
  }
  // A change seen while a compile ran stays pending in the watcher until this one is applied.
  if (!busy() && watcher_.poll(nowMs)) startCompile();
}

void ReloadSession::apply(Result& r) {
  lastCompileMs_ = r.compileMs;
  // The files to watch: what this compile read, and (after a fault) what the loaded show was made
  // of, so fixing any of them is seen.
  std::vector<std::string> files = r.files;
  if (!r.error.empty()) files.insert(files.end(), loadedFiles_.begin(), loadedFiles_.end());
  watchFiles(files);
  if (!r.error.empty()) {
    ++failed_;
    setMessage(r.error);
    return;
  }
  const showc::ShowChanges changes = showc::diffShows(loaded_, r.snapshot);
  lastChanges_ = changes;
  // Taken before the steps, so that their faults name items as the new source does.
  names_ = r.show.names;
  std::string error;
  if (!applySteps(r, changes, &error)) {
    ++failed_;
    setMessage(error);
    return;
  }
  // Replaced only after all steps succeed; until then a failed compile also watches the files of
  // the last show applied in full.
  loadedFiles_ = r.files;
  ++good_;
  setMessage("");
  if (hooks_.loaded) hooks_.loaded(std::move(r.show));
}

// The steps, each recording into loaded_ what it made, so that after a refused item the next
// comparison still starts from what is on screen.
bool ReloadSession::applySteps(const Result& r, const showc::ShowChanges& c, std::string* error) {
  const showc::ShowSnapshot& next = r.snapshot;
  // Texts go first, since the text layers of the textures remade below draw from this table.
  if (c.texts) {
    setTexGenTexts(next.texts.data(), static_cast<int>(next.texts.size()));
    loaded_.texts = next.texts;
  }
  if (c.allTextures) {
    std::vector<AssetData> assets;
    for (const showc::SnapshotTexture& t : next.textures) assets.push_back(assetOf(t));
    if (!remakeAllTextures(assets, error)) return false;
    loaded_.textures = next.textures;
  } else {
    for (int slot : c.textures) {
      if (!remakeTextureSlot(slot, assetOf(next.textures[slot]), error)) {
        *error = nameOr(names_.textures, static_cast<size_t>(slot), "texture") + ": " + *error;
        return false;
      }
      // Recorded slot by slot: if slots 2 and 5 changed and 5 is refused, the next comparison with
      // the same source lists only 5.
      loaded_.textures[slot] = next.textures[slot];
    }
  }
  for (int m : c.models) {
    const std::vector<int32_t>& words = next.models[m];
    if (!remakeModel(m, words.data(), static_cast<int32_t>(words.size()), error)) {
      *error = nameOr(names_.models, static_cast<size_t>(m), "model") + ": " + *error;
      return false;
    }
    // New models arrive in ascending order, so the list grows one entry at a time without gaps.
    if (static_cast<size_t>(m) >= loaded_.models.size()) loaded_.models.resize(m + 1);
    loaded_.models[m] = words;
  }
  // Follows the models, so a raised count never covers one that was refused. When the count falls,
  // the resize drops the models past the end.
  if (c.modelCount) {
    modelCount = static_cast<int32_t>(next.models.size());
    loaded_.models.resize(next.models.size());
  }
  if (c.project) {
    if (!reloadProjectStream(next.project.data(), next.project.size(), error)) {
      *error = mainFile_ + ": project stream: " + *error;
      return false;
    }
    reserveParticleScratch();
    loaded_.project = next.project;
  }
  // Comes last, so a refusal here leaves the other steps in place, and loaded_ keeps the old music
  // for the next comparison. A hook that fails supplies its own error text.
  if (c.music) {
    if (!hooks_.reloadMusic || !hooks_.reloadMusic(next, error)) {
      if (!hooks_.reloadMusic) *error = next.musicPath + ": the music cannot be reloaded here";
      return false;
    }
    loaded_.music = next.music;
    loaded_.musicPath = next.musicPath;
  }
  return true;
}
