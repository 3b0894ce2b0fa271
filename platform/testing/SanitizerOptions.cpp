// Settings the sanitizer runtimes read at start-up. They live in the test programs themselves,
// so a test run by hand, listed at build time or run by ctest is checked the same way.
// Options in ASAN_OPTIONS, LSAN_OPTIONS, UBSAN_OPTIONS or TSAN_OPTIONS still override them.

#ifndef CELVIX_SUPPRESSIONS_DIR
#error "CELVIX_SUPPRESSIONS_DIR names the folder of the suppression files"
#endif

extern "C" {

__attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "detect_leaks=1";
}

__attribute__((visibility("default"), used)) const char* __lsan_default_options() {
    return "suppressions=\"" CELVIX_SUPPRESSIONS_DIR "/lsan.supp\":print_suppressions=0";
}

__attribute__((visibility("default"), used)) const char* __ubsan_default_options() {
    return "print_stacktrace=1";
}

__attribute__((visibility("default"), used)) const char* __tsan_default_options() {
    return "suppressions=\"" CELVIX_SUPPRESSIONS_DIR "/tsan.supp\":second_deadlock_stack=1";
}

}  // extern "C"
