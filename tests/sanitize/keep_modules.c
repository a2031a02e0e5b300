/* Preloaded into sanitizer runs: dlclose keeps every module mapped, so that LeakSanitizer can
   still name the library (Mesa's drivers, loaded and closed by the GL loader) behind an
   allocation it reports at exit, and the suppression file can match it. */
int dlclose(void* handle) {
  (void)handle;
  return 0;
}
