// Fontconfig keeps one small pattern for the life of the process (the font
// set the text tests look faces up in). The suite's suppression file names
// it, but ctest hands the discovered tests only the first entry of their
// environment list, so the suppression is given here as well.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }
