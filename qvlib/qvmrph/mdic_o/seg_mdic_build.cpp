// seg_mdic_build: the shared steps of the per-language builders: the string pool, info
// lines into entries, and the sort and grouping of a word list into a word file and an
// info file in the builder's private working directory.
#include "qvmrph/mdic_o/seg_mdic_build.h"

#include <cstring>

#include "qvmemd/mem.h"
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

int init_seg_mdic_pool(seg_mdic_pool *pool, uint64_t room)
{
    if (QV_FAILED(pool != nullptr))
        return 0;
    pool->text = init_d_string(room);
    pool->text_len = 0;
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

int32_t append_seg_mdic_pool(seg_mdic_pool *pool, const char *bytes, uint32_t length)
{
    if (QV_FAILED(pool != nullptr && pool->text != nullptr))
        return -1;
    const uint64_t needed = uint64_t{pool->text_len} + length + 1;
    if (needed > POOL_LIMIT) {
        QV_RAISE(QV_ERR_ERROR, "%s", kPoolFull);
        return -1;
    }
    d_string *text = pool->text;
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

int32_t intern_seg_mdic_pool(seg_mdic_pool *pool, const char *bytes, uint32_t length)
{
    if (QV_FAILED(pool != nullptr && pool->index != nullptr))
        return -1;
    // Pool strings end at their first NUL: a key is what a reader of the pool sees.
    length = static_cast<uint32_t>(strnlen(bytes, length));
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
    hash_string *table = index->table;
    if (table->nb_keys > 2 * table->nb_buckets)
        rehash_text_keys_hash_string(table, 4 * table->nb_buckets);   // on failure the chains only grow longer
    return at;
}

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
    if (entries->nb < entries->capacity)
        return 1;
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
        start += item_len + 1;
        const char *colon = static_cast<const char *>(std::memchr(item, ':', item_len));
        const uint64_t stem_len = colon != nullptr ? static_cast<uint64_t>(colon - item) : 0;
        const char *tag = colon != nullptr ? colon + 1 : item;
        const uint64_t tag_len = colon != nullptr ? item_len - stem_len - 1 : item_len;
        if (tag_len == 0) {
            QV_RAISE(QV_ERR_ERROR, "%s", SEG_MDIC_EMPTY_TAG);
            continue;
        }
        if (check_root != 0 && colon != nullptr && stem_len == 0)
            QV_RAISE(QV_ERR_ERROR, "%s", SEG_MDIC_EMPTY_ROOT);   // the item keeps its empty root
        const int32_t stem_at = store_string(pool, item, stem_len, intern);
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

int add_affix_entry_seg_mdic(seg_mdic_entries *entries, seg_mdic_pool *pool, const char *line, uint64_t length,
                             int intern)
{
    if (QV_FAILED(entries != nullptr && pool != nullptr && (line != nullptr || length == 0)))
        return 0;
    if (grow_entries(entries) == 0)
        return 0;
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
        const bool got = reader.next();
        const char *line = got ? reader.text() : "";
        const uint64_t length = got ? reader.size() : 0;
        ok = stems != 0 ? add_stem_entry_seg_mdic(entries, pool, line, length, check_root, 1)
                        : add_affix_entry_seg_mdic(entries, pool, line, length, 1);
    }
    if (ferror(file) != 0 && ok != 0) {
        QV_RAISE(QV_ERR_ERROR, "%s: read error\n", path);
        ok = 0;
    }
    p_fclose(file);
    return ok;
}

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
    char base[64];
    snprintf(base, sizeof base, "tmp.%u.%s", serial, suffix);
    FILE *file = qv_fopen_new_in(work_dir, base, path);
    if (file == nullptr)
        QV_RAISE(QV_ERR_ERROR, "%s/%s: cannot open file for writing\n", work_dir, base);
    return file;
}

namespace {
// The grouping's output and its state between lines.
struct grouping {
    FILE *words = nullptr;
    FILE *infos = nullptr;
    d_string *previous = nullptr;   // the word of the last line written
    uint32_t nb_words = 0;
    bool ok = true;

    void put(FILE *file, const void *bytes, uint64_t n)
    {
        if (n > 0 && fwrite(bytes, 1, n, file) != n)
            ok = false;
    }
    void line(const char *text, uint64_t length)
    {
        const char *comma = static_cast<const char *>(std::memchr(text, ',', length));
        const uint64_t word_len = static_cast<uint64_t>(comma - text);
        const char *info = comma + 1;
        const uint64_t info_len = length - word_len - 1;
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
        if (fprintf(words, ",%u\n", nb_words) < 0)
            ok = false;
        if (nb_words > 0)
            put(infos, "\n", 1);
        put(infos, info, info_len);
        nb_words++;
    }
};
}  // namespace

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
    FILE *readable = qvstdc_fopen(list, "r");
    if (readable == nullptr) {
        QV_RAISE(QV_ERR_ERROR, kCannotOpen, list);
        free_d_string(sort_path);
        return 0;
    }
    p_fclose(readable);
    if (t_sort(list, sort_path->buff, TSORT_MODE_BYTES, 0, 1, SORT_CHUNK_BYTES) != 0) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot sort the list\n", list);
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
        if (length == 0 || (line->buff[0] == ',' && keep_comma_lines == 0))
            continue;
        if (std::memchr(line->buff, ',', length) == nullptr) {
            QV_RAISE(QV_ERR_ERROR, "%s", SEG_MDIC_NO_COMMA);
            continue;
        }
        g.line(line->buff, length);
    }
    // The last info line ends too: a reader of lines would otherwise lose an empty one.
    if (g.ok && g.nb_words > 0)
        g.put(g.infos, "\n", 1);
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
