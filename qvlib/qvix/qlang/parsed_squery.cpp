// parsed_squery: the squery grammar's actions appending entries, the entry setters and the
// text form. See parsed_squery.h.
#include "qvix/qlang/parsed_squery.h"

#include <iterator>
#include <new>

#include "qvix/qlang/query_syntax_compile.h"
#include "qvix/qlang/syntax_parts.h"
#include "qvltk/tlex.h"
#include "qvltk/ty.h"

namespace {

const char kLexerText[] =
#include "qvix/qlang/query_syntax/squery_lexer.inc"
    ;

const char kGrammarText[] =
#include "qvix/qlang/query_syntax/squery_grammar.inc"
    ;

std::string escaped(const char *text)
{
    std::string out;
    for (const char *p = text; *p != '\0'; p++) {
        if (*p == '"' || *p == '+' || *p == '-' || *p == '{' || *p == '}' || *p == '*' || *p == '^')
            out += '\\';
        out += *p;
    }
    return out;
}

std::string unescaped(const char *text)
{
    std::string out;
    for (const char *p = text; *p != '\0'; p++) {
        if (*p == '\\' && *++p == '\0')
            break;
        out += *p;
    }
    return out;
}

template <int32_t Type, int Position>
void *append_entry(void *user, void **values)
{
    if (add_raw_term_parsed_squery(static_cast<parsed_squery *>(user), Type, syntax_token_text(values[Position])) == 0)
        set_parse_error_from_callback("out of memory");
    return nullptr;
}

const query_syntax_action kActions[] = {
    {"reduce_plain_term_callback_squery_parser", append_entry<PARSED_SQUERY_PLAIN, 0>},
    {"reduce_plain_quoted_term_callback_squery_parser", append_entry<PARSED_SQUERY_PLAIN, 1>},
    {"reduce_plus_term_callback_squery_parser", append_entry<PARSED_SQUERY_REQUIRED, 1>},
    {"reduce_plus_quoted_term_callback_squery_parser", append_entry<PARSED_SQUERY_REQUIRED, 2>},
    {"reduce_minus_term_callback_squery_parser", append_entry<PARSED_SQUERY_EXCLUDED, 1>},
    {"reduce_minus_quoted_term_callback_squery_parser", append_entry<PARSED_SQUERY_EXCLUDED, 2>},
};

bool in_range(const parsed_squery *squery, uint32_t i)
{
    return squery != nullptr && i < squery->types.size();
}

int add_entry(parsed_squery *squery, int32_t type, std::string raw, std::string term)
{
    try {
        squery->types.push_back(type);
        squery->raw_terms.push_back(std::move(raw));
        squery->terms.push_back(std::move(term));
    } catch (const std::bad_alloc &) {
        // The three lists stay in step.
        squery->types.resize(squery->terms.size());
        squery->raw_terms.resize(squery->terms.size());
        return 0;
    }
    return 1;
}

}  // namespace

squery_parser *init_squery_parser()
{
    auto *parser = new (std::nothrow) squery_parser{};
    if (parser == nullptr)
        return nullptr;
    if (compile_query_syntax_holding_repository(&parser->lexer, &parser->grammar, kLexerText, kGrammarText, kActions,
                                                std::size(kActions), nullptr) == 1)
        return parser;
    free_squery_parser(parser);
    return nullptr;
}

void free_squery_parser(squery_parser *parser)
{
    free_syntax_parser(parser);
}

squery_parser_engine *init_squery_parser_engine()
{
    return init_syntax_state<squery_parser_engine>();
}

void free_squery_parser_engine(squery_parser_engine *state)
{
    free_syntax_state(state);
}

int parse_squery(const char *text, parsed_squery *squery, squery_parser *parser, squery_parser_engine *state)
{
    if (text == nullptr || squery == nullptr || parser == nullptr || state == nullptr)
        return 0;
    return parse_str_ty(squery, text, parser->grammar, state->grammar) == 1 ? 1 : 0;
}

parsed_squery *init_parsed_squery()
{
    return new (std::nothrow) parsed_squery{};
}

void clear_parsed_squery(parsed_squery *squery)
{
    if (squery == nullptr)
        return;
    squery->types.clear();
    squery->raw_terms.clear();
    squery->terms.clear();
}

void free_parsed_squery(parsed_squery *squery)
{
    delete squery;
}

int add_raw_term_parsed_squery(parsed_squery *squery, int32_t type, const char *text)
{
    if (squery == nullptr || text == nullptr)
        return 0;
    try {
        return add_entry(squery, type, text, escaped(text));
    } catch (const std::bad_alloc &) {
        return 0;
    }
}

int add_term_parsed_squery(parsed_squery *squery, int32_t type, const char *text)
{
    if (squery == nullptr || text == nullptr)
        return 0;
    try {
        return add_entry(squery, type, unescaped(text), text);
    } catch (const std::bad_alloc &) {
        return 0;
    }
}

int set_raw_term_parsed_squery(parsed_squery *squery, uint32_t i, const char *text)
{
    if (!in_range(squery, i) || text == nullptr)
        return 0;
    try {
        squery->terms[i] = escaped(text);
        squery->raw_terms[i] = text;
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return 1;
}

int set_term_parsed_squery(parsed_squery *squery, uint32_t i, const char *text)
{
    if (!in_range(squery, i) || text == nullptr)
        return 0;
    try {
        squery->raw_terms[i] = unescaped(text);
        squery->terms[i] = text;
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return 1;
}

int set_term_type_parsed_squery(parsed_squery *squery, uint32_t i, int32_t type)
{
    if (!in_range(squery, i))
        return 0;
    squery->types[i] = type;
    return 1;
}

uint32_t get_number_of_terms_parsed_squery(const parsed_squery *squery)
{
    return squery != nullptr ? static_cast<uint32_t>(squery->types.size()) : 0;
}

const char *get_raw_term_parsed_squery(const parsed_squery *squery, uint32_t i)
{
    return in_range(squery, i) ? squery->raw_terms[i].c_str() : nullptr;
}

const char *get_term_parsed_squery(const parsed_squery *squery, uint32_t i)
{
    return in_range(squery, i) ? squery->terms[i].c_str() : nullptr;
}

int32_t get_term_type_parsed_squery(const parsed_squery *squery, uint32_t i)
{
    return in_range(squery, i) ? squery->types[i] : 0;
}

void to_string_parsed_squery(const parsed_squery *squery, std::string &output)
{
    output.clear();
    if (squery == nullptr)
        return;
    for (size_t i = 0; i < squery->types.size(); i++) {
        if (i > 0)
            output += ' ';
        if (squery->types[i] == PARSED_SQUERY_REQUIRED)
            output += '+';
        else if (squery->types[i] == PARSED_SQUERY_EXCLUDED)
            output += '-';
        output += '"';
        output += squery->raw_terms[i];
        output += '"';
    }
}
