/*
 * Turns the hits of three kinds of matchers (a string classifier, an fpat matcher and the level
 * automata) into numbered records of one tx_match_table. The first two sources hand back entry
 * texts, comma-separated lists that read_entry splits into a pattern, its information and a
 * verdict on its category condition. While they append records they can also add the pattern's
 * letter as a transition of the sentence automaton, and the level automata then match against that
 * enriched automaton. So the level step has to run last: it needs those transitions, and it
 * numbers its analyses from the match count it finds on entry. The shared state is the table's
 * count, which is both the number of the next match and the index of its slots.
 */
#include "qvtcat/tx/tx_sources.h"

#include <cctype>
#include <cstring>

#include "qvcl/classifier.h"
#include "qvfs/algo/fso_grep.h"
#include "qvfs/algo/fso_byte_table.h"
#include "qvfs/algo/fso_match.h"
#include "qvfs/algo/p_engine.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_info.h"
#include "qvltk/fpat_match.h"
#include "qvltk/rtn_earley.h"
#include "qvltk/sentence_token.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/static_dl2_tab.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtcat/normalizer/normalizer.h"
#include "qvtcat/tx/tx_context.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_engine.h"
#include "qvtcat/tx/tx_parse_clean.h"
#include "zade/dt_engine.h"
#include "zade/hash_string.h"
#include "zade/lset.h"

namespace {

constexpr uint32_t NO_PATTERN = QV_NONE;   // a key that names no pattern
constexpr char QVOP_IN[] = "__QVOP1:";
constexpr char QVOP_OUT[] = "__QVOP2:";
constexpr char CONDITION[] = "__COND:";

bool starts_with(const char *at, const char *end, const char *prefix, size_t length)
{
    // The length is tested before memcmp so that a field shorter than the prefix is not read past
    // its end.
    return static_cast<size_t>(end - at) >= length && std::memcmp(at, prefix, length) == 0;
}

// The end of the field at `at`: the next "," (or ":" too when colon_stops), or end.
const char *find_stop(const char *at, const char *end, bool colon_stops)
{
    while (at < end && *at != ',' && !(colon_stops && *at == ':'))
        at++;
    return at;
}

// A NUL-ended copy of [begin, end) in scratch, or null without memory.
const char *terminated(d_string *scratch, const char *begin, const char *end)
{
    if (ncpy_d_string(scratch, begin, static_cast<uint64_t>(end - begin)) == 0)
        return nullptr;
    // The pointer is scratch's own buffer, good only until scratch is written again. read_entry
    // reuses one scratch for the key and then the category, which works because the key is already
    // a number by then.
    return get_buff_d_string(scratch);
}

// The pattern a key names, or NO_PATTERN; ids past the data's patterns name none.
uint32_t resolve_key(const char *begin, const char *end, int key_kind, const tx_data *data, d_string *scratch)
{
    uint32_t id = NO_PATTERN;
    if (key_kind == TX_KEY_NAMES) {
        const char *name = terminated(scratch, begin, end);
        if (name == nullptr || data->pattern_ids == nullptr)
            return NO_PATTERN;
        id = get_info_hash_string(name, data->pattern_ids);
    } else {
        // An empty key is refused because it would otherwise come out as 0 and name pattern 0.
        // Nine digits at most give 999999999, so the uint32 arithmetic below cannot overflow.
        if (begin == end || end - begin > 9)
            return NO_PATTERN;
        id = 0;
        for (const char *c = begin; c < end; c++) {
            if (*c < '0' || *c > '9')
                return NO_PATTERN;
            // For "17" the id goes 0, 1, 17. Leading zeros are accepted, so "007" is pattern 7.
            id = id * 10 + static_cast<uint32_t>(*c - '0');
        }
    }
    // One range check for both kinds of key: a pattern that leaves here can index the per-pattern
    // arrays of data.
    return id < data->nb_patterns ? id : NO_PATTERN;
}

// One entry of an entry text, read from at.
struct entry {
    uint32_t pattern;
    // info to info_end is a half-open slice of the text being read, without a NUL of its own. It
    // lasts only as long as that text, and the two are equal when the entry has no information.
    const char *info;
    const char *info_end;
    // False when the key names no pattern or the category condition fails. The caller skips the
    // entry but still continues from the returned position.
    bool kept;
    // Set only if the caller asked for conditions and the text after the key begins with
    // "__COND:".
    bool conditional;
};

// Reads the entry that starts at `at` and returns where the next one starts. Without a
// category set no category is in it: "__QVOP1:" entries drop, "__QVOP2:" entries stay.
const char *read_entry(entry &out, const char *at, const char *end, int key_kind, bool conditions,
                       const hash_string *categories, const tx_data *data, d_string *scratch)
{
    // The key ends at the first ":" or ",". With number keys, "12:abc,7" yields pattern 12 with
    // information "abc" and returns the address of "7"; the next call yields pattern 7 with empty
    // information and returns end.
    const char *key_end = find_stop(at, end, true);
    out.pattern = resolve_key(at, key_end, key_kind, data, scratch);
    out.kept = out.pattern != NO_PATTERN;
    out.conditional = false;
    out.info = out.info_end = key_end;
    // An entry that is only a key. The result is end or one past the comma, so a caller looping
    // while at < end moves forward even over an empty entry.
    if (key_end == end || *key_end == ',')
        return key_end == end ? end : key_end + 1;
    const char *rest = key_end + 1;
    const bool in = starts_with(rest, end, QVOP_IN, sizeof QVOP_IN - 1);
    if (in || starts_with(rest, end, QVOP_OUT, sizeof QVOP_OUT - 1)) {
        // The length of QVOP_IN serves both prefixes because they are equally long, eight
        // characters. Changing one of them alone would misplace the category.
        const char *category = rest + sizeof QVOP_IN - 1;
        const char *category_end = find_stop(category, end, true);
        bool found = false;
        // A name that cannot be copied counts as not found, so an "in" entry drops and an "out"
        // entry stays, as without a category set.
        if (categories != nullptr && out.kept) {
            const char *name = terminated(scratch, category, category_end);
            found = name != nullptr && get_info_hash_string(name, categories) != QV_NONE;
        }
        // The entry stays when being found agrees with what the prefix asks. With "sport" in the
        // set, "5:__QVOP1:sport:x" is kept (true == true) and "5:__QVOP2:sport:x" is dropped (true
        // != false).
        out.kept = out.kept && found == in;
        // The information starts after the category's ":". If the category is ended by a comma
        // instead, rest stays on that comma and the information below comes out empty.
        rest = category_end < end && *category_end == ':' ? category_end + 1 : category_end;
    } else if (conditions && starts_with(rest, end, CONDITION, sizeof CONDITION - 1)) {
        // rest does not move here, so "__COND:" remains part of the stored information.
        out.conditional = true;
    }
    out.info = rest;
    // Only a comma ends the information; colons belong to it, so "3:a:b,4" gives "a:b".
    out.info_end = find_stop(rest, end, false);
    return out.info_end == end ? end : out.info_end + 1;
}

// Writes the record in the slot of the next match number but does not raise the count. The caller
// does that, directly or through append_info, once the rest of the match is stored; until then the
// record does not count and the next append overwrites it.
bool append_record(tx_match_table *table, uint32_t first, uint32_t last, uint32_t pattern, uint32_t weight = 1)
{
    const uint32_t at = table->count * TX_MATCH_FIELDS;
    const uint32_t values[TX_MATCH_FIELDS] = {first, last, pattern, weight, table->count};
    for (uint32_t i = TX_MATCH_FIELDS; i-- > 0;)   // the last first: the table grows once
        if (set_at_dl_tab(table->records, at + i, static_cast<int32_t>(values[i])) == nullptr)
            return false;
    return true;
}

// Stores a match's information under its number and counts the match.
bool append_info(tx_match_table *table, const char *info, const char *info_end, bool nul_when_empty)
{
    // The information of match n lies between offsets n and n + 1. If infos holds 10 bytes and
    // "abc" is added, offset n is 10, three bytes and a NUL follow, and offset n + 1 is 14.
    const uint64_t start = last_c_d_string(table->infos);
    if (set_at_dl_tab(table->info_offsets, table->count, static_cast<int32_t>(start)) == nullptr)
        return false;
    const auto length = static_cast<uint64_t>(info_end - info);
    if (length > 0 && memcat_d_string(table->infos, info, length) == 0)
        return false;
    // With nul_when_empty off, empty information takes no byte and both offsets are equal; with it
    // on, the match still owns an empty NUL-ended string.
    if ((length > 0 || nul_when_empty) && d_string_add_char(table->infos, 0) == 0)
        return false;
    // Raised first so that the closing offset lands in slot n + 1. The next match writes the same
    // value there as its own start.
    table->count++;
    return set_at_dl_tab(table->info_offsets, table->count, static_cast<int32_t>(last_c_d_string(table->infos))) !=
           nullptr;
}

// The pattern's letter from the state where `first` begins to the state after `last`.
void mark_words(fso *text_fso, uint32_t pattern, uint32_t first, uint32_t last, const dl_tab *state_of_word,
                const tx_data *data)
{
    // The table needs an entry for the word after the last one: words 2 to 3 are marked from the
    // state of word 2 to the state of word 4, so marking the final word of n words takes n + 1
    // entries.
    if (text_fso == nullptr || state_of_word == nullptr || last + 1 >= state_of_word->size)
        return;
    insert_level_marker(text_fso, pattern, static_cast<uint32_t>(get_at_dl_tab(state_of_word, first)),
                        static_cast<uint32_t>(get_at_dl_tab(state_of_word, last + 1)), data);
}

// The record keeps no kind flag: a matcher with a forward automaton but neither failure
// table nor reversed automaton (and no members or word dictionary) is the automaton-with-
// information kind the expression builder makes, its final types the set numbers + 1. An
// empty failure table counts as none (a record assembled by hand may carry one).
bool is_automaton_kind(const fpat *m)
{
    return m->forward != nullptr && (m->fail == nullptr || m->fail_count == 0) && m->reversed == nullptr &&
           m->single_words == 0 &&
           m->member_count == 0;
}

}  // namespace

// Adds the transition by which later level automata see that the pattern occurred between two
// states. Returns 1 when the transition was requested and 0 when a check ruled it out, for
// instance for a pattern without a letter. Callers here ignore the result, so a missing marker
// does not stop the match from being recorded.
int insert_level_marker(fso *text_fso, uint32_t pattern, uint32_t from, uint32_t to, const tx_data *data)
{
    if (text_fso == nullptr || data == nullptr || data->pattern_letters == nullptr || pattern >= data->nb_patterns)
        return 0;
    const uint32_t letter = data->pattern_letters[pattern];
    const uint32_t states = nbStates_fsobject(text_fso);
    if (letter == NO_PATTERN || from >= states || to >= states)
        return 0;
    text_fso->slots.addTrans(text_fso, from, &letter, to);
    return 1;
}

// Appends one record per kept entry, so a hit whose entry text is "3:a,8" can give two records
// over the same words. Returns the number appended, which may therefore differ from the number of
// classifier hits. A null text_fso or state_of_word only turns the marking off.
uint32_t match_w_classifier_and_add_to_fso(fso *text_fso, tx_match_table *table, const char *flat, char separator,
                                           const classifier *cl, int key_kind, const hash_string *categories,
                                           const dl_tab *state_of_word, const tx_data *data, tx_engine *engine)
{
    if (table == nullptr || flat == nullptr || cl == nullptr || data == nullptr || engine == nullptr)
        return 0;
    dt_engine *pool = engine->dt_engine;
    tx_pooled_tab words(pool), chars(pool);
    tx_pooled_string infos(pool), scratch(pool);
    if (words.t == nullptr || chars.t == nullptr || infos.s == nullptr || scratch.s == nullptr)
        return 0;
    const uint32_t found = match_pattern_with_string_classifier(words.t, chars.t, infos.s, flat, separator, cl, 0, 1,
                                                                engine->classifier_engine);
    const uint32_t before = table->count;
    const char *text = get_buff_d_string(infos.s);
    const char *text_end = text + last_c_d_string(infos.s);
    const char *at = text;
    // The entry texts stand one after another in infos, ended by NULs, in the order of the word
    // pairs. m and at must therefore advance together.
    for (uint32_t m = 0; m < found && at < text_end; m++) {
        const char *end = static_cast<const char *>(std::memchr(at, 0, static_cast<size_t>(text_end - at)));
        if (end == nullptr)
            end = text_end;
        const auto first = static_cast<uint32_t>(get_at_dl_tab(words.t, 2 * m));
        const auto last = static_cast<uint32_t>(get_at_dl_tab(words.t, 2 * m + 1));
        for (const char *e = at; e < end;) {
            entry en{};
            e = read_entry(en, e, end, key_kind, true, categories, data, scratch.s);
            if (!en.kept)
                continue;
            // Raised for kept entries only and not lowered here, so it accumulates over calls on
            // the same engine.
            if (en.conditional)
                engine->has_conditional = 1;
            mark_words(text_fso, en.pattern, first, last, state_of_word, data);
            // Out of memory ends the call, but matches counted so far stay in the table and are
            // reported in the return value.
            if (!append_record(table, first, last, en.pattern) || !append_info(table, en.info, en.info_end, false))
                return table->count - before;
        }
        // Reached even when no entry was kept; otherwise the next word pair would be read with
        // this match's text.
        at = end + 1;
    }
    return table->count - before;
}

// Replaces a match whose value is a set number + 1 by one match per member of that set. A match
// over 4..9 with value 3 reads row 2; if the row holds 5 and 8, the output is 4..9 twice, with
// values 6 and 9. The output tables must not be the input ones, because a set with several members
// makes n overtake i and would overwrite pairs not yet read.
uint32_t update_matches_with_fso_sets(dl_tab *out_pairs, dl_tab *out_infos, const dl_tab *pairs, const dl_tab *infos,
                                      uint32_t count, const fpat *matcher)
{
    if (out_pairs == nullptr || out_infos == nullptr || pairs == nullptr || infos == nullptr || matcher == nullptr ||
        matcher->extra == nullptr)
        return 0;
    const auto rows = static_cast<uint32_t>(matcher->extra_rows > 0 ? matcher->extra_rows : 0);
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; i++) {
        const auto row = static_cast<uint32_t>(get_at_dl_tab(infos, i)) - 1;   // 0 (no set) wraps past the rows
        if (row >= rows || row >= matcher->extra->nb_rows)
            continue;
        const uint32_t size = get_row_size_static_dl2_tab(matcher->extra, row);
        const int32_t *members = get_line_static_dl2_tab(matcher->extra, row);
        // A row stops at TX_LIST_END or at its size, whichever comes first, so a full row needs no
        // end mark.
        for (uint32_t k = 0; members != nullptr && k < size && members[k] != static_cast<int32_t>(TX_LIST_END); k++) {
            // Members go out + 1 to keep the convention of the input values, where 0 means
            // nothing. n rises only after the three writes, so a failure returns the number of
            // complete matches.
            if (set_at_dl_tab(out_pairs, 2 * n + 1, get_at_dl_tab(pairs, 2 * i + 1)) == nullptr ||
                set_at_dl_tab(out_pairs, 2 * n, get_at_dl_tab(pairs, 2 * i)) == nullptr ||
                set_at_dl_tab(out_infos, n, members[k] + 1) == nullptr)
                return n;
            n++;
        }
    }
    return n;
}

// Matches either the flat string or the running text, as mode says, and appends one record per
// kept entry of the information found. Only text mode trims white space, checks word borders and
// stores byte positions. Returns the number of matches appended.
uint32_t match_w_fpat_and_add_to_fso(fso *text_fso, tx_match_table *table, const char *text,
                                     const dl_tab *word_of_byte, const dl_tab *word_offsets, fpat *matcher, int mode,
                                     const hash_string *categories, const dl_tab *state_of_word, const tx_data *data,
                                     tx_engine *engine)
{
    if (table == nullptr || text == nullptr || word_of_byte == nullptr || matcher == nullptr || data == nullptr ||
        engine == nullptr || (mode != TX_FPAT_FLAT && mode != TX_FPAT_TEXT))
        return 0;
    dt_engine *pool = engine->dt_engine;
    tx_pooled_tab pairs(pool), values(pool), set_pairs(pool), set_values(pool);
    tx_pooled_string subject(pool), info(pool), scratch(pool);
    if (pairs.t == nullptr || values.t == nullptr || set_pairs.t == nullptr || set_values.t == nullptr ||
        subject.s == nullptr || info.s == nullptr || scratch.s == nullptr)
        return 0;
    const auto text_length = static_cast<int64_t>(std::strlen(text));
    const char *run = text;
    // The flat string is enclosed in slashes so that its first and last words have a slash on both
    // sides like the others. run then points into subject, which must stay unchanged until
    // matching is over.
    if (mode == TX_FPAT_FLAT) {
        if (strcpy_d_string(subject.s, "/") == 0 || memcat_d_string(subject.s, text, static_cast<uint64_t>(text_length)) == 0 ||
            d_string_add_char(subject.s, '/') == 0)
            return 0;
        run = get_buff_d_string(subject.s);
    }
    // The kind decides two things that must agree: which matcher runs, and whether a value is an
    // information number + 1 or the number itself when the information is fetched below.
    const bool automaton = is_automaton_kind(matcher);
    uint32_t found = 0;
    if (automaton) {
        // The engine keeps a dense table of the automaton, built on its first match; the
        // walk over the automaton's own slots serves the kinds that have none.
        const fso_byte_table *dense = get_fso_byte_tables(engine->byte_tables, matcher->forward);
        if (dense != nullptr) {
            found = match_string_fso_byte_table(pairs.t, values.t, run, dense, MATCH_LONGEST, false);
        } else {
            // The iterator is borrowed from the engine's pool and dropped before returning:
            // the caller may free the matcher while the engine lives on.
            p_engine *paths = engine->tag_engine != nullptr ? engine->tag_engine->p_engine : nullptr;
            void *iterator = paths != nullptr ? get_transX_p_engine(paths, matcher->forward) : nullptr;
            found = match_string_fso_with_info_iterator(pairs.t, values.t, run, matcher->forward, MATCH_LONGEST,
                                                        iterator);
            if (iterator != nullptr)
                release_transX_p_engine(paths, iterator);
            drop_foreign_transX_p_engine(paths);
        }
    } else {
        found = match_string_fpat(pairs.t, nullptr, values.t, run, matcher, FPAT_MATCH_ALL);
    }
    const dl_tab *spans = pairs.t;
    const dl_tab *numbers = values.t;
    // With sets, the values are set numbers + 1 and have to be expanded first. Afterwards they are
    // information numbers + 1 again, so the loop below reads both cases alike; found, spans and
    // numbers must change together.
    if (automaton && matcher->extra != nullptr) {
        found = update_matches_with_fso_sets(set_pairs.t, set_values.t, pairs.t, values.t, found, matcher);
        spans = set_pairs.t;
        numbers = set_values.t;
    }
    const uint32_t before = table->count;
    for (uint32_t m = 0; m < found; m++) {
        int64_t first = get_at_dl_tab(spans, 2 * m);
        int64_t last = get_at_dl_tab(spans, 2 * m + 1);
        // For flat "ab/cd" the subject is "/ab/cd/". A match of "/cd/" spans 3..6 and becomes
        // 3..4, which is "cd" in the flat string.
        if (mode == TX_FPAT_FLAT) {
            // The slashes on both ends dropped, in the flat string's own bytes (one before
            // the enclosed string's): the byte after the first slash is flat byte `first`.
            last -= 2;
        } else {
            // White space at the ends is trimmed so that the span can line up with words. A match
            // of nothing but white space ends with first > last and is dropped below. The cast is
            // needed because isspace is undefined for negative char values.
            while (first <= last && first < text_length && std::isspace(static_cast<unsigned char>(text[first])))
                first++;
            while (last >= first && last < text_length && std::isspace(static_cast<unsigned char>(text[last])))
                last--;
        }
        // Since first <= last, checking last against word_of_byte covers both lookups that follow.
        if (first > last || first < 0 || last >= text_length || static_cast<uint64_t>(last) >= word_of_byte->size)
            continue;
        const auto first_word = static_cast<uint32_t>(get_at_dl_tab(word_of_byte, static_cast<uint32_t>(first)));
        const auto last_word = static_cast<uint32_t>(get_at_dl_tab(word_of_byte, static_cast<uint32_t>(last)));
        bool aligned = true;
        // A text match may begin or end inside a word. With word 3 at bytes 10..14, a match over
        // 10..14 is aligned but one over 11..14 is not: it is still recorded, yet adds no letter,
        // since that would claim the whole word for the level automata. The ends of the text count
        // as borders.
        if (mode == TX_FPAT_TEXT && word_offsets != nullptr) {
            const bool starts = first == 0 || (2 * static_cast<uint64_t>(first_word) < word_offsets->size &&
                                               get_at_dl_tab(word_offsets, 2 * first_word) == first);
            const bool ends = last == text_length - 1 || (2 * static_cast<uint64_t>(last_word) + 1 < word_offsets->size &&
                                                          get_at_dl_tab(word_offsets, 2 * last_word + 1) == last);
            aligned = starts && ends;
        }
        const auto number = static_cast<uint32_t>(get_at_dl_tab(numbers, m));
        // 0 means no information for the automaton kind and is tested before number - 1, which
        // would wrap around.
        const int has_info = automaton ? (number > 0 && get_info_fpat_info(info.s, number - 1, matcher->info))
                                       : get_info_fpat(info.s, number, matcher);
        if (has_info == 0)
            continue;
        const char *entries = get_buff_d_string(info.s);
        const char *entries_end = entries + std::strlen(entries);
        for (const char *e = entries; e < entries_end;) {
            entry en{};
            // Conditions are not looked for here: "__COND:" stays plain information and the
            // engine's flag is left alone.
            e = read_entry(en, e, entries_end, TX_KEY_IDS, false, categories, data, scratch.s);
            if (!en.kept)
                continue;
            if (aligned)
                mark_words(text_fso, en.pattern, first_word, last_word, state_of_word, data);
            if (!append_record(table, first_word, last_word, en.pattern))
                return table->count - before;
            // These are the trimmed byte spans, counted by regex_count apart from the table's own
            // count. Flat and classifier matches add none, so a match number cannot be used
            // directly as an index here.
            if (mode == TX_FPAT_TEXT && table->regex_positions != nullptr) {
                if (set_at_dl_tab(table->regex_positions, 2 * table->regex_count + 1, static_cast<int32_t>(last)) ==
                        nullptr ||
                    set_at_dl_tab(table->regex_positions, 2 * table->regex_count, static_cast<int32_t>(first)) ==
                        nullptr)
                    return table->count - before;
                table->regex_count++;
            }
            if (!append_info(table, en.info, en.info_end, true))
                return table->count - before;
        }
    }
    return table->count - before;
}

namespace {

// The analysis of level match (from, to) for pattern p into out (left empty when none).
bool level_analysis(d_string *out, uint32_t p, uint32_t from, uint32_t to, uint32_t first_word, uint32_t end_word,
                    fso *text_fso, const sent_info *sentence, const dl_tab *word_of_state, const tx_data *data,
                    const tx_context *context, tx_engine *engine)
{
    // The caller reuses one string for its matches, so without this a match that has no analysis
    // would repeat the previous one's.
    clear_d_string(out);
    if (context == nullptr || context->showanalysis == 0)
        return true;
    // A grammar takes precedence: a pattern that has one does not reach the normalizer below, even
    // when its parse fails.
    if (data->has_rtn != nullptr && data->has_rtn[p] == 1 && data->pattern_rtns != nullptr &&
        data->pattern_rtns[p] != nullptr) {
        // A parse that cannot be reduced leaves the match without an analysis (the error is
        // raised); the other matches go on.
        if (grammar_analysis_tx(out, text_fso, from, to, p, sentence, word_of_state, data, engine) < 0)
            clear_d_string(out);
        return true;
    }
    if (data->pattern_types != nullptr && data->pattern_types[p] == TX_PATTERN_NORMALIZER &&
        data->normalizers != nullptr && data->normalizers[p] != nullptr && sentence != nullptr) {
        tx_pooled_string words(engine->dt_engine);
        if (words.s == nullptr)
            return false;
        const uint32_t nb_words = nb_words_sent_info(sentence);
        // Joins the words with single spaces. end_word is excluded, so 2 and 4 give words 2 and 3,
        // and a match that covers no word gives an empty string.
        for (uint32_t w = first_word; w < end_word && w < nb_words; w++) {
            if ((w > first_word && d_string_add_char(words.s, ' ') == 0) ||
                fast_strcat_d_string(words.s, si_word(sentence, w)) == 0)
                return false;
        }
        normalize_str_normalizer(out, get_buff_d_string(words.s), data->normalizers[p], engine->tag_engine);
    }
    return true;
}

// The analysis and a NUL under analysis number slot (the match is counted by the caller).
bool append_analysis(tx_match_table *table, uint32_t slot, const d_string *analysis)
{
    // Laid out like the information, with offsets slot and slot + 1 around the bytes, but the NUL
    // is written even for an empty analysis, so a level match has a string of its own.
    const uint64_t length = last_c_d_string(analysis);
    return set_at_dl_tab(table->analysis_offsets, slot, static_cast<int32_t>(last_c_d_string(table->analyses))) !=
               nullptr &&
           (length == 0 || memcat_d_string(table->analyses, get_buff_d_string(analysis), length)) &&
           d_string_add_char(table->analyses, 0) &&
           set_at_dl_tab(table->analysis_offsets, slot + 1, static_cast<int32_t>(last_c_d_string(table->analyses))) !=
               nullptr;
}

}  // namespace

// Runs the level automata in order over the same sentence automaton. Letters added for one level's
// matches are transitions the next level can use, so the order of the levels matters. Returns the
// number of level matches appended.
uint32_t match_w_tx_fso(tx_match_table *table, fso *text_fso, const dl_tab *state_of_word, const sent_info *sentence,
                        const dl_tab *word_of_state, const tx_data *data, const tx_context *context,
                        tx_engine *engine, const int32_t *priorities)
{
    (void)state_of_word;
    if (table == nullptr || text_fso == nullptr || word_of_state == nullptr || data == nullptr || engine == nullptr ||
        data->level_fsos == nullptr)
        return 0;
    dt_engine *pool = engine->dt_engine;
    tx_pooled_tab pairs(pool), types(pool);
    tx_pooled_string analysis(pool);
    lset *visited = get_lset_dt_engine(pool);
    if (pairs.t == nullptr || types.t == nullptr || analysis.s == nullptr || visited == nullptr) {
        if (visited != nullptr)
            release_lset_dt_engine(pool, visited);
        return 0;
    }
    // The matches of the other sources come first: analyses are numbered from this one.
    const uint32_t before = table->count;
    p_engine *paths = engine->tag_engine != nullptr ? engine->tag_engine->p_engine : nullptr;
    // visited is released by hand at the end, so a failure inside the loops clears ok and falls
    // through instead of returning.
    bool ok = true;
    for (uint32_t level = 0; level < data->nb_levels && ok; level++) {
        fso *automaton = data->level_fsos[level];
        if (automaton == nullptr || data->level_final_index == nullptr || data->level_pattern_lists == nullptr)
            continue;
        const uint32_t *index = data->level_final_index[level];
        const uint32_t *lists = data->level_pattern_lists[level];
        // Without its size table a level counts as empty, and its matches are skipped rather than
        // looked up unchecked.
        const uint32_t index_size = data->level_final_counts != nullptr ? data->level_final_counts[level] : 0;
        const uint32_t list_size = data->level_list_sizes != nullptr ? data->level_list_sizes[level] : 0;
        if (index == nullptr || lists == nullptr)
            continue;
        // The matches are collected before this level's own letters go in, so a level does not see
        // the letters it adds itself.
        const uint32_t found = match_aut_in_aut_fso_buff(pairs.t, types.t, text_fso, automaton, visited, paths);
        // No automaton runs after the last level, so its letters would have no reader and are not
        // inserted.
        const bool last_level = level + 1 == data->nb_levels;
        for (uint32_t m = 0; m < found && ok; m++) {
            const auto from = static_cast<uint32_t>(get_at_dl_tab(pairs.t, 2 * m));
            const auto to = static_cast<uint32_t>(get_at_dl_tab(pairs.t, 2 * m + 1));
            // Selects a pattern list: index gives its start in lists, and TX_LIST_END closes it.
            // With index {0, 3} and lists {4, 9, end, 2, end}, information 1 starts at 3 and
            // yields pattern 2 alone.
            const auto information = static_cast<uint32_t>(get_at_dl_tab(types.t, m));
            if (information >= index_size || from >= word_of_state->size || to >= word_of_state->size)
                continue;
            const auto first_word = static_cast<uint32_t>(get_at_dl_tab(word_of_state, from));
            const auto end_word = static_cast<uint32_t>(get_at_dl_tab(word_of_state, to));
            if (end_word < first_word)
                continue;
            // The target state stands before end_word, so states of words 2 and 5 cover words 2 to
            // 4. A match that covers no word is placed on first_word, which also avoids going
            // below 0.
            const uint32_t last_word = end_word == first_word ? first_word : end_word - 1;
            uint32_t weight = 1;
            // The records of one match share the highest priority in its list. any makes the first
            // valid pattern count even when negative: -5 and -2 give -2, not 0. The weight is
            // stored as unsigned bits, so a negative one must be read back as int32_t.
            if (priorities != nullptr) {
                bool any = false;
                int32_t best = 0;
                for (uint32_t k = index[information]; k < list_size && lists[k] != TX_LIST_END; k++)
                    if (lists[k] < data->nb_patterns && (!any || priorities[lists[k]] > best)) {
                        best = priorities[lists[k]];
                        any = true;
                    }
                weight = static_cast<uint32_t>(best);
            }
            for (uint32_t k = index[information]; k < list_size && lists[k] != TX_LIST_END; k++) {
                const uint32_t p = lists[k];
                if (p >= data->nb_patterns)
                    continue;
                if (!last_level)
                    insert_level_marker(text_fso, p, from, to, data);
                if (!append_record(table, first_word, last_word, p, weight) ||
                    !level_analysis(analysis.s, p, from, to, first_word, end_word, text_fso, sentence,
                                    word_of_state, data, context, engine)) {
                    ok = false;
                    break;
                }
                // Analyses are numbered from 0 for this call, records from the start of the table:
                // with 7 matches before, match 9 has analysis 2.
                ok = append_analysis(table, table->count - before, analysis.s);
                if (!ok)
                    break;
                // Level matches store no information, so append_info does not count them. The
                // count rises here, after record and analysis are both in place.
                table->count++;
            }
        }
    }
    release_lset_dt_engine(pool, visited);
    return table->count - before;
}
