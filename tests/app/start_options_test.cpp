#include "start_options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "temp_folder.h"

using ::testing::ElementsAre;

namespace {

app::StartOptions Parse(std::vector<std::string> args) {
    return app::ParseStartOptions(args, "/home/u/work");
}

TEST(StartOptions, FilesBecomeAbsolutePathsInTheirOrder) {
    const app::StartOptions o =
        Parse({"b.xlsx", "/data/a.csv", "../up/c.ods", "./d/", "sub/./e.xls"});
    EXPECT_TRUE(o.problem.empty());
    EXPECT_FALSE(o.help || o.version || o.printStartState);
    EXPECT_THAT(o.files, ElementsAre("/home/u/work/b.xlsx", "/data/a.csv", "/home/u/up/c.ods",
                                     "/home/u/work/d", "/home/u/work/sub/e.xls"));
}

TEST(StartOptions, OptionsAndTheirEnd) {
    struct Case {
        std::vector<std::string> args;
        bool help, version, print;
        std::vector<std::string> files;
        std::string problem;
    };
    const Case cases[] = {
        {{"--help"}, true, false, false, {}, ""},
        {{"a.xlsx", "-h"}, true, false, false, {"/home/u/work/a.xlsx"}, ""},
        {{"--version"}, false, true, false, {}, ""},
        {{"-v"}, false, true, false, {}, ""},
        {{"--print-start-state", "a.csv"}, false, false, true, {"/home/u/work/a.csv"}, ""},
        // After "--" everything is a file, also what looks like an option.
        {{"--", "--help", "-x.csv"},
         false,
         false,
         false,
         {"/home/u/work/--help", "/home/u/work/-x.csv"},
         ""},
        {{"--bogus", "a.csv", "-q"},
         false,
         false,
         false,
         {"/home/u/work/a.csv"},
         "unknown option --bogus"},
        {{"-", ""}, false, false, false, {"/home/u/work/-"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const app::StartOptions o = Parse(c.args);
        EXPECT_EQ(o.help, c.help);
        EXPECT_EQ(o.version, c.version);
        EXPECT_EQ(o.printStartState, c.print);
        EXPECT_EQ(o.files, c.files);
        EXPECT_EQ(o.problem, c.problem);
    }
}

// The data files are beside the program in the build tree and under
// share/quorvane in an installed layout.
TEST(DataFolder, BuildTreeAndInstalledLayout) {
    TempFolder tree;
    const std::string build = tree.Dir("build/bin");
    tree.File("build/bin/Samples/A.xlsx");
    EXPECT_EQ(app::DataFolder(build, "../share/quorvane"), build);

    const std::string bin = tree.Dir("prefix/bin");
    const std::string data = tree.Dir("prefix/share/quorvane");
    EXPECT_EQ(app::DataFolder(bin, "../share/quorvane"), data);
    // A file by that name is no data folder.
    const std::string otherBin = tree.Dir("other/bin");
    tree.File("other/share/quorvane");
    EXPECT_EQ(app::DataFolder(otherBin, "../share/quorvane"), otherBin);
    EXPECT_EQ(app::DataFolder(bin, ""), bin);
}

}  // namespace
