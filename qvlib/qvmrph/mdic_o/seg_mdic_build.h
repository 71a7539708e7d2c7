// seg_mdic_build: the steps every per-language dictionary builder shares: the string pool
// with its index, the sort and grouping of a word list into a numbered word file and an info
// file, and the parsing of info lines into entries. The segmenting builders and the Thai
// and chained Korean builders stand on them. Temporary files live only in the caller's
// private working directory (qv_tempdir_in) and are named from a serial number.
#pragma once

#include <cstdint>

struct d_string;
struct seg_mdic_pool_index;

// Texts raised (code 0) by the steps; a build goes on when the handler returns.
constexpr const char *SEG_MDIC_NO_COMMA = "err:039854035";
constexpr const char *SEG_MDIC_EMPTY_TAG = "empty tag";
constexpr const char *SEG_MDIC_EMPTY_ROOT = "empty root";

// Room the pool of a new build starts with.
constexpr uint64_t SEG_MDIC_POOL_ROOM = 10000000;

// ---------------------------------------------------------------- pool
// NUL-terminated strings referenced by 32-bit offsets; interned strings are stored once.
struct seg_mdic_pool {
    d_string *text;        // the bytes; handed to the record at the end of a build
    uint32_t text_len;     // bytes in use
    seg_mdic_pool_index *index;  // string -> offset of the interned strings
    int32_t empty_at;      // offset of the interned empty string, -1 before it is met
};

// An empty pool with room bytes; 1, or 0 without memory (the pool then holds nothing).
int init_seg_mdic_pool(seg_mdic_pool *pool, uint64_t room);
// The offset of length bytes (and a NUL) in the pool, added when new; -1 after the error
// (no memory, or the pool would pass 2 GiB).
int32_t intern_seg_mdic_pool(seg_mdic_pool *pool, const char *bytes, uint32_t length);
// The same without the index: the bytes are always appended.
int32_t append_seg_mdic_pool(seg_mdic_pool *pool, const char *bytes, uint32_t length);
// Gives the text to the caller, trimmed to text_len + 1 bytes of room, and frees the index;
// the pool is left empty. Null without memory (the pool then keeps its text).
d_string *take_text_seg_mdic_pool(seg_mdic_pool *pool);
// Frees what the pool still holds.
void free_seg_mdic_pool(seg_mdic_pool *pool);

// ---------------------------------------------------------------- entries
// Numbered entries under construction: per entry a list of offsets (stems, roots or affix
// strings), for stem entries a parallel list of tag offsets, and the count.
struct seg_mdic_entries {
    int32_t **first;      // per entry: stems, roots or replacement strings; null when empty
    int32_t **second;     // per entry: tags (stem entries only); null when empty
    uint32_t *counts;     // per entry: the number of offsets
    uint32_t nb;          // entries
    uint32_t capacity;    // room of the three arrays
};

// One stem entry from an info line of length bytes: items cut at ','; in an item the text
// before the first ':' is the stem (empty without ':') and the rest the tag. An item with an
// empty tag raises SEG_MDIC_EMPTY_TAG and is left out; with check_root, ':' after an empty
// stem raises SEG_MDIC_EMPTY_ROOT and the item keeps the empty stem. Strings are interned
// when intern is non-zero, else appended. 1, or 0 without memory.
int add_stem_entry_seg_mdic(seg_mdic_entries *entries, seg_mdic_pool *pool, const char *line, uint64_t length,
                            int check_root, int intern);
// One affix entry: the line cut at every ','; empty pieces count, an empty line gives no
// string. 1, or 0 without memory.
int add_affix_entry_seg_mdic(seg_mdic_entries *entries, seg_mdic_pool *pool, const char *line, uint64_t length,
                             int intern);
// nb_lines entries from the lines of the info file at path (stem entries when stems is
// non-zero, else affix entries); lines the file lacks are empty. 1, or 0 after the error.
int read_entries_seg_mdic(seg_mdic_entries *entries, seg_mdic_pool *pool, const char *path, uint32_t nb_lines,
                          int stems, int check_root);
// Frees the lists and the arrays; the record is left empty.
void free_seg_mdic_entries(seg_mdic_entries *entries);

// ---------------------------------------------------------------- sort and group
// Sorts list (byte order, identical lines once) into <work_dir>/tmp.<serial>.sort and groups
// it: per distinct word (text before the first ','), "word,N\n" into the word file and, on
// line N of the info file, the texts after the first ',' of its lines joined by ','. Lines are
// read with the UTF-8 reader (leading byte-order mark dropped) when utf8_reader is non-zero;
// the list's own mark is then dropped before the sort (from a copy, "tmp.<serial>.list").
// Empty lines are skipped, and lines beginning with ',' too unless keep_comma_lines is
// non-zero (they then give the empty word); a line without ',' raises SEG_MDIC_NO_COMMA and
// is skipped. Every info line, the last included, ends with "\n", so an empty last line is
// kept. The files are created exclusively in work_dir ("tmp.<serial>.word", ".info"); their
// names go into word_path and info_path, the number of words into nb_words when given.
// 1, or 0 after the error ("%s: cannot open file\n" for a list that cannot be read).
int sort_group_mdic_o(const char *list, const char *work_dir, uint32_t serial, int utf8_reader,
                      int keep_comma_lines, d_string *word_path, d_string *info_path, uint32_t *nb_words = nullptr);
