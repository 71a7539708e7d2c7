// Concept extraction: the concepts a text speaks of, found by an extractor loaded from a
// file. For now concepts from a fixed list: the file names one concept a line, and a concept
// is found where its words stand in the text. Rules, fact extraction and the other output
// formats come with the concept extractor proper. The term-suggestion build and the concept
// term matcher of the categorisation rules rely on it.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;

// The extractor: the concept texts in file order, each also in lower case for matching,
// with their concept names; a use count, and optionally saved options.
struct lst_concepts;

constexpr int32_t LST_CONCEPTS_TYPE = 3254093;   // the stored extractor record
// Output format and match type of an extraction: "text" and 0 are all there is yet.
struct lst_concepts_context;
// Scratch of one thread's extractions: the text in lower case.
struct lst_concepts_engine;
// The concepts one extraction found, as indexes into its extractor's list.
struct lst_concepts_result;

// Extractor. A line of the file is one concept: blanks (space, tab, CR) around it dropped,
// NUL bytes read as spaces, empty lines skipped. A line "[NAME] text" names the concept
// NAME (blanks after "]" dropped); any other line's concept is named by its text. load_
// takes a path, read_ an open stream: a list to its end, or the record write_concepts
// stores (type LST_CONCEPTS_TYPE first), which ends where its bytes end so it can sit inside
// another record. New (no uses), or null: load_ raises "%s: cannot open file" (code 0) for
// a file it cannot open and "%s: cannot read the concepts" (code 0) after a read error or
// without memory; read_ of a list only returns null then, of a record after the truncation
// error of binio.h or "Corrupt concepts record\n" (code 0).
lst_concepts *lst_load_concepts(const char *path);
lst_concepts *lst_read_concepts(FILE *file);
int lst_write_concepts(FILE *file, const lst_concepts *extractor);   // 1, or 0 on a write error
// Uses: the holders of a shared extractor each take one (at build or load time only); rm_
// gives one back while others remain, else frees it. Null passes through.
void lst_use_concepts(lst_concepts *extractor);
void lst_rm_concepts(lst_concepts *extractor, int32_t owner);
uint32_t lst_nb_concepts(const lst_concepts *extractor);        // concepts in the list

// Context. init_ gives null when no memory; set_ return 1, or 0 for a format or match type
// not known yet (the context keeps its setting then).
lst_concepts_context *lst_init_concepts_context();
int lst_set_format_concepts_context(lst_concepts_context *context, const char *format);   // "text"
int lst_set_match_type_concepts_context(lst_concepts_context *context, int32_t match_type);   // 0
// Case: 1 (the default) compares ASCII letters without regard to case, 0 bytes as they are.
int lst_set_case_insensitive_concepts_context(lst_concepts_context *context, int32_t flag);
// Relevancy order: stored; a fixed list reports in list order either way.
int lst_set_sort_by_relevancy_concepts_context(lst_concepts_context *context, int32_t flag);
void lst_rm_concepts_context(lst_concepts_context *context, int32_t owner);
// Saved options: a copy of options kept by the extractor (null options drop it), set while
// it is built, read by every extraction that asks for them. 1, or 0 without memory. get_
// is borrowed, null when none is saved.
int lst_set_saved_concepts_context(lst_concepts *extractor, const lst_concepts_context *options);
const lst_concepts_context *lst_get_saved_concepts_context(const lst_concepts *extractor);

// Engine and result. init_ give null when no memory. A result borrows its extractor, which
// must outlive it.
lst_concepts_engine *lst_init_concepts_engine();
void lst_rm_concepts_engine(lst_concepts_engine *engine, int32_t owner);
lst_concepts_result *lst_init_concepts_result(const lst_concepts *extractor);
void lst_rm_concepts_result(lst_concepts_result *result, int32_t owner);

// Fills result with the concepts of the extractor found in the text (the result's own
// extractor is replaced by this one): each concept once, in list order, with the span of
// its first occurrence. A concept is found where its bytes stand in the text, ASCII
// letters compared without regard to case unless the context says otherwise (null: the
// defaults), and a concept that begins (ends) with a letter, a digit or a byte above 0x7F
// only where the text does not continue the word before (after) it. The number of
// concepts found, or -1 when no memory (the result is then empty). The _ignore_mcat form
// leaves out concepts defined through categorisers, which a fixed list has none of.
int32_t lst_extract_concepts(lst_concepts_result *result, const char *text, const lst_concepts *extractor,
                         const lst_concepts_context *context, lst_concepts_engine *engine);
int32_t lst_extract_concepts_ignore_mcat(lst_concepts_result *result, const char *text, const lst_concepts *extractor,
                                     const lst_concepts_context *context, lst_concepts_engine *engine);
uint32_t lst_nb_concepts_result(const lst_concepts_result *result);
// Copies the text of the index-th concept found into out, as the list spells it. 1, or 0
// for an index out of range (out untouched) or no memory.
int lst_get_string_concepts_result(d_string *out, uint32_t index, const lst_concepts_result *result);
// The same for the index-th concept's name (its list text when the line named none); the
// extractor must be the result's.
int lst_get_type_concepts_result(d_string *out, uint32_t index, const lst_concepts *extractor,
                             const lst_concepts_result *result);
// Its first byte and last byte (inclusive) in the text: 1, or 0 for an index out of range.
int lst_get_pos_concepts_result(int32_t *start, int32_t *end, uint32_t index, const lst_concepts_result *result);
