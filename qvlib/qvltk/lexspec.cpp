// lexspec: the lexer-specification language, its lexer and grammar built in code, and the
// compiler of specifications into lexers. See lexspec.h.
#include "qvltk/lexspec.h"

#include <cstdlib>
#include <cstring>

#include "qvltk/lang_support.h"
#include "qvltk/parse_repository.h"
#include "qvltk/tlex.h"
#include "qvltk/tlex_builder.h"
#include "qvltk/treg.h"
#include "qvltk/ty.h"
#include "qvfs/core/fso.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/hash_string.h"

namespace {

// Token codes of the language's lexer, which the actions check.
constexpr int32_t kStartStateCode = 3;
constexpr int32_t kEndStateCode = 4;

// A state number past this is a typing slip or hostile input, not a lexer: every state up
// to it would be created.
constexpr uint32_t kMaxLexerState = 65535;

const char kSeparators[4][5] = {",", " ,", ", ", " , "};

// Rules of the language's lexer, one row each: state, text, is it an expression, token,
// next state. The four spellings of a comma are expanded where the row's text holds "%s".
struct SpecRule {
    uint32_t state;
    const char *text;
    bool expression;
    const char *token;
    uint32_t next;
};

const SpecRule kSpecRules[] = {
    {0, "[", false, "__ignore", 1},
    {0, "[^[]+", true, "__ignore", 0},
    {1, "[0-9]+", true, "START_STATE", 2},
    {2, "%s", false, "__ignore", 3},
    {3, "\"", false, "__ignore", 4},
    {3, "/", false, "__ignore", 5},
    {4, "(?:\\\\\"|[^\"])+", true, "TEXT_MATCH", 6},
    {5, "(?:\\\\.|[^/])+", true, "REGEX", 7},
    {6, "\"%s\"", false, "__ignore", 8},
    {7, "/%s\"", false, "__ignore", 8},
    {8, "[^\"]+", true, "TOKEN_TYPE", 9},
    {9, "\"%s", false, "__ignore", 10},
    {10, "[0-9]+", true, "END_STATE", 11},
    {11, "]", false, "__ignore", 0},
};
constexpr uint32_t kSpecStates = 12;

struct TokenCode {
    const char *name;
    int32_t code;
};
const TokenCode kSpecCodes[] = {
    {"__ignore", 2}, {"__text", 1}, {"START_STATE", 3}, {"END_STATE", 4},
    {"REGEX", 5},    {"TEXT_MATCH", 6}, {"TOKEN_TYPE", 7},
};

// Decimal value of a state token; false when it is not one or past the limit.
bool state_number(const char *text, uint32_t *value)
{
    if (text == nullptr || *text < '0' || *text > '9')
        return false;
    uint64_t n = 0;
    for (const char *p = text; *p != '\0'; p++) {
        if (*p < '0' || *p > '9')
            return false;
        n = n * 10 + static_cast<uint64_t>(*p - '0');
        if (n > kMaxLexerState)
            return false;
    }
    *value = static_cast<uint32_t>(n);
    return true;
}

// A literal's escapes: \\ and \" stand for the second byte; any other escape keeps both
// bytes; a backslash at the very end is dropped.
void unescape_literal(d_string *out, const char *text)
{
    clear_d_string(out);
    for (const char *p = text; *p != '\0'; p++) {
        if (*p != '\\') {
            d_string_add_char(out, *p);
            continue;
        }
        if (p[1] == '\0')
            break;
        if (p[1] != '\\' && p[1] != '"')
            d_string_add_char(out, '\\');
        d_string_add_char(out, p[1]);
        p++;
    }
}

// One item, handled when it is reduced (in text order).
void *add_tlex_builder_rule(void *user, void **values, bool expression)
{
    auto *lex_builder = static_cast<tlex_tlex_builder *>(user);
    if (lex_builder == nullptr)
        return nullptr;
    tlex_token *start = static_cast<tlex_token *>(values[0]);
    tlex_token *match = static_cast<tlex_token *>(values[1]);
    tlex_token *name = static_cast<tlex_token *>(values[2]);
    tlex_token *end = static_cast<tlex_token *>(values[3]);
    if (start->code != kStartStateCode || end->code != kEndStateCode)
        return nullptr;
    uint32_t from = 0;
    uint32_t to = 0;
    if (!state_number(get_match_string_tlex_token(start), &from) ||
        !state_number(get_match_string_tlex_token(end), &to)) {
        set_parse_error_from_callback("Lexer state number out of range\n");
        return nullptr;
    }
    uint32_t top = from > to ? from : to;
    for (uint32_t s = lex_builder->builder->nb_states; s <= top; s++)
        if (set_state_tlex_builder(lex_builder->builder, s, 0) == 0) {
            set_parse_error_from_callback("Unable to create a lexer state\n");
            return nullptr;
        }
    const char *token_name = get_match_string_tlex_token(name);
    if (get_info_hash_string(token_name, lex_builder->names) == QV_NONE) {
        add_elt_hash_string(lex_builder->names, token_name, lex_builder->next_code);
        set_symbol_id_tlex_builder(lex_builder->builder, token_name, lex_builder->next_code);
        lex_builder->next_code++;
    }
    const char *text = get_match_string_tlex_token(match);
    int added = 0;
    if (expression) {
        added = add_regex_tlex_builder(lex_builder->builder, from, text, to, token_name, nullptr, lex_builder->engine);
    } else {
        d_string *literal = init_d_string(100);
        if (literal == nullptr)
            return nullptr;
        unescape_literal(literal, text);
        added = add_str_tlex_builder(lex_builder->builder, from, get_buff_d_string(literal), to, token_name, nullptr);
        free_d_string(literal);
    }
    // A rule that did not go in would leave a lexer that silently misses it.
    if (added == 0)
        lang_stop_parse("Lexer rule refused: %s\n", text);
    return nullptr;
}

void *add_tlex_regex_builder_rule_o(void *user, void **values)
{
    return add_tlex_builder_rule(user, values, true);
}

void *add_tlex_text_builder_rule_o(void *user, void **values)
{
    return add_tlex_builder_rule(user, values, false);
}

// Where the lexer goes from state s on an empty match (its start state is final), or
// QV_NONE when it does not: no empty match, or an empty skipped token back into s, at
// which the reader stops.
uint32_t empty_move(const tlex *lexer, uint32_t s)
{
    fso *matcher = get_matcher_tlex(lexer, s);
    if (matcher == nullptr || matcher->nb_states == 0)
        return QV_NONE;
    int32_t type = stateType_fsobject(matcher, 0);
    if (type <= 0 || static_cast<uint32_t>(type) >= lexer->nb_types)
        return QV_NONE;
    uint32_t next = lexer->next_states[type];
    if (lexer->ignore_letter != 0 && lexer->token_letters[type] == lexer->ignore_letter && next == s)
        return QV_NONE;
    return next;
}

// A state from which empty matches lead back to itself, or QV_NONE. Such a lexer hands
// out empty tokens for ever once a text reaches that state, and no parse over it ends.
uint32_t empty_match_cycle(const tlex *lexer)
{
    for (uint32_t s = 0; s < lexer->nb_states; s++) {
        uint32_t at = s;
        for (uint32_t step = 0; step < lexer->nb_states; step++) {
            at = empty_move(lexer, at);
            if (at == QV_NONE || at >= lexer->nb_states)
                break;
            if (at == s)
                return s;
        }
    }
    return QV_NONE;
}

} // namespace

tlex_tlex_builder *init_tlex_tlex_builder(treg_engine *engine)
{
    auto *lex_builder = static_cast<tlex_tlex_builder *>(qv_alloc0(sizeof(tlex_tlex_builder)));
    if (lex_builder == nullptr)
        return nullptr;
    lex_builder->engine = engine;
    lex_builder->builder = init_tlex_builder();
    lex_builder->names = init_hash_string(251, 0);
    if (lex_builder->builder == nullptr || lex_builder->names == nullptr) {
        rm_tlex_tlex_builder(lex_builder, 0);
        return nullptr;
    }
    return lex_builder;
}

void rm_tlex_tlex_builder(tlex_tlex_builder *lex_builder, int32_t owner)
{
    if (lex_builder == nullptr || lex_builder->owner != owner)
        return;
    if (lex_builder->count > 1) {
        lex_builder->count--;
        return;
    }
    rm_tlex_builder(lex_builder->builder, 0);
    free_hash_string(lex_builder->names);
    qv_free(lex_builder);
}

tlex *build_tlex_tlex(treg_engine *engine)
{
    tlex_builder *builder = init_tlex_builder();
    if (builder == nullptr)
        return nullptr;
    for (const TokenCode &c : kSpecCodes)
        set_symbol_id_tlex_builder(builder, c.name, c.code);
    for (uint32_t s = 0; s < kSpecStates; s++)
        set_state_tlex_builder(builder, s, 0);
    int ok = 1;
    char text[16];
    for (const SpecRule &r : kSpecRules) {
        if (r.expression) {
            ok &= add_regex_tlex_builder(builder, r.state, r.text, r.next, r.token, nullptr, engine) != 0;
        } else if (strstr(r.text, "%s") == nullptr) {
            ok &= add_str_tlex_builder(builder, r.state, r.text, r.next, r.token, nullptr) != 0;
        } else {
            for (const char *sep : kSeparators) {
                snprintf(text, sizeof text, r.text, sep);
                ok &= add_str_tlex_builder(builder, r.state, text, r.next, r.token, nullptr) != 0;
            }
        }
    }
    tlex *lexer = ok ? compile_tlex_tlex_builder(builder) : nullptr;
    rm_tlex_builder(builder, 0);
    return lexer;
}

void set_ty_tlex_callbacks(ty *grammar)
{
    const lang_action actions[] = {
        {"add_tlex_regex_builder_rule_o", add_tlex_regex_builder_rule_o},
        {"add_tlex_text_builder_rule_o", add_tlex_text_builder_rule_o},
    };
    lang_bind_actions(grammar, actions, 2, nullptr);
}

ty *build_ty_tlex(treg_engine *engine)
{
    const lang_rule rules[] = {
        {"lex_file", {"lex_list"}, nullptr, nullptr},
        {"lex_list", {"lex_item"}, nullptr, nullptr},
        {"lex_list", {"lex_item", "lex_list"}, nullptr, nullptr},
        {"lex_item", {"START_STATE", "REGEX", "TOKEN_TYPE", "END_STATE"}, "add_tlex_regex_builder_rule_o",
         add_tlex_regex_builder_rule_o},
        {"lex_item", {"START_STATE", "TEXT_MATCH", "TOKEN_TYPE", "END_STATE"}, "add_tlex_text_builder_rule_o",
         add_tlex_text_builder_rule_o},
    };
    parse_repository *repository = get_parse_repository();
    tlex *lexer = repository != nullptr ? repository->tlex_tlex : nullptr;
    if (lexer != nullptr) {
        lexer->count++;   // ours while the grammar is built
    } else {
        lexer = build_tlex_tlex(engine);   // comes with our use
        if (lexer == nullptr)
            return nullptr;
        if (repository != nullptr) {
            repository->tlex_tlex = lexer;   // takes the use the lexer came with
            lexer->count++;
        }
    }
    ty *grammar = lang_build_grammar(lexer, "lex_file", rules, sizeof rules / sizeof rules[0], nullptr);
    rm_tlex(lexer, 0);
    return grammar;
}

tlex *string_to_tlex_obj(const char *text, treg_engine *engine)
{
    if (text == nullptr || engine == nullptr)
        return nullptr;
    parse_repository *repository = get_parse_repository();
    ty *grammar = repository != nullptr ? repository->ty_tlex : nullptr;
    ty *own_grammar = nullptr;
    if (grammar == nullptr) {
        grammar = own_grammar = build_ty_tlex(engine);
        if (grammar == nullptr)
            return nullptr;
    }
    tlex *lexer = nullptr;
    tlex_tlex_builder *lex_builder = init_tlex_tlex_builder(engine);
    // The items' expressions are parsed with the engine's parser while the lexer specification is
    // being parsed, so the lexer specification takes a parser of its own; its outcome is handed to
    // the engine's parser afterwards, where callers look for it.
    ty_engine *parser = init_ty_engine();
    ty_engine *reported = lang_ty_engine(engine);
    if (lex_builder != nullptr && parser != nullptr && reported != nullptr) {
        if (parse_str_ty(lex_builder, text, grammar, parser) == 1)
            lexer = compile_tlex_tlex_builder(lex_builder->builder);
        lang_copy_parse_outcome(reported, parser);
        uint32_t looping = lexer != nullptr ? empty_match_cycle(lexer) : QV_NONE;
        if (looping != QV_NONE) {
            rm_tlex(lexer, 0);
            lexer = nullptr;
            reported->status = TY_PARSE_GRAMMAR;
            sprintf_d_string(reported->error_text, "Lexer state %u reads empty tokens for ever\n", looping);
        }
    }
    rm_ty_engine(parser, 0);
    rm_tlex_tlex_builder(lex_builder, 0);
    rm_ty(own_grammar, 0);
    return lexer;
}

tlex *tlex_file_to_tlex_obj(const char *path, treg_engine *engine)
{
    d_string *text = lang_load_text_file(path);
    if (text == nullptr)
        return nullptr;
    tlex *lexer = string_to_tlex_obj(get_buff_d_string(text), engine);
    free_d_string(text);
    return lexer;
}
