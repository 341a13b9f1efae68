// glibc's newlocale loses the list it builds from LOCPATH on every call
// (glibc 2.36), and the date harnesses find their locales through LOCPATH.
// Read by LeakSanitizer only.
extern "C" const char* __lsan_default_suppressions() { return "leak:argz_add_sep\n"; }
