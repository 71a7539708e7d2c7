// The language regular expressions are written in: its lexer, grammar and actions.
#include "qvltk/treg_lang.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "qvfs/repr/at_l13.h"
#include "qvfs/core/props.h"
#include "qvltk/tlex.h"
#include "qvltk/tlex_builder.h"
#include "qvltk/treg_tree.h"
#include "qvltk/ty.h"
#include "qvltk/ty_lri_builder.h"
#include "qvstd/d_strings.h"
#include "qvstd/qv_defs.h"

namespace {

// ---- The lexer -------------------------------------------------------------------------

struct token_code {
    const char *name;
    int32_t code;
};

const token_code kTokens[] = {
    {"__text", TREG_TOK_TEXT}, {"__ignore", TREG_TOK_IGNORE}, {"STAR", TREG_TOK_STAR},
    {"PLUS", TREG_TOK_PLUS}, {"OS", TREG_TOK_OS}, {"OSNOT", TREG_TOK_OSNOT},
    {"OPIGNORE", TREG_TOK_OPIGNORE}, {"OP", TREG_TOK_OP}, {"CP", TREG_TOK_CP},
    {"OR", TREG_TOK_OR}, {"SPECIAL_CHAR", TREG_TOK_SPECIAL_CHAR}, {"QMARK", TREG_TOK_QMARK},
    {"OB", TREG_TOK_OB}, {"CB", TREG_TOK_CB}, {"MIN_NUM", TREG_TOK_MIN_NUM},
    {"MAX_NUM", TREG_TOK_MAX_NUM}, {"FILENAME", TREG_TOK_FILENAME}, {"NAME", TREG_TOK_NAME},
    {"COMMA", TREG_TOK_COMMA}, {"HEX", TREG_TOK_HEX}, {"OCTAL_0", TREG_TOK_OCTAL_0},
    {"OCTAL_1", TREG_TOK_OCTAL_1}, {"START_ANCHOR", TREG_TOK_START_ANCHOR},
    {"END_ANCHOR", TREG_TOK_END_ANCHOR}, {"CS", TREG_TOK_CS},
};

struct literal_rule {
    uint32_t state;
    const char *text;
    uint32_t next;
    const char *token;
    // Text handed on in place of the matched bytes: after a backslash the match is just "d", and
    // the output restores "\d". Null leaves the match to be used.
    const char *output;
};

// State 0 reads plain expression text, 1 follows a backslash, 2 is a class body, 3 to 6 are the
// parts of a repetition, 7 and 8 a file name, 9 to 11 the digits of a hex or octal escape.
// "a{2,5}" runs __text, OB to state 3, MIN_NUM to 4, COMMA to 5, MAX_NUM to 6, and CB back to 0.
// The operators are tokens of state 0 only, so "*" in a class is a plain byte.
const literal_rule kLiterals[] = {
    {0, "\\", 1, "__ignore", nullptr}, {0, "^", 0, "START_ANCHOR", nullptr},
    {0, "$", 0, "END_ANCHOR", nullptr}, {0, "*", 0, "STAR", nullptr},
    {0, "+", 0, "PLUS", nullptr}, {0, "?", 0, "QMARK", nullptr},
    {0, "(", 0, "OP", nullptr}, {0, "(?:", 0, "OPIGNORE", nullptr},
    {0, ")", 0, "CP", nullptr}, {0, "|", 0, "OR", nullptr},
    {0, "(?$", 7, "FILENAME", nullptr}, {0, "[", 2, "OS", nullptr},
    {0, "[^", 2, "OSNOT", nullptr}, {0, "{", 3, "OB", nullptr},
    {0, ".", 0, "SPECIAL_CHAR", nullptr},
    {1, "a", 0, "SPECIAL_CHAR", "\\a"}, {1, "n", 0, "SPECIAL_CHAR", "\\n"},
    {1, "r", 0, "SPECIAL_CHAR", "\\r"}, {1, "t", 0, "SPECIAL_CHAR", "\\t"},
    {1, "f", 0, "SPECIAL_CHAR", "\\f"}, {1, "e", 0, "SPECIAL_CHAR", "\\e"},
    {1, "d", 0, "SPECIAL_CHAR", "\\d"}, {1, "D", 0, "SPECIAL_CHAR", "\\D"},
    {1, "w", 0, "SPECIAL_CHAR", "\\w"}, {1, "W", 0, "SPECIAL_CHAR", "\\W"},
    {1, "s", 0, "SPECIAL_CHAR", "\\s"}, {1, "S", 0, "SPECIAL_CHAR", "\\S"},
    {1, "x", 9, "__ignore", nullptr}, {1, "0", 10, "__ignore", nullptr},
    {1, "1", 11, "__ignore", nullptr},
    {2, "]", 0, "CS", nullptr},
    {4, ",", 5, "COMMA", nullptr}, {4, "}", 0, "CB", nullptr},
    {5, "}", 0, "CB", nullptr}, {6, "}", 0, "CB", nullptr},
    {8, ")", 0, "CP", nullptr},
};
// One more than the highest state number in kLiterals and kRuns, 11; a rule for a new state needs
// this raised.
constexpr uint32_t kLexerStates = 12;

bool is_hex(int b) { return (b >= '0' && b <= '9') || (b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F'); }
bool is_digit(int b) { return b >= '0' && b <= '9'; }

// A hand-made rule of a lexer state where a loop or a bounded run is needed: from the
// start, first bytes lead to a final state; with loop, follow bytes keep it there; with
// two, one more byte ends in a second final state. escape: a backslash may take any byte
// from 1 to 255 but 16 inside the run.
struct run_rule {
    uint32_t state;
    bool (*first)(int);
    bool loop;
    bool two;
    bool escape;
    uint32_t next;
    const char *token;
};

// "]" is left to the literal rule that closes the class, and the backslash to the escape path of
// add_run, so a class body holds "]" only as "\]".
bool class_body_byte(int b) { return b != ']' && b != '\\' && b != 0 && (b < 16 || b > 20); }
bool name_byte(int b) { return b >= 1 && b <= 252 && b != ')'; }

// Each run needs at least one byte: "{,5}" finds no rule in state 3. The class run returns to
// state 2, where "]" closes it; hex and octal escapes take one or two digits after their prefix
// and go back to state 0.
const run_rule kRuns[] = {
    {2, class_body_byte, true, false, true, 2, "__text"},
    {3, is_digit, true, false, false, 4, "MIN_NUM"},
    {5, is_digit, true, false, false, 6, "MAX_NUM"},
    {7, name_byte, true, false, false, 8, "NAME"},
    {9, is_hex, false, true, false, 0, "HEX"},
    {10, is_digit, false, true, false, 0, "OCTAL_0"},
    {11, is_digit, false, true, false, 0, "OCTAL_1"},
};

// Draws the run straight into the automaton of the lexer state. Paths start at its state 0; for
// HEX they lead to final_state on one digit and on to second on another, and second has no way
// out, so a third digit is not part of the token.
bool add_run(tlex_builder *b, const run_rule &r)
{
    at_l13 *a = get_automaton_tlex_builder(b, r.state);
    const uint32_t letter = get_token_type_tlex_builder(b, r.token);
    const uint32_t type = letter == QV_NONE ? QV_NONE : get_state_type_tlex_builder(b, r.next, letter, nullptr);
    if (a == nullptr || type == QV_NONE)
        return false;
    const uint32_t final_state = add_state_atl13(a) - 1;
    set_type_at_l13(a, final_state, type);
    uint32_t second = QV_NONE, escaped = QV_NONE;
    if (r.two) {
        second = add_state_atl13(a) - 1;
        set_type_at_l13(a, second, type);
    }
    // Gets no type, so it accepts nothing: a body cannot end right after a backslash, and "[a\]]"
    // is read as the body "a\]" and its closing bracket.
    if (r.escape)
        escaped = add_state_atl13(a) - 1;
    for (int c = 1; c < 256; c++) {
        if (!r.first(c))
            continue;
        add_tr_atl13_ordered(a, 0, static_cast<uint32_t>(c), final_state);
        if (r.loop)
            add_tr_atl13_ordered(a, final_state, static_cast<uint32_t>(c), final_state);
        if (r.two)
            add_tr_atl13_ordered(a, final_state, static_cast<uint32_t>(c), second);
    }
    if (r.escape) {
        add_tr_atl13_ordered(a, 0, '\\', escaped);
        add_tr_atl13_ordered(a, final_state, '\\', escaped);
        for (uint32_t c = 1; c < 256; c++)
            if (c != 16)
                add_tr_atl13_ordered(a, escaped, c, final_state);
    }
    // A looping run brings a cycle, and several bytes now share one target, so neither property
    // may be claimed any longer.
    a->props->tree = 0;
    a->props->acyclic = 0;
    return true;
}

bool add_lexer_rules(tlex_builder *b)
{
    for (uint32_t s = 0; s < kLexerStates; s++)
        if (!set_state_tlex_builder(b, s, 0))
            return false;
    for (const token_code &t : kTokens)
        if (!set_symbol_id_tlex_builder(b, t.name, t.code))
            return false;
    for (const literal_rule &r : kLiterals)
        if (!add_str_tlex_builder(b, r.state, r.text, r.next, r.token, r.output))
            return false;
    // Takes one byte per token, so "ab" reaches the grammar as two __text tokens and becomes a
    // concatenation. "]" and "}" are excluded here without having a literal rule in state 0, so
    // outside a class or count they have to be written "\]" and "\}".
    unsigned char work[256];
    if (!add_regset_tlex_builder(b, 0, "[^*+?(){}|\\[\\].\\\\^$]", 0, "__text", work))
        return false;
    // After a backslash every other byte stands for itself.
    const std::string special = "anrtfedDwWsSx01";
    for (int c = 1; c < 256; c++) {
        // The listed bytes already have a rule of state 1 in kLiterals; the two lists have to
        // change together, or a byte gets two meanings after a backslash.
        if (special.find(static_cast<char>(c)) != std::string::npos || (c >= 16 && c <= 20))
            continue;
        // The backslash was its own __ignore token, so the match is the bare byte: "\*" gives the
        // text "*".
        const char text[2] = {static_cast<char>(c), '\0'};
        if (!add_str_tlex_builder(b, 1, text, 0, "__text", nullptr))
            return false;
    }
    for (const run_rule &r : kRuns)
        if (!add_run(b, r))
            return false;
    return true;
}

// ---- The grammar -----------------------------------------------------------------------

struct grammar_rule {
    const char *head;
    // The longest right side, the two-number count, has six symbols, which leaves the seventh
    // entry for the null. A symbol's position here is its index in values when the action runs.
    const char *symbols[7];   // null-terminated
    const char *action;
    ty_action function;
};

// Precedence is built into the levels: repetitions apply to a label_or_par, concatenations join
// those, and alternatives join concatenations, so "a|bc*" is a, or b followed by c*. Both lists
// recurse on the right: "abc" becomes a with (b with c). "a**", "()" and "a|" fit no rule. Anchors
// stand only at the ends of the whole expression, so in "^a|b" the anchor covers both
// alternatives. Rules without an action rely on the parser passing their only symbol's value up.
const grammar_rule kRules[] = {
    {"corva_regex", {"regex"}, nullptr, nullptr},
    {"corva_regex", {"START_ANCHOR", "regex"}, "add_start_anchor_o", add_start_anchor_o},
    {"corva_regex", {"START_ANCHOR", "regex", "END_ANCHOR"}, "add_both_anchors_o", add_both_anchors_o},
    {"corva_regex", {"regex", "END_ANCHOR"}, "add_end_anchor_o", add_end_anchor_o},
    {"regex", {"star_or_plus"}, nullptr, nullptr},
    {"regex", {"label_or_par"}, nullptr, nullptr},
    {"regex", {"cat_regex"}, nullptr, nullptr},
    {"regex", {"or_regex"}, nullptr, nullptr},
    {"star_or_plus", {"star"}, nullptr, nullptr},
    {"star_or_plus", {"plus"}, nullptr, nullptr},
    {"star_or_plus", {"qmark"}, nullptr, nullptr},
    {"star_or_plus", {"number"}, nullptr, nullptr},
    {"star", {"label_or_par", "STAR"}, "join_1_treg_tree_o", join_1_treg_tree_o},
    {"plus", {"label_or_par", "PLUS"}, "join_1_treg_tree_o", join_1_treg_tree_o},
    {"qmark", {"label_or_par", "QMARK"}, "join_1_treg_tree_o", join_1_treg_tree_o},
    {"number", {"label_or_par", "OB", "MIN_NUM", "COMMA", "MAX_NUM", "CB"}, "join_num_treg_tree_o",
     join_num_treg_tree_o},
    {"number", {"label_or_par", "OB", "MIN_NUM", "COMMA", "CB"}, "join_num_min_treg_tree_o",
     join_num_min_treg_tree_o},
    {"number", {"label_or_par", "OB", "MIN_NUM", "CB"}, "join_num_exact_treg_tree_o", join_num_exact_treg_tree_o},
    {"label_or_par", {"__text"}, "create_single_treg_tree_o", create_single_treg_tree_o},
    {"label_or_par", {"regset"}, nullptr, nullptr},
    {"label_or_par", {"not_regset"}, nullptr, nullptr},
    {"label_or_par", {"par_ignore"}, nullptr, nullptr},
    {"label_or_par", {"SPECIAL_CHAR"}, "create_single_treg_tree_o", create_single_treg_tree_o},
    {"label_or_par", {"HEX"}, "create_single_treg_tree_o", create_single_treg_tree_o},
    {"label_or_par", {"OCTAL_0"}, "create_single_treg_tree_o", create_single_treg_tree_o},
    {"label_or_par", {"OCTAL_1"}, "create_single_treg_tree_o", create_single_treg_tree_o},
    {"label_or_par", {"filename"}, nullptr, nullptr},
    {"regset", {"OS", "__text", "CS"}, "create_regset_treg_tree_o", create_regset_treg_tree_o},
    {"not_regset", {"OSNOT", "__text", "CS"}, "create_notregset_treg_tree_o", create_notregset_treg_tree_o},
    {"par_ignore", {"OPIGNORE", "regex", "CP"}, "identity_on_arg_1_treg_tree_o", identity_on_arg_1_treg_tree_o},
    {"filename", {"FILENAME", "NAME", "CP"}, "add_filename_treg_tree_o", add_filename_treg_tree_o},
    {"cat_regex", {"cat_arg", "cat_arg"}, "create_cat_treg_tree_o", create_cat_treg_tree_o},
    {"cat_regex", {"cat_arg", "cat_regex"}, "create_cat_treg_tree_o", create_cat_treg_tree_o},
    {"or_regex", {"or_arg", "OR", "or_arg"}, "make_or_treg_tree_o", make_or_treg_tree_o},
    {"or_regex", {"or_arg", "OR", "or_regex"}, "make_or_treg_tree_o", make_or_treg_tree_o},
    {"cat_arg", {"label_or_par"}, nullptr, nullptr},
    {"cat_arg", {"star_or_plus"}, nullptr, nullptr},
    {"or_arg", {"label_or_par"}, nullptr, nullptr},
    {"or_arg", {"star_or_plus"}, nullptr, nullptr},
    {"or_arg", {"cat_regex"}, nullptr, nullptr},
    {"backref_regex", {"OP", "regex", "CP"}, "create_backref_cat_treg_tree_o", create_backref_cat_treg_tree_o},
    {"label_or_par", {"backref_regex"}, nullptr, nullptr},
};

// ---- Actions ---------------------------------------------------------------------------

void *as_value(uint32_t id) { return id == QV_NONE ? nullptr : reinterpret_cast<void *>(uintptr_t{id} + 1); }
// Node ids travel through the parser as pointers holding id + 1, so node 0 arrives as 1 and stays
// distinct from null, which means no node. Such values are numbers and must not be dereferenced or
// released.
uint32_t as_node(void *value)
{
    return value == nullptr ? QV_NONE : static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value) - 1);
}
// Valid only at positions where the rule has a token; at a nonterminal's position the value is an
// encoded node id.
tlex_token *as_token(void *value) { return static_cast<tlex_token *>(value); }
const char *match_of(void *value) { return get_match_string_tlex_token(as_token(value)); }

// A failed step stops the parse: a null result would hand the head a token instead.
void *checked(uint32_t id)
{
    if (id == QV_NONE)
        set_parse_error_from_callback("The regular-expression tree could not be built\n");
    return as_value(id);
}

uint32_t single_byte(treg_tree *t, unsigned long byte)
{
    // The byte 0 ends texts: it is the empty literal.
    const char c = static_cast<char>(byte);
    return create_single_treg_tree(t, TREG_TEXT, &c, byte == 0 ? 0 : 1, "text");
}

uint32_t single_from_token(treg_tree *t, const tlex_token *token)
{
    const char *match = get_match_string_tlex_token(token);
    switch (token->code) {
    // The "\x" was consumed by earlier tokens, so the match is digits alone: "\x41" arrives as
    // "41" and gives 65.
    case TREG_TOK_HEX: return single_byte(t, strtoul(match, nullptr, 16) & 0xFF);
    case TREG_TOK_OCTAL_0:
    case TREG_TOK_OCTAL_1: {
        // The first digit chose the lexer state and is not in the match, so it is put back from
        // the token code: "\101" arrives as OCTAL_1 with "01", is read as "101" and gives 65.
        const std::string digits = (token->code == TREG_TOK_OCTAL_0 ? "0" : "1") + std::string(match);
        return single_byte(t, strtoul(digits.c_str(), nullptr, 8) & 0xFF);
    }
    case TREG_TOK_OP: return single_byte(t, TREG_OPEN_GROUP);
    case TREG_TOK_CP: return single_byte(t, TREG_CLOSE_GROUP);
    default: {
        const char *output = get_output_string_tlex_token(token);
        // "\d" keeps, through its output, the two-byte spelling that set_tab_special_treg reads,
        // while "." and plain text have no output and use the match. The token code doubles as the
        // node's kind.
        const std::string text = output != nullptr && output[0] != '\0' ? output : match;
        return create_single_treg_tree(t, token->code, text.data(), text.size(), "text");
    }
    }
}

// Bounds pass on as texts, unconverted: "a{2,5}" gives "2" and "5", "a{3}" gives "3" twice, and
// "a{2,}" gives "2" and the word "infinity".
uint32_t count_node(treg_tree *t, void **values, const char *max)
{
    return join_num_treg_tree(t, as_node(values[0]), match_of(values[2]), max);
}

} // namespace

// Like the other actions it answers null when there is no tree as user, without raising a parse
// error; a step that fails on a real tree goes through checked, which does raise one.
void *create_single_treg_tree_o(void *user, void **values)
{
    return user == nullptr ? nullptr : checked(single_from_token(static_cast<treg_tree *>(user), as_token(values[0])));
}

void *create_regset_treg_tree_o(void *user, void **values)
{
    if (user == nullptr)
        return nullptr;
    // The brackets are separate tokens, so "[a-z]" stores "a-z". strlen is enough because the
    // class run does not accept byte 0.
    const char *body = match_of(values[1]);
    return checked(create_single_treg_tree(static_cast<treg_tree *>(user), TREG_REGSET, body, strlen(body), "regset"));
}

void *create_notregset_treg_tree_o(void *user, void **values)
{
    if (user == nullptr)
        return nullptr;
    // The body holds no "^"; the node kind alone records the negation.
    const char *body = match_of(values[1]);
    return checked(
        create_single_treg_tree(static_cast<treg_tree *>(user), TREG_NOTREGSET, body, strlen(body), "notregset"));
}

void *join_1_treg_tree_o(void *user, void **values)
{
    if (user == nullptr)
        return nullptr;
    // STAR, PLUS and QMARK share this action; the code of the operator token tells them apart.
    return checked(join_1_treg_tree(static_cast<treg_tree *>(user), as_token(values[1])->code, as_node(values[0])));
}

void *join_num_treg_tree_o(void *user, void **values)
{
    return user == nullptr ? nullptr : checked(count_node(static_cast<treg_tree *>(user), values, match_of(values[4])));
}

void *join_num_min_treg_tree_o(void *user, void **values)
{
    return user == nullptr ? nullptr : checked(count_node(static_cast<treg_tree *>(user), values, "infinity"));
}

void *join_num_exact_treg_tree_o(void *user, void **values)
{
    return user == nullptr ? nullptr : checked(count_node(static_cast<treg_tree *>(user), values, match_of(values[2])));
}

void *create_cat_treg_tree_o(void *user, void **values)
{
    if (user == nullptr)
        return nullptr;
    return checked(create_cat_treg_tree(static_cast<treg_tree *>(user), as_node(values[0]), as_node(values[1])));
}

void *make_or_treg_tree_o(void *user, void **values)
{
    if (user == nullptr)
        return nullptr;
    // values[1] is the "|" token, so the right operand sits at 2.
    return checked(make_or_treg_tree(static_cast<treg_tree *>(user), as_node(values[0]), as_node(values[2])));
}

void *create_backref_cat_treg_tree_o(void *user, void **values)
{
    if (user == nullptr)
        return nullptr;
    auto *t = static_cast<treg_tree *>(user);
    // The marks join the sequence as leaves: "(ab)" becomes ((open (a b)) close). The group is one
    // label_or_par, so "(ab)*" repeats the marks with the text.
    const uint32_t open = single_from_token(t, as_token(values[0]));
    const uint32_t inner = create_cat_treg_tree(t, open, as_node(values[1]));
    return checked(create_cat_treg_tree(t, inner, single_from_token(t, as_token(values[2]))));
}

// "(?:a)" adds no node: the inner value, already encoded, passes through unchanged, and the
// brackets only affect grouping.
void *identity_on_arg_1_treg_tree_o(void *user, void **values) { return user == nullptr ? nullptr : values[1]; }

void *add_filename_treg_tree_o(void *user, void **values)
{
    if (user == nullptr)
        return nullptr;
    const char *name = match_of(values[1]);
    return checked(create_single_treg_tree(static_cast<treg_tree *>(user), TREG_FILE, name, strlen(name), "text"));
}

void *add_start_anchor_o(void *user, void **values)
{
    if (user == nullptr)
        return nullptr;
    // An anchor is a flag of the whole tree, not a node, so the expression's own value goes up
    // unchanged as the root.
    set_start_anchor_treg_tree(static_cast<treg_tree *>(user), 1);
    return values[1];
}

void *add_end_anchor_o(void *user, void **values)
{
    if (user == nullptr)
        return nullptr;
    set_end_anchor_treg_tree(static_cast<treg_tree *>(user), 1);
    return values[0];
}

void *add_both_anchors_o(void *user, void **values)
{
    if (user == nullptr)
        return nullptr;
    set_start_anchor_treg_tree(static_cast<treg_tree *>(user), 1);
    set_end_anchor_treg_tree(static_cast<treg_tree *>(user), 1);
    return values[1];
}

void *close_tree_treg_tree_o(void *user, void **values)
{
    if (user == nullptr)
        return nullptr;
    // Runs when the root rule is accepted, with the root's node in values[0]; a missing node
    // decodes to QV_NONE. The tree holds the result, so the null answer says nothing about
    // success, and a failure shows only as the parse error.
    if (!close_tree_treg_tree(static_cast<treg_tree *>(user), as_node(values[0])))
        set_parse_error_from_callback("The regular-expression tree could not be built\n");
    return nullptr;
}

tlex *build_tlex_regex()
{
    tlex_builder *b = init_tlex_builder();
    if (b == nullptr)
        return nullptr;
    tlex *t = add_lexer_rules(b) ? compile_tlex_tlex_builder(b) : nullptr;
    rm_tlex_builder(b, 0);
    return t;
}

// The caller keeps its own use of lexer, as build_tyacc_regex shows by releasing it afterwards on
// success and failure alike.
ty *build_tyacc_regex_with_tlex(tlex *lexer)
{
    if (lexer == nullptr)
        return nullptr;
    ty_lri_builder *b = init_ty_lri_builder();
    if (b == nullptr)
        return nullptr;
    bool ok = set_tlex_ty_lri_builder(b, lexer) && set_root_ty_lri_builder(b, "corva_regex");
    for (const grammar_rule &r : kRules) {
        if (!ok)
            break;
        const uint32_t n = add_rule_to_ty_builder(b, r.head, r.symbols, r.action);
        ok = n != QV_NONE && (r.function == nullptr || set_callback_ty_lri_builder(b, n, r.function, r.action, "A=f(B)"));
    }
    // Until build_from_num_rules_ty_lri takes it, the builder belongs to this function and has to
    // be released here; after that call it may not be touched.
    if (!ok) {
        rm_ty_lri_builder(b, 0);
        return nullptr;
    }
    set_accept_callback_ty_lri_builder(b, close_tree_treg_tree_o);
    ty_lri *tables = build_from_num_rules_ty_lri(b);   // releases the builder
    ty *g = tables == nullptr ? nullptr : init_ty();
    // Reached either without tables or with tables that no grammar could take over; in the second
    // case they would leak without the release.
    if (g == nullptr) {
        rm_ty_lri(tables, 0);
        return nullptr;
    }
    g->tables = tables;
    return g;
}

ty *build_tyacc_regex()
{
    tlex *lexer = build_tlex_regex();
    if (lexer == nullptr)
        return nullptr;
    ty *g = build_tyacc_regex_with_tlex(lexer);
    rm_tlex(lexer, 0);   // the tables hold their own use
    return g;
}

void set_ty_regex_callbacks(ty *grammar)
{
    if (grammar == nullptr || grammar->tables == nullptr)
        return;
    // These names must match the action column of kRules letter for letter, since binding goes by
    // name; a new action needs a row in both.
    const std::pair<const char *, ty_action> actions[] = {
        {"create_single_treg_tree_o", create_single_treg_tree_o},
        {"create_regset_treg_tree_o", create_regset_treg_tree_o},
        {"create_notregset_treg_tree_o", create_notregset_treg_tree_o},
        {"join_1_treg_tree_o", join_1_treg_tree_o},
        {"join_num_treg_tree_o", join_num_treg_tree_o},
        {"join_num_min_treg_tree_o", join_num_min_treg_tree_o},
        {"join_num_exact_treg_tree_o", join_num_exact_treg_tree_o},
        {"create_cat_treg_tree_o", create_cat_treg_tree_o},
        {"make_or_treg_tree_o", make_or_treg_tree_o},
        {"create_backref_cat_treg_tree_o", create_backref_cat_treg_tree_o},
        {"identity_on_arg_1_treg_tree_o", identity_on_arg_1_treg_tree_o},
        {"add_filename_treg_tree_o", add_filename_treg_tree_o},
        {"add_start_anchor_o", add_start_anchor_o},
        {"add_end_anchor_o", add_end_anchor_o},
        {"add_both_anchors_o", add_both_anchors_o},
    };
    constexpr uint32_t n = sizeof actions / sizeof actions[0];
    d_strings *names = init_d_strings(n);
    if (names == nullptr)
        return;
    ty_action functions[n];
    for (uint32_t k = 0; k < n; k++)
        bb_loc_clbk(names, functions, k, actions[k].first, actions[k].second);
    bind_callbacks_ty(grammar, n, names, functions);
    // The accept action belongs to no rule and has no name in the list, so it is set apart.
    set_accept_callback_ty(grammar, close_tree_treg_tree_o);
    rm_d_strings(names, 0);
}
