// url_disk_cache: a merge sorts the list file (runs inside the frontier directory), merges
// it with the disk file into "<disk>.new" and renames that over the disk file; only then
// are the new URLs marked, counted and queued, so a failed merge leaves everything as it was.
#include "qvcrawler/url_disk_cache.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "qvcrawler/nfrontier.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "zade/hash_string.h"
#include "zade/tsort.h"

// Decides whether a URL has been seen before, using two in-memory lists, a bit filter and a sorted
// file on disk. A URL the filter rules out is new: it is queued at once and put on the recent
// list. One the filter may know goes on the unknown list and is queued only if a merge does not
// find it in the disk file. A list that reaches its limit is merged into the disk file, and the
// URLs it added are then marked in the filter. The lists' files and the filter can be saved and
// loaded again to carry on later.
static const char zero_bits_text[] = "the bit filter of the disk cache needs at least one bit\n";
static const char write_list_text[] = "can't write %s\n";
static const char merge_failed_text[] = "can't merge %s into %s\n";
static const char too_many_recent_text[] = "too many cache urls in the file";
static const char too_many_unknown_text[] = "there are too many unknowns in the file\n";
static const char mhash_write_text[] = "The ndue_mhash.txt can't be open to write!\n";
static const char mhash_read_text[] = "The ndue_mhash.txt can't be open to read!\n";
static const char mhash_short_text[] = "%s is cut short: every filter bit is set\n";
static const char mhash_long_text[] = "%s does not match a filter of %u bits: every filter bit is set\n";

namespace {

// Each word carries 16 filter bits, so 40 bits need 3 words. An exact multiple gets a spare one:
// 32 bits also give 3. The filter file uses the same count, so changing it makes saved filters
// unreadable.
uint32_t nb_words_of(uint32_t nb_bits)
{
    return nb_bits / 16 + 1;
}

url_list_file *init_url_list_file(const char *directory, const char *name)
{
    auto *list = static_cast<url_list_file *>(qv_alloc0(sizeof(url_list_file)));
    if (list == nullptr)
        return nullptr;
    list->limit = URL_LIST_LIMIT;
    list->dictionary = init_hash_string(URL_LIST_DICTIONARY_SIZE, 0);
    // The name brings its own leading slash.
    list->path = init_sprintf_d_string("%s%s", directory, name);
    if (list->dictionary == nullptr || list->path == nullptr) {
        free_hash_string(list->dictionary);
        free_d_string(list->path);
        qv_free(list);
        return nullptr;
    }
    return list;
}

void free_url_list_file(url_list_file *list)
{
    if (list == nullptr)
        return;
    if (list->file != nullptr)
        fclose(list->file);
    free_hash_string(list->dictionary);
    free_d_string(list->path);
    qv_free(list);
}

// Empties the list in memory and closes its file without deleting it; the next append opens that
// file with "w" and so truncates it.
void reset_url_list_file(url_list_file *list)
{
    clear_hash_string(list->dictionary);
    list->nb_entries = 0;
    if (list->file != nullptr)
        fclose(list->file);
    list->file = nullptr;
}

// Appends the URL to the list's file, creating the file when none is open. False when the
// file cannot be created (silently, as the caller answers 0) or written (after an error).
bool append_to_list(url_list_file *list, const char *url)
{
    // Opening with "w" throws away whatever an earlier list left there. A loaded list is not
    // affected, because loading leaves its file open for appending.
    if (list->file == nullptr) {
        list->file = fopen(list->path->buff, "w");
        if (list->file == nullptr)
            return false;
    }
    if (fputs(url, list->file) == EOF || fputc('\n', list->file) == EOF) {
        QV_RAISE(QV_ERR_ERROR, write_list_text, list->path->buff);
        return false;
    }
    return true;
}

// Turns a URL into three 32-bit numbers that wrap on overflow. For "a", byte 97, they are 97 << 7
// = 12416, 97 << 3 = 776 and (12416 + 97) << 5 = 400416. Saved filters depend on these exact
// values, so a changed formula would make their bits meaningless.
void three_hashes(const char *url, uint32_t h[3])
{
    uint32_t h1 = 0, h2 = 0, h3 = 0;
    // Read as unsigned, so bytes above 127 hash alike whether or not char is signed.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(url); *p != 0; p++) {
        const uint32_t b = *p;
        const uint32_t n1 = (h1 + b + h2) << 7;
        const uint32_t n2 = (b + h3 * h2) << 3;
        // Uses the new first value but the old third one; the three are stored only after all have
        // been computed, and that order is part of the result.
        const uint32_t n3 = ((h3 ^ n1) + b) << 5;
        h1 = n1;
        h2 = n2;
        h3 = n3;
    }
    h[0] = h1;
    h[1] = h2;
    h[2] = h3;
}

// Merges the list into the disk file. On success the disk file is the union and taken holds
// the list's new URLs; on failure (after an error) both files are as they were.
bool merge_list(url_list_file *list, disk_url_set *disk, d_strings *taken)
{
    // The close pushes out buffered lines before the sort reads the file by name, and a failure
    // here stops the merge, since the list could be incomplete.
    const int closed = fclose(list->file);
    list->file = nullptr;
    const char *list_path = list->path->buff, *disk_path = disk->path->buff;
    d_string *sorted = init_sprintf_d_string("%s.sort", list_path);
    d_string *fresh = init_sprintf_d_string("%s.new", disk_path);
    bool merged = false;
    if (closed == 0 && sorted != nullptr && fresh != nullptr &&
        t_sort_in(disk->directory->buff, list_path, sorted->buff, TSORT_MODE_BYTES, 0, 1, URL_MERGE_SORT_CHUNK) == 0) {
        FILE *in = fopen(sorted->buff, "r");
        // Keep this the last call before errno is tested below, or the error of some other call
        // would be taken for this one.
        FILE *known = fopen(disk_path, "r");
        // Only an absent disk file means "nothing known yet"; one that cannot be read must
        // not be replaced by the list alone.
        const bool disk_usable = known != nullptr || errno == ENOENT;
        FILE *out = disk_usable ? fopen(fresh->buff, "w") : nullptr;
        if (in != nullptr && out != nullptr)
            merged = merge_url_files(in, known, out, taken) == 1;
        if (in != nullptr)
            fclose(in);
        if (known != nullptr)
            fclose(known);
        // Buffered output may fail only at the close, so its result must count before the rename
        // replaces the good disk file.
        if (out != nullptr && fclose(out) != 0)
            merged = false;
        merged = merged && rename(fresh->buff, disk_path) == 0;
        if (!merged)
            remove(fresh->buff);
    }
    // The list file goes only when its URLs are already in the disk file.
    if (merged)
        remove(list_path);
    else
        QV_RAISE(QV_ERR_ERROR, merge_failed_text, list_path, disk_path);
    free_d_string(sorted);
    free_d_string(fresh);
    return merged;
}

// Called for each dictionary entry, with the output file passed as the user pointer. The entry's
// number is ignored; 1 means the line was written whole.
int write_listed_url(const char *key, uint32_t length, uint32_t, void *user)
{
    FILE *file = static_cast<FILE *>(user);
    return fwrite(key, 1, length, file) == length && fputc('\n', file) != EOF ? 1 : 0;
}

// After a merge: a fresh list on success. On failure the list file may have lost its tail
// (its close may be what failed): it is written anew from the dictionary, which still
// holds every listed URL, and the next addition retries the merge.
void restart_list(url_list_file *list, bool merged)
{
    // On a failed merge the entry count stays at or above the limit, and that is what makes the
    // next addition try again.
    list->file = fopen(list->path->buff, "w");
    if (merged) {
        list->nb_entries = 0;
        clear_hash_string(list->dictionary);
    } else if (list->file != nullptr) {
        enumerate_hash_string(list->dictionary, write_listed_url, list->file);
    }
}

// Brings the filter, the count and, when a frontier is given, the crawl queue up to date with the
// URLs just added to the disk file. It must run only after a successful merge, otherwise the
// filter would claim URLs the file does not hold.
void mark_taken(disk_url_set *disk, const d_strings *taken, nfrontier *frontier, dt_engine *pool)
{
    const uint32_t n = get_nb_strings_d_strings(taken);
    for (uint32_t k = 0; k < n; k++) {
        const char *url = get_at_d_strings(nullptr, taken, k);
        add_bits_disk_url_set(disk, url);
        disk->nb_urls++;
        if (frontier != nullptr)
            add_url_nfrontier(frontier, url, pool);
    }
}

bool run_merge(url_list_file *list, disk_url_set *disk, nfrontier *frontier, dt_engine *pool)
{
    d_strings *taken = init_d_strings(URL_LIST_LIMIT);
    const bool merged = taken != nullptr && merge_list(list, disk, taken);
    if (merged)
        mark_taken(disk, taken, frontier, pool);
    if (taken != nullptr)
        rm_d_strings(taken, 0);
    restart_list(list, merged);
    return merged;
}

int add_recent_url_list(url_disk_cache *cache, const char *url, nfrontier *frontier, dt_engine *pool)
{
    url_list_file *list = cache->recent;
    // Appending comes first: if it fails, the URL is in neither the dictionary nor the frontier
    // and can be offered again.
    if (!append_to_list(list, url))
        return 0;
    add_elt_hash_string(list->dictionary, url, 1);
    add_url_nfrontier(frontier, url, pool);
    // Tested with >= because a failed merge leaves the count at the limit: with a limit of 5, the
    // sixth URL triggers the next attempt. The answer stays 1 even if the merge fails, as the URL
    // is already listed and queued.
    if (++list->nb_entries >= list->limit)
        flush_recent_url_list(list, cache->disk);
    return 1;
}

// Records a URL that may or may not be new. The answer 1 means it was noted, not that it was
// queued; that waits for the merge.
int add_unknown_url_list(url_disk_cache *cache, const char *url, nfrontier *frontier, dt_engine *pool)
{
    url_list_file *list = cache->unknown;
    if (!append_to_list(list, url))
        return 0;
    add_elt_hash_string(list->dictionary, url, 1);
    if (++list->nb_entries >= list->limit)
        resolve_unknown_url_list(list, cache->disk, frontier, pool);
    return 1;
}

int load_url_list(url_list_file *list, const char *too_many_text)
{
    int loaded = 1;
    if (FILE *file = fopen(list->path->buff, "r")) {
        line_reader lines(file);
        while (lines.next()) {
            // Duplicates are dropped before the limit is checked, so repeated lines do not use up
            // room.
            if (lines.size() == 0 || get_info_hash_string(lines.text(), list->dictionary) != QV_NONE)
                continue;
            // The entries up to the limit stay loaded although the answer is 0.
            if (list->nb_entries >= list->limit) {
                QV_RAISE(QV_ERR_ERROR, "%s", too_many_text);
                loaded = 0;
                break;
            }
            add_elt_hash_string(list->dictionary, lines.text(), 1);
            list->nb_entries++;
        }
        fclose(file);
        if (list->file != nullptr)
            fclose(list->file);
        // Append mode keeps the lines just read, which the next merge needs. When there is no file
        // to load, the list is left as it was and the answer is 1.
        list->file = fopen(list->path->buff, "a");
    }
    return loaded;
}

}  // namespace

url_disk_cache *init_url_disk_cache(const char *directory, uint32_t nb_bits)
{
    // The hashes are reduced modulo this number, so zero would divide by zero.
    if (nb_bits == 0) {
        QV_RAISE(QV_ERR_ERROR, zero_bits_text);
        return nullptr;
    }
    // Zeroed memory lets the free function below handle a cache that was only partly built.
    auto *cache = static_cast<url_disk_cache *>(qv_alloc0(sizeof(url_disk_cache)));
    if (cache == nullptr)
        return nullptr;
    cache->recent = init_url_list_file(directory, "/ndue_cache.txt");
    cache->unknown = init_url_list_file(directory, "/ndue_unknown.txt");
    cache->disk = static_cast<disk_url_set *>(qv_alloc0(sizeof(disk_url_set)));
    if (cache->disk != nullptr) {
        cache->disk->nb_bits = nb_bits;
        cache->disk->path = init_sprintf_d_string("%s/ndue_disk_cache.txt", directory);
        cache->disk->directory = strdup_d_string(directory);
        cache->disk->words = static_cast<uint32_t *>(qv_alloc0(sizeof(uint32_t) * uint64_t{nb_words_of(nb_bits)}));
    }
    if (cache->recent == nullptr || cache->unknown == nullptr || cache->disk == nullptr ||
        cache->disk->path == nullptr || cache->disk->directory == nullptr || cache->disk->words == nullptr) {
        free_url_disk_cache(cache);
        return nullptr;
    }
    return cache;
}

void free_url_disk_cache(url_disk_cache *cache)
{
    if (cache == nullptr)
        return;
    free_url_list_file(cache->recent);
    free_url_list_file(cache->unknown);
    if (cache->disk != nullptr) {
        free_d_string(cache->disk->path);
        free_d_string(cache->disk->directory);
        qv_free(cache->disk->words);
        qv_free(cache->disk);
    }
    qv_free(cache);
}

// Forgets all that is held in memory. The disk file is not touched, so a later merge still
// compares against the URLs in it.
void reset_url_disk_cache(url_disk_cache *cache)
{
    reset_url_list_file(cache->recent);
    reset_url_list_file(cache->unknown);
    memset(cache->disk->words, 0, sizeof(uint32_t) * uint64_t{nb_words_of(cache->disk->nb_bits)});
    cache->disk->nb_urls = 0;
}

// With 1000 bits, "a" hashes to 12416, 776 and 400416, which reduce to 416, 776 and 416. That sets
// word 26 bit 0 and word 48 bit 8, so two hashes may share a bit.
void add_bits_disk_url_set(disk_url_set *disk, const char *url)
{
    uint32_t h[3];
    three_hashes(url, h);
    for (uint32_t k : h) {
        k %= disk->nb_bits;
        disk->words[k / 16] |= uint32_t{1} << (k % 16);
    }
}

int maybe_contains_disk_url_set(const disk_url_set *disk, const char *url)
{
    uint32_t h[3];
    three_hashes(url, h);
    for (uint32_t k : h) {
        k %= disk->nb_bits;
        // One clear bit proves the URL was never added, because adding sets all its bits and only
        // a reset or a load replaces them. All bits set proves nothing, as other URLs may have set
        // them.
        if ((disk->words[k / 16] & (uint32_t{1} << (k % 16))) == 0)
            return 0;
    }
    return 1;
}

// Answers 1 when the URL was put on a list and 0 when it is null, empty, already listed or could
// not be written.
int add_url_url_disk_cache(url_disk_cache *cache, const char *url, nfrontier *frontier, dt_engine *pool)
{
    if (url == nullptr || *url == 0)
        return 0;
    // Listed URLs are not in the filter until their merge, so without this look-up a repeat would
    // pass as new.
    if (get_info_hash_string(url, cache->unknown->dictionary) != QV_NONE ||
        get_info_hash_string(url, cache->recent->dictionary) != QV_NONE)
        return 0;
    // The filter is not asked while the disk set counts no URLs.
    if (cache->disk->nb_urls > 0 && maybe_contains_disk_url_set(cache->disk, url) == 1)
        return add_unknown_url_list(cache, url, frontier, pool);
    return add_recent_url_list(cache, url, frontier, pool);
}

void flush_recent_url_list(url_list_file *recent, disk_url_set *disk)
{
    // No frontier is passed on, because recent URLs were queued when they were added and would
    // otherwise be queued twice.
    if (recent->file != nullptr)
        run_merge(recent, disk, nullptr, nullptr);
}

int resolve_unknown_url_list(url_list_file *unknown, disk_url_set *disk, nfrontier *frontier, dt_engine *pool)
{
    if (unknown->file == nullptr)
        return 0;
    run_merge(unknown, disk, frontier, pool);
    // Tells that a merge was attempted, not that it succeeded; 0 means there was no open list.
    return 1;
}

// Walks two sorted files side by side and writes their union. With a, c, d in the list and b, c on
// disk, the output is a, b, c, d and taken receives a and d. Both inputs must be in byte order and
// the list must hold each URL once, as only equal lines across the two files are folded.
int merge_url_files(FILE *list, FILE *disk, FILE *out, d_strings *taken)
{
    line_reader l(list);
    // The reader needs some file; without a disk file it is given the list but never advanced,
    // because has_d starts false.
    line_reader d(disk != nullptr ? disk : list);
    // Advances a side past its empty lines; false at its end.
    auto next = [](line_reader &side) {
        while (side.next())
            if (side.size() > 0)
                return true;
        return false;
    };
    auto write = [out](const line_reader &side) {
        return fwrite(side.text(), 1, side.size(), out) == side.size() && fputc('\n', out) != EOF;
    };
    auto take = [&](const line_reader &side) {
        return write(side) && (taken == nullptr || d_strings_add_str(taken, side.text()) != 0);
    };
    bool has_l = next(l);
    bool has_d = disk != nullptr && next(d);
    bool ok = true;
    while (ok && has_l) {
        if (!has_d) {
            ok = take(l);
            has_l = next(l);
            continue;
        }
        // strcmp compares bytes as unsigned values, which has to agree with the byte order the
        // list was sorted in.
        const int order = strcmp(l.text(), d.text());
        if (order < 0) {
            ok = take(l);
            has_l = next(l);
        } else if (order > 0) {
            ok = write(d);
            has_d = next(d);
        } else {
            // Equal lines are written once and both sides move on; the URL is already known, so it
            // is not taken.
            ok = write(d);
            has_l = next(l);
            has_d = next(d);
        }
    }
    while (ok && has_d) {
        ok = write(d);
        has_d = next(d);
    }
    // Flushing here brings out late write errors while the answer can still be 0.
    if (!ok || fflush(out) != 0 || ferror(out) != 0)
        return 0;
    return 1;
}

// Filter file layout (little-endian):
//   uint32  URL count of the disk set
//   m / 16 + 1 × uint32 filter words, bits 16 to 31 zero
int write_disk_url_set(FILE *file, const disk_url_set *disk)
{
    // The size must stay a multiple of four: the buffer is checked for being full only after a
    // whole value has been added.
    unsigned char buffer[4096];
    size_t used = 0;
    auto put = [&](uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8)
            buffer[used++] = static_cast<unsigned char>(value >> shift);
        if (used == sizeof buffer) {
            const bool ok = fwrite(buffer, 1, used, file) == used;
            used = 0;
            return ok;
        }
        return true;
    };
    bool ok = put(disk->nb_urls);
    const uint32_t nb_words = nb_words_of(disk->nb_bits);
    for (uint32_t w = 0; ok && w < nb_words; w++)
        ok = put(disk->words[w] & 0xFFFFu);
    ok = ok && fwrite(buffer, 1, used, file) == used && fflush(file) == 0 && ferror(file) == 0;
    return ok ? 1 : 0;
}

int read_disk_url_set(disk_url_set *disk, FILE *file)
{
    unsigned char bytes[4];
    // Cleared first, so a file too short for its count leaves zero and not the old number.
    disk->nb_urls = 0;
    const bool has_count = fread(bytes, 1, 4, file) == 4;
    if (has_count)
        disk->nb_urls = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
                        uint32_t{bytes[3]} << 24;
    const uint32_t nb_words = nb_words_of(disk->nb_bits);
    uint32_t w = 0;
    // The upper two bytes of each word are read but dropped, keeping the words within their 16
    // bits.
    for (; has_count && w < nb_words && fread(bytes, 1, 4, file) == 4; w++)
        disk->words[w] = (uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8) & 0xFFFFu;
    const bool whole = w == nb_words;
    // One more byte means the file was written for a larger filter. A 40-bit filter takes exactly
    // 16 bytes: the count and three words.
    if (whole && fgetc(file) == EOF)
        return 1;
    // A filter that is not this one's cannot say "new": set every bit so all goes through a merge.
    for (uint32_t k = 0; k < nb_words; k++)
        disk->words[k] = 0xFFFFu;
    if (whole)
        QV_RAISE(QV_ERR_ERROR, mhash_long_text, "ndue_mhash.txt", disk->nb_bits);
    else
        QV_RAISE(QV_ERR_ERROR, mhash_short_text, "ndue_mhash.txt");
    return 0;
}

int save_disk_url_set(const disk_url_set *disk, const char *directory)
{
    d_string *path = init_sprintf_d_string("%s/ndue_mhash.txt", directory);
    if (path == nullptr)
        return 0;
    FILE *file = fopen(path->buff, "wb");
    free_d_string(path);
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, mhash_write_text);
        return 0;
    }
    const int written = write_disk_url_set(file, disk);
    // Closed before either result is tested, so a failed write does not leave the file open and a
    // failed close still counts.
    const int closed = fclose(file);
    if (written != 1 || closed != 0) {
        QV_RAISE(QV_ERR_ERROR, write_list_text, "ndue_mhash.txt");
        return 0;
    }
    return 1;
}

int load_disk_url_set(disk_url_set *disk, const char *directory)
{
    d_string *path = init_sprintf_d_string("%s/ndue_mhash.txt", directory);
    if (path == nullptr)
        return 0;
    FILE *file = fopen(path->buff, "rb");
    if (file == nullptr) {
        free_d_string(path);
        QV_RAISE(QV_ERR_ERROR, mhash_read_text);
        return 0;
    }
    const int read = read_disk_url_set(disk, file);
    fclose(file);
    // A loaded filter is deleted because it goes stale with the next merge: read again later, it
    // would lack the new bits and call known URLs new. A rejected file stays in place.
    if (read == 1)
        remove(path->buff);
    free_d_string(path);
    return read;
}

int load_recent_url_list(url_list_file *recent)
{
    return load_url_list(recent, too_many_recent_text);
}

int load_unknown_url_list(url_list_file *unknown)
{
    return load_url_list(unknown, too_many_unknown_text);
}

// Flushes both list files and writes the filter, carrying on after a failure so that as much as
// possible is saved. The lists stay open and usable; the directory applies to the filter only,
// since the lists keep the paths they were created with.
int save_url_disk_cache(url_disk_cache *cache, const char *directory)
{
    bool flushed = true;
    for (url_list_file *list : {cache->recent, cache->unknown})
        if (list->file != nullptr && fflush(list->file) != 0) {
            QV_RAISE(QV_ERR_ERROR, write_list_text, list->path->buff);
            flushed = false;
        }
    const int saved = save_disk_url_set(cache->disk, directory);
    return flushed && saved == 1 ? 1 : 0;
}

// All three loads run whatever the others answer, so 0 means that at least one part failed, not
// that nothing was loaded.
int load_url_disk_cache(url_disk_cache *cache, const char *directory)
{
    const int recent = load_recent_url_list(cache->recent);
    const int unknown = load_unknown_url_list(cache->unknown);
    const int disk = load_disk_url_set(cache->disk, directory);
    return recent == 1 && unknown == 1 && disk == 1 ? 1 : 0;
}
