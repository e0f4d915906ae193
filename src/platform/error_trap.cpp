/*
 * Keeps the support address that error boxes ask users to write to, and builds the error-box text
 * that ErrorBox shows for each failure a trap reports.
 */
#include "error_trap.h"

namespace platform {

namespace {
std::string& SupportAddress() {
    // A function-local static, so it starts as the default on first use and SetSupportEmail
    // replaces it later.
    static std::string address = kSupportEmail;
    return address;
}
}  // namespace

void SetSupportEmail(const std::string& address) {
    // An empty address restores the default, so the closing sentence always names an address.
    SupportAddress() = address.empty() ? std::string(kSupportEmail) : address;
}

const std::string& SupportEmail() { return SupportAddress(); }

std::string ErrorBoxText(const std::string& description, const std::string& tag, int line) {
    return description + "\r\n" + tag + "at line " + std::to_string(line) + "\r\r" +
           "Please email screenshot of this message to " + SupportEmail();
}

std::string DescribeCurrentException() {
    std::exception_ptr current = std::current_exception();
    // Outside a catch handler nothing is in flight, so the fallback text is returned.
    if (!current) return "Unknown error";
    try {
        std::rethrow_exception(current);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

void ErrorBox::Report(const Failure& failure) {
    boxes_.MsgBox(ErrorBoxText(failure.description, failure.tag, failure.line),
                  kOkOnly + kExclamation, kErrorBoxTitle);
}

}  // namespace platform
