// German compound analysis: normalisation, the whole-word and hyphen shortcuts, the factor
// search, the compound and split tables, and one analysis per factor.
#include "qvmrph/mdic/mdic_germanic.h"

#include <cstring>

#include "qvcl/classifier.h"
#include "qvfs/algo/fso_membership.h"
#include "qvfs/algo/fso_transduce.h"
#include "qvfs/repr/at_dir_13.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic/mdic_germanic_scratch.h"
#include "qvmrph/mdic/mdic_germanic_search.h"
#include "qvmrph/mdic/mdic_lookup.h"
#include "qvmrph/mrph_engine.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/case.h"

namespace {

constexpr char CLASSIFIER_SEPARATOR = '/';   // what the compound and root tables were built with
constexpr uint32_t SPLIT_MAX_CUTS = 4;        // pieces a split-table value may cut before the rest

using germanic_scratch::append_piece;
using germanic_scratch::borrowed_dl;
using germanic_scratch::borrowed_ds;
using germanic_scratch::piece_cursor;

// The info of key in a classifier into info; false when absent (or no table).
bool lookup_info(d_string *info, const char *key, const classifier *cl)
{
    // A null table counts as not found, so callers can pass optional tables without testing them.
    return cl != nullptr && lookup_string_entry_classifier(info, key, CLASSIFIER_SEPARATOR, cl, nullptr) != 0;
}

// The prefix-root info of a non-last factor, looked up in the first table then the main one.
bool lookup_prefix_root(d_string *info, const char *factor, const mdic *md)
{
    // Without the main table the first one is not asked either. With it, an entry in the first
    // table wins.
    if (md->prefix_roots == nullptr)
        return false;
    return lookup_info(info, factor, md->prefix_roots_first) || lookup_info(info, factor, md->prefix_roots);
}

// The earlier analysis asks the main prefix-root table only.
bool lookup_prefix_root_main(d_string *info, const char *factor, const mdic *md)
{
    return lookup_info(info, factor, md->prefix_roots);
}

// W: the word lower-cased (or normalised, or as it stands with raw).
bool normalise_word(d_string *w, const char *word, const mdic *md, mrph_engine *engine, int raw)
{
    // The normaliser and the lower-case table are alternatives: when the record has a normaliser
    // the table is not applied, not even if the transduction gives no result and the word is
    // copied as it stands.
    if (raw == 0 && md->normalizer != nullptr) {
        borrowed_ds scratch(engine);
        if (scratch.s == nullptr)
            return false;
        if (sequ_transduce_ascii_fso(w, word, md->normalizer, 0, 1, scratch.s) != QV_NONE)
            return true;
        return strcpy_d_string(w, word) != 0;
    }
    if (strcpy_d_string(w, word) == 0)
        return false;
    // Source and destination are the same buffer, so the copy made above is rewritten in place and
    // the caller's word is not changed.
    if (raw == 0)
        tolower_all_brute_str_direct(get_buff_d_string(w), get_buff_d_string(w), lower_table_mdic(md));
    return true;
}

// The factors cut further through the predefined compounds or the split table.
uint32_t refine_factors(d_string *out, const d_string *in, uint32_t count, const mdic *md, mrph_engine *engine,
                        int split)
{
    clear_d_string(out);
    piece_cursor cursor(in);
    uint32_t pieces = 0;
    // The two tables exclude each other. Once the record has predefined compounds, a factor
    // missing from them is kept whole and the split table is not asked.
    const bool compounds = split != 0 && md->predefined_compounds != nullptr;
    const bool split_table = !compounds && split != 0 && md->split_table != nullptr;
    borrowed_ds info(engine);
    if (info.s == nullptr)
        return 0;
    for (uint32_t k = 0; k < count; k++) {
        uint64_t n = 0;
        const char *factor = cursor.next(&n);
        if (factor == nullptr)
            break;
        // compound_words is asked first, so its entry wins when both tables have the factor.
        if (compounds && (lookup_info(info.s, factor, md->compound_words) ||
                          lookup_info(info.s, factor, md->predefined_compounds))) {
            const char *p = get_buff_d_string(info.s);
            for (;;) {
                // The info lists the parts with ':' between them: "ab:cd:ef" gives three pieces.
                // An info without ':' gives one piece that takes the factor's place.
                const char *colon = strchr(p, ':');
                const uint64_t m = colon != nullptr ? static_cast<uint64_t>(colon - p) : strlen(p);
                if (!append_piece(out, p, m))
                    return 0;
                pieces++;
                if (colon == nullptr)
                    break;
                p = colon + 1;
            }
            continue;
        }
        // A factor missing from the table and a split table not in use both end up as 0, which
        // skips the cutting loop and keeps the factor whole.
        uint32_t v = split_table ? isin_at_dir_13(factor, md->split_table) : 0;
        if (v == QV_NONE)
            v = 0;
        // Two decimal digits per cut: the cut falls before offset d - 1 of the factor (d 0: its
        // end). Offsets are clamped to what is left, so a value never reads past the factor.
        uint64_t from = 0;
        uint32_t cuts = 0;
        // Pairs are taken from the low end, so the lowest pair is the first cut. For a 10-byte
        // factor with value 805, 05 cuts at offset 4 and 08 at offset 7, giving bytes 0-3, 4-6
        // and, after the loop, 7-9. Pairs beyond the fourth are ignored.
        while (v != 0 && cuts < SPLIT_MAX_CUTS) {
            const uint32_t d = v % 100;
            uint64_t to = d == 0 ? n : d - 1;
            if (to > n)
                to = n;
            // A cut that would go backwards is pulled up to the previous one; the offsets are
            // unsigned, so to - from would otherwise wrap to a huge length.
            if (to < from)
                to = from;
            // A cut at or before the last one would make an empty factor: none is written.
            if (to > from) {
                if (!append_piece(out, factor + from, to - from))
                    return 0;
                pieces++;
            }
            cuts++;
            from = to;
            v /= 100;
        }
        // The rest after the last cut. The test for 0 keeps an empty factor as an empty piece, so
        // it does not vanish from the list; when the last cut fell on the factor's end, from
        // equals n and nothing is left to write.
        if (from < n || from == 0) {
            if (!append_piece(out, factor + from, n - from))
                return 0;
            pieces++;
        }
    }
    return pieces;
}

// The analysis text of factor l of count, written into chosen (replacing it).
bool analyse_factor(d_string *chosen, const char *factor, uint32_t l, uint32_t count, const mdic *md,
                    mrph_engine *engine, bool words_only)
{
    // Factors after the first are looked up with bang 1, the form for right factors. A lone factor
    // is first and last at once: it is looked up with bang 0 and cannot be a prefix root.
    const int bang = l > 0 ? 1 : 0;
    const bool last = l + 1 == count;
    auto lookup = [&](const char *text) {
        return (words_only ? lookup_word_nogermanic_mdic_words_only(chosen, text, md, bang)
                           : lookup_word_nogermanic_mdic(chosen, text, md, bang)) != 0;
    };
    auto prefix_root = [&](const char *text) {
        if (last || !lookup_prefix_root(chosen, text, md))
            return false;
        return strcat_d_string(chosen, ":PREFIX") != 0;
    };
    // The last resort, which copies over whatever the earlier tries left in chosen, so an unknown
    // factor still gets a text: "xyz" becomes "xyz:PREFIX", or "xyz:SUFFIX" in last place.
    auto bare = [&](const char *text) {
        return strcpy_d_string(chosen, text) != 0 && strcat_d_string(chosen, last ? ":SUFFIX" : ":PREFIX") != 0;
    };
    // The spelling table also changes the order. With it the dictionary is asked before the prefix
    // roots, both on the new spelling; without it the prefix roots come first, so a non-last
    // factor found in both gets its root's text.
    if (md->spelling != nullptr) {
        borrowed_ds t(engine);
        if (t.s == nullptr)
            return false;
        old_to_new_spelling(t.s, factor, md, engine);
        const char *text = get_buff_d_string(t.s);
        if (lookup(text) || prefix_root(text))
            return true;
        return bare(text);
    }
    if (prefix_root(factor) || lookup(factor))
        return true;
    return bare(factor);
}

// The search's path made into factors; false when the search found none.
bool search_factors(d_string *factors, uint32_t *count, const char *w, int prefer_split, const mdic *md,
                    mrph_engine *engine)
{
    borrowed_ds path(engine);
    borrowed_dl states(engine);
    if (path.s == nullptr || states.t == nullptr)
        return false;
    uint32_t found = 0;
    // The search walks md->words and leaves the word in path with '#' or '@' at the factor
    // boundaries.
    if (decode_factor_germanic_fso(path.s, &found, states.t, w, prefer_split, md->words, engine) == 0)
        return false;
    // path_to_factors_germanic appends to its output, so old content has to go first.
    clear_d_string(factors);
    *count = path_to_factors_germanic(factors, get_buff_d_string(path.s));
    return *count != 0;
}

// The factors of word (normalised; whole, at a hyphen or searched; then refined) into
// factors; their number, 0 when the word has no analysis.
uint32_t find_factors(d_string *factors, const char *word, const mdic *md, mrph_engine *engine, int split,
                      int prefer_split, int raw)
{
    if (md->words == nullptr || word == nullptr)
        return 0;
    borrowed_ds w(engine);
    borrowed_ds found(engine);
    borrowed_dl lengths(engine);
    borrowed_dl values(engine);
    if (w.s == nullptr || found.s == nullptr || lengths.t == nullptr || values.t == nullptr)
        return 0;
    if (!normalise_word(w.s, word, md, engine, raw))
        return 0;
    // text points into the buffer of w, and the hyphen step further down edits the word through
    // it.
    char *text = get_buff_d_string(w.s);
    uint64_t length = strlen(text);
    // lengths receives the lengths of those beginnings of the word that are words of the
    // automaton. If the whole word is one, it is the last entry, which is why a single comparison
    // below is enough.
    const uint32_t n_prefixes =
        get_prefixes_asword_det_fso(lengths.t, values.t, md->words, text, static_cast<uint32_t>(length));
    uint32_t candidates = n_prefixes;
    uint32_t count = 0;
    if (n_prefixes > 0 && static_cast<uint64_t>(get_at_dl_tab(lengths.t, n_prefixes - 1)) == length) {
        // With prefer_split the whole word is not accepted here and the search may still divide
        // it. It leaves the candidates in both cases, since no hyphen can follow it.
        if (prefer_split == 0) {
            count = 1;
            if (!append_piece(found.s, text, length))
                return 0;
        }
        candidates--;
    }
    if (count == 0) {
        for (uint32_t i = 0; i < candidates; i++) {
            const uint64_t at = static_cast<uint64_t>(get_at_dl_tab(lengths.t, i));
            if (at >= length || text[at] != '-')
                continue;
            // Both sides of the hyphen must be words of the automaton: the left one is a candidate
            // already, the right one is tested here up to the end of the text.
            if (isin_asword_det_fso(md->words, text + at + 1) != QV_NONE) {
                // The extra byte takes the closing NUL along: "ab-cd" is copied as six bytes and
                // becomes "ab", NUL, "cd", NUL, the form in which piece_cursor reads a list.
                if (memcpy_d_string(found.s, text, length + 1) == 0)
                    return 0;
                sedchar_d_string(found.s, '-', '\0');
                set_last_char_pos_d_string(found.s, length + 1);
                count = 2;
            }
            // The loop ends at the first candidate with a hyphen behind it, whether or not the
            // right side was a word. If it was not, count is still 0 and the search takes over.
            break;
        }
    }
    if (count == 0) {
        // A hyphen in the first three bytes belongs to the word; the first one later joins.
        char *hyphen = length > 3 ? static_cast<char *>(memchr(text + 3, '-', length - 3)) : nullptr;
        if (hyphen != nullptr) {
            // The byte count covers the tail and its NUL. "abcd-ef" has length 7 and its hyphen at
            // offset 4, so 3 bytes move and the text becomes "abcdef" with length 6.
            memmove(hyphen, hyphen + 1, static_cast<size_t>(text + length - hyphen));
            length--;
            set_last_char_pos_d_string(w.s, length);
        }
        if (!search_factors(found.s, &count, text, prefer_split, md, engine))
            return 0;
    }
    // Refining can change the number of factors, so its own count is returned in place of count.
    if (split != 0 && (md->predefined_compounds != nullptr || md->split_table != nullptr))
        return refine_factors(factors, found.s, count, md, engine, split);
    clear_d_string(factors);
    // The list has a NUL after each factor, so it is copied by its used size; a string copy would
    // stop after the first factor.
    if (memcpy_d_string(factors, get_buff_d_string(found.s), last_c_d_string(found.s)) == 0)
        return 0;
    return count;
}

uint32_t analyse(d_string *factors, d_string *analyses, const char *word, const mdic *md, mrph_engine *engine,
                 int split, int prefer_split, int raw, bool words_only)
{
    // This form empties the outputs before anything can fail. In the other form a word without an
    // analysis leaves the caller's strings as they were.
    if (words_only) {
        clear_d_string(factors);
        clear_d_string(analyses);
    }
    borrowed_ds list(engine);
    borrowed_ds texts(engine);
    borrowed_ds chosen(engine);
    if (list.s == nullptr || texts.s == nullptr || chosen.s == nullptr)
        return 0;
    const uint32_t count = find_factors(list.s, word, md, engine, split, prefer_split, raw);
    if (count == 0)
        return 0;
    piece_cursor cursor(list.s);
    for (uint32_t l = 0; l < count; l++) {
        uint64_t n = 0;
        const char *factor = cursor.next(&n);
        // One factor that yields no text fails the whole word. The outputs are filled after the
        // loop, so no half-made analysis reaches the caller.
        if (factor == nullptr || !analyse_factor(chosen.s, factor, l, count, md, engine, words_only))
            return 0;
        const char *a = get_buff_d_string(chosen.s);
        // The words-only form cuts each analysis at its first ':' and joins the rest with '#':
        // "ab:X" and "cd:Y" give the single string "ab#cd". The full form stores the analyses as
        // separate pieces, in step with the factors.
        if (words_only) {
            const char *colon = strchr(a, ':');
            const uint64_t m = colon != nullptr ? static_cast<uint64_t>(colon - a) : strlen(a);
            if (memcat_d_string(texts.s, a, m) == 0 || d_string_add_char(texts.s, l + 1 < count ? '#' : '\0') == 0)
                return 0;
        } else if (!append_piece(texts.s, a, last_c_d_string(chosen.s))) {
            return 0;
        }
    }
    if (memcpy_d_string(factors, get_buff_d_string(list.s), last_c_d_string(list.s)) == 0 ||
        memcpy_d_string(analyses, get_buff_d_string(texts.s), last_c_d_string(texts.s)) == 0)
        return 0;
    return count;
}

// The analysis of a factor in the earlier form: prefix roots (not for the last), the
// dictionary on the new spelling, else the factor marked ":PREFIX".
bool analyse_factor_old(d_string *chosen, const char *factor, bool last, const mdic *md, mrph_engine *engine)
{
    // The prefix roots are asked with the factor as it stands; the new spelling is worked out
    // afterwards and serves the dictionary lookup and the fallback text.
    if (!last && lookup_prefix_root_main(chosen, factor, md))
        return strcat_d_string(chosen, ":PREFIX") != 0;
    borrowed_ds t(engine);
    if (t.s == nullptr)
        return false;
    if (md->spelling != nullptr)
        old_to_new_spelling(t.s, factor, md, engine);
    else if (strcpy_d_string(t.s, factor) == 0)
        return false;
    // bang is 0 here for right factors too, unlike in analyse_factor.
    if (lookup_word_nogermanic_mdic(chosen, get_buff_d_string(t.s), md, 0) != 0)
        return true;
    return strcpy_d_string(chosen, get_buff_d_string(t.s)) != 0 && strcat_d_string(chosen, ":PREFIX") != 0;
}

}  // namespace

// Cuts the path at its marks and appends the pieces to out. "ab#cd" gives "ab" and "cd";
// "schiff@ahrt" gives "schiff" and "fahrt", since the byte before '@' is repeated at the start of
// the next factor. Returns the number of pieces, or 0 when a write fails.
uint32_t path_to_factors_germanic(d_string *out, const char *path)
{
    uint32_t count = 0;
    const char *start = path;
    int restored = -1;   // the consonant an "@" elided, put back at the right factor's start
    for (const char *p = path;; p++) {
        if (*p != '\0' && *p != '#' && *p != '@')
            continue;
        // Two boundaries in a row (or one first) would make an empty factor: none is written,
        // except the one factor of an empty word.
        if (p > start || (*p == '\0' && count == 0)) {
            // The restored byte is added without closing it, so it becomes the first byte of the
            // piece that append_piece completes.
            if (restored >= 0 && d_string_add_char(out, restored) == 0)
                return 0;
            if (!append_piece(out, start, static_cast<uint64_t>(p - start)))
                return 0;
            count++;
        }
        if (*p == '\0')
            break;
        // Set anew at each boundary, so a restored byte serves one factor at most. An '@' directly
        // after another boundary has no letter before it and restores nothing. The cast keeps
        // bytes above 127 from turning negative, which would read as "nothing to restore".
        restored = *p == '@' && p > start ? static_cast<unsigned char>(p[-1]) : -1;
        start = p + 1;
    }
    return count;
}

uint32_t analyze_gcompound_internal_mdic(d_string *factors, d_string *analyses, const char *word, const mdic *md,
                                         mrph_engine *engine, int split, int prefer_split, int raw)
{
    return analyse(factors, analyses, word, md, engine, split, prefer_split, raw, false);
}

uint32_t analyze_gcompound_mdic(d_string *factors, d_string *analyses, const char *word, const mdic *md,
                                mrph_engine *engine, int split)
{
    // The fixed zeros mean that a word known as a whole is not searched for a split, and that the
    // word is normalised first.
    return analyse(factors, analyses, word, md, engine, split, 0, 0, false);
}

uint32_t analyze_gcompound_internal_mdic_words_only(d_string *factors, d_string *analyses, const char *word,
                                                    const mdic *md, mrph_engine *engine, int split,
                                                    int prefer_split, int raw)
{
    return analyse(factors, analyses, word, md, engine, split, prefer_split, raw, true);
}

uint32_t analyze_gcompound_mdic_words_only(d_string *factors, d_string *analyses, const char *word,
                                           const mdic *md, mrph_engine *engine, int split)
{
    return analyse(factors, analyses, word, md, engine, split, 0, 0, true);
}

uint32_t analyze_gcompound_mdic_old(d_string *factors, d_string *analyses, const char *word, const mdic *md,
                                    mrph_engine *engine, int split)
{
    if (md->words == nullptr || word == nullptr)
        return 0;
    borrowed_ds w(engine);
    borrowed_ds list(engine);
    borrowed_ds texts(engine);
    borrowed_ds chosen(engine);
    if (w.s == nullptr || list.s == nullptr || texts.s == nullptr || chosen.s == nullptr ||
        strcpy_d_string(w.s, word) == 0)
        return 0;
    char *text = get_buff_d_string(w.s);
    // This form lower-cases with the table even when the record has a normaliser, which is not
    // used here.
    tolower_all_brute_str_direct(text, text, lower_table_mdic(md));
    uint32_t count = 0;
    if (isin_asword_det_fso(md->words, text) != QV_NONE) {
        lookup_word_nogermanic_mdic(chosen.s, text, md, 0);
        if (!append_piece(list.s, text, strlen(text)) ||
            !append_piece(texts.s, get_buff_d_string(chosen.s), last_c_d_string(chosen.s)))
            return 0;
        count = 1;
    } else {
        borrowed_ds pieces(engine);
        // The whole word has just been ruled out, so a search result with a single factor counts
        // as no analysis.
        if (pieces.s == nullptr || !search_factors(pieces.s, &count, text, 0, md, engine) || count < 2)
            return 0;
        piece_cursor cursor(pieces.s);
        for (uint32_t l = 0; l < count; l++) {
            uint64_t n = 0;
            const char *factor = cursor.next(&n);
            if (factor == nullptr || !analyse_factor_old(chosen.s, factor, l + 1 == count, md, engine) ||
                !append_piece(list.s, factor, strlen(factor)) ||
                !append_piece(texts.s, get_buff_d_string(chosen.s), last_c_d_string(chosen.s)))
                return 0;
        }
    }
    if (split != 0 && md->predefined_compounds != nullptr) {
        borrowed_ds new_list(engine);
        borrowed_ds new_texts(engine);
        borrowed_ds info(engine);
        borrowed_ds root(engine);
        borrowed_ds sub(engine);
        if (new_list.s == nullptr || new_texts.s == nullptr || info.s == nullptr || root.s == nullptr ||
            sub.s == nullptr)
            return 0;
        uint32_t rebuilt = 0;
        bool replaced = false;
        // Both lists are walked in step: analysis k belongs to factor k, and each replacement
        // below must write to both new lists.
        piece_cursor factor_cursor(list.s);
        piece_cursor analysis_cursor(texts.s);
        for (uint32_t k = 0; k < count; k++) {
            uint64_t factor_length = 0, analysis_length = 0;
            const char *factor = factor_cursor.next(&factor_length);
            const char *a = analysis_cursor.next(&analysis_length);
            if (factor == nullptr || a == nullptr)
                break;
            const char *colon = strchr(a, ':');
            // The root is the analysis text before its first ':'. The compounds are looked up by
            // root and not by the factor, so an inflected factor can match as well.
            const uint64_t r = colon != nullptr ? static_cast<uint64_t>(colon - a) : strlen(a);
            if (ncpy_d_string(root.s, a, r) == 0)
                return 0;
            if (!lookup_info(info.s, get_buff_d_string(root.s), md->predefined_compounds)) {
                if (!append_piece(new_list.s, factor, strlen(factor)) || !append_piece(new_texts.s, a, strlen(a)))
                    return 0;
                rebuilt++;
                continue;
            }
            replaced = true;
            // Measures how far the analysis text and the factor agree, which separates the shared
            // stem from the ending. With root "abcde" and factor "abcxy", common is 3.
            uint64_t common = 0;
            while (a[common] != '\0' && a[common] == factor[common])
                common++;
            // The number of root bytes the factor does not share, 0 when the whole root is a
            // beginning of the factor. In the example c is 2 and the ending is "xy", so info
            // "ab:cde" gives the parts "ab" and "c" + "xy" = "cxy".
            const uint64_t c = r > common ? r - common : 0;
            const char *ending = factor + common;
            const char *p = get_buff_d_string(info.s);
            // p walks through the buffer of info, so info must not be written inside this loop;
            // the lookups below write to chosen for that reason.
            for (;;) {
                const char *next_colon = strchr(p, ':');
                const uint64_t m = next_colon != nullptr ? static_cast<uint64_t>(next_colon - p) : strlen(p);
                const bool last = next_colon == nullptr;
                // The last sub-factor takes the original factor's ending in place of the root's.
                if (ncpy_d_string(sub.s, p, last ? (m > c ? m - c : 0) : m) == 0 ||
                    (last && strcat_d_string(sub.s, ending) == 0))
                    return 0;
                const char *s = get_buff_d_string(sub.s);
                // The dictionary comes first. Failing that, a part before the last may take its
                // prefix root's text, and otherwise the part itself is used; the mark is added in
                // both cases, so an unknown last part "cd" becomes "cd:SUFFIX".
                if (lookup_word_nogermanic_mdic(chosen.s, s, md, 0) == 0) {
                    if (last || !lookup_prefix_root_main(chosen.s, s, md)) {
                        if (strcpy_d_string(chosen.s, s) == 0)
                            return 0;
                    }
                    if (strcat_d_string(chosen.s, last ? ":SUFFIX" : ":PREFIX") == 0)
                        return 0;
                }
                if (!append_piece(new_list.s, s, strlen(s)) ||
                    !append_piece(new_texts.s, get_buff_d_string(chosen.s), last_c_d_string(chosen.s)))
                    return 0;
                rebuilt++;
                if (last)
                    break;
                p = next_colon + 1;
            }
        }
        // If no factor matched, list and texts are already the result, and the copies and the new
        // count are skipped.
        if (replaced) {
            if (memcpy_d_string(list.s, get_buff_d_string(new_list.s), last_c_d_string(new_list.s)) == 0 ||
                memcpy_d_string(texts.s, get_buff_d_string(new_texts.s), last_c_d_string(new_texts.s)) == 0)
                return 0;
            count = rebuilt;
        }
    }
    if (memcpy_d_string(factors, get_buff_d_string(list.s), last_c_d_string(list.s)) == 0 ||
        memcpy_d_string(analyses, get_buff_d_string(texts.s), last_c_d_string(texts.s)) == 0)
        return 0;
    return count;
}

void old_to_new_spelling(d_string *out, const char *word, const mdic *md, mrph_engine *)
{
    // Without a spelling table, or without an entry for the word, the copy below returns the word
    // unchanged, so callers can go on with out in both cases.
    if (lookup_info(out, word, md->spelling))
        return;
    strcpy_d_string(out, word);
}

uint32_t lookup_g_word_mdic(d_string *out, const char *word, const mdic *md, mrph_engine *engine)
{
    const uint32_t found = lookup_word_mdic(out, word, md);
    // A record that is not germanic ends here with the plain result. For the others the compound
    // analysis is a fallback for words the plain lookup did not find.
    if (md->germanic == 0 || found != 0)
        return found;
    borrowed_ds factors(engine);
    borrowed_ds analyses(engine);
    borrowed_ds prefix(engine);
    if (factors.s == nullptr || analyses.s == nullptr || prefix.s == nullptr)
        return 0;
    // raw 1 skips normaliser and lower-casing, so the factors put in front of the results keep the
    // word's own letter case; split 0 leaves the factors uncut by the tables.
    const uint32_t count = analyze_gcompound_internal_mdic(factors.s, analyses.s, word, md, engine, 0, 0, 1);
    if (count == 0)
        return 0;
    piece_cursor factor_cursor(factors.s);
    // Joins the factors before the last one into the prefix. With a single factor the loop does
    // not run and the prefix stays empty.
    for (uint32_t k = 0; k + 1 < count; k++) {
        uint64_t n = 0;
        const char *factor = factor_cursor.next(&n);
        if (factor == nullptr || strcat_d_string(prefix.s, factor) == 0)
            return 0;
    }
    piece_cursor analysis_cursor(analyses.s);
    const char *head = nullptr;
    // Runs on to the last piece, since the result is built from the analysis of the last factor;
    // those of the earlier factors are dropped.
    for (uint32_t k = 0; k < count; k++) {
        uint64_t n = 0;
        head = analysis_cursor.next(&n);
    }
    if (head == nullptr || *head == '\0')
        return 0;
    // out was already handed to the plain lookup above, and the loop below appends to it.
    clear_d_string(out);
    uint32_t alternatives = 0;
    // Each alternative of the last factor gets the prefix in front. With prefix "ab" and analysis
    // "x:N,y:V" the result is "abx:N,aby:V" and the return value 2.
    for (const char *p = head;;) {
        const char *comma = strchr(p, ',');
        const uint64_t m = comma != nullptr ? static_cast<uint64_t>(comma - p) : strlen(p);
        if ((alternatives != 0 && d_string_add_char(out, ',') == 0) ||
            fast_strcat_d_string(out, get_buff_d_string(prefix.s)) == 0 || memcat_d_string(out, p, m) == 0)
            return 0;
        alternatives++;
        if (comma == nullptr)
            break;
        p = comma + 1;
    }
    return alternatives;
}

void display_analyze_gcompound_mdic() {}
