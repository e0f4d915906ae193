// The scripted message-box service other tests rely on.
#include "fake_message_box.h"

#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;

TEST(FakeMessageBoxService, ScriptedBoxesAreAnsweredInOrderAndRecorded) {
    FakeMessageBoxService boxes;
    boxes.Expect("Done.", platform::kOkOnly)
        .Expect(HasSubstr("running"), platform::kYesNo, "", platform::kNo)
        .ExpectInput(HasSubstr("extension"), "xlsx", "", "*")
        .ExpectInput("Cancel me", std::nullopt);
    EXPECT_EQ(boxes.MsgBox("Done.", 0), platform::kOk);
    EXPECT_EQ(boxes.MsgBox("Excel is running", 4, ""), platform::kNo);
    EXPECT_EQ(boxes.InputBox("Enter file extension", "", "*"), "xlsx");
    EXPECT_EQ(boxes.InputBox("Cancel me", "", ""), std::nullopt);
    EXPECT_EQ(boxes.Pending(), 0u);
    ASSERT_EQ(boxes.Shown().size(), 2u);
    EXPECT_EQ(boxes.Shown()[1].style, 4);
    EXPECT_EQ(boxes.ShownTexts(), (std::vector<std::string>{"Done.", "Excel is running"}));
    ASSERT_EQ(boxes.InputsShown().size(), 2u);
    EXPECT_EQ(boxes.InputsShown()[0].defaultText, "*");
}

TEST(FakeMessageBoxService, UnexpectedBoxFailsWithItsText) {
    EXPECT_NONFATAL_FAILURE(
        {
            FakeMessageBoxService boxes;
            boxes.MsgBox("Surprise", 0);
        },
        "Surprise");
    EXPECT_NONFATAL_FAILURE(
        {
            FakeMessageBoxService boxes;
            boxes.InputBox("Which?", "", "");
        },
        "Which?");
}

TEST(FakeMessageBoxService, MismatchesFail) {
    EXPECT_NONFATAL_FAILURE(
        {
            FakeMessageBoxService boxes;
            boxes.Expect("Done.", 0);
            boxes.MsgBox("Done.", 48);
        },
        "style");
    EXPECT_NONFATAL_FAILURE(
        {
            FakeMessageBoxService boxes;
            boxes.Expect("Done.", 0, "Application Error");
            boxes.MsgBox("Done.", 0, "");
        },
        "title");
    EXPECT_NONFATAL_FAILURE(
        {
            FakeMessageBoxService boxes;
            boxes.ExpectInput("prompt", "x");
            boxes.MsgBox("a box instead", 0);
            EXPECT_EQ(boxes.InputBox("prompt", "", ""), "x");  // still next in the script
        },
        "a box instead");
}

TEST(FakeMessageBoxService, BoxNeverShownFails) {
    EXPECT_NONFATAL_FAILURE(
        {
            FakeMessageBoxService boxes;
            boxes.Expect("Done.", 0);
            boxes.VerifyAllShown();
        },
        "never shown");
    // The destructor checks too.
    EXPECT_NONFATAL_FAILURE(
        {
            FakeMessageBoxService boxes;
            boxes.ExpectInput("prompt", "x");
        },
        "never shown");
}

TEST(FakeMessageBoxService, ErrorBoxMatchesTagLineAndDescription) {
    const std::string tag = "in Velmora2021/08/31.Form1.Form_Load ";
    {
        FakeMessageBoxService boxes;
        boxes.ExpectErrorBox(tag, 126).ExpectErrorBox(tag, 128, std::string("Type mismatch"));
        boxes.MsgBox(platform::ErrorBoxText("anything", tag, 126), 48, "Application Error");
        boxes.MsgBox(platform::ErrorBoxText("Type mismatch", tag, 128), 48, "Application Error");
    }
    EXPECT_NONFATAL_FAILURE(
        {
            FakeMessageBoxService boxes;
            boxes.ExpectErrorBox(tag, 126);
            boxes.MsgBox(platform::ErrorBoxText("x", tag, 128), 48, "Application Error");
        },
        "differs");
    EXPECT_NONFATAL_FAILURE(
        {
            FakeMessageBoxService boxes;
            boxes.ExpectErrorBox(tag, 126, std::string("Type mismatch"));
            boxes.MsgBox(platform::ErrorBoxText("Overflow", tag, 126), 48, "Application Error");
        },
        "differs");
}

}  // namespace
