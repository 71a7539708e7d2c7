// Phrases of a short text through a language package: grammar matches kept longest, and the
// fixed tag patterns over the first tag of each word.
#include "qvtcat/tlp/language_pkg_phrases.h"

#include <cstring>

#include "qvfs/algo/fso_grep.h"
#include "qvfs/algo/p_engine.h"
#include "qvltk/sentence_token.h"
#include "qvmrph/sent_info_tags.h"
#include "qvstd/dl_tab.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtag/wtagger/wtagger_tag.h"
#include "qvtcat/lgrep/lgrep.h"
#include "qvtcat/tlp/language_pkg.h"
#include "qvtcat/tlp/language_pkg_context.h"

namespace {

// A table of the engine's path pool, given back however the call ends.
class pooled_table {
public:
    explicit pooled_table(p_engine *pool) : pool_(pool), t_(get_dl_p_engine(pool)) {}
    pooled_table(const pooled_table &) = delete;
    pooled_table &operator=(const pooled_table &) = delete;
    ~pooled_table()
    {
        if (t_ != nullptr)
            release_dl_p_engine(pool_, t_);
    }
    dl_tab *get() const { return t_; }

private:
    p_engine *pool_;
    dl_tab *t_;
};

p_engine *pool_of(const language_pkg_mem_engine *engine)
{
    if (engine == nullptr || engine->tag_engine == nullptr)
        return nullptr;
    return engine->tag_engine->p_engine;
}

// The n spans of t in text order (start, then end). The search gives them nearly sorted, so
// an insertion sort in place costs about one pass.
void sort_spans(dl_tab *t, uint32_t n)
{
    int32_t *v = t->values;
    for (uint32_t i = 1; i < n; i++) {
        const int32_t b = v[2 * i], e = v[2 * i + 1];
        uint32_t j = i;
        for (; j > 0 && (v[2 * j - 2] > b || (v[2 * j - 2] == b && v[2 * j - 1] > e)); j--) {
            v[2 * j] = v[2 * j - 2];
            v[2 * j + 1] = v[2 * j - 1];
        }
        v[2 * j] = b;
        v[2 * j + 1] = e;
    }
}

uint32_t grammar_extract(char *out, uint32_t capacity, const char *text, const language_pkg *pkg, fso *grammar,
                         language_pkg_mem_engine *engine)
{
    p_engine *pool = pool_of(engine);
    if (out == nullptr || text == nullptr || pkg == nullptr || pkg->tagger == nullptr || grammar == nullptr ||
        pool == nullptr)
        return 0;
    pooled_table spans(pool), kept(pool);
    if (spans.get() == nullptr || kept.get() == nullptr)
        return 0;
    const uint32_t n = lgrep_str_with_wtagger(spans.get(), text, grammar, pkg->tagger, engine->tag_engine);
    if (n == 0)
        return 0;
    // In text order the kept spans come out as the caller reads them, and equal spans meet.
    sort_spans(spans.get(), n);
    const size_t length = strlen(text);
    const uint32_t k = extract_longest_matches(kept.get(), spans.get(), n, static_cast<uint32_t>(length), pool);
    uint32_t pos = 0, count = 0;
    for (uint32_t i = 0; i < k; i++) {
        const int32_t b = get_at_dl_tab(kept.get(), 2 * i), e = get_at_dl_tab(kept.get(), 2 * i + 1);
        if (b < 0 || e < b || static_cast<size_t>(e) > length)
            continue;
        const uint32_t L = static_cast<uint32_t>(e - b);
        // A phrase that does not fit is left out whole: a cut phrase would read as another one.
        if (static_cast<uint64_t>(pos) + L + 1 > capacity)
            continue;
        memcpy(out + pos, text + b, L);
        out[pos + L] = '\0';
        pos += L + 1;
        count++;
    }
    return count;
}

// The phrases written so far and where the next one goes.
struct phrase_writer {
    char *out;
    uint32_t capacity;
    int32_t *kinds;
    uint32_t kinds_capacity;
    uint32_t pos = 0;
    uint32_t count = 0;

    // The scan stops once the count, plus one, reaches the byte capacity, or the kinds are full.
    bool full() const { return static_cast<uint64_t>(count) + 1 >= capacity || count >= kinds_capacity; }

    void emit(const char *from, uint32_t length, int32_t kind)
    {
        if (static_cast<uint64_t>(pos) + length + 1 >= capacity || count >= kinds_capacity)
            return;
        memcpy(out + pos, from, length);
        out[pos + length] = '\0';
        pos += length + 1;
        kinds[count++] = kind;
    }
};

// The tag view of one call: the first tag of each word and the package's tag numbers.
struct tagged_words {
    const char *text;
    const sent_info *sentence;
    const dl_tab *first;
    uint32_t n;
    const language_pkg *pkg;

    uint32_t tag(uint32_t w) const { return static_cast<uint32_t>(get_at_dl_tab(first, w)); }
    // A word without a tag reads as the package's "no tag": it must match no kind.
    bool is(uint32_t w, int32_t t) const { return tag(w) == static_cast<uint32_t>(t) && tag(w) != LANGUAGE_PKG_NO_TAG; }
    bool noun(uint32_t w) const { return is(w, pkg->noun_tag) || is(w, pkg->npl_tag); }
    bool group_word(uint32_t w) const { return is(w, pkg->adj_tag) || noun(w); }

    // Words first..last, from the first byte of one to the last byte of the other.
    void emit(phrase_writer &writer, uint32_t first_word, uint32_t last_word, int32_t kind) const
    {
        const int32_t b = si_start(sentence, first_word), e = si_end(sentence, last_word);
        if (b < 0 || e < b)
            return;
        writer.emit(text + b, static_cast<uint32_t>(e - b + 1), kind);
    }
};

void proper_names(phrase_writer &writer, const tagged_words &words)
{
    const int32_t pn = words.pkg->pn_tag;
    for (uint32_t i = 0; i < words.n && !writer.full();) {
        if (!words.is(i, pn)) {
            i++;
            continue;
        }
        uint32_t j = i;
        while (j + 1 < words.n && words.is(j + 1, pn))
            j++;
        words.emit(writer, i, j, PHRASE_PROPER_NAME);
        i = j + 2;   // the word after the run is no name
    }
}

// Whether the run first..first+size-1 has the shape of a two- or three-word kind.
bool short_group_holds(const tagged_words &w, uint32_t first, uint32_t size, int32_t kind)
{
    const language_pkg *p = w.pkg;
    if (size == 2) {
        switch (kind) {
        case PHRASE_ADJ_NOUN: return w.is(first, p->adj_tag) && w.is(first + 1, p->noun_tag);
        case PHRASE_NOUN_NOUN: return w.noun(first) && w.is(first + 1, p->noun_tag);
        case PHRASE_ADJ_PLURAL: return w.is(first, p->adj_tag) && w.is(first + 1, p->npl_tag);
        case PHRASE_NOUN_PLURAL: return w.noun(first) && w.is(first + 1, p->npl_tag);
        default: return false;
        }
    }
    if (size == 3 && w.is(first, p->adj_tag) && w.is(first + 1, p->adj_tag)) {
        if (kind == PHRASE_ADJ_ADJ_NOUN)
            return w.is(first + 2, p->noun_tag);
        if (kind == PHRASE_ADJ_ADJ_PLURAL)
            return w.is(first + 2, p->npl_tag);
    }
    return false;
}

void noun_groups(phrase_writer &writer, const tagged_words &words, const int32_t *requested, uint32_t nb_requested)
{
    for (uint32_t i = 0; i < words.n && !writer.full();) {
        if (!words.group_word(i)) {
            i++;
            continue;
        }
        uint32_t j = i;
        while (j + 1 < words.n && words.group_word(j + 1))
            j++;
        if (words.noun(j))
            words.emit(writer, i, j, PHRASE_NOUN_GROUP);
        const uint32_t size = j - i + 1;
        if (size == 2 || size == 3)
            for (uint32_t r = 0; r < nb_requested && !writer.full(); r++)
                if (short_group_holds(words, i, size, requested[r]))
                    words.emit(writer, i, j, requested[r]);
        i = j + 2;
    }
}

// Four words: a noun, "and", two nouns ("android" is no conjunction).
void whole_text(phrase_writer &writer, const tagged_words &words)
{
    if (words.n != 4 || !words.noun(0) || !words.noun(2) || !words.noun(3))
        return;
    const int32_t b = si_start(words.sentence, 1), e = si_end(words.sentence, 1);
    if (b < 0 || e - b + 1 != 3 || memcmp(words.text + b, "and", 3) != 0)
        return;
    writer.emit(words.text, static_cast<uint32_t>(strlen(words.text)), PHRASE_WHOLE_TEXT);
}

// Drops every double quote from the first length bytes of out; the phrases stay contiguous.
void remove_double_quotes(char *out, uint32_t length)
{
    uint32_t to = 0;
    for (uint32_t from = 0; from < length; from++)
        if (out[from] != '"')
            out[to++] = out[from];
    if (to < length)
        out[to] = '\0';
}

}  // namespace

uint32_t np_extract_language_pkg(char *out, uint32_t capacity, const char *text, const language_pkg *pkg,
                                 language_pkg_mem_engine *engine)
{
    return grammar_extract(out, capacity, text, pkg, pkg != nullptr ? pkg->np_grammar : nullptr, engine);
}

uint32_t pn_extract_language_pkg(char *out, uint32_t capacity, const char *text, const language_pkg *pkg,
                                 language_pkg_mem_engine *engine)
{
    return grammar_extract(out, capacity, text, pkg, pkg != nullptr ? pkg->pn_grammar : nullptr, engine);
}

uint32_t phrase_extract(char *out, uint32_t capacity, int32_t *kinds, uint32_t kinds_capacity, const char *text,
                        const int32_t *requested, uint32_t nb_requested, const language_pkg *pkg,
                        language_pkg_mem_engine *engine)
{
    p_engine *pool = pool_of(engine);
    if (out == nullptr || kinds == nullptr || text == nullptr || requested == nullptr || pkg == nullptr ||
        pkg->tagger == nullptr || pool == nullptr || engine->sentence == nullptr || engine->sentence_tags == nullptr)
        return 0;
    const uint32_t n =
        tag_str_wtagger(engine->sentence, engine->sentence_tags, text, pkg->tagger, engine->tag_engine, 0);
    if (n == 0)
        return 0;
    pooled_table first(pool);
    if (first.get() == nullptr)
        return 0;
    for (uint32_t w = 0; w < n; w++)
        set_at_dl_tab(first.get(), w, static_cast<int32_t>(word_first_pps_sent_info_tags(w, engine->sentence_tags)));
    const tagged_words words{text, engine->sentence, first.get(), n, pkg};
    phrase_writer writer{out, capacity, kinds, kinds_capacity};
    for (uint32_t r = 0; r < nb_requested && !writer.full(); r++) {
        switch (requested[r]) {
        case PHRASE_PROPER_NAME: proper_names(writer, words); break;
        case PHRASE_NOUN_GROUP: noun_groups(writer, words, requested, nb_requested); break;
        case PHRASE_WHOLE_TEXT: whole_text(writer, words); break;
        default: break;
        }
    }
    remove_double_quotes(out, writer.pos);
    return writer.count;
}
