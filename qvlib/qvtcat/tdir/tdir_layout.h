// Laying a category directory out on disk from its tree markup: one directory per topic
// under the root R, with the topic's sub-category list ("subcats.txt"), its category block
// ("rule.txt") and its test-bench lines ("testbench.txt"). The markup is read line by
// line; values between tags end at the end of their line at the latest. Topic identifiers
// reach the disk only through tdir_paths. The operations run one at a time.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

// The work file of build_rule_files, in the current directory (an output the user reads).
constexpr const char *TDIR_KEYWORDS_FILE = "categ_keywords";

// Markup lines. Each gives 1 and the identifier in id, else 0.
// A line containing "<Topic" with an r:id attribute: the text after r:id and the next
// double quote, up to the closing one.
int topic_id_in_line_tdir(const char *line, std::string *id);
// A line beginning with the thirteen characters "<Topic r:id=\"": the text after them up to
// the closing double quote.
int topic_id_at_line_start_tdir(const char *line, std::string *id);

// Opens the markup for reading: a new stream, or null after "Unable to open %s.\n".
FILE *open_markup_tdir(const char *markup_path);
// Walks the markup for an operation under root: use(line, root descriptor) for each line
// without its line end (the descriptor is -1 when the root cannot be opened); use gives
// false to stop. 1 when the markup was read to its end; 0 after "Unable to open %s.\n"
// (markup), or when use stopped.
int walk_markup_tdir(const char *markup_path, const char *root,
                     const std::function<bool(const char *line, int root_fd)> &use);
// R/I as messages name it.
std::string topic_path_tdir(const char *root, const std::string &id);

// For each topic of the markup, makes R/I and writes R/I/"subcats.txt": "TOPIC:" I, then a
// line per "narrow" or "symbolic" link (name, "@" for a symbolic one, ":", resource).
// 1 when the whole markup was laid out; 0 after "Unable to open %s.\n" (markup), "%s: can't
// create directory\n" (R/I; the walk stops there) or "Unable to write %s.\n" (a file).
int extract_subcats(const char *root, const char *markup_path);

// Writes R/I/"rule.txt" per topic ("CATEGORY:%s\n", "Ratio:%d\n", the rule lines,
// "ENDCATEGORY\n") and replaces TDIR_KEYWORDS_FILE in the current directory with the
// "%s -- %s\n" keyword lines. A topic whose file cannot be opened is skipped after "Unable
// to open %s.\n". 1 when every file was written, else 0.
int build_rule_files(const char *markup_path, const char *root);

// Writes R/I/"testbench.txt" with the lines between a topic's "<Testbench>" and
// "</Testbench>" lines. Skips a file that cannot be opened after "Unable to open %s.\n".
// 1 when every file was written, else 0.
int build_testbench_files(const char *markup_path, const char *root);
