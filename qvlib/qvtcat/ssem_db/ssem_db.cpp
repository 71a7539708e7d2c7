// ssem_db: the record, building it, freezing it and answering queries on either form.
#include "qvtcat/ssem_db/ssem_db.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_diag.h"
#include "qvstd/qv_defs.h"
#include "qvstd/static_dl2_tab.h"
#include "qvstd/tables_2d.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"

namespace {

// Called when the record is frozen and again when it is removed. Setting the pointers to null
// keeps the second call from freeing the same tables twice. The name lists are left alone because
// both forms use them.
void free_building_form(ssem_db *db)
{
    free_hash_string(db->concept_ids);
    free_hash_string(db->predicate_ids);
    free_dl_tab(db->nb_args_table);
    free_dl2_tab(db->args_table);
    free_dl_tab(db->priorities_table);
    free_dl_tab(db->active_table);
    db->concept_ids = db->predicate_ids = nullptr;
    db->nb_args_table = db->priorities_table = db->active_table = nullptr;
    db->args_table = nullptr;
}

// Each table is removed with its own owner value, read only when the table exists. The three plain
// arrays come from array_of and go back through qv_free.
void free_static_form(ssem_db *db)
{
    rm_static_hash_string(db->static_concept_ids, db->static_concept_ids ? db->static_concept_ids->owner : 0);
    rm_static_hash_string(db->static_predicate_ids,
                          db->static_predicate_ids ? db->static_predicate_ids->owner : 0);
    rm_static_dl2_tab(db->static_args, db->static_args ? db->static_args->owner : 0);
    qv_free(db->static_nb_args);
    qv_free(db->static_priorities);
    qv_free(db->static_active);
    db->static_concept_ids = db->static_predicate_ids = nullptr;
    db->static_args = nullptr;
    db->static_nb_args = db->static_priorities = db->static_active = nullptr;
}

// Tells and reports in one step. Callers put it after their null test in the same condition,
// because it reads db at once.
bool refuse_static(const ssem_db *db)
{
    if (db->is_static == 0)
        return false;
    QV_RAISE(QV_ERR_ERROR, "Semantic database is read-only.\n");
    return true;
}

// An array of the first n values of a building table, or null when memory ran out.
int32_t *array_of(const dl_tab *table, uint32_t n)
{
    // One element is allocated even for n = 0, so that null means only a failed allocation and an
    // empty database can still be frozen. The 64-bit factor keeps the size from wrapping in 32
    // bits.
    auto *array = static_cast<int32_t *>(qv_alloc0(4ull * (n == 0 ? 1 : n)));
    if (array != nullptr)
        for (uint32_t i = 0; i < n; i++)
            array[i] = get_at_dl_tab(table, i);
    return array;
}

// Value i of a per-predicate column in whichever form is present.
int32_t column_value(const ssem_db *db, const int32_t *fixed, const dl_tab *building, uint32_t id)
{
    // The frozen array is read without a range test, so callers must have compared id with
    // nb_predicates first.
    return db->is_static ? fixed[id] : get_at_dl_tab(building, id);
}

// The hash tables take no empty key: an empty name is found among the names instead, so
// that it is added once and answers alike in both forms and after a file.
uint32_t id_of(const char *name, const hash_string *building, const static_hash_string *fixed, const d_strings *names,
               uint32_t is_static)
{
    if (*name == '\0')
        return findstr_d_strings(names, name);
    return is_static ? get_info_static_hash_string(name, fixed) : get_info_hash_string(name, building);
}

// An empty name counts as indexed without being stored, which fits id_of, where such a name is
// looked up in the name list.
bool index_name(hash_string *table, const char *name, uint32_t id)
{
    return *name == '\0' || add_elt_hash_string(table, name, id) != HASH_STRING_ADD_FAILED;
}

}  // namespace

ssem_db *init_ssem_db()
{
    auto *db = static_cast<ssem_db *>(qv_alloc0(sizeof(ssem_db)));
    if (db == nullptr)
        return nullptr;
    db->concept_names = init_d_strings(100);
    db->predicate_names = init_d_strings(100);
    db->concept_ids = init_hash_string(1237, 0);
    db->predicate_ids = init_hash_string(1237, 0);
    db->nb_args_table = init_dl_tab(100);
    db->args_table = init_dl2_tab(1000);
    db->priorities_table = init_dl_tab(100);
    db->active_table = init_dl_tab(100);
    if (db->concept_names == nullptr || db->predicate_names == nullptr || db->concept_ids == nullptr ||
        db->predicate_ids == nullptr || db->nb_args_table == nullptr || db->args_table == nullptr ||
        db->priorities_table == nullptr || db->active_table == nullptr) {
        // Owner 0 and count 0 are what the zeroed record holds, so this call passes the owner test
        // and frees the parts already made.
        rm_ssem_db(db, 0);
        return nullptr;
    }
    return db;
}

// A caller with another owner value changes nothing. Counts 0 and 1 both stand for the last use:
// with count 2 the first call only lowers it to 1, and the next one frees the record.
void rm_ssem_db(ssem_db *db, int32_t owner)
{
    if (db == nullptr || db->owner != owner)
        return;
    if (db->count >= 2) {
        db->count--;
        return;
    }
    free_building_form(db);
    free_static_form(db);
    rm_d_strings(db->concept_names, db->concept_names ? db->concept_names->owner : 0);
    rm_d_strings(db->predicate_names, db->predicate_names ? db->predicate_names->owner : 0);
    qv_free(db);
}

uint32_t add_concept_ssem_db(ssem_db *db, const char *name)
{
    if (QV_FAILED(db != nullptr && name != nullptr) || refuse_static(db))
        return QV_NONE;
    // Adding a known name is no error: its existing number comes back, so callers can add the same
    // concept repeatedly.
    const uint32_t known = id_of(name, db->concept_ids, nullptr, db->concept_names, 0);
    if (known != QV_NONE)
        return known;
    const uint32_t id = db->nb_concepts;
    if (d_strings_add_str(db->concept_names, name) != 1)
        return QV_NONE;
    // The name's place in concept_names must equal its number. If the name stayed after a failed
    // indexing, the next concept would be stored one place further than its number says.
    if (!index_name(db->concept_ids, name, id)) {
        remove_string_d_strings(db->concept_names, id);
        return QV_NONE;
    }
    db->nb_concepts++;
    return id;
}

uint32_t add_predicate_ssem_db(ssem_db *db, const char *name, uint32_t count, const uint32_t *concept_ids)
{
    // A null concept_ids is accepted when count is 0, which is how a predicate without arguments
    // can be added.
    if (QV_FAILED(db != nullptr && name != nullptr && (count == 0 || concept_ids != nullptr)) || refuse_static(db))
        return QV_NONE;
    const uint32_t known = id_of(name, db->predicate_ids, nullptr, db->predicate_names, 0);
    if (known != QV_NONE) {
        // The number returned is that of the predicate already there. Its arguments, priority and
        // status stay as they were, so the return value alone does not show that the new ones were
        // not taken.
        QV_RAISE(QV_ERR_ERROR, "Relation %s already exists.\n", name);
        return known;
    }
    // An argument outside the concepts would make a file its own reader refuses.
    for (uint32_t i = 0; i < count; i++)
        if (concept_ids[i] >= db->nb_concepts) {
            QV_RAISE(QV_ERR_ERROR, "Unexisting concept id %u for relation %s.\n", concept_ids[i], name);
            return QV_NONE;
        }
    // The rows are written under a number that queries do not accept until nb_predicates is raised
    // at the end. After a failure they stay out of sight, and the next predicate added takes the
    // same number and writes over them.
    const uint32_t id = db->nb_predicates;
    // The list end goes in first so that the row exists, whatever the count.
    bool ok = set_at_dl2_tab(db->args_table, id, count, static_cast<int32_t>(QV_END_OF_LIST)) != nullptr;
    // With concepts 5 and 7 the row becomes 5, 7, end of list, the end having been put at position
    // 2 beforehand.
    for (uint32_t i = 0; ok && i < count; i++)
        ok = set_at_dl2_tab(db->args_table, id, i, static_cast<int32_t>(concept_ids[i])) != nullptr;
    // A new predicate starts with priority 0 and active status 1. Its name is added last, so that
    // a failure in the tables leaves no name to take back.
    ok = ok && set_at_dl_tab(db->nb_args_table, id, static_cast<int32_t>(count)) != nullptr &&
         set_at_dl_tab(db->priorities_table, id, 0) != nullptr && set_at_dl_tab(db->active_table, id, 1) != nullptr &&
         d_strings_add_str(db->predicate_names, name) == 1;
    if (!ok)
        return QV_NONE;
    if (!index_name(db->predicate_ids, name, id)) {
        // As with concepts, the name must go again to keep names and numbers in step.
        remove_string_d_strings(db->predicate_names, id);
        return QV_NONE;
    }
    db->nb_predicates++;
    return id;
}

// The member pointer selects the column, so priority and status share one set of checks. A frozen
// database is refused before the column is touched, as its building tables are null by then.
static void set_predicate_value(ssem_db *db, const char *name, dl_tab *ssem_db::*column, int32_t value)
{
    if (QV_FAILED(db != nullptr && name != nullptr) || refuse_static(db))
        return;
    const uint32_t id = id_of(name, db->predicate_ids, nullptr, db->predicate_names, 0);
    if (id == QV_NONE) {
        QV_RAISE(QV_ERR_ERROR, "unrecognized predicate\n");
        return;
    }
    set_at_dl_tab(db->*column, id, value);
}

void set_predicate_priority_ssem_db(ssem_db *db, const char *name, int32_t priority)
{
    set_predicate_value(db, name, &ssem_db::priorities_table, priority);
}

// The flag is stored as given and not reduced to 0 or 1, and the getter returns that same number.
void set_predicate_active_status_ssem_db(ssem_db *db, const char *name, int32_t flag)
{
    set_predicate_value(db, name, &ssem_db::active_table, flag);
}

uint32_t get_concept_ssem_db(const char *name, const ssem_db *db)
{
    if (db == nullptr || name == nullptr)
        return QV_NONE;
    // Both tables are passed, though one of them is null in either form. is_static decides which
    // is read, so it must always agree with the pointers.
    return id_of(name, db->concept_ids, db->static_concept_ids, db->concept_names, db->is_static);
}

uint32_t get_predicate_id_ssem_db(const char *name, const ssem_db *db)
{
    if (db == nullptr || name == nullptr)
        return QV_NONE;
    return id_of(name, db->predicate_ids, db->static_predicate_ids, db->predicate_names, db->is_static);
}

// An unknown id also gives 0, the priority a new predicate starts with, so callers who need to
// tell them apart must compare the id with get_nb_predicates_ssem_db.
int32_t get_predicate_priority_ssem_db(const ssem_db *db, uint32_t id)
{
    if (db == nullptr || id >= db->nb_predicates)
        return 0;
    return column_value(db, db->static_priorities, db->priorities_table, id);
}

int32_t get_predicate_active_status_ssem_db(const ssem_db *db, uint32_t id)
{
    if (db == nullptr || id >= db->nb_predicates)
        return 0;
    return column_value(db, db->static_active, db->active_table, id);
}

// Needs no choice of form, because freezing keeps the name lists. The return value speaks of the
// id alone: 0 when it is out of range, else 1.
int get_predicate_name_ssem_db(d_string *out, uint32_t id, const ssem_db *db)
{
    if (db == nullptr || id >= db->nb_predicates)
        return 0;
    get_at_d_strings(out, db->predicate_names, id);
    return 1;
}

uint32_t get_predicate_nb_args_ssem_db(uint32_t id, const ssem_db *db)
{
    if (db == nullptr || id >= db->nb_predicates)
        return 0;
    return static_cast<uint32_t>(column_value(db, db->static_nb_args, db->nb_args_table, id));
}

// Two different answers mark the two limits: QV_NONE for an unknown predicate, QV_END_OF_LIST for
// a position past its arguments. With two arguments, positions 0 and 1 give concepts and position
// 2 the end, so a caller can walk the list without asking for its length.
uint32_t get_predicate_concept_id_ssem_db(uint32_t id, uint32_t position, const ssem_db *db)
{
    if (db == nullptr || id >= db->nb_predicates)
        return QV_NONE;
    if (position >= get_predicate_nb_args_ssem_db(id, db))
        return QV_END_OF_LIST;
    return static_cast<uint32_t>(db->is_static ? get_at_static_dl2_tab(db->static_args, id, position)
                                               : get_at_dl2_tab(db->args_table, id, position));
}

int get_concept_name_ssem_db(d_string *out, uint32_t id, const ssem_db *db)
{
    if (db == nullptr || id >= db->nb_concepts)
        return 0;
    get_at_d_strings(out, db->concept_names, id);
    return 1;
}

uint32_t get_nb_predicates_ssem_db(const ssem_db *db)
{
    return db == nullptr ? 0 : db->nb_predicates;
}

// Builds the whole frozen form beside the building form and switches only when all six parts
// exist. After a failure the database is therefore unchanged and can still be extended. Freezing a
// frozen database is a success that does nothing.
int make_static_ssem_db(ssem_db *db)
{
    if (QV_FAILED(db != nullptr))
        return 0;
    if (db->is_static)
        return 1;
    // Only rows below nb_predicates are carried over, which leaves out whatever a failed add wrote
    // at the next number.
    const uint32_t n = db->nb_predicates;
    static_hash_string *concepts = hash_string_to_static_hash_string(db->concept_ids);
    static_hash_string *predicates = hash_string_to_static_hash_string(db->predicate_ids);
    static_dl2_tab *args = dl2_tab_to_static_dl2_tab(db->args_table, n);
    int32_t *nb_args = array_of(db->nb_args_table, n);
    int32_t *priorities = array_of(db->priorities_table, n);
    int32_t *active = array_of(db->active_table, n);
    if (concepts == nullptr || predicates == nullptr || args == nullptr || nb_args == nullptr ||
        priorities == nullptr || active == nullptr) {
        rm_static_hash_string(concepts, concepts ? concepts->owner : 0);
        rm_static_hash_string(predicates, predicates ? predicates->owner : 0);
        rm_static_dl2_tab(args, args ? args->owner : 0);
        qv_free(nb_args);
        qv_free(priorities);
        qv_free(active);
        return 0;
    }
    // The record takes a use of each table, and free_static_form gives it back. On the failure
    // path above no use has been taken yet.
    concepts->count++;
    predicates->count++;
    args->count++;
    // From here nothing can fail, so the building tables may go before the new pointers are
    // stored.
    free_building_form(db);
    db->static_concept_ids = concepts;
    db->static_predicate_ids = predicates;
    db->static_args = args;
    db->static_nb_args = nb_args;
    db->static_priorities = priorities;
    db->static_active = active;
    // Queries choose their form by this flag, so it is raised once the frozen tables are in place.
    db->is_static = 1;
    return 1;
}

// For "likes(john,mary)" out becomes "likes" and the database returned holds concepts 0 and 1 and
// predicate 0 with both as arguments. The caller owns that database and releases it with
// rm_ssem_db and owner 0. Without "(" the whole description goes to out and null is returned, so
// null does not by itself mean a failure.
ssem_db *parse_predicate_to_ssem_db(d_string *out, const char *description)
{
    if (QV_FAILED(out != nullptr && description != nullptr))
        return nullptr;
    const char *open = std::strchr(description, '(');
    if (open == nullptr) {
        strcpy_d_string(out, description);
        return nullptr;
    }
    ncpy_d_string(out, description, static_cast<uint64_t>(open - description));
    const char *inside = open + 1;
    const char *close = std::strchr(inside, ')');
    // A missing ")" is tolerated: the list then runs to the end of the description. Text after the
    // first ")" is ignored.
    const std::string list(inside, close == nullptr ? std::strlen(inside) : static_cast<size_t>(close - inside));
    ssem_db *db = init_ssem_db();
    if (db == nullptr)
        return nullptr;
    d_strings *names = init_d_strings(16);
    std::vector<uint32_t> ids;
    // An empty list skips the splitter, so "f()" has no argument, whereas "f(,)" has two, both the
    // concept with the empty name.
    const uint32_t n = names == nullptr || list.empty() ? 0 : split_string_allow_empty_d_strings(names, list.c_str(), ',');
    // Repeated names share a concept: "same(a,a)" gives the numbers 0 and 0, two arguments on one
    // concept. A failed add leaves QV_NONE in the list, which is searched for below once the names
    // are released.
    for (uint32_t i = 0; i < n; i++)
        ids.push_back(add_concept_ssem_db(db, get_at_d_strings(nullptr, names, i)));
    rm_d_strings(names, 0);
    // The splitter stops short when memory runs out: a shorter list would be a wrong predicate.
    const bool whole = list.empty() || n == 1 + std::count(list.begin(), list.end(), ',');
    if (names == nullptr || !whole || std::find(ids.begin(), ids.end(), QV_NONE) != ids.end()) {
        rm_ssem_db(db, 0);
        return nullptr;
    }
    // An empty vector may hand over a null pointer, which the count of 0 makes acceptable.
    if (add_predicate_ssem_db(db, get_buff_d_string(out), static_cast<uint32_t>(ids.size()), ids.data()) == QV_NONE) {
        rm_ssem_db(db, 0);
        return nullptr;
    }
    return db;
}

// Prints for a frozen database only; on one still being built it returns silently, as
// display_predicate_ssem_db does.
void display_concept_ssem_db(FILE *stream, const ssem_db *db, uint32_t id)
{
    if (stream == nullptr || db == nullptr || !db->is_static || id >= db->nb_concepts)
        return;
    fprintf(stream, "CONCEPT %u: %s\n", id, get_at_d_strings(nullptr, db->concept_names, id));
}

void display_predicate_ssem_db(FILE *stream, const ssem_db *db, uint32_t id)
{
    if (stream == nullptr || db == nullptr || !db->is_static || id >= db->nb_predicates)
        return;
    const uint32_t n = get_predicate_nb_args_ssem_db(id, db);
    fprintf(stream, "PREDICATE %u (%s):%u args:", id, get_at_d_strings(nullptr, db->predicate_names, id), n);
    // The loop is bounded by the stored argument count, so the end-of-list mark is never used as a
    // concept number.
    for (uint32_t i = 0; i < n; i++)
        fprintf(stream, "  %s  ",
                get_at_d_strings(nullptr, db->concept_names, get_predicate_concept_id_ssem_db(id, i, db)));
    fprintf(stream, "\n");
}

// The first line appears for either form. The lines after it come from functions that pass over a
// database not yet frozen, so such a database shows its two totals and nothing more.
void display_ssem_db(FILE *stream, const ssem_db *db)
{
    if (stream == nullptr || db == nullptr)
        return;
    fprintf(stream, "SSEM_DB: %u concepts, %u predicates\n", db->nb_concepts, db->nb_predicates);
    for (uint32_t i = 0; i < db->nb_concepts; i++)
        display_concept_ssem_db(stream, db, i);
    for (uint32_t i = 0; i < db->nb_predicates; i++)
        display_predicate_ssem_db(stream, db, i);
}

// No test of the stream is needed here, nor in the two functions below: the display functions they
// call return at once on a null one.
void display_ssem_db_std(const ssem_db *db)
{
    display_ssem_db(qv_diag_stream(QV_DIAG_OUTPUT), db);
}

void display_concept_ssem_db_std(const ssem_db *db, uint32_t id)
{
    display_concept_ssem_db(qv_diag_stream(QV_DIAG_OUTPUT), db, id);
}

void display_predicate_ssem_db_std(const ssem_db *db, uint32_t id)
{
    display_predicate_ssem_db(qv_diag_stream(QV_DIAG_OUTPUT), db, id);
}
