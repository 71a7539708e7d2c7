// Word lists of CLASSIFIER concepts in tokenized form: a concept configuration rewritten so
// that its lists point to pretokenized copies (tokens joined by "/", with accent-stripped,
// upper-case and character-reference variants), such copies made and turned back into plain
// lists, expression lists told apart, and a string-mapping matcher built from a plain list
// of sources and replacements. Every output is written beside its final name (beside the
// file, when the name is a link to one) and renamed over it once complete: a failure leaves
// the file that was there as it was. A device, a pipe or a link to nothing is written in place.
#pragma once

#include <cstdint>
#include <cstdio>

struct case_mapping;
struct case_semantic;
struct clmatcher;
struct d_string;
struct token;
struct tokenizer_o;

// Copies the configuration at input_path to output_path line by line. TOKENIZER= loads the
// tokenizer (when tokenize is 1); CASE_SEMANTIC= and CASE_MAPPING= load the case tables
// (when upper-case or accent-stripped variants are asked); each CONCEPT= line of kind
// CLASSIFIER or CLASSIFIER/I has its list pretokenized into "<list>.pretokenized" and, when
// that worked, ".pretokenized" appended; a CONCEPT= line without ":" is left out. Resources
// count from their line on. 1 when a tokenizer or a case table was loaded, else 0 (also
// when either file cannot be opened or the output cannot be written; nothing then changes).
int pretokenize_from_config_file_concepts(const char *output_path, const char *input_path, int tokenize,
                                          int upper_variants, int accent_variant, int charref_variants);
// Writes the list at input_path in pretokenized form to output_path: per line the entry,
// then its accent-stripped form (case semantics), upper-case forms (case semantics, else
// case mapping) and character-reference forms when asked, each once, as "tokens,info"
// (tokenize 1: tokens joined by "/", "," in a token as "\c", "/" as " s"; a variant without
// tokens writes nothing) or "variant,info". tokenizer and t are needed only to tokenize;
// the six strings are scratch. 1 when the output was written; 0 for an expression list, a
// file that cannot be opened or written, or a missing resource (the output then untouched).
int pretokenize_concepts_classifier_file(const char *input_path, const char *output_path, tokenizer_o *tokenizer,
                                         token *t, d_string *line, d_string *entry, d_string *variant,
                                         d_string *work, d_string *escaped, d_string *tokens, int tokenize,
                                         int upper_variants, int accent_variant, int charref_variants,
                                         case_semantic *cases, case_mapping *mapping);
// Writes the pretokenized list at input_path back as a plain list to output_path: entries
// decoded ("don/'t" as "don't", "New/York" as "New York", "/\c" as ","), the accent-stripped
// and upper-case variants dropped when a case-semantics text file is given, each entry once,
// and, with a string-mapping matcher file, each match replaced by its replacement. 1 when
// written; 0 for an expression list, a file that cannot be opened or written, or a
// case-semantics or matcher file that does not load (its error raised; nothing written).
int untokenize_concepts_classifier_file(const char *output_path, const char *input_path,
                                        const char *case_semantic_path, const char *strmap_path);
// 1 when the list's first line begins with "__REGEX__", else 0 (also when it cannot be opened).
int is_regex_classifier_file(const char *path);
// A matcher (count 0) of the "source,replacement" lines of the mapping file, sources cut by
// tokenizer (of which it takes one use); null when no line has a comma or a token. Raises
// "%s: cannot open string mapping file\n" or "%s: cannot open temporary file\n" (code 0)
// and gives null when either cannot be opened.
clmatcher *build_strmap_concepts(const char *mapping_path, tokenizer_o *tokenizer);

// The same over open streams, for callers that hold no files: out receives what the path
// forms write beside their final name. Each gives 1 when every line was read and every byte
// written, 0 otherwise (out then holds a partial text the caller drops).
// The configuration copy; *loaded (when given) tells whether a tokenizer or case table was
// loaded. The lists its CONCEPT= lines name are still files.
int pretokenize_config_stream_concepts(FILE *out, FILE *in, int tokenize, int upper_variants, int accent_variant,
                                       int charref_variants, int *loaded);
// The pretokenized list, with the arguments of pretokenize_concepts_classifier_file.
int pretokenize_classifier_stream_concepts(FILE *out, FILE *in, tokenizer_o *tokenizer, token *t, d_string *line,
                                           d_string *entry, d_string *variant, d_string *work,
                                           d_string *escaped, d_string *tokens, int tokenize, int upper_variants,
                                           int accent_variant, int charref_variants, case_semantic *cases,
                                           case_mapping *mapping);
// The plain list; in is read twice (it must seek) when cases has an accented-letter table.
// cases and cm may be null.
int untokenize_classifier_stream_concepts(FILE *out, FILE *in, const case_semantic *cases, const clmatcher *cm);

// Single entries, for callers that hold one text.
// The pretokenized form of one variant into out ("\c" turned back into "," first); 0 when it
// has no tokens, 1 otherwise.
int pretokenize_entry_concepts(d_string *out, const char *variant, tokenizer_o *tokenizer, token *t);
// The plain form of one pretokenized entry (the text before its first ",") into out; 1.
int decode_pretokenized_entry_concepts(d_string *out, const char *entry, uint64_t length);
