// light_concepts_build: collecting concept definitions (one by one or from a configuration
// file of "CLASSIFIER:name:text" and "REGEX:name:expression" lines) and compiling them into
// a light_concepts object. Single-threaded.
#pragma once

#include <cstdint>

struct light_concepts;
struct light_concepts_builder;
struct light_concepts_builder_engine;
struct tokenizer_o;

constexpr int LIGHT_CONCEPTS_CLASSIFIER = 1;
constexpr int LIGHT_CONCEPTS_REGEX = 2;

light_concepts_builder *init_light_concepts_builder();   // null when memory ran out
// Nothing unless owner matches the owner tag; at a count of 0 or 1 frees the builder and
// releases its tokenizer, else lowers the count. Null passes.
void rm_light_concepts_builder(light_concepts_builder *builder, int32_t owner);
// Holds one use of tokenizer (releasing the one held before).
void set_tkzo_light_concepts_builder(light_concepts_builder *builder, tokenizer_o *tokenizer);

// 1, or 0 after "Incompatible concept type for %s (with value=%s)." (nothing added). A
// phrase needs the builder's tokenizer.
int add_classifier_entry_light_concepts_builder(light_concepts_builder *builder, const char *name,
                                                const char *text);
int add_regex_entry_light_concepts_builder(light_concepts_builder *builder, const char *name,
                                           const char *expression);
// Number of concepts and the key string stored for classifier entry i (for inspection).
uint32_t nb_concepts_light_concepts_builder(const light_concepts_builder *builder);
const char *classifier_key_light_concepts_builder(const light_concepts_builder *builder, uint32_t i);

// "CLASSIFIER:" or "REGEX:", a name up to the next ":", ":", a non-empty value. 1 with
// *kind (1 or 2), *name and *value (heap strings, qv_free) set, else 0 with nothing set.
int parse_conf_file_line_light_concepts(int *kind, char **name, char **value, const char *line);

light_concepts_builder_engine *init_light_concepts_builder_engine();
void rm_light_concepts_builder_engine(light_concepts_builder_engine *engine, int32_t owner);   // null passes

// The compiled object (use count 0), or null when the builder has no entry or a part
// could not be built.
light_concepts *build_from_builder_light_concepts(light_concepts_builder *builder,
                                                  light_concepts_builder_engine *engine);
// Null after "Unable to open %s." or when the file holds no entry.
light_concepts *build_from_conf_light_concepts(const char *path, tokenizer_o *tokenizer);
