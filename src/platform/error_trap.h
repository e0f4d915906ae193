// The trap every command procedure arms, and where its failures go.
//
// A trapped procedure numbers its statements (100, 102, ...). When a statement
// throws, the trap hands the failure (its text, the procedure tag and the
// current line number) to a sink, and the procedure resumes with the next
// statement; a failing test counts as passed. The window's sink shows the
// error box; the command line prints a line. Usage:
//
//     ErrorBox box(boxes);
//     ErrorTrap trap(box, "in Velmora2021/08/31.Form1.PushButton2_Click ");
//     trap.Line(102, [&] { ui.SetPointer(11); });
//     if (trap.Test(104, [&] { return WarnIfExcelOpen(); })) { ... }
#pragma once

#include <exception>
#include <string>
#include <utility>

#include "message_box.h"

namespace platform {

// The address the error box asks to write to: kSupportEmail unless the
// program set another at start-up (the SupportEmail setting).
inline constexpr const char* kSupportEmail = "support@quorvane.example";
void SetSupportEmail(const std::string& address);
const std::string& SupportEmail();
inline constexpr const char* kErrorBoxTitle = "Application Error";

// The box text: description, CR LF, tag, "at line ", number, CR CR, e-mail sentence.
std::string ErrorBoxText(const std::string& description, const std::string& tag, int line);

// One failure a trap caught: what failed, in which procedure, at which line.
struct Failure {
    std::string description;
    std::string tag;
    int line = 0;
};

// Where a trap hands its failures.
class FailureSink {
  public:
    virtual ~FailureSink() = default;
    virtual void Report(const Failure& failure) = 0;
};

// The window's sink: every failure as the error box (OK only, exclamation,
// titled kErrorBoxTitle, text as ErrorBoxText gives it).
class ErrorBox : public FailureSink {
  public:
    explicit ErrorBox(MessageBoxService& boxes) : boxes_(boxes) {}
    void Report(const Failure& failure) override;

  private:
    MessageBoxService& boxes_;
};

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
    ErrorTrap(FailureSink& sink, std::string tag) : sink_(sink), tag_(std::move(tag)) {}

    int CurrentLine() const { return line_; }
    const std::string& Tag() const { return tag_; }
    // Execution reached numbered line `line`.
    void At(int line) { line_ = line; }

    // One statement; a failure is reported and execution goes on after it.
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
    // Hands `description` to the sink as a failure at the current line.
    void Report(const std::string& description) { sink_.Report({description, tag_, line_}); }

  private:
    FailureSink& sink_;
    std::string tag_;
    int line_ = 0;
};

}  // namespace platform
