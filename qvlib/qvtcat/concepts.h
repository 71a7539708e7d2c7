// Concept extraction: the concepts a text speaks of, found by an extractor loaded from a
// file. For now concepts from a fixed list: the file names one concept a line, and a concept
// is found where its words stand in the text. Rules, fact extraction and the other output
// formats come with the concept extractor proper. The term-suggestion build relies on it.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;

// The extractor: the concept texts in file order, each also in lower case for matching.
struct concepts;
// Output format and match type of an extraction: "text" and 0 are all there is yet.
struct concepts_context;
// Scratch of one thread's extractions: the text in lower case.
struct concepts_engine;
// The concepts one extraction found, as indexes into its extractor's list.
struct concepts_result;

// Extractor. A line of the file is one concept: blanks (space, tab, CR) around it dropped,
// NUL bytes read as spaces, empty lines skipped. load_ takes a path, read_ an open stream.
// New, or null: load_ raises "%s: cannot open file" (code 0) for a file it cannot open and
// "%s: cannot read the concepts" (code 0) after a read error or without memory; read_ only
// returns null then.
concepts *load_concepts(const char *path);
concepts *read_concepts(FILE *file);
void rm_concepts(concepts *extractor, int32_t owner);   // frees it; null passes through
uint32_t nb_concepts(const concepts *extractor);        // concepts in the list

// Context. init_ gives null when no memory; set_ return 1, or 0 for a format or match type
// not known yet (the context keeps its setting then).
concepts_context *init_concepts_context();
int set_format_concepts_context(concepts_context *context, const char *format);   // "text"
int set_match_type_concepts_context(concepts_context *context, int32_t match_type);   // 0
void rm_concepts_context(concepts_context *context, int32_t owner);

// Engine and result. init_ give null when no memory. A result borrows its extractor, which
// must outlive it.
concepts_engine *init_concepts_engine();
void rm_concepts_engine(concepts_engine *engine, int32_t owner);
concepts_result *init_concepts_result(const concepts *extractor);
void rm_concepts_result(concepts_result *result, int32_t owner);

// Fills result with the concepts of the extractor found in the text (the result's own
// extractor is replaced by this one): each concept once, in list order. A concept is found
// where its bytes stand in the text, ASCII letters compared without regard to case, and a
// concept that begins (ends) with a letter, a digit or a byte above 0x7F only where the text
// does not continue the word before (after) it. The context is not read yet and may be null.
// The number of concepts found, or -1 when no memory (the result is then empty).
int32_t extract_concepts(concepts_result *result, const char *text, const concepts *extractor,
                         const concepts_context *context, concepts_engine *engine);
uint32_t nb_concepts_result(const concepts_result *result);
// Copies the text of the index-th concept found into out, as the list spells it. 1, or 0
// for an index out of range (out untouched) or no memory.
int get_string_concepts_result(d_string *out, uint32_t index, const concepts_result *result);
