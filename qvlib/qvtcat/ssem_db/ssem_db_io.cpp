// ssem_db_io: the stored form of a semantic database, its versions and its file.
#include <cstdio>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/d_strings.h"
#include "qvstd/date_versions.h"
#include "qvstd/common_options.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/static_dl2_tab.h"
#include "qvtcat/ssem_db/ssem_db.h"
#include "zade/static_hash_string.h"
#include "zade/static_hash_string_io.h"

namespace {

// Writes and reads a semantic database as one stream of parts in a fixed order, so the writer and
// the reader have to change together. Writing freezes the database first, because only the static
// fields are stored. Reading fills a zeroed record part by part and gives it out only once the
// parts agree with one another; a failure on the way releases what was read. Saving and loading
// put the same record behind a file header that carries the same type code.
constexpr const char kModule[] = "qvtcat/ssem_db/ssem_db_io";
constexpr const char kWhat[] = "semantic database";

// Version 2 adds the priorities, version 3 the active flags. Before 20050614 the layout
// without either is written as version 1, the number its readers know it by.
constexpr date_version_step kVersionSteps[] = {{20070225, 3}, {20050614, 2}};

bool write_column(FILE *file, const int32_t *values, uint32_t n)
{
    return qv_write_int32_array(file, values, n) == n;
}

// n values in a new array (one slot at least), or null after the truncation error.
int32_t *read_column(FILE *file, uint32_t n)
{
    const qv_file_items items{file, kWhat};
    // The count comes from the stream, so the bytes it calls for are checked before memory is
    // taken. The 64-bit product keeps a large count from wrapping: 1073741824 values give
    // 4294967296 bytes, not 0.
    if (!items.need(4ull * n))
        return nullptr;
    // An empty column still gets an array, so callers can take null to mean failure.
    auto *values = static_cast<int32_t *>(qv_alloc0(4ull * (n == 0 ? 1 : n)));
    if (values != nullptr && n > 0 && !items.take(values, 4ull * n)) {
        qv_free(values);
        return nullptr;
    }
    // Decodes in place: the four stored bytes of a slot are read before the host's value
    // overwrites them.
    for (uint32_t i = 0; values != nullptr && i < n; i++)
        values[i] = static_cast<int32_t>(qv_decode_le(reinterpret_cast<unsigned char *>(values + i), 4));
    return values;
}

// n copies of value for a column older layouts lack; null when memory ran out.
int32_t *read_column_of(int32_t value, uint32_t n)
{
    auto *values = static_cast<int32_t *>(qv_alloc0(4ull * (n == 0 ? 1 : n)));
    for (uint32_t i = 0; values != nullptr && i < n; i++)
        values[i] = value;
    return values;
}

// Carries the limit in and the verdict out through the enumeration's user pointer, since the
// callback captures nothing.
struct id_bound {
    uint32_t limit;
    bool ok;
};

// Every id the table gives lies below limit.
bool ids_below(const static_hash_string *table, uint32_t limit)
{
    id_bound bound{limit, true};
    enumerate_static_hash_string(
        table,
        [](const char *, uint32_t, uint32_t info, void *user) {
            auto *b = static_cast<id_bound *>(user);
            if (info >= b->limit)
                b->ok = false;
            // Once ok is false nothing sets it back, so a single id out of range decides the
            // result.
            return b->ok ? 1 : 0;
        },
        &bound);
    return bound.ok;
}

// The parts read agree with one another: names, ids and argument rows all in range.
const char *inconsistency(const ssem_db *db)
{
    if (db->concept_names->nb_strings != db->nb_concepts || db->predicate_names->nb_strings != db->nb_predicates)
        return "name count";
    if (!ids_below(db->static_concept_ids, db->nb_concepts) || !ids_below(db->static_predicate_ids, db->nb_predicates))
        return "name id";
    // Checked before the loop, which reads one row per predicate. Extra rows are accepted.
    if (db->static_args->nb_rows < db->nb_predicates)
        return "argument rows";
    for (uint32_t i = 0; i < db->nb_predicates; i++) {
        // The sign is tested before the cast, which would turn -1 into 4294967295.
        if (db->static_nb_args[i] < 0 ||
            get_row_size_static_dl2_tab(db->static_args, i) != static_cast<uint32_t>(db->static_nb_args[i]))
            return "argument count";
        // The unsigned cast makes a negative concept id huge, so one comparison rejects both ends.
        // With 3 concepts, 0 to 2 pass, while 3 and -1 fail.
        for (int32_t k = 0; k < db->static_nb_args[i]; k++)
            if (static_cast<uint32_t>(get_at_static_dl2_tab(db->static_args, i, static_cast<uint32_t>(k))) >=
                db->nb_concepts)
                return "argument concept";
    }
    return nullptr;
}

}  // namespace

int32_t get_write_version_ssem_db(int32_t date)
{
    // A date between the two steps gives 2; one before both gives the fallback, 1.
    return version_for_date(date, kVersionSteps, 1);
}

int write_version_ssem_db(FILE *file, ssem_db *db, int32_t version)
{
    // A version outside 1 to 3 is refused before the freeze, so the database keeps its building
    // form.
    if (QV_FAILED(file != nullptr && db != nullptr) || version < 1 || version > SSEM_DB_VERSION)
        return 0;
    if (make_static_ssem_db(db) != 1)
        return 0;
    const uint32_t n = db->nb_predicates;
    // The chain stops at the first failed write, and its order is the layout that read_ssem_db
    // expects.
    bool ok = qv_write_int32_t(file, SSEM_DB_TYPE) == 1 && qv_write_int32_t(file, version) == 1 &&
              qv_write_int32_t(file, static_cast<int32_t>(db->nb_concepts)) == 1 &&
              write_static_hash_string(file, db->static_concept_ids) == 1 &&
              write_d_strings(file, db->concept_names) == 1 &&
              qv_write_int32_t(file, static_cast<int32_t>(n)) == 1 &&
              write_static_hash_string(file, db->static_predicate_ids) == 1 &&
              write_d_strings(file, db->predicate_names) == 1 && write_column(file, db->static_nb_args, n) &&
              write_static_dl2_tab(file, db->static_args) == 1;
    // What an older version leaves out is lost to its reader: a predicate with flag 0 written as
    // version 2 comes back with flag 1.
    if (ok && version >= 2)
        ok = write_column(file, db->static_priorities, n);
    if (ok && version >= 3)
        ok = write_column(file, db->static_active, n);
    return ok ? 1 : 0;
}

int write_ssem_db(FILE *file, ssem_db *db)
{
    return write_version_ssem_db(file, db, get_write_version_ssem_db(get_qv_write_time_stamp()));
}

int save_ssem_db(const char *path, ssem_db *db)
{
    if (QV_FAILED(path != nullptr && db != nullptr))
        return 0;
    FILE *file = fopen(path, "wb");
    if (file == nullptr)
        return 0;
    const bool written = write_file_type(file, 1, SSEM_DB_TYPE) == 1 && write_ssem_db(file, db) == 1;
    // Buffered bytes may reach the file only at the close, so its result counts too. The file is
    // closed even when writing failed.
    const bool closed = fclose(file) == 0;
    return written && closed ? 1 : 0;
}

// Expects the stream at the record's own type code, after any file header.
ssem_db *read_ssem_db(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    int32_t type = 0, version = 0;
    {
        qv_file_source head(file);   // a stream that ends early reads as 0: the wrong type
        head.i32(&type);
        if (type == SSEM_DB_TYPE)
            head.i32(&version);
    }
    if (type != SSEM_DB_TYPE) {
        QV_RAISE_AT(kModule, __LINE__, "read_ssem_db", "Incorrect type\n");
        return nullptr;
    }
    if (version < 1 || version > SSEM_DB_VERSION) {
        QV_RAISE_AT(kModule, __LINE__, "read_ssem_db", "Unknown version\n");
        return nullptr;
    }
    // Zeroed memory leaves each part not yet read null, and the owner 0, should a failure below
    // release the record.
    auto *db = static_cast<ssem_db *>(qv_alloc0(sizeof(ssem_db)));
    if (db == nullptr)
        return nullptr;
    db->is_static = 1;
    const qv_file_items items{file, kWhat};
    // Each count has to be read before the columns sized by it, and the first part that fails ends
    // the chain.
    bool ok = items.word(&db->nb_concepts) && (db->static_concept_ids = read_static_hash_string(file)) != nullptr &&
              (db->concept_names = read_d_strings(nullptr, file)) != nullptr && items.word(&db->nb_predicates) &&
              (db->static_predicate_ids = read_static_hash_string(file)) != nullptr &&
              (db->predicate_names = read_d_strings(nullptr, file)) != nullptr &&
              (db->static_nb_args = read_column(file, db->nb_predicates)) != nullptr;
    if (ok && (db->static_args = read_static_dl2_tab(file)) == nullptr) {
        QV_RAISE_AT(kModule, __LINE__, "read_ssem_db", "Corrupt semantic database: argument table\n");
        ok = false;
    }
    // Version 1 has no priorities, so each predicate gets 0, the value the text form uses before
    // any priority line.
    if (ok)
        db->static_priorities = version >= 2 ? read_column(file, db->nb_predicates) : read_column_of(0, db->nb_predicates);
    ok = ok && db->static_priorities != nullptr;
    // Versions 1 and 2 have no flags; 1 matches what a newly added predicate gets.
    if (ok)
        db->static_active = version >= 3 ? read_column(file, db->nb_predicates) : read_column_of(1, db->nb_predicates);
    ok = ok && db->static_active != nullptr;
    if (ok) {
        // Runs only when all parts are present, because it follows their pointers without testing
        // them.
        if (const char *what = inconsistency(db)) {
            QV_RAISE_AT(kModule, __LINE__, "read_ssem_db", "Corrupt semantic database: %s\n", what);
            ok = false;
        }
    }
    if (!ok) {
        // Owner 0 matches the zeroed record and its use count is below 2, so this frees it.
        rm_ssem_db(db, 0);
        return nullptr;
    }
    // The database's use of its three shared tables is counted only after the last check; the
    // failure path above sees the counts as the table readers left them.
    db->static_concept_ids->count++;
    db->static_predicate_ids->count++;
    db->static_args->count++;
    return db;
}

ssem_db *load_ssem_db(const char *path)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    FILE *file = fopen(path, "rb");
    if (file == nullptr)
        return nullptr;
    // Reading the header moves the stream on to the record, where read_ssem_db checks the type
    // again. From there on, failures can raise messages.
    if (read_file_type(file, nullptr) != SSEM_DB_TYPE) {
        p_fclose(file);
        return nullptr;
    }
    ssem_db *db = read_ssem_db(file);
    p_fclose(file);
    return db;
}
