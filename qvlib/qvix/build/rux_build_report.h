// rux_build_report: what an index build tells the program that runs it, through one hook the
// program sets on the builder: progress while the build reads and merges, the source
// documents the collection passed over and why, and the figures of the finished build. The
// library prints none of it; the program chooses what to show and where. The file-list
// collection keeps the skip record; the build hands it on.
#pragma once

#include <cstdint>
#include <string>

// Why a source document of a file list was passed over.
constexpr int32_t RUX_SKIP_EXTENSION = 0;    // its extension is not registered (-ext)
constexpr int32_t RUX_SKIP_UNREADABLE = 1;   // missing, or not readable
constexpr int32_t RUX_SKIP_UNPARSED = 2;     // its preprocessor or its parser failed
constexpr int32_t RUX_SKIP_EMPTY = 3;        // parsed, but no std type held any text
constexpr int32_t RUX_SKIP_CAUSES = 4;
constexpr uint32_t RUX_SKIP_NAMES_KEPT = 3;  // the first names kept per cause

struct rux_build_skips {
    uint64_t count[RUX_SKIP_CAUSES] = {};
    std::string first[RUX_SKIP_CAUSES][RUX_SKIP_NAMES_KEPT];   // the first count[c] of them, at most 3
};
// Counts one document passed over for cause, keeping its name while fewer than 3 are kept.
inline void note_rux_build_skips(rux_build_skips *skips, int32_t cause, const char *name)
{
    if (skips->count[cause] < RUX_SKIP_NAMES_KEPT)
        skips->first[cause][skips->count[cause]] = name != nullptr ? name : "";
    skips->count[cause]++;
}

// Phases of a build, in the order they run.
constexpr int32_t RUX_BUILD_READING = 1;   // pass 1: documents read, chunk files written
constexpr int32_t RUX_BUILD_MERGING = 2;   // chunk files merged in rounds, fewer open at once
constexpr int32_t RUX_BUILD_WRITING = 3;   // pass 2: the posting file, term by term

// Events of the hook.
constexpr int32_t RUX_BUILD_PROGRESS = 1;  // at the builder's cadence, and once as each phase starts
constexpr int32_t RUX_BUILD_READ = 2;      // pass 1 has read the whole collection: skips given
constexpr int32_t RUX_BUILD_DONE = 3;      // the build ended well (a chunk-only one after pass 1)

struct rux_build_report {
    int32_t event;
    int32_t phase;
    uint64_t field_docs;     // field documents this run indexed so far
    uint64_t source_docs;    // source (virtual) documents this run opened so far
    uint64_t bytes;          // bytes of source documents read, where the collection counts them (else 0)
    uint64_t words;          // tokens posted (Boolean terms left out)
    double seconds;          // since the build started
    uint64_t done, total;    // merging: chunk files merged of those to merge; writing: terms written of all
    const rux_build_skips *skips;   // READ: what the file list passed over; null for other collections
};

// Called on the build's thread; the report is borrowed for the call.
typedef void (*rux_build_hook)(const rux_build_report *report, void *user);
