// Stemming with a germanic dictionary: the root of a simple word, the factors of a compound
// with its head as root, root expansion and the root of a code number.
#include "qvmrph/mdic/mdic_germanic_stem.h"

#include <cstdio>
#include <cstring>

#include "qvcl/classifier.h"
#include "qvfs/algo/fso_membership.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic/mdic_germanic.h"
#include "qvmrph/mdic/mdic_germanic_scratch.h"
#include "qvmrph/mdic/mdic_germanic_search.h"
#include "qvmrph/mdic/mdic_lookup.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/case.h"

using germanic_scratch::append_piece;
using germanic_scratch::borrowed_dl;
using germanic_scratch::borrowed_ds;
using germanic_scratch::piece_cursor;

namespace {

constexpr char EXPAND_KEY[] = "EXPAND_GCOMPOUNDS";
// sizeof counts the terminating NUL as well, so one is taken off: 18 - 1.
constexpr uint64_t EXPAND_KEY_LENGTH = sizeof EXPAND_KEY - 1;   // 17
// Both halves must reach it, so a word under 8 bytes is never split by istem_2_germanic_mdic.
constexpr uint64_t ISTEM_2_MIN_PART = 4;                          // bytes of the first factor and of the rest
constexpr char CLASSIFIER_SEPARATOR = '/';

// The word lower-cased through the dictionary's table into w; false without memory.
bool lower_word(d_string *w, const char *word, const mdic *md)
{
    if (strcpy_d_string(w, word) == 0)
        return false;
    // The copy is lowered in place, which leaves the caller's word unchanged.
    tolower_all_brute_str_direct(get_buff_d_string(w), get_buff_d_string(w), lower_table_mdic(md));
    return true;
}

// The scratch both stemmers borrow and the start they share: the word lower-cased and its
// dictionary words that are prefixes of it.
struct stem_call {
    borrowed_ds w;
    borrowed_ds texts;
    // The search needs somewhere to put its path and boundary states; the stemmers read the path
    // but not the states.
    borrowed_ds path;
    // Parallel to values: entry i holds the byte length of one prefix word and values holds its
    // code at the same index.
    borrowed_dl lengths;
    borrowed_dl values;
    borrowed_dl states;
    // Points into w's buffer, so w must not be written again while text is in use.
    const char *text = nullptr;
    uint64_t length = 0;
    uint32_t n_prefixes = 0;
    explicit stem_call(mrph_engine *engine)
        : w(engine), texts(engine), path(engine), lengths(engine), values(engine), states(engine)
    {
    }
    // False without memory.
    bool start(const char *word, const mdic *md)
    {
        // The constructor cannot report a failed loan, so all six are checked here, before
        // lower_word writes through w.
        if (w.s == nullptr || texts.s == nullptr || path.s == nullptr || lengths.t == nullptr ||
            values.t == nullptr || states.t == nullptr || !lower_word(w.s, word, md))
            return false;
        text = get_buff_d_string(w.s);
        length = last_c_d_string(w.s);
        // The prefixes come shortest first. istem_germanic_mdic relies on this to take the last
        // entry as the longest, istem_2_germanic_mdic to stop at the first one long enough.
        n_prefixes =
            get_prefixes_asword_det_fso(lengths.t, values.t, md->words, text, static_cast<uint32_t>(length));
        return true;
    }
    // The count texts made into out; 0 when there are none or out could not take them.
    uint32_t give(d_string *out, uint32_t count) const
    {
        // The stemmers write to out only here, so any earlier failure leaves it as it was. The
        // copy goes by length because texts holds NUL bytes between its pieces, where a string
        // copy would stop.
        if (count == 0 || memcpy_d_string(out, get_buff_d_string(texts.s), last_c_d_string(texts.s)) == 0)
            return 0;
        return count;
    }
};

// Both stemmers' output: the factors of the search path, the last one replaced by its root
// (or kept as written). The number of texts written into out.
uint32_t factors_with_head_root(d_string *out, const char *w, const char *path, uint32_t count, const mdic *md,
                                mrph_engine *engine)
{
    // The search counts boundaries plus one, so below 2 the word was read without any split and is
    // treated as a simple word. Without a root in the dictionary it stands for itself.
    if (count < 2) {
        if (get_single_root_mdic(out, w, md) == 0 && strcpy_d_string(out, w) == 0)
            return 0;
        // The closing NUL is part of the counted length, as for the pieces of a compound.
        return d_string_add_char(out, '\0') != 0 ? 1 : 0;
    }
    borrowed_ds factors(engine);
    borrowed_ds root(engine);
    if (factors.s == nullptr || root.s == nullptr)
        return 0;
    const uint32_t n = path_to_factors_germanic(factors.s, path);
    if (n == 0)
        return 0;
    piece_cursor cursor(factors.s);
    clear_d_string(out);
    for (uint32_t k = 0; k < n; k++) {
        uint64_t length = 0;
        const char *factor = cursor.next(&length);
        if (factor == nullptr)
            return 0;
        // Only the last factor is looked up. For the factors "ab" and "cd", "ab" is copied as it
        // is and "cd" gives its root; if the lookup finds nothing, the branch below appends "cd"
        // unchanged.
        if (k + 1 == n && get_single_root_mdic(root.s, factor, md) != 0) {
            if (!append_piece(out, get_buff_d_string(root.s), last_c_d_string(root.s)))
                return 0;
        } else if (!append_piece(out, factor, length)) {
            return 0;
        }
    }
    return n;
}

// Each text that is a predefined compound replaced by its pieces; the new count.
uint32_t replace_predefined(d_string *texts, uint32_t count, const mdic *md, mrph_engine *engine)
{
    // The new list is built apart because the cursor is still reading texts; texts is overwritten
    // only once every piece has been gathered.
    borrowed_ds rebuilt(engine);
    borrowed_ds info(engine);
    if (rebuilt.s == nullptr || info.s == nullptr)
        return 0;
    piece_cursor cursor(texts);
    uint32_t n = 0;
    for (uint32_t k = 0; k < count; k++) {
        uint64_t length = 0;
        const char *text = cursor.next(&length);
        if (text == nullptr)
            break;
        // A result of 0 means the classifier has no entry for the text, which is then kept and
        // counted once.
        if (lookup_string_entry_classifier(info.s, text, CLASSIFIER_SEPARATOR, md->predefined_compounds, nullptr) ==
            0) {
            if (!append_piece(rebuilt.s, text, length))
                return 0;
            n++;
            continue;
        }
        // The entry lists its pieces between colons: "ab:cd" appends "ab" and "cd" and raises n by
        // 2, while an entry without a colon is a single piece.
        for (const char *p = get_buff_d_string(info.s);;) {
            const char *colon = strchr(p, ':');
            const uint64_t m = colon != nullptr ? static_cast<uint64_t>(colon - p) : strlen(p);
            if (!append_piece(rebuilt.s, p, m))
                return 0;
            n++;
            if (colon == nullptr)
                break;
            p = colon + 1;
        }
    }
    if (memcpy_d_string(texts, get_buff_d_string(rebuilt.s), last_c_d_string(rebuilt.s)) == 0)
        return 0;
    return n;
}

}  // namespace

mdic_context *load_config_mdic_context(const char *path)
{
    FILE *file = nullptr;
    if (path != nullptr) {
        // The file is opened before the context is allocated, so a path that cannot be opened
        // leaves nothing to free.
        file = fopen(path, "r");
        if (file == nullptr) {
            QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", path);
            return nullptr;
        }
    }
    // Zeroed memory gives owner 0 and count 0, so one rm_mdic_context call with owner 0 frees a
    // fresh context.
    mdic_context *context = static_cast<mdic_context *>(qv_alloc0(sizeof(mdic_context)));
    if (context == nullptr) {
        if (file != nullptr)
            fclose(file);
        return nullptr;
    }
    context->expand_gcompounds = file == nullptr ? 1 : 0;
    if (file != nullptr) {
        // Byte by byte, so a line of any length is matched at its start only.
        uint64_t matched = 0;
        bool at_start = true;
        for (int c = getc(file); c != EOF && context->expand_gcompounds == 0; c = getc(file)) {
            if (c == '\n') {
                at_start = true;
                matched = 0;
                continue;
            }
            // at_start stays true only while the line agrees with the key, so " EXPAND_GCOMPOUNDS"
            // fails on its leading space and is ignored up to the newline, while
            // "EXPAND_GCOMPOUNDS=1" matches after 17 bytes. The loop ends on a full match, so
            // matched never indexes past the key.
            if (at_start && static_cast<char>(c) == EXPAND_KEY[matched]) {
                if (++matched == EXPAND_KEY_LENGTH)
                    context->expand_gcompounds = 1;
            } else {
                at_start = false;
            }
        }
        fclose(file);
    }
    return context;
}

void rm_mdic_context(mdic_context *context, int32_t owner)
{
    if (context == nullptr || context->owner != owner)
        return;
    // Counts 0 and 1 both mean the last use; a count of 3 takes two calls to come down to 1 and a
    // third to free.
    if (context->count < 2)
        qv_free(context);
    else
        context->count--;
}

// The root is the word less the first part's cut, plus that part's text before ':'. With word
// "cities", cut 3 and text "y:N", "cit" and "y" give "city".
int get_root_from_num_mdic(d_string *out, const char *word, uint32_t code, const mdic *md)
{
    const morpho_dic *m = md->codes;
    if (code == QV_NONE || code == 0 || m == nullptr || code > m->n_codes || m->texts == nullptr ||
        m->text_start == nullptr || m->cut_start == nullptr)
        return 0;
    // Codes count from 1, the tables from 0.
    const uint32_t c = code - 1;
    if (m->text_start[c] >= m->text_size)
        return 0;
    const char *p = m->texts + m->text_start[c];
    const char *end = m->texts + m->text_size;
    const uint64_t word_length = strlen(word);
    const char separator = m->separator;
    // Every part's cut is checked, as building all the analyses would; only the first
    // analysis is kept, up to its ':' (a part without one is its own root).
    const char *root = p;
    uint64_t root_length = 0;
    uint64_t root_cut = 0;
    for (uint32_t part = 0; p < end && *p != '\0'; part++) {
        // The cuts of one code lie side by side: with cut_start 10, part 2 reads cut 12. The sum
        // is made in 64 bits so it cannot wrap, and an index past the table counts as a cut of 0.
        const uint64_t at = static_cast<uint64_t>(m->cut_start[c]) + part;
        const unsigned cut = m->cuts != nullptr && at < m->n_cuts ? m->cuts[at] : 0;
        // Nothing has been written to out yet, so a bad cut in any part, even a late one, leaves
        // it untouched.
        if (cut > word_length) {
            QV_RAISE(QV_ERR_ERROR, "The word \"%s\" is shorter than the number of letters (%u) to remove\n", word,
                     cut);
            return 0;
        }
        const char *q = p;
        while (q < end && *q != '\0' && *q != separator)
            q++;
        if (part == 0) {
            // The search stops at q, so a ':' belonging to a later part is never taken for this
            // one.
            const char *colon = static_cast<const char *>(memchr(p, ':', static_cast<size_t>(q - p)));
            root = p;
            root_length = static_cast<uint64_t>((colon != nullptr ? colon : q) - p);
            root_cut = cut;
        }
        if (q >= end || *q != separator)
            break;
        p = q + 1;
    }
    // root_cut passed the check above, so the subtraction cannot go below zero. A code with an
    // empty text never enters the loop and gives the word itself.
    if (ncpy_d_string(out, word, word_length - root_cut) == 0 || memcat_d_string(out, root, root_length) == 0)
        return 0;
    return 1;
}

uint32_t istem_germanic_mdic(d_string *out, const char *word, const mdic *md, int, mrph_engine *engine)
{
    if (md->words == nullptr || word == nullptr)
        return 0;
    stem_call call(engine);
    if (!call.start(word, md))
        return 0;
    const char *text = call.text;
    uint32_t count = 0;
    // With no prefixes this wraps to the largest value, so it may be used only behind the
    // n_prefixes test.
    const uint32_t last = call.n_prefixes - 1;   // the longest prefix word, when there is one
    // A prefix as long as the word is the word itself: its code is already at hand, and the
    // compound search is skipped.
    if (call.n_prefixes > 0 && static_cast<uint64_t>(get_at_dl_tab(call.lengths.t, last)) == call.length) {
        const uint32_t code = static_cast<uint32_t>(get_at_dl_tab(call.values.t, last));
        if (get_root_from_num_mdic(call.texts.s, text, code, md) == 0 || d_string_add_char(call.texts.s, '\0') == 0)
            return 0;
        count = 1;
    } else {
        uint32_t found = 0;
        if (decode_factor_germanic_fso(call.path.s, &found, call.states.t, text, 0, md->words, engine) == 0)
            return 0;
        count = factors_with_head_root(call.texts.s, text, get_buff_d_string(call.path.s), found, md, engine);
    }
    // Applied to the root of a simple word as well as to factors; a failure returns 0, which give
    // passes on without touching out.
    if (count != 0 && md->predefined_compounds != nullptr)
        count = replace_predefined(call.texts.s, count, md, engine);
    return call.give(out, count);
}

uint32_t istem_2_germanic_mdic(d_string *out, const char *word, const mdic *md, int, mrph_engine *engine)
{
    if (md->words == nullptr || word == nullptr)
        return 0;
    stem_call call(engine);
    if (!call.start(word, md))
        return 0;
    const char *text = call.text;
    uint64_t first = 0;
    // With prefix lengths 2, 5 and 7, first becomes 5 and the word must then have at least 9
    // bytes.
    for (uint32_t i = 0; i < call.n_prefixes && first == 0; i++) {
        const uint64_t l = static_cast<uint64_t>(get_at_dl_tab(call.lengths.t, i));
        if (l >= ISTEM_2_MIN_PART)
            first = l;
    }
    // This only decides whether the search is worth running; first is not handed on, so the split
    // may fall elsewhere.
    if (first == 0 || call.length < first + ISTEM_2_MIN_PART)
        return 0;
    uint32_t found = 0;
    // This variant answers only with at least one "#", so found is 2 or more and the simple-word
    // branch of factors_with_head_root is not taken.
    if (decode_factor_nosimple_words_germanic_fso(call.path.s, &found, call.states.t, text, md->words, engine) == 0)
        return 0;
    const uint32_t count =
        factors_with_head_root(call.texts.s, text, get_buff_d_string(call.path.s), found, md, engine);
    return call.give(out, count);
}

uint32_t get_root_expansions_mdic(d_string *out, const char *word, const mdic *md, const mdic_context *context,
                                  mrph_engine *engine)
{
    // The word goes in as given, since the stemmer lower-cases it itself.
    if (context != nullptr && context->expand_gcompounds != 0 && md->germanic != 0)
        return istem_germanic_mdic(out, word, md, 0, engine);
    borrowed_ds w(engine);
    if (w.s == nullptr || !lower_word(w.s, word, md))
        return 0;
    // The lookup returns a number of analyses, reduced here to 1. Unlike the stemmer's output, the
    // root's length does not count a closing NUL.
    return get_single_root_mdic(out, get_buff_d_string(w.s), md) != 0 ? 1 : 0;
}
