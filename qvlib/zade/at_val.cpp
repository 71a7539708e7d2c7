// Attribute/value maps: at_val (names and values by position with a name index) and
// at_val_set (attributes of many tree nodes). Removal only unindexes a name, so a
// position is live exactly while the index still leads to it; every enumeration and copy
// goes through that test.
#include "zade/at_val.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/list_set.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/hash_string.h"
#include "zade/hash_string_io.h"
#include "zade/slp.h"

namespace {

const char corrupt_text[] = "Corrupt attribute/value map";

// The index leads to position: the attribute there was set and not removed since.
bool live_position(const at_val *map, uint32_t position)
{
    // The bound comes first because clear_at_val resets the count but leaves the old strings in
    // the vectors, so a name may still sit at a position that no longer counts.
    if (position >= map->nb_attributes)
        return false;
    const char *name = get_at_d_strings(nullptr, map->names, position);
    // Comparing positions, not just presence, matters when a name was removed and set again. With
    // "a" set at 0, removed, then set at 1, both positions hold "a" but the index gives 1, so only
    // 1 is live.
    return get_info_hash_string(name, map->index) == position;
}

void free_at_val_parts(at_val *map)
{
    // The vectors are this map's alone: release them under their own tag, whatever the
    // map's owner, or they would outlive it.
    if (map->names != nullptr)
        rm_d_strings(map->names, map->names->owner);
    if (map->values != nullptr)
        rm_d_strings(map->values, map->values->owner);
    free_hash_string(map->index);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// at_val life cycle

at_val *init_at_val()
{
    // The zero fill supplies reference count 0, owner tag 0 and no positions in use.
    at_val *map = static_cast<at_val *>(qv_alloc0(sizeof(at_val)));
    if (map == nullptr)
        return nullptr;
    map->names = init_d_strings(AT_VAL_INITIAL_SIZE);
    map->values = init_d_strings(AT_VAL_INITIAL_SIZE);
    map->index = init_hash_string(AT_VAL_INITIAL_SIZE, 0);
    // One test serves all three allocations: whichever succeeded are released together with the
    // struct.
    if (map->names == nullptr || map->values == nullptr || map->index == nullptr) {
        free_at_val_parts(map);
        qv_free(map);
        return nullptr;
    }
    return map;
}

at_val *plmr_init_at_val(plmr *region)
{
    if (region == nullptr)
        return init_at_val();
    at_val *map = static_cast<at_val *>(plmr_alloc(region, sizeof(at_val)));
    if (map == nullptr)
        return nullptr;
    // Region memory gets the same zero start that qv_alloc0 gives a heap map: count, owner and
    // nb_attributes are not set anywhere else here.
    memset(map, 0, sizeof(at_val));
    map->names = plmr_init_d_strings(AT_VAL_INITIAL_SIZE, region);
    map->values = plmr_init_d_strings(AT_VAL_INITIAL_SIZE, region);
    map->index = plmr_init_hash_string(AT_VAL_INITIAL_SIZE, 0, region);
    if (map->names == nullptr || map->values == nullptr || map->index == nullptr)
        return nullptr;   // what was taken stays in the region
    return map;
}

// A mismatched owner changes nothing, not even the count. With a count of 2, the first matching
// call lowers it to 1 and the second one frees the map.
void rm_at_val(at_val *map, int32_t owner)
{
    if (map == nullptr || map->owner != owner)
        return;
    if (map->count > 1) {
        map->count--;
        return;
    }
    // A map made inside a region: its index says so, and the region releases it all.
    if (map->index != nullptr && map->index->home != nullptr)
        return;
    // Only maps outside a region get here. The parts go before the struct, since their pointers
    // are stored in it.
    free_at_val_parts(map);
    qv_free(map);
}

void clear_at_val(at_val *map)
{
    // Emptying the index and zeroing the count belong together. If the index kept its names,
    // set_info_at_val would find an old position and store the value there without raising the
    // count, and enumeration would miss the attribute.
    clear_hash_string(map->index);
    map->nb_attributes = 0;
}

// ---------------------------------------------------------------------------------------
// at_val access

int set_info_at_val(at_val *map, const char *name, const char *value)
{
    if (QV_FAILED(name != nullptr) || QV_FAILED(value != nullptr))
        return 0;
    // A name already set keeps its position and only its value is replaced. Setting a, b, then a
    // again leaves a at 0, b at 1 and a count of 2.
    uint32_t position = get_info_hash_string(name, map->index);
    if (position == QV_NONE) {
        position = map->nb_attributes;
        // The name must be stored before the index points at it, and the count rises only after
        // both steps succeed. If either fails, the position remains uncounted and the next new
        // name takes it over.
        if (set_at_d_strings(map->names, position, name) == 0 ||
            add_elt_hash_string(map->index, name, position) == HASH_STRING_ADD_FAILED)
            return 0;
        map->nb_attributes++;
    }
    return set_at_d_strings(map->values, position, value) != 0 ? 1 : 0;
}

int get_info_at_val(d_string *destination, const char *name, const at_val *map)
{
    if (name == nullptr)
        return 0;
    const uint32_t position = get_info_hash_string(name, map->index);
    if (position == QV_NONE)
        return 0;
    // A null destination turns the call into a plain test for whether the name is set.
    if (destination != nullptr)
        strcpy_d_string(destination, get_at_d_strings(nullptr, map->values, position));
    return 1;
}

const char *get_info_value_at_val(const char *name, const at_val *map)
{
    if (name == nullptr)
        return nullptr;
    const uint32_t position = get_info_hash_string(name, map->index);
    // The pointer leads into the values vector itself, so a caller that goes on to set attributes
    // must copy the text first.
    return position == QV_NONE ? nullptr : get_at_d_strings(nullptr, map->values, position);
}

int64_t get_number_at_val(const at_val *map, const char *name, int64_t absent)
{
    // A null map is accepted here, unlike in the other lookups, so optional settings can be read
    // without a test by the caller.
    const char *value = map != nullptr ? get_info_value_at_val(name, map) : nullptr;
    if (value == nullptr || *value == '\0')
        return absent;
    char *end = nullptr;
    // strtoll sets errno on overflow but does not reset it on success, so an ERANGE left by an
    // earlier call would otherwise make a good number look absent.
    errno = 0;
    const long long n = std::strtoll(value, &end, 10);
    // The whole value must be consumed. "-7" gives -7; "12x" stops at the x and gives absent; a
    // number beyond the 64-bit range sets ERANGE and also gives absent. Leading white space is
    // skipped by strtoll, so " 12" gives 12, while "12 " gives absent.
    return errno == 0 && end != value && *end == '\0' ? n : absent;
}

int remove_attribute_at_val(at_val *map, const char *name)
{
    if (name == nullptr || get_info_hash_string(name, map->index) == QV_NONE)
        return 0;
    // The name's text and the count stay as they are, so no other position shifts. After a, b, c
    // are set and b is removed, setting b again appends it at position 3 and the count becomes 4.
    rm_key_hash_string(map->index, name);
    return 1;
}

uint32_t nb_attributes_at_val(const at_val *map)
{
    // This is the upper bound for a loop over positions, not the number of attributes still set:
    // with a and b set and a removed, it is still 2.
    return map->nb_attributes;
}

const char *get_attribute_at_val(const at_val *map, uint32_t position)
{
    // Null below the count marks a removed attribute, so a loop should pass over it and go on, not
    // stop there.
    return live_position(map, position) ? get_at_d_strings(nullptr, map->names, position) : nullptr;
}

int get_at_at_val(d_string *name, d_string *value, const at_val *map, uint32_t position)
{
    // Past the count the destinations keep their old text, unlike the removed case below, which
    // empties them.
    if (position >= map->nb_attributes)
        return 0;
    if (!live_position(map, position)) {
        // Emptied, so a caller that ignores the result does not see the removed attribute.
        if (name != nullptr)
            clear_d_string(name);
        if (value != nullptr)
            clear_d_string(value);
        return 0;
    }
    if (name != nullptr)
        strcpy_d_string(name, get_at_d_strings(nullptr, map->names, position));
    if (value != nullptr)
        strcpy_d_string(value, get_at_d_strings(nullptr, map->values, position));
    return 1;
}

int copy_at_val(const at_val *source, at_val *destination)
{
    // Without this test, clearing the destination would wipe the source before anything was
    // copied.
    if (source == destination)
        return 1;
    // Only the attributes are replaced; the destination keeps its own reference count and owner
    // tag.
    clear_at_val(destination);
    for (uint32_t position = 0; position < source->nb_attributes; position++) {
        if (!live_position(source, position))
            continue;
        // Going through the setter rebuilds the destination's index and closes the gaps: live
        // positions 0 and 2 of the source become 0 and 1. If this fails, the destination holds the
        // attributes copied so far.
        if (set_info_at_val(destination, get_at_d_strings(nullptr, source->names, position),
                            get_at_d_strings(nullptr, source->values, position)) == 0)
            return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------------------
// at_val stream format (little-endian):
//   int32   version             1, ignored by the reader
//   int32   count               positions in use
//   names   d_strings record
//   values  d_strings record
//   index   hash_string stream

int write_at_val(FILE *file, const at_val *map)
{
    // The order is the one read_at_val expects, and the chain stops at the first failed write.
    // Names of removed attributes are written too; their absence from the index is what keeps them
    // removed after reading.
    return qv_write_int32_t(file, AT_VAL_VERSION) && qv_write_int32_t(file, static_cast<int32_t>(map->nb_attributes)) &&
                   fwrite_d_strings(map->names, file) && fwrite_d_strings(map->values, file) &&
                   write_hash_string(file, map->index)
               ? 1
               : 0;
}

namespace {

// Passed through the enumeration's user pointer: it carries the map in and the verdict out.
struct index_check {
    const at_val *map;
    const char *problem;   // null while every entry is sound
};

// Every indexed name must lead to a counted position holding that very name.
int check_index_entry(const char *key, uint32_t, uint32_t info, void *user)
{
    index_check *check = static_cast<index_check *>(user);
    // The range test must precede the name comparison, which uses info as a position in the names
    // vector.
    if (info >= check->map->nb_attributes) {
        check->problem = "a name leads past the count";
        return 0;
    }
    if (strcmp(get_at_d_strings(nullptr, check->map->names, info), key) != 0) {
        check->problem = "a name leads to another name's position";
        return 0;
    }
    return 1;
}

}  // namespace

at_val *read_at_val(FILE *file)
{
    int32_t version = 0;
    int32_t count = 0;
    // The version has to be read even though its value is ignored, because the count follows it in
    // the stream.
    if (!qv_try_read_int32_t(file, &version) || !qv_try_read_int32_t(file, &count)) {
        QV_RAISE(QV_ERR_ERROR, "Truncated attribute/value map: the stream ends inside its header");
        return nullptr;
    }
    // The count is signed in the stream but unsigned in the map. Unchecked, -1 would turn into
    // 4294967295 positions.
    if (count < 0) {
        QV_RAISE(QV_ERR_ERROR, "%s: %d attributes", corrupt_text, count);
        return nullptr;
    }
    at_val *map = static_cast<at_val *>(qv_alloc0(sizeof(at_val)));
    if (map == nullptr)
        return nullptr;
    map->nb_attributes = static_cast<uint32_t>(count);
    map->names = fread_d_strings(file);
    // Each part is read only if the one before it succeeded, since a later part cannot be located
    // after a failed one. A failure anywhere therefore ends with a null index, which is the single
    // test made below.
    map->values = map->names == nullptr ? nullptr : fread_d_strings(file);
    map->index = map->values == nullptr ? nullptr : read_hash_string(file);
    if (map->index == nullptr) {
        free_at_val_parts(map);   // the failing reader has reported
        qv_free(map);
        return nullptr;
    }
    index_check check{map, nullptr};
    // This comparison goes first because check_index_entry takes the count as its limit for
    // reading names. A count of 5 with 3 names is refused; a count of 3 with 5 names passes, as a
    // cleared and reused map can have spare strings.
    if (map->nb_attributes > get_nb_strings_d_strings(map->names))
        check.problem = "more attributes than names";
    else
        enumerate_hash_string(map->index, check_index_entry, &check);
    if (check.problem != nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: %s", corrupt_text, check.problem);
        free_at_val_parts(map);
        qv_free(map);
        return nullptr;
    }
    return map;
}

int save_at_val(const at_val *map, const char *path)
{
    // Binary mode keeps the bytes unchanged on platforms that translate line ends. Opening also
    // truncates an existing file, so after a failed save its former content is gone.
    FILE *file = fopen(path, "wb");
    if (file == nullptr)
        return 0;
    int ok = write_at_val(file, map);
    // Buffered data may reach the disk only at closing, so a full disk can show up here first. The
    // file is closed even when writing has already failed.
    if (fclose(file) != 0)
        ok = 0;
    return ok;
}

at_val *load_at_val(const char *path)
{
    FILE *file = fopen(path, "rb");
    if (file == nullptr)
        return nullptr;
    // A null result is passed on after closing the file. Callers get null both for a file that
    // cannot be opened, without a report, and for bad content, which the reader reports.
    at_val *map = read_at_val(file);
    fclose(file);
    return map;
}

// ---------------------------------------------------------------------------------------
// at_val_set

namespace {

void free_at_val_set_parts(at_val_set *store)
{
    // Every part is the store's alone: each goes under its own tag.
    if (store->names != nullptr)
        rm_d_strings(store->names, store->names->owner);
    if (store->values != nullptr)
        rm_d_strings(store->values, store->values->owner);
    if (store->text_values != nullptr)
        rm_d_strings(store->text_values, store->text_values->owner);
    free_hash_string(store->entries);
    free_hash_string(store->nodes);
    free_slp(store->num_pairs);
    free_slp(store->text_pairs);
    free_dl_tab(store->num_keys);
    free_dl_tab(store->num_values);
    free_dl_tab(store->text_keys);
    rm_str_list_set(store->node_names);
}

// The node's number in the node index, or QV_NONE for a node never seen.
uint32_t node_number(uint32_t node, const at_val_set *store)
{
    // The id is used as four counted bytes, not as text, because it may contain zero bytes: on a
    // little-endian machine 256 is 00 01 00 00, which a C string would see as empty.
    unsigned char key[sizeof node];
    memcpy(key, &node, sizeof node);   // memory order, as stored
    return get_info_ws_hash_string(key, sizeof key, store->nodes);
}

uint32_t add_node(uint32_t node, at_val_set *store)
{
    unsigned char key[sizeof node];
    memcpy(key, &node, sizeof node);
    uint32_t number = get_info_ws_hash_string(key, sizeof key, store->nodes);
    if (number != QV_NONE)
        return number;
    // The number of nodes already indexed becomes the new node's number, giving 0, 1, 2 and so on.
    // This stays unique because nodes leave the index only all at once, in clear_at_val_set. The
    // number also selects the node's list in node_names.
    number = nb_elt_hash_string(store->nodes);
    if (add_elt_ws_hash_string(store->nodes, key, sizeof key, number) == HASH_STRING_ADD_FAILED)
        return QV_NONE;
    return number;
}

bool make_numeric_tables(at_val_set *store)
{
    // Each table is tested on its own, so a call that ran out of memory halfway keeps what it made
    // and the next call creates only what is still lacking.
    if (store->num_pairs == nullptr)
        store->num_pairs = init_slp(AT_VAL_SET_TABLE_SIZE);
    if (store->num_keys == nullptr)
        store->num_keys = init_dl_tab(AT_VAL_SET_SLOTS_SIZE);
    if (store->num_values == nullptr)
        store->num_values = init_dl_tab(AT_VAL_SET_SLOTS_SIZE);
    return store->num_pairs != nullptr && store->num_keys != nullptr && store->num_values != nullptr;
}

bool make_text_tables(at_val_set *store)
{
    // Created on the first text set by number key, so stores that use only names do not pay for
    // these tables.
    if (store->text_pairs == nullptr)
        store->text_pairs = init_slp(AT_VAL_SET_TABLE_SIZE);
    if (store->text_keys == nullptr)
        store->text_keys = init_dl_tab(AT_VAL_SET_SLOTS_SIZE);
    if (store->text_values == nullptr)
        store->text_values = init_d_strings(AT_VAL_SET_SLOTS_SIZE);
    return store->text_pairs != nullptr && store->text_keys != nullptr && store->text_values != nullptr;
}

}  // namespace

at_val_set *init_at_val_set()
{
    // The numeric and text tables stay null from the zero fill until a setter by number key needs
    // them; the getters and clear_at_val_set test for that.
    at_val_set *store = static_cast<at_val_set *>(qv_alloc0(sizeof(at_val_set)));
    if (store == nullptr)
        return nullptr;
    store->names = init_d_strings(AT_VAL_SET_NAMES_SIZE);
    store->values = init_d_strings(AT_VAL_SET_NAMES_SIZE);
    store->entries = init_hash_string(AT_VAL_SET_TABLE_SIZE, 0);
    store->nodes = init_hash_string(AT_VAL_SET_TABLE_SIZE, 0);
    store->node_names = init_str_list_set(0);
    if (store->names == nullptr || store->values == nullptr || store->entries == nullptr || store->nodes == nullptr ||
        store->node_names == nullptr) {
        free_at_val_set_parts(store);
        qv_free(store);
        return nullptr;
    }
    return store;
}

void rm_at_val_set(at_val_set *store, int32_t owner)
{
    if (store == nullptr || store->owner != owner)
        return;
    // Counts of 0 and 1 both mean the last holder, so a store whose count was not raised is freed
    // by the first matching call.
    if (store->count > 1) {
        store->count--;
        return;
    }
    free_at_val_set_parts(store);
    qv_free(store);
}

void clear_at_val_set(at_val_set *store)
{
    store->nb_entries = 0;
    clear_d_strings(store->names);
    clear_d_strings(store->values);
    clear_hash_string(store->entries);
    // The node index and the name lists must be emptied together. Numbering restarts at 0, so a
    // list left behind would show its old names under the next node added.
    clear_hash_string(store->nodes);
    clear_str_list_set(store->node_names);
    if (store->num_pairs != nullptr)
        clear_slp(store->num_pairs);
    if (store->text_pairs != nullptr)
        clear_slp(store->text_pairs);
    if (store->num_keys != nullptr)
        clear_dl_tab(store->num_keys);
    if (store->num_values != nullptr)
        clear_dl_tab(store->num_values);
    if (store->text_keys != nullptr)
        clear_dl_tab(store->text_keys);
    if (store->text_values != nullptr)
        clear_d_strings(store->text_values);
}

int set_info_at_val_set(at_val_set *store, uint32_t node, const char *name, const char *value)
{
    if (QV_FAILED(name != nullptr) || QV_FAILED(value != nullptr))
        return 0;
    uint32_t entry = get_info_set_hash_string(node, name, store->entries);
    if (entry == QV_NONE) {
        // The node gets its number before the entry is made, so a failure here leaves the entries
        // as they were.
        const uint32_t number = add_node(node, store);
        if (number == QV_NONE)
            return 0;
        entry = store->nb_entries;
        // As in set_info_at_val, the entry is counted only once its name is stored and indexed, so
        // a failed attempt leaves its slot for the next new entry.
        if (set_at_d_strings(store->names, entry, name) == 0 ||
            add_elt_set_hash_string(store->entries, node, name, entry) == HASH_STRING_ADD_FAILED)
            return 0;
        store->nb_entries++;
        // Only a new entry pushes its name; changing a value does not. The length includes the
        // terminating NUL, which get_at_at_val_set needs to find the end of the text: "color" is
        // stored as 6 bytes.
        if (push_cell_str_list_set(store->node_names, number, static_cast<uint32_t>(strlen(name)) + 1, name) == 0)
            return 0;
    }
    return set_at_d_strings(store->values, entry, value) != 0 ? 1 : 0;
}

int get_info_at_val_set(d_string *destination, uint32_t node, const char *name, const at_val_set *store)
{
    if (name == nullptr)
        return 0;
    const uint32_t entry = get_info_set_hash_string(node, name, store->entries);
    if (entry == QV_NONE)
        return 0;
    if (destination != nullptr)
        strcpy_d_string(destination, get_at_d_strings(nullptr, store->values, entry));
    return 1;
}

int remove_attribute_at_val_set(at_val_set *store, uint32_t node, const char *name)
{
    if (name == nullptr || get_info_set_hash_string(node, name, store->entries) == QV_NONE)
        return 0;
    // Only the entry index changes. Setting the name again creates a new entry and pushes the name
    // onto the node's list once more.
    rm_key_set_hash_string(store->entries, node, name);
    return 1;
}

uint32_t nb_at_at_val_set(uint32_t node, const at_val_set *store)
{
    const uint32_t number = node_number(node, store);
    // The result is the length of the name list, removed names included; get_info_at_val_set tells
    // whether a listed name is still set.
    return number == QV_NONE ? 0 : nb_cells_str_list_set(number, store->node_names);
}

int get_at_at_val_set(d_string *destination, uint32_t node, uint32_t position, const at_val_set *store)
{
    if (QV_FAILED(destination != nullptr))
        return 0;
    const uint32_t number = node_number(node, store);
    // Only this node's own list answers: a missing position is no name at all.
    if (number == QV_NONE || position >= nb_cells_str_list_set(number, store->node_names) ||
        get_cell_at_str_list_set(destination, number, position, store->node_names) == 0) {
        clear_d_string(destination);
        return 0;
    }
    // The cell holds the name and its NUL.
    set_last_char_pos_d_string(destination, strlen(get_buff_d_string(destination)));
    // An attribute whose name is the empty string also gives 0, so a loop should run up to
    // nb_at_at_val_set instead of ending at the first 0.
    return get_buff_d_string(destination)[0] != '\0' ? 1 : 0;
}

int set_num_info_at_val_set(at_val_set *store, uint32_t node, uint32_t key, int32_t value)
{
    if (!make_numeric_tables(store))
        return 0;
    // The casts keep the 32 bits of the id and key, and the getter casts the same way, so large
    // ids still match: 4294967295 becomes -1 on both sides.
    const uint32_t slot = in_add_slp(store->num_pairs, static_cast<int32_t>(node), static_cast<int32_t>(key));
    if (slot == QV_NONE || set_at_dl_tab(store->num_keys, slot, static_cast<int32_t>(key)) == nullptr ||
        set_at_dl_tab(store->num_values, slot, value) == nullptr)
        return 0;
    return 1;
}

uint32_t get_num_info_at_val_set(uint32_t node, uint32_t key, const at_val_set *store)
{
    // The store is const here, so missing tables are not created. Both are tested because an
    // earlier setter may have run out of memory between them.
    if (store->num_pairs == nullptr || store->num_values == nullptr)
        return QV_NONE;
    const uint32_t slot = if_exists_slp(store->num_pairs, static_cast<int32_t>(node), static_cast<int32_t>(key));
    // A negative value comes back as its unsigned pattern: -5 is returned as 4294967291, and the
    // caller casts it to int32_t to recover it.
    return slot == QV_NONE ? QV_NONE : static_cast<uint32_t>(get_at_dl_tab(store->num_values, slot));
}

int set_num_string_info_at_val_set(at_val_set *store, uint32_t node, uint32_t key, const char *text)
{
    // The text is tested first, so a null text does not cause the tables to be created.
    if (QV_FAILED(text != nullptr) || !make_text_tables(store))
        return 0;
    const uint32_t slot = in_add_slp(store->text_pairs, static_cast<int32_t>(node), static_cast<int32_t>(key));
    if (slot == QV_NONE || set_at_dl_tab(store->text_keys, slot, static_cast<int32_t>(key)) == nullptr)
        return 0;
    return set_at_d_strings(store->text_values, slot, text) != 0 ? 1 : 0;
}

int get_num_string_info_at_val_set(d_string *destination, uint32_t node, uint32_t key, const at_val_set *store)
{
    if (store->text_pairs == nullptr || store->text_values == nullptr)
        return 0;
    // Text and numeric attributes have separate pair tables, so one node and key can hold both a
    // number and a text, and a slot from one table means nothing in the other.
    const uint32_t slot = if_exists_slp(store->text_pairs, static_cast<int32_t>(node), static_cast<int32_t>(key));
    if (slot == QV_NONE)
        return 0;
    if (destination != nullptr)
        strcpy_d_string(destination, get_at_d_strings(nullptr, store->text_values, slot));
    return 1;
}
