// li_rule_check: the checker's lexer and grammar texts, their building and the check
// objects. See li_rule_check.h.
#include "qvkowa/li_build/li_rule_check.h"

#include <cstring>
#include <iterator>
#include <new>

#include "qvkowa/li_build/li_repository.h"
#include "qvltk/lang_support.h"
#include "qvltk/lexspec.h"
#include "qvltk/tlex.h"
#include "qvltk/treg.h"
#include "qvltk/ty.h"
#include "qvltk/ty_lexer_link.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"

namespace {

// Checks the syntax of one rule line at a time and collects an error code for each problem found.
// REGEX lines go to the regular expression engine; other lines are parsed with the checker grammar
// of the current repository. That grammar also accepts common malformed shapes, and the actions on
// those productions record codes into the check object, which the parser passes to them as user
// data. A line is therefore valid only when the parse succeeds and no code was recorded. The same
// texts and action table serve to build the grammar and to bind its actions again after it is read
// from a file.
constexpr const char *kModule = "VXQV.qvkowa.li_build.li_rule_check";

// Keywords come before the word patterns: between matches of one length the toolkit takes
// the earlier row. A quoted string is one token, escapes included, so that "a\"b", "a""b"
// (both a quote inside) and the empty string "" reach the grammar as one argument, as the
// operator lexer reads them; the checker never reads the text.
const char kLexerText[] =
    "[0,\"AND\",\"AND\",0]\n"
    "[0,\"OR\",\"OR\",0]\n"
    "[0,\"ALIGNED\",\"ALIGNED\",0]\n"
    "[0,\"SENT\",\"SENT\",0]\n"
    "[0,\"PARA\",\"PARA\",0]\n"
    "[0,\"ORD\",\"ORD\",0]\n"
    "[0,/DIST_[0-9]+/,\"DIST\",0]\n"
    "[0,/ORDDIST_[0-9]+/,\"ORDDIST\",0]\n"
    "[0,\"REMOVE_ITEM\",\"REMOVE_ITEM\",0]\n"
    "[0,\"CLASSIFIER\",\"CLASSIFIER\",0]\n"
    "[0,\"REGEX\",\"REGEX\",0]\n"
    "[0,\"CONCEPT\",\"CONCEPT\",0]\n"
    "[0,\"C_CONCEPT\",\"C_CONCEPT\",0]\n"
    "[0,\"CONCEPT_RULE\",\"CONCEPT_RULE\",0]\n"
    "[0,\"PREDICATE_RULE\",\"PREDICATE_RULE\",0]\n"
    "[0,\"SEQUENCE\",\"SEQUENCE\",0]\n"
    "[0,\"ENABLE\",\"ENABLE\",0]\n"
    "[0,\"NO_BREAK\",\"NO_BREAK\",0]\n"
    "[0,\"PRIORITY\",\"PRIORITY\",0]\n"
    "[0,\"EXPORT\",\"EXPORT\",0]\n"
    "[0,\"_cap\",\"CAP_TAG\",0]\n"
    "[0,\"_w\",\"WORD_TAG\",0]\n"
    "[0,\"_c\",\"C_TAG\",0]\n"
    "[0,/[1-9][0-9]*/,\"NUMBER\",0]\n"
    "[0,/_[A-Za-z][A-Za-z0-9]*/,\"ARG_TAG\",0]\n"
    "[0,/[A-Za-z][A-Za-z0-9]*/,\"SINGLE_WORD\",0]\n"
    "[0,/[A-Za-z]+_[A-Za-z0-9_]*/,\"MULTI_WORD\",0]\n"
    "[0,/[A-Za-z][A-Za-z]*[\\.!]/,\"AB_WORD\",0]\n"
    "[0,/[ \t\n\r]+/,\"__ignore\",0]\n"
    "[0,/\"(?:[^\\\\\"]|\\\\.|\"\")*\"/,\"QUOTED_STRING_ELEM\",0]\n"
    "[0,\"{\",\"OPEN_BRACE\",0]\n"
    "[0,\"}\",\"CLOSE_BRACE\",0]\n"
    "[0,\"(\",\"OPEN_PARENTH\",0]\n"
    "[0,\")\",\"CLOSE_PARENTH\",0]\n"
    "[0,\",\",\"COMMA\",0]\n"
    "[0,\":\",\"COLON\",0]\n"
    "[0,/[~`!@#$%^&*\\-+=_'\\\";<>.?]/,\"PUNC\",0]\n"
    "[0,/./,\"INVALID_CHARS\",0]\n";

// Productions with a name in braces match faulty input on purpose, so that the parse goes on and a
// precise code is recorded instead of a plain syntax error. In CONCEPT_RULE:X:(AND "a" "b") both
// strings reduce through error_arg, which records LI_CHECK_NO_COMMA twice while the parse still
// succeeds. ALIGNED takes quoted_arg_lst rather than arg_lst, which is how an operator nested in
// it is told apart.
const char kGrammarText[] = R"GRAM(#ROOT ::= rule
rule ::= classifier_rule
rule ::= regex_rule
rule ::= concept_rule
rule ::= c_concept_rule
rule ::= concept_rule_rule
rule ::= predicate_rule_rule
rule ::= sequence_rule
rule ::= remove_item_rule
rule ::= no_break_rule
rule ::= enable_rule
rule ::= priority_rule
word_lst ::= word word_lst
word_lst ::= word
word ::= SINGLE_WORD
word ::= AB_WORD
word ::= WORD_TAG
word ::= CAP_TAG
word ::= NUMBER
word ::= COMMA
word ::= COLON
word ::= PUNC
word ::= QUOTED_STRING_ELEM
word ::= MULTI_WORD {error_invalid_underscore_tty}
word ::= INVALID_CHARS
remove_item_rule ::= REMOVE_ITEM concept_name_part aligned_rule
no_break_rule ::= NO_BREAK COLON c_tag_rule
enable_rule ::= ENABLE COLON SINGLE_WORD
priority_rule ::= PRIORITY concept_name_part NUMBER
arg_part ::= OPEN_PARENTH arg_name_lst CLOSE_PARENTH
arg_name_lst ::= arg_name COMMA arg_name_lst
arg_name_lst ::= arg_name
arg_name ::= SINGLE_WORD
concept_name_part ::= COLON SINGLE_WORD COLON
concept_name_part_with_arg ::= COLON MULTI_WORD arg_part COLON
concept_name_part_with_arg ::= COLON SINGLE_WORD arg_part COLON
classifier_rule ::= CLASSIFIER concept_name_part word_lst
concept_rule ::= CONCEPT concept_name_part word_lst
c_tag_rule ::=  C_TAG OPEN_BRACE word_lst CLOSE_BRACE
c_concept_rule ::= C_CONCEPT concept_name_part c_concept_rule_body
c_concept_rule_body ::= word_lst c_tag_rule word_lst
c_concept_rule_body ::= word_lst c_tag_rule
c_concept_rule_body ::= c_tag_rule word_lst
c_concept_rule_body ::= c_tag_rule
c_concept_rule_body ::= word_lst
arg_tag_rule ::= ARG_TAG OPEN_BRACE word_lst CLOSE_BRACE
sequence_rule ::= SEQUENCE concept_name_part_with_arg sequence_rule_body
sequence_rule_body ::= word_lst sequence_rule_body
sequence_rule_body ::= arg_tag_rule sequence_rule_body
sequence_rule_body ::= word_lst
sequence_rule_body ::= arg_tag_rule
concept_rule_rule ::= CONCEPT_RULE concept_name_part op_rule
predicate_rule_rule ::= PREDICATE_RULE concept_name_part_with_arg op_rule
op_rule ::= and_rule
op_rule ::= dist_rule
op_rule ::= or_rule
op_rule ::= aligned_rule
op_rule ::= sent_rule
op_rule ::= ord_rule
op_rule ::= orddist_rule
op_rule ::= error_op_rule
and_rule ::= OPEN_PARENTH AND arg_lst CLOSE_PARENTH
or_rule ::= OPEN_PARENTH OR arg_lst CLOSE_PARENTH
dist_rule ::= OPEN_PARENTH DIST arg_lst CLOSE_PARENTH
orddist_rule ::= OPEN_PARENTH ORDDIST arg_lst CLOSE_PARENTH
aligned_rule ::= OPEN_PARENTH ALIGNED quoted_arg_lst CLOSE_PARENTH
sent_rule ::= OPEN_PARENTH SENT arg_lst CLOSE_PARENTH
ord_rule ::= OPEN_PARENTH ORD arg_lst CLOSE_PARENTH
error_op_rule ::= OPEN_PARENTH SINGLE_WORD arg_lst CLOSE_PARENTH {error_unknown_op_tty}
error_op_rule ::= OPEN_PARENTH SINGLE_WORD quoted_arg_lst CLOSE_PARENTH {error_unknown_op_tty}
error_op_rule ::= OPEN_PARENTH quoted_arg_lst CLOSE_PARENTH {error_no_op_tty}
error_op_rule ::= OPEN_PARENTH arg_lst CLOSE_PARENTH {error_no_op_tty}
arg_lst ::= arg arg_lst
arg_lst ::= arg
arg ::= COMMA QUOTED_STRING_ELEM
arg ::= COMMA op_rule
arg ::= error_arg
error_arg ::= QUOTED_STRING_ELEM {error_no_comma_tty}
error_arg ::= op_rule {error_no_comma_tty}
quoted_arg_lst ::= quoted_arg quoted_arg_lst
quoted_arg_lst ::= quoted_arg
quoted_arg ::= COMMA QUOTED_STRING_ELEM
quoted_arg ::= error_quoted_arg
error_quoted_arg ::= QUOTED_STRING_ELEM {error_no_comma_tty}
error_quoted_arg ::= COMMA op_rule {error_nested_tty}
)GRAM";

// These strings must match the names in braces in the grammar text, since binding goes by name.
// Entry k here belongs to entry k of kActions.
const char *const kActionNames[] = {
    "error_unknown_op_tty", "error_no_op_tty", "error_no_comma_tty", "error_nested_tty",
    "error_invalid_underscore_tty",
};
const ty_action kActions[] = {
    error_unknown_op_tty, error_no_op_tty, error_no_comma_tty, error_nested_tty, error_invalid_underscore_tty,
};
// Catches an entry added to one table only; it cannot see a difference in order, which would bind
// a name to the wrong function.
static_assert(std::size(kActionNames) == LI_RULE_CHECK_NB_ACTIONS && std::size(kActions) == LI_RULE_CHECK_NB_ACTIONS);

// Indexed directly by error code, so the order must follow the LI_CHECK_ values. Entry 0 also
// serves for codes outside the table.
const char *const kMessages[] = {
    "syntax error",
    "expect ','",
    "unknown operator",
    "at least one operator must be specified",
    "the operator ALIGNED can not be nested with other operators",
    "underscore is not allowed to be part of concept name in CONCEPT_RULE, PREDICATE_RULE and SEQUENCE",
    "invalid characters",
};

// nb_errors is both the next free index and the verdict on the line. The test for a negative count
// protects the cast to unsigned below.
void record(li_rule_check_data *data, int32_t code)
{
    if (data == nullptr || data->nb_errors < 0)
        return;
    // A code that finds no room is dropped, but the count still makes the line fail.
    set_at_dl_tab(data->errors, static_cast<uint32_t>(data->nb_errors), code);
    data->nb_errors++;
}

// User is the check object that li_check_one_rule gives to the parser. The null result means that
// reductions carry no value: the checker builds nothing and only records.
void *recorded(void *user, int32_t code)
{
    record(static_cast<li_rule_check_data *>(user), code);
    return nullptr;
}

// The lexer the checker grammar is compiled over, with one use for the grammar to take.
tlex *lexer_for_grammar(li_repository *r, treg_engine *engine)
{
    // Without a repository nothing else holds the lexer, so the new one goes to the grammar as it
    // is.
    if (r == nullptr)
        return build_parsable_tlex_li(engine);
    // A lexer missing from the repository is built and stored there first. Compiling the grammar
    // over a separate copy would break the rule that it is over the lexer kept beside it, which
    // the repository builder verifies.
    if (r->check_lexer == nullptr && (r->check_lexer = build_parsable_tlex_li(engine)) == nullptr)
        return nullptr;
    // The repository keeps its own use and the grammar takes this second one, so releasing either
    // leaves the lexer valid for the other.
    hold_lexer_ty(r->check_lexer);
    return r->check_lexer;
}

// Only the first five characters count, with no skipping of leading blanks. A shorter line is
// fine, as the comparison stops at its terminator.
bool starts_with_regex(const char *line)
{
    return std::strncmp(line, "REGEX", 5) == 0;
}

}   // namespace

const char *get_lexer_text_li_rule_check()
{
    return kLexerText;
}

const char *get_grammar_text_li_rule_check()
{
    return kGrammarText;
}

const char *const *get_action_names_li_rule_check()
{
    return kActionNames;
}

// Each call builds a new lexer; sharing one through the repository is left to lexer_for_grammar.
tlex *build_parsable_tlex_li(treg_engine *engine)
{
    if (engine == nullptr)
        return nullptr;
    return string_to_tlex_obj(kLexerText, engine);
}

ty *build_parsable_ty_li_rules(treg_engine *engine)
{
    if (engine == nullptr)
        return nullptr;
    // The current repository is looked up here, so it must be installed before this call if the
    // grammar is to share its lexer.
    ty *grammar = lang_compile_grammar(kGrammarText, lexer_for_grammar(get_li_repository(), engine), engine);
    // A failed compilation passes through as null, because the binder returns at once for a null
    // grammar.
    set_parsable_ty_li_rules_callbacks(grammar);
    return grammar;
}

// Needed after building and again after reading from a file, since function addresses cannot be
// stored there. Without it the error productions would still match but record nothing.
void set_parsable_ty_li_rules_callbacks(ty *grammar)
{
    if (grammar == nullptr || grammar->tables == nullptr)
        return;
    lang_action actions[LI_RULE_CHECK_NB_ACTIONS];
    for (uint32_t k = 0; k < LI_RULE_CHECK_NB_ACTIONS; k++)
        actions[k] = lang_action{kActionNames[k], kActions[k]};
    lang_bind_actions(grammar, actions, LI_RULE_CHECK_NB_ACTIONS, nullptr);
}

li_rule_check_data *init_li_rule_check_data()
{
    // The grammar is borrowed and no use is taken, so the check object must not be used after its
    // repository is deleted or replaced.
    ty *grammar = get_parsable_ty_rule_li_repository();
    if (grammar == nullptr) {
        QV_RAISE_AT(kModule, __LINE__, "init_li_rule_check_data",
                    "No li repository: create or load one before checking rules");
        return nullptr;
    }
    auto *data = new (std::nothrow) li_rule_check_data{};
    if (data == nullptr)
        return nullptr;
    data->grammar = grammar;
    data->parser = init_ty_engine();
    data->errors = init_dl_tab(LI_RULE_CHECK_CAPACITY);
    // Either allocation may have failed alone, so both are released before the record itself.
    if (data->parser == nullptr || data->errors == nullptr) {
        rm_ty_engine(data->parser, 0);
        free_dl_tab(data->errors);
        delete data;
        return nullptr;
    }
    // Counts the check object's own use of the parser, which rm_li_rule_check_data gives back.
    data->parser->count++;
    return data;
}

void rm_li_rule_check_data(li_rule_check_data *data, uint32_t owner)
{
    if (data == nullptr || data->owner != owner)
        return;
    // Counts 0 and 1 both free the object. The grammar is left alone below because it belongs to
    // the repository.
    if (data->count >= 2) {
        data->count--;
        return;
    }
    rm_ty_engine(data->parser, 0);
    free_dl_tab(data->errors);
    delete data;
}

int clear_li_rule_check_data(li_rule_check_data *data)
{
    if (data == nullptr)
        return 0;
    // The table and the count are reset together, so the object can be reused for the next line
    // without a new allocation.
    clear_dl_tab(data->errors);
    data->nb_errors = 0;
    return 1;
}

int li_check_one_rule(const char *line, li_rule_check_data *data)
{
    if (line == nullptr || data == nullptr)
        return 0;
    // Clearing comes before any early result, so after each check the codes describe that line
    // alone, even when it is empty and valid.
    clear_li_rule_check_data(data);
    if (line[0] == '\0')
        return 1;
    // The grammar names regex_rule but has no production for it, so these lines must branch off
    // before the parser. The engine is created for this one check and released afterwards.
    if (starts_with_regex(line)) {
        treg_engine *engine = init_treg_engine();
        const int ok = engine != nullptr && syntax_check_treg(line, engine) != 0 ? 1 : 0;
        rm_treg_engine(engine, 0);
        if (ok == 0)
            record(data, LI_CHECK_SYNTAX);
        return ok;
    }
    // A parse may record specific codes before it fails, in which case LI_CHECK_SYNTAX is added
    // after them and is the last one.
    if (data->grammar == nullptr || parse_str_ty(data, line, data->grammar, data->parser) == 0) {
        record(data, LI_CHECK_SYNTAX);
        return 0;
    }
    // Success of the parse is not enough, as the error productions let faulty lines through. The
    // count decides, including codes that found no room in the table.
    return data->nb_errors == 0 ? 1 : 0;
}

int32_t get_nb_errors_li_rule_check_data(const li_rule_check_data *data)
{
    // A null object gives 0, the same as a line without errors, so the result of the check itself
    // must be used to tell them apart.
    return data != nullptr ? data->nb_errors : 0;
}

int32_t get_error_code_li_rule_check_data(const li_rule_check_data *data, int32_t index)
{
    // An index out of range gives 0, which get_li_syntax_error_msg turns into "syntax error".
    // Callers should therefore loop below the number of errors and not wait for a 0.
    if (data == nullptr || index < 0 || index >= data->nb_errors)
        return 0;
    return get_at_dl_tab(data->errors, static_cast<uint32_t>(index));
}

const char *get_li_syntax_error_msg(int32_t code)
{
    // The upper bound comes from the table's size, so a message appended there is accepted without
    // a change here.
    if (code < 0 || code >= static_cast<int32_t>(std::size(kMessages)))
        return kMessages[0];
    return kMessages[code];
}

// Runs for an argument with no comma before it, in ordinary lists and in those of ALIGNED. Each
// such argument adds its own code.
void *error_no_comma_tty(void *user, void **)
{
    return recorded(user, LI_CHECK_NO_COMMA);
}

// An unrecognised operator such as FOO in (FOO,"a") is lexed as SINGLE_WORD, and the productions
// that take that token after the opening parenthesis lead here.
void *error_unknown_op_tty(void *user, void **)
{
    return recorded(user, LI_CHECK_UNKNOWN_OP);
}

// Runs when arguments directly follow the parenthesis. In ("a","b") the first string also lacks a
// comma, so LI_CHECK_NO_COMMA is recorded first and this code after it.
void *error_no_op_tty(void *user, void **)
{
    return recorded(user, LI_CHECK_NO_OP);
}

// In (ALIGNED,"a",(OR,"b")) the inner rule is well formed by itself; the code is recorded when it
// is reduced as an argument of ALIGNED.
void *error_nested_tty(void *user, void **)
{
    return recorded(user, LI_CHECK_NESTED);
}

// Runs for each MULTI_WORD token in a word list, such as foo_bar. The token still counts as a
// word, so the rest of the line is checked too.
void *error_invalid_underscore_tty(void *user, void **)
{
    return recorded(user, LI_CHECK_UNDERSCORE);
}
