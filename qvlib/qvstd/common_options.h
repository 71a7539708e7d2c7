// The options every program accepts before its own (help, version, command-line echo,
// the function-call log switch, the compatibility date, deprecated trace options and a
// few accepted without effect), the process-wide compatibility date that tells versioned
// writers which layout to produce, and the library version string.
#pragma once

#include <cstdint>
#include <cstdio>

// The library version: build date and time, "YYYY.MM.DD-HHMM".
constexpr char QVLIB_VERSION_STRING[] = "2026.12.17-0900";
constexpr char QV_PP_VERSION[] = "v2.06";   // the "pp version" line of -version
constexpr int32_t QV_PP_VERSION_ID = 106;     // the "PPVERSION ID" line of -version

// Function-call log switch, set by -log: when not 0, some finite-state functions name
// themselves and their arguments on stderr. Set at start-up, read without a lock.
extern int32_t plog;

// Interprets the common options from argv[1] on and removes the consumed words (an
// option's argument with it), lowering *argc; -pph stays for the program to see. A
// missing option argument raises code 0 and ends the walk. Nothing for null pointers.
void prarg(int *argc, char ***argv);
// The same interpretation and output; the count and the vector are left untouched.
void pparg(int argc, char **argv);
// Writes the 30 help lines of the common options.
void globoptionhelp(FILE *stream);
const char *get_qvlib_version_string();   // borrowed, constant

// Compatibility date, YYYYMMDD; 0 (the initial value) means the newest layouts.
void set_qv_write_time_stamp(int32_t date);
int32_t get_qv_write_time_stamp();

// Raises the error "not a debug build\n" and aborts when the handler returns.
[[noreturn]] void test_control(...);
void qvstd_dll_entry();                   // the library's entry routine: nothing to do
