// fmrl arrays: long, float and string arrays kept in memory or on disk behind one interface.
#include "qvstd/fmrl_arrays.h"

#include <cstdio>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/temp_files.h"

namespace {

constexpr uint32_t kTableSize = 1024;
constexpr uint32_t kPoolSize = 16;

// A new private temporary file; its name (qv_alloc), or null after the error.
char *make_temp_file()
{
    d_string *name = init_d_string(64);
    if (name == nullptr)
        return nullptr;
    char *path = nullptr;
    if (qv_tempfile(name, nullptr, nullptr) == 0)
        path = qv_strdup(name->buff);
    else
        QV_RAISE(QV_ERR_ERROR, "fmrl: no temporary file could be made");
    // Without a copy of the name nobody could delete the file later, so it is removed here while
    // its name is still known.
    if (path == nullptr && name->length > 0)
        remove(name->buff);
    free_d_string(name);
    return path;
}

// Ends the ownership of a name from make_temp_file: the file is deleted first, since that needs
// the name, and then the name is freed.
void drop_file(char *path)
{
    if (path != nullptr)
        remove(path);
    qv_free(path);
}

// A disk array is without an editor after a clear that could not open its file again. Writes then
// end here with the error and 0, while reads give 0 or null without raising.
int report_no_editor()
{
    QV_RAISE(QV_ERR_ERROR, "fmrl: the array's file is not open");
    return 0;
}

// What the long and float arrays differ in.
struct LongKind {
    using array = fmrl_long_array;
    using value = int32_t;
    using table = dl_tab;
    // These functions give the long table and the long disk editor the names that the templates
    // below call, so the array logic is written once. Another kind of number would have to supply
    // the same set.
    static table *init_table() { return init_dl_tab(kTableSize); }
    static void free_table(table *t) { free_dl_tab(t); }
    static void clear_table(table *t) { clear_dl_tab(t); }
    // The table answers with a pointer, null on failure; as 1 or 0 it can be returned by set_array
    // just like the editor's result.
    static int set_table(table *t, uint32_t i, value v) { return set_at_dl_tab(t, i, v) != nullptr; }
    static value get_table(const table *t, uint32_t i) { return get_at_dl_tab(t, i); }
    static disk_array_editor *open(const char *path) { return open_long_array_editor(path, 1); }
    static int set_disk(disk_array_editor *e, uint32_t i, value v) { return set_at_long_array_editor(e, i, v); }
    static value get_disk(disk_array_editor *e, uint32_t i) { return get_at_long_array_editor(e, i); }
};

// The same names as in LongKind, over float tables and editors. Closing an editor is not among
// them, because free_array and clear_array use one close call for both kinds.
struct FloatKind {
    using array = fmrl_float_array;
    using value = float;
    using table = df_tab;
    static table *init_table() { return init_df_tab(kTableSize); }
    static void free_table(table *t) { free_df_tab(t); }
    static void clear_table(table *t) { clear_df_tab(t); }
    static int set_table(table *t, uint32_t i, value v) { return set_at_df_tab(t, i, v) != nullptr; }
    static value get_table(const table *t, uint32_t i)
    {
        // The float table hands out a pointer to the slot where the long table gives the value
        // itself, so a missing slot has to be turned into 0 here.
        const float *slot = get_at_df_tab(t, i);
        return slot != nullptr ? *slot : 0.0f;
    }
    static disk_array_editor *open(const char *path) { return open_float_array_editor(path, 1); }
    static int set_disk(disk_array_editor *e, uint32_t i, value v) { return set_at_float_array_editor(e, i, v); }
    static value get_disk(disk_array_editor *e, uint32_t i) { return get_at_float_array_editor(e, i); }
};

template <typename K> void free_array(typename K::array *a)
{
    if (a == nullptr)
        return;
    // The mode tells which members are in use: editor and path on disk, the table in memory. The
    // editor is closed before the file is deleted, because some platforms refuse to delete an open
    // file.
    if (a->mode == FMRL_ON_DISK) {
        close_long_array_editor(a->editor);
        drop_file(a->path);
    } else {
        K::free_table(a->table);
    }
    qv_free(a);
}

template <typename K> typename K::array *init_array(int32_t mode)
{
    auto *a = static_cast<typename K::array *>(qv_alloc0(sizeof(typename K::array)));
    if (a == nullptr)
        return nullptr;
    // The mode is stored before anything can fail, because free_array picks its branch by it when
    // it cleans up a half-made array. Any mode other than FMRL_ON_DISK gives an array in memory.
    a->mode = mode;
    bool made;
    if (mode == FMRL_ON_DISK) {
        a->path = make_temp_file();
        // The path is kept in the array even when the editor cannot be opened, so that free_array
        // still deletes the temporary file.
        made = a->path != nullptr && (a->editor = K::open(a->path)) != nullptr;
    } else {
        made = (a->table = K::init_table()) != nullptr;
    }
    if (!made) {
        free_array<K>(a);
        return nullptr;
    }
    return a;
}

template <typename K> int clear_array(typename K::array *a)
{
    a->count = 0;
    if (a->mode != FMRL_ON_DISK) {
        K::clear_table(a->table);
        return 1;
    }
    // The array keeps its temporary file for life: clearing closes the editor and opens the same
    // path again exactly as init_array did. If that fails the editor is null, which the other
    // functions test before they use it.
    close_long_array_editor(a->editor);
    a->editor = K::open(a->path);
    return a->editor != nullptr ? 1 : 0;
}

template <typename K> int set_array(typename K::array *a, uint32_t index, typename K::value v)
{
    // This test comes before the count is touched, so a write refused for want of an editor leaves
    // the number of elements as it was.
    if (a->mode == FMRL_ON_DISK && a->editor == nullptr)
        return report_no_editor();
    // The count is one more than the highest index written, not the number of writes: storing at
    // index 9 of an empty array makes it 10, and a later store at index 3 leaves it at 10.
    if (index >= a->count)
        a->count = index + 1;
    return a->mode == FMRL_ON_DISK ? K::set_disk(a->editor, index, v) : K::set_table(a->table, index, v);
}

template <typename K> typename K::value get_array(typename K::array *a, uint32_t index)
{
    // The count alone decides what exists. With a count of 10, index 10 gives 0 without a look at
    // the table or the file.
    if (index >= a->count)
        return 0;
    if (a->mode == FMRL_ON_DISK)
        return a->editor != nullptr ? K::get_disk(a->editor, index) : 0;
    return K::get_table(a->table, index);
}

// Pools.
template <typename A> A *take_pooled(uint32_t *nb, dp_tab *pool)
{
    if (*nb == 0)
        return nullptr;
    // The pool works as a stack with its arrays in slots 0 to nb - 1: with nb at 3, slot 2 is
    // taken and nb becomes 2. The slot is set to null because the array now belongs to the caller.
    --*nb;
    auto *a = static_cast<A *>(get_at_dp_tab(pool, *nb));
    call_set_at_dp_tab(pool, *nb, nullptr);
    return a;
}

template <typename A, typename Free> void release_pooled(fmrl_engine *engine, uint32_t *nb, dp_tab *pool, A *a, Free free)
{
    if (a == nullptr)
        return;
    // Disk arrays are freed at once, so idle ones hold no open editors or temporary files; only an
    // engine in memory fills its pools. An array must be released once only, since a second
    // release would put it in two slots and two later takers would share it.
    if (engine->mode == FMRL_ON_DISK) {
        free(a);
    } else if (engine->mode == FMRL_IN_MEMORY) {
        // The counter goes up only after the slot has been stored, so it never counts an array
        // that the pool does not hold.
        if (call_set_at_dp_tab(pool, *nb, a) != nullptr)
            ++*nb;
        else
            free(a);   // the pool could not grow: the array goes rather than leaks
    }
}

template <typename A, typename Free> void free_pool(uint32_t nb, dp_tab *pool, Free free)
{
    // Only arrays lying in the pool are freed here. One that was handed out and not released stays
    // with its holder, who has to free it.
    for (uint32_t i = nb; i > 0; --i)
        free(static_cast<A *>(get_at_dp_tab(pool, i - 1)));
    free_dp_tab(pool);
}

}  // namespace

fmrl_long_array *init_fmrl_long_array(int32_t mode) { return init_array<LongKind>(mode); }
fmrl_float_array *init_fmrl_float_array(int32_t mode) { return init_array<FloatKind>(mode); }
void free_fmrl_long_array(fmrl_long_array *array) { free_array<LongKind>(array); }
void free_fmrl_float_array(fmrl_float_array *array) { free_array<FloatKind>(array); }
int clear_fmrl_long_array(fmrl_long_array *array) { return clear_array<LongKind>(array); }
int clear_fmrl_float_array(fmrl_float_array *array) { return clear_array<FloatKind>(array); }
int set_at_fmrl_long_array(fmrl_long_array *array, uint32_t index, int32_t value) { return set_array<LongKind>(array, index, value); }
int set_at_fmrl_float_array(fmrl_float_array *array, uint32_t index, float value) { return set_array<FloatKind>(array, index, value); }
int32_t get_at_fmrl_long_array(fmrl_long_array *array, uint32_t index) { return get_array<LongKind>(array, index); }
float get_at_fmrl_float_array(fmrl_float_array *array, uint32_t index) { return get_array<FloatKind>(array, index); }
uint32_t get_number_of_elements_fmrl_long_array(const fmrl_long_array *array) { return array->count; }
uint32_t get_number_of_elements_fmrl_float_array(const fmrl_float_array *array) { return array->count; }
// The count is widened before the multiplication: 1073741824 elements make 4294967296 bytes, which
// would wrap to 0 in 32 bits.
uint64_t get_size_fmrl_long_array(const fmrl_long_array *array) { return uint64_t{array->count} * 4; }
uint64_t get_size_fmrl_float_array(const fmrl_float_array *array) { return uint64_t{array->count} * 4; }

// Caching concerns disk arrays only. In memory this gives 0 and use_cache does nothing, so callers
// need not ask for the mode first.
uint32_t add_cache_fmrl_long_array(fmrl_long_array *array)
{
    return array->mode == FMRL_ON_DISK && array->editor != nullptr ? add_cache_long_array_editor(array->editor) : 0;
}

uint32_t add_cache_fmrl_float_array(fmrl_float_array *array)
{
    return array->mode == FMRL_ON_DISK && array->editor != nullptr ? add_cache_float_array_editor(array->editor) : 0;
}

void use_cache_fmrl_long_array(fmrl_long_array *array, uint32_t window)
{
    if (array->mode == FMRL_ON_DISK && array->editor != nullptr)
        use_cache_long_array_editor(array->editor, window);
}

void use_cache_fmrl_float_array(fmrl_float_array *array, uint32_t window)
{
    if (array->mode == FMRL_ON_DISK && array->editor != nullptr)
        use_cache_float_array_editor(array->editor, window);
}

// ---------------------------------------------------------------------------------------
// String arrays

fmrl_string_array *init_fmrl_string_array(int32_t mode)
{
    auto *a = static_cast<fmrl_string_array *>(qv_alloc0(sizeof(fmrl_string_array)));
    if (a == nullptr)
        return nullptr;
    a->mode = mode;
    bool made;
    if (mode == FMRL_ON_DISK) {
        a->index_path = make_temp_file();
        // The data file is tried only once the index file exists, so a non-null data path proves
        // that both were made. Whatever was made is recorded in the array, and the free below
        // deletes it.
        a->data_path = a->index_path != nullptr ? make_temp_file() : nullptr;
        made = a->data_path != nullptr && (a->editor = open_string_array_editor(a->index_path, a->data_path, 1)) != nullptr;
    } else {
        made = (a->strings = init_d_strings(kTableSize)) != nullptr;
    }
    if (!made) {
        free_fmrl_string_array(a);
        return nullptr;
    }
    return a;
}

void free_fmrl_string_array(fmrl_string_array *array)
{
    if (array == nullptr)
        return;
    if (array->mode == FMRL_ON_DISK) {
        close_string_array_editor(array->editor);
        drop_file(array->data_path);
        drop_file(array->index_path);
    } else {
        rm_d_strings(array->strings, 0);
    }
    qv_free(array);
}

int clear_fmrl_string_array(fmrl_string_array *array)
{
    array->count = 0;
    if (array->mode != FMRL_ON_DISK) {
        clear_d_strings(array->strings);
        return 1;
    }
    // As with the number arrays, both temporary files keep their names and only the editor is
    // renewed; 0 means it could not be opened again.
    close_string_array_editor(array->editor);
    array->editor = open_string_array_editor(array->index_path, array->data_path, 1);
    return array->editor != nullptr ? 1 : 0;
}

int append_fmrl_string_array(fmrl_string_array *array, const char *text)
{
    if (array->mode == FMRL_ON_DISK) {
        if (array->editor == nullptr)
            return report_no_editor();
        if (append_string_array_editor(array->editor, text) == 0)
            return 0;
    } else if (d_strings_add_str(array->strings, text) == 0) {
        return 0;
    }
    // Strings are only ever added at the end, so the count is also the next index. It must not
    // rise on a failed append, or get_at would accept an index that holds no string.
    array->count++;
    return 1;
}

char *get_at_fmrl_string_array(fmrl_string_array *array, uint32_t index, d_string *out)
{
    // Emptying out first means that an index past the end leaves no text of an earlier call in it.
    clear_d_string(out);
    if (index >= array->count)
        return nullptr;
    if (array->mode == FMRL_ON_DISK)
        return array->editor != nullptr ? get_at_string_array_editor(array->editor, index, out) : nullptr;
    get_at_d_strings(out, array->strings, index);
    // The result is out's own buffer, so it is good only until out is changed or freed.
    return out->buff;
}

uint32_t get_number_of_elements_fmrl_string_array(const fmrl_string_array *array) { return array->count; }

uint64_t get_size_fmrl_string_array(const fmrl_string_array *array)
{
    if (array->mode == FMRL_ON_DISK)
        return array->editor != nullptr ? get_size_string_array_editor(array->editor) : 0;
    uint64_t size = 0;
    // Each string counts its bytes plus 4, so "abc" and an empty string give 7 + 4 = 11. The sum
    // is made anew on every call and costs a pass over all the text.
    for (uint32_t i = 0; i < array->count; ++i)
        size += strlen(get_at_d_strings(nullptr, array->strings, i)) + 4;
    return size;
}

uint32_t add_cache_fmrl_string_array(fmrl_string_array *array)
{
    return array->mode == FMRL_ON_DISK && array->editor != nullptr ? add_cache_string_array_editor(array->editor) : 0;
}

void use_cache_fmrl_string_array(fmrl_string_array *array, uint32_t window)
{
    if (array->mode == FMRL_ON_DISK && array->editor != nullptr)
        use_cache_string_array_editor(array->editor, window);
}

// ---------------------------------------------------------------------------------------
// Engine

fmrl_engine *init_fmrl_engine(int32_t mode)
{
    auto *engine = static_cast<fmrl_engine *>(qv_alloc0(sizeof(fmrl_engine)));
    if (engine == nullptr)
        return nullptr;
    engine->mode = mode;
    engine->long_arrays = init_dp_tab(kPoolSize);
    engine->float_arrays = init_dp_tab(kPoolSize);
    engine->string_arrays = init_dp_tab(kPoolSize);
    // The three tables are checked together; the zeroed record lets free_fmrl_engine tell the ones
    // that were made from the ones that were not.
    if (engine->long_arrays == nullptr || engine->float_arrays == nullptr || engine->string_arrays == nullptr) {
        free_fmrl_engine(engine);
        return nullptr;
    }
    return engine;
}

fmrl_long_array *get_long_array_fmrl_engine(fmrl_engine *engine)
{
    if (auto *a = take_pooled<fmrl_long_array>(&engine->nb_long, engine->long_arrays)) {
        // Releasing does not empty an array, so a pooled one still holds its last user's elements
        // and has to be cleared before it is handed out.
        clear_fmrl_long_array(a);
        return a;
    }
    return init_fmrl_long_array(engine->mode);
}

fmrl_float_array *get_float_array_fmrl_engine(fmrl_engine *engine)
{
    if (auto *a = take_pooled<fmrl_float_array>(&engine->nb_float, engine->float_arrays)) {
        clear_fmrl_float_array(a);
        return a;
    }
    return init_fmrl_float_array(engine->mode);
}

fmrl_string_array *get_string_array_fmrl_engine(fmrl_engine *engine)
{
    if (auto *a = take_pooled<fmrl_string_array>(&engine->nb_string, engine->string_arrays)) {
        clear_fmrl_string_array(a);
        return a;
    }
    return init_fmrl_string_array(engine->mode);
}

void release_long_array_fmrl_engine(fmrl_engine *engine, fmrl_long_array *array)
{
    // After this the caller must not touch the array: it is either waiting in the pool for the
    // next taker or already freed. The engine should be the one it came from, because the engine's
    // mode, not the array's, decides which.
    release_pooled(engine, &engine->nb_long, engine->long_arrays, array, free_fmrl_long_array);
}

void release_float_array_fmrl_engine(fmrl_engine *engine, fmrl_float_array *array)
{
    release_pooled(engine, &engine->nb_float, engine->float_arrays, array, free_fmrl_float_array);
}

void release_string_array_fmrl_engine(fmrl_engine *engine, fmrl_string_array *array)
{
    release_pooled(engine, &engine->nb_string, engine->string_arrays, array, free_fmrl_string_array);
}

void free_fmrl_engine(fmrl_engine *engine)
{
    if (engine == nullptr)
        return;
    // A table is null here when the engine's construction failed part way, and free_pool must not
    // be given one.
    if (engine->long_arrays != nullptr)
        free_pool<fmrl_long_array>(engine->nb_long, engine->long_arrays, free_fmrl_long_array);
    if (engine->float_arrays != nullptr)
        free_pool<fmrl_float_array>(engine->nb_float, engine->float_arrays, free_fmrl_float_array);
    if (engine->string_arrays != nullptr)
        free_pool<fmrl_string_array>(engine->nb_string, engine->string_arrays, free_fmrl_string_array);
    qv_free(engine);
}
