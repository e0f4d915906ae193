// Settings of a test program built with the sanitizers (QUORVANE_SANITIZE):
// stop at the first undefined behaviour with a stack trace, check leaks, and
// in the widget tests skip the font library's known leaks.

extern "C" {

const char* __asan_default_options() {
    return "detect_leaks=1:strict_string_checks=1:check_initialization_order=1";
}

const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

#ifdef QUORVANE_LSAN_SUPPRESSIONS
const char* __lsan_default_options() { return "suppressions=" QUORVANE_LSAN_SUPPRESSIONS; }
#endif

}  // extern "C"
