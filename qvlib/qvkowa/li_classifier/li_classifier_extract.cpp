// Extraction with a rule-language classifier: the phrase matchers over the "/"-joined token
// strings, then the REGEX automata over the text, with the REGEX de-duplication and the
// information templates. Read-only on the classifier; scratch comes from the caller's pool.
#include <algorithm>
#include <cstring>

#include "qvfs/algo/fso_match.h"
#include "qvfs/core/fso.h"
#include "qvkowa/li_classifier/li_classifier.h"
#include "qvkowa/li_classifier/li_classifier_results.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_info.h"
#include "qvltk/fpat_match.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "zade/dt_engine.h"
#include "zade/hash_long.h"

namespace {

using lent_dl = dt_lent<dl_tab, get_dl_dt_engine, release_dl_dt_engine>;
using lent_ds = dt_lent<d_string, get_ds_dt_engine, release_ds_dt_engine>;

// What a pass knows of the text's tokens.
struct token_tables {
    // Character offset of a token's first character in the text, indexed by token number.
    const int32_t *starts;      // or null
    // Offset of a token's last character, inclusive: the REGEX pass compares it for equality with
    // a match's inclusive end.
    const int32_t *ends;        // or null
    const int32_t *sentences;   // or null
    // Number of tokens the arrays cover; a token number at or past it must not index them.
    uint32_t count;
};

// Offsets count only as a pair. With just one of the two arrays given, the passes behave as if
// there were none.
bool has_offsets(const token_tables &t) { return t.starts != nullptr && t.ends != nullptr; }

uint32_t sentence_of(const token_tables &t, uint32_t token)
{
    // The range check matters when there are no offsets: the phrase pass then has not compared the
    // token number with count before calling this.
    return t.sentences != nullptr && token < t.count ? static_cast<uint32_t>(t.sentences[token]) : QV_NONE;
}

// One phrase matcher and its match-id map.
struct phrase_matcher {
    // Null means this kind of entry is absent; phrase_pass then succeeds without reporting a
    // match.
    fpat *matcher;
    uint32_t map_count;   // QV_NONE: no map
    // Turns a match id into the set number that is reported. Without a usable map the match id
    // itself is the set number.
    const int32_t *map;
    bool exports;         // reports export matches (origin 0) instead of concept matches
};

// Puts a slash at both ends so that the first and last tokens can match patterns of the form
// '/t1/.../tn/'. For example "new/york" becomes "/new/york/", and an empty token string becomes
// "//".
bool build_framed(d_string *out, const char *tokens)
{
    clear_d_string(out);
    return fast_strcat_d_string(out, "/") != 0 && fast_strcat_d_string(out, tokens) != 0 &&
           fast_strcat_d_string(out, "/") != 0;
}

// Steps 3 and 4 (and 6): positions of the framed string map to tokens directly through the
// token map, whose entry p + 1 is the token of token-string character p.
bool phrase_pass(li_classifier_results *results, const char *framed, const int32_t *token_map,
                 const phrase_matcher &pm, const token_tables &tokens, dt_engine *pool)
{
    if (pm.matcher == nullptr)
        return true;
    // Occurrences come as pairs, start at 2k and end at 2k + 1, while infos holds one match id per
    // occurrence.
    lent_dl occ(pool), infos(pool);
    lent_ds info(pool);
    if (occ.item == nullptr || infos.item == nullptr || info.item == nullptr)
        return false;
    const uint32_t n = match_string_fpat(occ.item, nullptr, infos.item, framed, pm.matcher, FPAT_MATCH_ALL);
    // The raw pointers are taken after the matcher has filled the tables, since filling may change
    // where the data lies.
    const int32_t *positions = get_pointer_dl_tab(occ.item);
    const int32_t *ids = get_pointer_dl_tab(infos.item);
    const bool mapped = pm.matcher->info != nullptr && pm.map_count != QV_NONE && pm.map != nullptr;
    const bool string_infos = has_string_info_fpat(pm.matcher) != 0;
    for (uint32_t k = 0; k < n; k++) {
        const int32_t start = positions[2 * k];
        const int32_t end = positions[2 * k + 1];
        // An end of 0 leaves no character before it. The next test likewise skips matches that are
        // empty or start below 0, so the token map is never read at a negative index.
        if (end == 0)
            continue;
        const int32_t last = end - 1;
        if (last < start || start < 0)
            continue;
        // Framed positions index the map without adjustment because the leading slash shifts them
        // by one. In "/new/york/" the 'n' is at 1, which is the entry for token-string character
        // 0. A match opening on the leading slash reads entry 0, so that entry must hold a token
        // too.
        const uint32_t first_token = static_cast<uint32_t>(token_map[start]);
        const uint32_t last_token = static_cast<uint32_t>(token_map[last]);
        if (last_token < first_token)
            continue;
        const uint32_t index = static_cast<uint32_t>(ids[k]);
        // The raw match id stays in index because the matcher's information text is looked up by
        // it, not by the mapped set number.
        uint32_t set = index;
        if (mapped) {
            if (index >= pm.map_count)
                continue;   // an id the map does not know names no set
            set = static_cast<uint32_t>(pm.map[index]);
        }
        // The string is reused across matches. Without this clear, a matcher that has no string
        // infos would not be sure to report an empty text.
        clear_d_string(info.item);
        if (string_infos)
            get_info_fpat(info.item, index, pm.matcher);
        // Without token offsets the reported characters are positions in the framed string; with
        // them they are offsets in the text.
        uint32_t first_char = static_cast<uint32_t>(start);
        uint32_t last_char = static_cast<uint32_t>(last);
        if (has_offsets(tokens)) {
            // Checking the last token is enough for both reads below, as first_token was already
            // found to be no greater than last_token.
            if (last_token >= tokens.count)
                continue;
            first_char = static_cast<uint32_t>(tokens.starts[first_token]);
            last_char = static_cast<uint32_t>(tokens.ends[last_token]);
        }
        const uint32_t sentence = sentence_of(tokens, first_token);
        const int ok = pm.exports ? add_match_export_li_classifier_results(results, set, first_token, last_token,
                                                                           first_char, last_char, sentence,
                                                                           LI_CLASSIFIER_ORIGIN_PHRASE, info.item)
                                  : add_match_li_classifier_results(results, set, first_token, last_token,
                                                                    first_char, last_char, sentence, info.item);
        if (ok == 0)
            return false;
    }
    return true;
}

// The information string of a REGEX match: its template with the comma at the very start
// and the first comma after each colon doubled, so that the "number:" prefix and the text
// after it survive the comma splitting of the caller.
bool fill_template(d_string *out, const li_classifier *c, uint32_t number)
{
    clear_d_string(out);
    // A missing template is not an error: the information string stays empty and the match is
    // still reported. The buffer must end in NUL, because the loop below stops only at a NUL and
    // would otherwise run past the end.
    if (c->nb_templates == 0 || c->nb_templates == QV_NONE || c->template_starts == nullptr ||
        c->templates == nullptr || number >= c->nb_templates || c->templates_length == 0 ||
        c->templates[c->templates_length - 1] != 0)
        return true;
    const uint32_t at = c->template_starts[number];
    if (at >= c->templates_length)
        return true;
    // Set by a colon and cleared by the next comma, so only one comma per colon is doubled. The
    // template "12:a,b,c" gives "12:a,,b,c", and ",x:y,z" gives ",,x:y,,z".
    bool armed = false;
    for (const char *p = c->templates + at; *p != 0; p++) {
        // Decided before armed is updated, since the comma being doubled is also the one that
        // disarms.
        const bool twice = *p == ',' && (p == c->templates + at || armed);
        if (*p == ':')
            armed = true;
        else if (*p == ',')
            armed = false;
        if (d_string_add_char(out, *p) == 0 || (twice && d_string_add_char(out, ',') == 0))
            return false;
    }
    return true;
}

}  // namespace

// Sets gone[k] to 1 for matches of a REGEX number that lose against another match of the same
// number; different numbers never affect one another. Ranges are inclusive and gone must have room
// for n flags. For one number, the matches [2,5], [2,9], [4,9] give 1, 0, 1: the second covers the
// first, and the third lies inside the second.
void mark_dropped_regex_matches_li_classifier(const int32_t *pos, const int32_t *id, uint32_t n, int32_t *gone,
                                              hash_long *reference)
{
    clear_hash_long(reference);
    for (uint32_t k = 0; k < n; k++)
        gone[k] = 0;
    // Per REGEX number the last match retained is the reference a new match is weighed against.
    for (uint32_t k = 0; k < n; k++) {
        // Match ids start at 1 and REGEX numbers at 0.
        const int32_t number = id[k] - 1;
        const uint32_t ref = get_info_hash_long(number, reference);
        if (ref == QV_NONE) {
            // The table stores the index of the match, not its position, so both its range and its
            // gone flag can be reached later.
            add_elt_hash_long(reference, number, k);
            continue;
        }
        const int32_t start = pos[2 * k], end = pos[2 * k + 1];
        const int32_t ref_start = pos[2 * ref], ref_end = pos[2 * ref + 1];
        bool becomes_reference = false;
        // A later end makes the new match the reference even when the old one is kept. With [0,4]
        // then [3,8] both survive, and the next match is weighed against [3,8] only.
        if (end > ref_end) {
            becomes_reference = true;
            if (start <= ref_start)
                gone[ref] = 1;   // it covers the reference
        } else if (end < ref_end) {
            // Starting earlier but ending earlier is a partial overlap or a separate match, so
            // both are kept and the reference moves to the new one.
            if (start < ref_start)
                becomes_reference = true;
            else
                gone[k] = 1;     // inside the reference
        } else if (ref_start < start) {
            // Same end, later start: the shorter match is dropped. Two identical ranges meet
            // neither this test nor the next, so both are kept and the earlier one stays the
            // reference.
            gone[k] = 1;
        } else if (start < ref_start) {
            becomes_reference = true;
            gone[ref] = 1;
        }
        if (becomes_reference)
            chg_info_hash_long(reference, number, k);
    }
}

namespace {

// The REGEX pass over a text whose first mapped bytes char_to_token covers: the lower-cased
// text may be longer than the text the map was made for (a letter whose lower case takes
// more bytes), and its matches past the map cannot be placed on tokens.
int regex_pass(li_classifier_results *results, const char *text, fso *automaton, const int32_t *char_to_token,
               size_t mapped, const int32_t *token_starts, const int32_t *token_ends, const int32_t *sentences,
               uint32_t nb_tokens, const li_classifier *c, dt_engine *pool)
{
    // Tested before the other arguments, so a classifier without this automaton succeeds whatever
    // else is null.
    if (automaton == nullptr)
        return 1;
    if (results == nullptr || text == nullptr || char_to_token == nullptr || c == nullptr || pool == nullptr)
        return 0;
    lent_dl positions(pool), ids(pool), dropped(pool);
    lent_ds info(pool);
    using lent_hl = dt_lent<hash_long, get_hash_long_dt_engine, release_hash_long_dt_engine>;
    lent_hl reference(pool);
    if (positions.item == nullptr || ids.item == nullptr || dropped.item == nullptr || info.item == nullptr ||
        reference.item == nullptr)
        return 0;
    clear_hash_long(reference.item);
    const uint32_t n = match_string_fso_with_info(positions.item, ids.item, text, automaton, MATCH_LONGEST);
    if (n == 0)
        return 1;
    // Writing the last slot gives the table its n entries before its raw pointer is taken; the
    // marking function writes through that pointer and cannot enlarge the table.
    if (set_at_dl_tab(dropped.item, n - 1, 0) == nullptr)
        return 0;
    const int32_t *pos = get_pointer_dl_tab(positions.item);
    const int32_t *id = get_pointer_dl_tab(ids.item);
    int32_t *gone = get_pointer_dl_tab(dropped.item);
    // Marking covers the whole match list before the token checks below, so a match that fails
    // those checks has still been weighed against the others.
    mark_dropped_regex_matches_li_classifier(pos, id, n, gone, reference.item);
    const token_tables tokens{token_starts, token_ends, sentences, nb_tokens};
    // The smaller length bounds the map reads. If the text has 10 bytes and its lower-cased form
    // 11, a match ending at byte 10 is skipped because the map stops at byte 9.
    const size_t text_length = std::min(strlen(text), mapped);
    for (uint32_t k = 0; k < n; k++) {
        if (gone[k] != 0)
            continue;
        const int32_t start = pos[2 * k], end = pos[2 * k + 1];
        // Here end is the last matched character itself, unlike in phrase_pass, where one is
        // subtracted first.
        if (start < 0 || end < start || static_cast<size_t>(end) >= text_length)
            continue;
        const uint32_t first_token = static_cast<uint32_t>(char_to_token[start]);
        const uint32_t last_token = static_cast<uint32_t>(char_to_token[end]);
        if (has_offsets(tokens)) {
            // With offsets, a match must begin on a token's first character and finish on a
            // token's last one. For a token at 4 to 7, a match 4 to 7 is kept and 5 to 7 is
            // skipped. The range tests come first because they protect the two array reads.
            // Without offsets, a match inside a token is accepted and assigned to that token.
            if (first_token >= nb_tokens || last_token >= nb_tokens || token_starts[first_token] != start ||
                token_ends[last_token] != end)
                continue;
        }
        // The same zero-based number selects the template and is reported as the set.
        const uint32_t number = static_cast<uint32_t>(id[k] - 1);
        if (!fill_template(info.item, c, number))
            return 0;
        if (add_match_export_li_classifier_results(results, number, first_token, last_token,
                                                   static_cast<uint32_t>(start), static_cast<uint32_t>(end),
                                                   sentence_of(tokens, first_token), LI_CLASSIFIER_ORIGIN_REGEX,
                                                   info.item) == 0)
            return 0;
    }
    return 1;
}

}  // namespace

int extract_fso_li_classifier_results(li_classifier_results *results, const char *text, fso *automaton,
                                      const int32_t *char_to_token, const int32_t *token_starts,
                                      const int32_t *token_ends, const int32_t *sentences, uint32_t nb_tokens,
                                      const li_classifier *c, dt_engine *pool)
{
    // Runs one automaton over a text that the character map covers in full. Results are not
    // cleared here, unlike in extract_li_classifier. A null text fails unless the automaton is
    // null as well.
    return regex_pass(results, text, automaton, char_to_token, text != nullptr ? strlen(text) : 0, token_starts,
                      token_ends, sentences, nb_tokens, c, pool);
}

int extract_li_classifier(li_classifier_results *results, const char *text, const char *lower_text,
                          const char *token_string, const int32_t *token_map, const int32_t *char_to_token,
                          const char *lower_token_string, const int32_t *lower_token_map,
                          const int32_t *token_starts, const int32_t *token_ends, const int32_t *sentences,
                          uint32_t nb_tokens, const li_classifier *c, dt_engine *pool)
{
    if (results == nullptr || c == nullptr || pool == nullptr)
        return 0;
    // Earlier matches are discarded once the arguments are accepted. If a later step returns 0,
    // results may hold the matches added before it.
    clear_li_classifier_results(results);
    const token_tables tokens{token_starts, token_ends, sentences, nb_tokens};
    lent_ds framed(pool);
    if (framed.item == nullptr)
        return 0;
    // Phrase matching needs both the token string and its map; lacking either, the step is skipped
    // without an error.
    if ((c->plain != nullptr || c->exports != nullptr) && token_string != nullptr && token_map != nullptr) {
        if (!build_framed(framed.item, token_string))
            return 0;
        // This pointer serves the two passes below only, as the same string is rebuilt for the
        // lower-cased tokens further down.
        const char *s = get_buff_d_string(framed.item);
        if (!phrase_pass(results, s, token_map, {c->plain, c->plain_map_count, c->plain_map, false}, tokens, pool) ||
            !phrase_pass(results, s, token_map, {c->exports, c->export_map_count, c->export_map, true}, tokens, pool))
            return 0;
    }
    if (char_to_token != nullptr) {
        // The character map is the text's; without the text it is taken to fit the lower-cased one.
        const char *mapped_text = text != nullptr ? text : lower_text;
        const size_t mapped = mapped_text != nullptr ? strlen(mapped_text) : 0;
        // The two REGEX passes each start with an empty reference table, so a match in the text
        // never drops one found in the lower-cased text.
        if (text != nullptr && regex_pass(results, text, c->regex, char_to_token, mapped, token_starts, token_ends,
                                          sentences, nb_tokens, c, pool) == 0)
            return 0;
        if (lower_text != nullptr && regex_pass(results, lower_text, c->lower_regex, char_to_token, mapped,
                                                token_starts, token_ends, sentences, nb_tokens, c, pool) == 0)
            return 0;
    }
    // The case-insensitive sets use their own token map, because lower-casing can change token
    // lengths and so shift positions in the framed string. The token numbers it yields still index
    // the same offset and sentence arrays.
    if ((c->lower_plain != nullptr || c->lower_exports != nullptr) && lower_token_string != nullptr &&
        lower_token_map != nullptr) {
        if (!build_framed(framed.item, lower_token_string))
            return 0;
        const char *s = get_buff_d_string(framed.item);
        if (!phrase_pass(results, s, lower_token_map,
                         {c->lower_plain, c->lower_plain_map_count, c->lower_plain_map, false}, tokens, pool) ||
            !phrase_pass(results, s, lower_token_map,
                         {c->lower_exports, c->lower_export_map_count, c->lower_export_map, true}, tokens, pool))
            return 0;
    }
    return 1;
}
