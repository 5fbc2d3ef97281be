// The real castaway program, run headless from a folder of its own with a
// written data tree: its exit code and its standard error.
#include <filesystem>

#include "support/datatree.h"
#include "support/harness.h"
#include "support/process.h"

namespace fs = std::filesystem;
using testing_support::ProcessResult;

namespace {

class Castaway : public ::testing::Test {
protected:
    // A copy of the program beside a data tree; it makes its own folder the
    // working directory, so the tree must lie there.
    void prepare(bool withObjectMap) {
        dir = testing_support::tempDir();
        std::string why;
        ASSERT_TRUE(testing_support::writeDataTree(dir, withObjectMap, &why)) << why;
        fs::copy_file(testing_support::distDir() + "/castaway", dir + "/castaway");
    }
    ProcessResult run(const std::vector<std::string>& env = {}) {
        std::vector<std::string> all = {"PLAT_HEADLESS=1", "PLAT_SEED=7", "PLAT_DEBUG_LOG=" + dir + "/debug.log"};
        all.insert(all.end(), env.begin(), env.end());
        ProcessResult r = testing_support::runProgram({dir + "/castaway"}, all);
        EXPECT_TRUE(r.started);
        EXPECT_FALSE(r.timedOut);
        return r;
    }
    std::string dir;
};

}  // namespace

TEST_F(Castaway, MissingObjectMapEndsWithItsPathOnStandardErrorAndCodeMinusOne) {
    prepare(false);
    ProcessResult r = run();
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.err, "map/map.map not found.");
    EXPECT_EQ(r.out, "");
}

TEST_F(Castaway, ATerrainPictureOfAnotherSizeEndsNamingIt) {
    prepare(true);
    std::vector<uint32_t> px(32 * 32, 0xFF4CFF00u);
    ASSERT_TRUE(plat::savePNG(dir + "/map/map.png", 32, 32, px.data()));
    ProcessResult r = run();
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_NE(r.err.find("map/map.png"), std::string::npos) << r.err;
    EXPECT_NE(r.err.back(), '\n');
}

TEST_F(Castaway, AWindowCloseEndsTheGameWithCodeZero) {
    prepare(true);
    testing_support::writeFile(dir + "/close.script", "0 key 27\n5 key 32\n8 key 13\n10 close\n");
    ProcessResult r = run({"PLAT_INPUT_SCRIPT=" + dir + "/close.script"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    std::string log = testing_support::readFile(dir + "/debug.log");
    EXPECT_NE(log.find(" reached this\n"), std::string::npos) << log;
    EXPECT_EQ(log.substr(log.size() >= 4 ? log.size() - 4 : 0), "hmm\n") << log;
}
