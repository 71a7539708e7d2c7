// The categoriser's thesaurus: phrases (synonyms, other names) mapped to the sets of
// categories they stand for, built from a text file or read from its record, which a
// categoriser file nests. Looking a text up is the categoriser's business, not this one's.
#pragma once

#include <cstdint>
#include <cstdio>

struct case_semantic;
struct fpat;
struct mcatobj;
struct plmr;
struct static_dl2_tab;
struct static_hash_string;
struct tokenizer_o;

constexpr int32_t MCATOBJ_THSRS_TYPE = 6723653;     // record type code and file type
constexpr int32_t MCATOBJ_THSRS_VERSION = 1;

struct mcatobj_thsrs {
    uint32_t count;                  // reference count, 0 at creation
    int32_t owner;                   // owner tag, 0 at creation
    fpat *phrase_matcher;            // every phrase; its info minus one is the phrase's row below
    static_dl2_tab *category_sets;   // per distinct set of categories, its category indexes
    plmr *image_pool;                // over an image: the region its relocation made, or null
};

// Life cycle.
mcatobj_thsrs *init_mcatobj_thsrs();   // empty (no matcher, no table); null when memory ran out
// Owner first: nothing unless owner matches; lowers a count of 2 or more, else releases the
// matcher and the table with the same tag and frees the record. Null and a record over an
// image (owner -1, see rm_offset_mcatobj_thsrs) pass.
void rm_mcatobj_thsrs(mcatobj_thsrs *thesaurus, int32_t owner);

// Records: int32 6723653, int32 1, the phrase matcher's record, the table's record.
// 1, or 0 on a write error or, for a thesaurus without matcher or table, after
// "Incomplete thesaurus cannot be written\n" (code 0).
int write_mcatobj_thsrs(FILE *file, const mcatobj_thsrs *thesaurus);
// A new thesaurus whose matcher and table hold one use each; null without a message for
// another type or version, null after a member reader's error.
mcatobj_thsrs *read_mcatobj_thsrs(FILE *file);
// Files of their own: header (1, 6723653) then the record. load_ gives null without a
// message when the file cannot be opened or names another type; save_ gives 1 or 0.
mcatobj_thsrs *load_mcatobj_thsrs(const char *path);
int save_mcatobj_thsrs(const char *path, const mcatobj_thsrs *thesaurus);

// Builds. category_names maps a category name to its index (the categoriser's name index).
// From lines "name:phrase,phrase,..." ("__QV_COLON__" in a name for ':'); the working files
// path.th2, .th3 and .th4 stay beside the input. A new thesaurus, or null when no line names
// a known category, the matcher cannot be built, or after "Unable to open %s." (code 0).
mcatobj_thsrs *build_thesaurus_mcatobj(const char *path, const static_hash_string *category_names,
                                       tokenizer_o *tokenizer, case_semantic *semantic);
// Fills custom_expansion_flags and custom_expansions of obj from lines "name:expansion".
// The new fields replace the old. A file that cannot be opened leaves obj unchanged; one
// without a non-empty line leaves both fields empty. 1, or 0 when memory ran out (obj
// unchanged then).
int build_custom_expansion_mcatobj(mcatobj *obj, const char *path, const static_hash_string *category_names);
