#include "error_trap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "fake_message_box.h"

namespace {

using platform::ErrorBoxText;
using platform::ErrorTrap;
using ::testing::HasSubstr;

constexpr const char* kTag = "in Velmora2021/08/31.Form1.Form_Load ";

TEST(ErrorBoxText, IsAssembledExactly) {
    struct Case {
        std::string description;
        std::string tag;
        int line;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"Type mismatch", kTag, 126,
         "Type mismatch\r\nin Velmora2021/08/31.Form1.Form_Load at line 126\r\r"
         "Please email screenshot of this message to support@quorvane.example"},
        {"Automation error", "in Pellwrath2021/08/31.AddFolder.GetSubDirectories2016 ", 0,
         "Automation error\r\nin Pellwrath2021/08/31.AddFolder.GetSubDirectories2016 at line 0\r\r"
         "Please email screenshot of this message to support@quorvane.example"},
        {"", "in X ", 334,
         "\r\nin X at line 334\r\rPlease email screenshot of this message to "
         "support@quorvane.example"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ErrorBoxText(c.description, c.tag, c.line), c.expected) << c.description;
    }
}

TEST(ErrorBoxText, BreaksBeforeTheSentenceAreBareCarriageReturns) {
    std::string text = ErrorBoxText("x", kTag, 100);
    EXPECT_THAT(text, HasSubstr("at line 100\r\rPlease"));
    EXPECT_THAT(text, Not(HasSubstr("\r\r\n")));
    EXPECT_THAT(text, Not(HasSubstr("\n\r")));
    EXPECT_THAT(text, HasSubstr("Form_Load at line"));  // exactly one blank before "at"
    EXPECT_THAT(text, Not(HasSubstr("Form_Load  at")));
}

TEST(DescribeCurrentException, GivesTheFailureText) {
    try {
        throw std::runtime_error("Subscript out of range");
    } catch (...) {
        EXPECT_EQ(platform::DescribeCurrentException(), "Subscript out of range");
    }
    try {
        throw 42;
    } catch (...) {
        EXPECT_EQ(platform::DescribeCurrentException(), "Unknown error");
    }
    EXPECT_EQ(platform::DescribeCurrentException(), "Unknown error");  // nothing in flight
}

TEST(ErrorTrap, FailureBeforeTheFirstLineShowsLineZero) {
    FakeMessageBoxService boxes;
    boxes.Expect(ErrorBoxText("boom", kTag, 0), 48, "Application Error");
    platform::ErrorBox box(boxes);
    ErrorTrap t(box, kTag);
    t.Run([] { throw std::runtime_error("boom"); });
    boxes.VerifyAllShown();
}

TEST(ErrorTrap, ResumesWithTheNextStatementAndStaysArmed) {
    FakeMessageBoxService boxes;
    boxes.Expect(ErrorBoxText("first", kTag, 102), 48, "Application Error");
    boxes.Expect(ErrorBoxText("second", kTag, 106), 48, "Application Error");
    platform::ErrorBox box(boxes);
    ErrorTrap t(box, kTag);
    std::vector<int> ran;
    t.Line(100, [&] { ran.push_back(100); });
    t.Line(102, [&] {
        ran.push_back(102);
        throw std::runtime_error("first");
        ran.push_back(-1);  // the rest of the statement is abandoned
    });
    t.Line(104, [&] { ran.push_back(104); });
    t.Line(106, [&] { throw std::runtime_error("second"); });
    t.Line(108, [&] { ran.push_back(108); });
    EXPECT_EQ(ran, (std::vector<int>{100, 102, 104, 108}));
    EXPECT_EQ(t.CurrentLine(), 108);
    boxes.VerifyAllShown();
}

TEST(ErrorTrap, FailingTestRunsTheThenBranch) {
    FakeMessageBoxService boxes;
    boxes.ExpectErrorBox(kTag, 104, std::string("Type mismatch"));
    platform::ErrorBox box(boxes);
    ErrorTrap t(box, kTag);
    bool branch = false;
    if (t.Test(104, [&]() -> bool { throw std::runtime_error("Type mismatch"); })) {
        branch = true;
    }
    EXPECT_TRUE(branch);
    // A test that evaluates normally keeps its value.
    EXPECT_FALSE(t.Test(106, [] { return false; }));
    EXPECT_TRUE(t.Test(108, [] { return true; }));
    boxes.VerifyAllShown();
}

TEST(ErrorTrap, FailureInsideTheBranchGivesASecondBoxWithItsLine) {
    FakeMessageBoxService boxes;
    boxes.ExpectErrorBox(kTag, 110, std::string("condition failed"));
    boxes.ExpectErrorBox(kTag, 112, std::string("branch failed"));
    platform::ErrorBox box(boxes);
    ErrorTrap t(box, kTag);
    bool after = false;
    if (t.Test(110, []() -> bool { throw std::runtime_error("condition failed"); })) {
        t.Line(112, [] { throw std::runtime_error("branch failed"); });
    }
    t.Line(114, [&] { after = true; });
    EXPECT_TRUE(after);
    ASSERT_EQ(boxes.Shown().size(), 2u);
    EXPECT_EQ(boxes.Shown()[1].text, ErrorBoxText("branch failed", kTag, 112));
    boxes.VerifyAllShown();
}

TEST(ErrorTrap, FailureDeepInACalleeIsReportedAtTheCallersLine) {
    FakeMessageBoxService boxes;
    boxes.ExpectErrorBox(kTag, 120, std::string("deep"));
    platform::ErrorBox box(boxes);
    ErrorTrap t(box, kTag);
    auto callee = [] {
        auto inner = [] { throw std::runtime_error("deep"); };
        inner();
    };
    t.Line(120, callee);
    boxes.VerifyAllShown();
}

TEST(ErrorTrap, ProcedureAbortedPassesThrough) {
    FakeMessageBoxService boxes;  // no box may appear
    platform::ErrorBox box(boxes);
    ErrorTrap t(box, kTag);
    EXPECT_THROW(t.Line(100, [] { throw platform::ProcedureAborted(); }),
                 platform::ProcedureAborted);
    EXPECT_THROW(t.Test(102, []() -> bool { throw platform::ProcedureAborted(); }),
                 platform::ProcedureAborted);
    EXPECT_TRUE(boxes.Shown().empty());
}

TEST(ErrorTrap, UnknownExceptionIsReported) {
    FakeMessageBoxService boxes;
    boxes.ExpectErrorBox(kTag, 130, std::string("Unknown error"));
    platform::ErrorBox box(boxes);
    ErrorTrap t(box, kTag);
    t.Line(130, [] { throw 7; });
    boxes.VerifyAllShown();
}

}  // namespace

namespace {

// Keeps every failure as the trap handed it over.
struct RecordingSink : platform::FailureSink {
    void Report(const platform::Failure& f) override { failures.push_back(f); }
    std::vector<platform::Failure> failures;
};

TEST(ErrorTrap, HandsEachFailureToItsSinkAsData) {
    RecordingSink sink;
    ErrorTrap t(sink, kTag);
    t.Line(100, [] {});
    t.Line(102, [] { throw std::runtime_error("Subscript out of range\r\nsecond line"); });
    EXPECT_TRUE(t.Test(104, []() -> bool { throw std::runtime_error("Type mismatch"); }));
    ASSERT_EQ(sink.failures.size(), 2u);
    // The description reaches the sink untouched, line breaks included.
    EXPECT_EQ(sink.failures[0].description, "Subscript out of range\r\nsecond line");
    EXPECT_EQ(sink.failures[0].tag, kTag);
    EXPECT_EQ(sink.failures[0].line, 102);
    EXPECT_EQ(sink.failures[1].description, "Type mismatch");
    EXPECT_EQ(sink.failures[1].line, 104);
}

}  // namespace
