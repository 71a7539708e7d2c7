// dqa_builder: a question-analysis object from a configuration naming a stored fact engine
// ("LEI:path") and a pattern file ("LEI_TAQA_PATTERNS:path") of "predicate:template" lines.
// Single-threaded.
#pragma once

#include <cstdint>

struct at_val;
struct dqa;
struct hash_string;

constexpr uint32_t DQA_PATTERN_BUCKETS = 1000;

// Use count first, then the owner tag.
struct dqa_builder {
    uint32_t count;
    int32_t owner;
    at_val *config;   // "LEI" and "LEI_TAQA_PATTERNS" to their paths; one use held
};

dqa_builder *init_dqa_builder();   // empty; null when memory ran out
void rm_dqa_builder(dqa_builder *builder, int32_t owner);   // usual owner and use-count rule; null passes
// Each line beginning "LEI:" or "LEI_TAQA_PATTERNS:" sets that entry to the rest of the line
// (line ends removed, a later line wins); other lines are ignored. Null after "Unable to
// open %s" (code 0), or when memory ran out.
dqa_builder *make_from_config_file_dqa_builder(const char *path);

// Adds one "predicate:template" line (line end removed; the template is the rest of the
// line, colons included) to a table with value texts; a later line of a predicate wins.
// An empty line is skipped; a line without a colon, or with nothing before it, raises
// "TAQA_PATTERN line with incorrect syntax:\n\t%s\n" and is skipped. 1, or 0 when memory
// ran out.
int add_pattern_line_dqa_builder(hash_string *table, const char *line);

// The object the builder describes, count 0: the stored fact engine, then the frozen
// pattern table. Null after "%s: cannot open file\n" for the pattern file, "%s: cannot load
// the fact engine\n", or when memory ran out; nothing partly built is kept.
dqa *build_dqa(const dqa_builder *builder, int ignored1, int ignored2);
