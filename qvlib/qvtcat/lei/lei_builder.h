// lei_builder: builds a fact engine from a configuration naming its resource files (one
// "KEY:value" per line) and writes it to a file. The build creates and deletes the
// process-wide grammar store around its work, so builds run one at a time.
#pragma once

#include <cstdint>

struct at_val;
struct lei;

struct lei_builder {
    uint32_t ref_count;
    int32_t owner;
    at_val *attributes;   // key (without its colon) to value; one use held
};

lei_builder *init_lei_builder();   // empty; null when memory ran out
void rm_lei_builder(lei_builder *builder, int32_t owner);   // usual owner and use-count rule; null passes
// Stores the pair (set_info_at_val): 1, or 0 for a null text or when memory ran out.
int set_attr_lei_builder(lei_builder *builder, const char *key, const char *value);

// A new builder from the configuration: each line that begins with a known key sets it to
// the rest of the line, line ends removed and nothing else trimmed; a later line with the
// same key wins and other lines are ignored. Null after "Unable to open %s" (code 0), or
// when memory ran out.
lei_builder *make_from_config_file_lei_builder(const char *path);
// The line reading behind it, for builders of other objects with such configurations: sets
// in map each of the nb_keys keys that begins a line with its colon. 1; 0 after "Unable to
// open %s" (code 0, raised with the caller's module and function) or when memory ran out.
int read_key_lines_lei_builder(at_val *map, const char *path, const char *const *keys, uint32_t nb_keys,
                               const char *module, const char *function);

// A new engine from the builder's resources: the grammar rules, then tokenizer, sentence
// tokenizer, dictionary, concept extractor, tagger and semantic database, then the
// finite-state rules, derived first names and named-human rules. A resource that does not
// load is left out. The grammar store must exist while it runs. Null only without memory.
lei *build_lei(const lei_builder *builder);

// Reads the configuration, builds the engine and writes it with the file header to the
// output path, the grammar store made and deleted around it. 1 when the engine was
// written, 0 when the configuration did not read, the output did not open ("Unable to
// open %s.", code 0) or a write failed.
int build_from_config_file_lei_builder(const char *output_path, const char *config_path);
