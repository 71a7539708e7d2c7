// multi_thesaurus: several thesauri in one table, handed out by language number or by name.
// It is loaded from a language list ("language:thesaurus,user words" lines) or a named
// configuration ("name: thesaurus, USER=user words" lines). Look-ups write nothing, so one
// loaded table serves every thread; loading and adding entries are for one thread only.
#pragma once

#include <cstddef>
#include <cstdint>

struct d_string;
struct dl_tab;
struct dp_tab;
struct hash_string;
struct thesaurus;

constexpr uint32_t MULTI_THESAURUS_ROOM = 100;         // entries both tables start with room for
constexpr uint32_t MULTI_THESAURUS_NAME_BUCKETS = 109; // asked for when the first name is added
constexpr char MULTI_THESAURUS_USER_ITEM[] = "USER=";  // names the user word file of a named line

struct multi_thesaurus {
    int32_t count;          // use count; rm_multi_thesaurus frees at 1 or below
    int32_t owner;          // thread id of the holder; 0 from init
    uint32_t nb_entries;    // entries in both tables
    dl_tab *languages;      // language number of each entry; 0 for entries added by name
    dp_tab *thesauri;       // one per entry in load order; the table owns one use of each
    uint32_t named;         // 1 once an entry has been added by name
    hash_string *names;     // name -> entry index; null until the first named entry
};
static_assert(offsetof(multi_thesaurus, nb_entries) == 8 && offsetof(multi_thesaurus, languages) == 16);
static_assert(offsetof(multi_thesaurus, thesauri) == 24 && offsetof(multi_thesaurus, named) == 32);
static_assert(offsetof(multi_thesaurus, names) == 40 && sizeof(multi_thesaurus) == 48);

// ---------------------------------------------------------------- life cycle
// An empty table (count 0, owner 0, room for 100 entries); null when memory ran out.
multi_thesaurus *init_multi_thesaurus();
// Nothing unless owner is the table's; above a use count of 1 lowers it; otherwise gives back
// the table's use of every thesaurus (rm_thesaurus) and frees the table. Null passes through.
void rm_multi_thesaurus(multi_thesaurus *mt, int32_t owner);

// ---------------------------------------------------------------- loading
// A table from a language list: one "language:thesaurus file,user word file" line per
// entry ("#" lines skipped; CR and LF cut). Lines without ":", with a language the language
// table lacks, or naming no file are skipped. Null after "Unable to open %s." for the list,
// or when an entry's thesaurus fails to load (its errors raised; the table is freed).
multi_thesaurus *load_txt_multi_thesaurus(const char *path);
// A table from a named configuration: "name: item, item" lines, an item "USER=file" naming
// the user word file and any other the thesaurus file (the last of each kind counts);
// relative names are read from the configuration's directory. Lines without ":", without
// a name or naming no file are skipped. Null after "Unable to open %s.", or when an entry
// fails to load (its errors raised; the table is freed).
multi_thesaurus *load_config_multi_thesaurus(const char *path);

// ---------------------------------------------------------------- look-ups
// Borrowed results, valid while the table lives. They read the table only.
// The thesaurus of the first entry with that language number; null when none has it (or
// for language 0, the unknown language, which no listed entry carries).
thesaurus *get_thsrs_multi_thesaurus(const multi_thesaurus *mt, uint32_t language);
// The thesaurus registered under name; null when absent or when no entry was added by name.
thesaurus *get_thsrs_from_name_multi_thesaurus(const multi_thesaurus *mt, const char *name);

// ---------------------------------------------------------------- entries
// Appends th as the entry of name (the table takes over the caller's use of th); a name
// given again then answers with the new entry. 1, or 0 when memory ran out or an argument
// is null (th then stays the caller's).
int add_key_data_multi_thesaurus(multi_thesaurus *mt, const char *name, thesaurus *th);

// ---------------------------------------------------------------- line parsing
// One language-list line: the language up to the first ":", the thesaurus file up to ","
// and the user word file up to the next "," (either empty when absent). A bare file name
// (neither "/" nor "\") is placed in the directory of config_path (see the .cpp). 1; 0 when
// the line has no ":" (language then holds the whole line); -1 when a string could not grow.
int get_language_and_files_multi_ling(d_string *language, d_string *thesaurus_file, d_string *user_file,
                                      const char *line, const char *config_path);
// The first byte at or after cursor that is neither a space nor a tab.
const char *skip_spaces_multi_thesaurus(const char *cursor);
