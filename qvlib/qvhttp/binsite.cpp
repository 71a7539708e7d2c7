// The site archive: pages packed and appended to chunk files, read back through the offsets
// of the table of contents, and the table's writer and reader.
#include "qvhttp/binsite.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "qvhttp/uri.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/hash_string.h"
#include "zade/hash_string_io.h"

namespace {

constexpr uint32_t kUrlBuckets = 1237;
constexpr uint32_t kFieldBuckets = 251;
constexpr uint32_t kPageRoom = 1000;
constexpr uint32_t kFieldRoom = 100;
constexpr uint32_t kPageHeader = 12;   // kind, version, body bytes

const char kCorruptPage[] = "Corrupt page (%s)";

// ---------------------------------------------------------------- file names
const char *chunk_path_binsite(binsite *site, uint32_t chunk)
{
    sprintf_d_string(site->path, "%s.chunk%u", get_buff_d_string(site->base_name), chunk);
    return get_buff_d_string(site->path);
}

FILE *chunk_file_binsite(const binsite *site, uint32_t chunk)
{
    return static_cast<FILE *>(get_at_dp_tab(site->chunk_files, chunk));
}

void close_chunk_binsite(binsite *site, uint32_t chunk)
{
    FILE *file = chunk_file_binsite(site, chunk);
    if (file == nullptr)
        return;
    fclose(file);   // every page was flushed when written
    call_set_at_dp_tab(site->chunk_files, chunk, nullptr);
    set_at_d_string(site->chunk_states, chunk, 0);
}

void close_chunks_binsite(binsite *site)
{
    for (uint32_t k = 0; k < site->chunk_count; k++)
        close_chunk_binsite(site, k);
}

// Opens chunk k for appending and records it: 1, or 0 (error raised).
int open_chunk_binsite(binsite *site, uint32_t chunk)
{
    const char *path = chunk_path_binsite(site, chunk);
    FILE *file = fopen(path, "a+b");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Cannot open chunk file \"%s\" (%s)", path, strerror(errno));
        return 0;
    }
    if (call_set_at_dp_tab(site->chunk_files, chunk, file) == nullptr ||
        set_at_d_string(site->chunk_states, chunk, BINSITE_CHUNK_APPENDING) == nullptr) {
        call_set_at_dp_tab(site->chunk_files, chunk, nullptr);
        fclose(file);
        return 0;
    }
    return 1;
}

// The end of an open chunk: where the next page goes (a file left by an earlier run, or
// bytes of a write that failed, are never overwritten). -1 when it cannot be told.
int64_t end_of_chunk_binsite(FILE *file)
{
    if (fseek(file, 0, SEEK_END) != 0)
        return -1;
    const long end = ftell(file);
    return end < 0 ? -1 : static_cast<int64_t>(end);
}

// ---------------------------------------------------------------- packed pages
void put_int32_binsite(d_string *out, int32_t value)
{
    unsigned char bytes[4];
    qv_encode_le(bytes, static_cast<uint32_t>(value), 4);
    memcat_d_string(out, bytes, 4);
}

// A cursor over a packed body that never passes its end.
struct page_cursor {
    const unsigned char *at;
    const unsigned char *end;
    const char *fault;   // the first reason the body does not hold together
};

bool take_int32_binsite(page_cursor *c, int32_t *value, const char *what)
{
    if (c->end - c->at < 4) {
        c->fault = what;
        return false;
    }
    *value = static_cast<int32_t>(qv_decode_le(c->at, 4));
    c->at += 4;
    return true;
}

// A counted text: its bytes in place (no NUL inside, which C strings could not keep).
bool take_text_binsite(page_cursor *c, const unsigned char **text, uint32_t *length, bool allow_nul, const char *what)
{
    int32_t n = 0;
    if (!take_int32_binsite(c, &n, what))
        return false;
    if (n < 0 || c->end - c->at < n || (!allow_nul && memchr(c->at, 0, static_cast<size_t>(n)) != nullptr)) {
        c->fault = what;
        return false;
    }
    *text = c->at;
    *length = static_cast<uint32_t>(n);
    c->at += n;
    return true;
}

int fail_unpack_binsite(binsite_page *page, const char *reason)
{
    clear_binsite_page(page);
    QV_RAISE(QV_ERR_ERROR, kCorruptPage, reason);
    return 0;
}

}  // namespace

// ---------------------------------------------------------------- archive life cycle
binsite *init_binsite(const char *base_name)
{
    auto *site = static_cast<binsite *>(qv_alloc0(sizeof(binsite)));
    if (site == nullptr)
        return nullptr;
    site->pages_per_chunk = BINSITE_PAGES_PER_CHUNK;
    site->base_name = strdup_d_string(base_name == nullptr ? "" : base_name);
    site->urls = init_hash_string(kUrlBuckets, 0);
    site->page_offsets = init_dl_tab(kPageRoom);
    site->field_names = init_d_strings(kFieldRoom);
    site->chunk_files = init_dp_tab(8);
    site->chunk_states = init_d_string(8);
    site->path = init_d_string(256);
    site->page_bytes = init_d_string(1000);
    if (site->base_name == nullptr || site->urls == nullptr || site->page_offsets == nullptr ||
        site->field_names == nullptr || site->chunk_files == nullptr ||
        site->chunk_states == nullptr || site->path == nullptr || site->page_bytes == nullptr) {
        free_binsite(site);
        return nullptr;
    }
    return site;
}

void free_binsite(binsite *site)
{
    if (site == nullptr)
        return;
    if (site->chunk_files != nullptr && site->chunk_states != nullptr)
        close_chunks_binsite(site);
    free_d_string(site->base_name);
    free_hash_string(site->urls);
    free_dl_tab(site->page_offsets);
    rm_d_strings(site->field_names, 0);
    free_dp_tab(site->chunk_files);
    free_d_string(site->chunk_states);
    free_d_string(site->path);
    free_d_string(site->page_bytes);
    qv_free(site);
}

void dump_binsite(binsite *)
{
}

int32_t get_compressed_binsite(const binsite *site)
{
    return site->compressed;
}

void set_compressed_binsite(binsite *site, int32_t flag)
{
    site->compressed = flag;
}

void set_read_binsite(binsite *site)
{
    close_chunks_binsite(site);
    site->writing = 0;
}

int set_write_binsite(binsite *site)
{
    if (site->writing != 0)
        return 1;
    // Pages go to the last chunk only: the full ones stay closed, so an archive of many
    // chunks holds one stream, not one per chunk.
    const uint32_t last = site->chunk_count - 1;
    if (site->chunk_count > 0 && get_at_d_string(site->chunk_states, last) != BINSITE_CHUNK_APPENDING &&
        open_chunk_binsite(site, last) == 0)
        return 0;
    site->writing = 1;
    return 1;
}

void add_field_binsite(binsite *site, const char *name)
{
    if (d_strings_add_str(site->field_names, name == nullptr ? "" : name) != 0)
        site->field_count++;
}

int get_field_binsite(const binsite *site, d_string *out, uint32_t number)
{
    if (number >= site->field_count) {
        clear_d_string(out);
        return 0;
    }
    get_at_d_strings(out, site->field_names, number);
    return 1;
}

// ---------------------------------------------------------------- pages in the archive
int add_page_binsite(binsite *site, binsite_page *page)
{
    const char *url = get_buff_d_string(page->url);
    if (url[0] == '\0') {
        QV_RAISE(QV_ERR_ERROR, "A page without URL cannot be archived");
        return -1;
    }
    if (get_info_hash_string(url, site->urls) != QV_NONE)
        return 0;
    if (site->page_count >= static_cast<uint32_t>(INT32_MAX)) {
        QV_RAISE(QV_ERR_ERROR, "The archive is full (%u pages)", site->page_count);
        return -1;
    }
    if (set_write_binsite(site) == 0)
        return -1;
    // The chunk follows from the page number: readers find it the same way.
    const uint32_t n = site->page_count;
    const uint32_t chunk = n / site->pages_per_chunk;
    if (chunk >= site->chunk_count) {
        if (open_chunk_binsite(site, chunk) == 0)
            return -1;
        if (site->chunk_count > 0)
            close_chunk_binsite(site, site->chunk_count - 1);   // full: never appended to again
        site->chunk_count = chunk + 1;
    }
    FILE *file = chunk_file_binsite(site, chunk);
    const uint32_t length = pack_binsite_page(page->packed, page, site);
    if (length == 0)
        return -1;
    const int64_t offset = end_of_chunk_binsite(file);
    if (offset < 0 || offset > static_cast<int64_t>(INT32_MAX) - length) {
        QV_RAISE(QV_ERR_ERROR, "Chunk file \"%s\" cannot take page %u", chunk_path_binsite(site, chunk), n);
        return -1;
    }
    // Flushed with every page: a page is entered only once its bytes reached the file.
    if (fwrite(get_buff_d_string(page->packed), 1, length, file) != length || fflush(file) != 0) {
        QV_RAISE(QV_ERR_ERROR, "Cannot write chunk file \"%s\" (%s)", chunk_path_binsite(site, chunk), strerror(errno));
        clearerr(file);
        return -1;
    }
    if (set_at_dl_tab(site->page_offsets, n, static_cast<int32_t>(offset)) == nullptr ||
        add_elt_hash_string(site->urls, url, n) == HASH_STRING_ADD_FAILED)
        return -1;
    site->page_count = n + 1;
    return 1;
}

binsite_page *get_page_from_url_binsite(binsite_page *page, const char *url, binsite *site)
{
    const uint32_t n = get_info_hash_string(url, site->urls);
    if (n == QV_NONE)
        return nullptr;
    if (get_page_from_id_binsite(page, n, site) == nullptr)
        return nullptr;
    if (strcmp(get_buff_d_string(page->url), url) != 0) {
        QV_RAISE(QV_ERR_ERROR, "Page %u of \"%s\" is not the page of its URL", n, get_buff_d_string(site->base_name));
        clear_binsite_page(page);
        return nullptr;
    }
    return page;
}

binsite_page *get_page_from_id_binsite(binsite_page *page, uint32_t number, binsite *site)
{
    if (number >= site->page_count)
        return nullptr;
    const uint32_t chunk = number / site->pages_per_chunk;
    FILE *appending = chunk_file_binsite(site, chunk);
    if (appending != nullptr)
        fflush(appending);
    const char *path = chunk_path_binsite(site, chunk);
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Cannot open chunk file \"%s\" (%s)", path, strerror(errno));
        return nullptr;
    }
    binsite_page *result = nullptr;
    int32_t kind = 0, version = 0, body = 0;
    const int32_t offset = get_at_dl_tab(site->page_offsets, number);
    if (offset < 0 || fseek(file, offset, SEEK_SET) != 0 || !qv_try_read_int32_t(file, &kind) ||
        !qv_try_read_int32_t(file, &version) || !qv_try_read_int32_t(file, &body)) {
        QV_RAISE(QV_ERR_ERROR, kCorruptPage, "truncated record header");
    } else if (kind != BINSITE_PAGE_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type (%d)", kind);
    } else if (version != BINSITE_PAGE_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version (%d)", version);
    } else if (body < 0 || static_cast<uint32_t>(body) > BINSITE_MAX_PAGE - kPageHeader) {
        QV_RAISE(QV_ERR_ERROR, kCorruptPage, "record size");
    } else if (qv_check_remaining_bytes(file, static_cast<uint64_t>(body), "page") != 0 &&
               d_string_adapt_size(site->page_bytes, static_cast<uint64_t>(body)) != 0) {
        char *bytes = get_buff_d_string(site->page_bytes);
        if (fread(bytes, 1, static_cast<size_t>(body), file) != static_cast<size_t>(body))
            QV_RAISE(QV_ERR_ERROR, kCorruptPage, "truncated record");
        else if (unpack_binsite_page(page, reinterpret_cast<const unsigned char *>(bytes), static_cast<uint64_t>(body)))
            result = page;
    }
    fclose(file);
    return result;
}

// ---------------------------------------------------------------- table of contents
int write_binsite_toc(binsite *site)
{
    for (uint32_t k = 0; k < site->chunk_count; k++) {
        FILE *chunk = chunk_file_binsite(site, k);
        if (chunk != nullptr && fflush(chunk) != 0) {
            QV_RAISE(QV_ERR_ERROR, "Cannot write chunk file \"%s\" (%s)", chunk_path_binsite(site, k), strerror(errno));
            return 0;
        }
    }
    const char *base = get_buff_d_string(site->base_name);
    d_string *final_path = init_sprintf_d_string("%s.binsite", base);
    d_string *temporary = init_sprintf_d_string("%s.binsite.new", base);
    if (final_path == nullptr || temporary == nullptr) {
        free_d_string(final_path);
        free_d_string(temporary);
        return 0;
    }
    int ok = 0;
    FILE *file = fopen(get_buff_d_string(temporary), "wb");
    if (file != nullptr) {
        ok = qv_write_int32_t(file, BINSITE_FILE_TYPE) && qv_write_int32_t(file, BINSITE_VERSION) &&
             qv_write_int32_t(file, static_cast<int32_t>(site->page_count)) && write_hash_string(file, site->urls);
        for (uint32_t i = 0; ok && i < site->page_count; i++)
            ok = qv_write_int32_t(file, get_at_dl_tab(site->page_offsets, i));
        ok = fflush(file) == 0 && ok;
        ok = fclose(file) == 0 && ok;
        // The old table stays whole until the new one is.
        ok = ok && rename(get_buff_d_string(temporary), get_buff_d_string(final_path)) == 0;
    }
    if (!ok) {
        QV_RAISE(QV_ERR_ERROR, "Cannot write file \"%s\" (%s)", get_buff_d_string(final_path), strerror(errno));
        remove(get_buff_d_string(temporary));
    }
    free_d_string(final_path);
    free_d_string(temporary);
    return ok;
}

namespace {

struct toc_check {
    uint32_t page_count;
    unsigned char *seen;   // one byte per page number
    bool bad;
};

int check_url_binsite(const char *, uint32_t, uint32_t info, void *user)
{
    auto *check = static_cast<toc_check *>(user);
    if (info >= check->page_count || check->seen[info] != 0) {
        check->bad = true;
        return 0;
    }
    check->seen[info] = 1;
    return 1;
}

// The table's body after its header: 1 with the archive filled, else 0 (error raised).
int read_toc_body_binsite(FILE *file, binsite *site, const char *path)
{
    int32_t count = 0;
    if (!qv_try_read_int32_t(file, &count) || count < 0) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt table of contents \"%s\" (page count)", path);
        return 0;
    }
    hash_string *urls = read_hash_string(file);
    if (urls == nullptr)
        return 0;
    free_hash_string(site->urls);
    site->urls = urls;
    const uint32_t n = static_cast<uint32_t>(count);
    if (nb_elt_hash_string(urls) != n) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt table of contents \"%s\" (%u URLs for %u pages)", path,
                 nb_elt_hash_string(urls), n);
        return 0;
    }
    if (qv_check_remaining_bytes(file, 4ULL * n, "table of contents") == 0)
        return 0;
    // Every URL names a page of its own.
    toc_check check{n, static_cast<unsigned char *>(qv_alloc0(n + 1ULL)), false};
    if (check.seen == nullptr)
        return 0;
    enumerate_hash_string(urls, check_url_binsite, &check);
    qv_free(check.seen);
    if (check.bad) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt table of contents \"%s\" (page numbers)", path);
        return 0;
    }
    if (n > 0 && dl_tab_adjust_size(site->page_offsets, n) == 0)
        return 0;
    for (uint32_t i = 0; i < n; i++) {
        int32_t offset = 0;
        if (!qv_try_read_int32_t(file, &offset) || offset < 0) {
            QV_RAISE(QV_ERR_ERROR, "Corrupt table of contents \"%s\" (offset of page %u)", path, i);
            return 0;
        }
        set_at_dl_tab(site->page_offsets, i, offset);
    }
    site->page_count = n;
    site->chunk_count = (n + site->pages_per_chunk - 1) / site->pages_per_chunk;
    return 1;
}

}  // namespace

binsite *read_binsite_toc(const char *base_name)
{
    d_string *path = init_sprintf_d_string("%s.binsite", base_name == nullptr ? "" : base_name);
    if (path == nullptr)
        return nullptr;
    FILE *file = fopen(get_buff_d_string(path), "rb");
    binsite *site = nullptr;
    if (file != nullptr) {
        int32_t kind = 0, version = 0;
        const bool header = qv_try_read_int32_t(file, &kind) && qv_try_read_int32_t(file, &version);
        if (!header || kind != BINSITE_FILE_TYPE) {
            QV_RAISE(QV_ERR_ERROR, "Incorrect file type (%d)", kind);
        } else if (version != BINSITE_VERSION) {
            QV_RAISE(QV_ERR_ERROR, "Unknown version (%d)", version);
        } else {
            site = init_binsite(base_name);
            if (site != nullptr && read_toc_body_binsite(file, site, get_buff_d_string(path)) == 0) {
                free_binsite(site);
                site = nullptr;
            }
        }
        fclose(file);
    }
    free_d_string(path);
    return site;
}

// ---------------------------------------------------------------- page life cycle
binsite_page *init_binsite_page()
{
    auto *page = static_cast<binsite_page *>(qv_alloc0(sizeof(binsite_page)));
    if (page == nullptr)
        return nullptr;
    page->url = init_d_string(128);
    page->field_index = init_hash_string(kFieldBuckets, 0);
    page->field_names = init_d_strings(kFieldRoom);
    page->data = init_d_string(1000);
    page->field_offsets = init_dl_tab(kFieldRoom);
    page->field_lengths = init_dl_tab(kFieldRoom);
    page->packed = init_d_string(1000);
    if (page->url == nullptr || page->field_index == nullptr || page->field_names == nullptr ||
        page->data == nullptr || page->field_offsets == nullptr || page->field_lengths == nullptr ||
        page->packed == nullptr) {
        free_binsite_page(page);
        return nullptr;
    }
    return page;
}

void free_binsite_page(binsite_page *page)
{
    if (page == nullptr)
        return;
    free_d_string(page->url);
    free_hash_string(page->field_index);
    rm_d_strings(page->field_names, 0);
    free_d_string(page->data);
    free_dl_tab(page->field_offsets);
    free_dl_tab(page->field_lengths);
    free_d_string(page->packed);
    qv_free(page);
}

void clear_binsite_page(binsite_page *page)
{
    clear_d_string(page->url);
    clear_hash_string(page->field_index);
    clear_d_strings(page->field_names);
    clear_d_string(page->data);
    clear_d_string(page->packed);
    page->last_modified = 0;
    page->data_used = 0;
    page->field_count = 0;
}

int set_url_binsite_page(binsite_page *page, const char *url)
{
    return strcpy_d_string(page->url, url == nullptr ? "" : url) != 0 ? 1 : 0;
}

const char *get_url_binsite_page(const binsite_page *page, d_string *out)
{
    if (out == nullptr)
        return get_buff_d_string(page->url);
    strcpy_d_string(out, get_buff_d_string(page->url));
    return get_buff_d_string(out);
}

void set_last_modified_binsite_page(binsite_page *page, int32_t value)
{
    page->last_modified = value;
}

int32_t get_last_modified_binsite_page(const binsite_page *page)
{
    return page->last_modified;
}

int add_data_binsite_page(binsite_page *page, const char *name, const char *bytes, uint32_t length)
{
    if (name == nullptr || name[0] == '\0' || get_info_hash_string(name, page->field_index) != QV_NONE)
        return 0;
    const uint64_t needed = static_cast<uint64_t>(page->data_used) + length + 1;
    if (needed > BINSITE_MAX_PAGE)
        return 0;
    if (needed >= page->data->capacity && exp_adjust_size_d_string(page->data, needed, 1.3f) == 0)
        return 0;
    const uint32_t f = page->field_count;
    if (add_elt_hash_string(page->field_index, name, f) == HASH_STRING_ADD_FAILED ||
        d_strings_add_str(page->field_names, name) == 0 ||
        set_at_dl_tab(page->field_offsets, f, static_cast<int32_t>(page->data_used)) == nullptr ||
        set_at_dl_tab(page->field_lengths, f, static_cast<int32_t>(length)) == nullptr)
        return 0;
    char *at = get_buff_d_string(page->data) + page->data_used;
    const size_t copied = bytes == nullptr ? 0 : strnlen(bytes, length);
    if (copied > 0)
        memcpy(at, bytes, copied);
    memset(at + copied, 0, length + 1 - copied);
    page->field_count = f + 1;
    page->data_used += length + 1;
    set_last_char_pos_d_string(page->data, page->data_used);
    return 1;
}

uint32_t get_field_count_binsite_page(const binsite_page *page)
{
    return page->field_count;
}

const char *get_field_name_binsite_page(const binsite_page *page, uint32_t number)
{
    if (number >= page->field_count)
        return nullptr;
    return get_at_d_strings(nullptr, page->field_names, number);
}

const char *get_data_binsite_page(const binsite_page *page, const char *name, uint32_t *length)
{
    const uint32_t f = get_info_hash_string(name, page->field_index);
    if (f == QV_NONE)
        return nullptr;
    *length = static_cast<uint32_t>(get_at_dl_tab(page->field_lengths, f));
    return get_buff_d_string(page->data) + get_at_dl_tab(page->field_offsets, f);
}

void display_binsite_page(const binsite_page *)
{
}

void display_binsite_page_std(const binsite_page *)
{
}

// ---------------------------------------------------------------- packed form
uint32_t pack_binsite_page(d_string *packed, binsite_page *page, const binsite *)
{
    if (packed == nullptr)
        packed = page->packed;
    uint64_t size = kPageHeader + 12 + last_c_d_string(page->url);
    for (uint32_t f = 0; f < page->field_count; f++)
        size += 8 + strlen(get_field_name_binsite_page(page, f)) +
                static_cast<uint32_t>(get_at_dl_tab(page->field_lengths, f));
    if (size > BINSITE_MAX_PAGE) {
        // The message names the page without the password its URL may hold.
        d_string *shown = init_d_string(64);
        QV_RAISE(QV_ERR_ERROR, "Page \"%s\" is too large to archive (%llu bytes)",
                 shown == nullptr ? "" : redact_url_text_qvuri(shown, get_buff_d_string(page->url)),
                 static_cast<unsigned long long>(size));
        free_d_string(shown);
        return 0;
    }
    clear_d_string(packed);
    if (d_string_adapt_size(packed, size) == 0)
        return 0;
    put_int32_binsite(packed, BINSITE_PAGE_TYPE);
    put_int32_binsite(packed, BINSITE_PAGE_VERSION);
    put_int32_binsite(packed, static_cast<int32_t>(size - kPageHeader));
    put_int32_binsite(packed, static_cast<int32_t>(last_c_d_string(page->url)));
    memcat_d_string(packed, get_buff_d_string(page->url), last_c_d_string(page->url));
    put_int32_binsite(packed, page->last_modified);
    put_int32_binsite(packed, static_cast<int32_t>(page->field_count));
    for (uint32_t f = 0; f < page->field_count; f++) {
        const char *name = get_field_name_binsite_page(page, f);
        const auto length = static_cast<uint32_t>(get_at_dl_tab(page->field_lengths, f));
        put_int32_binsite(packed, static_cast<int32_t>(strlen(name)));
        memcat_d_string(packed, name, strlen(name));
        put_int32_binsite(packed, static_cast<int32_t>(length));
        memcat_d_string(packed, get_buff_d_string(page->data) + get_at_dl_tab(page->field_offsets, f), length);
    }
    if (last_c_d_string(packed) != size)
        return 0;   // a string could not grow
    return static_cast<uint32_t>(size);
}

int unpack_binsite_page(binsite_page *page, const unsigned char *bytes, uint64_t length)
{
    clear_binsite_page(page);
    page_cursor c{bytes, bytes + length, nullptr};
    const unsigned char *text = nullptr;
    uint32_t n = 0;
    int32_t modified = 0, fields = 0;
    if (!take_text_binsite(&c, &text, &n, false, "URL"))
        return fail_unpack_binsite(page, c.fault);
    if (n == 0)
        return fail_unpack_binsite(page, "empty URL");
    if (memcpy_d_string(page->url, text, n) == 0)
        return 0;
    if (!take_int32_binsite(&c, &modified, "last modified") || !take_int32_binsite(&c, &fields, "field count"))
        return fail_unpack_binsite(page, c.fault);
    // Each field takes at least 8 bytes: a count beyond what is left is corrupt before anything grows.
    if (fields < 0 || static_cast<uint64_t>(fields) > static_cast<uint64_t>(c.end - c.at) / 8)
        return fail_unpack_binsite(page, "field count");
    page->last_modified = modified;
    d_string *name = init_d_string(32);
    if (name == nullptr)
        return 0;
    for (int32_t f = 0; f < fields; f++) {
        const unsigned char *value = nullptr;
        uint32_t name_length = 0, value_length = 0;
        if (!take_text_binsite(&c, &text, &name_length, false, "field name") ||
            !take_text_binsite(&c, &value, &value_length, true, "field value")) {
            free_d_string(name);
            return fail_unpack_binsite(page, c.fault);
        }
        if (memcpy_d_string(name, text, name_length) == 0 ||
            add_data_binsite_page(page, get_buff_d_string(name), reinterpret_cast<const char *>(value),
                                  value_length) == 0) {
            free_d_string(name);
            return fail_unpack_binsite(page, "field");
        }
        // add_data stops at a zero byte; the stored value keeps every byte.
        memcpy(get_buff_d_string(page->data) + get_at_dl_tab(page->field_offsets, static_cast<uint32_t>(f)), value,
               value_length);
    }
    free_d_string(name);
    if (c.at != c.end)
        return fail_unpack_binsite(page, "bytes after the last field");
    return 1;
}
