#include "is_installed.h"

#include <gtest/gtest.h>

#include "fake_message_box.h"

namespace {

// An instance that is never used: the probe calls no member of it.
class IdleApplication : public host::Application {
  public:
    std::string Name() const override { return "idle"; }
    std::string Version() const override { return "16.0"; }
    bool Visible() const override { return false; }
    void SetVisible(bool) override {}
    bool DisplayAlerts() const override { return true; }
    void SetDisplayAlerts(bool) override {}
    host::Workbooks& GetWorkbooks() override { throw host::HostError("not used"); }
    void Quit() override { ++quits; }
    int quits = 0;
};

enum class Outcome { Live, Null, Throws };

class ScriptedFactory : public host::HostFactory {
  public:
    explicit ScriptedFactory(Outcome outcome) : outcome_(outcome) {}
    host::ApplicationPtr Create() override {
        ++creates;
        switch (outcome_) {
            case Outcome::Live: {
                auto app = std::make_shared<IdleApplication>();
                last = app;
                return app;
            }
            case Outcome::Null:
                return nullptr;
            case Outcome::Throws:
                throw host::HostError("ActiveX component can't create object");
        }
        return nullptr;
    }
    host::ApplicationPtr GetRunning() override { throw host::HostError("none"); }
    bool ClearClipboard() override { return true; }
    int creates = 0;
    std::weak_ptr<IdleApplication> last;

  private:
    Outcome outcome_;
};

const std::string kFiveParagraphs =
    "Error 842001. A normal instance of Excel could not be created.\r\n\r\n"
    "1. Please make sure Excel is installed on this computer.\r\n\r\n"
    "2. Please open Excel normally and make sure a blank spreadsheet opens immediately without any "
    "interrupting window (such as an Excel file recovery window).\r\n\r\n"
    "3. Please make sure that when you double-click on a XLS or XLSX file that Excel opens "
    "normally "
    "without any interrupting messages.\r\n\r\n"
    "4. All versions of Excel are supported by this software except for the rare Excel Starter and "
    "Student editions.";

TEST(IsInstalled, LiveHostReturnsWithoutMessageAndKeepsNothing) {
    ScriptedFactory hosts(Outcome::Live);
    FakeMessageBoxService boxes;
    int ended = 0;
    EXPECT_TRUE(hostcheck::IsInstalled(hosts, boxes, [&] { ++ended; }));
    EXPECT_EQ(hosts.creates, 1);
    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(boxes.Shown().empty());
    // The probe released its reference and never told the instance to quit.
    EXPECT_TRUE(hosts.last.expired());
}

class IsInstalledFails : public ::testing::TestWithParam<Outcome> {};

TEST_P(IsInstalledFails, ShowsFiveParagraphsOnceThenEndsTheProgram) {
    ScriptedFactory hosts(GetParam());
    FakeMessageBoxService boxes;
    int ended = 0;
    // OK only, no icon, the application title.
    boxes.Expect(kFiveParagraphs, platform::kOkOnly, std::string());
    EXPECT_FALSE(hostcheck::IsInstalled(hosts, boxes, [&] {
        EXPECT_EQ(boxes.Shown().size(), 1u) << "the program ends after the message";
        ++ended;
    }));
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(hosts.creates, 1) << "no retry";
    EXPECT_EQ(std::string(hostcheck::kNotInstalledText), kFiveParagraphs);
}

INSTANTIATE_TEST_SUITE_P(NoObjectOrFailure, IsInstalledFails,
                         ::testing::Values(Outcome::Null, Outcome::Throws));

}  // namespace
