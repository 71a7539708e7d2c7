// The concept-type table: its build from a concept file, its stored form and its lookups.
#include "qvix/index/rux_concept_types.h"

#include <cstdlib>
#include <cstring>

#include "qvix/index/ig_doc_terms.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/tables_2d.h"
#include "zade/hash_string.h"
#include "zade/hash_string_io.h"

namespace {

// Type ids tie everything here together: names, full names, counts and lists are parallel tables
// indexed by id, and two hash indexes lead from a name back to its id. A build runs three steps
// over one table, the first giving out the ids and links that the other two read. Writing and
// reading pass through the same parts in the same order, and the reader checks ids and lists
// before it hands the table out. Id 0 is kept out of the links and indexes and stands for no type.
constexpr uint32_t TYPE_BUCKETS = 1000;
const char cant_open_concept_file[] = "can't open concept file\n";
const char not_a_tree[] = "not a tree structure for concept\n";
const char corrupt_file[] = "Corrupt concept type file";

int32_t as_int(uint32_t value)
{
    return static_cast<int32_t>(value);
}

// The id of a type name, given in order of first appearance; QV_NONE when no memory.
uint32_t intern_type(rux_concept_types *table, const char *name)
{
    const uint32_t known = get_info_hash_string(name, table->name_ids);
    if (known != QV_NONE)
        return known;
    const uint32_t id = table->nb_types;
    // Both counts are set to 0 here because append_to_list takes the count as the column to write
    // to. nb_types grows only after all four stores, so each id below it has its full set of
    // entries.
    if (add_elt_hash_string(table->name_ids, name, id) == HASH_STRING_ADD_FAILED ||
        !set_at_d_strings(table->names, id, name) || set_at_dl_tab(table->nb_children, id, 0) == nullptr ||
        set_at_dl_tab(table->nb_parents, id, 0) == nullptr)
        return QV_NONE;
    table->nb_types = id + 1;
    return id;
}

// Appends value to row of a list table whose lengths are kept in counts; 0 when no memory.
int append_to_list(dl2_tab *lists, dl_tab *counts, uint32_t row, uint32_t value)
{
    // The count doubles as the next free column: at count 2 the value goes into column 2 and the
    // count becomes 3.
    const int32_t length = get_at_dl_tab(counts, row);
    if (set_at_dl2_tab(lists, row, static_cast<uint32_t>(length), as_int(value)) == nullptr)
        return 0;
    return set_at_dl_tab(counts, row, length + 1) != nullptr;
}

// Step 1: the names and the parent/child links of the concept file. 1, or 0 after an error.
int read_concept_file(rux_concept_types *table, const char *path)
{
    FILE *file = std::fopen(path, "rb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, cant_open_concept_file);
        return 0;
    }
    char *line = nullptr;
    size_t capacity = 0;
    ssize_t length = 0;
    int sound = 1;
    while (sound && (length = getline(&line, &capacity, file)) >= 0) {
        // Line ends go before the split; otherwise a carriage return would become part of the
        // child's name and "a:" would not be seen as having an empty child.
        while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
            line[--length] = '\0';
        // "a:b:c" makes "b:c" a child of "a". type_words ends a type at the next colon, so it
        // never matches such a name.
        char *colon = std::strchr(line, ':');
        if (colon == nullptr || colon == line || colon[1] == '\0')
            continue;
        *colon = '\0';
        const uint32_t parent = intern_type(table, line);
        const uint32_t child = parent == QV_NONE ? QV_NONE : intern_type(table, colon + 1);
        // Each link is stored in both directions, and a repeated line is stored twice: "a:b" given
        // two times leaves b with two parents, which name_full_types refuses.
        sound = child != QV_NONE && append_to_list(table->children, table->nb_children, parent, child) &&
            append_to_list(table->parents, table->nb_parents, child, parent);
    }
    std::free(line);   // getline's buffer comes from malloc
    std::fclose(file);
    return sound;
}

// Step 2: a word is typed when its Boolean-term text reads "field:type:value" with a known type.
int type_words(rux_concept_types *table, const char *alph_path)
{
    rux_alph *words = load_rux_alph(alph_path);
    if (words == nullptr)
        return 1;
    d_string *text = init_d_string(100);
    int sound = text != nullptr;
    for (uint32_t id = 0; sound && id < words->nb_ids; id++) {
        const char *word = get_string_rux_alph(words, id);
        if (word == nullptr || !get_boolean_string_ig_doc(text, word))
            continue;
        // In "f:t:v" the type is "t"; the second colon is overwritten with a terminator so that
        // the lookup sees that part alone. An empty type, as in "f::v", is not found because
        // read_concept_file interns no empty name.
        char *first = std::strchr(get_buff_d_string(text), ':');
        char *second = first == nullptr ? nullptr : std::strchr(first + 1, ':');
        if (second == nullptr)
            continue;
        *second = '\0';
        const uint32_t type = get_info_hash_string(first + 1, table->name_ids);
        if (type == QV_NONE)
            continue;
        sound = set_at_dl_tab(table->word_types, id, as_int(type)) != nullptr;
        // Ids rise through the loop, so this ends as the last typed id plus one: typed words 3 and
        // 7 give 8, and the stored form carries 8 entries.
        if (id + 1 > table->nb_words)
            table->nb_words = id + 1;
    }
    free_d_string(text);
    rm_rux_alph(words, 0);
    return sound;
}

// Step 3: each type's full name, walking to the root through the parent links. A walk longer
// than the type count has met a cycle, which would otherwise never reach a root.
int name_full_types(rux_concept_types *table)
{
    d_string *full = init_d_string(100);
    if (full == nullptr || !set_at_d_strings(table->full_names, 0, "")) {
        free_d_string(full);
        return 0;
    }
    for (uint32_t id = 1; id < table->nb_types; id++) {
        if (!strcpy_d_string(full, get_at_d_strings(nullptr, table->names, id))) {
            free_d_string(full);
            return 0;
        }
        uint32_t at = id;
        uint32_t steps = 0;
        for (;;) {
            const int32_t nb_parents = get_at_dl_tab(table->nb_parents, at);
            if (nb_parents == 0)
                break;
            // Counting id 0, n types allow at most n - 2 steps to a root, so step n proves a
            // cycle. For "a:b" and "b:a" n is 3, and the third step is refused. A second parent is
            // refused because the walk follows column 0 alone.
            if (nb_parents > 1 || ++steps >= table->nb_types) {
                QV_RAISE(QV_ERR_ERROR, not_a_tree);
                free_d_string(full);
                return 0;
            }
            at = static_cast<uint32_t>(get_at_dl2_tab(table->parents, at, 0));
            // Prepend "name/" to what is built so far.
            const char *name = get_at_d_strings(nullptr, table->names, at);
            const uint64_t name_length = std::strlen(name);
            const uint64_t length = last_c_d_string(full);
            // The 2 covers the slash and the terminator: putting "a" before "b/c" takes 1 + 3 + 2
            // = 6 bytes.
            if (!d_string_adapt_size(full, name_length + length + 2)) {
                free_d_string(full);
                return 0;
            }
            // The buffer is fetched after the resize, which may have moved it. The old text shifts
            // right with its terminator, and memmove is needed because the two ranges can overlap.
            char *buffer = get_buff_d_string(full);
            std::memmove(buffer + name_length + 1, buffer, length + 1);
            std::memcpy(buffer, name, name_length);
            buffer[name_length] = '/';
            set_last_char_pos_d_string(full, name_length + 1 + length);
        }
        const char *text = get_buff_d_string(full);
        // The lines "a:b" and "b:c" give ids 1, 2 and 3 the full names "a", "a/b" and "a/b/c".
        if (!set_at_d_strings(table->full_names, id, text) ||
            add_elt_hash_string(table->full_name_ids, text, id) == HASH_STRING_ADD_FAILED) {
            free_d_string(full);
            return 0;
        }
    }
    free_d_string(full);
    return 1;
}

// count int32 values of a table whose slots past its size read as 0.
int write_counts(FILE *file, const dl_tab *table, uint32_t count)
{
    for (uint32_t i = 0; i < count; i++)
        if (!qv_write_int32_t(file, get_at_dl_tab(table, i)))
            return 0;
    return 1;
}

// count int32 values into a new table (at least one slot); null when the stream is short.
dl_tab *read_counts(FILE *file, uint32_t count)
{
    // The count comes from the file, so it is held against the bytes left before memory is taken
    // for it. The product is 64-bit because 1,073,741,824 times 4 would wrap to 0 in 32 bits.
    if (!qv_check_remaining_bytes(file, 4ULL * count, "concept type file"))
        return nullptr;
    dl_tab *table = init_dl_tab(count);
    if (table == nullptr)
        return nullptr;
    if (count > 0 && qv_read_int32_array(file, table->values, count) != count) {
        free_dl_tab(table);
        return nullptr;
    }
    return table;
}

// With nb_types 4 just 1, 2 and 3 pass; 0 and negative values fail.
bool is_type(int32_t value, uint32_t nb_types)
{
    return value > 0 && static_cast<uint32_t>(value) < nb_types;
}

// Every list is as long as its count says and names types only.
bool lists_sound(const dl2_tab *lists, const dl_tab *counts, uint32_t nb_types)
{
    for (uint32_t id = 0; id < nb_types; id++) {
        const int32_t count = counts->values[id];
        if (count < 0 || (id == 0 && count != 0))
            return false;
        if (count == 0)
            continue;
        // The row number is compared with last_row before the fetch, and the row's size with the
        // count, so the loop below stays inside the row. Slots past the count are not looked at.
        const auto *row = id <= lists->last_row ? static_cast<const dl_tab *>(get_at_dp_tab(lists->rows, id)) : nullptr;
        if (row == nullptr || row->size < static_cast<uint32_t>(count))
            return false;
        for (int32_t i = 0; i < count; i++)
            if (!is_type(row->values[i], nb_types))
                return false;
    }
    return true;
}

// Every info of an index is a type id.
bool index_sound(const hash_string *index, uint32_t nb_types)
{
    uint32_t bound = nb_types;
    return enumerate_hash_string(
               index,
               [](const char *, uint32_t, uint32_t info, void *user) {
                   return is_type(as_int(info), *static_cast<uint32_t *>(user)) ? 1 : 0;
               },
               &bound) != 0;
}

}  // namespace

rux_concept_types *init_rux_concept_types()
{
    auto *table = static_cast<rux_concept_types *>(qv_alloc0(sizeof(rux_concept_types)));
    if (table == nullptr)
        return nullptr;
    // Starting at 1 makes intern_type give the first name id 1 and leaves 0 free to mean untyped.
    table->nb_types = 1;
    table->word_types = init_dl_tab(1);
    table->name_ids = init_hash_string(TYPE_BUCKETS, 0);
    table->full_name_ids = init_hash_string(TYPE_BUCKETS, 0);
    table->names = init_d_strings(100);
    table->full_names = init_d_strings(100);
    table->nb_children = init_dl_tab(1);
    table->children = init_dl2_tab(100);
    table->nb_parents = init_dl_tab(1);
    table->parents = init_dl2_tab(100);
    if (table->word_types == nullptr || table->name_ids == nullptr || table->full_name_ids == nullptr ||
        table->names == nullptr || table->full_names == nullptr || table->nb_children == nullptr ||
        table->children == nullptr || table->nb_parents == nullptr || table->parents == nullptr ||
        !set_at_d_strings(table->names, 0, "")) {
        rm_rux_concept_types(table, 0);
        return nullptr;
    }
    return table;
}

void rm_rux_concept_types(rux_concept_types *table, int32_t owner)
{
    (void)owner;   // one holder: the index or the server that loaded it
    if (table == nullptr)
        return;
    free_dl_tab(table->word_types);
    free_hash_string(table->name_ids);
    free_hash_string(table->full_name_ids);
    rm_d_strings(table->names, 0);
    rm_d_strings(table->full_names, 0);
    free_dl_tab(table->nb_children);
    free_dl2_tab(table->children);
    free_dl_tab(table->nb_parents);
    free_dl2_tab(table->parents);
    qv_free(table);
}

rux_concept_types *build_rux_concept_types(const char *concept_path, const char *alph_path)
{
    rux_concept_types *table = init_rux_concept_types();
    if (table == nullptr)
        return nullptr;
    // read_concept_file must come first: it fills name_ids, which type_words searches, and the
    // parent links, which name_full_types follows. A failed step drops the whole table.
    if (!read_concept_file(table, concept_path) || !type_words(table, alph_path) || !name_full_types(table)) {
        rm_rux_concept_types(table, 0);
        return nullptr;
    }
    return table;
}

int write_rux_concept_types(FILE *file, const rux_concept_types *table)
{
    // The two counts lead because the reader sizes its arrays by them. The chain stops at the
    // first failed write, which can leave a partial record behind.
    return qv_write_int32_t(file, as_int(table->nb_types)) && qv_write_int32_t(file, as_int(table->nb_words)) &&
        write_counts(file, table->word_types, table->nb_words) && write_hash_string(file, table->name_ids) &&
        write_hash_string(file, table->full_name_ids) &&
        write_counts(file, table->nb_children, table->nb_types) && write_dl2_tab(file, table->children) &&
        write_counts(file, table->nb_parents, table->nb_types) && write_dl2_tab(file, table->parents) &&
        write_d_strings(file, table->names) && write_d_strings(file, table->full_names);
}

rux_concept_types *read_rux_concept_types(FILE *file)
{
    auto *table = static_cast<rux_concept_types *>(qv_alloc0(sizeof(rux_concept_types)));
    if (table == nullptr)
        return nullptr;
    int32_t nb_types = 0;
    int32_t nb_words = 0;
    // The type count is at least 1 because id 0 is counted even in an empty table. Reading as
    // signed makes stored values from 2^31 up negative, so they are refused.
    bool sound = qv_try_read_int32_t(file, &nb_types) && nb_types >= 1 && qv_try_read_int32_t(file, &nb_words) &&
        nb_words >= 0;
    if (sound) {
        table->nb_types = static_cast<uint32_t>(nb_types);
        table->nb_words = static_cast<uint32_t>(nb_words);
        sound = (table->word_types = read_counts(file, table->nb_words)) != nullptr;
    }
    // 0 is allowed here, unlike in is_type, because it marks an untyped word.
    for (uint32_t word = 0; sound && word < table->nb_words; word++)
        sound = table->word_types->values[word] >= 0 &&
            static_cast<uint32_t>(table->word_types->values[word]) < table->nb_types;
    // Each part is read only if those before it succeeded, and the cross-checks run last because
    // lists_sound needs both the lists and their counts in memory.
    sound = sound && (table->name_ids = read_hash_string(file)) != nullptr &&
        (table->full_name_ids = read_hash_string(file)) != nullptr &&
        (table->nb_children = read_counts(file, table->nb_types)) != nullptr &&
        (table->children = read_dl2_tab(file)) != nullptr &&
        (table->nb_parents = read_counts(file, table->nb_types)) != nullptr &&
        (table->parents = read_dl2_tab(file)) != nullptr &&
        (table->names = read_d_strings(nullptr, file)) != nullptr &&
        (table->full_names = read_d_strings(nullptr, file)) != nullptr &&
        index_sound(table->name_ids, table->nb_types) && index_sound(table->full_name_ids, table->nb_types) &&
        lists_sound(table->children, table->nb_children, table->nb_types) &&
        lists_sound(table->parents, table->nb_parents, table->nb_types) &&
        get_nb_strings_d_strings(table->names) <= table->nb_types &&
        get_nb_strings_d_strings(table->full_names) <= table->nb_types;
    if (!sound) {
        QV_RAISE(QV_ERR_ERROR, corrupt_file);
        rm_rux_concept_types(table, 0);
        return nullptr;
    }
    return table;
}

rux_concept_types *load_rux_concept_types(const char *path)
{
    FILE *file = std::fopen(path, "rb");
    if (file == nullptr)
        return nullptr;
    rux_concept_types *table = read_rux_concept_types(file);
    p_fclose_rux(file);
    return table;
}

const char *get_concept_type_rux_concept_types(const rux_concept_types *table, uint32_t id)
{
    // Id 0 passes the range test; in a built table it gives the empty string stored for it, not
    // null.
    return id < table->nb_types ? get_at_d_strings(nullptr, table->names, id) : nullptr;
}

const char *get_full_concept_type_rux_concept_types(const rux_concept_types *table, uint32_t id)
{
    return id < table->nb_types ? get_at_d_strings(nullptr, table->full_names, id) : nullptr;
}

uint32_t get_concept_type_id_rux_concept_types(const rux_concept_types *table, const char *name)
{
    return get_info_hash_string(name, table->name_ids);
}

uint32_t get_full_concept_type_id_rux_concept_types(const rux_concept_types *table, const char *full_name)
{
    // The whole path must match: after the line "a:b", "a/b" finds b here while "b" alone does
    // not.
    return get_info_hash_string(full_name, table->full_name_ids);
}

uint32_t get_word_type_rux_concept_types(const rux_concept_types *table, uint32_t word)
{
    // With typed words 3 and 7, nb_words is 8, so word 8 answers 0 without a look at the table.
    return word < table->nb_words ? static_cast<uint32_t>(get_at_dl_tab(table->word_types, word)) : 0;
}
