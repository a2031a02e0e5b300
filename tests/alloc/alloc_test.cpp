// Nothing per frame: the player is run in a child process with a counting malloc; the 100 frames
// after the loading frame must not allocate from our code. An allocation is ours
// when the first caller outside the C and C++ runtimes (operator new, std::string, fopen, ...)
// lies in this executable, which holds every subsystem; allocations the GL driver or other
// system libraries make on their own account are counted apart and only reported.
#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "app/frame_driver.h"
#include "app/options.h"
#include "app/player.h"
#include "app/render_window.h"
#include "base/shared_state.h"

extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void* __libc_memalign(size_t, size_t);
extern "C" void __libc_free(void*);

namespace {

// ---- Code ranges: this executable, and the runtimes whose allocations are made for a caller.
struct Range {
  uintptr_t begin, end;
};
Range g_ours[8];
int g_oursCount = 0;
Range g_runtime[32];
int g_runtimeCount = 0;

bool isRuntime(const char* name) {
  const char* const names[] = {"libstdc++", "libc.so", "libgcc_s", "ld-linux", "libm.so"};
  for (const char* n : names)
    if (std::strstr(name, n)) return true;
  return false;
}

int addRanges(dl_phdr_info* info, size_t, void*) {
  const bool main = info->dlpi_name[0] == '\0';
  if (!main && !isRuntime(info->dlpi_name)) return 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& p = info->dlpi_phdr[i];
    if (p.p_type != PT_LOAD || !(p.p_flags & PF_X)) continue;
    const Range r{info->dlpi_addr + p.p_vaddr, info->dlpi_addr + p.p_vaddr + p.p_memsz};
    if (main && g_oursCount < 8) g_ours[g_oursCount++] = r;
    if (!main && g_runtimeCount < 32) g_runtime[g_runtimeCount++] = r;
  }
  return 0;
}

bool inRanges(const Range* ranges, int count, uintptr_t pc) {
  for (int i = 0; i < count; ++i)
    if (pc >= ranges[i].begin && pc < ranges[i].end) return true;
  return false;
}

// Standard-library code instantiated in this executable (std::string, std::vector, ...) allocates
// for whoever called it, and other libraries may be bound to these copies: a runtime frame too.
bool isRuntimeFrame(uintptr_t pc) {
  if (inRanges(g_runtime, g_runtimeCount, pc)) return true;
  if (!inRanges(g_ours, g_oursCount, pc)) return false;
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(pc), &info) || !info.dli_sname) return false;
  const char* const prefixes[] = {"_ZNSt", "_ZNKSt", "_ZSt", "_ZN9__gnu_cxx", "_Znw", "_Zna"};
  for (const char* p : prefixes)
    if (std::strncmp(info.dli_sname, p, std::strlen(p)) == 0) return true;
  return false;
}

// ---- Counting state. Sites are kept in fixed tables: the hook itself never allocates.
constexpr int kSiteDepth = 6;
struct Site {
  void* frames[kSiteDepth];
  long count;
};
Site g_sites[64];
std::atomic<int> g_siteCount{0};
std::atomic<bool> g_counting{false};
std::atomic<long> g_ourAllocations{0};
std::atomic<long> g_otherAllocations{0};
thread_local bool t_inHook = false;

__attribute__((noinline)) void noteAllocation(void* caller) {
  if (!g_counting.load(std::memory_order_relaxed) || t_inHook) return;
  t_inHook = true;
  uintptr_t pc = reinterpret_cast<uintptr_t>(caller);
  void* stack[48];
  int depth = 0, first = 0;
  if (inRanges(g_runtime, g_runtimeCount, pc) || inRanges(g_ours, g_oursCount, pc)) {
    // Walk out of the hook and the runtimes to the first caller that asked for the memory.
    // Frames 0 and 1 are this function and the allocator entry point.
    depth = backtrace(stack, 48);
    first = 2;
    while (first < depth && isRuntimeFrame(reinterpret_cast<uintptr_t>(stack[first]))) ++first;
    pc = first < depth ? reinterpret_cast<uintptr_t>(stack[first]) : 0;
  }
  if (pc && inRanges(g_ours, g_oursCount, pc)) {
    g_ourAllocations.fetch_add(1);
    const int n = g_siteCount.load();
    int s = 0;
    while (s < n && g_sites[s].frames[0] != stack[first]) ++s;
    if (s == n && n < 64) {
      for (int k = 0; k < kSiteDepth; ++k) g_sites[n].frames[k] = first + k < depth ? stack[first + k] : nullptr;
      g_siteCount.store(n + 1);
    }
    if (s < 64) ++g_sites[s].count;
  } else {
    g_otherAllocations.fetch_add(1);
  }
  t_inHook = false;
}

long residentKiB() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  long pages = 0, resident = 0;
  if (f) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// ---- The child: the player's own start-up with a counting frame function.
constexpr long kSettlingFrames = 1;  // the first frame loads the show; counting starts with the second
constexpr long kCountedFrames = 100;
long g_frame = 0;
long g_residentAtStart = 0;

void report() {
  g_counting = false;
  const long resident = residentKiB();
  std::fprintf(stderr, "frames counted: %ld\nother allocations: %ld\nresident: %ld KiB -> %ld KiB\n", kCountedFrames,
               g_otherAllocations.load(), g_residentAtStart, resident);
  for (int s = 0; s < g_siteCount.load(); ++s) {
    std::fprintf(stderr, "  %ld allocations from:\n", g_sites[s].count);
    for (void* pc : g_sites[s].frames) {
      if (!pc) continue;
      Dl_info info{};
      const char* name = dladdr(pc, &info) && info.dli_sname ? info.dli_sname : "?";
      std::fprintf(stderr, "    %p %s\n", pc, name);
    }
  }
  std::fprintf(stderr, "our allocations: %ld\n", g_ourAllocations.load());
  std::fflush(stderr);
  _exit(g_ourAllocations.load() == 0 ? 0 : 3);
}

void countingFrame() {
  ++g_frame;
  if (g_frame == kSettlingFrames + 1) {
    g_residentAtStart = residentKiB();
    g_counting = true;
  }
  if (g_frame == kSettlingFrames + kCountedFrames + 1) report();
  frameDriver();
}

struct Row {
  const char* what;
  const char* args;  // player options besides --resolution and --frames
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.what; }

// Splits a row's options at blanks; "%s" in a word stands for a fresh temporary folder.
int splitArgs(const char* args, const std::string& tmp, std::string words[16]) {
  int n = 0;
  std::string word;
  for (const char* c = args;; ++c) {
    if (*c == ' ' || *c == '\0') {
      const size_t at = word.find("%s");
      if (at != std::string::npos) word.replace(at, 2, tmp);
      if (!word.empty() && n < 16) words[n++] = word;
      word.clear();
      if (*c == '\0') break;
    } else {
      word += *c;
    }
  }
  return n;
}

void runPlayer(const Row& row) {
  if (chdir(KELVO_BINARY_DIR) != 0) _exit(4);
  if (!std::freopen("/dev/null", "w", stdout)) _exit(4);  // the load's trace lines
  void* warm[4];
  backtrace(warm, 4);  // loads the unwinder now, not inside the hook
  dl_iterate_phdr(addRanges, nullptr);

  char tmp[] = "/tmp/kelvo-alloc-XXXXXX";
  if (!mkdtemp(tmp)) _exit(4);
  std::string words[16];
  const int n = splitArgs(row.args, tmp, words);
  const std::string frames = std::to_string(kSettlingFrames + kCountedFrames + 2);
  const char* argv[24] = {"kelvorama", "--resolution", "640x480", "--frames", frames.c_str()};
  int argc = 5;
  for (int i = 0; i < n; ++i) argv[argc++] = words[i].c_str();
  Options options;
  std::string error;
  if (!parseOptions(argc, const_cast<char**>(argv), options, &error)) _exit(5);
  displayMode.width = 640;
  displayMode.height = 480;
  displayMode.fullscreen = 0;
  if (!preparePlayer(options, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    _exit(6);
  }
  configureShow(options);
  RenderWindow window;
  window.width = displayMode.width;
  window.height = displayMode.height;
  std::exit(runRenderWindows(window, countingFrame));
}

}  // namespace

// The counting allocator: glibc's own, with a note of every allocation while counting.
extern "C" void* malloc(size_t n) {
  noteAllocation(__builtin_return_address(0));
  return __libc_malloc(n);
}
extern "C" void* calloc(size_t n, size_t size) {
  noteAllocation(__builtin_return_address(0));
  return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, size_t n) {
  noteAllocation(__builtin_return_address(0));
  return __libc_realloc(p, n);
}
extern "C" void* memalign(size_t align, size_t n) {
  noteAllocation(__builtin_return_address(0));
  return __libc_memalign(align, n);
}
extern "C" void* aligned_alloc(size_t align, size_t n) {
  noteAllocation(__builtin_return_address(0));
  return __libc_memalign(align, n);
}
extern "C" int posix_memalign(void** out, size_t align, size_t n) {
  noteAllocation(__builtin_return_address(0));
  *out = __libc_memalign(align, n);
  return *out ? 0 : ENOMEM;
}
extern "C" void free(void* p) { __libc_free(p); }

// The live player at three places of the show, and captures (H.264, FFV1, PNG) at one frame a
// second, whose 100 frames pass through most scenes and clip types.
class NothingPerFrame : public ::testing::TestWithParam<Row> {};

TEST_P(NothingPerFrame, NoAllocationFromOurCodeAfterTheLoad) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(runPlayer(GetParam()), ::testing::ExitedWithCode(0), "our allocations: 0\n");
}
INSTANTIATE_TEST_SUITE_P(Runs, NothingPerFrame,
                         ::testing::Values(Row{"live from the start", "--no-launcher --windowed --mute"},
                                           Row{"live from 60 s", "--no-launcher --windowed --mute --from 60"},
                                           Row{"live from 120 s", "--no-launcher --windowed --mute --from 120"},
                                           Row{"video capture, 1 fps", "--capture %s/show.mkv --fps 1"},
                                           Row{"lossless video capture, 1 fps", "--capture %s/show.mkv --fps 1 --lossless"},
                                           Row{"PNG capture, 1 fps", "--capture %s/frames --fps 1"}));
