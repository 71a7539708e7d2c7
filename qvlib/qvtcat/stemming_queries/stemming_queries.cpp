// stemming_queries: the query stemmer's record, its options and the stemming of one phrase.
// The stream record and the file live in stemming_queries_io.cpp.
#include "qvtcat/stemming_queries/stemming_queries.h"

#include <cstring>

#include "qvcl/clmatcher.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic/mdic_lookup.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Characters of the query syntax: a phrase holding one is a query expression, not words.
constexpr const char kQuerySyntax[] = "\"+-:/@";
constexpr uint64_t kKeptRoom = 1 << 16;   // scratch bytes a thread keeps between calls

// Scratch of the calls on one thread. The stemmer is shared read-only and the call takes no
// engine, so the buffers stay with the thread: once they have grown, a phrase costs no
// allocation beyond the tokenizer's token record.
struct phrase_scratch {
    d_string *canonical = nullptr;   // the canonical forms of a word, NUL after each
    d_string *analyses = nullptr;    // the dictionary's readings behind them
    dl_tab *word_bounds = nullptr;   // phrase matches: first and last token
    dl_tab *char_bounds = nullptr;   // phrase matches: first and last byte
    d_string *infos = nullptr;       // phrase matches: replacement texts
    ~phrase_scratch()
    {
        free_d_string(canonical);
        free_d_string(analyses);
        free_dl_tab(word_bounds);
        free_dl_tab(char_bounds);
        free_d_string(infos);
    }
    // A very long phrase should not leave its room with the thread for good.
    void give_back_room()
    {
        for (d_string *s : {canonical, analyses, infos})
            if (s != nullptr)
                shrink_d_string(s, kKeptRoom, 64);
        // The match bounds grow with the number of known phrases found; made again when needed.
        for (dl_tab **t : {&word_bounds, &char_bounds})
            if (*t != nullptr && uint64_t{(*t)->size} * sizeof(int32_t) > kKeptRoom) {
                free_dl_tab(*t);
                *t = nullptr;
            }
    }
    bool ready_for_words()
    {
        if (canonical == nullptr)
            canonical = init_d_string(32);
        if (analyses == nullptr)
            analyses = init_d_string(64);
        return canonical != nullptr && analyses != nullptr;
    }
    bool ready_for_phrases()
    {
        if (word_bounds == nullptr)
            word_bounds = init_dl_tab(16);
        if (char_bounds == nullptr)
            char_bounds = init_dl_tab(16);
        if (infos == nullptr)
            infos = init_d_string(64);
        return word_bounds != nullptr && char_bounds != nullptr && infos != nullptr;
    }
};

thread_local phrase_scratch this_thread_scratch;

// Writes the result items into the caller's tables, which stay as they were until the first.
struct item_writer {
    dl_tab *starts, *ends, *markers, *text_offsets;
    d_string *texts;
    uint32_t n = 0;

    // false when memory ran out: the item is not counted and no later one is written.
    bool add(int32_t start, int32_t end, const char *text)
    {
        if (n == 0)
            clear_d_string(texts);
        const auto offset = static_cast<int32_t>(last_c_d_string(texts));
        if (set_at_dl_tab(starts, n, start) == nullptr || set_at_dl_tab(ends, n, end) == nullptr ||
            set_at_dl_tab(markers, n, 1) == nullptr || set_at_dl_tab(text_offsets, n, offset) == nullptr ||
            fast_strncat_d_string(texts, text, strlen(text) + 1) != 1)   // the text and its NUL
            return false;
        n++;
        return true;
    }
};

void add_phrase_items(item_writer &out, const char *phrase, const clmatcher *cm, phrase_scratch &w)
{
    const uint32_t found = match_string_clmatcher(w.word_bounds, w.char_bounds, w.infos, phrase, 1, cm);
    clmatcher_info_cursor info(w.infos);
    for (uint32_t k = 0; k < found; k++)
        if (!out.add(get_at_dl_tab(w.char_bounds, 2 * k), get_at_dl_tab(w.char_bounds, 2 * k + 1), info.next()))
            return;
}

void add_word_items(item_writer &out, const char *phrase, const stemming_queries *s, token *t, phrase_scratch &w)
{
    for (token *at = first_token_tokenizer_o(s->tokenizer, t, phrase); at != nullptr;
         at = next_token_tokenizer_o(s->tokenizer, t, phrase)) {
        // Separator 0: the first canonical form ends at the first NUL of the output.
        if (get_can_mdic(w.canonical, get_buff_d_string(t->text), s->mdic, '\0', w.analyses) > 0 &&
            !out.add(t->start, t->end, get_buff_d_string(w.canonical)))
            return;
    }
}

}  // namespace

// ---------------------------------------------------------------- life cycle

stemming_queries *init_stemming_queries()
{
    return static_cast<stemming_queries *>(qv_alloc0(sizeof(stemming_queries)));
}

stemming_queries *build_stemming_queries(mdic *dictionary, tokenizer_o *tokenizer, clmatcher *phrase_matcher)
{
    stemming_queries *s = init_stemming_queries();
    if (s == nullptr)
        return nullptr;
    s->mdic = dictionary;
    if (dictionary != nullptr)
        dictionary->count++;
    s->tokenizer = tokenizer;
    if (tokenizer != nullptr)
        add_count_tokenizer_o(tokenizer);
    s->phrase_matcher = phrase_matcher;
    inc_refcount_clmatcher(phrase_matcher);
    return s;
}

void rm_stemming_queries(stemming_queries *s, int32_t owner)
{
    if (s == nullptr || owner != s->owner)
        return;
    if (s->ref_count >= 2) {
        s->ref_count--;
        return;
    }
    rm_mdic(s->mdic, 0);
    rm_tokenizer_o(s->tokenizer, 0);
    rm_clmatcher(s->phrase_matcher, owner);
    qv_free(s);
}

// ---------------------------------------------------------------- options

stemming_queries_context *init_stemming_queries_context()
{
    auto *c = static_cast<stemming_queries_context *>(qv_alloc0(sizeof(stemming_queries_context)));
    if (c == nullptr)
        return nullptr;
    c->do_stemming = 1;
    c->do_phrases = 0;
    c->language_ratio = 0.5f;
    return c;
}

void set_phrases_stemming_queries_context(stemming_queries_context *context)
{
    if (context != nullptr)
        context->do_phrases = 1;
}

void rm_stemming_queries_context(stemming_queries_context *context, int32_t owner)
{
    if (context == nullptr || owner != context->owner)
        return;
    if (context->ref_count >= 2) {
        context->ref_count--;
        return;
    }
    qv_free(context);
}

// ---------------------------------------------------------------- stemming

namespace {

bool stemmable(const dl_tab *starts, const dl_tab *ends, const dl_tab *markers, const dl_tab *text_offsets,
               const d_string *texts, const char *phrase, const stemming_queries *s,
               const stemming_queries_context *context)
{
    return starts != nullptr && ends != nullptr && markers != nullptr && text_offsets != nullptr && texts != nullptr &&
           phrase != nullptr && s != nullptr && context != nullptr && s->tokenizer != nullptr &&
           strpbrk(phrase, kQuerySyntax) == nullptr;
}

}  // namespace

uint32_t stemming_on_phrases(dl_tab *starts, dl_tab *ends, dl_tab *markers, dl_tab *text_offsets, d_string *texts,
                             const char *phrase, const stemming_queries *s, const stemming_queries_context *context)
{
    if (!stemmable(starts, ends, markers, text_offsets, texts, phrase, s, context))
        return 0;
    held_token t(s->tokenizer);
    return stemming_on_phrases_with_token(starts, ends, markers, text_offsets, texts, phrase, s, context, t.get());
}

uint32_t stemming_on_phrases_with_token(dl_tab *starts, dl_tab *ends, dl_tab *markers, dl_tab *text_offsets,
                                        d_string *texts, const char *phrase, const stemming_queries *s,
                                        const stemming_queries_context *context, token *t)
{
    if (t == nullptr || !stemmable(starts, ends, markers, text_offsets, texts, phrase, s, context))
        return 0;
    phrase_scratch &w = this_thread_scratch;
    item_writer out{starts, ends, markers, text_offsets, texts};
    if (context->do_phrases != 0 && s->phrase_matcher != nullptr && w.ready_for_phrases())
        add_phrase_items(out, phrase, s->phrase_matcher, w);
    if (out.n == 0 && context->do_stemming != 0 && s->mdic != nullptr && w.ready_for_words())
        add_word_items(out, phrase, s, t, w);
    w.give_back_room();
    return out.n;
}
