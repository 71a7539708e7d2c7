// qv_index_docs: life cycle, the file object (version 4 written, 1 to 4 read), the build's
// filling operations and the lookups of one table.
#include "qvidx/qv_index/qv_doc_table.h"

#include <cstring>
#include <string>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/shared_uses.h"
#include "qvzp/bit_vector.h"
#include "qvzp/hf_ascii.h"
#include "zade/g_hash_long.h"
#include "zade/hash_string.h"

// Holds one record of parallel per-document tables (info strings, lengths, types, groups, dates,
// Boolean terms) and takes it from creation or loading through filling to lookup and saving.
// Strings and Boolean runs are appended to shared buffers, and offset tables say where each entry
// starts, so every append must keep the offset, the stored length and the buffer in step. Filling
// goes through documents in ascending order, because info offsets and groups build on neighbouring
// entries. Saving and loading mirror each other word by word, each stopping at its first failure.
// Lookups check tables and ranges, since a record loaded from an older file can lack parts.
static const char docs_record_name[] = "document table";
static const char bool_term_prefix[] = "xybt-";

// ---------------------------------------------------------------- life cycle

qv_index_docs *init_qv_index_docs(uint32_t n, int32_t)
{
    // The zeroed allocation is what marks the optional parts (norms, dates, external and string
    // ids) as absent: their pointers stay null until something fills them.
    auto *docs = static_cast<qv_index_docs *>(qv_alloc0(sizeof(qv_index_docs)));
    if (docs == nullptr)
        return nullptr;
    // One entry more than the documents, because store_info_qv_index_docs also writes the offset
    // that follows document d.
    docs->info_offsets = init_dl_tab(n + 1);
    // Ten bytes per document is only a starting size; put_bytes_d_string enlarges the buffer as
    // strings arrive.
    docs->infos = init_d_string(10ULL * n + 1);
    docs->doc_lengths = init_dl_tab(n);
    docs->sets_per_type = init_dl_tab(1);
    docs->type_bits = init_d_string(1);
    docs->doc_types = init_d_string(n);
    docs->keep_bool_strings = 1;
    docs->bool_string_offsets = init_dl_tab(1);
    docs->bool_strings_length = 1;   // offset 0 never names a text
    docs->bool_strings = init_d_string(1);
    docs->term_kinds = init_d_string(1);
    docs->bt_positions = init_dl_tab(n);
    docs->bt_list = init_dl_tab(n);
    docs->disabled = init_d_string(1);
    docs->fids = init_dl_tab(n);
    docs->groups = init_dl_tab(n);
    docs->field_mapping = init_hash_string(100, 0);
    if (docs->info_offsets == nullptr || docs->infos == nullptr || docs->doc_lengths == nullptr ||
        docs->sets_per_type == nullptr || docs->type_bits == nullptr || docs->doc_types == nullptr ||
        docs->bool_string_offsets == nullptr || docs->bool_strings == nullptr || docs->term_kinds == nullptr ||
        docs->bt_positions == nullptr || docs->bt_list == nullptr || docs->disabled == nullptr ||
        docs->fids == nullptr || docs->groups == nullptr || docs->field_mapping == nullptr) {
        // The owner field is still 0 from the zeroed allocation, so passing 0 gets past the owner
        // check and releases whatever was allocated.
        rm_qv_index_docs(docs, 0);
        return nullptr;
    }
    return docs;
}

// Releases the parts but not the record itself. It also runs on half-built records, after a failed
// init or read, so any pointer here may still be null. A new table field has to be added here as
// well, or it leaks on all of those paths.
static void free_parts_qv_index_docs(qv_index_docs *docs)
{
    free_dl_tab(docs->info_offsets);
    free_d_string(docs->infos);
    free_bit_vector(docs->info_bits);
    free_hf_ascii(docs->info_code);
    free_df_tab(docs->norms);
    free_dl_tab(docs->doc_lengths);
    free_dl_tab(docs->dates);
    free_dl_tab(docs->extern_ids);
    free_g_hash_long(docs->extern_to_intern);
    free_dl_tab(docs->string_id_offsets);
    free_d_string(docs->string_ids);
    free_dl_tab(docs->sets_per_type);
    free_d_string(docs->type_bits);
    free_d_string(docs->doc_types);
    free_dl_tab(docs->bool_string_offsets);
    free_d_string(docs->bool_strings);
    free_d_string(docs->term_kinds);
    free_dl_tab(docs->bt_positions);
    free_dl_tab(docs->bt_list);
    free_d_string(docs->disabled);
    free_dl_tab(docs->fids);
    free_dl_tab(docs->groups);
    free_hash_string(docs->field_mapping);
    free_dl_tab(docs->end_dates);
}

// Does nothing unless the caller names the owner stored in the record, so code holding a table
// that belongs to another owner can call this without destroying it. Even for the right owner, the
// memory goes only when drop_shared_use returns true.
void rm_qv_index_docs(qv_index_docs *docs, int32_t owner)
{
    if (docs == nullptr || docs->owner != owner)
        return;
    if (!drop_shared_use(docs->use_count, true))
        return;
    free_parts_qv_index_docs(docs);
    qv_free(docs);
}

// ---------------------------------------------------------------- files
// Object layout, version 4 (little-endian int32 unless said otherwise):
//   39928373, 4, n
//   info_offsets   923434 + dl_tab stream, or 100000000
//   infos          1 + d_string stream, or 100000000
//   info_length; has_norms (then n float32); n doc_lengths
//   external ids   923434, n extern_ids, g_hash_long stream; or 100000000
//   string ids     923434, n offsets, length S, S bytes; or 100000000
//   nb_types m, m sets_per_type; nb_sets; type_bytes; L, L bytes of type_bits
//   n doc_types bytes; n fids; n groups; T, T term_kinds bytes; n bt_positions
//   B, B bt_list values; D, D disabled bytes
//   dates          923434 + dl_tab stream, or 100000000
//   date_range (then the end_dates dl_tab stream when 1)
//   keep_bool_strings (when non-zero: N, N offsets, S, S bytes of bool_strings)
// Version 3 lacks the date_range word. Version 2 stops after disabled and has no info
// offsets, infos, fids or groups (its info_length follows n). Version 1 stops after
// doc_lengths.

namespace {

// Writes values in sequence behind a sticky flag: after the first failed write, ok stays false and
// the later calls write nothing. The caller can therefore list the whole layout and test ok once
// at the end.
struct docs_writer {
    FILE *file;
    bool ok = true;

    void word(int32_t value) { ok = ok && qv_write_int32_t(file, value) == 1; }
    // A table the record lacks (older files, memory images) is written as `absent` values.
    void words(const dl_tab *table, uint32_t count, int32_t absent = 0)
    {
        for (uint32_t i = 0; i < count && ok; i++)
            word(table == nullptr ? absent : get_at_dl_tab(table, i));
    }
    // Writes exactly count bytes whatever the buffer holds, because the reader will expect the
    // count it was told. With a capacity of 3 and a count of 5, three bytes come from the buffer
    // and two zeros follow; a null string gives five zeros.
    void bytes(const d_string *s, uint32_t count)
    {
        uint64_t have = s == nullptr ? 0 : (s->capacity < count ? s->capacity : count);
        if (have > 0 && ok)
            ok = fwrite(s->buff, 1, have, file) == have;
        for (uint64_t i = have; i < count && ok; i++)
            ok = fputc(0, file) != EOF;
    }
    // A missing table becomes a single mark word and a present one a different mark followed by
    // its stream, which is how docs_reader::table tells them apart.
    void table(const dl_tab *t)
    {
        if (t == nullptr) {
            word(static_cast<int32_t>(QV_NONE));
            return;
        }
        word(QV_INDEX_DOCS_PRESENT);
        ok = ok && write_dl_tab(file, t) == 1;
    }
};

// The info strings decoded into plain form, for a table whose infos are Huffman-coded.
struct plain_infos {
    // Both buffers belong to this struct and go with it, so each return from write_qv_index_docs
    // releases them, the early ones included. They must not be handed to the record.
    dl_tab *offsets = nullptr;
    d_string *infos = nullptr;
    uint32_t length = 0;
    ~plain_infos()
    {
        free_dl_tab(offsets);
        free_d_string(infos);
    }
};

} // namespace

// Bytes of the info string of d decoded from the bit vector, NUL included, into out.
static int decode_info_qv_index_docs(d_string *out, const qv_index_docs *docs, uint32_t d, bool keep_nul)
{
    // For a compressed table the info offsets count bits in the bit vector, not bytes in infos.
    // Characters are appended to out as they are decoded, so a failure can leave the readable
    // start of the string there.
    if (docs->info_bits == nullptr || docs->info_code == nullptr)
        return 0;
    uint64_t position = static_cast<uint32_t>(get_at_dl_tab(docs->info_offsets, d));
    // The end is also in bits: a vector of 3 bytes ends at bit 24. The multiplication is done in
    // 64 bits so that a large byte size cannot wrap.
    const uint64_t end = 8ULL * docs->info_bits->byte_size;
    while (position < end) {
        uint32_t bits = 0;
        unsigned char c = decode_bv_hf_ascii(docs->info_code, docs->info_bits, static_cast<uint32_t>(position), &bits);
        // A code of zero bits would leave position unchanged and the loop would never end, so it
        // counts as a failure.
        if (bits == 0)
            return 0;
        position += bits;
        // Without keep_nul the terminator ends the string but is not appended, which suits a
        // lookup; the decoding for a save keeps it, as plain info strings are stored with their
        // NUL.
        if (c == 0 && !keep_nul)
            return 1;
        if (!d_string_add_char(out, c))
            return 0;
        if (c == 0)
            return 1;
    }
    return 0;   // no NUL before the end of the bits: a damaged string
}

// Rebuilds the byte-addressed form of the info strings: each offset is the length of the output
// just before its string is added, and a last one marks the end. On failure the partly filled
// buffers are left to the destructor of plain.
static bool make_plain_infos(plain_infos &plain, const qv_index_docs *docs)
{
    plain.offsets = init_dl_tab(docs->nb_docs + 1);
    plain.infos = init_d_string(10ULL * docs->nb_docs + 1);
    if (plain.offsets == nullptr || plain.infos == nullptr)
        return false;
    for (uint32_t d = 0; d < docs->nb_docs; d++) {
        if (set_at_dl_tab(plain.offsets, d, static_cast<int32_t>(plain.infos->length)) == nullptr)
            return false;
        // A string that cannot be decoded to its end still gets a NUL, so it is saved as its
        // readable start, or as an empty string, and the documents after it keep separate strings.
        if (!decode_info_qv_index_docs(plain.infos, docs, d, true) && !d_string_add_char(plain.infos, 0))
            return false;
    }
    if (set_at_dl_tab(plain.offsets, docs->nb_docs, static_cast<int32_t>(plain.infos->length)) == nullptr)
        return false;
    plain.length = static_cast<uint32_t>(plain.infos->length);
    return true;
}

// Returns 1 when everything was written and 0 otherwise, in which case the file may already hold
// part of the record. The order of the writes is the format: read_qv_index_docs takes the values
// in the same order, so a change here needs the same change there and a new version number.
int write_qv_index_docs(FILE *file, qv_index_docs *docs)
{
    if (file == nullptr || docs == nullptr)
        return 0;
    // Compressed strings are written decoded: no reader knows the compressed block.
    plain_infos plain;
    const dl_tab *info_offsets = docs->info_offsets;
    const d_string *infos = docs->infos;
    uint32_t info_length = docs->info_length;
    if (docs->info_compressed) {
        if (!make_plain_infos(plain, docs))
            return 0;
        // Offsets, strings and length have to change together: the record's own offsets are bit
        // positions, while the plain ones are byte positions into plain.infos.
        info_offsets = plain.offsets;
        infos = plain.infos;
        info_length = plain.length;
    }
    const uint32_t n = docs->nb_docs;
    docs_writer w{file};
    w.word(QV_INDEX_DOCS_TYPE);
    w.word(QV_INDEX_DOCS_VERSION);
    w.word(static_cast<int32_t>(n));
    w.table(info_offsets);
    if (infos == nullptr) {
        w.word(static_cast<int32_t>(QV_NONE));
    } else {
        w.word(1);
        w.ok = w.ok && write_d_string_2(file, infos, 0) == 1;
    }
    w.word(static_cast<int32_t>(info_length));
    // The flag is written as 1 only when the norms exist too, since the reader takes n floats
    // after any non-zero flag. Documents past the end of the norms table are written as 0.0, which
    // keeps that number at n.
    w.word(docs->has_norms && docs->norms != nullptr ? 1 : 0);
    if (docs->has_norms && docs->norms != nullptr)
        for (uint32_t d = 0; d < n && w.ok; d++)
            w.ok = qv_write_float(file, d < docs->norms->size ? docs->norms->values[d] : 0.0f) == 1;
    w.words(docs->doc_lengths, n);
    // The list of ids and the reverse hash are saved as a pair under one mark. If either is
    // missing, both are recorded as absent.
    if (docs->extern_ids != nullptr && docs->extern_to_intern != nullptr) {
        w.word(QV_INDEX_DOCS_PRESENT);
        w.words(docs->extern_ids, n);
        w.ok = w.ok && write_g_hash_long(file, docs->extern_to_intern) == 1;
    } else {
        w.word(static_cast<int32_t>(QV_NONE));
    }
    if (docs->string_id_offsets != nullptr) {
        w.word(QV_INDEX_DOCS_PRESENT);
        w.words(docs->string_id_offsets, n);
        w.word(static_cast<int32_t>(docs->string_ids_length));
        w.bytes(docs->string_ids, docs->string_ids_length);
    } else {
        w.word(static_cast<int32_t>(QV_NONE));
    }
    w.word(static_cast<int32_t>(docs->nb_types));
    w.words(docs->sets_per_type, docs->nb_types);
    w.word(static_cast<int32_t>(docs->nb_sets));
    w.word(static_cast<int32_t>(docs->type_bytes));
    w.word(static_cast<int32_t>(docs->type_bits_length));
    w.bytes(docs->type_bits, docs->type_bits_length);
    w.bytes(docs->doc_types, n);
    // Missing file ids and groups stay absent once saved: zeros would give every document
    // the group (and Boolean terms) of document 0.
    w.words(docs->fids, n, static_cast<int32_t>(QV_NONE));
    w.words(docs->groups, n, static_cast<int32_t>(QV_NONE));
    w.word(static_cast<int32_t>(docs->term_kinds_length));
    w.bytes(docs->term_kinds, docs->term_kinds_length);
    w.words(docs->bt_positions, n);
    w.word(static_cast<int32_t>(docs->bt_count));
    w.words(docs->bt_list, docs->bt_count);
    w.word(static_cast<int32_t>(docs->disabled_length));
    w.bytes(docs->disabled, docs->disabled_length);
    w.table(docs->dates);
    // The flag and the stream hang on the same test, because the reader expects a table right
    // after a 1. A record set to date ranges that has no end dates yet is saved without ranges.
    const bool ranges = docs->date_range == 1 && docs->end_dates != nullptr;
    w.word(ranges ? 1 : 0);
    if (ranges)
        w.ok = w.ok && write_dl_tab(file, docs->end_dates) == 1;
    w.word(docs->keep_bool_strings ? 1 : 0);
    if (docs->keep_bool_strings) {
        w.word(static_cast<int32_t>(docs->nb_bool_strings));
        w.words(docs->bool_string_offsets, docs->nb_bool_strings);
        w.word(static_cast<int32_t>(docs->bool_strings_length));
        w.bytes(docs->bool_strings, docs->bool_strings_length);
    }
    return w.ok ? 1 : 0;
}

namespace {

// Reads with every count checked against the bytes left before anything is allocated.
struct docs_reader {
    FILE *file;
    bool ok = true;

    // Gives 0 once an earlier read has failed, because room is then false and nothing is read.
    // Later counts therefore come out as 0, and the caller may go on through the layout and test
    // ok at the end.
    uint32_t word()
    {
        int32_t value = 0;
        if (room(4) && !qv_try_read_int32_t(file, &value)) {
            QV_RAISE(QV_ERR_ERROR, "Truncated %s: the stream ended inside a value", docs_record_name);
            ok = false;
        }
        return static_cast<uint32_t>(value);
    }
    // A failure is permanent: once ok is false the file is not consulted again.
    bool room(uint64_t bytes)
    {
        ok = ok && qv_check_remaining_bytes(file, bytes, docs_record_name) == 1;
        return ok;
    }
    // The size is computed in 64 bits: a count of 1073741824 asks for 4 GiB, where 32 bits would
    // wrap to 0 and let the check pass. A count of 0 still gives a table, so null here means
    // failure.
    dl_tab *words(uint32_t count)
    {
        if (!room(4ULL * count))
            return nullptr;
        dl_tab *t = init_dl_tab(count);
        if (t == nullptr) {
            ok = false;
            return nullptr;
        }
        if (count > 0 && qv_read_int32_array(file, t->values, count) != count) {
            free_dl_tab(t);
            ok = false;
            return nullptr;
        }
        return t;
    }
    d_string *bytes(uint32_t count)
    {
        if (!room(count))
            return nullptr;
        d_string *s = init_d_string(count);
        if (s == nullptr) {
            ok = false;
            return nullptr;
        }
        if (count > 0 && fread(s->buff, 1, count, file) != count) {
            free_d_string(s);
            ok = false;
            return nullptr;
        }
        // The length has to be set by hand because fread fills the buffer directly;
        // get_string_id_qv_index_docs uses it as the end of the ids.
        s->length = count;
        return s;
    }
    // Null has two meanings here: with ok still true the table was recorded as absent, with ok
    // false the read failed. Callers have to look at ok, not at the pointer.
    dl_tab *table()
    {
        const uint32_t mark = word();
        if (!ok || mark == QV_NONE)
            return nullptr;
        if (mark != static_cast<uint32_t>(QV_INDEX_DOCS_PRESENT)) {
            corrupt("unknown table mark");
            return nullptr;
        }
        return stream_table();
    }
    // Reads a table that has no mark in front of it. The end dates come this way, as the
    // date_range word already says whether they follow.
    dl_tab *stream_table()
    {
        if (!ok)
            return nullptr;
        dl_tab *t = read_dl_tab(file);
        ok = t != nullptr;
        return t;
    }
    // Raises an error only if nothing has failed before, so that one bad file does not add a
    // second message to the first.
    void corrupt(const char *why)
    {
        if (ok)
            QV_RAISE(QV_ERR_ERROR, "Corrupt document table: %s", why);
        ok = false;
    }
};

} // namespace

// The parts versions 1 and 2 lack still get empty tables, so that every accessor works.
static bool complete_parts_qv_index_docs(qv_index_docs *docs)
{
    // Runs for every version: a version 3 or 4 file saved without Boolean texts also arrives
    // without their offsets and buffer. Info strings, file ids and groups are left null on
    // purpose, since the lookups take null as absent.
    const uint32_t n = docs->nb_docs;
    if (docs->sets_per_type == nullptr)
        docs->sets_per_type = init_dl_tab(1);
    if (docs->type_bits == nullptr)
        docs->type_bits = init_d_string(1);
    if (docs->doc_types == nullptr)
        docs->doc_types = init_d_string(n);
    if (docs->bool_string_offsets == nullptr)
        docs->bool_string_offsets = init_dl_tab(1);
    if (docs->bool_strings == nullptr)
        docs->bool_strings = init_d_string(1);
    if (docs->term_kinds == nullptr)
        docs->term_kinds = init_d_string(1);
    if (docs->bt_positions == nullptr)
        docs->bt_positions = init_dl_tab(n);
    if (docs->bt_list == nullptr)
        docs->bt_list = init_dl_tab(1);
    if (docs->disabled == nullptr)
        docs->disabled = init_d_string(1);
    // The field mapping is not part of the file, so a loaded table starts with an empty one and
    // the caller has to fill it again.
    docs->field_mapping = init_hash_string(100, 0);
    return docs->sets_per_type && docs->type_bits && docs->doc_types && docs->bool_string_offsets &&
           docs->bool_strings && docs->term_kinds && docs->bt_positions && docs->bt_list && docs->disabled &&
           docs->field_mapping;
}

// Returns a complete record or null, never a partial one. The fields are read straight through,
// and since a failed reader yields zeros and null tables, one test near the end covers them all.
qv_index_docs *read_qv_index_docs(FILE *file)
{
    if (file == nullptr)
        return nullptr;
    docs_reader r{file};
    const uint32_t type = r.word();
    const uint32_t version = r.word();
    // Checked before the record is allocated, so another kind of object or a version outside 1 to
    // 4 costs nothing to refuse. The eight bytes stay consumed.
    if (!r.ok || type != static_cast<uint32_t>(QV_INDEX_DOCS_TYPE) || version < 1 || version > 4)
        return nullptr;
    auto *docs = static_cast<qv_index_docs *>(qv_alloc0(sizeof(qv_index_docs)));
    if (docs == nullptr)
        return nullptr;
    const uint32_t n = docs->nb_docs = r.word();
    if (version >= 3) {
        docs->info_offsets = r.table();
        const uint32_t mark = r.word();
        if (r.ok && mark != QV_NONE) {
            docs->infos = read_d_string(file);
            r.ok = docs->infos != nullptr;
        }
    }
    docs->info_length = r.word();
    docs->has_norms = r.word() != 0 ? 1 : 0;
    // The space for all n values is checked before the table is allocated, so a damaged document
    // count cannot ask for a huge one.
    if (docs->has_norms && r.room(4ULL * n)) {
        docs->norms = init_df_tab(n);
        r.ok = docs->norms != nullptr;
        for (uint32_t d = 0; d < n && r.ok; d++) {
            int32_t bits = 0;
            r.ok = qv_try_read_int32_t(file, &bits) == 1;
            // Each norm is read as a 32-bit word and its bits are copied into the float; an
            // assignment would convert the integer's value instead.
            memcpy(&docs->norms->values[d], &bits, sizeof bits);
        }
    }
    docs->doc_lengths = r.words(n);
    if (version >= 2) {
        const uint32_t ext = r.word();
        if (r.ok && ext != QV_NONE) {
            docs->extern_ids = r.words(n);
            // The hash's own header: a cut there is a cut of this table.
            if (r.room(8)) {
                docs->extern_to_intern = read_g_hash_long(file);
                r.ok = docs->extern_to_intern != nullptr;
            }
        }
        const uint32_t sid = r.word();
        if (r.ok && sid != QV_NONE) {
            docs->string_id_offsets = r.words(n);
            docs->string_ids_length = r.word();
            docs->string_ids = r.bytes(docs->string_ids_length);
        }
        docs->nb_types = r.word();
        docs->sets_per_type = r.words(docs->nb_types);
        docs->nb_sets = r.word();
        docs->type_bytes = r.word();
        docs->type_bits_length = r.word();
        docs->type_bits = r.bytes(docs->type_bits_length);
        docs->doc_types = r.bytes(n);
        if (version >= 3) {
            docs->fids = r.words(n);
            docs->groups = r.words(n);
        }
        docs->term_kinds_length = r.word();
        docs->term_kinds = r.bytes(docs->term_kinds_length);
        docs->bt_positions = r.words(n);
        docs->bt_count = r.word();
        docs->bt_list = r.words(docs->bt_count);
        docs->disabled_length = r.word();
        docs->disabled = r.bytes(docs->disabled_length);
    }
    // These defaults serve the files that hold no Boolean texts. The length starts at 1, as in a
    // new table, so that offset 0 keeps meaning that a term has no text.
    docs->keep_bool_strings = 1;
    docs->bool_strings_length = 1;
    if (version >= 3) {
        docs->dates = r.table();
        // Version 3 goes from the dates straight to the keep_bool_strings word. Reading a range
        // word there would shift every value after it.
        if (version == 4) {
            docs->date_range = r.word() == 1 ? 1 : 0;
            if (docs->date_range)
                docs->end_dates = r.stream_table();
        }
        docs->keep_bool_strings = r.word() != 0 ? 1 : 0;
        if (r.ok && docs->keep_bool_strings) {
            docs->nb_bool_strings = r.word();
            docs->bool_string_offsets = r.words(docs->nb_bool_strings);
            docs->bool_strings_length = r.word();
            docs->bool_strings = r.bytes(docs->bool_strings_length);
        }
    }
    // Appends start at info_length and lookups treat it as the end of the strings, so it must lie
    // inside the buffer: a length of 50 over a capacity of 40 is refused here.
    if (r.ok && docs->infos != nullptr && docs->info_length > docs->infos->capacity)
        r.corrupt("info strings shorter than their length");
    if (r.ok && !complete_parts_qv_index_docs(docs))
        r.ok = false;
    // The shared exit for every failure after the allocation. No one else holds the record yet, so
    // it is released without the owner and use-count checks.
    if (!r.ok) {
        free_parts_qv_index_docs(docs);
        qv_free(docs);
        return nullptr;
    }
    return docs;
}

void display_qv_index_docs(FILE *out, const qv_index_docs *docs)
{
    if (out == nullptr || docs == nullptr)
        return;
    fprintf(out, "-- IDOCS:\n");
    fprintf(out, "%d documents.\n", static_cast<int>(docs->nb_docs));
    // The per-document lines appear only when the table has external or string ids. One string
    // serves for all documents, because get_string_id_qv_index_docs clears it first.
    if (docs->extern_ids != nullptr || docs->string_id_offsets != nullptr) {
        d_string *id = init_d_string(16);
        for (uint32_t d = 0; d < docs->nb_docs && id != nullptr; d++) {
            fprintf(out, "[DOC %d]:", static_cast<int>(d));
            if (docs->extern_ids != nullptr)
                fprintf(out, "extern_long_id: %d,", get_at_dl_tab(docs->extern_ids, d));
            if (docs->string_id_offsets != nullptr) {
                get_string_id_qv_index_docs(id, docs, d);
                fprintf(out, "string_id: %s", id->buff);
            }
            fprintf(out, "\n");
        }
        free_d_string(id);
    }
    fprintf(out, "-- END OF IDOCS:\n");
}

// ---------------------------------------------------------------- filling

// Places n bytes at position, growing geometrically: a build appends one string per document.
static int put_bytes_d_string(d_string *s, uint64_t position, const char *bytes, uint64_t n)
{
    // Asks for one byte more than is written: 3 bytes at position 0 need a capacity of 4. Doubling
    // keeps the number of reallocations small when many strings are appended, but any call may
    // move the buffer, so pointers into it do not survive.
    if (position + n + 1 > s->capacity && !exp_adjust_size_d_string(s, position + n + 1, 2.0f))
        return 0;
    return memcpy_pos_d_string(s, position, bytes, n);
}

// Appends the info at the end of the buffer and records where it starts and where the next one
// will. Storing "ab" for document 0 and an empty string for document 1 gives the offsets 0, 3 and
// 4. Documents must come in ascending order: storing d also overwrites the offset of d + 1, which
// would misplace a string already stored there.
int store_info_qv_index_docs(qv_index_docs *docs, uint32_t d, const char *info, int32_t date, int32_t end_date)
{
    if (docs == nullptr)
        return 0;
    if (set_at_dl_tab(docs->info_offsets, d, static_cast<int32_t>(docs->info_length)) == nullptr)
        return 0;
    // The date tables are created on the first dated document, so a collection without dates keeps
    // them null. The end date is looked at only when a date is given and the table is set to
    // ranges.
    if (date != static_cast<int32_t>(QV_NONE)) {
        if (docs->dates == nullptr && (docs->dates = init_dl_tab(d + 1)) == nullptr)
            return 0;
        if (set_at_dl_tab(docs->dates, d, date) == nullptr)
            return 0;
        if (docs->date_range == 1) {
            if (docs->end_dates == nullptr && (docs->end_dates = init_dl_tab(d + 1)) == nullptr)
                return 0;
            if (set_at_dl_tab(docs->end_dates, d, end_date) == nullptr)
                return 0;
        }
    }
    if (info != nullptr) {
        // The string's NUL is part of it: an empty info still takes one byte.
        const size_t length = strlen(info);
        if (!put_bytes_d_string(docs->infos, docs->info_length, info, length + 1))
            return 0;
        docs->info_length += static_cast<uint32_t>(length + 1);
        docs->infos->length = docs->info_length;
    }
    if (docs->nb_docs < d + 1)
        docs->nb_docs = d + 1;
    return set_at_dl_tab(docs->info_offsets, d + 1, static_cast<int32_t>(docs->info_length)) != nullptr;
}

int set_btpos_qv_index_docs(uint32_t d, uint32_t position, qv_index_docs *docs)
{
    return docs != nullptr && set_at_dl_tab(docs->bt_positions, d, static_cast<int32_t>(position)) != nullptr;
}

uint32_t get_btpos_qv_index_docs(uint32_t d, const qv_index_docs *docs)
{
    // A table without run positions (a damaged or older image) starts no run anywhere.
    return docs == nullptr || docs->bt_positions == nullptr ? 0
                                                            : static_cast<uint32_t>(get_at_dl_tab(docs->bt_positions, d));
}

// The run starts at the current end of the list, which is noted for d before the copy. No end mark
// is added here, so terms has to finish with QV_INDEX_DOCS_END; otherwise append_bt_qv_index_docs
// would read on into the run stored next.
int add_bt_qv_index_docs(const int32_t *terms, uint32_t count, uint32_t d, qv_index_docs *docs)
{
    if (docs == nullptr || !set_btpos_qv_index_docs(d, docs->bt_count, docs))
        return 0;
    if (count > 0 && !lcpy_from_to_dl_tab(docs->bt_list, docs->bt_count, count, terms))
        return 0;
    docs->bt_count += count;
    return 1;
}

// Only the low byte of type counts, so 256 is stored as 0 and starts a group. Documents must be
// typed in ascending order, since a non-zero type takes over the group of d - 1: the types 0, 1,
// 1, 0, 1 give the groups 0, 0, 0, 3, 3.
int set_doc_type_qv_index_docs(qv_index_docs *docs, uint32_t d, unsigned type)
{
    if (docs == nullptr || set_at_d_string(docs->doc_types, d, static_cast<int>(type & 0xFF)) == nullptr)
        return 0;
    if (docs->groups == nullptr)
        return 1;   // a table without groups (older files) keeps none
    // The group is the latest type-0 document so far, the previous document's group.
    const int32_t group = (type & 0xFF) == 0 ? static_cast<int32_t>(d) : (d == 0 ? 0 : get_at_dl_tab(docs->groups, d - 1));
    return set_at_dl_tab(docs->groups, d, group) != nullptr;
}

int set_fid_qv_index_docs(qv_index_docs *docs, uint32_t d, int32_t fid)
{
    // Files before version 3 carry no file ids, so the table may have to be created at the first
    // one set.
    if (docs == nullptr || (docs->fids == nullptr && (docs->fids = init_dl_tab(d + 1)) == nullptr))
        return 0;
    return set_at_dl_tab(docs->fids, d, fid) != nullptr;
}

int set_term_kind_qv_index_docs(qv_index_docs *docs, uint32_t term, unsigned kind)
{
    if (docs == nullptr || set_at_d_string(docs->term_kinds, term, static_cast<int>(kind & 0xFF)) == nullptr)
        return 0;
    // The length follows the highest term set, not the number of calls. It bounds
    // is_a_bool_term_qv_index_docs and is the byte count saved to the file.
    if (docs->term_kinds_length < term + 1)
        docs->term_kinds_length = term + 1;
    return 1;
}

// Marks the term as Boolean first, so that it counts as one even when the texts are not kept. A
// kept text is appended with its NUL: in a new table a 6-character text goes to offset 1 and the
// next one to offset 8. Setting a term again appends a new text and moves the offset, while the
// old bytes stay in the buffer.
int set_bool_string_qv_index_docs(qv_index_docs *docs, uint32_t term, const char *text)
{
    if (docs == nullptr || text == nullptr || !set_term_kind_qv_index_docs(docs, term, 1))
        return 0;
    if (!docs->keep_bool_strings)
        return 1;
    const size_t length = strlen(text);
    if (!put_bytes_d_string(docs->bool_strings, docs->bool_strings_length, text, length + 1))
        return 0;
    if (set_at_dl_tab(docs->bool_string_offsets, term, static_cast<int32_t>(docs->bool_strings_length)) == nullptr)
        return 0;
    docs->bool_strings_length += static_cast<uint32_t>(length + 1);
    docs->bool_strings->length = docs->bool_strings_length;
    if (docs->nb_bool_strings < term + 1)
        docs->nb_bool_strings = term + 1;
    return 1;
}

// ---------------------------------------------------------------- field mapping

int set_field_mapping_qv_index_docs(qv_index_docs *docs, const d_strings *names)
{
    if (docs == nullptr || names == nullptr || docs->field_mapping == nullptr)
        return 0;
    // A field's number is its position in names, counted from 0.
    for (uint32_t i = 0; i < get_nb_strings_d_strings(names); i++)
        add_elt_hash_string(docs->field_mapping, get_at_d_strings(nullptr, names, i), i);
    return 1;
}

// Gives every name after the '=' of a line the number of that line, counted from 0; what stands
// before the '=' is not used. Lines without '=' add no names but are still counted, so names on
// the third line get 2 whatever the first two hold.
int load_field_mapping_qv_index_docs(const char *path, qv_index_docs *docs)
{
    if (path == nullptr || docs == nullptr || docs->field_mapping == nullptr)
        return 0;
    FILE *file = fopen(path, "r");
    if (file == nullptr)
        return 0;
    d_string *line = init_d_string(256);
    for (uint32_t number = 0; line != nullptr && d_string_fgets(line, file); number++) {
        const char *equal = strchr(line->buff, '=');
        if (equal == nullptr)
            continue;
        const std::string names(equal + 1);
        size_t start = 0;
        // For names holding "a,b" the size is 3: the first pass takes "a" and moves start to 2,
        // the second finds no comma, takes "b" and moves start to 4, which ends the loop. An empty
        // piece is skipped only at the end of the line.
        while (start <= names.size()) {
            size_t comma = names.find(',', start);
            const bool last = comma == std::string::npos;
            if (last)
                comma = names.size();
            const std::string name = names.substr(start, comma - start);
            if (!(last && name.empty()))
                add_elt_hash_string(docs->field_mapping, name.c_str(), number);
            start = comma + 1;
        }
    }
    free_d_string(line);
    fclose(file);
    return 1;
}

// ---------------------------------------------------------------- lookups

int get_string_info_qv_index_docs(d_string *out, const qv_index_docs *docs, uint32_t d)
{
    if (out == nullptr)
        return 0;
    // Cleared before any check, so a refused lookup leaves an empty string and not the previous
    // document's text.
    clear_d_string(out);
    if (docs == nullptr || d >= docs->nb_docs)
        return 0;
    if (docs->info_compressed)
        return decode_info_qv_index_docs(out, docs, d, false);
    if (docs->infos == nullptr || docs->info_offsets == nullptr)
        return 0;
    const uint32_t start = static_cast<uint32_t>(get_at_dl_tab(docs->info_offsets, d));
    // The end is the smaller of the recorded length and the real capacity, and strnlen stops
    // there, so a string without its NUL is cut at the end and not read past it.
    const uint64_t end = docs->info_length < docs->infos->capacity ? docs->info_length : docs->infos->capacity;
    if (start >= end)
        return 0;
    const char *text = docs->infos->buff + start;
    return strncpy_d_string(out, text, strnlen(text, end - start));
}

// Returns 1 whenever the table has string ids and d is in range, even if the offset lies past the
// stored bytes; out is then empty. Only 0 means that there is no id to ask for.
int get_string_id_qv_index_docs(d_string *out, const qv_index_docs *docs, uint32_t d)
{
    if (out == nullptr)
        return 0;
    clear_d_string(out);
    if (docs == nullptr || docs->string_id_offsets == nullptr || docs->string_ids == nullptr || d >= docs->nb_docs)
        return 0;
    const uint32_t start = static_cast<uint32_t>(get_at_dl_tab(docs->string_id_offsets, d));
    const uint64_t end = docs->string_ids->length;
    if (start < end) {
        const char *text = docs->string_ids->buff + start;
        strncpy_d_string(out, text, strnlen(text, end - start));
    }
    return 1;
}

int32_t get_external_id_qv_index_docs(uint32_t d, const qv_index_docs *docs)
{
    // The value is read directly from the array, so d has to be checked against the size of the
    // table as well as the document count.
    if (docs == nullptr || docs->extern_ids == nullptr || d >= docs->nb_docs || d >= docs->extern_ids->size)
        return static_cast<int32_t>(QV_NONE);
    return docs->extern_ids->values[d];
}

uint32_t get_internal_id_qv_index_docs(int32_t external, const qv_index_docs *docs)
{
    if (docs == nullptr || docs->extern_to_intern == nullptr)
        return QV_NONE;
    return get_info_g_hash_long(external, docs->extern_to_intern);
}

uint32_t get_doc_type_qv_index_docs(uint32_t d, const qv_index_docs *docs)
{
    if (docs == nullptr || docs->doc_types == nullptr || d >= docs->nb_docs || d >= docs->doc_types->capacity)
        return QV_NONE;
    // The cast keeps types above 127 positive: the byte 0xFF gives 255, where a signed char would
    // widen to 4294967295.
    return static_cast<unsigned char>(docs->doc_types->buff[d]);
}

// Groups missing at save time are written as QV_NONE, so a table without groups gives the same
// answer before saving and after loading.
uint32_t get_group_qv_index_docs(uint32_t d, const qv_index_docs *docs)
{
    if (docs == nullptr || docs->groups == nullptr || d >= docs->nb_docs || d >= docs->groups->size)
        return QV_NONE;
    return static_cast<uint32_t>(docs->groups->values[d]);
}

// Writes from the start of out but does not clear what lies beyond; only the returned number of
// entries is valid.
uint32_t get_bt_qv_index_docs(dl_tab *out, uint32_t d, const qv_index_docs *docs)
{
    return append_bt_qv_index_docs(out, 0, d, docs);
}

// Copies the run of d to out from index at and returns how many terms it wrote, end mark excluded,
// so a caller can join runs by adding the result to at. With the list 7, 9, end, 4, end and the
// positions 0 and 3, document 0 gives two terms and document 1 gives one.
uint32_t append_bt_qv_index_docs(dl_tab *out, uint32_t at, uint32_t d, const qv_index_docs *docs)
{
    if (out == nullptr || docs == nullptr || docs->bt_list == nullptr || docs->bt_positions == nullptr ||
        d >= docs->nb_docs)
        return 0;
    uint32_t count = 0;
    // A run lacking its end mark stops at the end of the list, taken as the smaller of the
    // recorded count and the table's size.
    const uint32_t end = docs->bt_count < docs->bt_list->size ? docs->bt_count : docs->bt_list->size;
    for (uint32_t i = get_btpos_qv_index_docs(d, docs); i < end; i++) {
        const int32_t term = docs->bt_list->values[i];
        if (static_cast<uint32_t>(term) == QV_INDEX_DOCS_END)
            break;
        if (set_at_dl_tab(out, at + count, term) == nullptr)
            break;
        count++;
    }
    return count;
}

// Boolean terms are looked up on the document that started the group: with the groups 0, 0, 0, 3,
// 3, document 2 gets the run of document 0 and document 4 that of document 3.
uint32_t get_group_bt_qv_index_docs(dl_tab *out, uint32_t d, const qv_index_docs *docs)
{
    // A table without groups (older files) leaves d without Boolean terms rather than
    // lending it those of document 0.
    const uint32_t group = get_group_qv_index_docs(d, docs);
    return group == QV_NONE ? 0 : get_bt_qv_index_docs(out, group, docs);
}

int is_a_bool_term_qv_index_docs(uint32_t term, const qv_index_docs *docs)
{
    return docs != nullptr && term < docs->term_kinds_length && get_at_d_string(docs->term_kinds, term) == 1;
}

// The result points into the table's own buffer: the caller must not free it, and a later
// set_bool_string_qv_index_docs may move it.
const char *get_bool_string_qv_index_docs(const qv_index_docs *docs, uint32_t term)
{
    if (docs == nullptr || !docs->keep_bool_strings || docs->bool_strings == nullptr || term >= docs->nb_bool_strings)
        return nullptr;
    const uint32_t offset = static_cast<uint32_t>(get_at_dl_tab(docs->bool_string_offsets, term));
    const uint64_t end = docs->bool_strings_length < docs->bool_strings->capacity ? docs->bool_strings_length
                                                                                  : docs->bool_strings->capacity;
    // Requires a NUL before the end of the stored bytes, so that callers can use strlen and strchr
    // on the result.
    if (offset == 0 || offset >= end || memchr(docs->bool_strings->buff + offset, 0, end - offset) == nullptr)
        return nullptr;
    return docs->bool_strings->buff + offset;
}

// Takes the part between the prefix and the next dash: "xybt-color-red" gives "color", and so does
// "xybt-color", which has no second dash. A text with another beginning has no field and gives 0.
int get_bool_field_qv_index_docs(d_string *out, const qv_index_docs *docs, uint32_t term)
{
    const char *text = get_bool_string_qv_index_docs(docs, term);
    // sizeof counts the terminating NUL as well, hence 6 - 1 = 5 characters to compare and skip.
    const size_t prefix = sizeof(bool_term_prefix) - 1;
    if (out == nullptr || text == nullptr || strncmp(text, bool_term_prefix, prefix) != 0)
        return 0;
    const char *field = text + prefix;
    const char *dash = strchr(field, '-');
    return strncpy_d_string(out, field, dash == nullptr ? strlen(field) : static_cast<size_t>(dash - field)) ? 1 : 0;
}

int get_disabled_qv_index_docs(uint32_t d, const qv_index_docs *docs)
{
    // Documents past disabled_length were never disabled, so the table need only reach the highest
    // disabled one.
    return docs != nullptr && d < docs->disabled_length && get_at_d_string(docs->disabled, d) == 1;
}

int set_disabled_qv_index_docs(uint32_t d, qv_index_docs *docs)
{
    if (docs == nullptr || set_at_d_string(docs->disabled, d, 1) == nullptr)
        return 0;
    // Disabling document 9 in a new table makes the length 10; disabling document 3 afterwards
    // leaves it at 10.
    if (docs->disabled_length < d + 1)
        docs->disabled_length = d + 1;
    return 1;
}

// Orders pairs of unsigned values by the first and, when those are equal, by the second: (3, 8),
// then (3, 9), then (4, 0). Both arguments must point to two consecutive 32-bit values.
int long2_compare_qv_index_docs(const void *a, const void *b)
{
    const auto *x = static_cast<const uint32_t *>(a);
    const auto *y = static_cast<const uint32_t *>(b);
    if (x[0] != y[0])
        return x[0] < y[0] ? -1 : 1;
    return x[1] < y[1] ? -1 : (x[1] > y[1] ? 1 : 0);
}

int long_compare_qv_index_docs(const void *a, const void *b)
{
    const uint32_t x = *static_cast<const uint32_t *>(a);
    const uint32_t y = *static_cast<const uint32_t *>(b);
    // Compares and does not subtract, because the difference of two unsigned values may not fit an
    // int: 1 - 4000000000 wraps to 294967297, which would put 1 after 4000000000.
    return x < y ? -1 : (x > y ? 1 : 0);
}
