// Segmented captures: how the frames are split, where the parts go, how many processes and
// threads, and what a segment process is told.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/capture_jobs.h"
#include "app/options.h"

TEST(Segments, SplitTheFramesIntoContiguousRangesThatCoverThemAll) {
  const struct {
    int64_t total;
    int n;
    std::vector<int64_t> starts;  // first frame of each segment, then the total
  } cases[] = {
      {60, 3, {0, 20, 40, 60}},
      {10, 3, {0, 3, 6, 10}},         // floor(10/3) = 3, floor(20/3) = 6
      {7, 7, {0, 1, 2, 3, 4, 5, 6, 7}},
      {9367, 4, {0, 2341, 4683, 7025, 9367}},  // 9367 k / 4, floored
      {5, 1, {0, 5}},
  };
  for (const auto& c : cases) {
    for (int k = 1; k <= c.n; ++k) {
      const FrameRange r = segmentRange(c.total, c.n, k);
      EXPECT_EQ(r.first, c.starts[static_cast<size_t>(k - 1)]) << c.total << " / " << c.n << ", segment " << k;
      EXPECT_EQ(r.end, c.starts[static_cast<size_t>(k)]) << c.total << " / " << c.n << ", segment " << k;
    }
  }
  for (const int k : {0, 4}) EXPECT_EQ(segmentRange(60, 3, k).end, 0) << "segment " << k << " of 3";
}

TEST(Segments, VideoPartsAreNamedAfterOutAndFoldersAreTheirOwnPart) {
  EXPECT_EQ(partPath("/x/show.mkv", 3), "/x/show.part3.mkv");
  EXPECT_EQ(partPath("/x/a.b.MP4", 12), "/x/a.b.part12.MP4");
  EXPECT_EQ(partPath("/x/frames", 2), "/x/frames");
}

TEST(Segments, JobsAndRasterThreadsFollowTheCores) {
  const struct {
    int cores, jobs, threads;
  } cases[] = {{2, 1, 2}, {2, 2, 2}, {15, 4, 3}, {16, 8, 2}, {16, 2, 8}, {64, 1, 64}};
  for (const auto& c : cases)
    EXPECT_EQ(rasterThreadsPerJob(c.cores, c.jobs), c.threads) << c.cores << " cores, " << c.jobs << " jobs";
  EXPECT_EQ(jobsForCores(1), 1);
  EXPECT_EQ(jobsForCores(2), 2);
  EXPECT_EQ(jobsForCores(3), 2);
  EXPECT_EQ(jobsForCores(13), 6);
  EXPECT_EQ(jobsForCores(16), 8);
}

TEST(Segments, ChildCommandLineCarriesTheCaptureWithAbsolutePaths) {
  Options o;
  o.width = 320;
  o.height = 240;
  o.fps = 30;
  o.fromSeconds = 67.12;
  o.lossless = true;
  const std::vector<std::string> expected = {"--show", "/s", "--resolution", "320x240", "--capture", "/o/x.mkv",
                                             "--fps", "30", "--from", "67.120000000000005", "--frames", "600",
                                             "--segment", "2/4", "--lossless", "--report-fd", "3"};
  EXPECT_EQ(segmentArgs(o, "/s", "/o/x.mkv", 2, 4, 600, 3), expected);
  // 67.120000000000005 is the shortest text that reads back as the same double (17 digits).
  EXPECT_EQ(std::stod(expected[9]), 67.12);
}
