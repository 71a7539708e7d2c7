// wtagger_results: the old per-sentence result of the word tagger.
#include "qvtag/wtagger/wtagger_results.h"

#include "qvltk/sentence_token.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

// Collects the tags of one sentence's words in flat tables and reads them back. A caller starts a
// word with emit_word_sep_wtagger_results, then adds its tags with emit_elt_wtagger_results before
// starting the next word. All tags go into one table through the shared cursor next_tag, and each
// word keeps only its first index and its count. Index 0 is kept free to mean that a word was
// never started.
static const char obsolete_text[] = "WTAGGER_RESULTS is obsolete -- use sent_info_tags instead\n";

constexpr uint32_t RESULTS_ROOM = 100;   // first size of the per-word and tag tables

namespace {

void free_tables(wtagger_results *r)
{
    free_d_string(r->text);
    free_dl_tab(r->nb_tags);
    free_dl_tab(r->first_tag);
    free_dl_tab(r->tags);
}

// Works because next_tag begins at 1: a started word has a first index of at least 1, and clearing
// puts 0 back.
bool started(const wtagger_results *r, uint32_t w)
{
    return w < r->nb_words && get_at_dl_tab(r->first_tag, w) != 0;
}

}  // namespace

wtagger_results *init_wtagger_results()
{
    QV_RAISE(QV_ERR_ERROR, "%s", obsolete_text);
    auto *r = static_cast<wtagger_results *>(qv_alloc0(sizeof(wtagger_results)));
    if (r == nullptr)
        return nullptr;
    r->text = init_d_string(RESULTS_ROOM);
    r->nb_tags = init_dl_tab(RESULTS_ROOM);
    r->first_tag = init_dl_tab(RESULTS_ROOM);
    r->tags = init_dl_tab(RESULTS_ROOM);
    r->next_tag = 1;
    // The four allocations are tested together, so free_tables may meet a mix of made and null
    // tables.
    if (r->text == nullptr || r->nb_tags == nullptr || r->first_tag == nullptr || r->tags == nullptr) {
        free_tables(r);
        qv_free(r);
        return nullptr;
    }
    return r;
}

void rm_wtagger_results(wtagger_results *r, int32_t owner)
{
    QV_RAISE(QV_ERR_ERROR, "%s", obsolete_text);
    if (!release_owned_use_record(r, owner))
        return;
    rm_alph_o(r->alph, 0);
    free_tables(r);
    qv_free(r);
}

void clear_wtagger_results(wtagger_results *r)
{
    if (QV_FAILED(r != nullptr))
        return;
    // Zeroing the first index is enough to make a word unstarted. Old counts and letters may stay,
    // since starting a word resets its count and new letters overwrite the cells; text, sentence
    // and alphabet are kept as well.
    for (uint32_t w = 0; w < r->nb_words; w++)
        set_at_dl_tab(r->first_tag, w, 0);
    r->nb_words = 0;
    r->next_tag = 1;
}

void set_alph_wtagger_results(wtagger_results *r, alph_o *alph)
{
    if (QV_FAILED(r != nullptr) || r->alph == alph)
        return;
    // The new alphabet's use is taken before the old one's is dropped, and setting the same
    // alphabet again changes no count.
    if (alph != nullptr && alph->owner == 0)
        add_count_alph_o(alph);
    alph_o *old = r->alph;
    r->alph = alph;
    if (old != nullptr)
        rm_alph_o(old, 0);
}

int emit_word_sep_wtagger_results(wtagger_results *r, uint32_t w)
{
    // The bound also keeps w + 1 below from wrapping to 0.
    if (QV_FAILED(r != nullptr) || QV_FAILED(w < QV_NONE))
        return 0;
    if (set_at_dl_tab(r->nb_tags, w, 0) == nullptr ||
        set_at_dl_tab(r->first_tag, w, static_cast<int32_t>(r->next_tag)) == nullptr)
        return 0;
    // Words may be skipped: after a clear, starting word 3 first makes nb_words 4. Starting a word
    // again gives it a new first index and drops its earlier tags from view.
    if (r->nb_words < w + 1)
        r->nb_words = w + 1;
    return 1;
}

int emit_elt_wtagger_results(wtagger_results *r, uint32_t w, uint32_t letter)
{
    if (QV_FAILED(r != nullptr) || QV_FAILED(started(r, w)))
        return 0;
    // The letter goes to the cursor, not behind the word's own tags. If word 0 fills cells 1 and 2
    // and word 1 starts at 3 with one letter, a late letter for word 0 lands in cell 4, while
    // readers would look for it in cell 3.
    if (set_at_dl_tab(r->tags, r->next_tag, static_cast<int32_t>(letter)) == nullptr ||
        set_at_dl_tab(r->nb_tags, w, get_at_dl_tab(r->nb_tags, w) + 1) == nullptr)
        return 0;
    // Moved only after both stores succeed, so a failed call leaves the cell to be reused.
    r->next_tag++;
    return 1;
}

uint32_t word_first_pps_wtagger_results(const wtagger_results *r, uint32_t w)
{
    if (r == nullptr || !started(r, w) || get_at_dl_tab(r->nb_tags, w) <= 0)
        return QV_NONE;
    return static_cast<uint32_t>(get_at_dl_tab(r->tags, static_cast<uint32_t>(get_at_dl_tab(r->first_tag, w))));
}

int get_first_tagging_wtagger_results(d_string *out, const wtagger_results *r, uint32_t w)
{
    if (QV_FAILED(out != nullptr))
        return 0;
    clear_d_string(out);
    const uint32_t letter = word_first_pps_wtagger_results(r, w);
    // A null r already gives QV_NONE, so r->alph is not read through it.
    if (letter == QV_NONE || r->alph == nullptr)
        return 0;
    if (getDString_alph_o(r->alph, out, letter) != 1) {
        clear_d_string(out);
        return 0;
    }
    return 1;
}

int put_words_wtagger_results(wtagger_results *r, const char *text, uint32_t n, sent_info *si)
{
    if (QV_FAILED(r != nullptr && text != nullptr))
        return 0;
    // Copied first, so a failure leaves the word count and sentence as they were. The text is a
    // copy but si is only borrowed, and must stay alive for as long as the display may use it.
    if (strcpy_d_string(r->text, text) == 0)
        return 0;
    r->nb_words = n;
    r->sentence = si;
    return 1;
}

void display_wtagger_results(FILE *file, const wtagger_results *r)
{
    if (QV_FAILED(file != nullptr && r != nullptr))
        return;
    d_string *letter = init_d_string(RESULTS_ROOM);
    for (uint32_t w = 0; w < r->nb_words; w++) {
        // nb_words can exceed the sentence's own count, so each word is checked against both.
        const bool has_text = r->sentence != nullptr && w < r->sentence->nb_words;
        fprintf(file, "%s(", has_text ? si_word(r->sentence, w) : "");
        const uint32_t first = static_cast<uint32_t>(get_at_dl_tab(r->first_tag, w));
        const int32_t n = started(r, w) ? get_at_dl_tab(r->nb_tags, w) : 0;
        for (int32_t i = 0; i < n; i++) {
            const uint32_t l = static_cast<uint32_t>(get_at_dl_tab(r->tags, first + static_cast<uint32_t>(i)));
            const bool named = letter != nullptr && r->alph != nullptr && getDString_alph_o(r->alph, letter, l) == 1;
            // A word with two tags prints as "dog(N,V) "; if the first letter has no name, its
            // place stays empty and the comma remains, as in "dog(,V) ".
            fprintf(file, "%s%s", i > 0 ? "," : "", named ? get_buff_d_string(letter) : "");
        }
        fputs(") ", file);
    }
    fputs("\n", file);
    free_d_string(letter);
}
