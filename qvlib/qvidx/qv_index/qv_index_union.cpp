// Union of two legacy indexes: the document tables end to end, the lists merged by word.
#include "qvidx/qv_index/qv_index_union.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_pread.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/staged_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvzp/vbyte.h"
#include "zade/alph_o.h"
#include "zade/g_hash_long.h"

namespace {

// Passed with every error raised in this module.
const char union_module[] = "qvidx/qv_index/qv_index_union";
// A macro rather than a function, so that __LINE__ is the line of the raising call.
#define UNION_RAISE(function, ...) QV_RAISE_AT(union_module, __LINE__, (function), __VA_ARGS__)

const char *name_of(const qv_index *index)
{
    return index->td_path != nullptr ? index->td_path : "the term-document file";
}

// Tables hold int32 values, but offsets and document numbers here are unsigned 32-bit: the cast
// gives back the bits that put stored, so 3000000000 survives the round trip.
uint32_t at(const dl_tab *table, uint32_t i)
{
    return static_cast<uint32_t>(get_at_dl_tab(table, i));
}

bool put(dl_tab *table, uint32_t i, uint32_t value)
{
    return set_at_dl_tab(table, i, static_cast<int32_t>(value)) != nullptr;
}

// The comparison is signed, so a negative count in a damaged table also reads as no list.
bool has_list(const qv_index *index, uint32_t w)
{
    return get_at_dl_tab(index->ft, w) > 0;
}

// Reads length bytes at offset of the index's .td into out; false when the file is shorter.
bool read_at(const qv_index *index, uint64_t offset, uint64_t length, unsigned char *out)
{
    return pread_qv_index_file(index->td_file, offset, out, length) == length;
}

// ---------------------------------------------------------------- document tables

// count bytes of src (zeros past its capacity: setters may leave a last byte past its length)
// appended to dst.
bool append_bytes(d_string *dst, const d_string *src, uint64_t count)
{
    // Room is made before anything is written, so a failure leaves dst's length and bytes as they
    // were.
    if (d_string_adapt_size(dst, dst->length + count) == 0)
        return false;
    // A null src gives have = 0 and so count zero bytes; the joins below use that to reserve
    // cleared space. With count 5 and a capacity of 3, three bytes are copied and two zeros
    // follow.
    const uint64_t have = src != nullptr && src->buff != nullptr ? std::min(count, src->capacity) : 0;
    if (have > 0)
        std::memcpy(dst->buff + dst->length, src->buff, have);
    std::memset(dst->buff + dst->length + have, 0, count - have);
    dst->length += count;
    dst->buff[dst->length] = '\0';
    return true;
}

// A per-document table of n entries: A's nA, then B's nB each plus shift (missing values as
// fill, QV_INDEX_DOCS_END kept as it is). Null only when memory ran out.
dl_tab *join_tables(const dl_tab *ta, uint32_t na, const dl_tab *tb, uint32_t nb, uint32_t shift, uint32_t fill)
{
    dl_tab *out = init_dl_tab(na + nb);
    if (out == nullptr)
        return nullptr;
    for (uint32_t d = 0; d < na; d++)
        out->values[d] = ta != nullptr && d < ta->size ? ta->values[d] : static_cast<int32_t>(fill);
    for (uint32_t d = 0; d < nb; d++) {
        uint32_t v = tb != nullptr && d < tb->size ? at(tb, d) : fill;
        // The end marker is a sentinel, not a number, so shifting would turn it into a false
        // reference. With a shift of 3, B's value 1 becomes 4 while the marker stays. A missing
        // value is shifted like a stored one unless its fill is the marker.
        if (v != QV_INDEX_DOCS_END)
            v += shift;
        out->values[na + d] = static_cast<int32_t>(v);
    }
    return out;
}

// x's documents' rows of type bits, each width bytes (x's row cut or padded with zeros, a
// table shorter than its documents read as zeros): document d's row stays at d * width,
// never shifted into a neighbour's place. Only memory can fail.
bool append_type_rows(d_string *dst, const qv_index_docs *x, uint32_t width)
{
    // The rows are first laid down as zeros at their final places and then overwritten, so
    // whatever x does not supply reads as no set.
    const uint64_t start = dst->length;
    if (!append_bytes(dst, nullptr, uint64_t{x->nb_docs} * width))
        return false;
    const uint64_t have = x->type_bits != nullptr && x->type_bits->buff != nullptr
                              ? std::min<uint64_t>(x->type_bits_length, x->type_bits->capacity)
                              : 0;
    const uint64_t row = std::min(width, x->type_bytes);
    // The last row may be partly stored: with rows of 4 bytes and 10 bytes held, document 2 starts
    // at 8 and gets 2 bytes, its other 2 staying zero. Rows of width 0 copy nothing.
    for (uint64_t d = 0; row > 0 && d < x->nb_docs && d * x->type_bytes < have; d++) {
        const uint64_t from = d * x->type_bytes;
        std::memcpy(dst->buff + start + d * width, x->type_bits->buff + from, std::min(row, have - from));
    }
    return true;
}

// Joins the string ids by putting B's text block behind A's and moving B's offsets by A's length.
// A decides whether the union gets them: without offsets in A, r keeps what it was created with.
bool join_strings(qv_index_docs *r, const qv_index_docs *a, const qv_index_docs *b)
{
    const uint32_t na = a->nb_docs, nb = b->nb_docs;
    if (a->string_id_offsets == nullptr)
        return true;
    free_dl_tab(r->string_id_offsets);
    free_d_string(r->string_ids);
    r->string_id_offsets = init_dl_tab(na + nb);
    r->string_ids = init_d_string(a->string_ids_length + b->string_ids_length + 2);
    if (r->string_id_offsets == nullptr || r->string_ids == nullptr)
        return false;
    if (!append_bytes(r->string_ids, a->string_ids, a->string_ids_length))
        return false;
    // B's texts begin here: with 20 bytes from A, B's offset 6 becomes 26. When B has no offsets,
    // each of its documents gets exactly this value, which is where the single zero byte is
    // appended.
    uint32_t base = a->string_ids_length;
    if (b->string_id_offsets == nullptr) {
        // B's documents name no string id: they all read one empty text.
        if (!append_bytes(r->string_ids, nullptr, 1))
            return false;
    } else if (!append_bytes(r->string_ids, b->string_ids, b->string_ids_length)) {
        return false;
    }
    for (uint32_t d = 0; d < na; d++)
        r->string_id_offsets->values[d] = static_cast<int32_t>(at(a->string_id_offsets, d));
    for (uint32_t d = 0; d < nb; d++)
        r->string_id_offsets->values[na + d] =
            static_cast<int32_t>(base + (b->string_id_offsets != nullptr ? at(b->string_id_offsets, d) : 0));
    // Taken from the joined buffer, so it also counts the extra byte added when B has no string
    // ids.
    r->string_ids_length = static_cast<uint32_t>(r->string_ids->length);
    return true;
}

// A table stored without info offsets (older files) has none to shift.
uint32_t info_offset(const qv_index_docs *x, uint32_t d)
{
    return x->info_offsets != nullptr ? at(x->info_offsets, d) : 0;
}

// Joins the infos end to end in the same way: with 100 info bytes in A, B's offset 40 becomes 140.
// The clear comes first because append_bytes adds to whatever r->infos holds.
bool join_infos(qv_index_docs *r, const qv_index_docs *a, const qv_index_docs *b)
{
    const uint32_t na = a->nb_docs, nb = b->nb_docs;
    clear_d_string(r->infos);
    if (!append_bytes(r->infos, a->infos, a->info_length) || !append_bytes(r->infos, b->infos, b->info_length))
        return false;
    free_dl_tab(r->info_offsets);
    // One entry more than there are documents: the last holds the total length, which gives the
    // final document an end as well.
    r->info_offsets = init_dl_tab(na + nb + 1);
    if (r->info_offsets == nullptr)
        return false;
    for (uint32_t d = 0; d < na; d++)
        r->info_offsets->values[d] = static_cast<int32_t>(info_offset(a, d));
    for (uint32_t d = 0; d < nb; d++)
        r->info_offsets->values[na + d] = static_cast<int32_t>(a->info_length + info_offset(b, d));
    r->info_length = a->info_length + b->info_length;
    r->info_offsets->values[na + nb] = static_cast<int32_t>(r->info_length);
    return true;
}

// Joins the per-term kinds and, when r keeps them, the boolean texts. Terms keep their numbers in
// the union, so both inputs are read at the same t and nothing is shifted by term.
bool join_terms(qv_index_docs *r, const qv_index_docs *a, const qv_index_docs *b)
{
    const uint32_t kinds = std::max(a->term_kinds_length, b->term_kinds_length);
    clear_d_string(r->term_kinds);
    if (!append_bytes(r->term_kinds, nullptr, kinds))
        return false;
    for (uint32_t t = 0; t < kinds; t++) {
        // A term is of kind 1 when either input says 1, and kind 2 otherwise. The length tests let
        // the shorter input have no say on terms past its end.
        const bool boolean = (t < a->term_kinds_length && get_at_d_string(a->term_kinds, t) == 1) ||
                             (t < b->term_kinds_length && get_at_d_string(b->term_kinds, t) == 1);
        r->term_kinds->buff[t] = boolean ? 1 : 2;
    }
    r->term_kinds_length = kinds;
    if (r->keep_bool_strings == 0)
        return true;
    const uint32_t texts = std::max(a->nb_bool_strings, b->nb_bool_strings);
    free_dl_tab(r->bool_string_offsets);
    r->bool_string_offsets = init_dl_tab(texts);
    clear_d_string(r->bool_strings);
    // A's block is copied whole, so its offsets can be taken over unchanged below.
    if (r->bool_string_offsets == nullptr || !append_bytes(r->bool_strings, a->bool_strings, a->bool_strings_length))
        return false;
    if (a->bool_strings_length == 0 && !append_bytes(r->bool_strings, nullptr, 1))
        return false;   // offset 0 never names a text
    for (uint32_t t = 0; t < a->nb_bool_strings; t++)
        r->bool_string_offsets->values[t] = static_cast<int32_t>(at(a->bool_string_offsets, t));
    for (uint32_t t = 0; t < b->nb_bool_strings; t++) {
        // A's text wins when both inputs have one. B fills just the terms that A lacks or holds at
        // offset 0.
        if (t < a->nb_bool_strings && at(a->bool_string_offsets, t) != 0)
            continue;
        const char *text = get_bool_string_qv_index_docs(b, t);
        if (text == nullptr)
            continue;
        // The offset is noted before the append, since that is where the text will start. The
        // append adds the text's length plus one in zeros, so the copy below needs no terminator
        // of its own, and buff is read afterwards because growing may move it.
        const uint64_t offset = r->bool_strings->length;
        if (!append_bytes(r->bool_strings, nullptr, std::strlen(text) + 1))
            return false;
        std::memcpy(r->bool_strings->buff + offset, text, std::strlen(text));
        r->bool_string_offsets->values[t] = static_cast<int32_t>(offset);
    }
    r->nb_bool_strings = texts;
    r->bool_strings_length = static_cast<uint32_t>(r->bool_strings->length);
    return true;
}

// Joins the boolean runs: list entries are copied as they are, while the positions, which index
// into the list, move by the length of A's list. With 50 entries in A, B's position 10 becomes 60.
bool join_boolean_runs(qv_index_docs *r, const qv_index_docs *a, const qv_index_docs *b)
{
    const uint32_t na = a->nb_docs, nb = b->nb_docs;
    free_dl_tab(r->bt_list);
    free_dl_tab(r->bt_positions);
    r->bt_list = join_tables(a->bt_list, a->bt_count, b->bt_list, b->bt_count, 0, QV_INDEX_DOCS_END);
    r->bt_positions = join_tables(a->bt_positions, na, b->bt_positions, nb, a->bt_count, 0);
    r->bt_count = a->bt_count + b->bt_count;
    return r->bt_list != nullptr && r->bt_positions != nullptr;
}

// Joins the external ids and rebuilds the map from external id to document number. When neither
// input has ids, r gets neither table nor map.
bool join_extern_ids(qv_index_docs *r, const qv_index_docs *a, const qv_index_docs *b)
{
    const uint32_t na = a->nb_docs, nb = b->nb_docs;
    if (a->extern_ids == nullptr && b->extern_ids == nullptr)
        return true;
    r->extern_ids = join_tables(a->extern_ids, na, b->extern_ids, nb, 0, QV_INDEX_DOCS_END);
    // At least 1, so two empty inputs still ask for a map of nonzero size.
    r->extern_to_intern = init_g_hash_long(std::max(na + nb, 1u));
    if (r->extern_ids == nullptr || r->extern_to_intern == nullptr)
        return false;
    // A's documents first: an external id both inputs know ends on B's document.
    for (uint32_t d = 0; d < na + nb; d++) {
        // The end marker stands for a document without an external id; such documents are left out
        // of the map.
        const int32_t id = r->extern_ids->values[d];
        if (static_cast<uint32_t>(id) != QV_INDEX_DOCS_END && add_elt_g_hash_long(r->extern_to_intern, id, d) == 0)
            return false;
    }
    // Freezing comes after the last insertion, and its failure counts as a failure of the join.
    return freeze_g_hash_long(r->extern_to_intern) == 1;
}

// The document table of the union, or null after raising.
qv_index_docs *join_docs(const qv_index_docs *a, const qv_index_docs *b)
{
    const uint32_t na = a->nb_docs, nb = b->nb_docs, n = na + nb;
    qv_index_docs *r = init_qv_index_docs(n);
    if (r == nullptr)
        return nullptr;
    r->nb_docs = n;
    // From here on ok gathers the outcome of every step, so all failures leave through the one
    // exit that raises and releases r. A's part is appended before B's throughout, which is what
    // makes B's document d the union's na + d.
    bool ok = append_bytes(r->doc_types, a->doc_types, na) && append_bytes(r->doc_types, b->doc_types, nb);
    // One flag byte per document and the one after them.
    ok = ok && append_bytes(r->disabled, nullptr, static_cast<uint64_t>(n) + 1);
    // Overwrites the n cleared bytes with the inputs' flags; the extra last byte stays 0.
    for (uint32_t d = 0; ok && d < n; d++)
        r->disabled->buff[d] = static_cast<char>(d < na ? get_disabled_qv_index_docs(d, a) : get_disabled_qv_index_docs(d - na, b));
    r->disabled_length = ok ? n + 1 : 0;
    // Both calls use A's width. For a B with rows of 0 bytes this lays down zero rows, keeping
    // document d's row at d times the width.
    ok = ok && append_type_rows(r->type_bits, a, a->type_bytes) && append_type_rows(r->type_bits, b, a->type_bytes);
    r->type_bits_length = ok ? static_cast<uint32_t>(r->type_bits->length) : 0;
    // The tables that r was created with are released before their pointers are replaced.
    free_dl_tab(r->doc_lengths);
    free_dl_tab(r->fids);
    free_dl_tab(r->groups);
    r->doc_lengths = join_tables(a->doc_lengths, na, b->doc_lengths, nb, 0, 0);
    // fids and groups hold document numbers, so B's move up by na; lengths and dates are plain
    // values and are joined with a shift of 0.
    r->fids = join_tables(a->fids, na, b->fids, nb, na, QV_INDEX_DOCS_END);
    r->groups = join_tables(a->groups, na, b->groups, nb, na, QV_INDEX_DOCS_END);
    ok = ok && r->doc_lengths != nullptr && r->fids != nullptr && r->groups != nullptr;
    r->date_range = a->date_range;
    if (a->dates != nullptr || b->dates != nullptr) {
        r->dates = join_tables(a->dates, na, b->dates, nb, 0, QV_INDEX_DOCS_END);
        ok = ok && r->dates != nullptr;
    }
    // A's setting alone decides whether end dates are joined. Documents without one get the end
    // marker.
    if (r->date_range != 0) {
        r->end_dates = join_tables(a->end_dates, na, b->end_dates, nb, 0, QV_INDEX_DOCS_END);
        ok = ok && r->end_dates != nullptr;
    }
    ok = ok && join_extern_ids(r, a, b) && join_strings(r, a, b) && join_infos(r, a, b) && join_terms(r, a, b) &&
         join_boolean_runs(r, a, b);
    r->nb_types = a->nb_types;
    free_dl_tab(r->sets_per_type);
    // A clone, not a shared pointer, so the result and A can be released independently.
    r->sets_per_type = a->sets_per_type != nullptr ? clone_dl_tab(a->sets_per_type) : init_dl_tab(1);
    ok = ok && r->sets_per_type != nullptr;
    r->nb_sets = a->nb_sets;
    r->type_bytes = a->type_bytes;
    if (!ok) {
        UNION_RAISE("union_qv_index", "Out of memory joining the document tables.\n");
        rm_qv_index_docs(r, 0);
        return nullptr;
    }
    return r;
}

// The copied per-document tables of an input leave it, to keep the union's peak low: only
// when the table is its own (no image, no other holder).
void drop_copied_tables(qv_index_docs *d)
{
    // With two or more holders, another one may still be reading these tables.
    if (d == nullptr || d->use_count >= 2)
        return;
    for (dl_tab **t : {&d->fids, &d->groups, &d->extern_ids, &d->dates, &d->end_dates, &d->doc_lengths,
                       &d->info_offsets, &d->bt_positions, &d->bt_list}) {
        // Each pointer is nulled after its free so that the later release of the input does not
        // free it again. A null doc_types has a second role: union_qv_index reads it as the sign
        // that this table was already given away.
        free_dl_tab(*t);
        *t = nullptr;
    }
    for (d_string **s : {&d->doc_types, &d->infos}) {
        free_d_string(*s);
        *s = nullptr;
    }
    free_g_hash_long(d->extern_to_intern);
    d->extern_to_intern = nullptr;
}

// ---------------------------------------------------------------- lists

// One input's current block.
struct input_blocks {
    // Borrowed: the destructor frees the offsets and the buffer but leaves the index alone.
    const qv_index *index;
    // Indexed by word number, not by place in the block; holds a byte offset into buffer or
    // QV_INDEX_UNION_NO_LIST. Entries are filled only up to next_word, so lists tests that bound
    // first.
    dl_tab *offsets = nullptr;
    d_string *buffer = nullptr;
    uint32_t next_word = 0;   // past the current block
    uint32_t length = 0;
    bool has = false;

    // A constructor cannot report a failed allocation, so merge_lists tests both pointers before
    // the first load.
    explicit input_blocks(const qv_index *ix) : index(ix), offsets(init_dl_tab(ix->max_term + 1)), buffer(init_d_string(1)) {}
    ~input_blocks()
    {
        free_dl_tab(offsets);
        free_d_string(buffer);
    }
    // Copying is ruled out because two copies would free the same table and buffer.
    input_blocks(const input_blocks &) = delete;
    input_blocks &operator=(const input_blocks &) = delete;

    // Replaces the block with the next one. Running out of lists is a success with has false;
    // false is returned only on an error.
    bool load()
    {
        const int r = load_next_td_block_for_union_qv_index(offsets, buffer, &next_word, QV_INDEX_UNION_BLOCK,
                                                             &length, index);
        has = r == 1;
        return r >= 0;
    }
    bool lists(uint32_t w) const { return has && w < next_word && at(offsets, w) != QV_INDEX_UNION_NO_LIST; }
    // The list of w (which lists): its bytes run to the next listed word of the block.
    std::pair<const unsigned char *, const unsigned char *> list(uint32_t w) const
    {
        const auto *base = reinterpret_cast<const unsigned char *>(buffer->buff);
        // The block's last list has no successor and ends at the block's length. With offsets 0,
        // none, 12 and a length of 30, word 0 spans bytes 0 to 12 and word 2 spans 12 to 30.
        uint32_t end = length;
        for (uint32_t u = w + 1; u < next_word; u++)
            if (at(offsets, u) != QV_INDEX_UNION_NO_LIST) {
                end = at(offsets, u);
                break;
            }
        return {base + at(offsets, w), base + end};
    }
};

struct output_file {
    // The output is written to a staged file and takes its final name only when union_qv_index
    // calls place, after the merge has succeeded.
    qv_staged_file file;
    std::vector<unsigned char> bytes;
    uint64_t written = 0;
    const char *path = nullptr;   // named by the errors

    // Counts bytes still waiting in memory too, so it gives the file offset of the next byte
    // whether or not a flush has happened.
    uint64_t size() const { return written + bytes.size(); }
    // False after raising.
    bool flush()
    {
        if (!bytes.empty() && fwrite(bytes.data(), 1, bytes.size(), file.stream()) != bytes.size()) {
            UNION_RAISE("union_qv_index", "Cannot write %s\n", path);
            return false;
        }
        written += bytes.size();
        bytes.clear();
        return true;
    }
    void append(const unsigned char *from, const unsigned char *to) { bytes.insert(bytes.end(), from, to); }
    void number(uint32_t v)
    {
        unsigned char code[ALPHA_BYTE_MAX_32];
        const uint32_t n = compress_one_long_alpha_byte_32(code, v);
        bytes.insert(bytes.end(), code, code + n);
    }
};

// B's list of w with its first gap replaced by gap(first gap); false after raising when the
// list does not open with a whole number or the new gap does not fit.
template <class Gap>
bool append_shifted(output_file &out, const input_blocks &b, uint32_t w, Gap gap)
{
    const auto [from, to] = b.list(w);
    uint32_t first = 0;
    // Bounded by the list's end, so a number cut off there yields 0 bytes used instead of a read
    // into the next list.
    const uint32_t used = decompress_one_long_alpha_byte_32_bounded(&first, from, to);
    // Signed 64-bit, so that a negative result or one past 32 bits can be seen and refused before
    // the cast.
    const int64_t shifted = used == 0 ? -1 : gap(first);
    if (shifted < 0 || shifted > static_cast<int64_t>(UINT32_MAX)) {
        UNION_RAISE("union_qv_index", "Corrupt term-document list of word %u in %s\n", w, name_of(b.index));
        return false;
    }
    out.number(static_cast<uint32_t>(shifted));
    // Later numbers are copied untouched: gaps between B's own documents do not change when all of
    // them move by the same amount.
    out.append(from + used, to);
    return true;
}

// Merges the lists into out and fills r's ft, tdpos and lastdoc; false after raising.
bool merge_lists(qv_index *r, const qv_index *a, const qv_index *b, output_file &out)
{
    // B's document d is na + d in the union; the gaps and lastdoc below rest on this, in step with
    // join_docs.
    const uint32_t na = a->docs->nb_docs;
    input_blocks ia(a), ib(b);
    if (ia.offsets == nullptr || ia.buffer == nullptr || ib.offsets == nullptr || ib.buffer == nullptr) {
        UNION_RAISE("union_qv_index", "Out of memory merging the lists.\n");
        return false;
    }
    // Both inputs need their first block before the walk, since has decides whether it starts at
    // all.
    if (!ia.load() || !ib.load())
        return false;
    uint32_t w = 0;
    while (ia.has || ib.has) {
        // The walk stops at the nearer block end, so for each word below it both inputs can tell
        // whether they list it. If A's block ends at 40 and B's at 25, words up to 24 are merged,
        // then B alone is reloaded. An input that has run out sets no limit.
        const uint32_t stop = ia.has && ib.has ? std::min(ia.next_word, ib.next_word) : ia.has ? ia.next_word : ib.next_word;
        for (; w < stop; w++) {
            // Counts each word walked over, including those that neither input lists.
            r->nb_terms++;
            const bool in_a = ia.lists(w), in_b = ib.lists(w);
            if (!in_a && !in_b)
                continue;
            // Positions are stored in 32 bits, so the start of a list is tested before it is
            // recorded.
            if (out.size() > UINT32_MAX) {
                UNION_RAISE("union_qv_index", "The union's lists pass 4 GB.\n");
                return false;
            }
            put(r->tdpos, w, static_cast<uint32_t>(out.size()));
            // A's documents keep their numbers, so its list goes out byte for byte, ahead of B's.
            if (in_a) {
                const auto [from, to] = ia.list(w);
                out.append(from, to);
            }
            const uint32_t last_a = at(a->lastdoc, w);
            // B's first gap is counted from 0, but behind A's list it must count from A's last
            // document. With na = 100, a last document of 90 and a first gap of 3, the new gap is
            // 13, and 90 + 13 = 103 = na + 3. Without a list in A it is simply na + 3.
            if (in_b && !append_shifted(out, ib, w, [&](uint32_t g) {
                    return in_a ? int64_t{na} - int64_t{last_a} + g : int64_t{na} + g;
                }))
                return false;
            // The two document ranges do not overlap, so the counts add up without duplicates.
            put(r->ft, w, (in_a ? at(a->ft, w) : 0) + (in_b ? at(b->ft, w) : 0));
            // B's documents come after A's, so its last one is the union's last whenever it lists
            // the word.
            put(r->lastdoc, w, in_b ? na + at(b->lastdoc, w) : last_a);
            // Tested between words, so the buffer can exceed the threshold by the lists of one
            // word.
            if (out.bytes.size() >= QV_INDEX_UNION_OUTPUT && !out.flush())
                return false;
        }
        // A block is replaced only once the walk has passed its end; until then its buffer is
        // still needed.
        if (ia.has && w >= ia.next_word && !ia.load())
            return false;
        if (ib.has && w >= ib.next_word && !ib.load())
            return false;
    }
    if (!out.flush())
        return false;
    // Tested again because the last list may start below the limit and end beyond it.
    if (out.size() > UINT32_MAX) {
        UNION_RAISE("union_qv_index", "The union's lists pass 4 GB.\n");
        return false;
    }
    return true;
}

// True when the document table and the per-term tables exist. The checks that follow dereference
// them, so union_qv_index calls this first.
bool takes_part(const qv_index *x)
{
    return x != nullptr && x->docs != nullptr && x->ft != nullptr && x->tdpos != nullptr && x->lastdoc != nullptr;
}

// The per-term tables cover every word up to max_term: the walk goes that far.
bool covers_terms(const qv_index *x)
{
    // Strictly less, because max_term is itself a valid word number: a max_term of 9 needs 10
    // entries.
    return x->max_term < x->ft->size && x->max_term < x->tdpos->size && x->max_term < x->lastdoc->size;
}

}  // namespace

// Loads whole lists from *word on until target bytes are reached, filling offsets relative to the
// block. Returns 1 with a block, 0 when no listed word is left and -1 on an error; *word advances
// past the block, so repeated calls walk the index once.
int load_next_td_block_for_union_qv_index(dl_tab *offsets, d_string *buffer, uint32_t *word, uint32_t target,
                                          uint32_t *length, const qv_index *index)
{
    if (index->ft == nullptr || index->tdpos == nullptr)
        return 0;
    // A word past the tables has no list: a forged max_term must not make a walk of billions.
    const uint32_t max = std::min({index->max_term, index->ft->size - 1, index->tdpos->size - 1});
    uint32_t w = *word;
    *length = 0;
    // Words without a list are marked here, including those between the previous block's last list
    // and this one's first.
    while (w <= max && !has_list(index, w))
        put(offsets, w++, QV_INDEX_UNION_NO_LIST);
    if (w > max) {
        *word = w;
        return 0;
    }
    struct stat about {};
    // A file that is missing or cannot be examined counts as size 0, so any list with bytes then
    // fails the limit test below.
    const uint64_t file_size =
        index->td_file != nullptr && fstat(fileno(index->td_file), &about) == 0 ? static_cast<uint64_t>(about.st_size) : 0;
    // Both the size the index claims and the real file size bound a list's end, before a buffer is
    // sized from it.
    const uint64_t limit = std::min<uint64_t>(index->td_size, file_size);
    const uint64_t start = at(index->tdpos, w);
    uint64_t total = 0;
    while (true) {
        // Lists store no length of their own: a list ends where that of the next listed word
        // begins, so that word is looked up first. The last list ends at td_size.
        uint32_t next = w + 1;
        while (next <= max && !has_list(index, next))
            next++;
        const uint64_t from = at(index->tdpos, w);
        const uint64_t to = next <= max ? at(index->tdpos, next) : index->td_size;
        // Lists must follow one another without holes or overlap, because the block is fetched
        // with a single read. If the block starts at 100 and its first list is 60 bytes long, the
        // second must start at 160.
        if (from != start + total || to < from || to > limit || total + (to - from) > INT32_MAX) {
            UNION_RAISE("load_next_td_block_for_union_qv_index", "Corrupt term-document positions of word %u in %s\n",
                        next <= max ? next : w, name_of(index));
            return -1;
        }
        if (!put(offsets, w, static_cast<uint32_t>(total)))
            return -1;
        total += to - from;
        // Tested after adding a list, so a block holds at least one list and one longer than
        // target is still loaded whole.
        if (total >= target || next > max)
            break;
        // Reached only if the block goes on. If it ends here, these words are left for the marking
        // loop of the next call.
        for (uint32_t u = w + 1; u < next; u++)
            put(offsets, u, QV_INDEX_UNION_NO_LIST);
        w = next;
    }
    if (renew_d_string(buffer, total + 1) == 0)
        return -1;
    if (!read_at(index, start, total, reinterpret_cast<unsigned char *>(buffer->buff))) {
        UNION_RAISE("load_next_td_block_for_union_qv_index", "Cannot read %u bytes at %u of %s\n",
                    static_cast<uint32_t>(total), static_cast<uint32_t>(start), name_of(index));
        return -1;
    }
    // The read wrote straight into buff, so the length has to be set by hand.
    buffer->length = total;
    *length = static_cast<uint32_t>(total);
    *word = w + 1;
    return 1;
}

qv_index *union_qv_index(qv_index *a, qv_index *b, const char *prefix)
{
    // Inputs that cannot take part give null without an error being raised; the refusals after
    // this raise one. All of them come before the output file is opened.
    if (!takes_part(a) || !takes_part(b) || prefix == nullptr)
        return nullptr;
    // An earlier union took this table's documents: joining it again would lose them.
    if (a->docs->doc_types == nullptr || b->docs->doc_types == nullptr) {
        UNION_RAISE("union_qv_index", "Union of an index whose document table was given to an earlier union\n");
        return nullptr;
    }
    if (!covers_terms(a) || !covers_terms(b)) {
        UNION_RAISE("union_qv_index", "Union of an index whose term tables end before its max_term\n");
        return nullptr;
    }
    // Lists are copied as raw bytes apart from one gap, so both inputs must use the same posting
    // layout.
    if (a->td_width != 2 || b->td_width != 2) {
        UNION_RAISE("union_qv_index", "Union of indexes with postings of %u and %u numbers is not supported\n",
                    a->td_width, b->td_width);
        return nullptr;
    }
    // The merge reads its blocks from td_file, so lists held elsewhere cannot be reached.
    if (a->td_in_file == 0 || b->td_in_file == 0 || a->td_file == nullptr || b->td_file == nullptr) {
        UNION_RAISE("union_qv_index", "Union of indexes whose lists are not in an open term-document file\n");
        return nullptr;
    }
    // join_infos shifts offsets as plain byte positions in the info text.
    if (a->docs->info_compressed != 0 || b->docs->info_compressed != 0) {
        UNION_RAISE("union_qv_index", "Union of indexes with compressed document infos is not supported\n");
        return nullptr;
    }
    // Added in 64 bits so that two large counts cannot wrap round. The sum must stay below
    // QV_INDEX_DOCS_END, which would otherwise also be a document number.
    const uint64_t n = uint64_t{a->docs->nb_docs} + b->docs->nb_docs;
    if (n >= QV_INDEX_DOCS_END) {
        UNION_RAISE("union_qv_index", "Union of %u and %u documents is too large\n", a->docs->nb_docs, b->docs->nb_docs);
        return nullptr;
    }
    // The result's rows have A's width: B's rows of another width would land across its
    // documents' places. An input with no type sets has rows of 0 bytes: its documents join
    // as members of no set.
    const uint32_t width_a = a->docs->type_bytes, width_b = b->docs->type_bytes;
    if (width_b != width_a && width_b != 0 && b->docs->nb_docs > 0) {
        UNION_RAISE("union_qv_index", "Union of indexes with document type rows of %u and %u bytes is not supported\n",
                    width_a, width_b);
        return nullptr;
    }
    // type_bits_length has 32 bits, so all rows together must fit in them.
    if (n * width_a > UINT32_MAX) {
        UNION_RAISE("union_qv_index", "Union of %u and %u documents is too large\n", a->docs->nb_docs, b->docs->nb_docs);
        return nullptr;
    }
    const std::string path = std::string(prefix) + ".td";
    output_file out;
    out.path = path.c_str();
    if (!out.file.open(path.c_str())) {
        UNION_RAISE("union_qv_index", "Cannot open %s for writing\n", path.c_str());
        return nullptr;
    }
    out.bytes.reserve(QV_INDEX_UNION_OUTPUT + 1);

    qv_index *r = init_qv_index();
    if (r == nullptr)
        return nullptr;
    // Every word of either input needs an entry, and max_term is itself a word, hence the + 1 in
    // the tables below.
    r->max_term = std::max(a->max_term, b->max_term);
    r->ft = init_dl_tab(r->max_term + 1);
    r->tdpos = init_dl_tab(r->max_term + 1);
    r->lastdoc = init_dl_tab(r->max_term + 1);
    r->docs = join_docs(a->docs, b->docs);
    // The documents are joined before the lists are merged, and short-circuiting keeps merge_lists
    // from running with a table missing. The partial result is released here.
    if (r->ft == nullptr || r->tdpos == nullptr || r->lastdoc == nullptr || r->docs == nullptr ||
        !merge_lists(r, a, b, out)) {
        rm_qv_index(r, 0);
        return nullptr;
    }
    // The result needs its own copy of the path, since path is a local string.
    r->td_path = qv_strdup(path.c_str());
    // place must come before the fopen below, which opens the file under its final name.
    if (r->td_path == nullptr || !out.file.place()) {
        UNION_RAISE("union_qv_index", "Cannot write %s\n", path.c_str());
        rm_qv_index(r, 0);
        return nullptr;
    }
    r->td_file = fopen(path.c_str(), "rb");
    if (r->td_file == nullptr) {
        UNION_RAISE("union_qv_index", "Cannot open %s for reading\n", path.c_str());
        rm_qv_index(r, 0);
        return nullptr;
    }
    // Fits in 32 bits: merge_lists has already refused anything larger.
    r->td_size = static_cast<uint32_t>(out.size());
    // The remaining settings are taken from B, and so are the shared type, tokenizer and alphabet
    // records, whose holder counts are raised for the result.
    r->td_width = b->td_width;
    r->td_in_file = b->td_in_file;
    r->tocc_in_file = b->tocc_in_file;
    r->alph_size = b->alph_size;
    r->header_word = b->header_word;
    // A count of 0 is a record with one holder: the union makes it two, so that releasing B
    // first leaves the result's reference alive.
    if ((r->index_type = b->index_type) != nullptr)
        r->index_type->count = r->index_type->count == 0 ? 2 : r->index_type->count + 1;
    // A count of 0 starts i at 0 and adds two holders, one for B and one for the result; any other
    // count starts i at 1 and adds one.
    if ((r->tokenizer = b->tokenizer) != nullptr)
        for (int i = r->tokenizer->count == 0 ? 0 : 1; i < 2; i++)
            add_count_tokenizer_o(r->tokenizer);
    if ((r->alph = b->alph) != nullptr)
        for (int i = r->alph->count == 0 ? 0 : 1; i < 2; i++)
            add_count_alph_o(r->alph);
    // With an image behind either input, both keep their tables. Otherwise the copied tables are
    // freed last, after every step that can fail, so a failed union leaves both inputs whole.
    if (a->image_base == nullptr && b->image_base == nullptr) {
        drop_copied_tables(a->docs);
        drop_copied_tables(b->docs);
    }
    return r;
}
