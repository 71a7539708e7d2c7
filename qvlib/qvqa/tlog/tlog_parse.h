// tlog_parse: reading statements of the logic language, such as
//   <born PERSON("Ann") LOC("Paris")>;
// with the repository's statement grammar (tlog_repository.h): the predicate being parsed,
// the grammar actions' working data, the per-thread engine, compiling a file of statements
// into a program's facts, checking a program text and listing a text's tokens. Each thread
// parses with its own tlog_engine.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct dl_tab;
struct tlog_prog;
struct ty_engine;

constexpr uint8_t TLOG_ELEMENT_NAME = 1;
constexpr uint8_t TLOG_ELEMENT_CONCEPT = 2;

// The predicate being parsed: its words and concept arguments in order.
struct tlog_single_predicate {
    int32_t count;                       // use count
    int32_t owner;                       // owner tag
    int32_t string_id_made;              // 1 while string_id matches the elements
    std::string string_id;               // "<born PERSON(() LOC(()>"
    uint32_t nb_elements;
    std::vector<uint8_t> kinds;          // per element: TLOG_ELEMENT_NAME or _CONCEPT
    std::vector<std::string> names;      // per element: a name element's text
    std::vector<std::string> concepts;   // per element: a concept element's name, "(" included
    std::vector<std::string> values;     // per element: a concept element's value
    uint32_t nb_arguments;               // the concept elements
    dl_tab *argument_concepts;           // per argument: concept number
    dl_tab *argument_values;             // per argument: value number
    int32_t fact;                        // 1: adding the predicate adds its fact
    uint32_t predicate;                  // predicate number once added
    dl_tab *key;                         // fact-key buffer
};

struct tlog_statement {
    int32_t count;    // use count
    int32_t owner;    // owner tag
    int32_t unused;
};

// What the grammar actions work on.
struct tlog_parse_idata {
    int32_t count;                     // use count
    int32_t owner;                     // owner tag
    int32_t predicate_closed;          // 1 once a predicate's ">" was reduced
    tlog_prog *prog;                   // the program compiled into; not owned
    tlog_statement *statement;
    tlog_single_predicate *predicate;
    std::string entity;                // the current entity's text
    int32_t entity_kind;               // 1 a quoted string, 0 otherwise
};

struct tlog_engine {
    int32_t count;                // use count
    int32_t owner;                // owner tag
    tlog_parse_idata *data;
    ty_engine *parser;
};

// Life cycle. Constructors give null when memory ran out; rm_ functions do nothing unless
// owner matches, lower a count of 2 or more, else free.
tlog_single_predicate *init_tlog_single_predicate();
void rm_tlog_single_predicate(tlog_single_predicate *p, int32_t owner);
void clear_tlog_single_predicate(tlog_single_predicate *p);   // no element; fact flag 1
tlog_statement *init_tlog_statement();
void rm_tlog_statement(tlog_statement *s, int32_t owner);
void clear_tlog_statement(tlog_statement *s);                 // nothing to clear
tlog_parse_idata *init_tlog_parse_idata();
void rm_tlog_parse_idata(tlog_parse_idata *data, int32_t owner);
void clear_tlog_parse_idata(tlog_parse_idata *data);          // not closed, predicate emptied
tlog_engine *init_tlog_engine();
void rm_tlog_engine(tlog_engine *engine, int32_t owner);

// Predicate elements. Each append makes the string id stale.
void add_name_tlog_single_predicate(tlog_single_predicate *p, const char *name);
void add_quoted_concept_tlog_single_predicate(tlog_single_predicate *p, const char *concept_name, const char *value);
// "<", the elements joined by one blank (a name as its text, a concept as its name and
// "()"), ">"; made once until the next append. Borrowed; "" for null.
const char *get_string_id_tlog_single_predicate(tlog_single_predicate *p);

// Grammar actions, bound by name to the statement grammar; user is a tlog_parse_idata.
void *add_quoted_string(void *user, void **values);
void *add_integer(void *user, void **values);
void *add_variable(void *user, void **values);
void *add_name_in_pred_tlog(void *user, void **values);
void *add_concept_in_pred_tlog(void *user, void **values);
void *close_pred_tlog(void *user, void **values);
void *close_statement_tlog(void *user, void **values);

// Compiling. Every line of the stream is one statement; a line that does not parse is
// passed over; each closed predicate is added to prog with its fact. 1, or 0 without a
// repository, a program or an engine.
int compile_facts_tlog_facts(FILE *file, tlog_prog *prog, tlog_engine *engine);
// The same on a named file: 0 after "Unable to open %s." (code 0).
int compile_facts_from_file_tlog_facts(const char *path, tlog_prog *prog, tlog_engine *engine);
// compile_facts_from_file_tlog_facts when the program has a fact store, else 0.
int compile_facts_from_file_tlog(tlog_prog *prog, const char *path, tlog_engine *engine);
// Reads the stream's statements (the lines up to one holding ";", joined by one blank) and
// parses each with prog as the program; nothing is added. The number of statements that
// parsed.
uint32_t interp_tlog_prog(FILE *file, tlog_prog *prog, tlog_engine *engine);
// Writes each token the statement lexer reads in text, in the lexer's display form. 1, or 0
// without a repository or when the lexer stopped before the end of the text.
int tkz_statement_tlog(FILE *file, const char *text, tlog_engine *engine);
