// Relations of a concept result. Pattern relations scan the match's bracketed analysis once,
// left to right, keeping the open depths' kinds; rule-match arguments are read from the
// tables extraction filled. All scratch comes from the engine's pool.
#include "qvtcat/concepts/concepts_relations.h"

#include <algorithm>
#include <cstring>

#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/tables_2d.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_engine.h"
#include "qvtcat/concepts/concepts_result.h"
#include "qvtcat/tx/tx_parse_clean.h"
#include "qvtcat/tx/tx_result.h"
#include "zade/dt_engine.h"
#include "zade/hash_long.h"
#include "zade/hash_string.h"

namespace {

// Kinds of an open depth while inside an argument.
constexpr int32_t KIND_ARGUMENT = 0;       // an argument opened at depth 0
// Text of a continuation joins the value already being read, so no second name is stored for it.
constexpr int32_t KIND_CONTINUATION = 1;   // the last argument's name opened again inside it
constexpr int32_t KIND_NESTED = 2;         // another argument inside an argument
// Plain depths are counted so that their closings are not taken for the closing of the argument
// around them.
constexpr int32_t KIND_PLAIN = 3;          // a constituent that is no argument, inside one

// The match number of concept i when it is a pattern match, else CONCEPTS_NONE.
uint32_t pattern_match_of(uint32_t i, const concepts_result *result)
{
    // In tagger mode a concept index numbers the tagger's phrases, so no match number is looked up
    // for it.
    if (result == nullptr || result->tagger_result != nullptr)
        return CONCEPTS_NONE;
    const uint32_t m = concept_match_concepts_result(result, i);
    return m < result->nb_pattern_matches ? m : CONCEPTS_NONE;
}

// The argument index of argument a of concept i when it is a rule match, else CONCEPTS_NONE.
uint32_t rule_argument_of(uint32_t i, uint32_t a, const concepts_result *result)
{
    // result is tested before its members are read, so a null result reads as no rule match.
    if (result == nullptr || result->tagger_result != nullptr)
        return CONCEPTS_NONE;
    const uint32_t m = concept_match_concepts_result(result, i);
    if (m == CONCEPTS_NONE || m < result->nb_pattern_matches)
        return CONCEPTS_NONE;
    // Match numbers cover the pattern matches first and the rule matches after them: with 3
    // pattern matches, match 2 is a pattern match and match 4 is rule match 1.
    const uint32_t k = m - result->nb_pattern_matches;
    // k is bounded first, because only then may the row's argument count be read; cells at or past
    // that count belong to no argument.
    if (k >= result->nb_rule_matches || a >= static_cast<uint32_t>(get_at_dl_tab(result->rule_match_nb_args, k)))
        return CONCEPTS_NONE;
    // The cell holds an index into the argument tables that all rule matches share: positions,
    // word positions, concepts and information offsets.
    const auto x = static_cast<uint32_t>(get_at_dl2_tab(result->rule_match_args, k, a));
    return x < result->nb_args ? x : CONCEPTS_NONE;
}

// Start and end lie side by side: x = 3 has its start in entry 6 and its end in entry 7. A side
// above 1 would read the next argument's pair.
uint32_t pair_side(const dl_tab *pairs, uint32_t x, uint32_t side)
{
    return static_cast<uint32_t>(get_at_dl_tab(pairs, 2 * x + side));
}

// The left-to-right reading of one analysis into argument names and values.
struct relation_scan {
    const char *text;
    size_t length;
    const hash_string *arguments;   // the relation's argument names
    d_string *names;
    d_string *values;
    // Compared only while depth is above 0, so a name left from an earlier argument does no harm.
    d_string *last;                 // the last argument name opened
    // Entry d is written when depth rises from d to d + 1 and read only while d is below depth, so
    // stale deeper entries do not matter.
    dl_tab *kinds;                  // per open depth
    size_t at = 0;
    uint32_t depth = 0;
    // Between two steps of run this is true exactly when depth is above 0; a change to one must
    // keep the other in line.
    bool inside = false;
    uint32_t count = 0;
    uint32_t nb_names = 0;
    uint64_t ended = 0;             // length of values up to the last value ended

    // Tests the bracket alone, so a "(" that is mere text also keeps the current constituent open.
    bool follows_open() const { return at < length && text[at] == '('; }

    // A closing "*NAME)" and the character after it; of "*(" only the star.
    void pass_closing()
    {
        // The "(" stays unread because it may begin the next constituent; searching for ")" from
        // here would skip over that one.
        if (at + 1 < length && text[at] == '*' && text[at + 1] == '(') {
            at++;
            return;
        }
        const void *close = at < length ? memchr(text + at, ')', length - at) : nullptr;
        // For "*A) b" the ")" is at 2 and the reading goes on at 4, the "b". The minimum covers a
        // ")" that ends the text, and a missing ")" ends the whole reading.
        at = close == nullptr ? length : std::min(length, static_cast<size_t>(static_cast<const char *>(close) - text) + 2);
    }
    void drop_depth()
    {
        // Garbled text can close more than it opened; without this test the unsigned depth would
        // wrap round.
        if (depth > 0)
            depth--;
    }
    int32_t kind(uint32_t d) const { return get_at_dl_tab(kinds, d); }
    void end_value()
    {
        // The one byte copied from the empty string is its NUL, which divides this value from the
        // next.
        memcat_d_string(values, "", 1);
        count++;
        ended = last_c_d_string(values);
    }
    void append(const char *bytes, size_t n) { memcat_d_string(values, bytes, n); }

    void open_constituent()
    {
        const size_t from = at + 2;
        const void *blank = from < length ? memchr(text + from, ' ', length - from) : nullptr;
        // Without a blank the name takes the rest of the text and the reading ends after it.
        const size_t to = blank == nullptr ? length : static_cast<size_t>(static_cast<const char *>(blank) - text);
        at = blank == nullptr ? length : to + 1;
        const uint32_t n = static_cast<uint32_t>(to - from);
        // The name is looked up by its length because a blank, not a NUL, follows it in the
        // analysis.
        if (get_info_ws_hash_string(text + from, n, arguments) != QV_NONE) {
            // Lengths are compared first, so that a name which only begins like the last one is
            // not taken for it.
            const bool same = depth > 0 && last_c_d_string(last) == n && memcmp(get_buff_d_string(last), text + from, n) == 0;
            // With arguments A and B, "(*A (*A" gives argument, then continuation, while "(*A (*B"
            // gives argument, then nested. The depth here is still the one before this opening.
            set_at_dl_tab(kinds, depth, depth == 0 ? KIND_ARGUMENT : same ? KIND_CONTINUATION : KIND_NESTED);
            if (!same) {
                memcat_d_string(names, text + from, n);
                memcat_d_string(names, "", 1);
                nb_names++;
            }
            inside = true;
            ncpy_d_string(last, text + from, n);
            depth++;
        } else if (inside) {
            // Outside an argument a plain constituent is not counted, so an argument found within
            // it still opens at depth 0.
            set_at_dl_tab(kinds, depth, KIND_PLAIN);
            depth++;
        }
    }

    void close_constituent()
    {
        // Reached when an inner constituent has already taken its own closing. In "(*A x (*N y *N)
        // *A) ", with only A an argument, the text run of y passes "*N)", and "*A)" then ends the
        // value "x y " here, trailing blank included.
        if (inside) {
            drop_depth();
            if (depth == 0) {
                end_value();
                inside = false;
            }
        }
        pass_closing();
    }

    void text_run()
    {
        // A "(" that opens no constituent is text, so that the reading always moves on.
        size_t end = at + (text[at] == '(' ? 1 : 0);
        while (end < length && text[end] != '*' && text[end] != '(')
            end++;
        const char *run = text + at;
        // At least one character is always taken, so this cannot go below 0: "foo *" gives 3 and a
        // lone blank gives 0.
        const size_t n = end - at - 1;   // its last character is the blank before what follows
        // Moved before the early return below, as run would otherwise read text outside an
        // argument again without end.
        at = end;
        if (!inside || depth == 0)
            return;
        const int32_t k = kind(depth - 1);
        // The text of a continuation is held back and added by the loop below, once its own depth
        // is closed.
        if (k != KIND_CONTINUATION)
            append(run, n);
        // No bracket follows, so the constituent holding this run ends here and its closing is
        // consumed with it. Before a "(" it stays open, and its depth is dropped later.
        if (!follows_open()) {
            pass_closing();
            drop_depth();
        }
        if (depth == 0) {
            end_value();
            inside = false;
        } else {
            append(" ", 1);
        }
        // For "(*A x (*A y *A) *A) " the value is "x " when y is read. Closing the inner A adds a
        // blank, then the loop finds the outer argument, adds y and ends the one value "x  y",
        // with two blanks, under the one name A.
        if (k == KIND_CONTINUATION || (k == KIND_NESTED && depth != 0)) {
            // Goes outwards through the open depths. Continuations are only closed, a nested
            // argument also ends a value, and the first argument or plain depth takes the run,
            // ends its value and stops the loop.
            while (depth > 0) {
                const int32_t outer = kind(depth - 1);
                if (outer == KIND_CONTINUATION || outer == KIND_NESTED) {
                    if (at < length)
                        pass_closing();
                    drop_depth();
                    if (outer == KIND_NESTED) {
                        append(run, n);
                        end_value();
                    }
                    continue;
                }
                append(run, n);
                end_value();
                drop_depth();
                break;
            }
            // The branch that leaves the loop drops its depth without reading its closing, so that
            // closing is passed here.
            if (at < length && !follows_open())
                pass_closing();
        }
        if (depth == 0)
            inside = false;
    }

    void run()
    {
        // Starts from the present length, so that entries already in values survive the cut at the
        // end.
        ended = last_c_d_string(values);
        // Each of the three branches moves at forward by one character or more, which is what ends
        // this loop.
        while (at < length) {
            if (text[at] == '(' && at + 1 < length && text[at + 1] == '*')
                open_constituent();
            else if (text[at] == '*')
                close_constituent();
            else
                text_run();
        }
        // An analysis cut short leaves no half value behind the counted ones.
        if (last_c_d_string(values) > ended) {
            set_last_char_pos_d_string(values, ended);
            // Shortening alone leaves the old bytes in place, so a NUL is written at the new end.
            set_at_d_string(values, ended, 0);
        }
    }
};

// Splits "A,B" into the set of names.
void add_argument_names(hash_string *set, const char *list)
{
    while (*list != '\0') {
        const char *comma = strchr(list, ',');
        const size_t n = comma == nullptr ? strlen(list) : static_cast<size_t>(comma - list);
        // Empty pieces are skipped: "A,,B" gives A and B, and a trailing comma adds nothing. The
        // stored 1 is only a marker, since the scan asks just whether a name is present.
        if (n > 0)
            add_elt_ws_hash_string(set, list, static_cast<uint32_t>(n), 1);
        if (comma == nullptr)
            break;
        list = comma + 1;
    }
}

// The argument list of a relation name, or null.
const char *relation_arguments_of(const char *name, const concepts *extractor)
{
    if (extractor == nullptr || extractor->relations == nullptr || extractor->relation_arguments == nullptr)
        return nullptr;
    // relations maps a name to the byte offset of its list in relation_arguments, where lists are
    // NUL-ended. The pointer returned points into the extractor's string and must not outlive it.
    const uint32_t offset = get_info_hash_string(name, extractor->relations);
    if (offset == QV_NONE || offset >= last_c_d_string(extractor->relation_arguments))
        return nullptr;
    return get_buff_d_string(extractor->relation_arguments) + offset;
}

}  // namespace

int is_relation_concepts_result(uint32_t i, const concepts *extractor, concepts_engine *engine,
                                const concepts_result *result)
{
    // engine must be known before the pooled string below reads its pool.
    if (extractor == nullptr || extractor->relations == nullptr || engine == nullptr ||
        pattern_match_of(i, result) == CONCEPTS_NONE)
        return 0;
    tx_pooled_string name(engine->pool);
    if (name.s == nullptr || !get_type_concepts_result(name.s, i, extractor, result))
        return 0;
    // Only relations is asked here. get_relation_concepts_result also needs the argument list, so
    // it can still give 0 for a concept that passes this test.
    return get_info_hash_string(get_buff_d_string(name.s), extractor->relations) != QV_NONE ? 1 : 0;
}

uint32_t get_relation_concepts_result(d_string *name_out, d_string *arg_names_out, d_string *arg_values_out,
                                      uint32_t i, const concepts *extractor, concepts_engine *engine,
                                      const concepts_result *result)
{
    // Emptied before any test, so that an early return leaves nothing of an earlier concept
    // behind.
    clear_d_string(name_out);
    clear_d_string(arg_names_out);
    clear_d_string(arg_values_out);
    const uint32_t m = pattern_match_of(i, result);
    if (m == CONCEPTS_NONE || extractor == nullptr || engine == nullptr)
        return 0;
    // Written before the relation test, so the caller gets the pattern name even when 0 comes
    // back.
    get_type_concepts_result(name_out, i, extractor, result);
    const char *list = relation_arguments_of(get_buff_d_string(name_out), extractor);
    if (list == nullptr)
        return 0;
    tx_pooled_string analysis(engine->pool);
    if (analysis.s == nullptr)
        return 0;
    // m serves directly as the grammar's match number, since pattern matches come first in the
    // numbering.
    get_string_analysis_tx_result(analysis.s, m, result->tx_result);
    return read_relation_arguments_concepts(arg_names_out, arg_values_out, get_buff_d_string(analysis.s),
                                            last_c_d_string(analysis.s), list, engine);
}

// Appends to both outputs without emptying them; the caller clears them when it wants this
// relation alone.
uint32_t read_relation_arguments_concepts(d_string *arg_names_out, d_string *arg_values_out, const char *analysis,
                                          uint64_t length, const char *list, concepts_engine *engine)
{
    if (analysis == nullptr || list == nullptr || engine == nullptr)
        return 0;
    // An analysis is text: a NUL byte would split a value into two packed entries.
    length = strnlen(analysis, length);
    if (length == 0)
        return 0;
    tx_pooled_string last(engine->pool);
    tx_pooled_tab kinds(engine->pool);
    dt_lent_hs arguments(engine->pool);
    if (last.s == nullptr || kinds.t == nullptr || arguments.item == nullptr)
        return 0;
    // Names left from an earlier use would count as arguments of this relation. last and kinds
    // need no clearing, as the scan writes them before it reads them.
    clear_hash_string(arguments.item);
    add_argument_names(arguments.item, list);
    // Filled by position: the names and values outputs have the same type, so swapping them would
    // compile unnoticed.
    relation_scan scan{analysis, length, arguments.item, arg_names_out, arg_values_out, last.s, kinds.t};
    scan.run();
    // Garbled text can end more values than it opened arguments; callers and tag callbacks
    // walk one name per value, so the missing ones are empty.
    for (; scan.nb_names < scan.count; scan.nb_names++)
        memcat_d_string(arg_names_out, "", 1);
    return scan.count;
}

int is_mcat_relation_concepts_result(uint32_t i, const concepts_result *result)
{
    if (result == nullptr || result->tagger_result != nullptr)
        return 0;
    const uint32_t m = concept_match_concepts_result(result, i);
    // The subtraction comes after the test that m is not below the pattern matches, so it cannot
    // wrap.
    return m != CONCEPTS_NONE && m >= result->nb_pattern_matches && m - result->nb_pattern_matches < result->nb_rule_matches
               ? 1
               : 0;
}

uint32_t nb_args_relation_concepts_result(uint32_t i, const concepts_result *result)
{
    // This test also rules out a null result and a concept without a match, so the subtraction
    // below needs no test of its own.
    if (!is_mcat_relation_concepts_result(i, result))
        return 0;
    const uint32_t k = concept_match_concepts_result(result, i) - result->nb_pattern_matches;
    return static_cast<uint32_t>(get_at_dl_tab(result->rule_match_nb_args, k));
}

int get_arg_pos_relation_concepts_result(uint32_t *start, uint32_t *end, uint32_t i, uint32_t a,
                                         const concepts_result *result)
{
    // A bad argument leaves start and end untouched, while one with an unknown end still has both
    // written; only the return value tells whether they may be used.
    const uint32_t x = rule_argument_of(i, a, result);
    if (x == CONCEPTS_NONE)
        return 0;
    *start = pair_side(result->arg_positions, x, 0);
    *end = pair_side(result->arg_positions, x, 1);
    return *start != CONCEPTS_NONE && *end != CONCEPTS_NONE ? 1 : 0;
}

int get_arg_word_pos_relation_concepts_result(uint32_t *start, uint32_t *end, uint32_t i, uint32_t a,
                                              const concepts_result *result)
{
    const uint32_t x = rule_argument_of(i, a, result);
    if (x == CONCEPTS_NONE)
        return 0;
    *start = pair_side(result->arg_word_positions, x, 0);
    *end = pair_side(result->arg_word_positions, x, 1);
    if (*start == CONCEPTS_NONE)
        return 0;
    return *end != CONCEPTS_NONE ? 1 : 0;
}

int get_arg_relation_concepts_result(d_string *out, uint32_t i, uint32_t a, const concepts_result *result)
{
    clear_d_string(out);
    uint32_t start = 0, end = 0;
    if (!get_arg_pos_relation_concepts_result(&start, &end, i, a, result))
        return 0;
    // The end is inclusive and is cut to the text's length by the span reader, which also refuses
    // a start past the text.
    return get_text_span_concepts_result(out, start, end, result) != 0 ? 1 : 0;
}

int get_arg_id_relation_concepts_result(d_string *out, uint32_t i, uint32_t a, const concepts *extractor,
                                        const concepts_result *result)
{
    clear_d_string(out);
    const uint32_t x = rule_argument_of(i, a, result);
    if (x == CONCEPTS_NONE || extractor == nullptr)
        return 0;
    const auto id = static_cast<uint32_t>(get_at_dl_tab(result->arg_concepts, x));
    // Keeps an argument without a valid concept number from reaching the name lookup.
    if (id >= extractor->nb_concepts)
        return 0;
    return get_str_concepts(out, id, extractor);
}

int get_arg_info_relation_concepts_result(d_string *out, uint32_t i, uint32_t a, const concepts_result *result)
{
    clear_d_string(out);
    const uint32_t x = rule_argument_of(i, a, result);
    if (x == CONCEPTS_NONE)
        return 0;
    // Informations lie NUL-ended in one string, and the table gives each argument's byte offset
    // into it. A missing one still returns 1; 0 is kept for a bad argument.
    const auto offset = static_cast<uint32_t>(get_at_dl_tab(result->arg_info_offsets, x));
    if (offset != CONCEPTS_NONE && result->arg_infos != nullptr && offset < last_c_d_string(result->arg_infos))
        strcpy_d_string(out, get_buff_d_string(result->arg_infos) + offset);
    return 1;
}

void find_original_terms_concepts_result(concepts_result *result, const concepts *extractor,
                                         const hash_long *positions, const d_strings *terms)
{
    (void)extractor;
    if (result == nullptr || positions == nullptr || terms == nullptr || result->original_terms == nullptr)
        return;
    // The terms of the last document must not stay on the concepts of this one.
    clear_d_strings(result->original_terms);
    const uint32_t n = nb_concepts_result(result);
    for (uint32_t i = 0; i < n; i++) {
        uint32_t start = CONCEPTS_NONE, end = CONCEPTS_NONE;
        get_pos_concepts_result(&start, &end, i, result);
        const uint32_t m = concept_match_concepts_result(result, i);
        // Only the start is needed as a key, so an unknown end does not exclude the concept. An
        // unknown start must not be looked up as if it were a position.
        if (start == CONCEPTS_NONE || m == CONCEPTS_NONE)
            continue;
        // The keys must be in the coordinates get_pos_concepts_result returns, which are the
        // mapped ones when positions are mapped. Concepts sharing a start get the same term.
        const uint32_t term = get_info_hash_long(static_cast<int32_t>(start), positions);
        if (term != QV_NONE && term < get_nb_strings_d_strings(terms))
            set_at_d_strings(result->original_terms, m, get_at_d_strings(nullptr, terms, term));
    }
}
