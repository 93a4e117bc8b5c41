// Spill files left by processes that are gone are removed at start; a file
// whose process number now belongs to another process is stale as well.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/process_identity.h"
#include "platform/movie/sample_source.h"
#include "tests/support/temp_files.h"

namespace mosaro::movie {
namespace {

namespace fs = std::filesystem;

TEST(StaleSpillFiles, AFileWhoseProcessNumberWasHandedOutAgainIsRemoved) {
  test::TempDir dir;
  const ProcessIdentity self = ThisProcess();
  ASSERT_NE(self.start, 0u);
  const std::string pid = std::to_string(self.pid);
  const fs::path ours = dir.Path() / ("spill-" + IdentityText(self) + "-abcdefgh.tmp");
  const fs::path reused = dir.Path() / ("spill-" + pid + "." + std::to_string(self.start + 1) + "-abcdefgh.tmp");
  const fs::path older_name = dir.Path() / ("spill-" + pid + "-abcdefgh.tmp");
  for (const fs::path& p : {ours, reused, older_name}) std::ofstream(p) << "x";
  EXPECT_EQ(RemoveStaleSpillFiles(dir.Path()), 1);
  EXPECT_TRUE(fs::exists(ours));
  EXPECT_FALSE(fs::exists(reused));
  EXPECT_TRUE(fs::exists(older_name)) << "a name without a start time goes by its number alone";
}

TEST(StaleSpillFiles, ASpillFileIsNamedAfterItsProcess) {
  test::TempDir dir;
  SetSpillDirectory(dir.Path());
  {
    SpillFile file;
    EXPECT_EQ(file.Path().filename().string().rfind("spill-" + IdentityText(ThisProcess()) + "-", 0), 0u)
        << file.Path();
    EXPECT_EQ(RemoveStaleSpillFiles(dir.Path()), 0);
  }
  SetSpillDirectory({});
}

}  // namespace
}  // namespace mosaro::movie
