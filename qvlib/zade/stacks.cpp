// Stacks: one template core (push, pop, top, set-top, n-th from top) over a small traits
// struct per stack type, which says how an entry is stored and read in its table. The
// public functions are one-line shells; the pools are shells over the generic object pool.
#include "zade/stacks.h"

#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"

namespace {

// A traits struct Tr gives:
//   using record, value;                            the stack and what its readers answer
//   static value empty();                           the answer of an empty stack
//   static bool store(record *, index, argument);   writes entry index, growing the table;
//                                                   false when it could not (nothing stored)
//   static value load(const record *, index, out...);  reads entry index
// Every record keeps its depth in a field named depth.

template <class Tr, class Arg> int push(typename Tr::record *s, Arg argument)
{
    // The entry goes to index depth, one past the current top. Depth moves only after the store
    // succeeds, so a refused push leaves it as it was.
    if (!Tr::store(s, s->depth, argument))
        return 0;
    s->depth++;
    return 1;
}

// Lowers the depth, then reads the entry at the new depth, which is the one just removed: from
// depth 3 it reads index 2. Nothing is erased here; the next push writes to that same index.
template <class Tr, class... Out> typename Tr::value pop(typename Tr::record *s, Out... out)
{
    if (s->depth == 0)
        return Tr::empty();
    s->depth--;
    return Tr::load(s, s->depth, out...);
}

// Leaves the record unchanged. The out arguments serve the stacks whose load copies an entry into
// the caller's memory.
template <class Tr, class... Out> typename Tr::value top(const typename Tr::record *s, Out... out)
{
    if (s->depth == 0)
        return Tr::empty();
    return Tr::load(s, s->depth - 1, out...);
}

template <class Tr, class... Out>
typename Tr::value n_from_top(const typename Tr::record *s, uint64_t n, Out... out)
{
    // n counts down from the top, 0 being the top itself. The test must come before the
    // subtraction, which is unsigned and would wrap: at depth 5, n = 2 reads index 2, while n = 5
    // answers empty.
    if (n >= s->depth)
        return Tr::empty();
    return Tr::load(s, s->depth - 1 - n, out...);
}

// The entry exists already, so storing it cannot fail.
template <class Tr, class Arg> void set_top(typename Tr::record *s, Arg argument)
{
    // On an empty stack nothing is stored and the caller is not told.
    if (s->depth != 0)
        Tr::store(s, s->depth - 1, argument);
}

// The integer, pointer and size stacks grow by a fixed step, not by doubling: their
// tables' own adjust functions decide how far past the step they go.
template <class Table, class Size> bool reserve_step(Table *table, Size size, uint64_t index,
                                                     int (*adjust)(Table *, Size))
{
    // This covers a push into spare room as well as set_top, whose entry is already inside the
    // table.
    if (index < size)
        return true;
    // The sum is made in 64 bits so that it can be tested against a 32-bit table's limit before it
    // is narrowed. For index 1000 the table is asked to hold 1000 + STACK_GROWTH_STEP entries.
    const uint64_t target = index + STACK_GROWTH_STEP;
    if (target > static_cast<Size>(~Size{0})) {
        QV_RAISE(QV_ERR_ERROR, "Stack too deep: %llu entries", static_cast<unsigned long long>(index));
        return false;
    }
    // A zero from adjust becomes false, which makes store fail and push leave the depth alone.
    return adjust(table, static_cast<Size>(target)) != 0;
}

struct lstack_traits {
    using record = lstack;
    using value = int32_t;
    // A stored entry equal to this value looks the same as an empty stack to a caller of pop or
    // top; eolstack tells the two apart.
    static value empty() { return static_cast<int32_t>(QV_NONE); }
    static bool store(lstack *s, uint64_t index, int32_t v)
    {
        if (!reserve_step<dl_tab, uint32_t>(s->table, s->table->size, index, dl_tab_adjust_size))
            return false;
        // The values pointer is read only after reserve_step, since growth may have replaced the
        // array.
        s->table->values[index] = v;
        return true;
    }
    static value load(const lstack *s, uint64_t index) { return s->table->values[index]; }
};

struct pstack_traits {
    using record = pstack;
    using value = void *;
    // A null pointer can be pushed like any other, so a null answer proves an empty stack only
    // where callers never push null; otherwise ask eopstack first.
    static value empty() { return nullptr; }
    static bool store(pstack *s, uint64_t index, void *v)
    {
        if (!reserve_step<dp_tab, uint32_t>(s->table, s->table->size, index, dp_tab_adjust_size))
            return false;
        s->table->items[index] = v;
        return true;
    }
    static value load(const pstack *s, uint64_t index) { return s->table->items[index]; }
};

struct szstack_traits {
    using record = szstack;
    using value = uint64_t;
    // SZSTACK_EMPTY is itself a uint64_t that can be pushed, so callers who may store it need
    // eoszstack to recognise the end.
    static value empty() { return SZSTACK_EMPTY; }
    static bool store(szstack *s, uint64_t index, uint64_t v)
    {
        // The size type is uint64_t here, so the depth is not held to 32 bits as it is for lstack
        // and pstack.
        if (!reserve_step<dsz_tab, uint64_t>(s->table, s->table->size, index, adjust_size_dsz_tab))
            return false;
        s->table->values[index] = v;
        return true;
    }
    static value load(const szstack *s, uint64_t index) { return s->table->values[index]; }
};

struct strstack_traits {
    using record = strstack;
    using value = char *;
    static value empty() { return nullptr; }
    // The compacting form reuses the bytes of popped strings, so a pooled stack that
    // sees strings of changing lengths does not grow without bound.
    static bool store(strstack *s, uint64_t index, const char *text)
    {
        return compact_set_at_d_strings(s->strings, static_cast<uint32_t>(index), text) != 0;
    }
    static value load(const strstack *s, uint64_t index)
    {
        // No d_string is passed to be filled; the answer is the pointer get_at_d_strings gives,
        // and nothing here copies the text. Since store can reuse the bytes of popped strings, use
        // a popped text before the next push.
        return get_at_d_strings(nullptr, s->strings, static_cast<uint32_t>(index));
    }
};

// The table is created with the element size, so store and load pass only an index. Load takes no
// out argument: pop and top hand back whatever pointer get_at_d_tab answers.
struct stack_traits {
    using record = stack;
    using value = void *;
    static value empty() { return nullptr; }
    static bool store(stack *s, uint64_t index, const void *item)
    {
        return call_set_at_d_tab(s->table, static_cast<uint32_t>(index), item) != nullptr;
    }
    static value load(const stack *s, uint64_t index) { return get_at_d_tab(s->table, static_cast<uint32_t>(index)); }
};

// Records lie end to end in one byte buffer, record i starting at i × elt_size. They are copied in
// and out as bytes because such a place need not be aligned for the record's type.
struct pcstack_traits {
    using record = pcstack;
    using value = void *;
    static value empty() { return nullptr; }
    static bool store(pcstack *s, uint64_t index, const void *item)
    {
        // With 12-byte records, index 2 gives end = 36: the copy starts at 24, and the growth test
        // below asks for 37 bytes, one beyond the record.
        const uint64_t end = (index + 1) * s->elt_size;
        // Byte offsets stay within 32 bits, which also bounds the depth × elt_size product that
        // push_pcstack and pop_pcstack store.
        if (end > UINT32_MAX) {
            QV_RAISE(QV_ERR_ERROR, "Stack too deep: %llu entries", static_cast<unsigned long long>(index));
            return false;
        }
        // Doubling keeps a push from copying the whole buffer each time.
        if (end + 1 > s->buffer->capacity && !exp_adjust_size_d_string(s->buffer, end + 1, 2.0f))
            return false;
        return memcpy_pos_d_string(s->buffer, end - s->elt_size, item, s->elt_size) != 0;
    }
    static value load(const pcstack *s, uint64_t index, void *out)
    {
        // The caller's out must have room for elt_size bytes. Its address is the answer, so null
        // from a reader means that the stack had no such entry and out was not written.
        std::memcpy(out, s->buffer->buff + index * s->elt_size, s->elt_size);
        return out;
    }
};

struct ostack_traits {
    using record = ostack;
    using value = uint32_t;
    static value empty() { return QV_NONE; }
    static bool store(ostack *s, uint64_t index, const void *item)
    {
        // The record size travels with the call, and a null answer from the table counts as a
        // failed store.
        return set_at_do_tab(s->table, static_cast<uint32_t>(index), item, s->elt_size) != nullptr;
    }
    // Pop answers the depth that remains; the record goes to out.
    static value load(const ostack *s, uint64_t index, void *out)
    {
        std::memcpy(out, get_at_do_tab(s->table, static_cast<uint32_t>(index)), s->elt_size);
        // With three records stored, successive pops answer 2, 1 and 0, then QV_NONE: 0 still
        // means that a record was delivered.
        return static_cast<uint32_t>(index);
    }
};

// A header from the region, or from the allocator without one.
template <class T> T *alloc_header(plmr *region)
{
    // Both sources end in an all-zero header, which is what makes a new stack start at depth 0:
    // none of the init functions sets it.
    void *memory = region != nullptr ? plmr_alloc(region, sizeof(T)) : qv_alloc0(sizeof(T));
    if (memory != nullptr)
        std::memset(memory, 0, sizeof(T));
    return static_cast<T *>(memory);
}

template <class T> void release_header(T *s, plmr *region)
{
    // A header taken from a region cannot be given back on its own, so after a failed init it
    // stays there until the region goes.
    if (region == nullptr)
        qv_free(s);
}

void check_ostack_size(const ostack *s, uint32_t size)
{
    // The table copies elt_size bytes whatever the caller's object holds, so a different size is
    // stopped before a copy could run past that object.
    if (size != s->elt_size)
        xabort("elt size mismatch");
}

}  // namespace

// ---------------------------------------------------------------------------------------
// lstack

lstack *init_lstack_with_plmr(uint32_t capacity, plmr *region)
{
    // Header and table come from the same source, the region or the heap. free_lstack relies on
    // this, since it looks at the table's pool to decide about both.
    lstack *s = alloc_header<lstack>(region);
    if (s == nullptr)
        return nullptr;
    s->table = region != nullptr ? init_dl_tab_with_plmr(capacity, region) : init_dl_tab(capacity);
    // Without a table the header is of no use; giving it back here means a caller never sees a
    // stack whose table is null.
    if (s->table == nullptr) {
        release_header(s, region);
        return nullptr;
    }
    return s;
}

lstack *init_lstack(uint32_t capacity) { return init_lstack_with_plmr(capacity, nullptr); }
int push_lstack(lstack *s, int32_t value) { return push<lstack_traits>(s, value); }
int32_t pop_lstack(lstack *s) { return pop<lstack_traits>(s); }
int32_t top_lstack(const lstack *s) { return top<lstack_traits>(s); }
void set_top_lstack(lstack *s, int32_t value) { set_top<lstack_traits>(s, value); }
int32_t n_from_top_lstack(const lstack *s, uint32_t n) { return n_from_top<lstack_traits>(s, n); }
int eolstack(const lstack *s) { return s->depth == 0 ? 1 : 0; }
uint32_t depth_lstack(const lstack *s) { return s->depth; }
// Only the depth goes back to 0. The table keeps its size, so refilling up to that size needs no
// growth.
void clear_lstack(lstack *s) { s->depth = 0; }

void free_lstack(lstack *s)
{
    // Only s is tested for null: a stack that init handed out has a table, so its pool can be read
    // directly.
    if (s == nullptr || s->table->pool != nullptr)
        return;   // a stack inside a region goes with the region
    free_dl_tab(s->table);
    qv_free(s);
}

// ---------------------------------------------------------------------------------------
// pstack

pstack *init_pstack_with_plmr(uint32_t capacity, plmr *region)
{
    pstack *s = alloc_header<pstack>(region);
    if (s == nullptr)
        return nullptr;
    s->table = region != nullptr ? init_dp_tab_with_plmr(capacity, region) : init_dp_tab(capacity);
    if (s->table == nullptr) {
        release_header(s, region);
        return nullptr;
    }
    return s;
}

pstack *init_pstack(uint32_t capacity) { return init_pstack_with_plmr(capacity, nullptr); }
int push_pstack(pstack *s, void *pointer) { return push<pstack_traits>(s, pointer); }
void *pop_pstack(pstack *s) { return pop<pstack_traits>(s); }
void *top_pstack(const pstack *s) { return top<pstack_traits>(s); }
void set_top_pstack(pstack *s, void *pointer) { set_top<pstack_traits>(s, pointer); }
void *n_from_top_pstack(const pstack *s, uint32_t n) { return n_from_top<pstack_traits>(s, n); }
int eopstack(const pstack *s) { return s->depth == 0 ? 1 : 0; }
uint32_t depth_pstack(const pstack *s) { return s->depth; }
// The old pointers stay in the table until pushes write over them, but readers stop at depth and
// cannot reach them.
void clear_pstack(pstack *s) { s->depth = 0; }

void free_pstack(pstack *s)
{
    // A table with a pool means that the header lives in the region too, so neither may go to
    // qv_free.
    if (s == nullptr || s->table->pool != nullptr)
        return;
    free_dp_tab(s->table);
    qv_free(s);
}

// ---------------------------------------------------------------------------------------
// szstack

szstack *init_szstack()
{
    // There is no region form of this stack, so the header is from the heap and free_szstack needs
    // no pool test.
    szstack *s = alloc_header<szstack>(nullptr);
    if (s == nullptr)
        return nullptr;
    s->table = init_dsz_tab(SZSTACK_INITIAL_CAPACITY);
    if (s->table == nullptr) {
        qv_free(s);
        return nullptr;
    }
    return s;
}

int push_szstack(szstack *s, uint64_t value) { return push<szstack_traits>(s, value); }
uint64_t pop_szstack(szstack *s) { return pop<szstack_traits>(s); }
uint64_t top_szstack(const szstack *s) { return top<szstack_traits>(s); }
void set_top_szstack(szstack *s, uint64_t value) { set_top<szstack_traits>(s, value); }
uint64_t n_from_top_szstack(const szstack *s, uint64_t n) { return n_from_top<szstack_traits>(s, n); }
int eoszstack(const szstack *s) { return s->depth == 0 ? 1 : 0; }
uint64_t depth_szstack(const szstack *s) { return s->depth; }
void clear_szstack(szstack *s) { s->depth = 0; }

void free_szstack(szstack *s)
{
    if (s == nullptr)
        return;
    free_dsz_tab(s->table);
    qv_free(s);
}

// ---------------------------------------------------------------------------------------
// strstack

strstack *init_strstack(uint32_t capacity)
{
    strstack *s = alloc_header<strstack>(nullptr);
    if (s == nullptr)
        return nullptr;
    s->strings = init_d_strings(capacity);
    // The strings failed after the header was made; the header is from the heap here, so it is
    // freed directly.
    if (s->strings == nullptr) {
        qv_free(s);
        return nullptr;
    }
    return s;
}

int push_strstack(strstack *s, const char *text) { return push<strstack_traits>(s, text); }
char *pop_strstack(strstack *s) { return pop<strstack_traits>(s); }
char *top_strstack(const strstack *s) { return top<strstack_traits>(s); }
char *n_from_top_strstack(const strstack *s, uint32_t n) { return n_from_top<strstack_traits>(s, n); }
int eo_strstack(const strstack *s) { return s->depth == 0 ? 1 : 0; }
uint32_t depth_strstack(const strstack *s) { return s->depth; }

void clear_strstack(strstack *s)
{
    // Unlike the other clears, this one empties the storage as well as the depth, so texts
    // obtained earlier from pop or top must no longer be used.
    s->depth = 0;
    clear_d_strings(s->strings);
}

void free_strstack(strstack *s)
{
    if (s == nullptr)
        return;
    rm_d_strings(s->strings, 0);
    qv_free(s);
}

// ---------------------------------------------------------------------------------------
// stack

stack *init_stack_with_plmr(uint32_t elt_size, uint32_t capacity, plmr *region)
{
    stack *s = alloc_header<stack>(region);
    if (s == nullptr)
        return nullptr;
    // The same size goes into the header and the table, and nothing here changes it afterwards: a
    // stack holds records of one size for its whole life.
    s->elt_size = elt_size;
    s->table = region != nullptr ? init_d_tab_with_plmr(elt_size, capacity, region) : init_d_tab(elt_size, capacity);
    if (s->table == nullptr) {
        release_header(s, region);
        return nullptr;
    }
    return s;
}

stack *init_stack(uint32_t elt_size, uint32_t capacity) { return init_stack_with_plmr(elt_size, capacity, nullptr); }
int push_stack(stack *s, const void *record) { return push<stack_traits>(s, record); }
void *pop_stack(stack *s) { return pop<stack_traits>(s); }
void *top_stack(const stack *s) { return top<stack_traits>(s); }
void *n_from_top_stack(const stack *s, uint32_t n) { return n_from_top<stack_traits>(s, n); }
int eostack(const stack *s) { return s->depth == 0 ? 1 : 0; }
uint32_t depth_stack(const stack *s) { return s->depth; }
void clear_stack(stack *s) { s->depth = 0; }

void free_stack(stack *s)
{
    // As with lstack, a pool on the table marks a stack that is left to its region.
    if (s == nullptr || s->table->pool != nullptr)
        return;
    free_d_tab(s->table);
    qv_free(s);
}

// ---------------------------------------------------------------------------------------
// pcstack

pcstack *init_pcstack_with_plmr(uint32_t initial_bytes, uint32_t elt_size, plmr *region)
{
    pcstack *s = alloc_header<pcstack>(region);
    if (s == nullptr)
        return nullptr;
    s->elt_size = elt_size;
    // The 1ULL makes the sum 64-bit: with initial_bytes at 4294967295 the region form asks for
    // 4294967296 bytes instead of wrapping to 0.
    s->buffer = region != nullptr ? init_d_string_with_plmr(initial_bytes + 1ULL, region) : init_d_string(initial_bytes);
    if (s->buffer == nullptr) {
        release_header(s, region);
        return nullptr;
    }
    return s;
}

pcstack *init_pcstack(uint32_t initial_bytes, uint32_t elt_size)
{
    return init_pcstack_with_plmr(initial_bytes, elt_size, nullptr);
}

int push_pcstack(pcstack *s, const void *record)
{
    int pushed = push<pcstack_traits>(s, record);
    // bytes_used is derived from the depth rather than adjusted, so it is right after a refused
    // push too, where the depth did not move. Three records of 12 bytes give 36.
    s->bytes_used = s->depth * s->elt_size;
    return pushed;
}

void *pop_pcstack(void *out, pcstack *s)
{
    void *result = pop<pcstack_traits>(s, out);
    // Popping an empty stack leaves the depth at 0, so this writes 0 again and the null result
    // goes through unchanged.
    s->bytes_used = s->depth * s->elt_size;
    return result;
}

void *top_pcstack(void *out, const pcstack *s) { return top<pcstack_traits>(s, out); }
// The record is overwritten in place and the depth stays, so bytes_used needs no update.
void set_top_pcstack(pcstack *s, const void *record) { set_top<pcstack_traits>(s, record); }
// The core takes out after n because it forwards the trailing arguments to load; the public order
// has out first.
void *n_from_top_pcstack(void *out, const pcstack *s, uint32_t n) { return n_from_top<pcstack_traits>(s, n, out); }
int eopcstack(const pcstack *s) { return s->depth == 0 ? 1 : 0; }
uint32_t depth_pcstack(const pcstack *s) { return s->depth; }

void clear_pcstack(pcstack *s)
{
    s->depth = 0;
    // The two fields must be reset together, as bytes_used stands for depth × elt_size.
    s->bytes_used = 0;
}

void free_pcstack(pcstack *s)
{
    // Here the buffer plays the part of the table: its pool tells whether the whole stack belongs
    // to a region.
    if (s == nullptr || s->buffer->pool != nullptr)
        return;
    free_d_string(s->buffer);
    qv_free(s);
}

// ---------------------------------------------------------------------------------------
// ostack

ostack *init_ostack(uint32_t elt_size)
{
    ostack *s = alloc_header<ostack>(nullptr);
    if (s == nullptr)
        return nullptr;
    s->elt_size = elt_size;
    // The table is told elt_size at creation and again at each store, both times from the same
    // value, so the two cannot disagree.
    s->table = init_do_tab(OSTACK_INITIAL_CAPACITY, elt_size);
    if (s->table == nullptr) {
        qv_free(s);
        return nullptr;
    }
    return s;
}

int push_ostack(ostack *s, const void *record, uint32_t size)
{
    // The check runs before the push, so a record of the wrong size is not read.
    check_ostack_size(s, size);
    return push<ostack_traits>(s, record);
}

uint32_t pop_ostack(void *out, uint32_t size, ostack *s)
{
    // The size is that of the caller's out object. It is checked even when the stack is empty, so
    // a mismatch shows at the first call rather than at the first record.
    check_ostack_size(s, size);
    return pop<ostack_traits>(s, out);
}

void free_ostack(ostack *s)
{
    if (s == nullptr)
        return;
    free_do_tab(s->table);
    qv_free(s);
}

// ---------------------------------------------------------------------------------------
// Pools: the typed faces of the generic object pool.

namespace {

// Fits one stack type to the generic pool, which deals in void pointers: make and free_object wrap
// the typed functions, and get casts the result back. The cast is right only if the engine was
// filled through the same instantiation.
template <class T, T *(*Make)(), void (*Free)(T *)> struct stack_pool {
    static void *make() { return Make(); }
    static void free_object(void *object) { Free(static_cast<T *>(object)); }
    static T *get(object_engine *engine)
    {
        return static_cast<T *>(get_object_object_engine(engine, make, free_object));
    }
    static void release(object_engine *engine, T *object) { release_object_object_engine(engine, object); }
    // The free function is handed over again here, and it must be the one given to get, since both
    // act on the same objects.
    static void rm(object_engine *engine, int32_t owner) { rm_object_engine(engine, owner, free_object); }
};

// The makers take no arguments because the Make parameter has none, so the pooled capacity is
// fixed at STACK_POOL_SIZE.
lstack *make_pooled_lstack() { return init_lstack(STACK_POOL_SIZE); }
pstack *make_pooled_pstack() { return init_pstack(STACK_POOL_SIZE); }
strstack *make_pooled_strstack() { return init_strstack(STACK_POOL_SIZE); }
// A pooled pcstack serves one element size: the pool hands out one of the size asked.
bool pcstack_has_elt_size(const void *object, const void *elt_size)
{
    // Both arguments arrive untyped: elt_size must point at a uint32_t, as it does in
    // get_pcstack_pcstack_engine.
    return static_cast<const pcstack *>(object)->elt_size == *static_cast<const uint32_t *>(elt_size);
}
void *make_pooled_pcstack_for(const void *elt_size)
{
    // The new stack gets the very size that pcstack_has_elt_size compares, so it matches later
    // requests for that size.
    return init_pcstack(STACK_POOL_SIZE, *static_cast<const uint32_t *>(elt_size));
}
// The template needs a maker without arguments, which cannot know a size. Real requests go through
// make_pooled_pcstack_for instead, so a stack for records must not be taken with
// pcstack_pool::get.
pcstack *make_pooled_pcstack() { return init_pcstack(STACK_POOL_SIZE, 0); }

using lstack_pool = stack_pool<lstack, make_pooled_lstack, free_lstack>;
using pstack_pool = stack_pool<pstack, make_pooled_pstack, free_pstack>;
using strstack_pool = stack_pool<strstack, make_pooled_strstack, free_strstack>;
using pcstack_pool = stack_pool<pcstack, make_pooled_pcstack, free_pcstack>;

}  // namespace

// The engines of all four stack types are plain object engines, so the compiler does not notice
// one passed to another type's functions. Keep each engine with the get, release and rm functions
// of its own type.
lstack_engine *init_lstack_engine() { return init_object_engine(); }
// Neither this shell nor the release one clears the stack, so a user who needs it empty calls
// clear_lstack.
lstack *get_lstack_lstack_engine(lstack_engine *engine) { return lstack_pool::get(engine); }
void release_lstack_lstack_engine(lstack_engine *engine, lstack *s) { lstack_pool::release(engine, s); }
void rm_lstack_engine(lstack_engine *engine, int32_t owner) { lstack_pool::rm(engine, owner); }

pstack_engine *init_pstack_engine() { return init_object_engine(); }
pstack *get_pstack_pstack_engine(pstack_engine *engine) { return pstack_pool::get(engine); }
void release_pstack_pstack_engine(pstack_engine *engine, pstack *s) { pstack_pool::release(engine, s); }
void rm_pstack_engine(pstack_engine *engine, int32_t owner) { pstack_pool::rm(engine, owner); }

strstack_engine *init_strstack_engine() { return init_object_engine(); }
// Clearing matters more here than for the number stacks, as clear_strstack also empties the stored
// texts.
strstack *get_strstack_strstack_engine(strstack_engine *engine) { return strstack_pool::get(engine); }
void release_strstack_strstack_engine(strstack_engine *engine, strstack *s) { strstack_pool::release(engine, s); }
void rm_strstack_engine(strstack_engine *engine, int32_t owner) { strstack_pool::rm(engine, owner); }

pcstack_engine *init_pcstack_engine() { return init_object_engine(); }

pcstack *get_pcstack_pcstack_engine(pcstack_engine *engine, uint32_t elt_size)
{
    // The address of the parameter goes to both the match and the maker, so one size drives the
    // search and the creation. It points into this call's frame and must not be kept after the
    // return. The free function is the one rm_pcstack_engine passes through the pool.
    return static_cast<pcstack *>(get_matching_object_object_engine(engine, pcstack_has_elt_size, &elt_size,
                                                                     make_pooled_pcstack_for,
                                                                     pcstack_pool::free_object));
}

// The element size is not needed on the way back: the stack carries it in its own elt_size, which
// the next matching request reads.
void release_pcstack_pcstack_engine(pcstack_engine *engine, pcstack *s) { pcstack_pool::release(engine, s); }
void rm_pcstack_engine(pcstack_engine *engine, int32_t owner) { pcstack_pool::rm(engine, owner); }
