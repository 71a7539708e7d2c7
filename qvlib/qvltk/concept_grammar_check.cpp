// concept_grammar_check: the checker's lexer and grammar texts, their compilation and the
// eleven actions that record unresolved references. See concept_grammar_check.h.
#include "qvltk/concept_grammar_check.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "qvltk/gramtext.h"
#include "qvltk/lang_support.h"
#include "qvltk/lexspec.h"
#include "qvltk/tlex.h"
#include "qvltk/ty.h"
#include "qvltk/ty_lri.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/qv_defs.h"
#include "zade/hash_string.h"

namespace {

// The lexer: a root line, then statements; after a modifier (state 11) a word, a blank
// or a text in braces (state 12).
const char kLexerText[] = R"([0,"#ROOT","__ignore",1]
[0,"# ROOT","__ignore",1]
[1,"=","__ignore",2]
[1,/\s+/,"__ignore",3]
[2,"*","STAR",4]
[2,/\s+/,"__ignore",2]
[3,"=","__ignore",2]
[4,/\w+/,"ROOT",5]
[5,/\s+/,"__ignore",6]
[6,/#[^\n\r]+/,"__ignore",9]
[6,"*","LSTAR",7]
[7,/\w+/,"LHS",8]
[8,"=","__ignore",9]
[8,/\s+/,"__ignore",10]
[10,"=","__ignore",9]
[9,"!","BANG",11]
[9,"*","STAR",11]
[9,"_","UNDER",11]
[9,":","COLON",11]
[9,/[ \t\f]+/,"__ignore",9]
[9,/[\n\r]+/,"__ignore",6]
[9,/\$[\n\r]+/,"END_DOLLAR",6]
[9,/\$\s+/,"DOLLAR",9]
[9,/[^\s!*_:][^\s]*/,"RHS",9]
[11,/[^\s{]+/,"RHS",9]
[11,/[\s]+/,"SPACE",9]
[11,"{","LBRACKET",12]
[12,/[^}]+/,"RHS_SPACE",12]
[12,"}","RBRACKET",9]
)";

// The parser reduces bottom-up, so the order of the checks comes from the rule nesting: a
// statement's action runs once its elements are read, body's after the last statement, grammar's
// after body. A name may therefore be used before the line that defines it.
const char kGrammarText[] = R"(#ROOT ::= grammar
grammar ::= STAR ROOT body {check_root_name_o}
body ::= statement_list {check_intermediate_names_o}
statement_list ::= statement
statement_list ::= statement statement_list
statement ::= LSTAR LHS rs_elt_list {set_lhs_type_o}
rs_elt_list ::= rs_elt
rs_elt_list ::= rs_elt rs_elt_list
rs_elt ::= RHS
rs_elt ::= type LBRACKET RHS_SPACE RBRACKET {check_rhs_space_type_o}
rs_elt ::= type RHS {check_rhs_type_o}
rs_elt ::= type SPACE
rs_elt ::= END_DOLLAR {report_dollar_o}
type ::= BANG {set_type_bang_o}
type ::= STAR {set_type_star_o}
type ::= UNDER {set_type_under_o}
type ::= COLON {set_type_colon_o}
type ::= DOLLAR {set_type_dollar_o}
)";

// The defined-names table never rehashes: it starts at this size and is made again for a
// text of more lines (one statement a line at most) or of far fewer than it was sized for.
constexpr uint32_t kDefinedBuckets = 101;

// Shared by two cases: "$" and a blank before a word, which arrives as a modifier, and "$" at a
// line end, which is an element of its own.
const char kDollarMessage[] =
    "The $ character cannot be used by itself in grammar concepts.  Use a regular expression concept instead.";
// A message that could not be kept must not pass for a clean grammar.
const char kMessageMemory[] = "Out of memory while recording a grammar message.";

// The strings must match the names in braces in kGrammarText letter for letter, since binding goes
// by name. An action added there without an entry here makes build_ty_grammar return null.
const lang_action kActions[] = {
    {"check_root_name_o", check_root_name_o},
    {"check_intermediate_names_o", check_intermediate_names_o},
    {"set_lhs_type_o", set_lhs_type_o},
    {"check_rhs_space_type_o", check_rhs_space_type_o},
    {"check_rhs_type_o", check_rhs_type_o},
    {"report_dollar_o", report_dollar_o},
    {"set_type_bang_o", set_type_bang_o},
    {"set_type_star_o", set_type_star_o},
    {"set_type_under_o", set_type_under_o},
    {"set_type_colon_o", set_type_colon_o},
    {"set_type_dollar_o", set_type_dollar_o},
};

// Appends one message, after "\n" unless it is the first.
void add_message_concept_grammar_check(concept_grammar_check *check, const std::string &text)
{
    // The separator depends on the count, not on the text, so messages A and B give "A\nB" with no
    // line end after the last.
    if (check->nb_messages != 0 && fast_strcat_d_string(check->message, "\n") == 0) {
        set_parse_error_from_callback(kMessageMemory);
        return;
    }
    if (fast_strcat_d_string(check->message, text.c_str()) == 0) {
        set_parse_error_from_callback(kMessageMemory);
        return;
    }
    // Counted only once its text is in; a failed append leaves through the parse error above
    // instead.
    check->nb_messages++;
}

// Whatever info a name carries counts as present here, unlike the defined names, which must carry
// exactly 1.
int holds_hash_string(const hash_string *table, const char *name)
{
    return table != nullptr && get_info_hash_string(name, table) != QV_NONE;
}

// A defined name carries the info 1.
int is_defined_concept_grammar_check(const concept_grammar_check *check, const char *name)
{
    return check->defined != nullptr && get_info_hash_string(name, check->defined) == 1;
}

// The kind travels in the pointer itself, so there is nothing to allocate or free: COLON becomes
// the pointer value 4. Such a value must never be read through. Kinds start at 1, which keeps them
// apart from null.
void *kind_value(uint32_t kind)
{
    return reinterpret_cast<void *>(static_cast<uintptr_t>(kind));
}

// A word or braced text checked by its modifier's kind.
void check_reference_concept_grammar_check(concept_grammar_check *check, uint32_t kind, const char *name)
{
    switch (kind) {
    case CONCEPT_GRAMMAR_BANG:
        if (!holds_hash_string(check->concepts, name))
            add_message_concept_grammar_check(check, std::string("Grammar refers to concept ") + name +
                                                         ", which is not in the current project.");
        break;
    case CONCEPT_GRAMMAR_STAR:
        // Only recorded, not looked up: the defining statement may still follow.
        // check_intermediate_names_o resolves the list at the end of the body. The count rises
        // only for a stored name, because that loop uses it as its bound.
        if (d_strings_add_str(check->intermediates, name) == 0)
            set_parse_error_from_callback(kMessageMemory);
        else
            check->nb_intermediates++;
        break;
    case CONCEPT_GRAMMAR_UNDER:
        if (!holds_hash_string(check->entries, name))
            add_message_concept_grammar_check(check, std::string("Grammar refers to entry ") + name +
                                                         ", which is not in the semantic dictionary.");
        break;
    case CONCEPT_GRAMMAR_COLON:
        if (!holds_hash_string(check->tags, name))
            add_message_concept_grammar_check(check, std::string("Grammar refers to part of speech tag ") + name +
                                                         ", which is not valid.");
        break;
    case CONCEPT_GRAMMAR_DOLLAR:
        add_message_concept_grammar_check(check, kDollarMessage);
        break;
    // Reached by a kind outside 1 to 5, such as the 0 that a null value turns into.
    default:
        add_message_concept_grammar_check(check, std::string("Unknown modifier in front of entry ") + name + ".");
        break;
    }
}

// Every rule written with an action has its function: the binding raised for any that has
// none, or could not be made.
bool all_bound_concept_grammar_check(const ty *grammar)
{
    const ty_lri *t = grammar->tables;
    // Rules written without braces, such as those of statement_list, are passed over; one unbound
    // action is enough to fail.
    for (uint32_t rule = 0; rule < t->nb_rules; rule++)
        if (t->no_action[rule] == 0 && t->functions[rule] == nullptr)
            return false;
    return true;
}

// A defined-names table of about one bucket a line of text, so that long grammars keep
// short chains; the table in place stays when it is near that size. False when no new one
// could be made.
bool size_defined_concept_grammar_check(concept_grammar_check *check, const char *text, size_t length)
{
    // The 1 added stands for a last line without a line end, and makes an empty text count as one
    // line.
    const uint64_t lines = static_cast<uint64_t>(std::count(text, text + length, '\n')) + 1;
    // The upper bound keeps the narrowing to 32 bits exact. A text of 10 lines asks for 101
    // buckets, one of 5000 lines for 5000.
    const auto wanted = static_cast<uint32_t>(std::clamp<uint64_t>(lines, kDefinedBuckets, UINT32_MAX / 4));
    // The table's prime is the closest to what it was asked: up to two names a bucket pass.
    const uint32_t buckets = check->defined != nullptr ? check->defined->nb_buckets : 0;
    // With 101 buckets in place, texts of up to 203 lines keep the table (203 / 2 is 101) and 204
    // lines get a new one. Going down, a table of 5000 is replaced for a small text, as 5000 / 4
    // is above 101. A missing table counts as 0 buckets and always fails the first test.
    if (buckets >= wanted / 2 && buckets / 4 <= wanted)
        return true;
    hash_string *sized = init_hash_string(wanted, 0);
    if (sized == nullptr)
        return false;
    // The old table goes only after the new one exists, so a failure leaves the record usable.
    // Names in the old table are not carried over, so this must run before the parse adds some.
    free_hash_string(check->defined);
    check->defined = sized;
    return true;
}

// Meant for the values of lexer tokens only. The value of a type symbol is a kind in pointer form
// and would be read here as an address.
const char *token_text(void *value)
{
    return value != nullptr ? get_match_string_tlex_token(static_cast<const tlex_token *>(value)) : nullptr;
}

}   // namespace

concept_grammar_check *init_concept_grammar_check(hash_string *entries, hash_string *tags, hash_string *concepts)
{
    // Zeroed memory gives the counts and flags their start values, and leaves a member that could
    // not be made null when the record is released below.
    auto *check = static_cast<concept_grammar_check *>(qv_alloc0(sizeof(concept_grammar_check)));
    if (check == nullptr)
        return nullptr;
    check->entries = entries;
    check->tags = tags;
    check->concepts = concepts;
    check->intermediates = init_d_strings(100);
    check->defined = init_hash_string(kDefinedBuckets, 0);
    check->message = init_d_string(100);
    if (check->intermediates == nullptr || check->defined == nullptr || check->message == nullptr) {
        free_concept_grammar_check(check);
        return nullptr;
    }
    return check;
}

void clear_concept_grammar_check(concept_grammar_check *check)
{
    if (check == nullptr)
        return;
    if (check->intermediates != nullptr)
        clear_d_strings(check->intermediates);
    // Must be reset together with the list: check_intermediate_names_o reads as many names as this
    // says.
    check->nb_intermediates = 0;
    if (check->defined != nullptr)
        clear_hash_string(check->defined);
    check->colon_seen = 0;
    check->underscore_seen = 0;
    check->nb_messages = 0;
    if (check->message != nullptr)
        clear_d_string(check->message);
}

void free_concept_grammar_check(concept_grammar_check *check)
{
    if (check == nullptr)
        return;
    rm_d_strings(check->intermediates, 0);
    free_hash_string(check->defined);
    free_d_string(check->message);
    qv_free(check);
}

tlex *build_tlex_grammar(treg_engine *engine)
{
    return string_to_tlex_obj(kLexerText, engine);
}

ty *build_ty_grammar(treg_engine *engine)
{
    ty *grammar = lang_compile_grammar(kGrammarText, build_tlex_grammar(engine), engine);
    if (grammar == nullptr)
        return nullptr;
    // The binding reports nothing back, so the result is checked on the grammar's own tables next.
    set_ty_grammar_callbacks(grammar);
    // A checker without its actions would pass every grammar: refused.
    if (!all_bound_concept_grammar_check(grammar)) {
        rm_ty(grammar, 0);
        return nullptr;
    }
    return grammar;
}

void set_ty_grammar_callbacks(ty *grammar)
{
    lang_bind_actions(grammar, kActions, std::size(kActions), nullptr);
}

int parse_concept_grammar(concept_grammar_check *check, const char *text, ty *grammar, ty_engine *engine)
{
    if (check == nullptr || text == nullptr || grammar == nullptr || engine == nullptr)
        return 0;
    // Clearing comes before sizing, since a table that is kept must not hold names from the
    // previous grammar.
    clear_concept_grammar_check(check);
    const size_t length = strlen(text);
    if (!size_defined_concept_grammar_check(check, text, length))
        return 0;   // memory error already raised
    // "\r" ends a line for the lexer too, so such a text needs no copy. The length test comes
    // first because an empty text has no last character.
    if (length == 0 || text[length - 1] == '\n' || text[length - 1] == '\r')
        return parse_str_ty(check, text, grammar, engine);
    // The lexer knows a final "$" only by the line end after it.
    std::string ended(text, length);
    // In "*a = b $" the final "$" would otherwise match the plain word pattern and pass as an RHS.
    // With the line end it becomes END_DOLLAR and is reported.
    ended += '\n';
    return parse_str_ty(check, ended.c_str(), grammar, engine);
}

void *set_type_bang_o(void *, void **)
{
    return kind_value(CONCEPT_GRAMMAR_BANG);
}

void *set_type_star_o(void *, void **)
{
    return kind_value(CONCEPT_GRAMMAR_STAR);
}

void *set_type_under_o(void *user, void **)
{
    // The flag records that the modifier was read, even when a blank follows and no name is looked
    // up. Without a user object the kind is still answered.
    if (user != nullptr)
        static_cast<concept_grammar_check *>(user)->underscore_seen = 1;
    return kind_value(CONCEPT_GRAMMAR_UNDER);
}

void *set_type_colon_o(void *user, void **)
{
    if (user != nullptr)
        static_cast<concept_grammar_check *>(user)->colon_seen = 1;
    return kind_value(CONCEPT_GRAMMAR_COLON);
}

void *set_type_dollar_o(void *, void **)
{
    return kind_value(CONCEPT_GRAMMAR_DOLLAR);
}

void *check_rhs_type_o(void *user, void **values)
{
    // Values follow the rule's right-hand side from 0: the kind set by the type action, then the
    // word's token.
    const char *name = token_text(values[1]);
    if (user != nullptr && name != nullptr)
        check_reference_concept_grammar_check(static_cast<concept_grammar_check *>(user),
                                              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(values[0])), name);
    return nullptr;
}

void *check_rhs_space_type_o(void *user, void **values)
{
    // The braces are tokens as well, so the text is third. For "_{ice cream}" the name looked up
    // is "ice cream", its blank kept.
    const char *name = token_text(values[2]);
    if (user != nullptr && name != nullptr)
        check_reference_concept_grammar_check(static_cast<concept_grammar_check *>(user),
                                              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(values[0])), name);
    return nullptr;
}

void *report_dollar_o(void *user, void **)
{
    if (user != nullptr)
        add_message_concept_grammar_check(static_cast<concept_grammar_check *>(user), kDollarMessage);
    return nullptr;
}

void *set_lhs_type_o(void *user, void **values)
{
    const char *name = token_text(values[1]);
    if (user == nullptr || name == nullptr)
        return nullptr;
    auto *check = static_cast<concept_grammar_check *>(user);
    // Only a failed add matters: a name defined by two statements draws no message. The info 1 is
    // what is_defined_concept_grammar_check looks for.
    if (check->defined != nullptr && add_elt_hash_string(check->defined, name, 1) == HASH_STRING_ADD_FAILED)
        set_parse_error_from_callback(kMessageMemory);
    return nullptr;
}

void *check_intermediate_names_o(void *user, void **)
{
    if (user == nullptr)
        return nullptr;
    auto *check = static_cast<concept_grammar_check *>(user);
    // By now the left-hand names of the whole text are in the table, so the order of the
    // statements does not matter. Messages come in the order of the references.
    for (uint32_t i = 0; i < check->nb_intermediates; i++) {
        const char *name = get_at_d_strings(nullptr, check->intermediates, i);
        if (!is_defined_concept_grammar_check(check, name))
            add_message_concept_grammar_check(check, std::string("Intermediate concept ") + name +
                                                         " not defined in grammar.");
    }
    return nullptr;
}

void *check_root_name_o(void *user, void **values)
{
    const char *name = token_text(values[1]);
    if (user == nullptr || name == nullptr)
        return nullptr;
    auto *check = static_cast<concept_grammar_check *>(user);
    // This is the outermost rule, so a message about the root comes after those about elements and
    // intermediate concepts. The root counts as defined when some statement has its name on the
    // left.
    if (!is_defined_concept_grammar_check(check, name))
        add_message_concept_grammar_check(check, std::string("Root ") + name + " not defined in grammar.");
    return nullptr;
}
