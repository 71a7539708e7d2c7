/*
 * Turns a sequence of term ids into a passage the pattern walk can read, and gives its words back
 * for answers and display. Filling sets up parallel vectors with one entry per position, plus the
 * sorted set of distinct terms that lookups search by bisection. Folded ids are an optional
 * overlay set after filling, recognised by having as many entries as there are positions. The view
 * handed to the walk copies nothing and points into these vectors, so refilling the passage ends
 * its validity.
 */
#include "qvqa/htext.h"

#include <algorithm>
#include <new>

#include "qvqa/hterm_info/hterm_info.h"
#include "zade/alph_o.h"
#include "qvstd/d_string.h"

htext *init_htext()
{
    auto *t = new (std::nothrow) htext{};
    if (t == nullptr)
        return nullptr;
    try {
        t->terms.reserve(2000);
        t->local_index.reserve(2000);
        t->content.reserve(2000);
        t->skip.reserve(2000);
        t->skip_count.reserve(2000);
    } catch (const std::bad_alloc &) {
        delete t;
        return nullptr;
    }
    return t;
}

void rm_htext(htext *t, int32_t owner)
{
    // A passage with owner 0 may be released by anyone; otherwise a caller with a different owner
    // number changes nothing, not even the count.
    if (t == nullptr || (t->owner != 0 && t->owner != owner))
        return;
    if (t->count > 1) {
        --t->count;
        return;
    }
    delete t;
}

// Being a skip marker outranks being special. With the default table "SKIP5" gets skip 1, count 5
// and content 0, "NHUM" gets all zeros, and any other term is content. With a null h every term is
// content. The flag vectors must already be as long as terms.
void update_term_in_htext(htext *t, uint32_t position, const hterm_info *h)
{
    if (t == nullptr || position >= t->terms.size())
        return;
    const uint32_t term = t->terms[position];
    const uint32_t skips = nb_skips_hterm_info(term, h);
    t->skip[position] = skips != HTERM_NO_SKIP;
    t->skip_count[position] = skips != HTERM_NO_SKIP ? skips : 0;
    t->content[position] = skips == HTERM_NO_SKIP && special_symbol_hterm_info(term, h) == 0;
}

int flat_text_to_htext(htext *t, const uint32_t *term_ids, uint32_t n, const hterm_info *h)
{
    if (t == nullptr || (term_ids == nullptr && n != 0))
        return 0;
    try {
        t->terms.assign(term_ids, term_ids + n);
        // Ids {7, 3, 7} give the local alphabet {3, 7} and, further down, the local indices {1, 0,
        // 1}.
        t->local_alphabet = t->terms;
        std::sort(t->local_alphabet.begin(), t->local_alphabet.end());
        t->local_alphabet.erase(std::unique(t->local_alphabet.begin(), t->local_alphabet.end()),
                                t->local_alphabet.end());
        t->local_index.resize(n);
        // Without this, folded ids left from an earlier passage of the same length would pass the
        // size test and be recorded for the new one.
        t->folded.clear();
        t->content.assign(n, 0);
        t->skip.assign(n, 0);
        t->skip_count.assign(n, 0);
    } catch (const std::bad_alloc &) {
        // The vectors may now differ in length, so the passage has to be filled again before it is
        // read.
        return 0;
    }
    for (uint32_t k = 0; k < n; ++k) {
        // The search cannot miss, because the alphabet was made from these same terms.
        t->local_index[k] = static_cast<uint32_t>(
            std::lower_bound(t->local_alphabet.begin(), t->local_alphabet.end(), t->terms[k]) -
            t->local_alphabet.begin());
        update_term_in_htext(t, k, h);
    }
    t->nb_local_terms = static_cast<uint32_t>(t->local_alphabet.size());
    t->nb_tokens = n;
    return 1;
}

int set_folded_htext(htext *t, const uint32_t *folded, uint32_t n)
{
    // The count must equal the number of positions, as readers decide by size alone whether the
    // folded ids apply; hence the terms are filled first.
    if (t == nullptr || n != t->terms.size() || (folded == nullptr && n != 0))
        return 0;
    try {
        t->folded.assign(folded, folded + n);
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return 1;
}

uint32_t get_output_htext(std::vector<uint32_t> *out, uint32_t from, uint32_t to, const htext *t)
{
    if (out == nullptr || t == nullptr)
        return 0;
    const uint32_t n = static_cast<uint32_t>(t->terms.size());
    const std::vector<uint32_t> &ids = t->folded.size() == n ? t->folded : t->terms;
    uint32_t written = 0;
    try {
        // For four positions with content flags {1, 0, 1, 1}, the range [1, 9) stops at the
        // passage's end, appends the ids of positions 2 and 3 and returns 2.
        for (uint32_t k = from; k < to && k < n; ++k)
            if (t->content[k] != 0) {
                out->push_back(ids[k]);
                ++written;
            }
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return written;
}

namespace {

// One term as the passage spells it: its text through the alphabet, else its id.
bool put_term(FILE *out, const htext *t, uint32_t id, d_string *buffer)
{
    if (t->alphabet != nullptr && buffer != nullptr) {
        // The buffer is shared by all terms of the listing, so what the previous one left is wiped
        // first.
        buffer->length = 0;
        buffer->buff[0] = '\0';
        if (getDString_alph_o(t->alphabet, buffer, id) == 1)
            return std::fwrite(buffer->buff, 1, buffer->length, out) == buffer->length;
    }
    return std::fprintf(out, "%u", id) >= 0;
}

bool put_terms(FILE *out, const htext *t, const std::vector<uint32_t> &ids, d_string *buffer)
{
    for (std::size_t k = 0; k < ids.size(); ++k) {
        if (k != 0 && std::fputc(',', out) == EOF)
            return false;
        if (!put_term(out, t, ids[k], buffer))
            return false;
    }
    return true;
}

}  // namespace

int display_htext(FILE *out, const htext *t)
{
    if (out == nullptr || t == nullptr)
        return 0;
    // If this allocation fails the listing still appears, with ids in place of spellings.
    d_string *buffer = t->alphabet != nullptr ? init_d_string(64) : nullptr;
    bool ok = std::fprintf(out, "HTEXT, NB_LOCAL_TERMS %u\n", static_cast<uint32_t>(t->local_alphabet.size())) >= 0 &&
              std::fputs("LOCAL ALPHABET:", out) >= 0 && put_terms(out, t, t->local_alphabet, buffer) &&
              std::fputs("\n", out) >= 0 &&
              std::fprintf(out, "SEQUENCE (%u TERMS):", static_cast<uint32_t>(t->terms.size())) >= 0 &&
              put_terms(out, t, t->terms, buffer) && std::fputs("\n", out) >= 0;
    if (buffer != nullptr)
        free_d_string(buffer);
    // The flush brings out errors that buffered writes have not yet reported.
    return ok && std::fflush(out) == 0 && std::ferror(out) == 0 ? 1 : 0;
}

// t must not be null. Capture ids fall back to the terms, so the walk has one id per position in
// either case.
hpassage view_htext(const htext *t)
{
    const bool folded = t->folded.size() == t->terms.size();
    return {static_cast<uint32_t>(t->terms.size()), t->terms.data(), t->content.data(), t->skip.data(),
            t->skip_count.data(), folded ? t->folded.data() : t->terms.data()};
}
