// Several language packages in one collection, found by language number or by a free key
// name, loaded from a "language:path" list file or a key configuration file. The collection
// owns its packages; it is read-only once loaded and may be shared between threads. A loader
// gives the whole collection or nothing: one line that fails releases what was built.
#pragma once

#include <cstdint>

struct dl_tab;
struct dp_tab;
struct hash_string;
struct language_pkg;

constexpr uint32_t MULTI_LANGUAGE_PKG_TABLE_SIZE = 100;   // initial size of the two tables
constexpr uint32_t MULTI_LANGUAGE_PKG_KEY_BUCKETS = 251;
constexpr int32_t MULTI_LANGUAGE_PKG_NO_LANGUAGE = -1;     // language slot of a keyed package
// Tag prefixes of a keyed package whose line names none.
constexpr const char MULTI_LANGUAGE_PKG_DEFAULT_TAGS[] = "Nouns,Verbs,Adjectives";

struct multi_language_pkg {
    int32_t ref_count;       // use count; 0 after creation
    int32_t owner;           // owner tag
    uint32_t nb_packages;    // packages
    dl_tab *languages;       // language number of each index; MULTI_LANGUAGE_PKG_NO_LANGUAGE when keyed
    dp_tab *packages;        // the language_pkg of each index, owned
    int32_t keyed;           // 1 once a package was added under a key
    hash_string *keys;       // key -> index; null until the first keyed addition
};

// ---------------------------------------------------------------- life cycle
multi_language_pkg *init_multi_language_pkg();   // empty; null without memory
// Nothing unless owner matches; below a count of 2 releases every package (rm_language_pkg
// with owner) and the record, else the count drops.
void rm_multi_language_pkg(multi_language_pkg *collection, int32_t owner);

// ---------------------------------------------------------------- access
// The first package added for the language (borrowed), or null; keyed packages have none.
language_pkg *get_tlp_multi_language_pkg(const multi_language_pkg *collection, uint32_t language);
// The package added under key (borrowed); null without keyed packages or for an absent key.
language_pkg *get_tlp_from_name_multi_language_pkg(const multi_language_pkg *collection, const char *key);
// Appends package for the language; the collection takes over the caller's use. 1, or 0
// without memory (the package stays the caller's).
int add_language_data_multi_language_pkg(multi_language_pkg *collection, uint32_t language, language_pkg *package);
// Appends package under key (a later addition under the same key wins); the collection
// takes over the caller's use. 1, or 0 without memory (the package stays the caller's).
int add_key_data_multi_language_pkg(multi_language_pkg *collection, const char *key, language_pkg *package);
void skip_spaces_multi_language_pkg(const char **text);   // past tabs and blanks

// ---------------------------------------------------------------- loading
// From "language:path" lines ("#" lines and lines without ':' skipped; bare paths are
// relative to the list's directory). Null after "Unable to open %s." (code 0), or when a
// line's language is unknown or its package does not load.
multi_language_pkg *load_txt_multi_language_pkg(const char *path);
// From "key: item item ..." lines (items: a package path, USER=<equivalents file>,
// TAGS=<prefix:prefix>; the last of each kind wins). Null after "Unable to open %s." (code 0)
// or the error of a package that does not load or a user file that does not open.
multi_language_pkg *load_config_multi_language_pkg(const char *path);
