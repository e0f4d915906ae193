// A scripted message-box service for tests.
//
// Script the boxes a test expects, in order, with the answer each one gives;
// any box that was not scripted (or comes out of order) fails the test with
// its text. Every box shown is recorded. At the end (or in the destructor) a
// scripted box that never appeared fails the test too.
//
//     FakeMessageBoxService boxes;
//     boxes.Expect("Done.", platform::kOkOnly);
//     boxes.Expect(HasSubstr("already running"), platform::kYesNo, "", platform::kNo);
//     boxes.ExpectInput(StartsWith("Enter file extension"), "xlsx");
//     boxes.ExpectErrorBox("in Velmora2021/08/31.Form1.Form_Load ", 126);
//     ... run the code ...
//     boxes.VerifyAllShown();
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "error_trap.h"
#include "message_box.h"

class FakeMessageBoxService : public platform::MessageBoxService {
  public:
    using TextMatcher = ::testing::Matcher<const std::string&>;

    struct Box {
        std::string text;
        int style = 0;
        std::string title;
    };
    struct Input {
        std::string prompt;
        std::string title;
        std::string defaultText;
    };

    FakeMessageBoxService() = default;
    FakeMessageBoxService(const FakeMessageBoxService&) = delete;
    FakeMessageBoxService& operator=(const FakeMessageBoxService&) = delete;
    ~FakeMessageBoxService() override { VerifyAllShown(); }

    // A message box with this text (exact text or matcher), style and title
    // ("" = the application title), answered with `answer`.
    FakeMessageBoxService& Expect(TextMatcher text, int style, TextMatcher title = std::string(),
                                  int answer = platform::kOk) {
        Step s;
        s.input = false;
        s.text = std::move(text);
        s.style = style;
        s.title = std::move(title);
        s.answer = answer;
        script_.push_back(std::move(s));
        return *this;
    }
    // The one error box: title "Application Error", style 48, the procedure's
    // tag and line; the failure description may be matched too.
    FakeMessageBoxService& ExpectErrorBox(
        const std::string& tag, int line,
        TextMatcher description = ::testing::A<const std::string&>()) {
        const std::string suffix = platform::ErrorBoxText("", tag, line);
        TextMatcher descriptionOk = description;
        return Expect(
            ::testing::AllOf(::testing::EndsWith(suffix),
                             ::testing::ResultOf(
                                 [suffix](const std::string& text) {
                                     return text.size() >= suffix.size()
                                                ? text.substr(0, text.size() - suffix.size())
                                                : text;
                                 },
                                 descriptionOk)),
            platform::kOkOnly + platform::kExclamation, std::string(platform::kErrorBoxTitle));
    }
    // An input box with this prompt; `answer` is typed and confirmed, or
    // std::nullopt to cancel.
    FakeMessageBoxService& ExpectInput(
        TextMatcher prompt, std::optional<std::string> answer, TextMatcher title = std::string(),
        TextMatcher defaultText = ::testing::A<const std::string&>()) {
        Step s;
        s.input = true;
        s.text = std::move(prompt);
        s.title = std::move(title);
        s.defaultText = std::move(defaultText);
        s.inputAnswer = std::move(answer);
        script_.push_back(std::move(s));
        return *this;
    }

    int MsgBox(const std::string& text, int style, const std::string& title = {}) override {
        boxes_.push_back({text, style, title});
        const int fallback = (style & 7) == platform::kYesNo ? platform::kNo : platform::kOk;
        if (script_.empty() || script_.front().input) {
            ADD_FAILURE() << "Unexpected message box (style " << style << ", title \"" << title
                          << "\"): " << Printable(text) << NextExpected();
            return fallback;
        }
        Step step = std::move(script_.front());
        script_.pop_front();
        std::ostringstream why;
        if (!step.text.Matches(text)) why << "\n  text: expected " << Describe(step.text);
        if (step.style != style) why << "\n  style: expected " << step.style << ", got " << style;
        if (!step.title.Matches(title)) {
            why << "\n  title: expected " << Describe(step.title) << ", got \"" << title << "\"";
        }
        if (!why.str().empty()) {
            ADD_FAILURE() << "Message box differs from the script: " << Printable(text)
                          << why.str();
        }
        return step.answer;
    }

    std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                        const std::string& defaultText) override {
        inputs_.push_back({prompt, title, defaultText});
        if (script_.empty() || !script_.front().input) {
            ADD_FAILURE() << "Unexpected input box (title \"" << title << "\", default \""
                          << defaultText << "\"): " << Printable(prompt) << NextExpected();
            return std::nullopt;
        }
        Step step = std::move(script_.front());
        script_.pop_front();
        std::ostringstream why;
        if (!step.text.Matches(prompt)) why << "\n  prompt: expected " << Describe(step.text);
        if (!step.title.Matches(title)) {
            why << "\n  title: expected " << Describe(step.title) << ", got \"" << title << "\"";
        }
        if (!step.defaultText.Matches(defaultText)) {
            why << "\n  default: expected " << Describe(step.defaultText) << ", got \""
                << defaultText << "\"";
        }
        if (!why.str().empty()) {
            ADD_FAILURE() << "Input box differs from the script: " << Printable(prompt)
                          << why.str();
        }
        return step.inputAnswer;
    }

    // Fails the test for every scripted box that was not shown, then forgets them.
    void VerifyAllShown() {
        for (const Step& s : script_) {
            ADD_FAILURE() << "Scripted " << (s.input ? "input box" : "message box")
                          << " was never shown: " << Describe(s.text);
        }
        script_.clear();
    }

    // Every message box shown, in order (scripted or not).
    const std::vector<Box>& Shown() const { return boxes_; }
    // Every input box shown, in order.
    const std::vector<Input>& InputsShown() const { return inputs_; }
    // Texts of the message boxes shown.
    std::vector<std::string> ShownTexts() const {
        std::vector<std::string> texts;
        for (const Box& b : boxes_) texts.push_back(b.text);
        return texts;
    }
    size_t Pending() const { return script_.size(); }

    // CR and LF made visible, for failure messages.
    static std::string Printable(const std::string& text) {
        std::string out = "\"";
        for (char c : text) {
            if (c == '\r') {
                out += "\\r";
            } else if (c == '\n') {
                out += "\\n";
            } else {
                out += c;
            }
        }
        return out + "\"";
    }

  private:
    struct Step {
        bool input = false;
        TextMatcher text = ::testing::A<const std::string&>();
        int style = 0;
        TextMatcher title = ::testing::A<const std::string&>();
        int answer = platform::kOk;
        TextMatcher defaultText = ::testing::A<const std::string&>();
        std::optional<std::string> inputAnswer;
    };

    static std::string Describe(const TextMatcher& m) {
        std::ostringstream os;
        m.DescribeTo(&os);
        return os.str();
    }
    std::string NextExpected() const {
        if (script_.empty()) return "\n  (nothing more was scripted)";
        return std::string("\n  next scripted: ") +
               (script_.front().input ? "input box " : "message box ") +
               Describe(script_.front().text);
    }

    std::deque<Step> script_;
    std::vector<Box> boxes_;
    std::vector<Input> inputs_;
};
