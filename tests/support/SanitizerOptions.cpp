// Sanitizer defaults for the test binary; ASAN_OPTIONS from the environment
// still adds to and overrides them.
//
// intercept_tls_get_addr=0: the runtime guesses the layout of each dynamic
// TLS block (the GL driver's, loaded with dlopen) from its address alone, and
// now and then takes one for an older glibc's and hands LeakSanitizer a range
// of garbage; its tracer then dies at exit with "Tracer caught signal 11"
// after the test itself passed. Which test it hits moves with the binary's
// layout and even the size of the environment. Our own thread_local state is
// static TLS, which leak checking still scans.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}
#endif
