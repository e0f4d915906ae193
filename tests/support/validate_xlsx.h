// Runs the ECMA-376 schema check (validate-xlsx) on a workbook a test wrote.
// The script's place comes from the build (QUORVANE_VALIDATE_XLSX). When it or
// its tools are missing, the check is left out with the reason printed and the
// rest of the test still runs; under CI (CI=true) a missing check fails.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

namespace testxlsx {

struct Validation {
    bool available = false;
    bool valid = false;
    std::string output;  // the failing parts, or why the check cannot run
};

inline Validation validateXlsx(const std::string& file) {
    Validation v;
#ifdef QUORVANE_VALIDATE_XLSX
    const std::string script = QUORVANE_VALIDATE_XLSX;
#else
    const std::string script;
#endif
    if (script.empty() || !std::filesystem::exists(script)) {
        v.output = "validate-xlsx not found at \"" + script + "\"";
        return v;
    }
    const std::string cmd = "bash '" + script + "' '" + file + "' 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) {
        v.output = "cannot run validate-xlsx";
        return v;
    }
    std::array<char, 4096> buf{};
    std::size_t n = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) v.output.append(buf.data(), n);
    const int status = ::pclose(p);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    v.available = code == 0 || code == 1;  // 2: a usage error or a missing tool
    v.valid = code == 0;
    return v;
}

// Whether the schema check must run: under CI a checker that cannot run fails.
inline bool schemaCheckRequired() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

// A check left out: said on the test's output and in its XML record.
inline void noteSchemaCheckLeftOut(const std::string& why) {
    std::cout << "[   NOTE   ] schema check left out: " << why << std::endl;
    ::testing::Test::RecordProperty("schema_check_left_out", why);
}

}  // namespace testxlsx

// Fails the test when `file` breaks the schemas. When the check cannot run, the
// test goes on without it (and fails under CI).
#define EXPECT_SCHEMA_VALID(file)                                                          \
    do {                                                                                   \
        const auto validation_ = testxlsx::validateXlsx(file);                             \
        if (validation_.available)                                                         \
            EXPECT_TRUE(validation_.valid) << validation_.output;                          \
        else if (testxlsx::schemaCheckRequired())                                          \
            ADD_FAILURE() << "the schema check must run under CI: " << validation_.output; \
        else                                                                               \
            testxlsx::noteSchemaCheckLeftOut(validation_.output);                          \
    } while (0)
