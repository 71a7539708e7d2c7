// The alert set: life cycle, text tables, lookups through pending and delta sets, display,
// and the record of type 233983 with its ".eal" file.

#include "qvtcat/alerts/ealert.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/temp_files.h"
#include "qvtcat/mcatobj/mcatobj.h"
#include "qvtcat/mcatobj/mcatobj_file.h"
#include "zade/hash_long.h"
#include "zade/hash_string.h"
#include "zade/hash_string_io.h"

namespace {

// Starting sizes for a new set, not limits: read_layout replaces these tables with ones sized from
// the counts in the file.
constexpr uint32_t kTableBuckets = 1237;
constexpr uint32_t kRoom = 1000;
constexpr uint32_t kRuleUserRoom = 100;
constexpr uint32_t kDeltaMapSize = 1000;
// A pending set never has one of its own; a little nesting is tolerated, a deep chain in a
// damaged file would only cost stack.
constexpr int kMaxPendingDepth = 4;
// Names the kind of record in error messages, both in corrupt and in the items that read_record
// builds.
constexpr const char kWhat[] = "alert set";

// ---- life cycle

bool init_texts(ealert_texts *texts)
{
    // Both allocations are tried and a half-made pair is left in place on failure: init_ealert
    // then frees it through free_members. The text count is not set here, so the structure must
    // come zeroed.
    texts->offsets = init_dl_tab(kRoom);
    texts->bytes = init_d_string(kRoom);
    return texts->offsets != nullptr && texts->bytes != nullptr;
}

// The pointers are nulled as well as freed, so get_text_ealert on these texts returns null instead
// of reading freed memory.
void free_texts(ealert_texts *texts)
{
    free_dl_tab(texts->offsets);
    free_d_string(texts->bytes);
    texts->offsets = nullptr;
    texts->bytes = nullptr;
}

// The index is the order of the four user tables everywhere: 0 ids, 1 e-mails, 2 passwords, 3
// infos. It fixes their order in the file and the outputs of get_user_data_ealert, so reordering
// the array changes the stored format. i must be 0 to 3; it is not checked.
ealert_texts *user_tables(ealert *set, int i)
{
    ealert_texts *const tables[] = {&set->user_ids, &set->user_emails, &set->user_passwords, &set->user_infos};
    return tables[i];
}

// Frees what the set holds but not the set itself, so it serves both a failed init_ealert and the
// last rm_ealert. The categoriser and the pending set are counted objects and are given up under
// the same owner; a pending set with another owner is left alone by rm_ealert.
void free_members(ealert *set, int32_t owner)
{
    rm_hash_string(set->user_index, 0);
    free_d_string(set->user_reserved);
    free_dl_tab(set->rule_user);
    rm_hash_string(set->rule_index, 0);
    free_d_string(set->rule_reserved_a);
    free_d_string(set->rule_reserved_b);
    for (int i = 0; i < 4; i++)
        free_texts(user_tables(set, i));
    free_dl_tab(set->user_rule_start);
    free_dl_tab(set->user_rules);
    free_texts(&set->rule_names);
    free_texts(&set->rule_data);
    rm_hash_long(set->delta_user_map, 0);
    free_dl_tab(set->delta_users);
    rm_hash_long(set->delta_rule_map, 0);
    free_dl_tab(set->delta_rules);
    rm_mcatobj(set->categoriser, owner);
    rm_ealert(set->pending, owner);
}

// ---- lookups

// The record of a number in a set: through the set's map when by_map, else the number itself
// below both counts; -1 when the set does not hold it.
int64_t record_of(const hash_long *map, bool by_map, uint32_t number, uint32_t nb_numbers, uint32_t nb_records)
{
    if (by_map) {
        // The map gives a record index, which is still checked against the record count, so a
        // stale or damaged entry reads as absent rather than as an index past the tables.
        if (map == nullptr)
            return -1;
        const uint32_t record = get_info_hash_long(static_cast<int32_t>(number), map);
        return record != QV_NONE && record < nb_records ? int64_t{record} : int64_t{-1};
    }
    // Without a map a number is its own record and must lie below both counts: with 5 numbers and
    // 3 records, number 2 gives record 2 while number 3 gives -1.
    return number < nb_numbers && number < nb_records ? int64_t{number} : int64_t{-1};
}

// Has the shape holder_of expects of its Record argument; rule_record is its twin for rules. They
// differ only in the map and the two counts they pass.
int64_t user_record(const ealert *set, uint32_t user, bool by_map)
{
    return record_of(set->delta_user_map, by_map, user, set->nb_users, set->nb_user_records);
}

int64_t rule_record(const ealert *set, uint32_t rule, bool by_map)
{
    return record_of(set->delta_rule_map, by_map, rule, set->nb_rules, set->nb_rule_records);
}

// Which set holds a number, and its record there: the delta set, the pending set (both by
// their maps), then the set itself.
template <class Record>
const ealert *holder_of(const ealert *set, const ealert *delta, uint32_t number, Record record, int64_t *at)
{
    // The order is the precedence: a user present in both the delta and the pending set is taken
    // from the delta. These two are always read through their maps, whatever their is_delta says,
    // and the pending set's own pending set is not searched.
    const ealert *const by_map[] = {delta, set->pending};
    for (const ealert *candidate : by_map)
        if (candidate != nullptr && (*at = record(candidate, number, true)) >= 0)
            return candidate;
    *at = record(set, number, set->is_delta != 0);
    // On failure *at is left at -1, so callers must test the returned set before they use the
    // record.
    return *at >= 0 ? set : nullptr;
}

// A null out means the caller does not want this text and counts as success.
bool copy_out(d_string *out, const char *text)
{
    return out == nullptr || strcpy_d_string(out, text) != 0;
}

// ---- stored form

bool corrupt(const char *reason)
{
    // Raises the error and returns false, so that a reader can refuse in a single return
    // statement.
    QV_RAISE(QV_ERR_ERROR, "Corrupt %s: %s\n", kWhat, reason);
    return false;
}

// The writer's counterpart of corrupt, for a set whose own contents break the layout; a failed
// write to the stream is noted in out.ok instead.
bool write_refused(const char *reason)
{
    QV_RAISE(QV_ERR_ERROR, "Alert set cannot be written: %s\n", reason);
    return false;
}

// Record layout (little-endian int32 unless said):
//   233983, 1, state
//   pending: 233983 and its whole record | 100000000
//   nb_users, user_index (hash_string stream), nb_users bytes of user_reserved
//   nb_rules, nb_rules × rule_user, rule_index, nb_rules bytes each of reserved a and b
//   nb_user_records, is_delta, reserved
//   for ids, e-mails, passwords, infos: U × uint32 offset, buffer length L, L bytes
//   U × user_rule_start, nb_user_rule_cells, that many user_rules
//   nb_rule_records, R offsets + L + bytes of rule_names, the same for rule_data
//   delta_user_map (hash_long stream), nb_delta_users, that many delta_users
//   delta_rule_map, nb_delta_rules, that many delta_rules
//   categoriser: 34389 and its record | 100000000
// U and R are the delta counts in a delta set, else the record counts; a reader only sees
// the record counts before the tables, so a delta set must keep the two equal.

struct writer {
    // Holds the lasting result of the stream. The methods below return false only when the set
    // itself cannot be written; after a stream error they may still return true, which is why
    // write_layout ends by returning out.ok.
    qv_file_sink out;

    explicit writer(FILE *file) : out(file) {}

    // Folds the result of a nested stream writer, such as write_hash_string, into the sink's
    // state. An earlier failure is never cleared by a later success.
    void record(int written) { out.ok = out.ok && written != 0; }
    bool words(const dl_tab *table, uint32_t count)
    {
        // With a count of 0 nothing is written and the table may even be null.
        if (count == 0)
            return true;
        if (table == nullptr || table->size < count)
            return write_refused("a table is shorter than its count");
        out.words(table->values, count);
        return true;
    }
    bool bytes(const d_string *table, uint32_t count)
    {
        if (count == 0)
            return true;
        // Bytes are set by position, which leaves the length behind: the room is what counts.
        if (table == nullptr || table->capacity < count)
            return write_refused("a byte table is shorter than its count");
        out.bytes(table->buff, count);
        return true;
    }
    bool texts(const ealert_texts *texts, uint32_t count)
    {
        // The whole buffer is written whatever the count is, even for 0 records, because the
        // length word and its bytes are always read back by reader::texts.
        const uint64_t length = texts->bytes != nullptr ? texts->bytes->length : 0;
        // The length is stored in 32 bits, and so are the offsets into the buffer.
        if (length > UINT32_MAX)
            return write_refused("a text buffer passes 4 GB");
        if (texts->count < count)
            return write_refused("a text table is shorter than its count");
        if (!words(texts->offsets, count))
            return false;
        out.u32(static_cast<uint32_t>(length));
        if (length > 0)
            out.bytes(texts->bytes->buff, length);
        return true;
    }
};

// Writes one record in exactly the order read_layout reads it; the two must change together. The
// maps and the nested records go to the same stream between the sink's items, each only while
// out.ok holds, so nothing is added to a stream that has already failed.
bool write_layout(FILE *file, const ealert *set, int depth)
{
    // The outermost set has depth 0, so depths 0 to 4 pass: a set with up to four pending sets
    // nested one in another. read_layout accepts the same number.
    if (depth > kMaxPendingDepth)
        return write_refused("pending sets nest too deep");
    if (set->user_index == nullptr || set->rule_index == nullptr || set->delta_user_map == nullptr ||
        set->delta_rule_map == nullptr)
        return write_refused("a table is missing");
    const bool delta = set->is_delta != 0;
    // The reader refuses a delta set whose counts differ, so such a set is refused here before its
    // first byte is written.
    if (delta && (set->nb_delta_users != set->nb_user_records || set->nb_delta_rules != set->nb_rule_records))
        return write_refused("delta counts differ from record counts");
    const uint32_t users = set->nb_user_records, rules = set->nb_rule_records;
    writer w(file);
    qv_file_sink &out = w.out;
    out.i32(EALERT_TYPE);
    out.i32(EALERT_VERSION);
    out.i32(set->state);
    if (set->pending != nullptr) {
        // This tag only announces the nested record, which begins with its own type: 233983 stands
        // twice in a row. read_layout takes the first and read_record the second.
        out.i32(EALERT_TYPE);
        if (!out.ok || !write_layout(file, set->pending, depth + 1))
            return false;
    } else {
        out.i32(EALERT_ABSENT);
    }
    out.u32(set->nb_users);
    if (out.ok)
        w.record(write_hash_string(file, set->user_index));
    if (!w.bytes(set->user_reserved, set->nb_users))
        return false;
    out.u32(set->nb_rules);
    if (!w.words(set->rule_user, set->nb_rules))
        return false;
    if (out.ok)
        w.record(write_hash_string(file, set->rule_index));
    if (!w.bytes(set->rule_reserved_a, set->nb_rules) || !w.bytes(set->rule_reserved_b, set->nb_rules))
        return false;
    out.u32(set->nb_user_records);
    out.i32(set->is_delta);
    out.i32(set->reserved);
    // The cast is there only because user_tables takes a set that can be changed; the tables are
    // just read here.
    for (int i = 0; i < 4; i++)
        if (!w.texts(user_tables(const_cast<ealert *>(set), i), users))
            return false;
    if (!w.words(set->user_rule_start, users))
        return false;
    out.u32(set->nb_user_rule_cells);
    if (!w.words(set->user_rules, set->nb_user_rule_cells))
        return false;
    out.u32(rules);
    if (!w.texts(&set->rule_names, rules) || !w.texts(&set->rule_data, rules))
        return false;
    if (out.ok)
        w.record(write_hash_long(file, set->delta_user_map));
    out.u32(set->nb_delta_users);
    if (!w.words(set->delta_users, set->nb_delta_users))
        return false;
    if (out.ok)
        w.record(write_hash_long(file, set->delta_rule_map));
    out.u32(set->nb_delta_rules);
    if (!w.words(set->delta_rules, set->nb_delta_rules))
        return false;
    if (set->categoriser != nullptr) {
        out.i32(EALERT_CATEGORISER_TAG);
        if (out.ok)
            w.record(write_mcatobj(file, set->categoriser));
    } else {
        out.i32(EALERT_ABSENT);
    }
    return out.ok;
}

// Fixed items come through a byte source measured afresh each time: the nested records
// between them are read from the stream itself.
struct reader : qv_file_items {
    // count words into *table (replaced by a new one of at least one value).
    bool words(dl_tab **table, uint32_t count) const
    {
        // The size is computed in 64 bits: a count of 0x40000000 needs 4294967296 bytes, which 32
        // bits would turn into 0. It is asked for before the allocation, so a count that need
        // refuses allocates nothing.
        if (!need(uint64_t{count} * 4))
            return false;
        dl_tab *values = init_dl_tab(count);
        if (values == nullptr)
            return false;
        // The new table belongs to the set before it is filled. If the read then fails, rm_ealert
        // in read_record frees it with the rest.
        free_dl_tab(*table);
        *table = values;
        auto *bytes = reinterpret_cast<unsigned char *>(values->values);
        if (!take(bytes, uint64_t{count} * 4))
            return false;
        // Decodes in place: the four bytes of value i are the slot it is stored in, and they are
        // read before the slot is overwritten, so this works whatever the byte order of the
        // machine.
        for (uint32_t i = 0; i < count; i++)
            values->values[i] = static_cast<int32_t>(qv_decode_le(bytes + 4 * uint64_t{i}, 4));
        return true;
    }
    // count bytes into *table (replaced), its length count.
    bool bytes(d_string **table, uint64_t count) const
    {
        if (!need(count))
            return false;
        d_string *values = init_d_string(count);
        if (values == nullptr)
            return false;
        free_d_string(*table);
        *table = values;
        if (!take(values->buff, count))
            return false;
        // The stored bytes may contain zeros, so the length is set from the count and not found by
        // searching for an end.
        values->length = count;
        return true;
    }
    // count offsets, the buffer length and the buffer; every offset must start a text that
    // ends inside the buffer.
    bool texts(ealert_texts *texts, uint32_t count) const
    {
        uint32_t length = 0;
        // The count stays 0 until every check has passed, so a table whose read failed offers no
        // text to get_text_ealert.
        texts->count = 0;
        if (!words(&texts->offsets, count) || !word(&length) || !bytes(&texts->bytes, length))
            return false;
        // A final zero byte together with offsets below the length is enough to end every text
        // inside the buffer. For the 5 bytes "ab", 0, "c", 0, offsets 0 and 3 give "ab" and "c",
        // while 5 is refused. With no records the buffer may be empty or unclosed.
        if (count > 0 && (length == 0 || texts->bytes->buff[length - 1] != '\0'))
            return corrupt("a text buffer is not closed");
        for (uint32_t i = 0; i < count; i++)
            if (static_cast<uint32_t>(texts->offsets->values[i]) >= length)
                return corrupt("a text offset lies beyond its buffer");
        texts->count = count;
        return true;
    }
    // Reads the value before comparing it, and raises the reason only when the word was read but
    // differs.
    bool count_equal(uint32_t *value, uint32_t expected, const char *reason) const
    {
        return word(value) && (*value == expected || corrupt(reason));
    }
};

// Declared early because read_record and read_layout call each other, once for each nested pending
// set.
bool read_layout(const reader &in, ealert *set, int depth);

// Checks type and version before making a set, then lets read_layout fill it. A failure at any
// point removes the partly filled set, so the caller gets a complete set or null.
ealert *read_record(FILE *file, int depth)
{
    const reader in{{file, kWhat}};
    int32_t type = 0, version = 0;
    if (!in.word(&type))
        return nullptr;
    if (type != EALERT_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type");
        return nullptr;
    }
    if (!in.word(&version))
        return nullptr;
    if (version != EALERT_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version");
        return nullptr;
    }
    ealert *set = init_ealert();
    if (set == nullptr)
        return nullptr;
    if (!read_layout(in, set, depth)) {
        // The owner is 0 because init_ealert returns zeroed memory; with another owner rm_ealert
        // would do nothing.
        rm_ealert(set, 0);
        return nullptr;
    }
    return set;
}

// Fills a set fresh from init_ealert in file order. It frees nothing of the set on failure:
// whatever it has attached so far is left for read_record to remove.
bool read_layout(const reader &in, ealert *set, int depth)
{
    int32_t tag = 0;
    if (!in.word(&set->state) || !in.word(&tag))
        return false;
    if (tag == EALERT_TYPE) {
        // Checked before the recursion, so a damaged chain of pending tags stops at a fixed stack
        // depth.
        if (depth >= kMaxPendingDepth)
            return corrupt("pending sets nest too deep");
        set->pending = read_record(in.file, depth + 1);
        if (set->pending == nullptr)
            return false;
        // The holding set takes one use of its pending set, whose count starts at 0; free_members
        // gives that use back through rm_ealert.
        set->pending->count++;
    } else if (tag != EALERT_ABSENT) {
        return corrupt("unknown pending tag");
    }
    if (!in.word(&set->nb_users))
        return false;
    // The table made by init_ealert goes first. The assignment that follows replaces the old
    // pointer even when the read fails, then with null, so free_members never sees the removed
    // table. The other three maps are replaced in the same way.
    rm_hash_string(set->user_index, 0);
    if ((set->user_index = read_hash_string(in.file)) == nullptr || !in.bytes(&set->user_reserved, set->nb_users))
        return false;
    if (!in.word(&set->nb_rules) || !in.words(&set->rule_user, set->nb_rules))
        return false;
    rm_hash_string(set->rule_index, 0);
    if ((set->rule_index = read_hash_string(in.file)) == nullptr || !in.bytes(&set->rule_reserved_a, set->nb_rules) ||
        !in.bytes(&set->rule_reserved_b, set->nb_rules))
        return false;
    if (!in.word(&set->nb_user_records) || !in.word(&set->is_delta) || !in.word(&set->reserved))
        return false;
    // All user tables are read with the record count, since nb_delta_users comes only later in the
    // file; for a delta set the equality check further down confirms that the two agree.
    const uint32_t users = set->nb_user_records;
    for (int i = 0; i < 4; i++)
        if (!in.texts(user_tables(set, i), users))
            return false;
    if (!in.words(&set->user_rule_start, users) || !in.word(&set->nb_user_rule_cells) ||
        !in.words(&set->user_rules, set->nb_user_rule_cells))
        return false;
    // A start equal to the number of cells is allowed and means an empty list: with 6 cells, 6
    // passes and 7 is refused. A negative stored value becomes a large unsigned one and is refused
    // too.
    for (uint32_t i = 0; i < users; i++)
        if (static_cast<uint32_t>(set->user_rule_start->values[i]) > set->nb_user_rule_cells)
            return corrupt("a rule list starts beyond the rule cells");
    if (!in.word(&set->nb_rule_records) || !in.texts(&set->rule_names, set->nb_rule_records) ||
        !in.texts(&set->rule_data, set->nb_rule_records))
        return false;
    const bool delta = set->is_delta != 0;
    rm_hash_long(set->delta_user_map, 0);
    if ((set->delta_user_map = read_hash_long(in.file)) == nullptr)
        return false;
    // In a delta set this count must repeat the record count already used for the tables above; in
    // any other set it is free and only sizes delta_users.
    if (delta ? !in.count_equal(&set->nb_delta_users, users, "delta users differ from user records")
              : !in.word(&set->nb_delta_users))
        return false;
    if (!in.words(&set->delta_users, set->nb_delta_users))
        return false;
    rm_hash_long(set->delta_rule_map, 0);
    if ((set->delta_rule_map = read_hash_long(in.file)) == nullptr)
        return false;
    if (delta ? !in.count_equal(&set->nb_delta_rules, set->nb_rule_records, "delta rules differ from rule records")
              : !in.word(&set->nb_delta_rules))
        return false;
    if (!in.words(&set->delta_rules, set->nb_delta_rules) || !in.word(&tag))
        return false;
    if (tag == EALERT_CATEGORISER_TAG) {
        set->categoriser = read_mcatobj(in.file);
        if (set->categoriser == nullptr)
            return corrupt("unreadable categoriser");
        // As with the pending set, the alert set takes one use, which free_members gives back
        // through rm_mcatobj.
        set->categoriser->count++;
    } else if (tag != EALERT_ABSENT) {
        return corrupt("unknown categoriser tag");
    }
    return true;
}

}  // namespace

// Returns an empty set with owner 0 and count 0, or null with everything already made freed again.
// The caller may remove it with rm_ealert(set, 0) without having counted a use.
ealert *init_ealert()
{
    // Zeroed memory matters here: the text counts, the owner, the use count, pending and
    // categoriser are not set below.
    auto *set = static_cast<ealert *>(qv_alloc0(sizeof(ealert)));
    if (set == nullptr)
        return nullptr;
    set->user_index = init_hash_string(kTableBuckets, 0);
    set->user_reserved = init_d_string(kRoom);
    set->rule_user = init_dl_tab(kRuleUserRoom);
    set->rule_index = init_hash_string(kTableBuckets, 0);
    set->rule_reserved_a = init_d_string(kRoom);
    set->rule_reserved_b = init_d_string(kRoom);
    bool ok = set->user_index != nullptr && set->user_reserved != nullptr && set->rule_user != nullptr &&
              set->rule_index != nullptr && set->rule_reserved_a != nullptr && set->rule_reserved_b != nullptr;
    // init_texts stands before ok so that it runs for all four tables even after an earlier
    // failure.
    for (int i = 0; i < 4; i++)
        ok = init_texts(user_tables(set, i)) && ok;
    set->user_rule_start = init_dl_tab(kRoom);
    set->user_rules = init_dl_tab(kRoom);
    ok = init_texts(&set->rule_names) && init_texts(&set->rule_data) && ok;
    set->delta_user_map = init_hash_long(kDeltaMapSize);
    set->delta_users = init_dl_tab(kRoom);
    set->delta_rule_map = init_hash_long(kDeltaMapSize);
    set->delta_rules = init_dl_tab(kRoom);
    ok = ok && set->user_rule_start != nullptr && set->user_rules != nullptr && set->delta_user_map != nullptr &&
         set->delta_users != nullptr && set->delta_rule_map != nullptr && set->delta_rules != nullptr;
    if (!ok) {
        free_members(set, 0);
        qv_free(set);
        return nullptr;
    }
    return set;
}

// Gives up one use, and frees the set when it was the last. With a count of 2 the first call
// leaves 1 and the second frees; a count of 0, never taken, frees at once. A call with the wrong
// owner changes nothing, not even the count.
void rm_ealert(ealert *set, int32_t owner)
{
    if (set == nullptr || set->owner != owner)
        return;
    if (set->count >= 2) {
        set->count--;
        return;
    }
    free_members(set, owner);
    qv_free(set);
}

// Appends the text with its closing zero and returns its record number, or -1. On empty texts,
// "ab" gives record 0 at offset 0 and moves the length to 3, so "c" becomes record 1 at offset 3.
// An empty text still takes one byte.
int32_t add_text_ealert(ealert_texts *texts, const char *text)
{
    if (texts == nullptr || texts->offsets == nullptr || texts->bytes == nullptr || text == nullptr)
        return -1;
    const uint32_t record = nb_texts_ealert(texts);
    const uint64_t at = texts->bytes->length;
    // The offset and the new length must fit in 32 bits, and the record number in the signed
    // return value.
    if (at > UINT32_MAX - strlen(text) - 1 || record == INT32_MAX)
        return -1;
    if (memcat_d_string(texts->bytes, text, strlen(text) + 1) == 0 ||
        set_at_dl_tab(texts->offsets, record, static_cast<int32_t>(at)) == nullptr) {
        // Takes back the appended bytes when the offset could not be stored. The count is raised
        // only after both steps, so a failed call leaves the same records as before.
        texts->bytes->length = at;
        return -1;
    }
    texts->count = record + 1;
    return static_cast<int32_t>(record);
}

uint32_t nb_texts_ealert(const ealert_texts *texts)
{
    return texts != nullptr ? texts->count : 0;
}

const char *get_text_ealert(const ealert_texts *texts, uint32_t record)
{
    if (texts == nullptr || texts->offsets == nullptr || texts->bytes == nullptr || record >= texts->count ||
        record >= texts->offsets->size)
        return nullptr;
    // Offsets are kept in signed cells but are unsigned values, so one above INT32_MAX is only
    // right after this cast.
    const auto at = static_cast<uint32_t>(texts->offsets->values[record]);
    const uint64_t length = texts->bytes->length;
    // An empty buffer is caught by the first test, before length - 1 could wrap. The final zero
    // byte ensures that the returned text ends inside the buffer. The pointer leads into that
    // buffer, so a later add or clear may invalidate it.
    if (at >= length || texts->bytes->buff[length - 1] != '\0')
        return nullptr;
    return texts->bytes->buff + at;
}

// Drops the records but keeps both tables for reuse. The old offsets stay behind, unreachable
// because the count is 0, and later adds overwrite them from record 0.
void clear_texts_ealert(ealert_texts *texts)
{
    if (texts == nullptr || texts->bytes == nullptr)
        return;
    texts->count = 0;
    texts->bytes->length = 0;
    if (texts->bytes->buff != nullptr)
        texts->bytes->buff[0] = '\0';
}

int get_user_data_ealert(d_string *string_id, d_string *email, d_string *password, d_string *info, uint32_t user,
                         const ealert *set, const ealert *delta)
{
    if (set == nullptr)
        return 0;
    int64_t at = -1;
    const ealert *holder = holder_of(set, delta, user, user_record, &at);
    if (holder == nullptr)
        return 0;
    const auto record = static_cast<uint32_t>(at);
    // All four texts are found before the first is copied, so a missing one leaves every output as
    // it was. A null output skips only its copy: the text itself must still exist. A copy that
    // fails can leave earlier outputs already filled.
    const char *texts[4];
    for (int i = 0; i < 4; i++)
        if ((texts[i] = get_text_ealert(user_tables(const_cast<ealert *>(holder), i), record)) == nullptr)
            return 0;
    return copy_out(string_id, texts[0]) && copy_out(email, texts[1]) && copy_out(password, texts[2]) &&
                   copy_out(info, texts[3])
               ? 1
               : 0;
}

int get_user_rule_data_ealert(d_string *rule_name, d_string *rule_data, uint32_t rule, const ealert *set,
                              const ealert *delta)
{
    if (set == nullptr)
        return 0;
    int64_t at = -1;
    const ealert *holder = holder_of(set, delta, rule, rule_record, &at);
    if (holder == nullptr)
        return 0;
    // As for users, both texts are found before either output is touched, and they come from the
    // same set: a name is never paired with data from another.
    const char *name = get_text_ealert(&holder->rule_names, static_cast<uint32_t>(at));
    const char *data = get_text_ealert(&holder->rule_data, static_cast<uint32_t>(at));
    if (name == nullptr || data == nullptr)
        return 0;
    return copy_out(rule_name, name) && copy_out(rule_data, data) ? 1 : 0;
}

// Returns how many rules were put into list, and 0 both for an unknown user and for one without
// rules. A user held by the pending set gets that set's list alone, not merged with the one in
// set. Values of list beyond the returned count are leftovers.
uint32_t get_rules_for_user_ealert(dl_tab *list, uint32_t user, const ealert *set)
{
    if (list == nullptr || set == nullptr)
        return 0;
    int64_t at = -1;
    const ealert *holder = holder_of(set, nullptr, user, user_record, &at);
    if (holder == nullptr || holder->user_rule_start == nullptr || holder->user_rules == nullptr ||
        static_cast<uint64_t>(at) >= holder->user_rule_start->size)
        return 0;
    // Cell by cell to the end mark, never past the cells the set holds.
    const uint32_t cells = holder->nb_user_rule_cells < holder->user_rules->size ? holder->nb_user_rule_cells
                                                                                 : holder->user_rules->size;
    // For cells 4, 7, end mark, 2, end mark, a start of 0 gives rules 4 and 7, a start of 3 gives
    // rule 2, and a start of 2 gives none.
    uint32_t n = 0;
    for (auto cell = static_cast<uint32_t>(holder->user_rule_start->values[at]); cell < cells; cell++) {
        const int32_t rule = holder->user_rules->values[cell];
        if (rule == EALERT_END_OF_RULES)
            break;
        // A value that cannot be stored ends the list early; n then counts just the rules that
        // were stored.
        if (set_at_dl_tab(list, n, rule) == nullptr)
            break;
        n++;
    }
    return n;
}

// Orders pairs of int32 by the first value, then by the second, in the form qsort wants: (2,9)
// before (3,1) before (3,4). The values are compared and not subtracted, since a difference such
// as INT32_MIN - 1 would overflow. The copies avoid any need for aligned input.
int compar_ealert_build(const void *a, const void *b)
{
    int32_t x[2], y[2];
    memcpy(x, a, sizeof x);
    memcpy(y, b, sizeof y);
    if (x[0] != y[0])
        return x[0] > y[0] ? 1 : -1;
    if (x[1] != y[1])
        return x[1] > y[1] ? 1 : -1;
    return 0;
}

void display_ealert(FILE *console, const ealert *set)
{
    if (console == nullptr || set == nullptr)
        return;
    d_string *id = init_d_string(100), *email = init_d_string(100), *info = init_d_string(100);
    d_string *name = init_d_string(100), *data = init_d_string(100);
    dl_tab *rules = init_dl_tab(100);
    if (id != nullptr && email != nullptr && info != nullptr && name != nullptr && data != nullptr && rules != nullptr) {
        // The strings are reused for every rule, so they are emptied when a lookup fails;
        // otherwise the line would show the previous rule's texts.
        const auto rule_line = [&](uint32_t rule) {
            if (get_user_rule_data_ealert(name, data, rule, set, nullptr) == 0) {
                clear_d_string(name);
                clear_d_string(data);
            }
        };
        fprintf(console, "EALERT: %d USERS and %d RULES\n", static_cast<int>(set->nb_users),
                static_cast<int>(set->nb_rules));
        for (uint32_t i = 0; i < set->nb_users; i++) {
            // The password is looked up nowhere here: it has no place in a listing.
            if (get_user_data_ealert(id, email, nullptr, info, i, set, nullptr) == 0) {
                // A number without a record, as a delta set may have, is still listed, with empty
                // texts instead of those of the user before it.
                clear_d_string(id);
                clear_d_string(email);
                clear_d_string(info);
            }
            fprintf(console, "<<%d(%s)>>,email=%s,info=%s\n", static_cast<int>(i), get_buff_d_string(id),
                    get_buff_d_string(email), get_buff_d_string(info));
            const uint32_t n = get_rules_for_user_ealert(rules, i, set);
            fprintf(console, "%d RULES:\n", static_cast<int>(n));
            for (uint32_t k = 0; k < n; k++) {
                const int32_t rule = get_at_dl_tab(rules, k);
                rule_line(static_cast<uint32_t>(rule));
                fprintf(console, "[RULE %d]:(%s,%s)\n", static_cast<int>(rule), get_buff_d_string(name),
                        get_buff_d_string(data));
            }
            fputs("\n", console);
        }
        fprintf(console, "FROM THE POINT-OF-VIEW OF USER-RULES: %d rules\nTODO\n", static_cast<int>(set->nb_rules));
        for (uint32_t i = 0; i < set->nb_rules; i++) {
            rule_line(i);
            fprintf(console, "[RULE %d,USER=%d]:(%s,%s)\n", static_cast<int>(i),
                    static_cast<int>(get_at_dl_tab(set->rule_user, i)), get_buff_d_string(name),
                    get_buff_d_string(data));
        }
    }
    for (d_string *s : {id, email, info, name, data})
        free_d_string(s);
    free_dl_tab(rules);
}

// The same listing with the arguments the other way round.
void display_ealert_std(const ealert *set, FILE *console) { display_ealert(console, set); }

int write_ealert(FILE *file, const ealert *set)
{
    if (file == nullptr || set == nullptr)
        return 0;
    return write_layout(file, set, 0) ? 1 : 0;
}

// The returned set is the caller's, with no use counted yet. Null stands for a null file and for
// any record that could not be read.
ealert *read_ealert(FILE *file)
{
    return file != nullptr ? read_record(file, 0) : nullptr;
}

ealert *load_ealert(const char *path)
{
    FILE *file = path != nullptr ? fopen(path, "rb") : nullptr;
    if (file == nullptr)
        return nullptr;
    ealert *set = nullptr;
    // The file's type is tested first, so a file of another type gives null without read_ealert
    // being tried on it.
    if (read_file_type(file, nullptr) == EALERT_TYPE)
        set = read_ealert(file);
    fclose(file);
    return set;
}

int save_ealert(const char *path, const ealert *set)
{
    if (path == nullptr || *path == '\0' || set == nullptr)
        return 0;
    // Written beside the target under a fresh owner-only name, then renamed over it: the
    // file is never readable by others, not even while it is written, and an old file is
    // replaced whole or not at all.
    d_string *prefix = init_sprintf_d_string("%s.", path);
    d_string *name = init_d_string(100);
    int ok = 0;
    if (prefix != nullptr && name != nullptr) {
        // The prefix is the target path and a dot, which keeps the temporary file in the target's
        // directory: rename cannot replace a file across file systems.
        const char *temp = qv_tempfile_prefix(get_buff_d_string(prefix), name);
        if (temp != nullptr && *temp != '\0') {
            const int descriptor = qv_open_temp_file(temp, O_WRONLY | O_TRUNC, 1);
            FILE *file = descriptor >= 0 ? fdopen(descriptor, "wb") : nullptr;
            // fdopen takes over the descriptor only when it succeeds; after a failure it must be
            // closed here.
            if (file == nullptr && descriptor >= 0)
                close(descriptor);
            if (file != nullptr) {
                ok = write_file_type(file, 1, EALERT_TYPE) && write_ealert(file, set);
                // Buffered bytes may reach the disk only at this point, so a full disk can first
                // show up in fclose. Its result therefore counts, and the rename waits for it.
                if (fclose(file) != 0)
                    ok = 0;
            }
            if (ok && rename(temp, path) != 0)
                ok = 0;
            // After a successful rename the temporary name is gone; after any failure it is
            // removed here, and the old target is still in place.
            if (!ok)
                remove(temp);
        }
    }
    free_d_string(prefix);
    free_d_string(name);
    return ok;
}
