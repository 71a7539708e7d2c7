// sent_info_tags.cpp — the per-sentence tag record: filling, getters and display.
#include "qvmrph/sent_info_tags.h"

#include <cstring>

#include "qvltk/sentence_token.h"
#include "qvmemd/mem.h"
#include "qvmrph/mrph_engine.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "zade/alph_o.h"

// Stores a run of alphabet letters for each word of a sentence in one shared table, and turns
// letters into text on request. emit_word_sep_sent_info_tags opens a word's run at next_elt and
// emit_elt_sent_info_tags extends it; the getters find it again through elt_start and elt_count.
// update_string_tags_sent_info_tags can then store the texts of a word's first two elements, which
// the display prints instead of the letters when has_strings is set. clear_sent_info_tags readies
// the record for another sentence.
static void free_tables_sent_info_tags(sent_info_tags *tags)
{
    // The alphabet and the record itself are left to the caller, so that a failed creation and the
    // final release can share this code.
    free_d_string(tags->scratch_bytes);
    // The list goes under its own owner tag, not the record's, so the tag passed matches whatever
    // it carries.
    if (tags->scratch_strings != nullptr)
        rm_d_strings(tags->scratch_strings, tags->scratch_strings->owner);
    free_d_string(tags->text);
    free_dl_tab(tags->elt_count);
    free_dl_tab(tags->elt_start);
    free_dl_tab(tags->elts);
    free_dl_tab(tags->str1_start);
    free_d_string(tags->str1);
    free_dl_tab(tags->str2_start);
    free_d_string(tags->str2);
    free_d_string(tags->letter_text);
}

sent_info_tags *init_sent_info_tags()
{
    auto *tags = static_cast<sent_info_tags *>(qv_alloc0(sizeof(sent_info_tags)));
    if (tags == nullptr)
        return nullptr;
    tags->scratch_bytes = init_d_string(SENT_INFO_TAGS_SMALL_ROOM);
    tags->scratch_strings = init_d_strings(SENT_INFO_TAGS_SMALL_ROOM);
    tags->text = init_d_string(SENT_INFO_TAGS_TEXT_ROOM);
    tags->elt_count = init_dl_tab(SENT_INFO_TAGS_SMALL_ROOM);
    tags->elt_start = init_dl_tab(SENT_INFO_TAGS_SMALL_ROOM);
    tags->elts = init_dl_tab(SENT_INFO_TAGS_ELTS_ROOM);
    tags->str1_start = init_dl_tab(SENT_INFO_TAGS_ELTS_ROOM);
    tags->str1 = init_d_string(SENT_INFO_TAGS_TEXT_ROOM);
    tags->str2_start = init_dl_tab(SENT_INFO_TAGS_ELTS_ROOM);
    tags->str2 = init_d_string(SENT_INFO_TAGS_TEXT_ROOM);
    tags->letter_text = init_d_string(SENT_INFO_TAGS_SMALL_ROOM);
    if (tags->scratch_bytes == nullptr || tags->scratch_strings == nullptr || tags->text == nullptr ||
        tags->elt_count == nullptr || tags->elt_start == nullptr || tags->elts == nullptr ||
        tags->str1_start == nullptr || tags->str1 == nullptr || tags->str2_start == nullptr ||
        tags->str2 == nullptr || tags->letter_text == nullptr) {
        free_tables_sent_info_tags(tags);
        qv_free(tags);
        return nullptr;
    }
    // Positions in elts start at 1 because a start of 0 in elt_start means that the word has not
    // been opened; entry 0 stays unused.
    tags->next_elt = 1;
    return tags;
}

void rm_sent_info_tags(sent_info_tags *tags, int32_t owner)
{
    if (tags == nullptr || tags->owner != owner)
        return;
    // Counts 0 and 1 both go on to the release; a count of 2 drops to 1 and the record lives on.
    if (tags->count >= 2) {
        tags->count--;
        return;
    }
    if (tags->alph != nullptr)
        rm_alph_o(tags->alph, owner);
    free_tables_sent_info_tags(tags);
    qv_free(tags);
}

void clear_sent_info_tags(sent_info_tags *tags)
{
    if (QV_FAILED(tags != nullptr))
        return;
    // Zeroing the starts is enough: the old counts and letters remain, but readers take a start of
    // 0 as no elements. The loop must run before n_words is reset, which bounds it.
    for (uint32_t w = 0; w < tags->n_words; w++)
        set_at_dl_tab(tags->elt_start, w, 0);
    tags->n_words = 0;
    tags->next_elt = 1;
    clean_d_string(tags->scratch_bytes);
    clear_d_strings(tags->scratch_strings);
}

void set_alph_sent_info_tags(sent_info_tags *tags, alph_o *alph)
{
    if (QV_FAILED(tags != nullptr))
        return;
    if (alph != nullptr && alph->owner == 0)
        add_count_alph_o(alph);   // before the release: alph may be the current alphabet
    if (tags->alph != nullptr)
        rm_alph_o(tags->alph, tags->owner);
    // Null is accepted and leaves the record without an alphabet; its letters stay stored but have
    // no text until another is set.
    tags->alph = alph;
}

int emit_word_sep_sent_info_tags(sent_info_tags *tags, uint32_t w)
{
    if (QV_FAILED(tags != nullptr) || QV_FAILED(w < QV_NONE))
        return 0;
    // Opening a word again empties it: its count returns to 0 and its run restarts at next_elt,
    // leaving the earlier letters unreferenced.
    if (set_at_dl_tab(tags->elt_count, w, 0) == nullptr ||
        set_at_dl_tab(tags->elt_start, w, static_cast<int32_t>(tags->next_elt)) == nullptr)
        return 0;
    // The number of words only rises here. Opening word 3 first makes it 4, so words 0 to 2 are
    // then in range without having been opened.
    if (tags->n_words < w + 1)
        tags->n_words = w + 1;
    return 1;
}

int emit_elt_sent_info_tags(sent_info_tags *tags, uint32_t w, uint32_t letter)
{
    // A start of 0 marks a word not started since the last clear: its count is stale.
    if (QV_FAILED(tags != nullptr) || QV_FAILED(w < tags->n_words) ||
        QV_FAILED(get_at_dl_tab(tags->elt_start, w) != 0))
        return 0;
    // The letter goes to the end of the shared table whatever w is, so a word must get its letters
    // before the next one is opened. If word 0 holds positions 1 and 2 and word 1 holds 3, another
    // letter for word 0 lands at 4, yet its third element is read from 3, which belongs to word 1.
    if (set_at_dl_tab(tags->elts, tags->next_elt, static_cast<int32_t>(letter)) == nullptr)
        return 0;
    // Position and count move after the write has succeeded, so a table that cannot grow leaves
    // the run as it was.
    tags->next_elt++;
    set_at_dl_tab(tags->elt_count, w, get_at_dl_tab(tags->elt_count, w) + 1);
    return 1;
}

uint32_t nb_elts_sent_info_tags(uint32_t w, const sent_info_tags *tags)
{
    if (tags == nullptr || w >= tags->n_words || get_at_dl_tab(tags->elt_start, w) == 0)
        return 0;   // a start of 0: not started since the last clear, its count is stale
    return static_cast<uint32_t>(get_at_dl_tab(tags->elt_count, w));
}

uint32_t get_elt_sent_info_tags(uint32_t w, uint32_t i, const sent_info_tags *tags)
{
    // This one test covers a null record, a word out of range, an unopened word and an index past
    // the run, since the count is 0 in the first three cases. With start 5 and count 3, index 2
    // reads position 7 and index 3 gives QV_NONE.
    if (i >= nb_elts_sent_info_tags(w, tags))
        return QV_NONE;
    return static_cast<uint32_t>(get_at_dl_tab(tags->elts, static_cast<uint32_t>(get_at_dl_tab(tags->elt_start, w)) + i));
}

uint32_t word_first_pps_sent_info_tags(uint32_t w, const sent_info_tags *tags)
{
    return get_elt_sent_info_tags(w, 0, tags);
}

// The letter's text into out, emptied first; 1, or 0 when there is no alphabet or no text.
static int letter_string_sent_info_tags(d_string *out, uint32_t letter, const sent_info_tags *tags)
{
    strcpy_d_string(out, "");
    // QV_NONE arrives here when a word has no elements, so asking for its first tag gives an empty
    // string and 0.
    if (tags->alph == nullptr || letter == QV_NONE)
        return 0;
    return getDString_alph_o(tags->alph, out, letter) == 1 ? 1 : 0;
}

int get_first_tagging_sent_info_tags(d_string *out, uint32_t w, const sent_info_tags *tags)
{
    if (QV_FAILED(out != nullptr) || QV_FAILED(tags != nullptr))
        return 0;
    return letter_string_sent_info_tags(out, word_first_pps_sent_info_tags(w, tags), tags);
}

int get_rootstrings_sent_info_tags(d_string *out, uint32_t w, int32_t, const sent_info_tags *tags)
{
    if (QV_FAILED(out != nullptr) || QV_FAILED(tags != nullptr))
        return 0;
    const uint32_t n = nb_elts_sent_info_tags(w, tags);
    // Takes the last element but one: of 12, 40 and 7 it picks 40. The test on n keeps the
    // unsigned n - 2 from wrapping; a word with fewer than two elements uses letter 0 instead.
    const uint32_t letter = n >= 2 ? get_elt_sent_info_tags(w, n - 2, tags) : 0;
    if (tags->alph == nullptr) {
        strcpy_d_string(out, "");
        return 0;
    }
    // The result is not passed on, so a return of 1 says that there is an alphabet, not that out
    // has text.
    letter_string_sent_info_tags(out, letter, tags);
    return 1;
}

// Appends the string of element i of word w with its NUL; nothing when the word has no such
// element. 1, or 0 when the string could not grow.
static int append_elt_string_sent_info_tags(d_string *to, d_string *scratch, uint32_t w, uint32_t i,
                                            const sent_info_tags *tags)
{
    if (i >= nb_elts_sent_info_tags(w, tags))
        return 1;
    letter_string_sent_info_tags(scratch, get_elt_sent_info_tags(w, i, tags), tags);
    return memcat_d_string(to, get_buff_d_string(scratch), last_c_d_string(scratch) + 1);
}

int update_string_tags_sent_info_tags(sent_info_tags *tags, const sent_info *si, int32_t)
{
    if (QV_FAILED(tags != nullptr) || QV_FAILED(si != nullptr))
        return 0;
    // Every offset is rewritten below, so the strings start empty: a reused record would grow.
    clear_d_string(tags->str1);
    clear_d_string(tags->str2);
    d_string *scratch = tags->letter_text;
    int ok = 1;
    const uint32_t n = nb_words_sent_info(si);
    for (uint32_t w = 0; w < n && ok; w++) {
        // Offsets are stored, not pointers, because the buffers may move as they grow. If the
        // first two words have the texts "NN" and "VB" in str1, their offsets are 0 and 3, the NUL
        // included.
        if (set_at_dl_tab(tags->str1_start, w, static_cast<int32_t>(last_c_d_string(tags->str1))) == nullptr ||
            set_at_dl_tab(tags->str2_start, w, static_cast<int32_t>(last_c_d_string(tags->str2))) == nullptr)
            ok = 0;
        else
            ok = append_elt_string_sent_info_tags(tags->str1, scratch, w, 0, tags) &&
                 append_elt_string_sent_info_tags(tags->str2, scratch, w, 1, tags);
    }
    // has_strings is left as it was, so the display uses these strings only if that flag is set
    // elsewhere. After a failure the remaining words keep their previous offsets.
    return ok;
}

int put_words_sent_info_tags(sent_info_tags *tags, int32_t, uint32_t n, const int32_t *, const int32_t *,
                             const char *text, void *)
{
    if (QV_FAILED(tags != nullptr) || QV_FAILED(text != nullptr))
        return 0;
    if (strcpy_d_string(tags->text, text) == 0)
        return 0;
    // This sets the number of words without opening them: emit_elt_sent_info_tags still refuses a
    // word until emit_word_sep_sent_info_tags has given it a start. The text is copied first, so a
    // failed copy leaves the number unchanged.
    tags->n_words = n;
    return 1;
}

// The NUL-terminated string at offset in s, or "" when the offset lies past its text.
static const char *string_at_sent_info_tags(const d_string *s, int32_t offset)
{
    if (offset < 0 || static_cast<uint64_t>(offset) >= last_c_d_string(s))
        return "";
    return get_buff_d_string(s) + offset;
}

void display_sent_info_tags(FILE *file, const sent_info *si, const sent_info_tags *tags, mrph_engine *engine)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(si != nullptr) || QV_FAILED(tags != nullptr))
        return;
    d_string *scratch = engine != nullptr ? get_ds_mrph_engine(engine) : init_d_string(SENT_INFO_TAGS_SMALL_ROOM);
    if (scratch == nullptr)
        return;
    // The sentence, not the tag record, sets how many words are printed; in the letter form a word
    // without elements comes out as "word() ".
    const uint32_t n = nb_words_sent_info(si);
    for (uint32_t w = 0; w < n; w++) {
        const char *word = si_word(si, w);
        fprintf(file, "%s(", word == nullptr ? "" : word);
        // The stored form prints two fields with a comma between them, even when one is empty,
        // whereas the letter form prints as many as the word has.
        if (tags->has_strings) {
            fprintf(file, "%s,%s) ", string_at_sent_info_tags(tags->str1, get_at_dl_tab(tags->str1_start, w)),
                    string_at_sent_info_tags(tags->str2, get_at_dl_tab(tags->str2_start, w)));
            continue;
        }
        const uint32_t k = nb_elts_sent_info_tags(w, tags);
        for (uint32_t i = 0; i < k; i++) {
            letter_string_sent_info_tags(scratch, get_elt_sent_info_tags(w, i, tags), tags);
            fprintf(file, i == 0 ? "%s" : ",%s", get_buff_d_string(scratch));
        }
        fputs(") ", file);
    }
    fputs("\n", file);
    // The string must go back the way it came: to the engine's pool if borrowed, freed if made
    // here.
    if (engine != nullptr)
        release_ds_mrph_engine(engine, scratch);
    else
        free_d_string(scratch);
}

void display_std_sent_info_tags(const sent_info *si, const sent_info_tags *tags, mrph_engine *engine)
{
    display_sent_info_tags(qv_diag_stream(QV_DIAG_OUTPUT), si, tags, engine);
}
