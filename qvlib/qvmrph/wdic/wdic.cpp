// wdic: the word dictionary record, its stream layouts, release, dump, development records and pool.
#include "qvmrph/wdic/wdic.h"

#include <atomic>

#include "qvfs/core/fso.h"
#include "qvfs/core/fso_display.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/repr/at_lt44.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/shared_uses.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

namespace {

constexpr uint32_t DEV_STATES = 100;
constexpr uint32_t DEV_CELLS = 1000;
constexpr uint64_t DEV_TEXT = 200;
constexpr uint32_t POOL_RECORDS = 20;
constexpr uint64_t POOL_FLAGS = 20;
constexpr int32_t WARNING = 1;

int read_word(FILE *file, int32_t *value)
{
    if (qv_try_read_int32_t(file, value))
        return 1;
    QV_RAISE(QV_ERR_ERROR, "Truncated wdic stream\n");
    return 0;
}

// The stored code table becomes an mdic over the record's words: it holds a use of both.
mdic *mdic_over(fso *words, morpho_dic *codes)
{
    mdic *md = init_mdic();
    if (md == nullptr)
        return nullptr;
    md->words = words;
    words->count++;
    md->codes = codes;
    codes->count++;
    return md;
}

// The optional parts of a version-3 record; 1, or 0 after an error (what was read is in w).
int read_optional_parts(FILE *file, wdic *w)
{
    int32_t tag;
    if (!read_word(file, &tag))
        return 0;
    if (tag == WDIC_TOKENIZER_TAG) {
        w->tokenizer = read_tokenizer_o(file);
        if (w->tokenizer == nullptr)
            return 0;
        w->tokenizer->count++;
    } else if (tag != WDIC_ABSENT_TAG) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt wdic stream: tokenizer tag %u\n", static_cast<uint32_t>(tag));
        return 0;
    }
    if (!read_word(file, &tag))
        return 0;
    if (tag == WDIC_ABSENT_TAG)
        return 1;
    if (tag != WDIC_MORPHO_DIC_TAG) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt wdic stream: code table tag %u\n", static_cast<uint32_t>(tag));
        return 0;
    }
    morpho_dic *codes = read_morpho_dic(file);
    if (codes == nullptr)
        return 0;
    w->mdic = mdic_over(w->words, codes);
    if (w->mdic == nullptr) {
        rm_morpho_dic(codes, 0);
        return 0;
    }
    w->mdic->count++;
    return 1;
}

get_fso_engine_dev_tfw *pool_record(const wdic_tfw_engine *pool, uint32_t i)
{
    return static_cast<get_fso_engine_dev_tfw *>(get_at_dp_tab(pool->records, i));
}

}  // namespace

wdic *init_wdic()
{
    return static_cast<wdic *>(qv_alloc0(sizeof(wdic)));
}

wdic *make_wdic_from_fso(fso *words, mrph_dic *md, tokenizer_o *tokenizer, mdic *dictionary)
{
    wdic *w = init_wdic();
    if (w == nullptr)
        return nullptr;
    w->words = words;
    if (words != nullptr)
        words->count++;
    w->mrph_dic = md;
    if (md != nullptr && md->owner == 0)
        md->count++;
    w->tokenizer = tokenizer;
    if (tokenizer != nullptr && tokenizer->owner == 0)
        tokenizer->count++;
    if (dictionary != nullptr) {
        // The same automaton already there keeps its use rather than being released first.
        if (dictionary->words != words) {
            rm_fsobject(dictionary->words);
            dictionary->words = words;
            if (words != nullptr && words->owner == 0)
                words->count++;
        }
        w->mdic = dictionary;
        if (dictionary->owner == 0)
            dictionary->count++;
    }
    return w;
}

wdic *make_wdic_from_at_l13(at_l13 *words, mrph_dic *md)
{
    if (QV_FAILED(words != nullptr))
        return nullptr;
    fso *f = at_l13_to_fsobject(words);
    if (f == nullptr)
        return nullptr;
    wdic *w = make_wdic_from_fso(f, md, nullptr, nullptr);
    if (w == nullptr)
        rm_fsobject(f);
    return w;
}

void rm_wdic(wdic *w, int32_t owner)
{
    if (w == nullptr)
        return;
    // Engines of several threads give back their development records' uses at once.
    if (!drop_shared_use(w->count, w->owner == owner))
        return;
    rm_mrph_dic(w->mrph_dic, 0);
    rm_fsobject(w->words);
    rm_tokenizer_o(w->tokenizer, 0);
    rm_mdic(w->mdic, 0);
    qv_free(w);
}

int write_wdic(FILE *file, const wdic *w)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(w != nullptr))
        return 0;
    if (w->mrph_dic == nullptr || w->words == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "A word dictionary without %s cannot be written\n",
                 w->mrph_dic == nullptr ? "mrph_dic" : "words");
        return 0;
    }
    if (!qv_write_int32_t(file, WDIC_TYPE) || !qv_write_int32_t(file, WDIC_VERSION) ||
        !write_mrph_dic(file, w->mrph_dic) || !write_fso_stream(file, w->words))
        return 0;
    if (w->tokenizer != nullptr) {
        if (!qv_write_int32_t(file, WDIC_TOKENIZER_TAG) || !write_tokenizer_o(w->tokenizer, file))
            return 0;
    } else if (!qv_write_int32_t(file, WDIC_ABSENT_TAG)) {
        return 0;
    }
    if (w->mdic != nullptr && w->mdic->codes != nullptr)
        return qv_write_int32_t(file, WDIC_MORPHO_DIC_TAG) && write_morpho_dic(file, w->mdic->codes) ? 1 : 0;
    return qv_write_int32_t(file, WDIC_ABSENT_TAG) ? 1 : 0;
}

wdic *read_wdic(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    int32_t type, version;
    if (!read_word(file, &type))
        return nullptr;
    if (type != WDIC_TYPE) {
        // Whatever follows is not a word dictionary: reading on would take it for one.
        QV_RAISE(QV_ERR_ERROR, "Incorrect object type (%u)\n", static_cast<uint32_t>(type));
        return nullptr;
    }
    if (!read_word(file, &version))
        return nullptr;
    if (version == WDIC_VERSION_2) {
        QV_RAISE(WARNING, "Old version (predates 1998-2-20)\n");
    } else if (version != WDIC_VERSION) {
        // Only versions 2 and 3 are known; anything else is refused rather than guessed at.
        QV_RAISE(QV_ERR_ERROR, "Old/unknown version\n");
        return nullptr;
    }
    wdic *w = init_wdic();
    if (w == nullptr)
        return nullptr;
    bool ok = false;
    if ((w->mrph_dic = read_mrph_dic(file)) != nullptr) {
        w->mrph_dic->count++;
        if ((w->words = read_fsobject(file)) != nullptr) {
            w->words->count++;
            ok = version == WDIC_VERSION_2 || read_optional_parts(file, w);
        }
    }
    if (!ok) {
        rm_wdic(w, 0);
        return nullptr;
    }
    return w;
}

int unify_alph_wdic(wdic *w, alph_o *alph, int)
{
    if (QV_FAILED(w != nullptr) || QV_FAILED(w->mrph_dic != nullptr))
        return 0;
    return unify_alph_mrph_dic(w->mrph_dic, alph);
}

void display_wdic(FILE *file, const wdic *w)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(w != nullptr))
        return;
    fprintf(file, "Structure of type WDIC:\n");
    fprintf(file, "MRPH_DIC:\n");
    if (w->mrph_dic != nullptr)
        display_mrph_dic(file, w->mrph_dic, MRPH_DIC_NONE);
    fprintf(file, "FSOBJECT:\n");
    if (w->words != nullptr)
        display_fso(file, w->words, 0);
}

get_fso_engine_dev_tfw *init_get_fso_engine_dev_tfw(wdic *w)
{
    if (QV_FAILED(w != nullptr) || QV_FAILED(w->mrph_dic != nullptr))
        return nullptr;
    auto *dev = static_cast<get_fso_engine_dev_tfw *>(qv_alloc0(sizeof(get_fso_engine_dev_tfw)));
    if (dev == nullptr)
        return nullptr;
    dev->at = init_at_lt44(DEV_STATES, DEV_CELLS);
    dev->text = init_d_string(DEV_TEXT);
    if (dev->at == nullptr || dev->text == nullptr) {
        free_at_lt44(dev->at);
        free_d_string(dev->text);
        qv_free(dev);
        return nullptr;
    }
    dev->at->count++;
    // As the automaton engine does: a use is taken only of an alphabet nobody owns, so
    // records of several threads over one shared dictionary never touch its counts.
    alph_o *alph = w->mrph_dic->alph;
    if (dev->at->alph != alph) {
        if (dev->at->alph != nullptr && dev->at->alph->owner == 0)
            rm_alph_o(dev->at->alph, 0);
        dev->at->alph = alph;
        if (alph != nullptr && alph->owner == 0)
            add_count_alph_o(alph);
    }
    dev->wdic = w;
    // A count of 0 is the caller's own hold, never taken as a use: the record's use comes on
    // top of it, so its release cannot free the caller's dictionary.
    if (w->owner == 0) {
        std::atomic_ref<int32_t> uses(w->count);
        int32_t n = uses.load(std::memory_order_acquire);
        while (!uses.compare_exchange_weak(n, n == 0 ? 2 : n + 1, std::memory_order_acq_rel, std::memory_order_acquire)) {
        }
    }
    return dev;
}

void rm_get_fso_engine_dev_tfw(get_fso_engine_dev_tfw *dev, int32_t)
{
    if (dev == nullptr)
        return;
    // Only the use taken is given back: a dictionary with an owner was never counted, and
    // releasing it here would free it under the threads sharing it.
    if (dev->wdic != nullptr && dev->wdic->owner == 0)
        rm_wdic(dev->wdic, 0);
    rm_at_lt44(dev->at, 0);
    free_d_string(dev->text);
    qv_free(dev);
}

wdic_tfw_engine *init_wdic_tfw_engine()
{
    auto *pool = static_cast<wdic_tfw_engine *>(qv_alloc0(sizeof(wdic_tfw_engine)));
    if (pool == nullptr)
        return nullptr;
    pool->records = init_dp_tab(POOL_RECORDS);
    pool->in_use = init_d_string(POOL_FLAGS);
    if (pool->records == nullptr || pool->in_use == nullptr) {
        free_dp_tab(pool->records);
        free_d_string(pool->in_use);
        qv_free(pool);
        return nullptr;
    }
    return pool;
}

get_fso_engine_dev_tfw *get_tfwe_wdic_tfw_engine(wdic_tfw_engine *pool, wdic *w)
{
    if (QV_FAILED(pool != nullptr) || QV_FAILED(w != nullptr))
        return nullptr;
    for (uint32_t i = 0; i < pool->n; i++) {
        get_fso_engine_dev_tfw *dev = pool_record(pool, i);
        if (get_at_d_string(pool->in_use, i) == 0 && dev != nullptr && dev->wdic == w) {
            set_at_d_string(pool->in_use, i, 1);
            return dev;
        }
    }
    get_fso_engine_dev_tfw *dev = init_get_fso_engine_dev_tfw(w);
    if (dev == nullptr)
        return nullptr;
    // Both the slot and its flag must be had before the record counts as pooled.
    if (call_set_at_dp_tab(pool->records, pool->n, dev) == nullptr ||
        set_at_d_string(pool->in_use, pool->n, 1) == nullptr) {
        call_set_at_dp_tab(pool->records, pool->n, nullptr);
        rm_get_fso_engine_dev_tfw(dev, 0);
        return nullptr;
    }
    pool->n++;
    return dev;
}

void release_tfwe_wdic_tfw_engine(wdic_tfw_engine *pool, get_fso_engine_dev_tfw *dev)
{
    if (QV_FAILED(pool != nullptr))
        return;
    for (uint32_t i = 0; i < pool->n; i++)
        if (get_at_d_string(pool->in_use, i) != 0 && pool_record(pool, i) == dev) {
            set_at_d_string(pool->in_use, i, 0);
            return;
        }
}

void rm_wdic_tfw_engine(wdic_tfw_engine *pool, int32_t owner)
{
    if (pool == nullptr)
        return;
    if (pool->count >= 2) {
        if (pool->owner == owner)
            pool->count--;
        return;
    }
    for (uint32_t i = 0; i < pool->n; i++)
        rm_get_fso_engine_dev_tfw(pool_record(pool, i), 0);
    free_dp_tab(pool->records);
    free_d_string(pool->in_use);
    qv_free(pool);
}
