// File watcher: every way an editor saves is seen, bursts make one answer, the watched set can
// grow and shrink. The kernel queues inotify events inside the write calls, so each poll here
// sees exactly the writes made before it; the times given to poll() are the test's own.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/file_watch.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;

void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string folder(const std::string& name) {
  const std::string dir = testfs::scratchPath(name);
  fs::create_directories(dir);
  return dir;
}

// Polls at t and t + the quiet time: the burst must not be reported early, and must be after.
bool settles(platform::FileWatcher& w, double t) {
  if (w.poll(t)) return false;
  return w.poll(t + 50.0);
}

TEST(FileWatch, EverySaveStyleIsSeenOnce) {
  const std::string dir = folder("watch_styles/");
  const std::string show = dir + "show.yaml";
  writeText(show, "a: 1\n");
  platform::FileWatcher w;
  std::string error;
  ASSERT_TRUE(w.open(&error)) << error;
  ASSERT_TRUE(w.watch({show}, &error)) << error;
  EXPECT_FALSE(w.poll(0.0)) << "nothing written yet";

  struct Style {
    const char* what;
    void (*save)(const std::string& path);
  };
  const Style styles[] = {
      {"truncate and write", [](const std::string& p) { writeText(p, "a: 2\n"); }},
      {"write a new file and rename it over",
       [](const std::string& p) {
         writeText(p + ".tmp~", "a: 3\n");
         fs::rename(p + ".tmp~", p);
       }},
      {"rename the old one away, write a new one",
       [](const std::string& p) {
         fs::rename(p, p + ".bak");
         writeText(p, "a: 4\n");
         fs::remove(p + ".bak");
       }},
      {"delete and create", [](const std::string& p) {
         fs::remove(p);
         writeText(p, "a: 5\n");
       }},
      {"append", [](const std::string& p) { std::ofstream(p, std::ios::app) << "b: 1\n"; }},
  };
  double t = 1000.0;
  for (const Style& s : styles) {
    SCOPED_TRACE(s.what);
    s.save(show);
    EXPECT_TRUE(settles(w, t));
    ASSERT_EQ(w.changedPaths().size(), 1u);
    EXPECT_EQ(fs::path(w.changedPaths()[0]).filename(), "show.yaml");
    EXPECT_FALSE(w.poll(t + 1000.0)) << "reported once";
    t += 2000.0;
  }
}

TEST(FileWatch, WritesWithinTheQuietTimeMakeOneAnswer) {
  const std::string dir = folder("watch_burst/");
  const std::string a = dir + "a.yaml", b = dir + "b.yaml", other = dir + "notes.txt";
  writeText(a, "1");
  writeText(b, "1");
  platform::FileWatcher w;
  std::string error;
  ASSERT_TRUE(w.open(&error)) << error;
  ASSERT_TRUE(w.watch({a, b}, &error)) << error;

  writeText(other, "not watched");
  EXPECT_FALSE(w.poll(0.0));
  EXPECT_FALSE(w.poll(500.0)) << "a file of the folder that is not watched";

  writeText(a, "2");
  EXPECT_FALSE(w.poll(1000.0));
  writeText(b, "2");
  EXPECT_FALSE(w.poll(1040.0));  // 40 ms later: the burst goes on
  writeText(a, "3");
  EXPECT_FALSE(w.poll(1080.0));
  EXPECT_FALSE(w.poll(1129.0)) << "49 ms after the last write";
  EXPECT_TRUE(w.poll(1130.0));
  EXPECT_EQ(w.changedPaths().size(), 2u) << "both files, once each";
  EXPECT_FALSE(w.poll(5000.0));
}

TEST(FileWatch, TheWatchedSetFollowsTheSource) {
  const std::string dirA = folder("watch_set/main/"), dirB = folder("watch_set/meshes/");
  const std::string show = dirA + "show.yaml", mesh = dirB + "knot.obj";
  writeText(show, "1");
  writeText(mesh, "1");
  platform::FileWatcher w;
  std::string error;
  ASSERT_TRUE(w.open(&error)) << error;
  ASSERT_TRUE(w.watch({show}, &error)) << error;
  EXPECT_EQ(w.folderCount(), 1u);

  writeText(mesh, "2");
  EXPECT_FALSE(settles(w, 0.0)) << "not in the source yet";

  // An edit adds the mesh (and a file that does not exist yet) to the source.
  const std::string later = dirA + "later.yaml";
  ASSERT_TRUE(w.watch({show, mesh, later}, &error)) << error;
  EXPECT_EQ(w.folderCount(), 2u);
  writeText(mesh, "3");
  EXPECT_TRUE(settles(w, 1000.0));
  writeText(later, "new");
  EXPECT_TRUE(settles(w, 2000.0)) << "a file that appears after the watch began";

  // The mesh leaves the source: its folder is released.
  ASSERT_TRUE(w.watch({show}, &error)) << error;
  EXPECT_EQ(w.folderCount(), 1u);
  writeText(mesh, "4");
  EXPECT_FALSE(settles(w, 3000.0));
  writeText(show, "2");
  EXPECT_TRUE(settles(w, 4000.0));

  // Relative and absolute spellings of one file name the same watch.
  const fs::path here = fs::current_path();
  fs::current_path(dirA);
  ASSERT_TRUE(w.watch({"show.yaml", show, "../main/show.yaml"}, &error)) << error;
  fs::current_path(here);
  EXPECT_EQ(w.folderCount(), 1u);
}

TEST(FileWatch, MisuseAndMissingFoldersAreReported) {
  platform::FileWatcher w;
  std::string error;
  EXPECT_FALSE(w.watch({"x"}, &error));
  EXPECT_FALSE(w.poll(0.0));
  ASSERT_TRUE(w.open(&error)) << error;
  const std::string kept = folder("watch_missing/") + "show.yaml";
  const std::string missing = testfs::scratchPath("no_such_folder/show.yaml");
  EXPECT_FALSE(w.watch({missing, kept}, &error));
  EXPECT_NE(error.find("no_such_folder: cannot watch the folder"), std::string::npos) << error;
  EXPECT_EQ(w.folderCount(), 1u) << "the folder that exists is still watched";
}

}  // namespace
