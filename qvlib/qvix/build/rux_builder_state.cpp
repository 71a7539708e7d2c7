// The builder state file (layout drawn in rux_builder_state.h) and the readers of a live
// builder's document tables.
#include "qvix/build/rux_builder_state.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qvix/build/coll_context.h"
#include "qvix/index/rux.h"
#include "qvix/build/rux_builder.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_error_log.h"
#include "qvmemd/mem.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/list_set.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvzp/hf_ascii.h"
#include "qvzp/hf_ascii_io.h"
#include "zade/hash_long.h"

namespace {

// Saves a builder's tables to a stream, rebuilds a builder from such a stream, and lets callers
// read the document tables of a builder in memory. write_rux_builder and read_state pass through
// the same fields in the same order under the same conditions, since the sizes of later tables
// come from counts read earlier; a change to one needs its twin in the other. The writer latches a
// failure and goes on, while the reader stops at the first one and keeps its reason.
// check_consistent then ties the tables to each other before the builder is handed out. The view
// functions at the end lend the builder's own arrays to a document table, so a view must be
// dropped before those arrays move.
constexpr int32_t kStateVersion = 1;

// ---------------------------------------------------------------- writing

// Table values up to count; a table shorter than count cannot be written.
const int32_t *values_of(const dl_tab *table, uint64_t count)
{
    // Null has two meanings, nothing to write and a table too short. The state_writer methods
    // return early on a count of 0, so for them null is a failure.
    if (count == 0)
        return nullptr;
    return table != nullptr && table->size >= count ? table->values : nullptr;
}

// A per-local-term table at its full width, copied for the time of a write while the
// builder holds it packed.
struct term_table {
    // Set only while the tables are packed, and the one pointer this struct owns. The pointer in
    // table is either this copy or the builder's own column, and is null when the copy could not
    // be made.
    dl_tab *copy = nullptr;
    const dl_tab *table;
    // A nonzero flushed picks nb_flushed, 0 picks last_field_doc.
    term_table(const rux_builder *b, int flushed) : table(flushed != 0 ? b->nb_flushed : b->last_field_doc)
    {
        if (term_tables_packed_rux_builder(b) == 1)
            table = copy = copy_term_table_rux_builder(b, flushed);
    }
    ~term_table() { free_dl_tab(copy); }
    // Copying is ruled out because two objects would free the same copy.
    term_table(const term_table &) = delete;
    term_table &operator=(const term_table &) = delete;
};

const uint64_t *values_of(const dsz_tab *table, uint64_t count)
{
    if (count == 0)
        return nullptr;
    return table != nullptr && table->size >= count ? table->values : nullptr;
}

const float *values_of(const df_tab *table, uint64_t count)
{
    if (count == 0)
        return nullptr;
    return table != nullptr && table->size >= count ? table->values : nullptr;
}

const char *text_of(const d_string *text, uint64_t length)
{
    if (length == 0)
        return nullptr;
    // Tested against the capacity, not the string's own length: the number of bytes in use is the
    // counter the builder keeps beside the text, and that is what the caller passes.
    return text != nullptr && text->capacity >= length ? text->buff : nullptr;
}

// A failure sets out.ok to false and nothing here sets it back, so the fields can be written one
// after another and the result asked once at the end. The members out and file stand for the same
// stream; file is what embedded writers are given.
struct state_writer {
    qv_file_sink out;
    FILE *file;

    explicit state_writer(FILE *stream) : out(stream), file(stream) {}

    bool fail() { return out.ok = false; }
    void ints(const dl_tab *table, int64_t count)
    {
        // A count of 0 or less writes nothing and is no failure, which lets a column be null while
        // the builder has no entries for it.
        if (count <= 0)
            return;
        const int32_t *v = values_of(table, static_cast<uint64_t>(count));
        if (v == nullptr) {
            fail();
            return;
        }
        out.words(v, static_cast<uint64_t>(count));
    }
    void sizes(const dsz_tab *table, int64_t count)
    {
        if (count <= 0)
            return;
        const uint64_t *v = values_of(table, static_cast<uint64_t>(count));
        if (v == nullptr) {
            fail();
            return;
        }
        // Stops at the first failed write instead of running through the rest of a long table.
        for (int64_t i = 0; i < count && out.ok; i++)
            out.u64(v[i]);
    }
    void floats(const df_tab *table, int64_t count)
    {
        if (count <= 0)
            return;
        const float *v = values_of(table, static_cast<uint64_t>(count));
        if (v == nullptr) {
            fail();
            return;
        }
        for (int64_t i = 0; i < count && out.ok; i++) {
            // The bits are moved as they are, with no conversion to text or to another type, so
            // the value read back is the same float down to the sign of zero.
            uint32_t bits;
            std::memcpy(&bits, &v[i], 4);
            out.u32(bits);
        }
    }
    void text(const d_string *text, int64_t length)
    {
        if (length <= 0)
            return;
        const char *bytes = text_of(text, static_cast<uint64_t>(length));
        if (bytes == nullptr) {
            fail();
            return;
        }
        out.bytes(bytes, static_cast<uint64_t>(length));
    }
    // An embedded form written by its own writer.
    void part(int written)
    {
        // An embedded writer returns 0 on failure, and that fails the whole state.
        if (out.ok && written == 0)
            fail();
    }
};

// ---------------------------------------------------------------- reading

struct state_reader {
    // The member in keeps its own measure of what is left of the stream, which need() tests. Code
    // that reads through file directly must call resync() before in is used again, or that measure
    // is out of date.
    FILE *file;
    qv_file_source in;
    const char *reason = nullptr;   // set with the first failure; null: memory ran out

    explicit state_reader(FILE *stream) : file(stream), in(stream) {}

    bool fail(const char *why)
    {
        // The first reason stays, being the one nearest to the cause. Returning false without
        // coming through here means that memory ran out, and read_rux_builder then raises no
        // corruption error.
        if (reason == nullptr)
            reason = why;
        return false;
    }
    // After an embedded reader moved the stream: measure what is left again.
    void resync() { in = qv_file_source(file); }

    bool i32(int32_t *value) { return in.i32(value) || fail("file ends inside a count"); }
    bool i64(int64_t *value) { return in.i64(value) || fail("file ends inside a count"); }
    // A count of items of width bytes that must lie in what remains.
    bool count(int32_t *value, uint64_t width)
    {
        // A width of 0 tests the range alone, for counts whose items come later or are not in the
        // stream at all.
        if (!i32(value))
            return false;
        if (*value < 0 || static_cast<uint32_t>(*value) >= QV_NONE)
            return fail("count out of range");
        // Testing the bytes before making room keeps a damaged count from causing a huge
        // allocation: 1000 items of width 4 need 4000 bytes still to come. A count below 2^31
        // times the small widths used here cannot wrap in 64 bits.
        return in.need(static_cast<uint64_t>(*value) * width) || fail("count beyond the end of the file");
    }
    bool count64(int64_t *value, uint64_t width)
    {
        if (!i64(value))
            return false;
        // The ceiling of 2^48 leaves room for later arithmetic: eight times the count, or twice
        // the count plus one, still fits in 64 bits.
        if (*value < 0 || static_cast<uint64_t>(*value) > (1ULL << 48))
            return fail("count out of range");
        return in.need(static_cast<uint64_t>(*value) * width) || fail("count beyond the end of the file");
    }

    // count values into a new table with room for twice the count plus one (exactly count
    // when exact), replacing *table.
    bool ints(dl_tab **table, uint64_t count, bool exact = false)
    {
        if (!in.need(count * 4))
            return fail("file ends inside a table");
        // A count of 5 gives room for 11 entries, or for 5 when exact. An exact count of 0 still
        // asks for one entry, so a table is not made with no room at all.
        const uint64_t room = exact ? (count == 0 ? 1 : count) : 2 * count + 1;
        // Tested in 64 bits, ahead of the cast that would otherwise cut the room down to 32 bits.
        if (room >= QV_NONE)
            return fail("table too large");
        dl_tab *t = init_dl_tab(static_cast<uint32_t>(room));
        if (t == nullptr)
            return false;
        // The buffer holds 1024 values, so 2500 values come in steps of 1024, 1024 and 452.
        // Decoding byte by byte makes the result independent of the machine's byte order.
        unsigned char chunk[4096];
        for (uint64_t done = 0; done < count;) {
            const uint64_t n = count - done < sizeof chunk / 4 ? count - done : sizeof chunk / 4;
            if (!in.bytes(chunk, 4 * n)) {
                free_dl_tab(t);
                return fail("file ends inside a table");
            }
            for (uint64_t i = 0; i < n; i++)
                t->values[done + i] = static_cast<int32_t>(qv_decode_le(chunk + 4 * i, 4));
            done += n;
        }
        // The old table goes only after the new one is complete, so a failed read leaves the
        // builder with a table it can still free.
        free_dl_tab(*table);
        *table = t;
        return true;
    }
    bool sizes(dsz_tab **table, uint64_t count, bool exact = false)
    {
        if (!in.need(count * 8))
            return fail("file ends inside a table");
        dsz_tab *t = init_dsz_tab(exact ? (count == 0 ? 1 : count) : 2 * count + 1);
        if (t == nullptr)
            return false;
        for (uint64_t i = 0; i < count; i++) {
            if (!in.u64(&t->values[i])) {
                free_dsz_tab(t);
                return fail("file ends inside a table");
            }
        }
        free_dsz_tab(*table);
        *table = t;
        return true;
    }
    bool floats(df_tab **table, uint64_t count)
    {
        if (!in.need(count * 4))
            return fail("file ends inside a table");
        if (2 * count + 1 >= QV_NONE)
            return fail("table too large");
        df_tab *t = init_df_tab(static_cast<uint32_t>(2 * count + 1));
        if (t == nullptr)
            return false;
        for (uint64_t i = 0; i < count; i++) {
            uint32_t bits;
            if (!in.u32(&bits)) {
                free_df_tab(t);
                return fail("file ends inside a table");
            }
            std::memcpy(&t->values[i], &bits, 4);
        }
        free_df_tab(*table);
        *table = t;
        return true;
    }
    // length bytes of zero-ended texts into a new string of twice the room.
    bool text(d_string **text, uint64_t length)
    {
        if (!in.need(length))
            return fail("file ends inside a text");
        if (length > 0 && length >= (1ULL << 48))
            return fail("text too large");
        // The extra byte holds the zero set at the end below, also for an empty text, where it is
        // the only byte.
        d_string *t = init_d_string(2 * length + 1);
        if (t == nullptr)
            return false;
        if (length > 0 && !in.bytes(t->buff, length)) {
            free_d_string(t);
            return fail("file ends inside a text");
        }
        t->length = length;
        t->buff[length] = '\0';
        // With a zero as last byte, a string starting at any offset below length ends inside the
        // text. offsets_inside checks the other half, that the offsets are below length.
        if (length > 0 && t->buff[length - 1] != '\0') {
            free_d_string(t);
            return fail("text not ended by a zero byte");
        }
        free_d_string(*text);
        *text = t;
        return true;
    }
};

// Every offset of count entries lies inside a text of length bytes (strictly: each names a
// zero-ended string).
template <class T>
bool offsets_inside(const T *offsets, uint64_t count, uint64_t length)
{
    // The cast turns a negative offset into a huge number, so -1 is refused by the same
    // comparison. With a length of 0 no offset passes.
    for (uint64_t i = 0; i < count; i++)
        if (static_cast<uint64_t>(offsets[i]) >= length)
            return false;
    return true;
}

// The tables of a builder that the rest of the system indexes by the counts, checked.
bool check_consistent(state_reader &r, const rux_builder *b)
{
    // Runs after the last table is read, when each table indexed here has as many entries as its
    // count says. read_state has refused negative counts, so these casts keep their values;
    // negative table entries become large numbers and fail the comparisons below.
    const uint32_t F = static_cast<uint32_t>(b->nb_field_docs), D = static_cast<uint32_t>(b->nb_vdocs);
    const uint32_t L = static_cast<uint32_t>(b->nb_local_terms), bound = static_cast<uint32_t>(b->term_id_bound);
    if (D > F)
        return r.fail("more virtual documents than field documents");
    if (D > 0 && !offsets_inside(b->url_offsets->values, D, static_cast<uint64_t>(b->urls_length)))
        return r.fail("URL offset beyond the URLs");
    if (D > 0 && !offsets_inside(b->info_offsets->values, D, static_cast<uint64_t>(b->infos_length)))
        return r.fail("info offset beyond the info texts");
    // With no virtual documents the first field document already fails, since no number is below
    // 0.
    for (uint32_t f = 0; f < F; f++)
        if (static_cast<uint32_t>(b->vdoc_of_field_doc->values[f]) >= D)
            return r.fail("field document of no virtual document");
    for (uint32_t v = 0; v < D; v++)
        if (static_cast<uint32_t>(b->first_field_docs->values[v]) >= F)
            return r.fail("first field document beyond the field documents");
    // The view hands these columns to the searches as the document table's.
    if (const char *why = check_partition_rux_docs(reinterpret_cast<const uint32_t *>(b->vdoc_of_field_doc->values), F,
                                                   reinterpret_cast<const uint32_t *>(b->first_field_docs->values), D))
        return r.fail(why);
    // Each run ends where the next one starts, and the last ends at bool_terms_length. Starts 0,
    // 2, 2 with a length of 5 give the runs 0 to 2, an empty one, and 2 to 5. A start greater than
    // its successor would make a run of negative length.
    for (uint32_t v = 0; v < D; v++) {
        const uint32_t end = v + 1 < D ? static_cast<uint32_t>(b->bool_starts->values[v + 1])
                                       : static_cast<uint32_t>(b->bool_terms_length);
        if (static_cast<uint32_t>(b->bool_starts->values[v]) > end || end > static_cast<uint32_t>(b->bool_terms_length))
            return r.fail("Boolean runs out of order");
    }
    // The bound sizes the view's per-term tables: it is one past the largest term met, and
    // every term met is a local term or a Boolean term.
    uint64_t met = 0;
    // The sum is made in 64 bits, so the largest 32-bit id plus one does not wrap to 0 and slip
    // under the maximum.
    for (uint32_t l = 0; l < L; l++)
        met = std::max<uint64_t>(met, static_cast<uint32_t>(b->term_of_local->values[l]) + uint64_t{1});
    for (uint32_t i = 0; i < static_cast<uint32_t>(b->bool_terms_length); i++)
        met = std::max<uint64_t>(met, static_cast<uint32_t>(b->bool_terms->values[i]) + uint64_t{1});
    // Local terms 4 and 9 with a Boolean term 12 give a met of 13, and a bound of 14 is refused.
    // Without this a few bytes in the stream could make make_term_view_rux_builder allocate tables
    // far larger than the terms call for.
    if (bound > met)
        return r.fail("term id bound beyond the terms met");
    // The term map and the local terms name each other: a local index from the map is one
    // the per-local tables hold.
    if (nb_elt_hash_long(b->local_of_term) != L)
        return r.fail("term map disagrees with the local terms");
    // Equal counts and a matching index for each local term make the map and the table exact
    // inverses. A term listed twice fails, because the map gives one index for it and the other
    // entry then disagrees.
    for (uint32_t l = 0; l < L; l++) {
        if (static_cast<uint32_t>(b->term_of_local->values[l]) >= bound)
            return r.fail("local term beyond the term id bound");
        if (get_info_hash_long(b->term_of_local->values[l], b->local_of_term) != l)
            return r.fail("term map disagrees with the local terms");
        // With no field documents there is no valid number, and 0 is the one value accepted.
        if (F > 0 ? static_cast<uint32_t>(b->last_field_doc->values[l]) >= F : b->last_field_doc->values[l] != 0)
            return r.fail("last field document beyond the field documents");
        // The limit is one posting per field document: with 10 field documents a count of 10
        // passes and 11 does not.
        if (b->nb_flushed->values[l] < 0 || static_cast<uint32_t>(b->nb_flushed->values[l]) > F)
            return r.fail("posting count out of range");
    }
    // An offset equal to the length passes here, unlike a URL offset, because it marks a position
    // and not the start of a zero-ended string. The tests in the loop condition skip the loop when
    // the column is not kept.
    for (uint32_t i = 0; b->ccd_offsets != nullptr && b->concordance_level != 0 && i < F; i++)
        if (b->ccd_offsets->values[i] > static_cast<uint64_t>(b->ccd_length))
            return r.fail("concordance offset beyond the concordance");
    // This column is read only above context level 1, and as above a value equal to the count
    // passes.
    for (uint32_t f = 0; b->first_contexts != nullptr && b->context_level > 1 && f < F; f++)
        if (b->first_contexts->values[f] > static_cast<uint64_t>(b->nb_contexts))
            return r.fail("first context beyond the contexts");
    if (b->has_auth != 0 && D > 0 && !offsets_inside(b->auth_offsets->values, D, static_cast<uint64_t>(b->auths_length)))
        return r.fail("auth offset beyond the auth texts");
    return true;
}

// Fills the builder field by field in the order write_rux_builder uses. After a failure the
// builder holds a mix of old and new tables, so the caller has to discard it.
bool read_state(state_reader &r, rux_builder *b)
{
    int32_t version = 0, F = 0, D = 0, L = 0, B = 0, U = 0, M = 0, N = 0, flag = 0;
    int64_t C = 0, I = 0, A = 0;
    // The counts come before the tables they size, so they are tested for range only; each table
    // tests its own bytes when it is read.
    if (!r.i32(&version) || !r.i32(&b->term_id_bound) || !r.count(&F, 0) || !r.count64(&C, 0) || !r.count(&D, 0) ||
        !r.count(&L, 0) || !r.i32(&b->context_level))
        return false;
    if (b->term_id_bound < 0 || static_cast<uint32_t>(b->term_id_bound) >= QV_NONE)
        return r.fail("term id bound out of range");
    b->nb_field_docs = F;
    b->nb_contexts = C;
    b->nb_vdocs = D;
    b->nb_local_terms = L;
    // These two counts come from the header above, and a table that holds fewer entries than its
    // count fails the read.
    if (!r.ints(&b->last_field_doc, L) || !r.sizes(&b->context_offsets, C))
        return false;
    if (b->context_level > 1 && !r.sizes(&b->first_contexts, F))
        return false;
    if (!r.ints(&b->url_offsets, D) || !r.count(&U, 1) || !r.text(&b->urls, U))
        return false;
    b->urls_length = U;
    if (!r.sizes(&b->info_offsets, D) || !r.count64(&I, 1) || !r.text(&b->infos, I))
        return false;
    b->infos_length = I;
    if (!r.ints(&b->vdoc_of_field_doc, F) || !r.ints(&b->std_type_of_field_doc, F) ||
        !r.ints(&b->first_field_docs, D) || !r.ints(&b->dates, D) || !r.ints(&b->bool_starts, D) ||
        !r.count(&B, 4) || !r.ints(&b->bool_terms, B))
        return false;
    b->bool_terms_length = B;
    if (!r.i32(&b->concordance_level))
        return false;
    if (b->concordance_level != 0) {
        if (!r.sizes(&b->ccd_offsets, F))
            return false;
        // The code is read straight from the stream, behind the back of r.in, which is why
        // resync() follows before anything else is read.
        hf_ascii *code = read_hf_ascii(r.file);
        r.resync();
        if (code == nullptr)
            return r.fail("unreadable concordance code");
        free_hf_ascii(b->ccd_code);
        b->ccd_code = code;
        // The width is 0 because the concordance bytes are not in this stream, so their length
        // cannot be compared with what remains.
        if (!r.count64(&b->ccd_length, 0))
            return false;
    }
    if (!r.i32(&b->save_nb_doc_terms) || (b->save_nb_doc_terms != 0 && !r.ints(&b->term_counts, D)))
        return false;
    if (!r.i32(&b->has_coords))
        return false;
    if (b->has_coords != 0 &&
        (!r.floats(&b->x_coords, D) || !r.floats(&b->y_coords, D) || !r.floats(&b->z_coords, D)))
        return false;
    // Read without a condition: the writer puts an empty set here when the builder has none.
    long_list_set *records = read_long_list_set(r.file);
    r.resync();
    if (records == nullptr)
        return r.fail("unreadable chunk record positions");
    rm_long_list_set(b->chunk_records);
    b->chunk_records = records;
    if (!r.i32(&b->chunk_file_size))
        return false;
    if (b->chunk_file_size < 0)
        return r.fail("chunk file size out of range");
    hash_long *locals = read_hash_long(r.file);
    r.resync();
    if (locals == nullptr)
        return r.fail("unreadable term map");
    free_hash_long(b->local_of_term);
    b->local_of_term = locals;
    // The writer stores the complete map even when the builder still owed entries to it, so
    // nothing is owed after reading.
    b->term_map_owed = 0;
    if (!r.ints(&b->term_of_local, L) || !r.ints(&b->nb_flushed, L))
        return false;
    // Asking text() for 0 bytes only makes a fresh empty string. The marks are read separately
    // below because text() refuses bytes that do not end in a zero, and marks need not.
    if (!r.count(&M, 1) || !r.text(&b->delete_marks, 0))
        return false;
    if (M > 0) {
        // The room for twice the marks plus one includes the zero that is set after them.
        if (!d_string_adjust_size(b->delete_marks, static_cast<uint64_t>(M) * 2 + 1))
            return false;
        if (!r.in.bytes(b->delete_marks->buff, static_cast<uint64_t>(M)))
            return r.fail("file ends inside a text");
        b->delete_marks->length = static_cast<uint64_t>(M);
        b->delete_marks->buff[M] = '\0';
    }
    b->delete_marks_length = M;
    if (!r.count(&N, 0))
        return false;
    b->nb_int_fields = N;
    // Both factors are below 2^31, so the product and four times it still fit in 64 bits and
    // ints() tests the true size. Three fields over 10 documents make one table of exactly 30
    // entries.
    if (N > 0 && !r.ints(&b->int_fields, static_cast<uint64_t>(N) * static_cast<uint64_t>(D), true))
        return false;
    if (!r.i32(&b->has_auth))
        return false;
    if (b->has_auth != 0) {
        if (!r.ints(&b->auth_types, D, true) || !r.sizes(&b->auth_offsets, D, true) || !r.count64(&A, 1) ||
            !r.text(&b->auths, A))
            return false;
        b->auths_length = A;
    }
    if (!r.i32(&flag))
        return false;
    // 1 means that a configuration follows and 0 that there is none; any other value shows that
    // the stream is out of step with the fields.
    if (flag == 1) {
        coll_context *configuration = read_coll_context(r.file);
        r.resync();
        if (configuration == nullptr)
            return r.fail("unreadable configuration");
        rm_coll_context(b->configuration, 0);
        b->configuration = configuration;
    } else if (flag != 0) {
        return r.fail("configuration flag out of range");
    }
    if (b->concordance_level != 0 && F == 0) {   // a code written before any text is not one to keep
        free_hf_ascii(b->ccd_code);
        b->ccd_code = nullptr;
    }
    (void)version;   // not compared with anything
    return check_consistent(r, b);
}

// A table that a fresh builder may not have made yet, written empty.
struct empty_parts {
    // Holds tables made only for the length of one write. The destructor frees them on whichever
    // path write_rux_builder ends, so the builder's own tables must not be put here.
    long_list_set *records = nullptr;
    hash_long *locals = nullptr;
    ~empty_parts()
    {
        rm_long_list_set(records);
        free_hash_long(locals);
    }
};

// The text of string n of a table of zero-ended strings, or "" when out of range.
const char *string_at(const d_string *text, uint64_t length, uint64_t offset)
{
    if (text == nullptr || offset >= length)
        return "";
    return text->buff + offset;
}

}  // namespace

// ---------------------------------------------------------------- state file

int write_rux_builder(FILE *file, const rux_builder *b)
{
    // The document tables have to be back in the builder before the writer looks at them. If that
    // fails, nothing has been written yet.
    if (QV_FAILED(file != nullptr && b != nullptr) || bring_back_doc_tables_rux_builder(b) == 0)
        return 0;
    state_writer w(file);
    const int64_t F = b->nb_field_docs, D = b->nb_vdocs, L = b->nb_local_terms;
    w.out.i32(kStateVersion);
    w.out.i32(b->term_id_bound);
    w.out.i32(b->nb_field_docs);
    w.out.i64(b->nb_contexts);
    w.out.i32(b->nb_vdocs);
    w.out.i32(b->nb_local_terms);
    w.out.i32(b->context_level);
    // The temporary lives to the end of this statement, so a copy made from packed tables is still
    // there while ints() writes it and is freed right after.
    w.ints(term_table(b, 0).table, L);
    w.sizes(b->context_offsets, b->nb_contexts);
    if (b->context_level > 1)
        w.sizes(b->first_contexts, F);
    w.ints(b->url_offsets, D);
    w.out.i32(b->urls_length);
    w.text(b->urls, b->urls_length);
    w.sizes(b->info_offsets, D);
    w.out.i64(b->infos_length);
    w.text(b->infos, b->infos_length);
    w.ints(b->vdoc_of_field_doc, F);
    w.ints(b->std_type_of_field_doc, F);
    w.ints(b->first_field_docs, D);
    w.ints(b->dates, D);
    w.ints(b->bool_starts, D);
    w.out.i32(b->bool_terms_length);
    w.ints(b->bool_terms, b->bool_terms_length);
    w.out.i32(b->concordance_level);
    empty_parts empty;
    if (b->concordance_level != 0) {
        w.sizes(b->ccd_offsets, F);
        if (b->ccd_code != nullptr) {
            // The embedded writer puts its bytes into the same stream, at the place where
            // read_state calls read_hf_ascii.
            w.part(write_hf_ascii(file, b->ccd_code));
        } else {   // no text yet: a flat code stands in and is dropped again when read
            // The reader expects a code whenever the concordance level is not 0, so something has
            // to be written. Equal counts of 1 for the 256 byte values give a valid code that
            // favours none of them.
            uint32_t counts[256];
            for (uint32_t &c : counts)
                c = 1;
            hf_ascii *flat = make_hf_code_hf_ascii(counts);
            w.part(flat != nullptr && write_hf_ascii(file, flat));
            free_hf_ascii(flat);
        }
        w.out.i64(b->ccd_length);
    }
    w.out.i32(b->save_nb_doc_terms);
    if (b->save_nb_doc_terms != 0)
        w.ints(b->term_counts, D);
    w.out.i32(b->has_coords);
    if (b->has_coords != 0) {
        w.floats(b->x_coords, D);
        w.floats(b->y_coords, D);
        w.floats(b->z_coords, D);
    }
    const long_list_set *records = b->chunk_records;
    // The reader has no flag for a missing set, so an empty one is written in its place.
    if (records == nullptr)
        records = empty.records = init_long_list_set(1, 1);
    w.part(records != nullptr && w.out.ok && write_long_list_set(file, records));
    w.out.i32(b->chunk_file_size);
    // Three cases: no map gives an empty one, a map with entries owed or with none at all gives a
    // full one built for this write, and otherwise the builder's own is written. The count of
    // entries matters, because check_consistent refuses a map whose size differs from the number
    // of local terms.
    const hash_long *locals = b->local_of_term;
    if (locals == nullptr)
        locals = empty.locals = init_hash_long(1);
    else if (b->term_map_owed != 0 || nb_elt_hash_long(locals) == 0)
        locals = empty.locals = full_term_map_rux_builder(b);   // as entered or made, not kept
    w.part(locals != nullptr && w.out.ok && write_hash_long(file, locals));
    // Held rising, the local terms are written from a table made for the write; a copy that
    // cannot be made fails it.
    dl_tab *rising = b->rising_terms != nullptr ? copy_local_terms_rux_builder(b) : nullptr;
    w.ints(b->rising_terms != nullptr ? rising : b->term_of_local, L);
    free_dl_tab(rising);
    w.ints(term_table(b, 1).table, L);
    w.out.i32(b->delete_marks_length);
    w.text(b->delete_marks, b->delete_marks_length);
    w.out.i32(b->nb_int_fields);
    if (b->nb_int_fields > 0)
        w.ints(b->int_fields, static_cast<int64_t>(b->nb_int_fields) * D);
    w.out.i32(b->has_auth);
    if (b->has_auth != 0) {
        w.ints(b->auth_types, D);
        w.sizes(b->auth_offsets, D);
        w.out.i64(b->auths_length);
        w.text(b->auths, b->auths_length);
    }
    w.out.i32(b->configuration != nullptr ? 1 : 0);
    if (b->configuration != nullptr)
        w.part(w.out.ok && write_coll_context(file, b->configuration));
    // Success here means that the stream took the bytes; they may still sit in its buffer, so a
    // caller that needs them on disk has to flush and sync as save_rux_builder does.
    return w.out.ok ? 1 : 0;
}

// Gives a builder that the caller owns, or null. A damaged stream raises an error with its reason,
// while running out of memory inside read_state only returns null.
rux_builder *read_rux_builder(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    // The stream carries no chunk size, so a restored builder gets this constant whatever size the
    // saved one had.
    rux_builder *b = init_rux_builder(RUX_BUILDER_CHUNK_SIZE);
    if (b == nullptr)
        return nullptr;
    state_reader r(file);
    if (!read_state(r, b)) {
        if (r.reason != nullptr)
            QV_RAISE(QV_ERR_ERROR, "Corrupt builder state: %s", r.reason);
        // The half-filled builder goes here, together with the tables already read into it.
        rm_rux_builder(b, 0);
        return nullptr;
    }
    return b;
}

// Returns 0 for success and 1 for failure, the reverse of write_rux_builder. The state goes to a
// work file that is renamed over path as the last step, so a failure at any earlier point leaves
// the file at path as it was.
int save_rux_builder(const rux_builder *builder, const char *path)
{
    if (QV_FAILED(builder != nullptr && path != nullptr))
        return 1;
    // A new file of our own beside the target (never through a link, never one that is
    // there), with the usual permissions of index files.
    static std::atomic<uint32_t> serial{0};
    // For the path idx.state, process 812 and serial 0 the name is idx.state.812.0.tmp. The
    // process number keeps processes apart and the atomic serial keeps threads apart.
    std::string work;
    int fd = -1;
    // A name already taken leads to the next serial, for at most 100 tries. Any other error ends
    // the loop at once, as another name would not help.
    for (int attempt = 0; fd < 0 && attempt < 100; attempt++) {
        work = std::string(path) + "." + std::to_string(getpid()) + "." + std::to_string(serial++) + ".tmp";
        fd = open(work.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    FILE *file = fd < 0 ? nullptr : fdopen(fd, "wb");
    if (file == nullptr) {
        // When fdopen fails the descriptor still belongs to this function, and the empty work file
        // already exists.
        if (fd >= 0) {
            close(fd);
            unlink(work.c_str());
        }
        write_to_error_log_rux("can't write builder state file %s\n", path);
        return 1;
    }
    const int written = write_rux_builder(file, builder);
    // fflush comes first because fsync sees only what has left the stream's buffer. The bytes must
    // be on disk before the rename, or a crash could leave path naming a file without its
    // contents.
    const bool flushed = fflush(file) == 0 && fsync(fileno(file)) == 0;
    // The stream is closed even after a failed write, and the result counts because closing can be
    // the first to report a write error.
    const bool closed = p_fclose_rux(file) == 0;
    // The rename comes last in the condition, so it is tried only when the writing, the flush and
    // the close all succeeded.
    if (!written || !flushed || !closed || rename(work.c_str(), path) != 0) {
        unlink(work.c_str());
        write_to_error_log_rux("can't write builder state file %s\n", path);
        return 1;
    }
    return 0;
}

// A file that cannot be opened gives null with no error raised here, so a null alone does not tell
// a missing file from a damaged one.
rux_builder *load_rux_builder(const char *path)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    FILE *file = std::fopen(path, "rb");
    if (file == nullptr)
        return nullptr;
    rux_builder *builder = read_rux_builder(file);
    p_fclose_rux(file);
    return builder;
}

// ---------------------------------------------------------------- reading a live builder

const char *get_url_rux_builder(const rux_builder *b, uint32_t v)
{
    // Any failure gives the empty string, not null. The result otherwise points into the builder's
    // own text, so it holds only until that text changes or is freed.
    if (b == nullptr || v >= static_cast<uint32_t>(b->nb_vdocs) || bring_back_doc_tables_rux_builder(b) == 0 ||
        b->url_offsets == nullptr)
        return "";
    return string_at(b->urls, static_cast<uint64_t>(b->urls_length), static_cast<uint32_t>(get_at_dl_tab(b->url_offsets, v)));
}

// Works as get_url_rux_builder does, with the same empty string on failure and the same borrowed
// result.
const char *get_info_rux_builder(const rux_builder *b, uint32_t v)
{
    if (b == nullptr || v >= static_cast<uint32_t>(b->nb_vdocs) || bring_back_doc_tables_rux_builder(b) == 0 ||
        b->info_offsets == nullptr)
        return "";
    return string_at(b->infos, static_cast<uint64_t>(b->infos_length), get_at_dsz_tab(b->info_offsets, v));
}

// Takes the first line of info that starts with name and copies what follows, less one equals
// sign. From the line title=Home the name title gives Home, while ti gives tle=Home. Returns 1 for
// a match even when the value is empty, and 0 with out empty when no line matches.
int info_field_of_text_rux_builder(d_string *out, const char *info, const char *name)
{
    clear_d_string(out);
    const size_t n = std::strlen(name);
    for (const char *line = info; line != nullptr && *line != '\0';) {
        const char *end = std::strchr(line, '\n');
        const size_t length = end != nullptr ? static_cast<size_t>(end - line) : std::strlen(line);
        if (length >= n && std::strncmp(line, name, n) == 0) {
            const char *value = line + n;
            if (value < line + length && *value == '=')
                value++;
            memcpy_d_string(out, value, static_cast<uint64_t>(line + length - value));
            return 1;
        }
        // A last line without a line end has nothing after it, so null stops the loop. An empty
        // line in the middle does not.
        line = end != nullptr ? end + 1 : nullptr;
    }
    return 0;
}

// Drops the found flag, so a missing field and an empty one both leave out empty.
void get_info_field_rux_builder(d_string *out, const rux_builder *b, uint32_t v, const char *name)
{
    info_field_of_text_rux_builder(out, get_info_rux_builder(b, v), name);
}

uint32_t get_bool_terms_rux_builder(const int32_t **ids, const rux_builder *b, uint32_t v)
{
    *ids = nullptr;
    if (b == nullptr || v >= static_cast<uint32_t>(b->nb_vdocs) || bring_back_doc_tables_rux_builder(b) == 0 ||
        b->bool_starts == nullptr || b->bool_terms == nullptr)
        return 0;
    // With starts 0, 2, 2 and a length of 5, document 1 has start and end 2 and gives 0 with a
    // null list, and document 2 gives 3 ids from entry 2 on. The last document has no successor,
    // so its end is the total length.
    const uint32_t start = static_cast<uint32_t>(get_at_dl_tab(b->bool_starts, v));
    const uint32_t end = v + 1 < static_cast<uint32_t>(b->nb_vdocs) ? static_cast<uint32_t>(get_at_dl_tab(b->bool_starts, v + 1))
                                                                    : static_cast<uint32_t>(b->bool_terms_length);
    // Also refuses a run past the end of the table, so the pointer and count returned stay inside
    // it. The ids are the builder's own and are not to be freed.
    if (start >= end || end > b->bool_terms->size)
        return 0;
    *ids = b->bool_terms->values + start;
    return end - start;
}

void get_bool_strings_rux_builder(d_string *out, const rux *index, uint32_t v)
{
    clear_d_string(out);
    const int32_t *ids = nullptr;
    const uint32_t n = get_bool_terms_rux_builder(&ids, index->builder, v);
    append_bool_strings_rux_docs(out, reinterpret_cast<const uint32_t *>(ids), n, index->alph);
}

// ---------------------------------------------------------------- the loaded index's view

int make_view_rux_builder(rux_builder *b)
{
    // Calling this again rebuilds the view. The term tables go with the old one, so
    // make_term_view_rux_builder has to be called again afterwards.
    free_view_rux_builder(b);
    if (bring_back_doc_tables_rux_builder(b) == 0)
        return 0;
    rux_docs *docs = init_rux_docs();
    if (docs == nullptr)
        return 0;
    const uint32_t F = static_cast<uint32_t>(b->nb_field_docs), D = static_cast<uint32_t>(b->nb_vdocs);
    // Lends a column only when it covers all n entries, so a column in the view is either complete
    // or null. The values are shared with the builder, not copied.
    const auto ints = [](const dl_tab *t, uint64_t n) -> uint32_t * {
        return t != nullptr && t->size >= n && n > 0 ? reinterpret_cast<uint32_t *>(t->values) : nullptr;
    };
    docs->nb_docs = F;
    docs->nb_vdocs = D;
    docs->vdoc_of_doc = ints(b->vdoc_of_field_doc, F);
    docs->field_of_doc = ints(b->std_type_of_field_doc, F);
    docs->first_doc = ints(b->first_field_docs, D);
    docs->url_offsets = ints(b->url_offsets, D);
    // This and the other borrowed pointers go stale when the builder's table grows into new memory
    // or is freed; the view has to be remade after that.
    docs->urls = b->urls != nullptr ? b->urls->buff : nullptr;
    docs->urls_size = static_cast<uint32_t>(b->urls_length);
    docs->info_offsets = b->info_offsets != nullptr && b->info_offsets->size >= D ? b->info_offsets->values : nullptr;
    docs->infos = b->infos != nullptr ? b->infos->buff : nullptr;
    docs->infos_size = static_cast<uint64_t>(b->infos_length);
    docs->dates = ints(b->dates, D);
    // End dates and sort keys are columns only where the configuration asks for them (a
    // restored builder's configuration never does: they are not kept).
    const coll_context *configuration = b->configuration;
    if (configuration != nullptr && configuration->to_date != 0)
        docs->to_dates = ints(b->to_dates, D);
    // The flag follows the pointer and not the configuration, so it does not announce a column
    // that was missing or too short. The flags below are set the same way.
    docs->has_to_dates = docs->to_dates != nullptr ? 1 : 0;
    docs->bool_starts = ints(b->bool_starts, D);
    docs->nb_bool = static_cast<uint32_t>(b->bool_terms_length);
    docs->bool_ids = b->bool_terms != nullptr ? reinterpret_cast<uint32_t *>(b->bool_terms->values) : nullptr;
    if (configuration != nullptr && configuration->int_sorter != nullptr)
        docs->sort_keys = reinterpret_cast<int32_t *>(ints(b->int_sorters, D));
    docs->has_sort_keys = docs->sort_keys != nullptr ? 1 : 0;
    if (b->save_nb_doc_terms != 0) {
        docs->term_counts = reinterpret_cast<int32_t *>(ints(b->term_counts, D));
        docs->has_term_counts = docs->term_counts != nullptr ? 1 : 0;
    }
    const auto floats = [D](const df_tab *t) -> float * {
        return t != nullptr && t->size >= D && D > 0 ? t->values : nullptr;
    };
    if (b->has_coords != 0) {
        docs->x = floats(b->x_coords);
        docs->y = floats(b->y_coords);
        docs->z = floats(b->z_coords);
        docs->has_x = docs->x != nullptr;
        docs->has_y = docs->y != nullptr;
        docs->has_z = docs->z != nullptr;
    }
    if (b->nb_int_fields > 0) {
        docs->int_fields = ints(b->int_fields, static_cast<uint64_t>(b->nb_int_fields) * D);
        docs->nb_int_fields = docs->int_fields != nullptr ? static_cast<uint32_t>(b->nb_int_fields) : 0;
    }
    bool ok = true;
    if (b->has_auth != 0 && D > 0 && b->auth_offsets != nullptr && b->auth_offsets->size >= D && b->auths != nullptr) {
        // The table keeps lengths where the builder keeps zero-ended strings.
        auto *lengths = static_cast<uint32_t *>(qv_alloc0(sizeof(uint32_t) * D));
        // For the text abc, zero, zero, de, zero with offsets 0, 4 and 5 the lengths are 3, 0 and
        // 2. This array is the one column the view allocates itself. If that fails the loop is
        // skipped and the view is undone further down.
        ok = lengths != nullptr;
        for (uint32_t v = 0; ok && v < D; v++)
            lengths[v] = static_cast<uint32_t>(
                std::strlen(string_at(b->auths, static_cast<uint64_t>(b->auths_length), b->auth_offsets->values[v])));
        docs->has_access = ok ? 1 : 0;
        docs->access_lengths = lengths;
        docs->access_offsets = b->auth_offsets->values;
        docs->access = b->auths->buff;
        docs->access_size = static_cast<uint64_t>(b->auths_length);
    }
    docs->sorted_until = static_cast<int32_t>(F);
    docs->min_date = static_cast<int32_t>(QV_NONE);
    // The view is attached and marked as owned before ok is tested, because free_view_rux_builder
    // does nothing while view_owned is 0 and would leak the new table.
    b->docs = docs;
    b->view_owned = 1;
    b->has_concordance = b->concordance_level != 0 ? 1 : 0;
    if (!ok) {
        free_view_rux_builder(b);
        return 0;
    }
    return 1;
}

// Adds the per-term tables to an existing document view and returns 0 when there is none. Once
// made they are kept as they are, so later changes to the builder show only after the view is
// rebuilt.
int make_term_view_rux_builder(rux_builder *b)
{
    if (b->view_owned == 0)
        return 0;
    if (b->term_df != nullptr)
        return 1;
    // The loop below reads both per-term columns by local index, which needs them unpacked.
    if (unpack_term_tables_rux_builder(b) == 0)
        return 0;
    const uint32_t bound = static_cast<uint32_t>(b->term_id_bound);
    // The memory starts zeroed, so an id that is not a local term keeps a count of 0. The extra
    // entry means that a bound of 0 still asks for some memory.
    b->term_df = static_cast<uint32_t *>(qv_alloc0(sizeof(uint32_t) * (bound + 1)));
    b->term_last_doc = static_cast<uint32_t *>(qv_alloc0(sizeof(uint32_t) * (bound + 1)));
    // Both go if either is missing. term_df must be null again, because the test above takes it as
    // the sign of finished tables.
    if (b->term_df == nullptr || b->term_last_doc == nullptr) {
        qv_free(b->term_df);
        qv_free(b->term_last_doc);
        b->term_df = b->term_last_doc = nullptr;
        return 0;
    }
    b->nb_terms = bound;
    // Moves the columns from local order to term id order: if local term 0 is term 7 with 3
    // postings, term_df[7] becomes 3.
    for_each_local_term_rux_builder(b, [b, bound](uint32_t l, uint32_t t) {
        // An id at or past the bound would write outside the tables, so it is passed over.
        if (t >= bound)
            return;
        b->term_df[t] = static_cast<uint32_t>(get_at_dl_tab(b->nb_flushed, l));
        b->term_last_doc[t] = static_cast<uint32_t>(get_at_dl_tab(b->last_field_doc, l));
    });
    return 1;
}

// Frees what the view functions allocated and leaves the builder's tables alone. Clearing the
// pointers and view_owned makes a second call harmless and lets the view be made anew.
void free_view_rux_builder(rux_builder *b)
{
    if (b == nullptr || b->view_owned == 0)
        return;
    if (b->docs != nullptr) {
        qv_free(b->docs->access_lengths);
        qv_free(b->docs);   // every other column belongs to the builder's tables
    }
    qv_free(b->term_df);
    qv_free(b->term_last_doc);
    b->docs = nullptr;
    b->term_df = b->term_last_doc = nullptr;
    b->nb_terms = 0;
    b->view_owned = 0;
}
