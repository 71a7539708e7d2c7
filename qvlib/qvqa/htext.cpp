#include "qvqa/htext.h"

#include <algorithm>
#include <new>

#include "qvqa/hterm_info/hterm_info.h"

htext *init_htext()
{
    auto *t = new (std::nothrow) htext{0, 0, {}, {}, {}, {}, {}, {}, 0, 0};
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
    if (t == nullptr || (t->owner != 0 && t->owner != owner))
        return;
    if (t->count > 1) {
        --t->count;
        return;
    }
    delete t;
}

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
        t->local_alphabet = t->terms;
        std::sort(t->local_alphabet.begin(), t->local_alphabet.end());
        t->local_alphabet.erase(std::unique(t->local_alphabet.begin(), t->local_alphabet.end()),
                                t->local_alphabet.end());
        t->local_index.resize(n);
        t->content.assign(n, 0);
        t->skip.assign(n, 0);
        t->skip_count.assign(n, 0);
    } catch (const std::bad_alloc &) {
        return 0;
    }
    for (uint32_t k = 0; k < n; ++k) {
        t->local_index[k] = static_cast<uint32_t>(
            std::lower_bound(t->local_alphabet.begin(), t->local_alphabet.end(), t->terms[k]) -
            t->local_alphabet.begin());
        update_term_in_htext(t, k, h);
    }
    return 1;
}

hpassage view_htext(const htext *t)
{
    return {static_cast<uint32_t>(t->terms.size()), t->terms.data(), t->content.data(), t->skip.data(),
            t->skip_count.data(), t->terms.data()};
}
