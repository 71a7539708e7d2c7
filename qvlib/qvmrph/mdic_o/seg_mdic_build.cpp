// seg_mdic_build: the shared steps of the per-language builders: the string pool, info
// lines into entries, and the sort and grouping of a word list into a word file and an
// info file in the builder's private working directory.
#include "qvmrph/mdic_o/seg_mdic_build.h"

#include <cstring>

#include "qvfs/algo/fso_minimise.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/prune.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvltk/treg.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic_o/mdic_o.h"
#include "qvmrph/mdic_o/seg_mdic.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/file_cookies.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/sys_calls.h"
#include "qvstd/temp_files.h"
#include "zade/hash_string.h"
#include "zade/tsort.h"

namespace {

// Buckets of the pool's index at first; it is rehashed as it fills, so a small list stays
// small and a list of millions keeps short chains.
constexpr uint32_t POOL_INDEX_BUCKETS = 65536;
// Offsets are int32: the pool stays below 2 GiB.
constexpr uint64_t POOL_LIMIT = 0x7fffffffu;
// Bytes of line text t_sort holds per in-memory chunk.
constexpr uint64_t SORT_CHUNK_BYTES = 1000000;

const char kPoolFull[] = "The string pool of the dictionary is full.";
const char kCannotOpen[] = "%s: cannot open file\n";

// Index id -> pool offset; ids are given in order of first addition.
struct pool_ids {
    int32_t *offsets = nullptr;
    uint32_t nb = 0;
    // Slots allocated in offsets; only those below nb hold an offset.
    uint32_t capacity = 0;
};

}  // namespace

// The pool's index: interned strings by id, and each id's offset.
struct seg_mdic_pool_index {
    hash_string *table;
    pool_ids ids;
    d_string *key;   // scratch: the key with its NUL
};

static seg_mdic_pool_index *index_of(seg_mdic_pool *pool)
{
    return pool->index;
}

// Sets up the text with the given room and an empty index. The handles are stored in the pool
// before they are tested, so one call of free_seg_mdic_pool releases whichever of them were made
// and leaves the pool with null pointers.
int init_seg_mdic_pool(seg_mdic_pool *pool, uint64_t room)
{
    if (QV_FAILED(pool != nullptr))
        return 0;
    pool->text = init_d_string(room);
    pool->text_len = 0;
    // -1 says that no empty string has been stored yet; 0 would not do, as it is a valid offset.
    pool->empty_at = -1;
    auto *index = static_cast<seg_mdic_pool_index *>(qv_alloc0(sizeof(seg_mdic_pool_index)));
    pool->index = index;
    if (index != nullptr) {
        index->table = init_hash_string(POOL_INDEX_BUCKETS, 0);
        index->key = init_d_string(256);
    }
    if (pool->text == nullptr || index == nullptr || index->table == nullptr || index->key == nullptr) {
        free_seg_mdic_pool(pool);
        return 0;
    }
    return 1;
}

// Drops the index and keeps the text, which take_text_seg_mdic_pool needs while it hands the
// strings over. The pointer is cleared, so a second call finds nothing to do.
static void free_index(seg_mdic_pool *pool)
{
    seg_mdic_pool_index *index = index_of(pool);
    if (index == nullptr)
        return;
    free_hash_string(index->table);
    free_d_string(index->key);
    qv_free(index->ids.offsets);
    qv_free(index);
    pool->index = nullptr;
}

void free_seg_mdic_pool(seg_mdic_pool *pool)
{
    if (pool == nullptr)
        return;
    free_index(pool);
    free_d_string(pool->text);
    pool->text = nullptr;
    pool->text_len = 0;
    pool->empty_at = -1;
}

// Copies the bytes and a closing NUL to the end of the pool and returns the offset where they
// start, or -1. In an empty pool "ab" and then "c" get the offsets 0 and 3, and text_len becomes
// 5. Nothing is shared here: equal strings appended twice take two places.
int32_t append_seg_mdic_pool(seg_mdic_pool *pool, const char *bytes, uint32_t length)
{
    if (QV_FAILED(pool != nullptr && pool->text != nullptr))
        return -1;
    // The sum is formed in 64 bits, so it cannot wrap before it is compared with the limit.
    const uint64_t needed = uint64_t{pool->text_len} + length + 1;
    if (needed > POOL_LIMIT) {
        QV_RAISE(QV_ERR_ERROR, "%s", kPoolFull);
        return -1;
    }
    d_string *text = pool->text;
    // Asking for twice the need keeps reallocations rare over a long list. The buffer may move
    // when it grows, so entries keep offsets and not pointers.
    if (needed > text->capacity && d_string_adjust_size(text, 2 * needed) == 0)
        return -1;
    const uint32_t at = pool->text_len;
    if (length > 0)
        std::memcpy(text->buff + at, bytes, length);
    text->buff[at + length] = '\0';
    pool->text_len = static_cast<uint32_t>(needed);
    text->length = pool->text_len;
    return static_cast<int32_t>(at);
}

// Returns the offset of a pool string equal to bytes, appending it only at first sight. The hash
// table turns the string into an id and the id indexes the offset array: with three strings stored
// under ids 0 to 2, a known string gets an id below 3 and its old offset, while a new one gets 3
// and is appended. Returns -1 on failure, and a key added by the failed call is taken out again.
int32_t intern_seg_mdic_pool(seg_mdic_pool *pool, const char *bytes, uint32_t length)
{
    if (QV_FAILED(pool != nullptr && pool->index != nullptr))
        return -1;
    // Pool strings end at their first NUL: a key is what a reader of the pool sees.
    length = static_cast<uint32_t>(strnlen(bytes, length));
    // The empty string bypasses the table, its single offset being kept in empty_at. If the append
    // fails, empty_at stays -1 and the next call tries again.
    if (length == 0) {
        if (pool->empty_at < 0)
            pool->empty_at = append_seg_mdic_pool(pool, "", 0);
        return pool->empty_at;
    }
    seg_mdic_pool_index *index = index_of(pool);
    if (ncpy_d_string(index->key, bytes, length) == 0)
        return -1;
    const uint32_t id = add_if_absent_hash_string_id(index->key->buff, index->table);
    if (id == HASH_STRING_ADD_FAILED || id == QV_NONE)
        return -1;
    pool_ids &ids = index->ids;
    if (id < ids.nb)
        return ids.offsets[id];
    if (ids.nb == ids.capacity) {
        const uint32_t capacity = ids.capacity == 0 ? 1024 : 2 * ids.capacity;
        auto *grown = static_cast<int32_t *>(qv_realloc(ids.offsets, uint64_t{capacity} * sizeof(int32_t)));
        // The key is already in the table at this point. Left there without an offset, it would
        // make a later lookup return an id with nothing behind it, so both failure paths below
        // remove it.
        if (grown == nullptr) {
            rm_key_hash_string(index->table, index->key->buff);
            return -1;
        }
        ids.offsets = grown;
        ids.capacity = capacity;
    }
    const int32_t at = append_seg_mdic_pool(pool, bytes, length);
    if (at < 0) {
        rm_key_hash_string(index->table, index->key->buff);
        return -1;
    }
    ids.offsets[ids.nb++] = at;
    // Rehashing starts above two keys per bucket: with 65536 buckets, the 131073rd key takes the
    // table to 262144.
    hash_string *table = index->table;
    if (table->nb_keys > 2 * table->nb_buckets)
        rehash_text_keys_hash_string(table, 4 * table->nb_buckets);   // on failure the chains only grow longer
    return at;
}

// Hands the strings over in a new buffer of text_len bytes and empties the pool. Offsets given out
// earlier stay valid, since the bytes are copied from the start in the same order. When the copy
// cannot be made, null is returned and the pool keeps its contents.
d_string *take_text_seg_mdic_pool(seg_mdic_pool *pool)
{
    if (QV_FAILED(pool != nullptr && pool->text != nullptr))
        return nullptr;
    // A build starts with a large pool; the record keeps only what it uses.
    d_string *text = init_d_string(pool->text_len);
    if (text == nullptr)
        return nullptr;
    if (pool->text_len > 0)
        std::memcpy(text->buff, pool->text->buff, pool->text_len);
    text->length = pool->text_len;
    free_index(pool);
    free_d_string(pool->text);
    pool->text = nullptr;
    pool->text_len = 0;
    pool->empty_at = -1;
    return text;
}

// ---------------------------------------------------------------------------------------
// Entries.

static int grow_entries(seg_mdic_entries *entries)
{
    // Makes sure that slot nb exists in all three arrays; push_entry writes there without a check
    // of its own.
    if (entries->nb < entries->capacity)
        return 1;
    // The capacity goes 64, 128, 256 and so on. Each grown array is stored at once because the old
    // block is gone after the realloc, but capacity rises only when all three have grown. A
    // failure midway leaves some arrays larger than capacity says, and the next call simply grows
    // them again.
    const uint32_t capacity = entries->capacity == 0 ? 64 : 2 * entries->capacity;
    auto *first = static_cast<int32_t **>(qv_realloc(entries->first, uint64_t{capacity} * sizeof(int32_t *)));
    if (first == nullptr)
        return 0;
    entries->first = first;
    auto *second = static_cast<int32_t **>(qv_realloc(entries->second, uint64_t{capacity} * sizeof(int32_t *)));
    if (second == nullptr)
        return 0;
    entries->second = second;
    auto *counts = static_cast<uint32_t *>(qv_realloc(entries->counts, uint64_t{capacity} * sizeof(uint32_t)));
    if (counts == nullptr)
        return 0;
    entries->counts = counts;
    entries->capacity = capacity;
    return 1;
}

// Items of a line: the pieces between commas. Counted first so each list is one allocation.
static uint32_t count_pieces(const char *line, uint64_t length)
{
    uint32_t pieces = 1;
    for (uint64_t i = 0; i < length; i++)
        if (line[i] == ',')
            pieces++;
    return pieces;
}

static int32_t store_string(seg_mdic_pool *pool, const char *bytes, uint64_t length, int intern)
{
    // The pool takes 32-bit lengths, so a longer piece has to be refused before the cast would cut
    // its length down.
    if (length > POOL_LIMIT) {
        QV_RAISE(QV_ERR_ERROR, "%s", kPoolFull);
        return -1;
    }
    const auto n = static_cast<uint32_t>(length);
    return intern != 0 ? intern_seg_mdic_pool(pool, bytes, n) : append_seg_mdic_pool(pool, bytes, n);
}

// Appends an entry of count offsets (lists handed over, null when empty).
static void push_entry(seg_mdic_entries *entries, int32_t *first, int32_t *second, uint32_t count)
{
    // An entry without offsets still takes a number. It has null lists and a count of 0, the same
    // form read_lists_mdic_o gives an empty list.
    if (count == 0) {
        qv_free(first);
        qv_free(second);
        first = second = nullptr;
    }
    entries->first[entries->nb] = first;
    entries->second[entries->nb] = second;
    entries->counts[entries->nb] = count;
    entries->nb++;
}

// Turns one info line into one stem entry, each comma-separated item being "stem:tag" or a bare
// tag. For "kitab:NOUN,VERB" (length 15) the first item is 10 bytes long and gives stem "kitab"
// and tag "NOUN"; the second starts at 11 and gives an empty stem and tag "VERB". With intern
// nonzero equal strings share one place in the pool. On failure no entry is added, though strings
// already stored stay in the pool.
int add_stem_entry_seg_mdic(seg_mdic_entries *entries, seg_mdic_pool *pool, const char *line, uint64_t length,
                            int check_root, int intern)
{
    if (QV_FAILED(entries != nullptr && pool != nullptr && (line != nullptr || length == 0)))
        return 0;
    if (grow_entries(entries) == 0)
        return 0;
    const uint32_t pieces = count_pieces(line, length);
    auto *stems = static_cast<int32_t *>(qv_alloc(uint64_t{pieces} * sizeof(int32_t)));
    auto *tags = static_cast<int32_t *>(qv_alloc(uint64_t{pieces} * sizeof(int32_t)));
    if (stems == nullptr || tags == nullptr) {
        qv_free(stems);
        qv_free(tags);
        return 0;
    }
    uint32_t count = 0;
    uint64_t start = 0;
    while (start <= length) {
        const char *item = line + start;
        const char *comma = static_cast<const char *>(std::memchr(item, ',', length - start));
        const uint64_t item_len = comma != nullptr ? static_cast<uint64_t>(comma - item) : length - start;
        // Advanced before any continue, or a dropped item would be read forever. After the last
        // item start is length + 1 and the loop ends; a trailing comma leaves it at length, which
        // gives one more, empty item.
        start += item_len + 1;
        const char *colon = static_cast<const char *>(std::memchr(item, ':', item_len));
        // The first colon divides the item, so "a:b:c" has the stem "a" and the tag "b:c".
        const uint64_t stem_len = colon != nullptr ? static_cast<uint64_t>(colon - item) : 0;
        const char *tag = colon != nullptr ? colon + 1 : item;
        const uint64_t tag_len = colon != nullptr ? item_len - stem_len - 1 : item_len;
        // Only the item is dropped. The entry is still pushed below, even with no items left,
        // because the automaton refers to entries by position; an empty line therefore raises this
        // text once and gives an entry with count 0.
        if (tag_len == 0) {
            QV_RAISE(QV_ERR_ERROR, "%s", SEG_MDIC_EMPTY_TAG);
            continue;
        }
        // Only a written colon with nothing before it is reported, as in ":NOUN"; a bare "NOUN"
        // has an empty stem without a message.
        if (check_root != 0 && colon != nullptr && stem_len == 0)
            QV_RAISE(QV_ERR_ERROR, "%s", SEG_MDIC_EMPTY_ROOT);   // the item keeps its empty root
        const int32_t stem_at = store_string(pool, item, stem_len, intern);
        // The tag is not stored after a failed stem, so the one test of tag_at covers both.
        const int32_t tag_at = stem_at < 0 ? -1 : store_string(pool, tag, tag_len, intern);
        if (tag_at < 0) {
            qv_free(stems);
            qv_free(tags);
            return 0;
        }
        stems[count] = stem_at;
        tags[count] = tag_at;
        count++;
    }
    push_entry(entries, stems, tags, count);
    return 1;
}

// Turns one info line into one affix entry whose pieces are replacement strings. Unlike stem
// items, empty pieces are kept: "a,,b" gives three strings with the middle one empty, so count
// always ends equal to pieces.
int add_affix_entry_seg_mdic(seg_mdic_entries *entries, seg_mdic_pool *pool, const char *line, uint64_t length,
                             int intern)
{
    if (QV_FAILED(entries != nullptr && pool != nullptr && (line != nullptr || length == 0)))
        return 0;
    if (grow_entries(entries) == 0)
        return 0;
    // An empty line means no replacement strings at all; the loop below would store one empty
    // string for it instead.
    if (length == 0) {
        push_entry(entries, nullptr, nullptr, 0);
        return 1;
    }
    const uint32_t pieces = count_pieces(line, length);
    auto *strings = static_cast<int32_t *>(qv_alloc(uint64_t{pieces} * sizeof(int32_t)));
    if (strings == nullptr)
        return 0;
    uint32_t count = 0;
    uint64_t start = 0;
    while (start <= length) {
        const char *piece = line + start;
        const char *comma = static_cast<const char *>(std::memchr(piece, ',', length - start));
        const uint64_t piece_len = comma != nullptr ? static_cast<uint64_t>(comma - piece) : length - start;
        start += piece_len + 1;
        const int32_t at = store_string(pool, piece, piece_len, intern);
        if (at < 0) {
            qv_free(strings);
            return 0;
        }
        strings[count++] = at;
    }
    push_entry(entries, strings, nullptr, count);
    return 1;
}

// Adds exactly nb_lines entries when it succeeds, entry by entry in the order of the lines. That
// order ties them to the words: info line k describes the word numbered k in the word file.
// Strings are interned, as the same tags tend to return on many lines.
int read_entries_seg_mdic(seg_mdic_entries *entries, seg_mdic_pool *pool, const char *path, uint32_t nb_lines,
                          int stems, int check_root)
{
    if (QV_FAILED(entries != nullptr && pool != nullptr && path != nullptr))
        return 0;
    FILE *file = qvstdc_fopen(path, "r");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, kCannotOpen, path);
        return 0;
    }
    line_reader reader(file);
    int ok = 1;
    for (uint32_t n = 0; n < nb_lines && ok != 0; n++) {
        // A line that is not there counts as an empty one, so the number of entries still matches
        // the number of words.
        const bool got = reader.next();
        const char *line = got ? reader.text() : "";
        const uint64_t length = got ? reader.size() : 0;
        ok = stems != 0 ? add_stem_entry_seg_mdic(entries, pool, line, length, check_root, 1)
                        : add_affix_entry_seg_mdic(entries, pool, line, length, 1);
    }
    // Without this test a file broken off by a read error would pass for one whose last lines are
    // empty.
    if (ferror(file) != 0 && ok != 0) {
        QV_RAISE(QV_ERR_ERROR, "%s: read error\n", path);
        ok = 0;
    }
    p_fclose(file);
    return ok;
}

// Frees each entry's lists, then the arrays, and resets the struct to its empty state.
// build_seg_mdic depends on that state: once it has given the arrays to the record it resets the
// struct itself, and this function then has nothing left to free.
void free_seg_mdic_entries(seg_mdic_entries *entries)
{
    if (entries == nullptr)
        return;
    for (uint32_t i = 0; i < entries->nb; i++) {
        qv_free(entries->first[i]);
        qv_free(entries->second[i]);
    }
    qv_free(entries->first);
    qv_free(entries->second);
    qv_free(entries->counts);
    *entries = seg_mdic_entries{};
}

// ---------------------------------------------------------------------------------------
// Sort and group.

// Creates work_dir/name exclusively and gives its path; the open stream, or null after the error.
static FILE *new_work_file(const char *work_dir, uint32_t serial, const char *suffix, d_string *path)
{
    // Serial 1 and suffix "word" give tmp.1.word; the serial keeps the stem and affix files of one
    // build apart in the shared directory.
    char base[64];
    snprintf(base, sizeof base, "tmp.%u.%s", serial, suffix);
    FILE *file = qv_fopen_new_in(work_dir, base, path);
    if (file == nullptr)
        QV_RAISE(QV_ERR_ERROR, "%s/%s: cannot open file for writing\n", work_dir, base);
    return file;
}

// The path to sort into sort_from: the list itself, or with drop_mark and a list that
// begins with a byte-order mark, a copy without it (the marked line would otherwise sort
// after every other and split its word's group). A list that opens but cannot be read (a
// folder) is an error, not an empty list. false after the error.
static bool list_to_sort(const char *list, const char *work_dir, uint32_t serial, bool drop_mark,
                         d_string *sort_from)
{
    FILE *in = qvstdc_fopen(list, "rb");
    if (in == nullptr) {
        QV_RAISE(QV_ERR_ERROR, kCannotOpen, list);
        return false;
    }
    static const unsigned char kBom[3] = {0xEF, 0xBB, 0xBF};
    unsigned char head[3] = {0, 0, 0};
    // This read does two jobs: it fetches the possible mark, and it makes a folder that could be
    // opened show itself through ferror. Fewer than three bytes is no error, only a short list.
    const size_t got = fread(head, 1, 3, in);
    if (ferror(in) != 0) {
        QV_RAISE(QV_ERR_ERROR, "%s: read error\n", list);
        p_fclose(in);
        return false;
    }
    if (!drop_mark || got < 3 || std::memcmp(head, kBom, 3) != 0) {
        p_fclose(in);
        return strcpy_d_string(sort_from, list) != 0;
    }
    // The stream already stands behind the three bytes of the mark, so the copy starts with the
    // first word.
    FILE *out = new_work_file(work_dir, serial, "list", sort_from);
    bool ok = out != nullptr;
    char chunk[65536];
    while (ok) {
        const size_t n = fread(chunk, 1, sizeof chunk, in);
        if (n > 0 && fwrite(chunk, 1, n, out) != n)
            ok = false;
        // A short read is either the end or an error; the ferror test after the loop tells them
        // apart.
        if (n < sizeof chunk)
            break;
    }
    if (ferror(in) != 0)
        ok = false;
    p_fclose(in);
    // Buffered bytes may reach the disk only at the close, so a failed close counts as a failed
    // write.
    if (out != nullptr && p_fclose(out) != 0)
        ok = false;
    if (!ok)
        QV_RAISE(QV_ERR_ERROR, "%s: cannot copy the list\n", list);
    return ok;
}

namespace {
// The grouping's output and its state between lines.
struct grouping {
    FILE *words = nullptr;
    FILE *infos = nullptr;
    d_string *previous = nullptr;   // the word of the last line written
    uint32_t nb_words = 0;
    bool ok = true;

    // A failed write only clears ok. The reading loop of sort_group_mdic_o tests it before the
    // next line, and the function tests it again at its end.
    void put(FILE *file, const void *bytes, uint64_t n)
    {
        if (n > 0 && fwrite(bytes, 1, n, file) != n)
            ok = false;
    }
    // Takes one sorted line, which must contain a comma. The lines "cat,N", "cat,V" and "dog,N"
    // produce the word file "cat,0", "dog,1" and the info file "N,V", "N". Only the previous word
    // is compared, so repeats are joined only when they are adjacent.
    void line(const char *text, uint64_t length)
    {
        const char *comma = static_cast<const char *>(std::memchr(text, ',', length));
        const uint64_t word_len = static_cast<uint64_t>(comma - text);
        const char *info = comma + 1;
        const uint64_t info_len = length - word_len - 1;
        // Before the first line previous is still empty, so without the test of nb_words a first
        // line with an empty word would be taken for a repeat.
        if (nb_words > 0 && previous->length == word_len && std::memcmp(previous->buff, text, word_len) == 0) {
            put(infos, ",", 1);
            put(infos, info, info_len);
            return;
        }
        if (memcpy_d_string(previous, text, word_len) == 0) {
            ok = false;
            return;
        }
        put(words, text, word_len);
        // The number written is the word's position counted from 0, which is also the position of
        // its info line.
        if (fprintf(words, ",%u\n", nb_words) < 0)
            ok = false;
        // The line break goes before the info of the next word and not after the current one, as
        // further infos of the same word may still follow.
        if (nb_words > 0)
            put(infos, "\n", 1);
        put(infos, info, info_len);
        nb_words++;
    }
};
}  // namespace

// Sorts the list and joins the lines of each word, leaving a file of numbered words and a file
// with one info line per word, whose paths go to word_path and info_path. Returns 1, or 0 after
// the error, with *nb_words then 0. The working files stay in work_dir on every way out, so the
// owner of that directory has to remove them.
int sort_group_mdic_o(const char *list, const char *work_dir, uint32_t serial, int utf8_reader,
                      int keep_comma_lines, d_string *word_path, d_string *info_path, uint32_t *nb_words)
{
    if (QV_FAILED(list != nullptr && work_dir != nullptr && word_path != nullptr && info_path != nullptr))
        return 0;
    if (nb_words != nullptr)
        *nb_words = 0;
    // The sort reopens its output by name: it is made here first, exclusively, inside the
    // private directory, so the name can be neither taken nor planted.
    d_string *sort_path = init_d_string(256);
    if (sort_path == nullptr)
        return 0;
    FILE *made = new_work_file(work_dir, serial, "sort", sort_path);
    if (made == nullptr) {
        free_d_string(sort_path);
        return 0;
    }
    p_fclose(made);
    d_string *sort_from = init_d_string(256);
    bool sortable = sort_from != nullptr && list_to_sort(list, work_dir, serial, utf8_reader != 0, sort_from);
    // Lines of one word share everything up to and including the comma, so sorting by bytes puts
    // them next to each other, as grouping requires.
    if (sortable && t_sort(sort_from->buff, sort_path->buff, TSORT_MODE_BYTES, 0, 1, SORT_CHUNK_BYTES) != 0) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot sort the list\n", list);
        sortable = false;
    }
    free_d_string(sort_from);
    if (!sortable) {
        free_d_string(sort_path);
        return 0;
    }
    FILE *sorted = qvstdc_fopen(sort_path->buff, "r");
    free_d_string(sort_path);
    if (sorted == nullptr) {
        QV_RAISE(QV_ERR_ERROR, kCannotOpen, list);
        return 0;
    }
    grouping g;
    g.previous = init_d_string(256);
    d_string *line = init_d_string(1024);
    g.words = new_work_file(work_dir, serial, "word", word_path);
    g.infos = g.words != nullptr ? new_work_file(work_dir, serial, "info", info_path) : nullptr;
    g.ok = g.previous != nullptr && line != nullptr && g.infos != nullptr;
    while (g.ok && (utf8_reader != 0 ? d_string_utf8_fgets(line, sorted) : d_string_fgets(line, sorted)) != 0) {
        const uint64_t length = line->length;
        // A line beginning with a comma has an empty word; it is kept only when the caller asks
        // for it.
        if (length == 0 || (line->buff[0] == ',' && keep_comma_lines == 0))
            continue;
        // grouping::line takes the comma for granted, so a line without one is reported and passed
        // over here.
        if (std::memchr(line->buff, ',', length) == nullptr) {
            QV_RAISE(QV_ERR_ERROR, "%s", SEG_MDIC_NO_COMMA);
            continue;
        }
        g.line(line->buff, length);
    }
    // The last info line ends too: a reader of lines would otherwise lose an empty one.
    if (g.ok && g.nb_words > 0)
        g.put(g.infos, "\n", 1);
    // The reading loop ends in the same way at the end of the file and at a read error; a cut list
    // must not pass for a complete one.
    if (ferror(sorted) != 0)
        g.ok = false;
    p_fclose(sorted);
    if (g.words != nullptr && p_fclose(g.words) != 0)
        g.ok = false;
    if (g.infos != nullptr && p_fclose(g.infos) != 0)
        g.ok = false;
    free_d_string(line);
    free_d_string(g.previous);
    if (!g.ok) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot group the sorted list\n", list);
        return 0;
    }
    if (nb_words != nullptr)
        *nb_words = g.nb_words;
    return 1;
}

// ---------------------------------------------------------------------------------------
// The segmenting builders.

namespace {

const char kWrongRegexFormat[] = "err:wrong format in regex";
const char kNoRegexTag[] = "no tag for regex";
const char kEmptyPattern[] = "err:empty pattern in regex, line skipped: %s";
const char kRegexError[] = "regex error: %s";
const char kMissingInput[] = "The %s of the dictionary builder is missing.";

// What differs between the four kinds.
// Unset fields take the values of the kinds built from stem patterns.
struct build_plan {
    int32_t type = 0;
    const char *stems = nullptr;            // required
    const char *stem_patterns = nullptr;    // null: none (def_mdic); required for the others
    const char *affixes = nullptr;          // null: no affix automaton
    const char *affix_patterns = nullptr;   // null: none
    const char *sequences = nullptr;        // null: no sequence automaton
    bool sequence_patterns = false;         // sequences are regular patterns, not a plain list
    bool utf8 = true;                       // UTF-8 line reader
    bool check_root = false;                // "empty root" for stems
    bool convert_stems = true;              // the stem automaton in the directly indexed form
    bool convert_affixes = false;           // the affix automaton too
    const char *temp_dir = nullptr;
};

// The state of one build: everything made so far, released on every way out.
struct build_state {
    d_string *work_dir = nullptr;   // the private directory, removed at the end
    d_string *word_path = nullptr;
    d_string *info_path = nullptr;
    d_string *line = nullptr;
    treg_engine *regex = nullptr;
    seg_mdic_pool pool{};
    seg_mdic_entries stems{};
    seg_mdic_entries affixes{};
    fso *stem_fso = nullptr;
    fso *affix_fso = nullptr;
    fso *sequence_fso = nullptr;

    // Releases whatever the build still owns, so every early return in build_seg_mdic cleans up
    // without code of its own. Anything handed to the finished record must be nulled here first,
    // or it would be freed twice.
    ~build_state()
    {
        if (work_dir != nullptr && work_dir->length > 0)
            qv_remove_tempdir(work_dir->buff);
        free_d_string(work_dir);
        free_d_string(word_path);
        free_d_string(info_path);
        free_d_string(line);
        rm_treg_engine(regex, 0);
        free_seg_mdic_pool(&pool);
        free_seg_mdic_entries(&stems);
        free_seg_mdic_entries(&affixes);
        rm_fsobject(stem_fso);
        rm_fsobject(affix_fso);
        rm_fsobject(sequence_fso);
    }
};

// Minimised and pruned in place of f; f itself when the pruned copy cannot be made.
fso *minimise_prune(fso *f)
{
    gmnm_fso(f, 1, nullptr, nullptr, nullptr);
    fso *pruned = prune_fso(f, PRUNE_INTO_RESULT);
    if (pruned == nullptr)
        return f;
    rm_fsobject(f);
    return pruned;
}

// *into united with f (both consumed), minimised and pruned; false when the union failed.
bool unite_into(fso **into, fso *f)
{
    // The first automaton is taken over as it is; minimising starts with the first real union.
    if (*into == nullptr) {
        *into = f;
        return true;
    }
    fso *united = union_fso(*into, f);
    // Both inputs go even when the union failed, and *into is null then. A caller must therefore
    // not release f after this call, whatever it returned.
    rm_fsobject(*into);
    rm_fsobject(f);
    *into = united != nullptr ? minimise_prune(united) : nullptr;
    return *into != nullptr;
}

// The pattern of length bytes compiled; null after the error raised.
fso *compile_pattern(build_state &s, const char *pattern, uint64_t length)
{
    // The compiler is given no length, so the piece is copied into s.line to end in a NUL. Each
    // call overwrites that buffer, which is why the callers read their files into a string of
    // their own.
    if (ncpy_d_string(s.line, pattern, length) == 0)
        return nullptr;
    fso *f = regex_to_fso_treg(s.line->buff, nullptr, nullptr, s.regex);
    if (f == nullptr)
        QV_RAISE(QV_ERR_ERROR, kRegexError, s.line->buff);
    return f;
}

bool open_list(const char *path, FILE **file)
{
    *file = qvstdc_fopen(path, "r");
    if (*file == nullptr)
        QV_RAISE(QV_ERR_ERROR, kCannotOpen, path);
    return *file != nullptr;
}

// False at the end of the file and also on a read error, so callers ask ferror after their loop.
bool next_line(d_string *line, FILE *file, bool utf8)
{
    return (utf8 ? d_string_utf8_fgets(line, file) : d_string_fgets(line, file)) != 0;
}

// Pattern entries after the list's first entries. Each used line gives one entry, its info
// and its pattern under one number, so a line skipped on either side never moves the
// entries after it. into receives the union of the patterns. false when the build must end.
bool add_pattern_entries(build_state &s, const char *path, bool stem_file, bool utf8, seg_mdic_entries *entries,
                         fso **into)
{
    FILE *file = nullptr;
    if (!open_list(path, &file))
        return false;
    d_string *text = init_d_string(1024);
    bool ok = text != nullptr;
    while (ok && next_line(text, file, utf8)) {
        const char *line = text->buff;
        const uint64_t length = text->length;
        // In a stem pattern file only lines that begin with '/' are patterns, and others are
        // passed over without a message. In an affix pattern file every line that is not empty is
        // taken.
        if (length == 0 || (stem_file && line[0] != '/'))
            continue;
        // The first comma ends the info; later ones belong to the pattern.
        const char *comma = static_cast<const char *>(std::memchr(line, ',', length));
        if (comma == nullptr) {
            QV_RAISE(QV_ERR_ERROR, "%s", kWrongRegexFormat);
            continue;
        }
        const uint64_t info_len = static_cast<uint64_t>(comma - line);
        // A line such as "/,x" has info_len 1, the slash alone. This ends the whole build, while a
        // missing comma, an empty pattern or one that does not compile costs only its own line.
        if (stem_file && info_len < 2) {
            QV_RAISE(QV_ERR_ERROR, "%s", kNoRegexTag);
            ok = false;
            break;
        }
        const char *pattern = comma + 1;
        const uint64_t pattern_len = length - info_len - 1;
        if (pattern_len == 0) {
            QV_RAISE(QV_ERR_ERROR, kEmptyPattern, line);
            continue;
        }
        // Compiled before the entry is made, so a pattern that fails uses up no number.
        fso *f = compile_pattern(s, pattern, pattern_len);
        if (f == nullptr)
            continue;
        // The entry this line makes; its pattern's final states name it.
        const uint32_t number = entries->nb;
        // With 3 entries already there, number is 3 and the final states below get type 4, which
        // leads a match back to entry 3. The number is taken before the entry is added, since
        // adding it raises entries->nb.
        const uint32_t nb_states = nbStates_fsobject(f);
        // Each state is visited once, so a state given type 5 because number is 4 is not
        // relabelled. The loop must run before the union: there, states of earlier patterns
        // already carry their own types, and the 5 of the fifth entry would be overwritten.
        for (uint32_t state = 0; state < nb_states; state++)
            if (stateType_fsobject(f, state) == 5)
                setStateType_fsobject(f, state, static_cast<int32_t>(number + 1));
        // Pattern infos are appended without a lookup in the index, and an empty root is not
        // reported for them.
        ok = stem_file ? add_stem_entry_seg_mdic(entries, &s.pool, line, info_len, 0, 0) != 0
                       : add_affix_entry_seg_mdic(entries, &s.pool, line, info_len, 0) != 0;
        if (!ok) {
            // f has not joined the union yet, so it is released here; after unite_into it would no
            // longer belong to this function.
            rm_fsobject(f);
            break;
        }
        ok = unite_into(into, f);
    }
    if (ferror(file) != 0 && ok) {
        QV_RAISE(QV_ERR_ERROR, "%s: read error\n", path);
        ok = false;
    }
    p_fclose(file);
    free_d_string(text);
    return ok;
}

// One numbered automaton and its entries from a list and its optional patterns.
bool build_list(build_state &s, const build_plan &plan, const char *list, const char *patterns, uint32_t serial,
                bool stems, seg_mdic_entries *entries, fso **automaton)
{
    // The list goes through three steps that keep one numbering: grouping numbers the words, the
    // automaton takes those numbers into its final types, and the info lines become entries in the
    // same order. With 100 words the list fills entries 0 to 99, and the first usable pattern
    // becomes entry 100.
    uint32_t nb_words = 0;
    if (sort_group_mdic_o(list, s.work_dir->buff, serial, plan.utf8, 0, s.word_path, s.info_path, &nb_words) == 0)
        return false;
    *automaton = build_fso_mdic_o(s.word_path->buff, 1);
    // sort_group_mdic_o has closed the word file by now, so the automaton builder reads all of it.
    if (*automaton == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot build the word automaton\n", list);
        return false;
    }
    if (read_entries_seg_mdic(entries, &s.pool, s.info_path->buff, nb_words, stems, stems && plan.check_root) == 0)
        return false;
    if (patterns == nullptr)
        return true;
    fso *united = nullptr;
    if (!add_pattern_entries(s, patterns, stems, plan.utf8, entries, &united)) {
        // united holds the patterns joined before the failure, or null when a union itself failed.
        rm_fsobject(united);
        return false;
    }
    // A pattern file without a usable line leaves the list's automaton unchanged.
    if (united == nullptr)
        return true;
    // The automaton is moved out of the build state before the union consumes it. If the union
    // fails, *automaton stays null and the destructor of build_state does not free it a second
    // time.
    fso *words = *automaton;
    *automaton = nullptr;
    return unite_into(&words, united) && (*automaton = words) != nullptr;
}

// The directly indexed form in place of a list-built automaton.
bool convert(fso **f)
{
    fso *direct = at_l13_fso_to_at_dir_13_fso(*f);
    // On failure *f is left alone, so the build state still owns it and frees it.
    if (direct == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Cannot convert the automaton of the dictionary (type %u).", (*f)->type);
        return false;
    }
    rm_fsobject(*f);
    *f = direct;
    return true;
}

// The union of the patterns of a file, one a line; empty lines and lines beginning with ','
// are skipped.
bool build_sequence_patterns(build_state &s, const build_plan &plan, fso **into)
{
    FILE *file = nullptr;
    if (!open_list(plan.sequences, &file))
        return false;
    d_string *text = init_d_string(1024);
    bool ok = text != nullptr;
    while (ok && next_line(text, file, plan.utf8)) {
        if (text->length == 0 || text->buff[0] == ',')
            continue;
        // A pattern that does not compile is reported and skipped; only a failed union ends the
        // build. The final types stay as compiled, because no table of entries belongs to the
        // sequences.
        fso *f = compile_pattern(s, text->buff, text->length);
        if (f != nullptr)
            ok = unite_into(into, f);
    }
    if (ferror(file) != 0 && ok) {
        QV_RAISE(QV_ERR_ERROR, "%s: read error\n", plan.sequences);
        ok = false;
    }
    p_fclose(file);
    free_d_string(text);
    return ok;
}

// Runs one build from its plan: check the inputs, make the private directory, build the stem
// automaton and entries, then the affixes and the sequences if given, and last move everything
// into a new record. Stems and affixes share one pool, so all their offsets refer to the same
// text. Until that last step build_state owns every part, and any return before it releases them
// along with the working directory.
seg_mdic *build_seg_mdic(const build_plan &plan)
{
    if (plan.stems == nullptr) {
        QV_RAISE(QV_ERR_ERROR, kMissingInput, "stem list");
        return nullptr;
    }
    // The default kind is the only one that may come without stem patterns.
    if (plan.stem_patterns == nullptr && plan.type != MDIC_O_DEFAULT) {
        QV_RAISE(QV_ERR_ERROR, kMissingInput, "stem pattern file");
        return nullptr;
    }
    // Affix patterns are demanded for the Arabic kind alone, and only when there is an affix list
    // for them to go with.
    if (plan.affixes != nullptr && plan.affix_patterns == nullptr && plan.type == MDIC_O_AR_SEG) {
        QV_RAISE(QV_ERR_ERROR, kMissingInput, "affix pattern file");
        return nullptr;
    }
    build_state s;
    s.work_dir = init_d_string(256);
    s.word_path = init_d_string(256);
    s.info_path = init_d_string(256);
    s.line = init_d_string(256);
    s.regex = init_treg_engine();
    if (s.work_dir == nullptr || s.word_path == nullptr || s.info_path == nullptr || s.line == nullptr ||
        s.regex == nullptr || init_seg_mdic_pool(&s.pool, SEG_MDIC_POOL_ROOM) == 0)
        return nullptr;
    // This must come before build_list, whose sort and grouping write all their files into
    // s.work_dir.
    const char *dir = qv_tempdir_in(plan.temp_dir, s.work_dir);
    if (dir == nullptr || dir[0] == '\0') {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot make a working directory\n",
                 plan.temp_dir != nullptr ? plan.temp_dir : "");
        return nullptr;
    }
    if (!build_list(s, plan, plan.stems, plan.stem_patterns, 0, true, &s.stems, &s.stem_fso))
        return nullptr;
    if (plan.convert_stems && !convert(&s.stem_fso))
        return nullptr;
    // Serial 1 names this list's files; the path strings in s are overwritten, the stem files
    // being no longer needed.
    if (plan.affixes != nullptr) {
        if (!build_list(s, plan, plan.affixes, plan.affix_patterns, 1, false, &s.affixes, &s.affix_fso))
            return nullptr;
        if (plan.convert_affixes && !convert(&s.affix_fso))
            return nullptr;
    }
    if (plan.sequences != nullptr) {
        if (plan.sequence_patterns) {
            if (!build_sequence_patterns(s, plan, &s.sequence_fso))
                return nullptr;
        } else {
            // The automaton builder reads a folder as an empty list: it is refused first.
            FILE *file = nullptr;
            if (!open_list(plan.sequences, &file))
                return nullptr;
            char first = 0;
            // An empty file yields no byte either, but sets no error, so it passes as an empty
            // list.
            const bool unreadable = fread(&first, 1, 1, file) == 0 && ferror(file) != 0;
            p_fclose(file);
            if (unreadable) {
                QV_RAISE(QV_ERR_ERROR, "%s: read error\n", plan.sequences);
                return nullptr;
            }
            // With 0 the automaton is built without word numbers, as it only has to say whether a
            // sequence is listed.
            s.sequence_fso = build_fso_mdic_o(plan.sequences, 0);
            if (s.sequence_fso == nullptr) {
                QV_RAISE(QV_ERR_ERROR, "%s: cannot build the word automaton\n", plan.sequences);
                return nullptr;
            }
        }
    }
    seg_mdic *d = init_seg_mdic(plan.type);
    if (d == nullptr)
        return nullptr;
    // The pool is taken first, while s still owns all the rest. If this fails, freeing d touches
    // no automaton or list that the destructor of s will free as well, and after it no step can
    // fail.
    d->text = take_text_seg_mdic_pool(&s.pool);
    if (d->text == nullptr) {
        free_seg_mdic(d);
        return nullptr;
    }
    d->text_len = static_cast<uint32_t>(d->text->length);
    d->stem_fso = s.stem_fso;
    d->affix_fso = s.affix_fso;
    d->sequence_fso = s.sequence_fso;
    // The record owns the automata from here on; nulling them keeps the destructor of s away from
    // them.
    s.stem_fso = s.affix_fso = s.sequence_fso = nullptr;
    d->entry_stems = s.stems.first;
    d->entry_tags = s.stems.second;
    d->entry_counts = s.stems.counts;
    d->nb_entries = s.stems.nb;
    s.stems = seg_mdic_entries{};
    // Only the array is freed, since every affix entry was pushed with a null second list. It must
    // go before the struct is reset below, which would lose the pointer.
    qv_free(s.affixes.second);   // affix entries have no tags
    d->affix_strings = s.affixes.first;
    d->affix_counts = s.affixes.counts;
    d->nb_affix_entries = s.affixes.nb;
    s.affixes = seg_mdic_entries{};
    return d;
}

}  // namespace

namespace {

// The Arabic and Persian builds: sequences as a plain list.
seg_mdic *build_listed_sequences(int32_t type, const char *stem_list, const char *stem_patterns,
                                 const char *affix_list, const char *affix_patterns, const char *sequence_list,
                                 bool convert_affixes, const char *temp_dir)
{
    // sequence_patterns keeps its default of false, so the sequence file is built as a word list.
    // The reader is UTF-8 and the stem automaton is converted, also by default.
    return build_seg_mdic({.type = type,
                           .stems = stem_list,
                           .stem_patterns = stem_patterns,
                           .affixes = affix_list,
                           .affix_patterns = affix_patterns,
                           .sequences = sequence_list,
                           .convert_affixes = convert_affixes,
                           .temp_dir = temp_dir});
}

}  // namespace

// Both automata are converted to the directly indexed form, and an affix list without affix
// patterns is refused by build_seg_mdic.
ar_mdic *build_ar_mdic(const char *stem_list, const char *stem_patterns, const char *affix_list,
                       const char *affix_patterns, const char *sequence_list, const char *temp_dir)
{
    return build_listed_sequences(MDIC_O_AR_SEG, stem_list, stem_patterns, affix_list, affix_patterns,
                                  sequence_list, true, temp_dir);
}

// The affix automaton is converted only when affix patterns are given; from a list alone it stays
// in the form build_fso_mdic_o made.
fa_mdic *build_fa_mdic(const char *stem_list, const char *stem_patterns, const char *affix_list,
                       const char *affix_patterns, const char *sequence_list, const char *temp_dir)
{
    return build_listed_sequences(MDIC_O_FA_SEG, stem_list, stem_patterns, affix_list, affix_patterns,
                                  sequence_list, affix_patterns != nullptr, temp_dir);
}

// Affix entries come from the list alone and their automaton is not converted, while each line of
// the sequence file is compiled as a pattern.
kr_mdic *build_kr_mdic(const char *stem_list, const char *stem_patterns, const char *affix_list,
                       const char *sequence_patterns, const char *temp_dir)
{
    return build_seg_mdic({.type = MDIC_O_KR_SEG,
                           .stems = stem_list,
                           .stem_patterns = stem_patterns,
                           .affixes = affix_list,
                           .sequences = sequence_patterns,
                           .sequence_patterns = true,
                           .temp_dir = temp_dir});
}

// Differs from the other kinds in four settings: there are no stem patterns, lines are read
// without the UTF-8 reader, an empty root before a colon is reported, and the stem automaton is
// left unconverted.
def_mdic *build_def_mdic(const char *stem_list, const char *affix_list, const char *sequence_patterns,
                         const char *temp_dir)
{
    return build_seg_mdic({.type = MDIC_O_DEFAULT,
                           .stems = stem_list,
                           .affixes = affix_list,
                           .sequences = sequence_patterns,
                           .sequence_patterns = true,
                           .utf8 = false,
                           .check_root = true,
                           .convert_stems = false,
                           .temp_dir = temp_dir});
}
