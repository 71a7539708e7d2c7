// concept_grammar_check: the checker of concept grammars. A concept grammar names its root
// ("#ROOT = *root"), then one statement a line ("*name = element element ..."); an element
// may mark a word (or a text in braces) as a concept of the project ("!"), an entry of the
// semantic dictionary ("_"), a part-of-speech tag (":") or an intermediate concept ("*").
// Parsing a grammar with the checker's grammar collects one message per reference that does
// not resolve in the caller's tables. The lexer and grammar are compiled from fixed texts.
#pragma once

#include <cstdint>

struct d_string;
struct d_strings;
struct hash_string;
struct tlex;
struct ty;
struct ty_engine;
struct treg_engine;

// The modifier kinds the type rules hand to the element checks.
constexpr uint32_t CONCEPT_GRAMMAR_BANG = 1;     // "!": a concept of the current project
constexpr uint32_t CONCEPT_GRAMMAR_STAR = 2;     // "*": an intermediate concept
constexpr uint32_t CONCEPT_GRAMMAR_UNDER = 3;    // "_": an entry of the semantic dictionary
constexpr uint32_t CONCEPT_GRAMMAR_COLON = 4;    // ":": a part-of-speech tag
constexpr uint32_t CONCEPT_GRAMMAR_DOLLAR = 5;   // "$" and a blank: always refused

// The actions' user object. The three reference tables are the caller's (borrowed, each
// may be null: nothing then resolves against it); the rest belongs to the record.
struct concept_grammar_check {
    hash_string *entries;         // semantic-dictionary entries, or null
    hash_string *tags;            // valid part-of-speech tags, or null
    hash_string *concepts;        // concepts of the current project, or null
    d_strings *intermediates;     // intermediate concepts referred to, in text order
    uint32_t nb_intermediates;    // names in intermediates
    hash_string *defined;         // names the grammar defines (info 1), or null; sized per text
    uint32_t colon_seen;          // 1 once a ":" modifier was read
    uint32_t underscore_seen;     // 1 once a "_" modifier was read
    uint32_t nb_messages;         // messages in message
    d_string *message;            // the messages, separated by "\n"
};

// Life cycle. init_ makes the record over the caller's tables, with its own tables of
// intermediate and defined names and an empty message; null after a memory error. clear_
// empties what one check gathered (names, flags, messages) for the next grammar; the
// caller's tables stay. free_ releases what the record owns, not the caller's tables.
concept_grammar_check *init_concept_grammar_check(hash_string *entries, hash_string *tags, hash_string *concepts);
void clear_concept_grammar_check(concept_grammar_check *check);
void free_concept_grammar_check(concept_grammar_check *check);

// The checker's lexer, compiled from its specification text; null when it does not compile.
tlex *build_tlex_grammar(treg_engine *engine);
// The checker's grammar over a new lexer of its own, its eleven actions bound by name; null
// when the lexer or the grammar text does not compile.
ty *build_ty_grammar(treg_engine *engine);
// Binds the eleven actions by name again (a grammar read from a file has none bound).
void set_ty_grammar_callbacks(ty *grammar);

// Parses text with the checker's grammar into check (cleared first). A text whose last
// line lacks its line end is read as if it had one, so that a final "$" is refused as it is
// on any other line. 1 when the text is a concept grammar (the messages then say what does
// not resolve); 0 when it is not (the engine holds the parser's error) or after a memory
// error while a message was recorded. The table of defined names is sized from the text's
// line count first (made again when it does not fit); 0 when that new table cannot be had.
int parse_concept_grammar(concept_grammar_check *check, const char *text, ty *grammar, ty_engine *engine);

// The actions, in the grammar's names; user is a concept_grammar_check (null does nothing).
// The type actions answer their kind as the value; the others answer null.
void *set_type_bang_o(void *user, void **values);
void *set_type_star_o(void *user, void **values);
void *set_type_under_o(void *user, void **values);
void *set_type_colon_o(void *user, void **values);
void *set_type_dollar_o(void *user, void **values);
void *check_rhs_type_o(void *user, void **values);         // kind, word
void *check_rhs_space_type_o(void *user, void **values);   // kind, "{", text, "}"
void *report_dollar_o(void *user, void **values);
void *set_lhs_type_o(void *user, void **values);           // "*", name, elements
void *check_intermediate_names_o(void *user, void **values);
void *check_root_name_o(void *user, void **values);        // "*", root name, body
