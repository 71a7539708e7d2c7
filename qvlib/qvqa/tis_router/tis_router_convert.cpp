// Question-to-query conversion: Boolean forms and router graph texts.
#include "qvqa/tis_router/tis_router_convert.h"

#include <cstring>

#include "qvqa/qql.h"
#include "qvqa/qsy/qsy.h"
#include "qvqa/syndic/syndic_engine.h"
#include "qvqa/syndic/syndic_result.h"
#include "qvqa/tis_fs.h"
#include "qvqa/tis_router/tis_router.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/lei/lei_result.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

bool is_meta_tis_router(char c)
{
    // strchr also finds the terminating zero of its list, so without the first test '\0' would
    // count as a meta character.
    return c != '\0' && std::strchr("()|&\"/<>,;[]\\", c) != nullptr;
}

void escape_word_tis_router(std::string *out, const char *word)
{
    // Appends to out without clearing it, so callers can build a longer text piece by piece. "R&D"
    // adds "R\&D"; a null word adds nothing.
    for (const char *p = word; p != nullptr && *p != '\0'; p++) {
        if (is_meta_tis_router(*p))
            out->push_back('\\');
        out->push_back(*p);
    }
}

void unescape_word_tis_router(std::string *out, const char *text, size_t length)
{
    for (size_t i = 0; i < length; i++) {
        // A backslash is dropped only in front of a meta character: "R\&D" gives "R&D", while
        // "a\b" and a backslash at the very end stay as written. The length test keeps the
        // look-ahead inside the given piece.
        if (text[i] == '\\' && i + 1 < length && is_meta_tis_router(text[i + 1]))
            i++;
        out->push_back(text[i]);
    }
}

int tokenize_tis_router(std::vector<std::string> *out, tokenizer_o *tokenizer, const char *text)
{
    out->clear();
    if (tokenizer == nullptr || text == nullptr)
        return 0;
    const tokenizer_o_slots &s = tokenizer->slots;
    // All four slots are checked up front, so a token is never taken from a tokenizer that could
    // not give it back.
    if (s.getToken == nullptr || s.first_token == nullptr || s.next_token == nullptr || s.rmToken == nullptr)
        return 0;
    token *t = s.getToken(tokenizer);
    if (t == nullptr)
        return 0;
    // One token record serves the whole text and is passed again at each step, so its text is
    // copied out before moving on. A token without text still yields an empty word.
    for (token *at = s.first_token(tokenizer, t, text); at != nullptr; at = s.next_token(tokenizer, t, text))
        out->emplace_back(t->text != nullptr ? get_buff_d_string(t->text) : "");
    s.rmToken(tokenizer, t, t->owner);
    return 1;
}

int get_fact_args_tis_router(std::vector<tis_fact_arg> *out, uint32_t fact, const lei_result *result,
                             const lei *engine)
{
    out->clear();
    if (result == nullptr || fact >= get_nb_facts_lei_result(result))
        return 0;
    const uint32_t count = get_fact_nb_args_lei_result(fact, result);
    if (count == QV_NONE)
        return 0;
    d_string *name = init_d_string(16);
    d_string *value = init_d_string(16);
    if (name != nullptr && value != nullptr) {
        for (uint32_t k = 0; k < count; k++) {
            // The two buffers are reused for each argument and emptied first; out takes its own
            // copies of their contents, so they can be freed after the loop.
            clear_d_string(name);
            clear_d_string(value);
            get_fact_arg_lei_result(name, value, fact, k, result, engine);
            out->push_back({get_buff_d_string(name), get_buff_d_string(value)});
        }
    }
    free_d_string(name);
    free_d_string(value);
    return 1;
}

namespace {

// The automaton substitution list reads "|", "=", "/" and "\" as structure unless escaped.
bool is_subst_meta(char c)
{
    return c == '|' || c == '=' || c == '/' || c == '\\';
}

}  // namespace

// Writes the arguments as "$" NAME "=" tokens, with "/" between tokens and "|" between arguments.
// With lower set and a tokenizer that splits at blanks, CITY "New York" and YEAR "1990" give
// "$CITY=new/york|$YEAR=1990". If the value cannot be tokenized, nothing follows the "=".
int substitution_string_tis_router(std::string *out, const std::vector<tis_fact_arg> &args,
                                   tokenizer_o *tokenizer, int lower)
{
    out->clear();
    std::vector<std::string> tokens;
    for (size_t a = 0; a < args.size(); a++) {
        if (a > 0)
            out->push_back('|');
        out->push_back('$');
        for (char c : args[a].name) {
            if (is_subst_meta(c))
                out->push_back('\\');
            out->push_back(c);
        }
        out->push_back('=');
        tokenize_tis_router(&tokens, tokenizer, args[a].value.c_str());
        for (size_t k = 0; k < tokens.size(); k++) {
            if (k > 0)
                out->push_back('/');
            for (char c : tokens[k]) {
                if (is_subst_meta(c))
                    out->push_back('\\');
                // Only ASCII capitals are lowered; bytes of multi-byte characters pass through
                // unchanged.
                out->push_back(lower != 0 && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
            }
        }
    }
    return 1;
}

int arg_value_to_substitution_string(std::string *out, uint32_t fact, tokenizer_o *tokenizer, const lei *engine,
                                     const lei_result *result, dt_engine *, int lower)
{
    std::vector<tis_fact_arg> args;
    // When the fact cannot be read, args stays empty and so does the text written to out.
    get_fact_args_tis_router(&args, fact, result, engine);
    return substitution_string_tis_router(out, args, tokenizer, lower);
}

namespace {

bool is_name_char(char c)
{
    // The first character outside this set ends a "$" name: in "$CITYs" the name is CITY and the
    // "s" stays as text.
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool is_concept_term(const std::string &word)
{
    for (char c : word)
        if (c < 'A' || c > 'Z')
            return false;
    return true;
}

// Index of the first unescaped character of stops at or after i, or the end.
size_t find_unescaped(const char *text, size_t i, const char *stops)
{
    for (; text[i] != '\0'; i++) {
        // An escaped meta character is stepped over together with its backslash, so "a\|b|c"
        // searched for "|" stops at the second bar, index 4.
        if (text[i] == '\\' && is_meta_tis_router(text[i + 1])) {
            i++;
            continue;
        }
        if (std::strchr(stops, text[i]) != nullptr)
            return i;
    }
    return i;
}

// Without a tokenizer, blanks alone separate words.
void blank_words(std::vector<std::string> *out, const std::string &text)
{
    out->clear();
    std::string word;
    // The added blank closes the last word, which would otherwise never be stored. Runs of blanks
    // give no empty words.
    for (char c : text + " ") {
        if (c != ' ' && c != '\t') {
            word += c;
        } else if (!word.empty()) {
            out->push_back(word);
            word.clear();
        }
    }
}

// Alternative k of entry e; entries skipped over stay empty until the build ends.
// Adds an alternative to entry e; a word or group after a group without "&" joins its entry.
void put(qql_nbool *b, int32_t e, const std::string &text)
{
    if (b->size() <= static_cast<size_t>(e))
        b->resize(static_cast<size_t>(e) + 1);
    (*b)[e].push_back(text);
}

// Gives the token an entry of its own and moves on to the next. Capitals alone mark a concept, so
// "CITY" is stored as "CITY_", while "Paris" is stored as "paris". An empty token becomes "_", so
// term.back() below does not meet an empty string.
void add_token_entry(qql_query *query, int32_t *entry, const std::string &token)
{
    std::string term;
    if (is_concept_term(token)) {
        term = token + "_";
    } else {
        term = token;
        for (char &c : term)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
    }
    put(&query->norm_bool, *entry, term);
    (*entry)++;
    if (term.back() == '_' && query->concept_set_given != 0 && query->all_concept_types != 0)
        query->concept_types.push_back(term);
}

}  // namespace

namespace {

// The first argument of type name, or null.
const tis_fact_arg *arg_of(const std::vector<tis_fact_arg> &args, const std::string &name)
{
    for (const tis_fact_arg &a : args)
        if (a.name == name)
            return &a;
    return nullptr;
}

// Copies text with each "$" NAME replaced through put (given the value and the text written
// so far), or by nothing after the warning when the type is missing.
template <typename Put>
void substitute(std::string *out, const char *text, const std::vector<tis_fact_arg> &args, Put put)
{
    // text must not point into out, which is emptied before reading starts.
    out->clear();
    for (const char *p = text; p != nullptr && *p != '\0';) {
        if (*p != '$') {
            out->push_back(*p++);
            continue;
        }
        const char *start = ++p;
        // The name may turn out empty for a "$" followed by another character; it is looked up
        // like the rest and normally ends in the warning.
        while (is_name_char(*p))
            p++;
        const std::string name(start, p);
        const tis_fact_arg *found = arg_of(args, name);
        if (found == nullptr) {
            QV_RAISE(QV_ERR_WARNING, "No argument of type %s in the extracted predicate", name.c_str());
            continue;
        }
        // The value goes straight to the output and is not scanned again, so a "$" inside it does
        // not start another substitution.
        put(found->value);
    }
}

// The search expression of request options reads a term between "^" or double quotes,
// where "\" keeps the next of these characters literal.
void escape_option_term(std::string *out, const std::string &value)
{
    for (char c : value) {
        if (c != '\0' && std::strchr("\\^\"{}*", c) != nullptr)
            out->push_back('\\');
        out->push_back(c);
    }
}

// The delimiter of the term open at the end of text ("^" or a double quote), or 0.
char open_option_term(const std::string &text)
{
    char open = 0;
    for (size_t i = 0; i < text.size(); i++) {
        // The character after a backslash cannot close the term. Outside a term a backslash has no
        // such effect, and inside a "^" term a double quote is ordinary text, as "^" is inside a
        // quoted one.
        if (open != 0 && text[i] == '\\')
            i++;
        else if (open == 0 && (text[i] == '^' || text[i] == '"'))
            open = text[i];
        else if (text[i] == open)
            open = 0;
    }
    return open;
}

}  // namespace

int substitute_args_tis_router(std::string *out, const char *text, const std::vector<tis_fact_arg> &args)
{
    // The value is escaped for the Boolean form, so a value such as "R&D" cannot split an entry
    // when build_norm_bool_text_tis_router reads the text; that function removes the backslashes
    // again.
    substitute(out, text, args, [out](const std::string &value) { escape_word_tis_router(out, value.c_str()); });
    return 1;
}

int substitute_option_args_tis_router(std::string *out, const char *text, const std::vector<tis_fact_arg> &args)
{
    substitute(out, text, args, [out](const std::string &value) {
        // Asked before a quote is written, since that quote would itself open a term. With the
        // value New York, "$CITY" becomes "\"New York\"" and "^$CITY^" becomes "^New York^".
        const bool inside = open_option_term(*out) != 0;
        if (!inside)
            out->push_back('"');
        escape_option_term(out, value);
        if (!inside)
            out->push_back('"');
    });
    return 1;
}

// Reads the text as groups, "&" signs and runs of words. "(a|b)&c d" gives entry 0 with a and b,
// entry 1 with c and entry 2 with d. A group leaves entry where it is, so the "&" after it moves
// on, while each word of a run moves on by itself.
int build_norm_bool_text_tis_router(qql_query *query, const char *text, tokenizer_o *tokenizer)
{
    query->norm_bool.clear();
    if (text == nullptr)
        return 1;
    int32_t entry = 0;
    std::vector<std::string> tokens;
    std::string literal;
    size_t i = 0;
    while (text[i] != '\0') {
        const char c = text[i];
        if (c == '(') {
            // The alternatives count only once their group closes: a text that ends inside a
            // group ends the build without them.
            std::vector<std::string> alternatives;
            for (size_t start = i + 1;;) {
                const size_t stop = find_unescaped(text, start, "|)");
                if (text[stop] == '\0') {
                    i = stop;
                    alternatives.clear();
                    break;
                }
                // "()" adds no alternative at all, whereas "(a|)" adds "a" and an empty one.
                if (!(text[stop] == ')' && stop == i + 1 && alternatives.empty())) {
                    literal.clear();
                    unescape_word_tis_router(&literal, text + start, stop - start);
                    // Alternatives are stored as written, without tokenizing, lowering or marking,
                    // unlike the words of a run.
                    alternatives.push_back(literal);
                }
                start = stop + 1;
                if (text[stop] == ')') {
                    i = start;
                    break;
                }
            }
            for (const std::string &alternative : alternatives)
                put(&query->norm_bool, entry, alternative);
        } else if (c == '&') {
            // In "c d&e" the run has already moved entry to 2, and this makes it 3: e lands in
            // entry 3 and entry 2 stays empty.
            entry++;
            i++;
        } else {
            // A run ends only at an unescaped "&", so a "(" met inside it is passed on as ordinary
            // text and opens no group.
            const size_t stop = find_unescaped(text, i, "&");
            literal.clear();
            unescape_word_tis_router(&literal, text + i, stop - i);
            if (tokenizer != nullptr)
                tokenize_tis_router(&tokens, tokenizer, literal.c_str());
            else
                blank_words(&tokens, literal);
            for (const std::string &t : tokens)
                add_token_entry(query, &entry, t);
            i = stop;
        }
    }
    // An entry skipped by "&" after a run stays empty, as the mapping data's own builder
    // leaves it: the evaluators pass over it and the entry numbers stay the template's.
    return 1;
}

int build_norm_bool_with_analysis(qql_query *query, qsy_result *result, const syndic *dic, syndic_engine *engine)
{
    query->norm_bool.clear();
    if (result == nullptr || engine == nullptr || nb_equi_parses_syndic_result(result->syn) < 1)
        return 1;
    syndic_parse *p = &engine->scratch_parse;
    // Only the first parse is used. It is written into the engine's scratch parse, replacing what
    // was there, so two threads must not share an engine; the strings can be expanded only after
    // this step.
    get_equi_parse_syndic_result(p, 0, result->syn);
    expand_strings_syndic_parse(p, dic, engine);
    int32_t entry = 0;
    std::string word;
    for (int32_t col = 0; col < p->nb_columns; col++) {
        // Noise columns take no entry number, so the entries stay consecutive.
        if (is_noise_at_syndic_parse(col, p))
            continue;
        const std::vector<std::string> &reals = p->realization_strings[col];
        if (reals.empty()) {
            mark_concept_tis_router(&word, p->words[col]);
            add_equi_qql_query_nbool(&query->norm_bool, entry++, 0, word);
        }
        // Each realization string becomes an entry of its own with one alternative: a column with
        // two strings takes two entries.
        for (const std::string &r : reals)
            add_equi_qql_query_nbool(&query->norm_bool, entry++, 0, r);
    }
    return 1;
}

// Writes the parses as one EXACT text, with "|" between parses and "/" between columns. Columns
// "in" and "CITY" without realizations, the second an emit column, give "in/(CITY_,?)". Without a
// result or engine the brackets stay empty, but the substitutions still follow.
int define_graph_for_analysis_tis_fs(tis_fs *graph, qsy_result *result, const syndic *dic, syndic_engine *engine)
{
    std::string &out = graph->text;
    out = "EXACT[";
    syndic_parse *p = engine != nullptr ? &engine->scratch_parse : nullptr;
    std::string word;
    const int32_t n = result != nullptr && p != nullptr ? nb_equi_parses_syndic_result(result->syn) : 0;
    for (int32_t k = 0; k < n; k++) {
        if (k > 0)
            out.push_back('|');
        // Each round overwrites the same scratch parse, so its strings must be written out before
        // the next round begins.
        get_equi_parse_syndic_result(p, k, result->syn);
        expand_strings_syndic_parse(p, dic, engine);
        for (int32_t col = 0; col < p->nb_columns; col++) {
            if (col > 0)
                out.push_back('/');
            mark_concept_tis_router(&word, p->words[col]);
            const std::vector<std::string> &reals = p->realization_strings[col];
            if (is_emit_at_syndic_parse(col, p)) {
                out.push_back('(');
                escape_word_tis_router(&out, word.c_str());
                out += ",?)";
            } else if (reals.empty()) {
                escape_word_tis_router(&out, word.c_str());
            } else {
                // The strings of one column follow each other with the same "/" that separates
                // columns, so they read as successive steps and not as alternatives.
                for (size_t r = 0; r < reals.size(); r++) {
                    if (r > 0)
                        out.push_back('/');
                    escape_word_tis_router(&out, reals[r].c_str());
                }
            }
        }
    }
    // Fixed substitutions, a pattern and then its replacements. The exact builder lays the
    // replacements beside the edges of the pattern word, even where the index lacks the pattern
    // itself.
    out += "][s/<V:be>/is,are,am,were,was][s/<V:have>/has,had,have][s/CITY_/LOCATION_]";
    // Makes expand_tis_fs build the automaton anew; otherwise it would return at once with the
    // graph of the former text.
    graph->expanded = 0;
    return 1;
}

namespace {

bool is_plain(const qsy_match_result *m, int32_t e)
{
    // An entry beyond the end of kinds counts as not plain.
    return static_cast<size_t>(e) < m->kinds.size() && m->kinds[e] == 0;
}

const std::vector<std::string> *strings_of(const qsy_match_result *m, int32_t e)
{
    // Null stands for a missing list as well as an empty one, so callers may read the first string
    // of whatever they get.
    return static_cast<size_t>(e) < m->strings.size() && !m->strings[e].empty() ? &m->strings[e] : nullptr;
}

void append_element(std::string *out, const std::string &word, int number)
{
    out->push_back('<');
    // The word is escaped because it may hold ",", "<" or ">", which delimit the element itself.
    escape_word_tis_router(out, word.c_str());
    *out += number != 0 ? ",1>" : ",0>";
}

}  // namespace

int build_norm_bool_no_analysis(qql_query *query, const qsy_result *result)
{
    query->norm_bool.clear();
    const qsy_match_result *m = result != nullptr ? result->match : nullptr;
    if (m == nullptr)
        return 1;
    int32_t entry = 0;
    for (int32_t e = 0; e < m->nb_entries; e++) {
        const std::vector<std::string> *strings = strings_of(m, e);
        if (!is_plain(m, e) || strings == nullptr)
            continue;
        // Here the strings are alternatives of one entry, numbered by k, unlike the analysis form,
        // where each takes an entry.
        for (size_t k = 0; k < strings->size(); k++)
            add_equi_qql_query_nbool(&query->norm_bool, entry, static_cast<int32_t>(k), (*strings)[k]);
        // Advances only for entries that were kept: if match entries 0 and 2 are plain and 1 is
        // not, they become Boolean entries 0 and 1.
        entry++;
    }
    return 1;
}

// Writes one element per match entry that has strings. An entry that is not plain gives its first
// string with 1, a plain one all its strings with 0: "CITY_" followed by "buy" and "purchase"
// gives "SCRAMBLE[<CITY_,1>,(<buy,0>|<purchase,0>)]". A null match gives "SCRAMBLE[]".
int define_graph_from_match_result_tis_fs(tis_fs *graph, const qsy_match_result *match, int second)
{
    std::string out = "SCRAMBLE[";
    bool first = true;
    for (int32_t e = 0; match != nullptr && e < match->nb_entries; e++) {
        const std::vector<std::string> *strings = strings_of(match, e);
        if (strings == nullptr)
            continue;
        // The comma depends on what has been written and not on e, since skipped leading entries
        // would otherwise leave a comma at the front.
        if (!first)
            out.push_back(',');
        first = false;
        if (!is_plain(match, e)) {
            append_element(&out, (*strings)[0], 1);
        } else if (strings->size() == 1) {
            append_element(&out, (*strings)[0], 0);
        } else {
            out.push_back('(');
            for (size_t k = 0; k < strings->size(); k++) {
                if (k > 0)
                    out.push_back('|');
                append_element(&out, (*strings)[k], 0);
            }
            out.push_back(')');
        }
    }
    out.push_back(']');
    // Writing the main text turns the second form off, so a second text has to be defined after
    // the main one. expand_tis_fs joins it only to an EXACT main text.
    if (second != 0) {
        graph->second_text = std::move(out);
        graph->second_flag = 1;
    } else {
        graph->text = std::move(out);
        graph->second_flag = 0;
    }
    graph->expanded = 0;
    return 1;
}
