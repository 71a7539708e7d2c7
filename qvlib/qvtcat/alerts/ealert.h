// The e-mail alert set: registered users with their addresses and profiles, their alert
// rules, and the categoriser whose categories are those rules (a category's string id is
// its rule number). A set may carry a pending delta set, which holds only the users and
// rules a batch of changes touched and overrides the set for them. Stored as a record of
// type 233983, alone after a file header in ".eal" files. Loaded sets are read-only and may
// be shared between threads.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct dl_tab;
struct hash_long;
struct hash_string;
struct mcatobj;

constexpr int32_t EALERT_TYPE = 233983;          // record type code and file type
constexpr int32_t EALERT_VERSION = 1;
constexpr int32_t EALERT_CATEGORISER_TAG = 34389;   // a categoriser record follows
constexpr int32_t EALERT_ABSENT = 100000000;        // no pending set, no categoriser
constexpr int32_t EALERT_END_OF_RULES = 100000001;  // closes each user's list in user_rules

// Texts by record: record i's NUL-terminated text starts at offsets[i] in bytes. The
// length of bytes is the stored buffer length.
struct ealert_texts {
    dl_tab *offsets;   // uint32 offsets, one per record
    d_string *bytes;   // NUL-terminated texts one after another
    uint32_t count;    // records in use
};

struct ealert {
    uint32_t count;   // reference count
    int32_t owner;    // owner tag
    int32_t state;    // 1 to 5, set by the transaction build
    ealert *pending;  // delta set overriding this one for what it holds, or null; counted reference
    uint32_t nb_users;
    hash_string *user_index;    // user string id -> user number
    d_string *user_reserved;    // one byte per user number, kept as read
    uint32_t nb_rules;
    dl_tab *rule_user;          // rule number -> owning user number
    hash_string *rule_index;    // rule key ("%d_" user number, rule name) -> rule number
    d_string *rule_reserved_a;  // one byte per rule number, kept as read
    d_string *rule_reserved_b;
    uint32_t nb_user_records;   // records of the four user tables (nb_users in a full set)
    ealert_texts user_ids;
    ealert_texts user_emails;
    ealert_texts user_passwords;   // salted hashes only
    ealert_texts user_infos;
    dl_tab *user_rule_start;    // per user record: start of its list in user_rules
    uint32_t nb_user_rule_cells;
    dl_tab *user_rules;         // per user: its rule numbers, then EALERT_END_OF_RULES
    uint32_t nb_rule_records;   // records of the two rule tables (nb_rules in a full set)
    ealert_texts rule_names;    // the subject of the rule's e-mails
    ealert_texts rule_data;     // "<digit pairs>\"<delivery time>\"<rule text>"
    int32_t is_delta;           // 1 in a delta set
    int32_t reserved;           // kept as read
    hash_long *delta_user_map;  // delta set: user number -> user record
    uint32_t nb_delta_users;
    dl_tab *delta_users;        // delta set: user numbers in record order
    hash_long *delta_rule_map;  // delta set: rule number -> rule record
    uint32_t nb_delta_rules;
    dl_tab *delta_rules;        // delta set: rule numbers in record order
    mcatobj *categoriser;       // categories named by rule numbers, or null; counted reference
};

// Life cycle. Null only when memory ran out (reported).
ealert *init_ealert();
// Owner tag and count first: at the last reference releases every table, the categoriser
// and the pending set (one reference each, same owner tag), then the record. Null passes.
void rm_ealert(ealert *set, int32_t owner);

// Texts. Appends text as the next record of texts; the new record's index, or -1 when
// memory ran out.
int32_t add_text_ealert(ealert_texts *texts, const char *text);
// Record i's text (borrowed until the table changes), or null for an index it lacks.
const char *get_text_ealert(const ealert_texts *texts, uint32_t record);
uint32_t nb_texts_ealert(const ealert_texts *texts);
// Empties the table, keeping its memory.
void clear_texts_ealert(ealert_texts *texts);

// Stored form.
// The record: 1, or 0 when the stream refused a write or a sub-record could not be written.
int write_ealert(FILE *file, const ealert *set);
// One record with every sub-object owned by the new set; null after "Incorrect file type" or
// "Unknown version" (code 0), or after a report of a truncated or inconsistent record (counts,
// offsets and lengths are checked against the data before anything is allocated or trusted).
ealert *read_ealert(FILE *file);
// The file at path: header (1, 233983), then the record. Null without a message when the
// file cannot be opened or has another type; else as read_ealert.
ealert *load_ealert(const char *path);
// Creates path owner-only (0600: the set holds password hashes), replacing an old file, and
// writes the header and the record; 1, or 0 when it cannot be made or written (the partial
// file is removed).
int save_ealert(const char *path, const ealert *set);

// Display: the users with their rules, then the rules with their owners. Passwords are never
// shown.
void display_ealert(FILE *console, const ealert *set);
void display_ealert_std(const ealert *set, FILE *console);

// Lookups, from a given delta set when it holds the number, else from the set's pending set
// when that holds it, else from the set itself (a full set: below nb_users / nb_rules and its
// record counts; a delta set: through its own maps). Each out string (null: not wanted) gets
// a copy of its text. 1 when found, 0 otherwise (outs unchanged).
int get_user_data_ealert(d_string *string_id, d_string *email, d_string *password, d_string *info, uint32_t user,
                         const ealert *set, const ealert *delta);
int get_user_rule_data_ealert(d_string *rule_name, d_string *rule_data, uint32_t rule, const ealert *set,
                              const ealert *delta);
// The user's rule numbers into list from index 0; their number. Read from the pending set's
// list when its delta_user_map holds the user, else from the set's own list, cell by cell up
// to EALERT_END_OF_RULES. 0 for a user the set does not know.
uint32_t get_rules_for_user_ealert(dl_tab *list, uint32_t user, const ealert *set);

// hsort callback over pairs of int32: by the first value, then the second, ascending.
int compar_ealert_build(const void *a, const void *b);
