// Result files (.lrt): one entry per line, each line beginning with the name of the document
// file it belongs to, then a type keyword (CONCEPT, CATEGORY, FACT, SENTIMENT_ANALYSIS, FILE)
// and its fields, ":"-separated with ":" and "\" escaped in every text field. An lrt_file
// gives random access to the lines of a file on disk (read through a buffered window, not a
// seek per entry), keeps added entries in memory, marks entries removed, groups entries by
// document name, and saves the whole grouped by name through a temporary file renamed into
// place. Used by the output comparison, the result-file index and the rule workbench.
// Entries and files belong to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"

// Entry types, as get_type_lrt_file_entry returns them.
constexpr int32_t LRT_NONE = 0;                // a fresh or rejected entry
constexpr int32_t LRT_CONCEPT = 1;             // concept, match text, start, end
constexpr int32_t LRT_CATEGORY = 2;            // category and its matches
constexpr int32_t LRT_FACT = 3;                // predicate and its slots
constexpr int32_t LRT_SENTIMENT_ANALYSIS = 4;  // score and its matches
constexpr int32_t LRT_FILE = 5;                // names a document file, no result

// One match of a category or sentiment entry, or one slot of a fact (concept unused for
// matches). Positions are QV_NONE when absent.
struct lrt_match {
    std::string slot_concept;   // fact slots only
    std::string text;      // match text
    uint32_t start;        // first position, or QV_NONE
    uint32_t end;          // last position, or QV_NONE
};

struct lrt_file_entry {
    std::string filename;             // document file name, unescaped
    int32_t type = LRT_NONE;          // LRT_ type above
    std::string name;                 // concept, category or predicate
    std::string concept_text;         // match text of a concept entry
    uint32_t concept_start = QV_NONE; // positions of a concept entry
    uint32_t concept_end = QV_NONE;
    double score = 0.0;               // sentiment entries
    std::vector<lrt_match> matches;   // category / sentiment matches, fact slots
    std::string line;                 // the last line rendered by get_raw_lrt_file_entry
};

// Entries. String getters return borrowed buffers valid until the entry changes.
lrt_file_entry *init_lrt_file_entry();                       // type 0, empty name; null without memory
void free_lrt_file_entry(lrt_file_entry *entry);             // null passes through
void clear_lrt_file_entry(lrt_file_entry *entry);            // type 0, empty name and line buffer
// Drops the parts of the current type and creates the empty parts of type (positions QV_NONE,
// score 0.0); any value is stored, only 1 to 5 carry parts.
void set_type_lrt_file_entry(lrt_file_entry *entry, int32_t type);
int32_t get_type_lrt_file_entry(const lrt_file_entry *entry);
void set_filename_lrt_file_entry(lrt_file_entry *entry, const char *name);   // null taken as ""
const char *get_filename_lrt_file_entry(const lrt_file_entry *entry);
// Fills the entry from one tagged line (trailing CR/LF ignored): 1 when the line carries a
// known keyword, else 0 with only the file name kept and type 0. Malformed positions read
// as QV_NONE; a score that does not read as a number is 0.0. Scratch is the entry's own.
int parse_lrt_file_entry(lrt_file_entry *entry, const char *line);
int parse_lrt_file_entry_view(lrt_file_entry *entry, std::string_view line);  // the same, on a bounded view
// The entry as one tagged line without "\n" (borrowed until the next call; a "\n" inside a
// text is written as a space), or null for type 0 or a value outside 1 to 5.
const char *get_raw_lrt_file_entry(lrt_file_entry *entry);

// Type accessors: on an entry of another type getters give null, 0, QV_NONE or 0.0, and
// setters and adders do nothing. Indexes count from 0; an index at or past the count reads
// as the wrong-type value. Adders copy the texts (null taken as "").
const char *get_concept_lrt_file_entry(const lrt_file_entry *entry);
void set_concept_lrt_file_entry(lrt_file_entry *entry, const char *name);
const char *get_concept_match_text_lrt_file_entry(const lrt_file_entry *entry);
void set_concept_match_text_lrt_file_entry(lrt_file_entry *entry, const char *text);
uint32_t get_concept_start_position_lrt_file_entry(const lrt_file_entry *entry);
void set_concept_start_position_lrt_file_entry(lrt_file_entry *entry, uint32_t position);
uint32_t get_concept_end_position_lrt_file_entry(const lrt_file_entry *entry);
void set_concept_end_position_lrt_file_entry(lrt_file_entry *entry, uint32_t position);

const char *get_category_lrt_file_entry(const lrt_file_entry *entry);
void set_category_lrt_file_entry(lrt_file_entry *entry, const char *category);
uint32_t get_category_number_of_matches_lrt_file_entry(const lrt_file_entry *entry);
void add_category_match_lrt_file_entry(lrt_file_entry *entry, const char *text, uint32_t start, uint32_t end);
const char *get_category_match_text_lrt_file_entry(const lrt_file_entry *entry, uint32_t i);
uint32_t get_category_start_position_lrt_file_entry(const lrt_file_entry *entry, uint32_t i);
uint32_t get_category_end_position_lrt_file_entry(const lrt_file_entry *entry, uint32_t i);

const char *get_fact_predicate_lrt_file_entry(const lrt_file_entry *entry);
void set_fact_predicate_lrt_file_entry(lrt_file_entry *entry, const char *predicate);
uint32_t get_fact_number_of_slots_lrt_file_entry(const lrt_file_entry *entry);
void add_fact_slot_lrt_file_entry(lrt_file_entry *entry, const char *slot_concept, const char *text, uint32_t start,
                                  uint32_t end);
const char *get_fact_concept_lrt_file_entry(const lrt_file_entry *entry, uint32_t i);
const char *get_fact_match_text_lrt_file_entry(const lrt_file_entry *entry, uint32_t i);
uint32_t get_fact_start_position_lrt_file_entry(const lrt_file_entry *entry, uint32_t i);
uint32_t get_fact_end_position_lrt_file_entry(const lrt_file_entry *entry, uint32_t i);

double get_sentiment_analysis_score_lrt_file_entry(const lrt_file_entry *entry);
void set_sentiment_analysis_score_lrt_file_entry(lrt_file_entry *entry, double score);
uint32_t get_sentiment_analysis_number_of_matches_lrt_file_entry(const lrt_file_entry *entry);
void add_sentiment_analysis_match_lrt_file_entry(lrt_file_entry *entry, const char *text, uint32_t start,
                                                 uint32_t end);
const char *get_sentiment_analysis_match_text_lrt_file_entry(const lrt_file_entry *entry, uint32_t i);
uint32_t get_sentiment_analysis_start_position_lrt_file_entry(const lrt_file_entry *entry, uint32_t i);
uint32_t get_sentiment_analysis_end_position_lrt_file_entry(const lrt_file_entry *entry, uint32_t i);

// File names hash as views, so a loaded line's name is looked up without a copy.
struct lrt_name_hash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

// One result file. Entries are numbered from 0 in load then add order; removed ones keep
// their number until a save.
struct lrt_file {
    std::string path;                                      // file loaded from, "" when none
    int fd = -1;                                           // open on path for random access
    std::vector<char> window;                              // buffered bytes of the loaded file
    uint64_t window_start = 0;                             // file offset of window[0]
    bool window_at_end = false;                            // the window reaches the end of the file
    // file name -> id, 0, 1 ... in order of first appearance
    std::unordered_map<std::string, uint32_t, lrt_name_hash, std::equal_to<>> name_ids;
    std::vector<uint32_t> name_counts;                     // per id: its entries, removed included
    std::vector<uint32_t> name_first;                      // per id: order position of its first entry
    std::vector<uint8_t> removed;                          // per entry
    std::vector<uint8_t> in_memory;                        // per entry: 1 for an added entry
    std::vector<uint64_t> location;                        // per entry: byte offset, or in-memory line index
    std::vector<uint32_t> name_id;                         // per entry
    std::vector<std::string> lines;                        // rendered lines of added entries
    int32_t sorted = 1;                                    // order grouped by id while set
    std::vector<uint32_t> order;                           // permutation of entry numbers
};

// Files.
lrt_file *init_lrt_file();                   // empty; null without memory
void free_lrt_file(lrt_file *file);          // closes the stream; null passes through
void clear_lrt_file(lrt_file *file);         // closes the stream and empties every table
// Binds the object to path (lines are read lazily): 1, or 0 when the file cannot be opened
// or read (the object is then empty). Lines with an empty file name are no entries.
int load_lrt_file(lrt_file *file, const char *path);
// Writes every entry not removed, grouped by file name in order of first appearance, to a
// temporary file beside path (beside the file a symbolic link names) renamed over it, then
// reloads from path: 1, or 0 with a warning raised when nothing could be written (the
// partial temporary is removed) or the rename failed (the complete temporary is kept and
// named in the warning); on 0 the object stays as it was. A device or pipe is written in
// place (a pipe without a reader fails at once). The error handler is not touched.
int save_lrt_file(lrt_file *file, const char *path);
uint32_t get_number_of_entries_lrt_file(const lrt_file *file);   // removed ones included
// 0 when n is removed or out of range; else parses line n into entry and gives 1 (test the
// entry's type: a line without a keyword gives type 0), or 0 when the line cannot be read.
int get_entry_lrt_file(lrt_file *file, uint32_t n, lrt_file_entry *entry);
// Appends the entry as an in-memory line: 1, or 0 for an entry that renders no line (type 0)
// or has an empty file name (such a line is no entry once saved).
int add_entry_lrt_file(lrt_file *file, lrt_file_entry *entry);
void remove_entry_lrt_file(lrt_file *file, uint32_t n);          // n out of range: nothing
uint32_t get_number_of_filenames_lrt_file(const lrt_file *file);
// The entry numbers of one file name (removed included), written to table[0..k-1]; k, or 0
// for an unknown name or id.
uint32_t get_filename_entries_lrt_file(lrt_file *file, const char *name, dl_tab *table);
uint32_t get_filename_entries_by_number_lrt_file(lrt_file *file, uint32_t id, dl_tab *table);

// An error handler that returns at once (for callers that want a silent step).
void pcatch_which_continues_silently_lrt_file(uint32_t code, const char *text);
