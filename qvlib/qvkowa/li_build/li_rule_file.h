// li_rule_file: the rule section of a rule project. Each line declares one thing (a concept,
// a predicate, a classifier entry, a no-break group, a program, a setting, a template ...)
// and becomes one builder call; nothing is compiled while reading, so a line may name
// concepts declared further down. The line parsers are shared with the rule-text validator
// and the dependency reader.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct d_strings;
struct li_builder;
struct li_builder_engine;

// 1 when the line begins with one of the rule-file line keywords, else 0 (null passes): the
// configuration section ends at the first such line.
int starts_with_rule_keyword_li_builder(const char *line);

// Reads every remaining line of an open file into the builder, in file order. Empty lines,
// lines beginning with "#", lines of no known kind, lines that do not parse and concept,
// predicate or exported-token lines with an empty name are skipped without a message. rule_path names the project (field classifier lines are kept in the
// builder, nothing is written beside it) and may be null. 1; 0 for a null file or builder,
// or after raising "Unable to read the rule file %s\n" when the stream failed part-way.
int read_rules_li_builder(FILE *file, const char *rule_path, li_builder *builder, li_builder_engine *engine);
// One rule line, as read_rules_li_builder handles each (its line end already removed): the
// configuration reader hands over the rule line that ended its section through this. 1 when
// the line became a builder call, 0 when it was skipped or an argument is null.
int read_rule_line_li_builder(const char *line, const char *rule_path, li_builder *builder, li_builder_engine *engine);

// The line without its comment: an unescaped "#" ends the line, except inside double quotes
// of CONCEPT_RULE:, PREDICATE_RULE:, REMOVE_ITEM: and PREDICATE_RULE_UNIQ: lines; "\#" after
// the first character stands for "#". An empty line or one beginning with "#" gives "". 1.
int update_rule_comments_li_builder(d_string *out, const char *line);

// A concept line from its start: KEYWORD:NAME:TEXT or KEYWORD[OPTIONS]:NAME:TEXT. name gets
// NAME; options gets the text after the keyword's colon, or from "[" on; the cursor is moved
// to TEXT, past a leading "PRIORITY=...:" (the builder reads the number from options).
// 1, or 0 when the keyword is followed by neither ":" nor "[", "[" has no "]", or NAME is not
// followed by ":" (the cursor and the outputs then stay).
int parse_concept_li(d_string *name, const char **cursor, d_string *options);
// A predicate line after its prefix: NAME(ARG,ARG...):TEXT. name gets NAME, args (cleared
// first) every argument as written, blanks included, nb_args their number; the cursor is
// moved to TEXT. 1, or 0 when "(" is missing or comes after a ":", or ")" is not followed by
// ":" (the cursor and the outputs then stay).
int parse_predicate_sequence_li(d_string *name, uint32_t *nb_args, d_strings *args, const char **cursor);
// The field form KEY:CONCEPT:[OPTION]:_FIELD:ENTRY of a CLASSIFIER or REGEX line (OPTION a
// block beginning "[export=" or "[coref=", optional): field gets FIELD, line_out the line
// without its "_FIELD:" part. 1 for the field form, else 0 (the outputs are left alone).
int parse_fieldname_line_li_builder(d_string *field, d_string *line_out, const char *line);
