// The field manager of a compiled rule set: numbers the document fields its rules name
// (element, attribute or path names), the default fields every unfielded term is matched
// against (all sharing one number), and the macro field "tmac" through which a rule uses
// another rule. The parser fills it while rules compile; afterwards it is read-only and
// shared. Stored inside the rule-set file in the layout the compatibility date selects.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_strings;
struct dl_tab;
struct hash_string;
struct static_d_strings;

constexpr int32_t MCAT_FIELD_MANAGER_TYPE = 39872;
constexpr int32_t MCAT_FIELD_MANAGER_VERSION = 7;       // written with no compatibility date
constexpr uint32_t MCAT_NO_FIELD = 100000000;           // macro_field when no field is "tmac"
constexpr uint32_t MCAT_FIELD_NAME_INDEX_SIZE = 1237;

struct mcat_field_manager {
    uint32_t use_count;                      // reference count, 0 at creation
    int32_t owner;                           // owner tag, 0 at creation
    uint32_t nb_fields;                      // named fields
    uint32_t *name_offsets;                  // per field slot, where its name starts in names
    uint32_t slots_room;                     // entries of name_offsets and field_flags
    uint32_t names_length;                   // bytes of names in use
    uint32_t names_room;
    char *names;                             // NUL-terminated names back to back
    hash_string *name_index;                 // field name -> field number
    int32_t *field_flags;                    // per field slot, 0 for every field added
    uint32_t has_longest_match;              // 1 once a longest-match list was loaded
    dl_tab *longest_match;                   // per field slot, 1 for longest-match mode
    uint32_t macro_field;                    // number of "tmac", MCAT_NO_FIELD when none
    uint32_t nb_default_fields;
    uint32_t default_field;                  // the number all default fields share
    d_strings *default_field_names;
    uint32_t nb_ignored_fields;
    static_d_strings *ignored_fields;        // names of fields whose text is ignored
    uint32_t anchor_individual_instances;    // 1: each instance of a repeated field anchors alone
};

// Field slots in use: the named fields, plus the one of the default fields when there are any.
uint32_t nb_slots_mcat_field_manager(const mcat_field_manager *manager);

// Empty manager; null when memory ran out.
mcat_field_manager *init_field_manager();
// Owner first: nothing unless owner matches; lowers a count of 2 or more, else frees
// everything. Null passes.
void rm_mcat_field_manager(mcat_field_manager *manager, int32_t owner);

// The name's field number, registering it when new (skipping the default fields' number);
// QV_NONE when memory ran out (nothing registered).
uint32_t in_add_field_name(mcat_field_manager *manager, const char *name);
// Registers a default field name once (scratch remembers the names seen; null scratch
// compares against the stored names) and gives the default field number; QV_NONE when
// memory ran out.
uint32_t in_add_default_field_name(mcat_field_manager *manager, const char *name, hash_string *scratch);
// The ignored-field list becomes the names split at commas, kept as written; none empties
// it. 1, or 0 when memory ran out (the list is then empty).
int add_ignore_fields_field_manager(mcat_field_manager *manager, const char *names);
// Marks each known field named by a line of the file for longest-match mode and sets
// has_longest_match; a file that cannot be opened changes nothing. 1 when read, else 0.
int load_use_longest_match_config_file_field_manager(mcat_field_manager *manager, const char *path);
void set_anchor_individual_field_instances(mcat_field_manager *manager, uint32_t flag);

// The field's name (borrowed); "" for the default fields' slot and for a number that is
// not a named field's slot.
const char *get_field_name_mcat_field_manager(uint32_t field, const mcat_field_manager *manager);
// The field number of a named field, QV_NONE when unknown.
uint32_t get_field_number_mcat_field_manager(const char *name, const mcat_field_manager *manager);

// Record (int32 little-endian values; slots = nb_fields, + 1 with default fields):
//   39872, version; v7: anchor_individual_instances
//   nb_fields; v4+: nb_default_fields
//   v5+: presence; name_offsets (slots)      presence 0, tables left out, exactly when
//   names_length; v5+: presence; names      there are default fields and no named one
//   name index (hash_string stream); v5+: presence; field_flags (slots)
//   v2+: has_longest_match; when 1, longest_match (slots)
//   v3+: macro_field; v4+: default_field, default names (d_strings record)
//   v6+: nb_ignored_fields, ignored names (static_d_strings record)
// Versions 1 and 2 are only read; they store no macro field, so theirs is MCAT_NO_FIELD.
// The record version written under compatibility date (0: current): 7 from 20070927, 6
// from 20070817, 5 from 20070215, 4 from 20061115, 3 before.
int32_t version_for_date_mcat_field_manager(int32_t date);
// Writes the record in the version of get_qv_write_time_stamp(); 1, or 0 on a write error
// or when memory ran out. In version 3, which knows no default fields, their slot is written
// as a named field "all".
int write_mcat_field_manager(FILE *file, const mcat_field_manager *manager);
int write_version_mcat_field_manager(FILE *file, const mcat_field_manager *manager, int32_t version);
// Reads a record of versions 1 to 7: a new manager, or null after "Incorrect file type
// (%u)\n", "Unknown version (%u)\n", the truncation error of binio.h or "Corrupt field manager
// record\n" (code 0), or when memory ran out. Every count is
// checked against the bytes left before anything is allocated.
mcat_field_manager *read_mcat_field_manager(FILE *file);
// What a read manager's tables promise each other (offsets inside names, the default and
// macro numbers among the slots, the index naming named slots only), for every loader.
bool sound_mcat_field_manager(const mcat_field_manager *manager);
