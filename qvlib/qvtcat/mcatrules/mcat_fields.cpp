/*
 * Keeps the table that turns field names into small numbers while rules compile, and moves it to
 * and from its versioned record. Named fields and the one slot shared by the default fields live
 * in the same number space, so arrays per slot are sized by the named count plus one once a
 * default field exists. Adding a name reserves the slot, appends the text, indexes it and only
 * then raises the count, so a failed step leaves the earlier numbering intact. Writing picks a
 * layout by version; reading fills a zeroed manager step by step and accepts it only after the
 * cross-checks between its tables pass.
 */
#include "qvtcat/mcatrules/mcat_fields.h"

#include <cstring>
#include <string>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/static_d_strings.h"
#include "zade/hash_string.h"
#include "zade/hash_string_io.h"

namespace {

constexpr const char *kMacroFieldName = "tmac";
// What version 3 calls the default fields' slot, having no default fields of its own.
constexpr const char *kAllFieldName = "all";
constexpr const char *kRecordName = "field manager";

// Room for entry index in both per-slot arrays; new entries zero.
bool reserve_slots(mcat_field_manager *m, uint32_t index)
{
    // Growth is by doubling, but at least ten entries past the index: the first call with index 0
    // gives 10 entries, and index 10 then gives 20.
    if (index < m->slots_room)
        return true;
    const uint64_t wanted = uint64_t{index} + 10;
    const uint64_t room = wanted > uint64_t{m->slots_room} * 2 ? wanted : uint64_t{m->slots_room} * 2;
    // The limit keeps the byte size of each array, and so the room stored further down, within 32
    // bits.
    if (room > UINT32_MAX / sizeof(uint32_t))
        return false;
    auto *offsets = static_cast<uint32_t *>(qv_realloc(m->name_offsets, room * sizeof(uint32_t)));
    if (offsets == nullptr)
        return false;
    // Stored at once, because the reallocation may already have released the old block; waiting
    // for the second one to succeed could leave a dangling pointer.
    m->name_offsets = offsets;
    auto *flags = static_cast<int32_t *>(qv_realloc(m->field_flags, room * sizeof(int32_t)));
    if (flags == nullptr)
        return false;   // offsets keep their larger block; the room stays the old one
    m->field_flags = flags;
    // Both tails are zeroed from the old room onward before slots_room is raised, since that field
    // still marks where the new entries begin.
    memset(m->name_offsets + m->slots_room, 0, (room - m->slots_room) * sizeof(uint32_t));
    memset(m->field_flags + m->slots_room, 0, (room - m->slots_room) * sizeof(int32_t));
    m->slots_room = static_cast<uint32_t>(room);
    return true;
}

bool append_name(mcat_field_manager *m, const char *name)
{
    // The terminator is counted, so names_length is also the offset at which the next name will
    // start.
    const uint64_t length = strlen(name) + 1;
    const uint64_t needed = m->names_length + length;
    if (needed > UINT32_MAX)
        return false;
    if (needed > m->names_room) {
        const uint64_t room = needed > uint64_t{m->names_room} * 2 ? needed : uint64_t{m->names_room} * 2;
        // When doubling would pass 32 bits the block grows to the exact need instead, which was
        // already checked to fit.
        const uint64_t capped = room > UINT32_MAX ? needed : room;
        auto *names = static_cast<char *>(qv_realloc(m->names, capped));
        if (names == nullptr)
            return false;
        // The block may have moved, so name must not point into the manager's own names.
        m->names = names;
        m->names_room = static_cast<uint32_t>(capped);
    }
    memcpy(m->names + m->names_length, name, length);
    m->names_length = static_cast<uint32_t>(needed);
    return true;
}

bool is_default_slot(const mcat_field_manager *m, uint32_t field)
{
    // The count is tested first because default_field is 0 in a manager without default fields,
    // where slot 0 is an ordinary named field.
    return m->nb_default_fields > 0 && field == m->default_field;
}

// ---------------------------------------------------------------- writing

// The per-slot tables as one version writes them.
struct written_tables {
    // The count that goes into the record; for version 3 it equals slots when there is a default
    // slot, because that slot is then written as a named one.
    uint32_t nb_fields;
    uint32_t slots;
    const uint32_t *offsets;
    uint32_t names_length;
    const char *names;
    const hash_string *index;
    const int32_t *flags;
};

bool put(FILE *file, int32_t value)
{
    return qv_write_int32_t(file, value) != 0;
}
bool put(FILE *file, uint32_t value)
{
    return put(file, static_cast<int32_t>(value));
}
bool put_words(FILE *file, const int32_t *values, uint32_t count)
{
    // An empty table is a success without touching the pointer, which may be null then.
    return count == 0 || qv_write_int32_array(file, values, count) == count;
}
bool put_words(FILE *file, const uint32_t *values, uint32_t count)
{
    return put_words(file, reinterpret_cast<const int32_t *>(values), count);
}
bool put_bytes(FILE *file, const char *bytes, uint32_t count)
{
    return count == 0 || fwrite(bytes, 1, count, file) == count;
}

bool put_longest_match(FILE *file, const mcat_field_manager *m, uint32_t slots)
{
    if (!put(file, m->has_longest_match))
        return false;
    // Without a loaded list the flag alone is written, and the reader expects no marks after it.
    if (m->has_longest_match != 1)
        return true;
    // Exactly one mark per slot goes out with no length of its own; the reader derives the same
    // number from the field counts.
    std::vector<int32_t> marks(slots);
    for (uint32_t i = 0; i < slots; i++)
        marks[i] = get_at_dl_tab(m->longest_match, i);
    return put_words(file, marks.data(), slots);
}

bool put_tables(FILE *file, const written_tables &t, bool with_presence)
{
    // The tables of a manager with default fields but no named field are left out; names an
    // older record gave such a manager go with them, or the length would promise them.
    const bool present = !with_presence || t.nb_fields > 0 || t.slots == 0;
    // The chained conditions are the record's field order, and the first failed write stops the
    // rest. With two default fields and no named one, slots is 1 and the output is 0, length 0, 0,
    // the index, 0; the index is written in either case.
    return (!with_presence || put(file, present ? 1 : 0)) && (!present || put_words(file, t.offsets, t.slots)) &&
        put(file, present ? t.names_length : 0) && (!with_presence || put(file, present ? 1 : 0)) &&
        (!present || put_bytes(file, t.names, t.names_length)) && write_hash_string(file, t.index) &&
        (!with_presence || put(file, present ? 1 : 0)) && (!present || put_words(file, t.flags, t.slots));
}

int write_version_3(FILE *file, const mcat_field_manager *m)
{
    const uint32_t slots = nb_slots_mcat_field_manager(m);
    written_tables t{m->nb_fields, slots, m->name_offsets, m->names_length, m->names, m->name_index, m->field_flags};
    std::vector<uint32_t> offsets;
    std::vector<int32_t> flags;
    std::string names;
    hash_string *index = nullptr;
    // The default slot has to look like a named field here. With named fields 0, 1 and 3 and
    // default slot 2, the record gets nb_fields 4 and slot 2 is called "all". Everything is
    // changed in copies, so the manager itself stays as it was.
    if (m->nb_default_fields > 0) {
        offsets.assign(m->name_offsets, m->name_offsets + slots);
        flags.assign(m->field_flags, m->field_flags + slots);
        names.assign(m->names, m->names_length);
        // Taken before the append, so the offset is where the added name begins.
        offsets[m->default_field] = static_cast<uint32_t>(names.size());
        flags[m->default_field] = 0;
        names.append(kAllFieldName, strlen(kAllFieldName) + 1);
        index = copy_hash_string(m->name_index);
        if (index == nullptr)
            return 0;
        // A named field that is itself called "all" keeps its index entry; the default slot then
        // has a name in the table but no entry of its own.
        if (get_info_hash_string(kAllFieldName, index) == QV_NONE &&
            add_elt_hash_string(index, kAllFieldName, m->default_field) == HASH_STRING_ADD_FAILED) {
            free_hash_string(index);
            return 0;
        }
        // The table only borrows from the local vectors, string and index, which must live until
        // the writes below are done.
        t = written_tables{slots, slots, offsets.data(), static_cast<uint32_t>(names.size()), names.data(), index,
                           flags.data()};
    }
    const bool ok = put(file, MCAT_FIELD_MANAGER_TYPE) && put(file, int32_t{3}) && put(file, t.nb_fields) &&
        put_tables(file, t, false) && put_longest_match(file, m, slots) && put(file, m->macro_field);
    // The index is null unless a copy was made above, so the manager's own index is not what is
    // released here.
    free_hash_string(index);
    return ok ? 1 : 0;
}

// ---------------------------------------------------------------- reading

bool get(FILE *file, uint32_t *value)
{
    int32_t word = 0;
    const int ok = qv_try_read_int32_t(file, &word);
    *value = static_cast<uint32_t>(word);
    return ok != 0;
}

// count 32-bit values into a new zero-padded block of room entries; null when the stream
// cannot hold them (raised) or memory ran out.
template <class T>
T *get_words(FILE *file, uint32_t count, uint32_t room)
{
    // Tested before allocating, so a damaged count cannot ask for far more memory than the stream
    // could fill.
    if (!qv_check_remaining_bytes(file, uint64_t{count} * 4, kRecordName))
        return nullptr;
    // One element more than room keeps the block non-empty for a count of 0, so null can stand for
    // failure alone.
    auto *values = static_cast<T *>(qv_alloc0(uint64_t{room} * sizeof(T) + sizeof(T)));
    if (values == nullptr)
        return nullptr;
    if (qv_read_int32_array(file, reinterpret_cast<int32_t *>(values), count) != count) {
        qv_free(values);
        return nullptr;
    }
    return values;
}

bool get_flag(FILE *file, bool with_presence, bool *present)
{
    // Records without presence flags count as having the table, and nothing is read for it.
    uint32_t flag = 1;
    if (with_presence && !get(file, &flag))
        return false;
    *present = flag != 0;
    return true;
}

// Carries the limits into the enumeration callback, which gets a single user pointer, and brings
// the verdict back.
struct index_check {
    uint32_t slots;
    uint32_t default_slot;   // QV_NONE without default fields
    bool sound;
};

bool sound_manager(const mcat_field_manager *m)
{
    const uint32_t slots = nb_slots_mcat_field_manager(m);
    // With the last byte a terminator, a string starting at any offset below names_length ends
    // inside the block.
    if (m->names_length > 0 && m->names[m->names_length - 1] != '\0')
        return false;
    // With names of 5 bytes, offsets 0 to 4 pass for a named slot, while 5 passes only for the
    // default slot, whose name is not looked up. That exception also admits a manager with default
    // fields and no names at all, where both values are 0.
    for (uint32_t i = 0; i < slots; i++)
        if (m->name_offsets[i] > m->names_length || (!is_default_slot(m, i) && m->name_offsets[i] == m->names_length))
            return false;
    if (m->nb_default_fields > 0 && m->default_field >= slots)
        return false;
    // MCAT_NO_FIELD is let through first, as it is a marker and not a slot number.
    if (m->macro_field != MCAT_NO_FIELD && m->macro_field >= slots)
        return false;
    // The count and the list are stored separately, and lookups walk the list by the count, so
    // they have to agree.
    if (get_nb_strings_d_strings(m->default_field_names) != m->nb_default_fields)
        return false;
    if (m->ignored_fields->nb_strings != m->nb_ignored_fields)
        return false;
    // Only named fields are indexed: a name on the default slot would turn its terms unfielded.
    index_check check{slots, m->nb_default_fields > 0 ? m->default_field : QV_NONE, true};
    enumerate_hash_string(
        m->name_index,
        [](const char *, uint32_t, uint32_t info, void *user) {
            auto *c = static_cast<index_check *>(user);
            // Each entry overwrites the verdict, so a bad one has to end the walk through the 0
            // returned next; otherwise a later good entry would hide it.
            c->sound = info < c->slots && info != c->default_slot;
            return c->sound ? 1 : 0;
        },
        &check);
    // Fewer entries than fields are accepted: a version 3 record whose manager already had a field
    // "all" counts the default slot as a field but has no index entry for it.
    return check.sound && nb_elt_hash_string(m->name_index) <= m->nb_fields;
}

bool read_body(FILE *file, mcat_field_manager *m, uint32_t version)
{
    // From version 5 on, a flag precedes the offsets, the names and the field flags, though not
    // the name index.
    const bool with_presence = version >= 5;
    if (version >= 7 && !get(file, &m->anchor_individual_instances))
        return false;
    if (!get(file, &m->nb_fields))
        return false;
    if (version >= 4 && !get(file, &m->nb_default_fields))
        return false;
    // Added in 64 bits so that a huge nb_fields cannot wrap to a small slot count; the cap then
    // leaves headroom for the casts and the extra entry below.
    const uint64_t slots = uint64_t{m->nb_fields} + (m->nb_default_fields > 0 ? 1 : 0);
    if (slots > UINT32_MAX / 8)
        return false;
    const auto room = static_cast<uint32_t>(slots);
    bool present = false;
    // Only a manager with default fields and no named field leaves its tables out.
    const bool may_omit = m->nb_fields == 0 && m->nb_default_fields > 0;
    if (!get_flag(file, with_presence, &present) || (!present && !may_omit))
        return false;
    // Omitted tables are replaced by zeroed ones, so the default slot still has an offset and a
    // flag that can be read. The names length follows in the record before the next presence flag,
    // hence the order of the tests.
    m->name_offsets = present ? get_words<uint32_t>(file, room, room)
                              : static_cast<uint32_t *>(qv_alloc0((uint64_t{room} + 1) * sizeof(uint32_t)));
    if (m->name_offsets == nullptr || !get(file, &m->names_length) || !get_flag(file, with_presence, &present) ||
        (!present && !may_omit))
        return false;
    m->slots_room = room;
    if (present) {
        // The length comes from the record, so it is compared with the bytes left before the block
        // is allocated.
        if (!qv_check_remaining_bytes(file, m->names_length, kRecordName))
            return false;
        m->names = static_cast<char *>(qv_alloc(uint64_t{m->names_length} + 1));
        if (m->names == nullptr || fread(m->names, 1, m->names_length, file) != m->names_length)
            return false;
        m->names_room = m->names_length + 1;
    } else if (m->names_length != 0) {
        // A length with no names behind it would let offsets pass the later range check while
        // names is null.
        return false;
    }
    if ((m->name_index = read_hash_string(file)) == nullptr || !get_flag(file, with_presence, &present) ||
        (!present && !may_omit))
        return false;
    m->field_flags = present ? get_words<int32_t>(file, room, room)
                             : static_cast<int32_t *>(qv_alloc0((uint64_t{room} + 1) * sizeof(int32_t)));
    if (m->field_flags == nullptr)
        return false;
    if (version >= 2) {
        // Version 1 skips this part and keeps the zero of the fresh manager. A value above 1 is
        // refused, since it would not tell whether marks follow.
        if (!get(file, &m->has_longest_match) || m->has_longest_match > 1)
            return false;
        if (m->has_longest_match == 1) {
            int32_t *marks = get_words<int32_t>(file, room, room);
            // The marks are read into a block of their own first, so the table is enlarged only
            // once the stream has delivered them.
            if (marks == nullptr || !dl_tab_adapt_size(m->longest_match, room + 1)) {
                qv_free(marks);
                return false;
            }
            memcpy(get_pointer_dl_tab(m->longest_match), marks, uint64_t{room} * sizeof(int32_t));
            qv_free(marks);
        }
    }
    // Versions 1 and 2 predate rule macros: a field named "tmac" there is an ordinary field.
    if (version >= 3 && !get(file, &m->macro_field))
        return false;
    if (version >= 4) {
        if (!get(file, &m->default_field))
            return false;
        // The empty list made by the caller is released before the member is overwritten. A failed
        // read stores null there, so the cleanup in read_mcat_field_manager does not meet the old
        // pointer again.
        rm_d_strings(m->default_field_names, 0);
        if ((m->default_field_names = read_d_strings(nullptr, file)) == nullptr)
            return false;
    }
    if (version >= 6) {
        if (!get(file, &m->nb_ignored_fields))
            return false;
        // Same exchange as for the default names: release, then overwrite even when the read
        // fails.
        rm_static_d_strings(m->ignored_fields, 0);
        if ((m->ignored_fields = read_static_d_strings(file)) == nullptr)
            return false;
    }
    return true;
}

}  // namespace

// Follows several pointers without testing them, so a caller has to make sure first that the
// tables and lists exist.
bool sound_mcat_field_manager(const mcat_field_manager *manager)
{
    return sound_manager(manager);
}

uint32_t nb_slots_mcat_field_manager(const mcat_field_manager *manager)
{
    // For 3 named fields this gives 3, or 4 with one or more default fields, since those share a
    // single slot.
    return manager->nb_fields + (manager->nb_default_fields > 0 ? 1 : 0);
}

mcat_field_manager *init_field_manager()
{
    auto *m = static_cast<mcat_field_manager *>(qv_alloc0(sizeof(mcat_field_manager)));
    if (m == nullptr)
        return nullptr;
    // Zeroed memory would say that field 0 is the macro field, so the marker has to be set
    // explicitly.
    m->macro_field = MCAT_NO_FIELD;
    m->name_index = init_hash_string(MCAT_FIELD_NAME_INDEX_SIZE, 0);
    m->longest_match = init_dl_tab(10);
    m->default_field_names = init_d_strings(10);
    m->ignored_fields = init_static_d_strings();
    // Reserving index 0 gives both slot arrays their first ten entries, so they are non-null even
    // before a field is added.
    if (m->name_index == nullptr || m->longest_match == nullptr || m->default_field_names == nullptr ||
        m->ignored_fields == nullptr || !reserve_slots(m, 0)) {
        rm_mcat_field_manager(m, 0);
        return nullptr;
    }
    return m;
}

void rm_mcat_field_manager(mcat_field_manager *manager, int32_t owner)
{
    // A manager relocated from a memory image carries owner -1, so a call with owner 0 leaves it
    // alone.
    if (manager == nullptr || manager->owner != owner)
        return;
    // Counts 0 and 1 both mean a last holder: a new manager starts at 0 and is freed by the first
    // matching call.
    if (manager->use_count >= 2) {
        manager->use_count--;
        return;
    }
    qv_free(manager->name_offsets);
    qv_free(manager->names);
    free_hash_string(manager->name_index);
    qv_free(manager->field_flags);
    free_dl_tab(manager->longest_match);
    rm_d_strings(manager->default_field_names, 0);
    rm_static_d_strings(manager->ignored_fields, 0);
    qv_free(manager);
}

uint32_t in_add_field_name(mcat_field_manager *manager, const char *name)
{
    if (name == nullptr)
        return QV_NONE;
    // Only named fields are in this index. A name that was registered as a default field is not
    // found here and gets a number of its own.
    const uint32_t known = get_info_hash_string(name, manager->name_index);
    if (known != QV_NONE)
        return known;
    // Steps over the default slot. With named fields 0 and 1 and default slot 2, nb_fields is 2
    // and the next name gets 3. While there are no default fields, the number is simply nb_fields.
    const uint32_t number = manager->nb_fields + (manager->nb_default_fields > 0 ? 1 : 0);
    if (number >= QV_NONE || !reserve_slots(manager, number))
        return QV_NONE;
    const uint32_t offset = manager->names_length;
    if (!append_name(manager, name))
        return QV_NONE;
    // On failure the length is set back, which drops the appended text; the reserved room stays
    // and serves the next name.
    if (add_elt_hash_string(manager->name_index, name, number) == HASH_STRING_ADD_FAILED) {
        manager->names_length = offset;
        return QV_NONE;
    }
    // Slot and count are filled in last, after every step that can fail, so a counted field has
    // its name, offset and index entry.
    manager->name_offsets[number] = offset;
    manager->field_flags[number] = 0;
    manager->nb_fields++;
    // Registering this name is what switches macro_field from the marker to a real number.
    if (strcmp(name, kMacroFieldName) == 0)
        manager->macro_field = number;
    return number;
}

uint32_t in_add_default_field_name(mcat_field_manager *manager, const char *name, hash_string *scratch)
{
    if (name == nullptr)
        return QV_NONE;
    if (scratch != nullptr) {
        // With a scratch table the stored list is not consulted, so the table must hold just the
        // names already registered with this manager, and the same one should serve the whole
        // series of calls.
        if (get_info_hash_string(name, scratch) != QV_NONE)
            return manager->default_field;
    } else {
        for (uint32_t i = 0; i < manager->nb_default_fields; i++)
            if (strcmp(get_at_d_strings(nullptr, manager->default_field_names, i), name) == 0)
                return manager->default_field;
    }
    // Remembered before the count goes up, because the slot is assigned only by the first default
    // field.
    const bool first = manager->nb_default_fields == 0;
    // The default slot must be there before it is counted.
    if (first && !reserve_slots(manager, manager->nb_fields))
        return QV_NONE;
    if (!d_strings_add_str(manager->default_field_names, name))
        return QV_NONE;
    if (scratch != nullptr && add_elt_hash_string(scratch, name, 1) == HASH_STRING_ADD_FAILED) {
        // The list and its count must agree, or the record written later is unreadable.
        remove_string_d_strings(manager->default_field_names, manager->nb_default_fields);
        return QV_NONE;
    }
    if (first) {
        // The slot is the next free number at this moment and stays fixed afterwards: 0 when no
        // named field came before, 2 after two of them. Later named fields are numbered around it.
        manager->default_field = manager->nb_fields;
        // Offset 0 lies within names whatever its length, so the soundness check accepts the slot
        // although it has no name.
        manager->name_offsets[manager->default_field] = 0;
        manager->field_flags[manager->default_field] = 0;
    }
    manager->nb_default_fields++;
    return manager->default_field;
}

int add_ignore_fields_field_manager(mcat_field_manager *manager, const char *names)
{
    // The old list goes first, so names must not point into it.
    rm_static_d_strings(manager->ignored_fields, 0);
    manager->ignored_fields = nullptr;
    manager->nb_ignored_fields = 0;
    static_d_strings *frozen = nullptr;
    if (names != nullptr) {
        d_strings *split = init_d_strings(10);
        const uint32_t count = split != nullptr ? split_string_allow_empty_d_strings(split, names, ',') : 0;
        // The count is set only together with a finished list; after a failed split or conversion
        // it stays 0.
        if (count > 0 && (frozen = d_strings_to_static_d_strings(count, split)) != nullptr)
            manager->nb_ignored_fields = count;
        rm_d_strings(split, 0);
    }
    // An empty list stands in for no names or a failure, because the soundness check and the
    // writer use this pointer without testing it.
    manager->ignored_fields = frozen != nullptr ? frozen : init_static_d_strings();
    // No names at all is a success with an empty list, whereas given names have to yield at least
    // one entry.
    return manager->ignored_fields != nullptr && (names == nullptr || manager->nb_ignored_fields > 0) ? 1 : 0;
}

int load_use_longest_match_config_file_field_manager(mcat_field_manager *manager, const char *path)
{
    FILE *file = path != nullptr ? fopen(path, "rb") : nullptr;
    if (file == nullptr)
        return 0;
    line_reader lines(file);
    while (lines.next()) {
        // Unknown names and empty lines are skipped. Since the index is asked, fields have to be
        // registered before the file is loaded, and the default slot cannot be marked this way.
        const uint32_t field = lines.size() == 0 ? QV_NONE : get_info_hash_string(lines.text(), manager->name_index);
        if (field != QV_NONE)
            set_at_dl_tab(manager->longest_match, field, 1);
    }
    fclose(file);
    // Set even when no line named a known field, so the record then carries a full table of zero
    // marks.
    manager->has_longest_match = 1;
    return 1;
}

void set_anchor_individual_field_instances(mcat_field_manager *manager, uint32_t flag)
{
    manager->anchor_individual_instances = flag;
}

const char *get_field_name_mcat_field_manager(uint32_t field, const mcat_field_manager *manager)
{
    // The last test covers a slot whose offset has no text behind it, as when names is empty or
    // null.
    if (field >= nb_slots_mcat_field_manager(manager) || is_default_slot(manager, field) ||
        manager->name_offsets[field] >= manager->names_length)
        return "";
    // The pointer leads into the shared name block, which the next added field may move; keep it
    // no longer than that while rules still compile.
    return manager->names + manager->name_offsets[field];
}

uint32_t get_field_number_mcat_field_manager(const char *name, const mcat_field_manager *manager)
{
    return get_info_hash_string(name, manager->name_index);
}

int32_t version_for_date_mcat_field_manager(int32_t date)
{
    // Dates are compared as plain numbers in year, month, day order, newest first: 20070820 misses
    // the first limit and gives 6. Zero has to be caught here, or it would fall through to 3.
    if (date == 0 || date >= 20070927)
        return 7;
    if (date >= 20070817)
        return 6;
    if (date >= 20070215)
        return 5;
    if (date >= 20061115)
        return 4;
    return 3;
}

int write_mcat_field_manager(FILE *file, const mcat_field_manager *manager)
{
    return write_version_mcat_field_manager(file, manager, version_for_date_mcat_field_manager(get_qv_write_time_stamp()));
}

int write_version_mcat_field_manager(FILE *file, const mcat_field_manager *manager, int32_t version)
{
    // Versions 1 and 2 can be read but are refused here.
    if (version < 3 || version > MCAT_FIELD_MANAGER_VERSION)
        return 0;
    if (version == 3)
        return write_version_3(file, manager);
    const mcat_field_manager *m = manager;
    const uint32_t slots = nb_slots_mcat_field_manager(m);
    const written_tables t{m->nb_fields, slots, m->name_offsets, m->names_length, m->names, m->name_index, m->field_flags};
    // A test such as version < 7 skips a field by counting as success, and the chain stops at the
    // first failed write. Version 4 shares this path but has its tables without presence flags.
    bool ok = put(file, MCAT_FIELD_MANAGER_TYPE) && put(file, version) &&
        (version < 7 || put(file, m->anchor_individual_instances)) && put(file, m->nb_fields) &&
        put(file, m->nb_default_fields) && put_tables(file, t, version >= 5) && put_longest_match(file, m, slots) &&
        put(file, m->macro_field) && put(file, m->default_field) && write_d_strings(file, m->default_field_names);
    // Versions 4 and 5 have no place for the ignored names, so a manager written that way loses
    // them.
    if (version >= 6)
        ok = ok && put(file, m->nb_ignored_fields) && write_static_d_strings(file, m->ignored_fields);
    return ok ? 1 : 0;
}

mcat_field_manager *read_mcat_field_manager(FILE *file)
{
    int32_t type = 0;
    int32_t version = 0;
    if (!qv_try_read_int32_t(file, &type) || type != MCAT_FIELD_MANAGER_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type (%u)\n", static_cast<uint32_t>(type));
        return nullptr;
    }
    if (!qv_try_read_int32_t(file, &version) || version < 1 || version > MCAT_FIELD_MANAGER_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version (%u)\n", static_cast<uint32_t>(version));
        return nullptr;
    }
    // Zeroed, so a read that stops halfway leaves null pointers for the members not reached, and
    // owner and use_count are 0 as the release below requires.
    auto *m = static_cast<mcat_field_manager *>(qv_alloc0(sizeof(mcat_field_manager)));
    if (m == nullptr)
        return nullptr;
    m->macro_field = MCAT_NO_FIELD;
    m->longest_match = init_dl_tab(10);
    m->default_field_names = init_d_strings(10);
    m->ignored_fields = init_static_d_strings();
    // The order matters: the body replaces the lists made above, and the soundness check follows
    // pointers that only a complete body has filled in.
    if (m->longest_match == nullptr || m->default_field_names == nullptr || m->ignored_fields == nullptr ||
        !read_body(file, m, static_cast<uint32_t>(version)) || !sound_manager(m)) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt field manager record\n");
        rm_mcat_field_manager(m, 0);
        return nullptr;
    }
    return m;
}
