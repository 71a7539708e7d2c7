// Question-to-query conversion: what turns a question's analysis (synonym parse,
// keyword match, extracted fact) into the query's Boolean form and its router graph texts.
// Words and argument values are outside text: they are escaped wherever they enter a text
// with structure, so that no value adds an entry, an alternative or a graph element.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct dt_engine;
struct lei;
struct lei_result;
struct qql_query;
struct qsy_match_result;
struct qsy_result;
struct syndic;
struct syndic_engine;
struct syndic_result;
struct tis_fs;
struct tokenizer_o;

// The characters that carry structure in Boolean texts and graph texts. Escaping puts "\"
// before each of them (and before "\" itself); unescaping takes "\" X as the literal X for
// those characters only and keeps any other "\" as it stands. Both append to out.
bool is_meta_tis_router(char c);
void escape_word_tis_router(std::string *out, const char *word);
void unescape_word_tis_router(std::string *out, const char *text, size_t length);

// The tokens of text with the tokenizer's getToken, first_token, next_token and rmToken
// slots, in order, into out (replaced). 1, or 0 when the tokenizer lacks a slot or no token
// record could be made (out then empty).
int tokenize_tis_router(std::vector<std::string> *out, tokenizer_o *tokenizer, const char *text);

// One argument of an extracted fact: its type as the fact engine reports it, and its value
// (empty when the argument was not found).
struct tis_fact_arg {
    std::string name;
    std::string value;
};
// The arguments of fact number fact, in order, into out (replaced). 1, or 0 when the
// result holds no such fact.
int get_fact_args_tis_router(std::vector<tis_fact_arg> *out, uint32_t fact, const lei_result *result,
                             const lei *engine);

// "$" NAME "=" then the value's tokens joined by "/", arguments joined by "|" (lower-cased
// byte-wise when lower is set); an argument without tokens gives "$" NAME "=" alone. "|",
// "=", "/" and "\" inside a name or token are escaped with "\", so that no value adds an
// argument or a word to the list.
int substitution_string_tis_router(std::string *out, const std::vector<tis_fact_arg> &args,
                                   tokenizer_o *tokenizer, int lower);
// The same for fact number fact of the fact engine's result. pool is not needed. 1.
int arg_value_to_substitution_string(std::string *out, uint32_t fact, tokenizer_o *tokenizer, const lei *engine,
                                     const lei_result *result, dt_engine *pool, int lower);

// Copies text into out with every "$" NAME ("A"-"Z", "0"-"9", "_", "-") replaced by the
// escaped value of the first argument of that type. A type the arguments lack inserts
// nothing and raises the warning "No argument of type %s in the extracted predicate". 1.
int substitute_args_tis_router(std::string *out, const char *text, const std::vector<tis_fact_arg> &args);

// The same for a request option text (a search expression whose terms stand between "^" or
// double quotes): a value inside a term gets "\" before \ ^ " { } *, a value outside any
// term is written as a quoted term of its own, so that no value closes, opens or adds a term
// or an operator. 1.
int substitute_option_args_tis_router(std::string *out, const char *text, const std::vector<tis_fact_arg> &args);

// The Boolean builder of mapping data over text: "(" a "|" b ")" one entry of verbatim
// alternatives, "&" the next entry, any other run one entry per token (concept terms marked,
// other tokens lower-cased; marked terms are also requested concept types when the query
// asks for all of them; entries left empty are dropped). "\" X is the literal X: an escaped value never opens a group,
// splits one or ends a run. The form is emptied first. 1.
int build_norm_bool_text_tis_router(qql_query *query, const char *text, tokenizer_o *tokenizer);

// Boolean form from equivalent parse 0 of the synonym result: a realization per entry, or the
// marked column word for a column without realizations; noise columns skipped. Emptied
// first; stays empty without an equivalent parse. 1.
int build_norm_bool_with_analysis(qql_query *query, qsy_result *result, const syndic *dic, syndic_engine *engine);
// "EXACT[" the equivalent parses joined by "|", "]" and the three rewrite rules, into the
// graph's primary text. Words are escaped. 1.
int define_graph_for_analysis_tis_fs(tis_fs *graph, qsy_result *result, const syndic *dic, syndic_engine *engine);

// One Boolean entry per plain word of the keyword match, its strings (the word, then its
// morphological equivalents) as alternatives; concept entries add nothing. 1.
int build_norm_bool_no_analysis(qql_query *query, const qsy_result *result);
// "SCRAMBLE[" the match entries joined by ",", "]": a plain word "<" W ",0>" (several strings
// grouped in "(" ... "|" ... ")"), a concept "<" NAME ",1>". Into the secondary text (flag 1)
// when second is not 0, else into the primary text (flag 0). Words are escaped. 1.
int define_graph_from_match_result_tis_fs(tis_fs *graph, const qsy_match_result *match, int second);
