// Output comparison: the matches of one concept in a result file of the plain concept form
// ("file:concept:match text:start-end" lines) set against the matches of another concept in
// a second file, giving the matches found on both sides or on one side only, with precision
// and recall. The rule workbench compares rule output with references through it; the
// result-file transformations share its line reader. Results belong to one thread at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct d_string;

// One line of the plain concept form. The line is split at ":", a run of ":" counting as
// one separator and empty fields vanishing; the first four fields are taken, further ones
// ignored. The views point into the line given.
struct lrt_plain_line {
    std::string_view file;      // document file name
    std::string_view name;      // concept name
    std::string_view text;      // match text
    uint32_t start;             // first offset, or QV_NONE when the span does not read
    uint32_t end;               // last offset (inclusive), or QV_NONE likewise
};

// 1 and the fields when the line has four fields, else 0. The span reads as two unsigned
// decimal numbers joined by "-" (blanks before each number and anything after the second
// ignored); a span that does not read so, or a number past 32 bits, gives QV_NONE for both.
int parse_plain_lrt_line(std::string_view line, lrt_plain_line *out);

// Concept and file names by id, 0, 1, 2 ... in order of first appearance; one per results,
// shared by its lists.
struct ccomp_dictionary {
    std::unordered_map<std::string, uint32_t> concept_ids;   // concept name -> id
    std::vector<std::string> concepts;                       // names by id
    std::unordered_map<std::string, uint32_t> file_ids;      // file name -> id
    std::vector<std::string> files;                          // names by id
};

struct ccomp_match {
    uint32_t file;       // file id in the dictionary
    uint32_t name;       // concept id in the dictionary
    uint32_t start;      // as read (QV_NONE when the span did not read)
    uint32_t end;
    std::string text;    // match text
};

// A list of matches over a dictionary. A list loaded from a file also keeps its order
// table (match numbers by file, start, end, concept) once sorted.
struct ccomp_outputs {
    ccomp_dictionary *dictionary = nullptr;   // borrowed from the results
    std::vector<ccomp_match> matches;
    std::vector<uint32_t> order;              // permutation of match numbers
    int32_t sorted = 0;                       // order is valid
};

struct ccomp_results {
    ccomp_outputs *matched = nullptr;       // found on both sides (COMPARE_SOURCE_AND_TARGET)
    ccomp_outputs *source_only = nullptr;   // source matches not in the target (COMPARE_SOURCE_NOT_TARGET)
    ccomp_outputs *target_only = nullptr;   // target matches not in the source (COMPARE_TARGET_NOT_SOURCE)
    ccomp_dictionary *dictionary = nullptr; // shared by the three lists
    int32_t source_count = 0;               // source matches compared, over every call
    int32_t target_count = 0;               // target matches compared
};

// Life cycle.
ccomp_results *init_ccomp_results();          // empty lists, fresh dictionary; null without memory
void free_ccomp_results(ccomp_results *results);   // null passes through

// Compares the matches of source_concept in the source file with those of target_concept
// in the target file and adds them to the three lists and the counts (calls accumulate).
// Both files are read first: 1, or 0 with the results unchanged after the warning
// "can not open file: %s" (or "can not read file: %s") naming the side that failed.
// Empty lines, lines beginning with "#" and lines of fewer than four fields are skipped.
int ccomp_files(ccomp_results *results, const char *source_path, const char *source_concept,
                const char *target_path, const char *target_concept);

// The number of matches of a list (0 for null); the match's file and concept names and
// text are borrowed from the list and its dictionary.
uint32_t get_number_of_matches_ccomp_outputs(const ccomp_outputs *list);

// Statistics, two lines: "PRECISION:%.4f(%d/%d)\n" (matched / source count) and
// "RECALL:%.4f(%d/%d)\n" (matched / target count); a ratio over a count of 0 prints "nan".
// The stream form gives 1, or 0 when a write failed; the string form replaces the string's
// content and gives 1, or 0 when it could not grow.
int write_stats_ccomp_results(FILE *out, const ccomp_results *results);
int to_string_stats_ccomp_results(d_string *out, const ccomp_results *results);
// Writes the statistics to path, or to the diagnostics output stream when path is null or
// does not open for writing. 1, or 0 when a write failed.
int display_stats_ccomp_results(const ccomp_results *results, const char *path);

// One plain concept line per match of the list, "%s:%s:%s:%u-%u\n" (file, concept, match
// text, start, end), in list order; forms and results as for the statistics.
int write_ccomp_outputs(FILE *out, const ccomp_outputs *list);
int to_string_ccomp_outputs(d_string *out, const ccomp_outputs *list);
int display_ccomp_outputs(const ccomp_outputs *list, const char *path);
