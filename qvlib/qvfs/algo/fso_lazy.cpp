// The cache, reset policy and counters every lazy automaton stands on, and the slots that
// read the cache directly.
#include "qvfs/algo/fso_lazy.h"

#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

int init_lazy_cache(lazy_cache *c, fso *cache, uint32_t reset_type, uint32_t reset_bound)
{
    c->cache = cache;
    c->reset_type = reset_type;
    c->reset_bound = reset_bound;
    c->expanded.clear();
    c->built_states = 0;
    c->expansions = 0;
    c->resets = 0;
    return cache != nullptr ? 1 : 0;
}

void free_lazy_cache(lazy_cache *c)
{
    rm_fsobject(c->cache);
    c->cache = nullptr;
    c->expanded.clear();
}

uint32_t add_state_lazy_cache(lazy_cache *c, int32_t type)
{
    fso *cache = c->cache;
    const uint32_t n = cache->slots.addState(cache);
    if (n == QV_NONE)
        return QV_NONE;
    cache->slots.setStateType(cache, n, type);
    // Flags grow with the numbers the cache hands out: with 3 flags and n = 4 the vector becomes 5
    // long, the gap filled with 0. Line n is then zeroed again in case the vector already reached
    // it.
    if (c->expanded.size() <= n)
        c->expanded.resize(n + 1, 0);
    c->expanded[n] = 0;
    c->built_states++;
    return n;
}

uint32_t nb_states_lazy_cache(const lazy_cache *c) { return c->cache->nb_states; }

int begin_expansion_lazy_cache(lazy_cache *c, uint32_t n)
{
    if (n >= c->expanded.size() || n >= c->cache->nb_states || c->expanded[n] != 0)
        return 0;
    // The flag is set before the caller has built anything, so a second call for n answers 0 and
    // the transitions are not added twice.
    c->expanded[n] = 1;
    c->expansions++;
    return 1;
}

int reset_due_lazy_cache(const lazy_cache *c)
{
    switch (c->reset_type) {
    case LAZY_RESET_BOUND:
        // The bound itself is still allowed: with reset_bound 100, a cache of 100 states is kept
        // and one of 101 is emptied.
        return c->reset_bound == QV_NONE ? 0 : c->cache->nb_states > c->reset_bound ? 1 : 0;
    case LAZY_RESET_NORESET:
        return 0;
    default:   // LAZY_RESET_FULL and any other value
        return 1;
    }
}

// Pair numbers live in lazy_pairs and are not touched here; a kind that ties them to cache states
// has to call clear_lazy_pairs as well. The resets counter is also left to the caller.
void empty_lazy_cache(lazy_cache *c)
{
    c->cache->slots.clear(c->cache);
    c->expanded.clear();
}

const char *reset_name_lazy_cache(uint32_t reset_type, const char *const names[3])
{
    // Policies count from 1 and names from 0: policy 3 reads names[2], while 0 and 4 fall through
    // to the fixed text.
    if (reset_type >= LAZY_RESET_FULL && reset_type <= LAZY_RESET_NORESET)
        return names[reset_type - 1];
    return "INCORRECT RESET TYPE";
}

uint32_t in_add_lazy_pairs(lazy_pairs *p, uint32_t first, uint32_t second, bool *is_new)
{
    // The cast comes before the shift because shifting a 32-bit value by 32 is undefined. The
    // order of the pair counts: (1, 2) gives 0x100000002 and (2, 1) gives 0x200000001.
    const uint64_t key = (static_cast<uint64_t>(first) << 32) | second;
    // The proposed number is the current length of sides. When the key is already known, emplace
    // keeps the old number and the proposal is dropped, so numbers stay dense and sides[number] is
    // always the pair that received it.
    auto [at, added] = p->numbers.emplace(key, static_cast<uint32_t>(p->sides.size()));
    if (added)
        p->sides.emplace_back(first, second);
    *is_new = added;
    return at->second;
}

void clear_lazy_pairs(lazy_pairs *p)
{
    p->numbers.clear();
    p->sides.clear();
}

void take_operand_lazy(fso *f)
{
    // The same owner test guards the uncounting in drop_operand_lazy, so a take followed by a drop
    // without give_back leaves count as it was.
    if (f != nullptr && f->owner == 0)
        f->count++;
}

void drop_operand_lazy(fso *f, bool give_back)
{
    if (f == nullptr)
        return;
    if (give_back)
        rm_fsobject(f);
    else if (f->owner == 0 && f->count > 0)
        f->count--;
}

int read_operands_lazy(FILE *file, fso **first, fso **second)
{
    *first = read_fsobject(file);
    *second = *first != nullptr ? read_fsobject(file) : nullptr;
    // A null second operand covers both failures, as the second read is skipped when the first
    // gives null. The caller then finds both pointers null.
    if (*second != nullptr)
        return 1;
    rm_fsobject(*first);
    *first = nullptr;
    return 0;
}

uint32_t convert_letter_lazy(alph_o *from, alph_o *to, d_string *text, uint32_t letter)
{
    if (from == nullptr || to == nullptr || from == to || text == nullptr)
        return letter;
    // A letter whose text cannot be fetched also passes through unchanged, so a returned letter is
    // no proof that a conversion took place.
    if (getDString_alph_o(from, text, letter) != 1)
        return letter;
    const uint32_t converted = inString_alph_o(to, get_buff_d_string(text), nullptr);
    return converted != QV_NONE ? converted : letter;
}

const lazy_cache *lazy_cache_of_fso(const fso *f)
{
    if (f == nullptr || f->surface == nullptr)
        return nullptr;
    // surface is untyped, so the kind has to be checked before the cast. The cast itself relies on
    // lazy_cache being the first member of the record of these three kinds.
    if (f->type != FSO_DYN_DET && f->type != FSO_DYN_UNION && f->type != FSO_DYN_INTER)
        return nullptr;
    return static_cast<const lazy_cache *>(f->surface);
}

namespace {

fso *cache_of(fso *f) { return static_cast<lazy_cache *>(f->surface)->cache; }

}  // namespace

fso_slots lazy_cache_slots()
{
    // Each slot looks the cache up again from f and passes the cache, not f, to the cache's own
    // slot, since the iterator t belongs to the cache. freeSurface is the exception: it receives
    // the lazy automaton itself.
    return {
        .sizeTransX = [](fso *f) { fso *c = cache_of(f); return c->slots.sizeTransX(c); },
        .getTransX = [](fso *f) { fso *c = cache_of(f); return c->slots.getTransX(c); },
        .freeTransX = [](fso *f, void *t) { fso *c = cache_of(f); c->slots.freeTransX(c, t); },
        .nextTransX = [](fso *f, void *t) { fso *c = cache_of(f); return c->slots.nextTransX(c, t); },
        .labelsX = [](fso *f, uint32_t *L, void *t) { fso *c = cache_of(f); c->slots.labelsX(c, L, t); },
        .labelX = [](fso *f, void *t, uint32_t b) { fso *c = cache_of(f); return c->slots.labelX(c, t, b); },
        .arrStateX = [](fso *f, void *t) { fso *c = cache_of(f); return c->slots.arrStateX(c, t); },
        .getAlph = [](fso *f, uint32_t b) { fso *c = cache_of(f); return c->slots.getAlph(c, b); },
        .freeSurface = free_fso_record,
        .props = [](fso *f) { fso *c = cache_of(f); return c->slots.props(c); },
    };
}
