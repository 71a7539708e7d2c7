// ssem_db: the semantic database of the fact engine. It names the concepts and the
// predicates (a name, ordered argument concepts, a priority choosing between overlapping
// facts, an active flag), each numbered from 0 in the order added. Built from a text file,
// from a one-line predicate description or by callers, then frozen into a compact read-only
// ("static") form that is written, read and shared between threads.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct d_strings;
struct dl_tab;
struct dl2_tab;
struct hash_string;
struct static_dl2_tab;
struct static_hash_string;

constexpr int32_t SSEM_DB_TYPE = 49382783;   // record type code and file type
constexpr int32_t SSEM_DB_VERSION = 3;       // newest layout; 2 and 1 are still read

// Either the building form (the last six fields) or the read-only form (the static_ fields)
// is present.
struct ssem_db {
    uint32_t count;                          // use count
    int32_t owner;                           // owner tag
    uint32_t is_static;                      // 1 once frozen (always after reading)
    uint32_t nb_concepts;
    static_hash_string *static_concept_ids;  // concept name to id, read-only form
    d_strings *concept_names;                // by id
    hash_string *concept_ids;                // concept name to id while building
    uint32_t nb_predicates;
    static_hash_string *static_predicate_ids;
    d_strings *predicate_names;              // by id
    int32_t *static_nb_args;                 // nb_predicates argument counts
    static_dl2_tab *static_args;             // argument concept ids per predicate
    int32_t *static_priorities;              // nb_predicates priorities
    int32_t *static_active;                  // nb_predicates active flags
    hash_string *predicate_ids;              // while building
    dl_tab *nb_args_table;
    dl2_tab *args_table;                     // per predicate its concept ids, then QV_END_OF_LIST
    dl_tab *priorities_table;
    dl_tab *active_table;                    // 1 when a predicate is added
};

// Life cycle. Null when memory ran out.
ssem_db *init_ssem_db();   // empty, building form
// Nothing unless owner matches; lowers a use count of 2 or more, else frees whichever form
// is present. Null passes.
void rm_ssem_db(ssem_db *db, int32_t owner);

// Building (building form only; a static database raises and changes nothing).
// The concept's id, added when new; QV_NONE when it could not be added.
uint32_t add_concept_ssem_db(ssem_db *db, const char *name);
// Adds a predicate with count argument concepts and active flag 1; its id. An existing name
// raises "Relation %s already exists." and gives the existing id, whose arguments stay. A
// concept id the database lacks raises and adds nothing (QV_NONE).
uint32_t add_predicate_ssem_db(ssem_db *db, const char *name, uint32_t count, const uint32_t *concept_ids);
// Set by name; an unknown name raises "unrecognized predicate\n" and sets nothing.
void set_predicate_priority_ssem_db(ssem_db *db, const char *name, int32_t priority);
void set_predicate_active_status_ssem_db(ssem_db *db, const char *name, int32_t flag);

// Queries, on either form. Ids out of range answer as noted.
uint32_t get_concept_ssem_db(const char *name, const ssem_db *db);        // QV_NONE when absent
uint32_t get_predicate_id_ssem_db(const char *name, const ssem_db *db);   // QV_NONE when absent
int32_t get_predicate_priority_ssem_db(const ssem_db *db, uint32_t id);       // 0 out of range
int32_t get_predicate_active_status_ssem_db(const ssem_db *db, uint32_t id);  // 0 out of range
int get_predicate_name_ssem_db(d_string *out, uint32_t id, const ssem_db *db);   // 1 and the name, or 0
uint32_t get_predicate_nb_args_ssem_db(uint32_t id, const ssem_db *db);          // 0 out of range
// The concept id at that argument position; QV_END_OF_LIST at and past the argument count,
// QV_NONE for a predicate out of range.
uint32_t get_predicate_concept_id_ssem_db(uint32_t id, uint32_t position, const ssem_db *db);
int get_concept_name_ssem_db(d_string *out, uint32_t id, const ssem_db *db);     // 1 and the name, or 0
uint32_t get_nb_predicates_ssem_db(const ssem_db *db);

// Freezes the database (nothing when static already); 1, or 0 when memory ran out (the
// building form then stays).
int make_static_ssem_db(ssem_db *db);

// Text form, one entry per line, each key's rest taken as written:
//   "CONCEPT:" name
//   "RELPRIORITY:" number        priority of the following "RELTYPE:" lines (0 before any)
//   "RELTYPE:" name (":" concept)...   concepts added before; none listed adds nothing
// Null after "Unable to open %s.", "Unexisting concept: %s." or a "RELTYPE:" line without
// a ":" after its name.
ssem_db *build_ssem_db(const char *path);
// "name(concept,concept,...)": the name into out and a new database of those concepts (each
// once) and the predicate; without "(" the whole text is the name and no database is made.
ssem_db *parse_predicate_to_ssem_db(d_string *out, const char *description);

// Stored form (int32 little-endian): 49382783, version, nb_concepts, concept ids
// (static_hash_string stream), concept names (d_strings), nb_predicates, predicate ids,
// predicate names, the argument counts, the argument concept ids (static_dl2_tab), then in
// version 2 and 3 the priorities and in version 3 the active flags.
// The version written for a compatibility date (0: the newest).
int32_t get_write_version_ssem_db(int32_t date);
// Freezes the database, then writes it in the version of the process-wide compatibility
// date; 1, or 0 on a write error.
int write_ssem_db(FILE *file, ssem_db *db);
int write_version_ssem_db(FILE *file, ssem_db *db, int32_t version);   // 0 also for another version
// The file header (version 1, type 49382783), then the record; 1 when the file closed
// without error.
int save_ssem_db(const char *path, ssem_db *db);
// A static database of version 1, 2 or 3, or null after "Incorrect type", "Unknown
// version", a truncated or corrupt record.
ssem_db *read_ssem_db(FILE *file);
// Null, without a message, when the file does not open or holds another type.
ssem_db *load_ssem_db(const char *path);

// Printing of a static database; concept and predicate lines only for an id in range.
void display_ssem_db(FILE *stream, const ssem_db *db);
void display_concept_ssem_db(FILE *stream, const ssem_db *db, uint32_t id);
void display_predicate_ssem_db(FILE *stream, const ssem_db *db, uint32_t id);
// The same, to the diagnostics sink's output stream.
void display_ssem_db_std(const ssem_db *db);
void display_concept_ssem_db_std(const ssem_db *db, uint32_t id);
void display_predicate_ssem_db_std(const ssem_db *db, uint32_t id);
