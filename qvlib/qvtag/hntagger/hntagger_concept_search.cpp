// The concept search over a tagged sentence: the grammar's forward automaton (with failure
// links) runs over every word's alternatives (its own symbol, its chosen tag, the lexical
// concepts starting there); at each end the reversed automaton walks back to the leftmost
// start; then overlapping matches give way to the last one recorded at the leftmost word.
// All state lives in the engine's tables and the result.
#include <algorithm>
#include <cstring>

#include "qvfs/core/fso.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_match.h"
#include "qvltk/sentence_token.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/tables_2d.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtag/hntagger/hntagger_concept.h"
#include "qvtag/hntagger/hntagger_result.h"

namespace {

// Position 0 has no smaller unsigned number to step back to, so the walk needs this marker. A
// final state met there means that the concept starts at word 0.
constexpr uint32_t kBeforeFirst = QV_NONE;   // the position before word 0 in the backward walk

// Transitions of an automaton through its generic slots, one cursor per walk.
class fso_walker {
  public:
    // The cursor is opened only when all four slots used by the walk exist; otherwise it stays
    // null and usable() is false. next() and final() do not test for this, so a caller must check
    // usable() first.
    explicit fso_walker(fso *f) : f_(f)
    {
        if (f != nullptr && f->slots.getTransX != nullptr && f->slots.firstTransLetX != nullptr &&
            f->slots.arrStateX != nullptr && f->slots.freeTransX != nullptr)
            cursor_ = f->slots.getTransX(f);
    }
    ~fso_walker()
    {
        if (cursor_ != nullptr)
            f_->slots.freeTransX(f_, cursor_);
    }
    // A copy would hold the same cursor and free it a second time in its destructor, so copying is
    // ruled out.
    fso_walker(const fso_walker &) = delete;
    fso_walker &operator=(const fso_walker &) = delete;
    bool usable() const { return cursor_ != nullptr; }
    uint32_t next(uint32_t state, uint32_t letter) const
    {
        // firstTransLetX places the cursor on the transition and arrStateX then reads its target,
        // so the order matters and each call overwrites the cursor of the one before. A letter of
        // QV_NONE, meaning no symbol, has no transition anywhere.
        if (letter == QV_NONE || f_->slots.firstTransLetX(f_, cursor_, state, letter, 0) == nullptr)
            return QV_NONE;
        return f_->slots.arrStateX(f_, cursor_);
    }
    bool final(uint32_t state) const { return f_->slots.stateType != nullptr && f_->slots.stateType(f_, state) != 0; }

  private:
    fso *f_;
    void *cursor_ = nullptr;
};

// One search over n words. Position p stands before word p, so there are n + 1 positions:
// engine->work[p] counts the forward states alive there and row p of engine->concept_states lists
// them. engine->current_list is the worklist of the backward walk. Once a table write fails, ok
// turns false and every loop stops; matches recorded before that stay in the result.
struct concept_search {
    hntagger_result *result;
    hntagger_internal *in;
    hntagger_engine *engine;
    const fpat *grammar;
    uint32_t n;
    bool use_lexical;
    bool ok = true;

    uint32_t lexcon_count_at(dl_tab *counts, uint32_t word) const
    {
        // Without lexical concepts the count is 0, so the loops that depend on it do nothing and
        // their tables are not read.
        return use_lexical ? static_cast<uint32_t>(get_at_dl_tab(counts, word)) : 0;
    }
    uint32_t own_symbol(uint32_t word) const { return static_cast<uint32_t>(get_at_dl_tab(in->word_symbol, word)); }
    uint32_t chosen(uint32_t word) const { return static_cast<uint32_t>(get_at_dl_tab(result->tags, word)); }

    // The forward step from s on letter, falling back along the failure links; 0 when even
    // the start has no transition. The fall-back is bounded by the table's length, so a
    // table that loops cannot hold the walk.
    uint32_t advance(const fso_walker &forward, uint32_t s, uint32_t letter) const
    {
        // With the concepts a/b/c and b/d and the words a b d, the state after "a b" has no
        // transition on d. Its failure link leads to the state after "b", which has one, so b/d is
        // found without starting again at word 1. A letter of QV_NONE falls through every link and
        // ends in state 0.
        for (uint32_t steps = 0; steps <= grammar->fail_count; steps++) {
            const uint32_t to = forward.next(s, letter);
            if (to != QV_NONE)
                return to;
            if (s == 0 || s >= grammar->fail_count)
                return 0;
            s = static_cast<uint32_t>(get_at_dl_tab(grammar->fail, s));
        }
        return 0;
    }

    void add_state(uint32_t position, uint32_t state)
    {
        dl_tab *counts = engine->work;
        const uint32_t count = static_cast<uint32_t>(get_at_dl_tab(counts, position));
        // Several alternatives of a word often lead to the same state. Keeping each state once per
        // position holds the row to the number of automaton states instead of letting it multiply
        // with every word.
        const int32_t *row = get_line_dl2_tab(engine->concept_states, position);
        for (uint32_t k = 0; k < count && row != nullptr; k++)
            if (static_cast<uint32_t>(row[k]) == state)
                return;
        // The state is written before the count is raised, so a failed write never leaves a
        // counted cell without a value.
        ok = ok && set_at_dl2_tab(engine->concept_states, position, count, static_cast<int32_t>(state)) != nullptr &&
             set_at_dl_tab(counts, position, static_cast<int32_t>(count + 1)) != nullptr;
    }

    void add_pair(uint32_t *pairs, uint32_t position, uint32_t state)
    {
        dl_tab *list = engine->current_list;
        // Pair k lies flat in the list, position in cell 2k and state in cell 2k + 1. The pointer
        // is fetched anew on each call and not used after the writes below.
        const int32_t *cells = get_pointer_dl_tab(list);
        for (uint32_t k = 0; k < *pairs; k++)
            if (static_cast<uint32_t>(cells[2 * k]) == position && static_cast<uint32_t>(cells[2 * k + 1]) == state)
                return;
        ok = ok && set_at_dl_tab(list, 2 * *pairs + 1, static_cast<int32_t>(state)) != nullptr &&
             set_at_dl_tab(list, 2 * *pairs, static_cast<int32_t>(position)) != nullptr;
        if (ok)
            (*pairs)++;
    }

    // The leftmost start of a concept that ends at word e, or QV_NONE.
    uint32_t start_of(const fso_walker &reversed, uint32_t e)
    {
        uint32_t pairs = 0, best = QV_NONE;
        // A pair (position, state) says that the words after position up to e have been read
        // backwards and led to state. The list grows while the loop runs over it. For a concept on
        // words 2 to 4 the pairs go from (4, start) through positions 3 and 2 to a final state at
        // position 1, which gives start 2.
        add_pair(&pairs, e, 0);
        for (uint32_t i = 0; ok && i < pairs; i++) {
            const uint32_t position = static_cast<uint32_t>(get_at_dl_tab(engine->current_list, 2 * i));
            const uint32_t state = static_cast<uint32_t>(get_at_dl_tab(engine->current_list, 2 * i + 1));
            if (reversed.final(state)) {
                const uint32_t start = position == kBeforeFirst ? 0 : position + 1;
                // QV_NONE has to be larger than every word number for this minimum to work. The
                // walk does not stop at the first final state, because a longer concept may end at
                // the same word.
                best = std::min(best, start);
            }
            if (position == kBeforeFirst)
                continue;
            const uint32_t before = position == 0 ? kBeforeFirst : position - 1;
            // When the word's own symbol and its chosen tag lead to the same state, add_pair drops
            // the second one.
            for (uint32_t letter : {own_symbol(position), chosen(position)}) {
                const uint32_t to = reversed.next(state, letter);
                if (to != QV_NONE)
                    add_pair(&pairs, before, to);
            }
            const uint32_t ending = lexcon_count_at(in->lexcon_ending, position);
            for (uint32_t k = 0; k < ending; k++) {
                const uint32_t m = static_cast<uint32_t>(get_at_dl2_tab(in->lexcon_by_end, position, k));
                // Entries of the per-word rows are checked against the number of lexical concepts
                // in use before they index the other tables.
                if (m >= in->lexcon_count)
                    continue;
                const uint32_t first = static_cast<uint32_t>(get_at_dl_tab(in->lexcon_first, m));
                const uint32_t to = reversed.next(state, static_cast<uint32_t>(get_at_dl_tab(in->lexcon_symbol, m)));
                // A lexical concept is read as one symbol, so the walk jumps over all its words:
                // one on words 3 to 5, met at position 5, continues at position 2. The test first
                // <= position keeps every step moving left, which is what makes the walk end.
                if (to != QV_NONE && first <= position)
                    add_pair(&pairs, first == 0 ? kBeforeFirst : first - 1, to);
            }
        }
        return best;
    }

    void run()
    {
        fso_walker forward(grammar->forward), reversed(grammar->reversed);
        if (!forward.usable() || !reversed.usable())
            return;
        // The tables belong to the engine and the result and may hold counts of an earlier
        // sentence, so they are zeroed for positions 0 to n before any state is added.
        for (uint32_t p = 0; p <= n; p++) {
            ok = ok && set_at_dl_tab(engine->work, p, 0) != nullptr;
            if (p < n)
                ok = ok && set_at_dl_tab(result->concepts_starting, p, 0) != nullptr;
        }
        // The start state is seeded only here. Later positions need no seed, because advance
        // returns 0 when nothing fits, and a concept starting further on is picked up through the
        // failure links.
        add_state(0, 0);
        for (uint32_t i = 0; ok && i <= n; i++) {
            // Each step leads to a later position, so the row of position i is complete when the
            // loop reaches it and its count can be read once.
            const uint32_t count = static_cast<uint32_t>(get_at_dl_tab(engine->work, i));
            for (uint32_t k = 0; ok && k < count; k++) {
                const uint32_t s = static_cast<uint32_t>(get_at_dl2_tab(engine->concept_states, i, k));
                if (i > 0 && forward.final(s)) {
                    const uint32_t start = start_of(reversed, i - 1);
                    // A final start state in the reversed automaton would give start i, an empty
                    // stretch; the second test rejects it.
                    if (start != QV_NONE && start <= i - 1)
                        ok = add_concept_match_hntagger(result, start, i - 1) == 1;
                }
                // Position n has no word to read. It is visited only for concepts that end at word
                // n - 1.
                if (i == n)
                    continue;
                for (uint32_t letter : {own_symbol(i), chosen(i)})
                    add_state(i + 1, advance(forward, s, letter));
                const uint32_t starting = lexcon_count_at(in->lexcon_starting, i);
                for (uint32_t c = 0; c < starting; c++) {
                    const uint32_t m = static_cast<uint32_t>(get_at_dl2_tab(in->lexcon_by_start, i, c));
                    if (m >= in->lexcon_count)
                        continue;
                    const uint32_t last = static_cast<uint32_t>(get_at_dl_tab(in->lexcon_last, m));
                    // A lexical concept on words 2 to 4 takes the state at position 2 straight to
                    // position 5, while the single words still advance through 3 and 4 beside it.
                    if (last >= i && last < n)
                        add_state(last + 1,
                                  advance(forward, s, static_cast<uint32_t>(get_at_dl_tab(in->lexcon_symbol, m))));
                }
            }
        }
    }
};

// The sub-grammar's matches in the word buffer, recorded by first and last word.
void match_subgrammar(hntagger_result *result, hntagger_internal *in, hntagger_engine *engine, fpat *subgrammar,
                      uint32_t n)
{
    const char *buffer = get_buff_d_string(in->word_buffer);
    if (buffer == nullptr)
        return;
    // The matcher reports byte positions in the buffer. The next call turns them into word
    // numbers, two cells for each match, using the byte and offset tables kept beside that buffer;
    // buffer and tables must therefore come from the same tagging.
    const uint32_t count = match_string_fpat(engine->match_byte_positions, nullptr, engine->concept_table, buffer,
                                             subgrammar, FPAT_MATCH_NO_OVERLAP);
    if (count == 0)
        return;
    char_pos_to_word_pos_fpat(engine->match_word_positions, engine->match_text_offsets, count, buffer, '/',
                              get_pointer_dl_tab(engine->match_byte_positions), get_pointer_dl_tab(in->byte_word),
                              get_pointer_dl_tab(in->word_offsets));
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t a = static_cast<uint32_t>(get_at_dl_tab(engine->match_word_positions, 2 * i));
        const uint32_t b = static_cast<uint32_t>(get_at_dl_tab(engine->match_word_positions, 2 * i + 1));
        // These matches are added after those of the main grammar. Since remove_overlaps keeps the
        // last one recorded at a word, a sub-grammar match wins over a main one with the same
        // first word.
        if (a <= b && b < n && add_concept_match_hntagger(result, a, b) == 0)
            return;
    }
}

// Keeps, from the leftmost word where matches start, the last one recorded there, then
// goes on after the furthest end among that word's matches; the others are removed.
uint32_t remove_overlaps(hntagger_result *r, uint32_t n)
{
    const uint32_t total = r->concept_count;
    // If the flag buffer cannot be sized, all matches stay, overlapping ones included, and their
    // number is returned.
    if (total == 0 || d_string_adjust_size(r->concept_keep, total) == 0)
        return total;
    std::memset(get_buff_d_string(r->concept_keep), 0, total);
    char *keep = get_buff_d_string(r->concept_keep);
    for (uint32_t w = 0; w < n;) {
        const uint32_t starting = static_cast<uint32_t>(get_at_dl_tab(r->concepts_starting, w));
        if (starting == 0) {
            w++;
            continue;
        }
        // Starting from w itself makes the loop advance by at least one word even if no listed
        // match is usable.
        uint32_t furthest = w;
        for (uint32_t k = 0; k < starting; k++) {
            const uint32_t m = static_cast<uint32_t>(get_at_dl2_tab(r->concepts_by_start, w, k));
            if (m < total)
                furthest = std::max(furthest, static_cast<uint32_t>(get_at_dl_tab(r->concept_words, 2 * m + 1)));
        }
        // The main search records matches by rising end, so its last one at a word is the longest.
        // With 0-1, 0-3, 2-4 and 4-5, word 0 keeps 0-3 and the scan resumes at word 4, so 4-5 is
        // kept and 2-4 is dropped.
        const uint32_t kept = static_cast<uint32_t>(get_at_dl2_tab(r->concepts_by_start, w, starting - 1));
        if (kept < total)
            keep[kept] = 1;
        w = furthest + 1;
    }
    uint32_t out = 0;
    // Kept matches move down in place. out never exceeds m, so no match is overwritten before it
    // has been read; if matches 1 and 3 are kept, they become 0 and 1.
    for (uint32_t m = 0; m < total; m++) {
        if (keep[m] == 0)
            continue;
        for (uint32_t c = 0; c < 2; c++) {
            set_at_dl_tab(r->concept_words, 2 * out + c, get_at_dl_tab(r->concept_words, 2 * m + c));
            set_at_dl_tab(r->concept_offsets, 2 * out + c, get_at_dl_tab(r->concept_offsets, 2 * m + c));
        }
        out++;
    }
    // The per-word lists name the kept matches by their new numbers.
    for (uint32_t w = 0; w < n; w++)
        set_at_dl_tab(r->concepts_starting, w, 0);
    for (uint32_t m = 0; m < out; m++) {
        const uint32_t first = static_cast<uint32_t>(get_at_dl_tab(r->concept_words, 2 * m));
        const int32_t k = get_at_dl_tab(r->concepts_starting, first);
        if (set_at_dl2_tab(r->concepts_by_start, first, static_cast<uint32_t>(k), static_cast<int32_t>(m)) != nullptr)
            set_at_dl_tab(r->concepts_starting, first, k + 1);
    }
    r->concept_count = out;
    return out;
}

uint32_t search(hntagger_result *result, hntagger_internal *internal, const hntagger *tagger, hntagger_engine *engine,
                bool current)
{
    // These checks come before anything is written, so a tagger without concepts leaves an earlier
    // concept list of the result as it was.
    if (result == nullptr || internal == nullptr || tagger == nullptr || engine == nullptr ||
        tagger->concepts == nullptr || tagger->concepts->grammar == nullptr)
        return 0;
    if (!current)
        add_subgram_hntagger_concept(result, internal);
    // A result without a sentence counts as 0 words: the walk then sees only position 0 and
    // records nothing.
    const uint32_t n = result->sentence != nullptr ? nb_words_sent_info(result->sentence) : 0;
    result->concept_count = 0;
    concept_search s{result, internal, engine, tagger->concepts->grammar, n, current};
    s.run();
    if (!current)
        return result->concept_count;
    if (tagger->concepts->subgrammar != nullptr)
        match_subgrammar(result, internal, engine, tagger->concepts->subgrammar, n);
    // Overlaps are removed once, after both grammars have recorded, so their matches compete with
    // each other.
    return remove_overlaps(result, n);
}

}  // namespace

uint32_t find_concept_hntagger(hntagger_result *result, hntagger_internal *internal, const hntagger *tagger,
                               hntagger_engine *engine)
{
    return search(result, internal, tagger, engine, true);
}

uint32_t find_concept_hntagger_old(hntagger_result *result, hntagger_internal *internal, const hntagger *tagger,
                                   hntagger_engine *engine)
{
    return search(result, internal, tagger, engine, false);
}

int add_subgram_hntagger_concept(hntagger_result *result, hntagger_internal *internal)
{
    if (result == nullptr || internal == nullptr)
        return 0;
    const uint32_t n = result->sentence != nullptr ? nb_words_sent_info(result->sentence) : 0;
    internal->lexcon_count = 0;
    // The loop includes position n, one past the last word, so both count tables are cleared for n
    // + 1 entries.
    for (uint32_t w = 0; w <= n; w++) {
        set_at_dl_tab(internal->lexcon_starting, w, 0);
        set_at_dl_tab(internal->lexcon_ending, w, 0);
    }
    return 0;
}

uint32_t match_concept_hntagger(hntagger_result *result, const char *text, const hntagger *tagger,
                                hntagger_engine *engine, tokenizer_o *tokenizer)
{
    if (result == nullptr || text == nullptr || tagger == nullptr || engine == nullptr)
        return 0;
    clear_hntagger_result(result);
    // The text is stored after clearing, which would otherwise empty it again. The variant with
    // encoding below leaves this step out and passes the text only to its tagging call.
    strcpy_d_string(result->text, text);
    if (tag_string_hntagger_internal(result, text, tagger, engine, tokenizer) == 0)
        return 0;
    // The search reads engine->internal as the tagging call above filled it, so the same engine
    // must be used for both with no other tagging in between.
    return find_concept_hntagger(result, engine->internal, tagger, engine);
}

uint32_t match_concept_with_encoding_hntagger(hntagger_result *result, const char *text, const hntagger *tagger,
                                              hntagger_engine *engine, tokenizer_o *tokenizer)
{
    if (result == nullptr || text == nullptr || tagger == nullptr || engine == nullptr)
        return 0;
    clear_hntagger_result(result);
    if (tag_string_with_encoding_hntagger_internal(result, text, tagger, engine, tokenizer) == 0)
        return 0;
    return find_concept_hntagger(result, engine->internal, tagger, engine);
}
