// The one error box and the trap every command procedure arms.
//
// A trapped procedure numbers its statements (100, 102, ...). When a statement
// throws, the box shows the failure's text, the procedure tag and the current
// line number, and the procedure resumes with the next statement; a failing
// test counts as passed. Usage:
//
//     ErrorTrap t(boxes, "in Velmora2021/08/31.Form1.PushButton2_Click ");
//     t.Line(102, [&] { ui.SetPointer(11); });
//     if (t.Test(104, [&] { return WarnIfExcelOpen(); })) { ... }
#pragma once

#include <exception>
#include <string>
#include <utility>

#include "message_box.h"

namespace platform {

inline constexpr const char* kSupportEmail = "support@quorvane.example";
inline constexpr const char* kErrorBoxTitle = "Application Error";

// The box text: description, CR LF, tag, "at line ", number, CR CR, e-mail sentence.
std::string ErrorBoxText(const std::string& description, const std::string& tag, int line);

// Thrown to leave a trapped procedure at once (the window closed while it
// yielded); the trap never catches it.
class ProcedureAborted : public std::exception {
public:
    const char* what() const noexcept override { return "procedure aborted"; }
};

// The failure text of the exception in flight.
std::string DescribeCurrentException();

class ErrorTrap {
public:
    ErrorTrap(MessageBoxService& boxes, std::string tag) : boxes_(boxes), tag_(std::move(tag)) {}

    int CurrentLine() const { return line_; }
    const std::string& Tag() const { return tag_; }
    // Execution reached numbered line `line`.
    void At(int line) { line_ = line; }

    // One statement; a failure shows the box and execution goes on after it.
    template <class F>
    void Run(F&& statement) {
        try {
            std::forward<F>(statement)();
        } catch (const ProcedureAborted&) {
            throw;
        } catch (...) {
            Report(DescribeCurrentException());
        }
    }
    template <class F>
    void Line(int line, F&& statement) {
        At(line);
        Run(std::forward<F>(statement));
    }
    // A test: its value, or true when evaluating it failed.
    template <class F>
    bool Test(int line, F&& condition) {
        At(line);
        return TestHere(std::forward<F>(condition));
    }
    template <class F>
    bool TestHere(F&& condition) {
        try {
            return static_cast<bool>(std::forward<F>(condition)());
        } catch (const ProcedureAborted&) {
            throw;
        } catch (...) {
            Report(DescribeCurrentException());
            return true;
        }
    }
    // Shows the box for `description` at the current line.
    void Report(const std::string& description);

private:
    MessageBoxService& boxes_;
    std::string tag_;
    int line_ = 0;
};

}  // namespace platform
