// speller_multi: the multi-language speller's life cycle, keyed registration and lookup,
// the language choice and the spelling of a sentence with its language's thread speller.
// The configuration file and the stored form are in speller_multi_file.cpp.

#include "zedaziz/speller/speller_multi.h"

#include <array>
#include <atomic>
#include <cctype>
#include <cstring>

#include "qvfs/algo/p_engine.h"
#include "qvltk/language_id/language_id.h"
#include "qvltk/language_id/language_id_identify.h"
#include "qvltk/sentence_token.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/shared_uses.h"
#include "qvstd/tables_2d.h"
#include "qvtkzo/lingp_language.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/hash_string.h"
#include "zedaziz/speller/speller_multi_internal.h"
#include "zedaziz/speller/speller_scratch.h"
#include "zedaziz/speller/speller_search.h"
#include "zedaziz/speller/speller_text.h"
#include "zedaziz/speller/speller_thread.h"
#include "zedaziz/thsrs_speller/thsrs_speller.h"

// nb_word_in_each_lang_language_id writes into an array of MULTI_SPELLER_COUNTERS entries and the
// search for the largest count reads LANGUAGE_ID_COUNTERS of them, so neither identifier limit may
// outgrow that array. Raising one without the other has to stop the build here.
static_assert(LANGUAGE_ID_COUNTERS <= MULTI_SPELLER_COUNTERS && LANGUAGE_ID_MAX_LANGUAGES <= MULTI_SPELLER_COUNTERS,
              "the language choice counts every language an identifier can hold");

#define MULTI_RAISE(...)                                                                                         \
    pup_throw_exception_format(QV_ERR_ERROR, "zedaziz/speller/speller_multi", __LINE__, __func__, __VA_ARGS__)

namespace {

// Relaxed order is enough for this switch: it only says whether to print, and no other data is
// handed from thread to thread through it.
std::atomic<int> trace_switch{0};

constexpr uint32_t FIRST_ROOM = 4;   // positions of the first growth of an empty record

// The counters whose largest value the language choice looks for.
constexpr uint32_t CHOICE_COUNTERS = LANGUAGE_ID_COUNTERS;

// One use of a part held by the multi speller.
template <typename Record> void take_use_when_unowned(Record *r)
{
    // free_multi_speller gives back one use of every part whatever its owner. A part with owner 0
    // therefore needs an extra use here, while for a part that already has an owner the caller's
    // own use passes to the multi speller.
    if (r != nullptr && r->owner == 0)
        take_shared_use(r->count);
}

// Grows one array to room entries, the new ones zero; false (array unchanged) when refused.
template <typename Entry> bool grow_array(Entry **array, uint32_t old_room, uint32_t room)
{
    // The byte count is formed in 64 bits, so a large room cannot wrap before the allocator sees
    // it. The result goes into a separate pointer because a refused realloc leaves the old block
    // alive, and *array must still name it.
    auto *grown = static_cast<Entry *>(qv_realloc(*array, static_cast<uint64_t>(room) * sizeof(Entry)));
    if (grown == nullptr)
        return false;
    // Only the tail is cleared, as realloc leaves it undefined. Going from 4 to 8 entries clears
    // entries 4 to 7 and keeps 0 to 3.
    std::memset(grown + old_room, 0, static_cast<size_t>(room - old_room) * sizeof(Entry));
    *array = grown;
    return true;
}

// The chosen language on the speller trace stream, once a program gave one.
void trace_language(uint32_t lang_id)
{
    if (trace_switch.load(std::memory_order_relaxed) == 0)
        return;
    FILE *stream = get_speller_trace_stream();
    if (stream == nullptr)
        return;
    d_string *name = init_d_string(32);
    if (name == nullptr)
        return;
    // The returned text may lie inside name, so name is freed only after the line has been
    // printed.
    const char *text = id_to_str_lingp_language(name, lang_id);
    fprintf(stream, "-- LANGUAGE=%s --", text != nullptr ? text : "");
    free_d_string(name);
}

const token *token_at(const sent_info *si, uint32_t i)
{
    return static_cast<const token *>(get_at_dp_tab(si->tokens, i));
}

// The result tables of one run.
struct result_tables {
    dl_tab *token_spans;
    dl_tab *char_spans;
    dl_tab *nb_suggestions;
    dl_tab *first_suggestion;
    dl_tab *offsets;
    d_string *suggestions;
    df2_tab *costs;
};

// Result 0 is the misused phrase; the context check's results, run into fresh tables, follow
// with their offsets moved past it. The number of results, or 0 when memory ran out.
uint32_t spell_with_misuse(const result_tables &out, const d_string *replacement, int32_t first, int32_t last,
                           sent_info *si, char *text, thread_speller *ts, uint32_t min_word_length, int phrase,
                           int suggest_all, p_engine *pool, thread_speller_engine *engine, rspeller_result *rresult)
{
    // The context check fills tables of its own because its results start at 0, the place reserved
    // for the misuse in the caller's tables. The pooled records go back to the pool on every
    // return, but costs is a plain allocation and has to be freed by hand on each path.
    pooled_table token_spans(pool), char_spans(pool), nb_suggestions(pool), first_suggestion(pool), offsets(pool);
    pooled_string suggestions(pool);
    df2_tab *costs = out.costs != nullptr ? init_df2_tab(10) : nullptr;
    if (token_spans.get() == nullptr || char_spans.get() == nullptr || nb_suggestions.get() == nullptr ||
        first_suggestion.get() == nullptr || offsets.get() == nullptr || suggestions.get() == nullptr ||
        (out.costs != nullptr && costs == nullptr)) {
        free_df2_tab(costs);
        return 0;
    }
    // n may be 0, when the context check corrects nothing; the misuse is then the sole result and
    // the two copy loops below do no work.
    const uint32_t n = check_and_correct_all_words_in_context_thread_speller(
        token_spans.get(), char_spans.get(), nb_suggestions.get(), first_suggestion.get(), offsets.get(),
        suggestions.get(), costs, si, text, ts, 0, min_word_length, phrase, suggest_all, pool, engine, rresult);

    // The misuse: its phrase replaces the words first to last.
    const uint64_t shift = last_c_d_string(replacement) + 1;
    // The shift is used twice: as the number of bytes copied from the phrase and as the distance
    // every later offset moves. The two must stay equal, and the phrase must be the first thing in
    // the cleared string, or the later offsets point into the wrong suggestion.
    clear_d_string(out.suggestions);
    // The token span ends one past the last word, whereas the character span uses the last token's
    // own end. A misuse over words 2 to 3 gives the token span 2, 4. The chain stops at the first
    // write that fails, and ok then keeps the loops below from running.
    bool ok = set_at_dl_tab(out.token_spans, 0, first) != nullptr &&
              set_at_dl_tab(out.token_spans, 1, last + 1) != nullptr &&
              set_at_dl_tab(out.char_spans, 0, token_at(si, static_cast<uint32_t>(first))->start) != nullptr &&
              set_at_dl_tab(out.char_spans, 1, token_at(si, static_cast<uint32_t>(last))->end) != nullptr &&
              set_at_dl_tab(out.nb_suggestions, 0, 1) != nullptr &&
              set_at_dl_tab(out.first_suggestion, 0, 0) != nullptr &&
              set_at_dl_tab(out.offsets, 0, 0) != nullptr &&
              set_at_dl_tab(out.offsets, 1, SPELLER_TEXT_RUN_END) != nullptr &&
              memcat_d_string(out.suggestions, get_buff_d_string(replacement), shift) != 0 &&
              (out.costs == nullptr || set_at_df2_tab(out.costs, 0, 0, 0.0f) != nullptr);

    // The corrections after it, every place moved by one word, two offsets and the phrase.
    uint32_t entries = 0;
    // The offsets hold one run per word, each closed by an end mark, so the last run's start plus
    // its length plus 1 is the total. With runs of 2 and 1 suggestions the starts are 0 and 3,
    // giving 3 + 1 + 1 = 5 entries. With n at 0 there is no last run to read.
    if (n > 0)
        entries = static_cast<uint32_t>(get_at_dl_tab(first_suggestion.get(), n - 1) +
                                        get_at_dl_tab(nb_suggestions.get(), n - 1)) + 1;
    for (uint32_t w = 0; ok && w < n; w++) {
        const int32_t count = get_at_dl_tab(nb_suggestions.get(), w);
        // Word w becomes result w + 1, so its span pair moves from 2w to 2(w + 1). Its run starts
        // two entries later because the phrase takes an offset and an end mark: starts 0 and 3
        // become 2 and 5.
        ok = set_at_dl_tab(out.token_spans, 2 * (w + 1), get_at_dl_tab(token_spans.get(), 2 * w)) != nullptr &&
             set_at_dl_tab(out.token_spans, 2 * (w + 1) + 1, get_at_dl_tab(token_spans.get(), 2 * w + 1)) != nullptr &&
             set_at_dl_tab(out.char_spans, 2 * (w + 1), get_at_dl_tab(char_spans.get(), 2 * w)) != nullptr &&
             set_at_dl_tab(out.char_spans, 2 * (w + 1) + 1, get_at_dl_tab(char_spans.get(), 2 * w + 1)) != nullptr &&
             set_at_dl_tab(out.nb_suggestions, w + 1, count) != nullptr &&
             set_at_dl_tab(out.first_suggestion, w + 1, get_at_dl_tab(first_suggestion.get(), w) + 2) != nullptr;
        for (int32_t j = 0; ok && costs != nullptr && j < count; j++)
            ok = set_at_df2_tab(out.costs, w + 1, static_cast<uint32_t>(j),
                                get_at_df2_tab(costs, w, static_cast<uint32_t>(j))) != nullptr;
    }
    for (uint32_t k = 0; ok && k < entries; k++) {
        const int32_t offset = get_at_dl_tab(offsets.get(), k);
        // An end mark is a marker and not a place in the text, so it is copied as it is; adding
        // the shift would destroy it and join two runs. With a shift of 10, offsets 0, 6, end
        // become 10, 16, end.
        ok = set_at_dl_tab(out.offsets, k + 2,
                           offset == SPELLER_TEXT_RUN_END ? offset : offset + static_cast<int32_t>(shift)) != nullptr;
    }
    ok = ok && memcat_d_string(out.suggestions, get_buff_d_string(suggestions.get()),
                               last_c_d_string(suggestions.get())) != 0;
    free_df2_tab(costs);
    // A failed write anywhere gives 0, although the caller's tables may already be partly filled;
    // their contents count only up to the number returned.
    return ok ? n + 1 : 0;
}

}   // namespace

// ---------------------------------------------------------------- shared with the file module

bool reserve_positions_multi_speller(multi_speller *ms, uint32_t needed)
{
    if (needed <= ms->room)
        return true;
    // Over a memory image the arrays lie in the image or its region: never grown.
    if (ms->owner == MULTI_SPELLER_MAPPED_OWNER)
        return false;
    // Doubling keeps repeated appends cheap: rooms run 4, 8, 16 and so on. A larger request is met
    // exactly, so asking for 20 positions from a room of 4 gives 20, not 8.
    uint64_t room = ms->room < FIRST_ROOM ? FIRST_ROOM : 2 * static_cast<uint64_t>(ms->room);
    if (room < needed)
        room = needed;
    // The cap bounds the doubled room, not the request, which is why needed is compared once more
    // afterwards: a request above the cap is refused instead of being given too little room.
    if (room > UINT32_MAX / 2)
        room = UINT32_MAX / 2;
    if (room < needed)
        return false;
    // If a later array is refused, the ones already enlarged are merely longer than room says. The
    // next attempt starts again from the old room and clears the same tail, which holds nothing
    // yet.
    const auto grown = static_cast<uint32_t>(room);
    // Each array grown is kept: room rises only once all three hold the new size.
    if (!grow_array(&ms->lang_ids, ms->room, grown) || !grow_array(&ms->primary, ms->room, grown) ||
        !grow_array(&ms->secondary, ms->room, grown))
        return false;
    ms->room = grown;
    return true;
}

// Takes no use of the spellers and leaves the reverse map alone; both are the caller's work. When
// room has been reserved beforehand this cannot fail, and build_multi_speller and
// add_key_speller_multi_speller rely on that by ignoring the result.
bool append_position_multi_speller(multi_speller *ms, uint32_t lang_id, thread_speller *primary,
                                   thread_speller *secondary)
{
    if (!reserve_positions_multi_speller(ms, ms->nb_positions + 1))
        return false;
    const uint32_t at = ms->nb_positions++;
    ms->lang_ids[at] = lang_id;
    ms->primary[at] = primary;
    ms->secondary[at] = secondary;
    return true;
}

// Also serves the failure paths of build_multi_speller, so it has to accept a half-built record:
// parts not yet attached are null, and nb_positions counts only positions whose spellers have been
// stored. It ignores the use count, which rm_multi_speller checks first.
void free_multi_speller(multi_speller *ms)
{
    if (ms == nullptr)
        return;
    // Every part is given back under its own owner, so the use taken here is the one released.
    if (ms->lid != nullptr)
        rm_language_id(ms->lid, ms->lid->owner);
    for (uint32_t i = 0; i < ms->nb_positions; i++) {
        if (ms->primary[i] != nullptr)
            rm_thread_speller(ms->primary[i], ms->primary[i]->owner);
        if (ms->secondary[i] != nullptr)
            rm_thread_speller(ms->secondary[i], ms->secondary[i]->owner);
    }
    qv_free(ms->lang_ids);
    qv_free(ms->primary);
    qv_free(ms->secondary);
    qv_free(ms->reverse_map);
    if (ms->tokenizer != nullptr)
        rm_tokenizer_o(ms->tokenizer, ms->tokenizer->owner);
    if (ms->keys != nullptr)
        rm_hash_string(ms->keys, ms->keys->owner);
    qv_free(ms);
}

// ---------------------------------------------------------------- life cycle

multi_speller *init_multi_speller()
{
    return static_cast<multi_speller *>(qv_alloc0(sizeof(multi_speller)));
}

multi_speller *build_multi_speller(uint32_t count, language_id *lid, thread_speller *const *primary,
                                   thread_speller *const *secondary, const uint32_t *lang_ids, tokenizer_o *tk)
{
    if (QV_FAILED(count == 0 || (primary != nullptr && lang_ids != nullptr)))
        return nullptr;
    multi_speller *ms = init_multi_speller();
    if (ms == nullptr)
        return nullptr;
    uint32_t largest = 0;
    for (uint32_t i = 0; i < count; i++)
        largest = lang_ids[i] > largest ? lang_ids[i] : largest;
    // Ids index the map directly, hence the extra entry: ids 3, 7, 3 need 8 entries. The sum is
    // taken in 64 bits so that the largest 32-bit id gives a size that can be refused, not one
    // that wraps to 0.
    const uint64_t map_size = count == 0 ? 0 : static_cast<uint64_t>(largest) + 1;
    if (map_size > UINT32_MAX) {
        MULTI_RAISE("Language id %u has no place in the reverse map.", largest);
        free_multi_speller(ms);
        return nullptr;
    }
    // Everything that can fail comes before the first use is taken. On this path the record holds
    // arrays but no positions, identifier or tokenizer, so freeing it gives back no use that
    // belongs to the caller.
    if (!reserve_positions_multi_speller(ms, count) ||
        (map_size > 0 &&
         (ms->reverse_map = static_cast<uint32_t *>(qv_alloc0(map_size * sizeof(uint32_t)))) == nullptr)) {
        free_multi_speller(ms);
        return nullptr;
    }
    ms->map_size = static_cast<uint32_t>(map_size);
    for (uint32_t i = 0; i < count; i++) {
        thread_speller *second = secondary != nullptr ? secondary[i] : nullptr;
        take_use_when_unowned(primary[i]);
        take_use_when_unowned(second);
        append_position_multi_speller(ms, lang_ids[i], primary[i], second);   // room reserved above
        // For ids 3, 7, 3 the map ends with entry 3 at position 2 and entry 7 at position 1. Ids
        // without a position keep 0, which is also a real position, so an entry of 0 has to be
        // checked against lang_ids[0].
        ms->reverse_map[lang_ids[i]] = i;   // a later position of the same language wins
    }
    take_use_when_unowned(lid);
    ms->lid = lid;
    take_use_when_unowned(tk);
    ms->tokenizer = tk;
    return ms;
}

void rm_multi_speller(multi_speller *ms, int32_t thread_id)
{
    if (ms == nullptr || thread_id != ms->owner)
        return;
    // Past this point the caller held the last use; before it, other holders remain and the parts
    // must stay untouched.
    if (!drop_shared_use(ms->count, true))
        return;
    // Owner -1: the record sits over a memory image, whose arrays are not ours to free.
    if (ms->owner == MULTI_SPELLER_MAPPED_OWNER)
        return;
    free_multi_speller(ms);
}

// The identifier and the tokenizer keep the owner they had; free_multi_speller releases each part
// under that part's own owner, so differing owners do no harm there. The spellers are always taken
// by force, even when force is 0, so a speller shared with another holder changes owner for that
// holder too.
void acquire_thread_multi_speller(multi_speller *ms, int32_t thread_id, int force)
{
    if (ms == nullptr || (force == 0 && ms->owner != 0))
        return;
    ms->owner = thread_id;
    for (uint32_t i = 0; i < ms->nb_positions; i++) {
        acquire_thread_thread_speller(ms->primary[i], thread_id, 1);
        acquire_thread_thread_speller(ms->secondary[i], thread_id, 1);
    }
}

int add_key_speller_multi_speller(multi_speller *ms, const char *key, thread_speller *ts)
{
    if (QV_FAILED(ms != nullptr && key != nullptr && ts != nullptr))
        return 0;
    if (ms->keys == nullptr && (ms->keys = init_hash_string(MULTI_SPELLER_KEY_BUCKETS, 0)) == nullptr)
        return 0;
    // Room first: a key must never name a position that was not made.
    if (!reserve_positions_multi_speller(ms, ms->nb_positions + 1))
        return 0;
    // The key stores the position that the append below is about to fill, so nothing may add a
    // position in between. After a build with two languages, the first key gets position 2.
    if (add_elt_hash_string(ms->keys, key, ms->nb_positions) == HASH_STRING_ADD_FAILED)
        return 0;
    take_shared_use(ts->count);
    append_position_multi_speller(ms, 0, nullptr, ts);
    // From here on get_speller_multi_speller looks up by key alone. Positions registered by
    // language id are no longer found through it, even if their language has no key.
    ms->keyed = 1;
    return 1;
}

// ---------------------------------------------------------------- access

thread_speller *get_speller_multi_speller(const multi_speller *ms, uint32_t lang_id, int primary_only)
{
    if (ms == nullptr)
        return nullptr;
    if (ms->keyed != 0 && ms->keys != nullptr) {
        char code[4] = {0};
        id_to_iso_str_lingp_language(code, lang_id);
        // The position is checked against nb_positions before use, so a value outside the table
        // yields null instead of a read past the array.
        const uint32_t at = get_info_hash_string(code, ms->keys);
        return at < ms->nb_positions ? ms->secondary[at] : nullptr;
    }
    for (uint32_t i = 0; i < ms->nb_positions; i++) {
        if (ms->lang_ids[i] != lang_id)
            continue;
        // A position with neither a usable secondary nor a primary does not end the search: the
        // loop goes on to a later position of the same language. With primary_only set, the
        // secondary is never considered.
        thread_speller *candidate =
            primary_only == 0 && ms->secondary[i] != nullptr ? ms->secondary[i] : ms->primary[i];
        if (candidate != nullptr)
            return candidate;
    }
    return nullptr;
}

tokenizer_o *get_tokenizer_multi_speller(const multi_speller *ms)
{
    return ms != nullptr ? ms->tokenizer : nullptr;
}

// ---------------------------------------------------------------- language choice and spelling

int32_t isin_lang_filter_multi_speller(const sent_info *si, const int32_t *languages, const multi_speller *ms)
{
    if (si == nullptr || languages == nullptr || ms == nullptr || ms->lid == nullptr || nb_words_sent_info(si) == 0)
        return 0;
    std::array<uint32_t, MULTI_SPELLER_COUNTERS> counts{};
    nb_word_in_each_lang_language_id(counts.data(), si, ms->lid);
    uint32_t top = 0;
    // The largest count is taken over all languages, not just those in the list. If the sentence
    // has 5 words of one language and 3 of another, a list naming only the second matches nothing
    // and the result is 0.
    for (uint32_t i = 0; i < CHOICE_COUNTERS; i++)
        top = counts[i] > top ? counts[i] : top;
    for (const int32_t *at = languages; *at != MULTI_SPELLER_LIST_END; at++) {
        // Reading at[1] stays inside the list because the current entry is not the end mark, so at
        // least that mark follows.
        if (*at == 0 && at[1] != MULTI_SPELLER_LIST_END)
            continue;
        const auto id = static_cast<uint32_t>(*at);
        // Ids outside the counters, negative ones included after the cast, count as 0 words. When
        // the identifier counts no word at all, top is 0 too, and the first listed id that is not
        // passed over is returned.
        const uint32_t count = id < counts.size() ? counts[id] : 0;
        if (count == top)
            return *at;
    }
    return 0;
}

uint32_t spell_and_correct_all_multi_speller(dl_tab *token_spans, dl_tab *char_spans, dl_tab *nb_suggestions,
                                             dl_tab *first_suggestion, dl_tab *offsets, d_string *suggestions,
                                             df2_tab *costs, sent_info *si, char *text, multi_speller *ms,
                                             int primary_only, int mode, const int32_t *languages,
                                             uint32_t min_word_length, int phrase, int suggest_all, p_engine *pool,
                                             thread_speller_engine *engine, rspeller_result *rresult)
{
    if (token_spans == nullptr || char_spans == nullptr || nb_suggestions == nullptr || first_suggestion == nullptr ||
        offsets == nullptr || suggestions == nullptr || si == nullptr || text == nullptr || ms == nullptr ||
        languages == nullptr)
        return 0;
    // lang stays 0 in position mode and for an unknown mode, and it is 0 when the identifier finds
    // no match. The trace line is written in all these cases, before it is known whether a speller
    // exists.
    int32_t lang = 0;
    if (mode == MULTI_SPELLER_MODE_FIRST)
        lang = languages[0];
    else if (mode == MULTI_SPELLER_MODE_IDENTIFY)
        lang = isin_lang_filter_multi_speller(si, languages, ms);
    trace_language(static_cast<uint32_t>(lang));
    thread_speller *ts = nullptr;
    if (mode == MULTI_SPELLER_MODE_POSITION) {
        // The entry is a position here, not a language id. A negative one becomes a very large
        // unsigned number, so the single comparison rejects it as well. Only the secondary slot is
        // read, the one a keyed registration fills.
        const auto at = static_cast<uint32_t>(languages[0]);
        ts = at < ms->nb_positions ? ms->secondary[at] : nullptr;
    } else if (lang != 0 && (mode == MULTI_SPELLER_MODE_FIRST || mode == MULTI_SPELLER_MODE_IDENTIFY)) {
        ts = get_speller_multi_speller(ms, static_cast<uint32_t>(lang), primary_only);
    }
    if (ts == nullptr)
        return 0;
    if (ts->thesaurus != nullptr && pool != nullptr) {
        pooled_string replacement(pool);
        pooled_table span(pool);
        if (replacement.get() != nullptr && span.get() != nullptr &&
            check_misuse_thsrs_speller(replacement.get(), span.get(), si, ts->thesaurus, pool) != 0) {
            // The span holds the first and last misused words, both inclusive. They are checked
            // against the sentence because spell_with_misuse reads the tokens at both places; a
            // span that fails the check falls through to the ordinary correction below.
            const int32_t first = get_at_dl_tab(span.get(), 0);
            const int32_t last = get_at_dl_tab(span.get(), 1);
            if (first >= 0 && first <= last && static_cast<uint32_t>(last) < nb_words_sent_info(si)) {
                const result_tables out{token_spans, char_spans, nb_suggestions, first_suggestion,
                                        offsets,     suggestions, costs};
                return spell_with_misuse(out, replacement.get(), first, last, si, text, ts, min_word_length, phrase,
                                         suggest_all, pool, engine, rresult);
            }
        }
    }
    // Reached when there is no thesaurus, no pool, no misuse or no memory for the misuse check;
    // the results then go straight into the caller's tables, starting at 0. The chosen speller is
    // used alone, with no second language tried.
    return check_and_correct_all_words_in_context_thread_speller(token_spans, char_spans, nb_suggestions,
                                                                 first_suggestion, offsets, suggestions, costs, si,
                                                                 text, ts, 0, min_word_length, phrase, suggest_all,
                                                                 pool, engine, rresult);
}

// Tells whether a suggestion changes more than the capital: "Paris" against "paris" gives 0,
// against "parts" gives 1.
int proper_no_suggest(char *word, const char *suggestion)
{
    if (word == nullptr || suggestion == nullptr)
        return 0;
    const auto first = static_cast<unsigned char>(word[0]);
    // The comparison is on plain ASCII letters, so the C locale setting plays no part and an
    // accented capital counts as not capitalised.
    if (first == 0 || !(first >= 'A' && first <= 'Z'))
        return 0;
    // The word is lowered in place and restored after the comparison, which avoids a copy. The
    // buffer must therefore be writable, and no other thread may read it during the call.
    word[0] = static_cast<char>(first - 'A' + 'a');
    const int differs = std::strcmp(word, suggestion) != 0 ? 1 : 0;
    word[0] = static_cast<char>(first);
    return differs;
}

// ---------------------------------------------------------------- trace

void set_trace_spelling(int value)
{
    // Both switches are set together so that the language line and the thread spellers' own trace
    // go on and off with one call; trace_spelling reports only the one kept here.
    trace_switch.store(value, std::memory_order_relaxed);
    set_trace_thread_spelling(value);
}

int trace_spelling()
{
    return trace_switch.load(std::memory_order_relaxed);
}
