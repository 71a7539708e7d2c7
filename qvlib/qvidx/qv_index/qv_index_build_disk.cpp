/*
 * Builds an index on disk from a collection in one pass over its documents. The build turns tokens
 * into word numbers through the alphabet, gathers them in a chunk_build as a token stream plus
 * exact byte sizes, and hands the chunk to write_chunk whenever the token limit is reached at the
 * end of a document. write_chunk replays the stream into posting lists sorted by word, so the
 * sizes counted while gathering and the bytes written there must agree. When the documents are
 * done, the document table, alphabet, corpus statistics and index type are saved beside the
 * chunks, through the same staged writing that the load functions at the end read back.
 */
#include "qvidx/qv_index/qv_index_build_disk.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "qvfs/alph/alph_dispatch.h"
#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/document_o.h"
#include "qvidx/collection_context/index_token.h"
#include "qvidx/lml_collection/lml_collection.h"
#include "qvidx/qv_index/alph_i_protocol.h"
#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_chunk.h"
#include "qvidx/qv_index/qv_index_chunk_merge.h"
#include "qvidx/qv_index/qv_index_corpus_stat.h"
#include "qvidx/qv_index/qv_index_doc_statistics.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvstd/staged_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvzp/vbyte.h"
#include "zade/alph_o.h"
#include "zade/g_hash_long.h"

namespace {

const char kModule[] = "qvidx/qv_index/qv_index_build_disk";
// A macro rather than a function, so that __LINE__ is the line of the error and not one shared
// line here.
#define BUILD_RAISE(function, ...) QV_RAISE_AT(kModule, __LINE__, (function), __VA_ARGS__)

constexpr int32_t kTkzoFileType = 8872393;
// Marks an absent value in three places: a stream entry that is a document marker, a word with no
// term in the current chunk, and a term with no document yet. Real numbers must stay below it.
constexpr uint32_t kNone = UINT32_MAX;

// A build copies these limits when it starts, so a later set_qv_index_build_limits affects the
// next build and not the running one.
qv_index_build_limits g_limits{QV_INDEX_CHUNK_TOKENS, QV_INDEX_BLOCK_BYTES};

// The prefix must not be null: std::string cannot be made from a null pointer, so callers test it
// first.
std::string with_suffix(const char *prefix, const char *suffix) { return std::string(prefix) + suffix; }

// One entry of the chunk's token stream: a document marker or a token of a chunk term.
struct stream_entry {
    uint32_t term;    // chunk term, or kNone for a document marker
    uint32_t value;   // the token's position, or the marker's document
};

// An output file that is staged and placed at the end of the build.
struct side_file {
    qv_staged_file file;
    bool open(const std::string &path) { return file.open(path.c_str()); }
    FILE *stream() const { return file.stream(); }
};

// Two numberings meet here. Word numbers come from the alphabet and hold for the whole build;
// chunk terms count from 0 again in each chunk. For a word of the current chunk,
// word[chunk_term[w]] == w.
struct chunk_build {
    // Build-wide, by word number.
    std::vector<int32_t> df, occ;
    std::vector<uint32_t> chunk_term;   // chunk term of a word, kNone when none in this chunk
    int32_t nb_words = 0;
    // Chunk terms, in order of first appearance in the chunk.
    std::vector<uint32_t> word, ft, fct, td_size, tocc_size, last_doc, prev_pos, doc_count;
    // A document's marker comes before its tokens, and tokens stay in reading order. write_chunk
    // depends on this order to work out document gaps and position gaps.
    std::vector<stream_entry> stream;
    uint64_t nb_tokens = 0;
    int32_t chunk_id = 0;
    bool positions = false;
    int verbosity = 0;
    const char *prefix = nullptr;

    // Makes the arrays indexed by word cover w. The first growth goes to at least 1000001 entries
    // and later ones add half, so with 1000001 entries word 1000001 brings the size to 1500001.
    // New chunk_term entries must be kNone, since 0 is a valid chunk term.
    void reach(uint32_t w)
    {
        if (w >= df.size()) {
            const size_t n = std::max<size_t>(static_cast<size_t>(w) + 1, std::max<size_t>(df.size() * 3 / 2, 1000001));
            df.resize(n, 0);
            occ.resize(n, 0);
            chunk_term.resize(n, kNone);
        }
    }
    // Appends one entry to each of the vectors indexed by chunk term. They must stay equally long,
    // because write_chunk reorders them with one permutation. The caller has called reach(w)
    // before, and the word has no term in this chunk yet.
    uint32_t new_term(uint32_t w)
    {
        const auto t = static_cast<uint32_t>(word.size());
        word.push_back(w);
        for (auto *v : {&ft, &fct, &td_size, &tocc_size, &prev_pos, &doc_count})
            v->push_back(0);
        last_doc.push_back(kNone);
        chunk_term[w] = t;
        return t;
    }
};

// Writes one code at the cursor and moves the cursor past it. Nothing checks the room left; the
// caller's buffer was sized from the same code lengths beforehand.
void put_vbyte(std::vector<unsigned char> &out, uint64_t &at, uint32_t v)
{
    at += compress_one_long_alpha_byte_32(out.data() + at, v);
}

// Always takes four bytes, whatever the value. This is the 4 that the build adds to td_size for
// each posting with positions.
void put_le32(std::vector<unsigned char> &out, uint64_t &at, uint32_t v)
{
    qv_encode_le(out.data() + at, v, 4);
    at += 4;
}

bool fill_table(dl_tab *t, const std::vector<uint32_t> &v)
{
    // One slot more than the values, so an empty vector still asks for a table of non-zero size.
    if (dl_tab_adjust_size(t, static_cast<uint32_t>(v.size()) + 1) == 0)
        return false;
    int32_t *p = get_pointer_dl_tab(t);
    for (size_t i = 0; i < v.size(); i++)
        p[i] = static_cast<int32_t>(v[i]);
    return true;
}

// Sorts the chunk's terms by word, lays out every posting at its precomputed offset, and
// writes the blocks and the global file; then empties the chunk. 1, or 0 after an error.
int write_chunk(chunk_build &b, uint32_t block_bytes)
{
    const auto n = static_cast<uint32_t>(b.word.size());
    std::vector<uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    // Each word has one term in a chunk, so no two keys are equal and the order is fully
    // determined. For words {7, 3, 5}, order is {1, 2, 0} and its inverse new_of is {2, 0, 1}: the
    // first term moves to place 2.
    std::sort(order.begin(), order.end(), [&b](uint32_t x, uint32_t y) { return b.word[x] < b.word[y]; });
    std::vector<uint32_t> new_of(n);
    for (uint32_t i = 0; i < n; i++)
        new_of[order[i]] = i;
    auto reorder = [&order, n](const std::vector<uint32_t> &v) {
        std::vector<uint32_t> out(n);
        for (uint32_t i = 0; i < n; i++)
            out[i] = v[order[i]];
        return out;
    };
    const std::vector<uint32_t> words = reorder(b.word), ft = reorder(b.ft), fct = reorder(b.fct),
                                td_size = reorder(b.td_size), tocc_size = reorder(b.tocc_size);
    // Write cursors, one for each term, starting at the running total of the sizes before it:
    // td_size {3, 5, 2} gives starts 0, 3, 8 and a length of 10. They are 64 bits wide so that the
    // totals can be tested below before they are narrowed.
    std::vector<uint64_t> td_at(n), tocc_at(n);
    uint64_t length_td = 0, length_tocc = 0;
    for (uint32_t i = 0; i < n; i++) {
        td_at[i] = length_td;
        length_td += td_size[i];
        tocc_at[i] = length_tocc;
        length_tocc += b.positions ? tocc_size[i] : 0;
    }
    // The chunk keeps its lengths as signed 32-bit numbers, so a larger chunk is refused before
    // its buffers are allocated. The later casts of td_at and tocc_at to 32 bits rely on this
    // test.
    if (length_td > INT32_MAX || length_tocc > INT32_MAX) {
        BUILD_RAISE("build_chunks_from_collection_o", "Chunk %d is too large.\n", b.chunk_id);
        return 0;
    }
    // The starts are copied now because td_at moves forward while the postings are written.
    std::vector<uint32_t> tdpos(n);
    for (uint32_t i = 0; i < n; i++)
        tdpos[i] = static_cast<uint32_t>(td_at[i]);
    // Codes may be written a few bytes past a term's end only through a wrong size; the pad
    // keeps such a fault inside the buffer and the size check below reports it.
    std::vector<unsigned char> td(length_td + 16), tocc(length_tocc + 16);
    // The state of each term's open posting: its document, the occurrences counted so far, the
    // previous position, and where its positions begin in tocc.
    std::vector<uint32_t> last(n, kNone), count(n, 0), prev(n, 0), toccpos(n, 0);
    FILE *trace = nullptr;
    qv_staged_file trace_file;
    if (b.verbosity >= 2) {
        const std::string path = with_suffix(b.prefix, ".trace.chunk.") + std::to_string(b.chunk_id);
        // The trace is a by-product: when its file does not open, trace stays null and the chunk
        // is written without it.
        if (trace_file.open(path.c_str()))
            trace = trace_file.stream();
    }
    uint32_t doc = 0;
    for (const stream_entry &e : b.stream) {
        if (e.term == kNone) {
            doc = e.value;
            continue;
        }
        // Stream entries carry numbers in order of appearance; from here on the term is its place
        // in word order.
        const uint32_t t = new_of[e.term];
        if (trace != nullptr)
            fprintf(trace, "(HASH=[G=%u,C1=%u,C2=%u],DOC=%u,POS=%u)\n", words[t], e.term, t, doc, e.value);
        // A document's count is known only when the term turns up in a later document, so the open
        // posting is closed here before the next one starts. Take the first term, in document 4 at
        // positions 2 and 9 and in document 7 at position 3: with one-byte codes td receives 4, 2,
        // offset 0, then 3, 1, offset 2, and tocc receives 2, 7, 3.
        if (last[t] != doc) {
            if (last[t] != kNone) {
                put_vbyte(td, td_at[t], count[t]);
                if (b.positions)
                    put_le32(td, td_at[t], toccpos[t]);
            }
            // The first posting of a term in a chunk holds the document number itself and later
            // ones the distance from the previous document. The build counts td_size by the same
            // rule, so a change here needs the same change there.
            put_vbyte(td, td_at[t], last[t] == kNone ? doc : doc - last[t]);
            count[t] = 0;
            toccpos[t] = static_cast<uint32_t>(tocc_at[t]);
            last[t] = doc;
            // Positions restart with each document, so the first one is written as it is and the
            // others as gaps.
            prev[t] = 0;
        }
        count[t]++;
        if (b.positions) {
            put_vbyte(tocc, tocc_at[t], e.value - prev[t]);
            prev[t] = e.value;
        }
    }
    for (uint32_t t = 0; t < n; t++) {
        // The last posting of each term has no later document to close it, so its count and offset
        // are written here.
        if (last[t] == kNone)
            continue;
        put_vbyte(td, td_at[t], count[t]);
        if (b.positions)
            put_le32(td, td_at[t], toccpos[t]);
    }
    if (trace != nullptr)
        trace_file.place();
    // Every term must end exactly where the next begins.
    uint64_t end_td = 0, end_tocc = 0;
    for (uint32_t t = 0; t < n; t++) {
        end_td += td_size[t];
        end_tocc += b.positions ? tocc_size[t] : 0;
        if (td_at[t] != end_td || (b.positions && tocc_at[t] != end_tocc)) {
            BUILD_RAISE("build_chunks_from_collection_o", "Chunk %d postings disagree with their sizes.\n", b.chunk_id);
            return 0;
        }
    }
    qv_index_chunk *c = init_qv_index_chunk();
    if (c == nullptr)
        return 0;
    c->chunk_id = b.chunk_id;
    // The count is 64 bits wide in the build and is capped, not wrapped, when it does not fit the
    // chunk's field.
    c->nb_tokens = static_cast<int32_t>(std::min<uint64_t>(b.nb_tokens, INT32_MAX));
    c->nb_terms = static_cast<int32_t>(n);
    // A posting holds three values with positions (document gap, count, offset into tocc) and two
    // without.
    c->td_width = b.positions ? 3 : 2;
    c->length_td = static_cast<int32_t>(length_td);
    c->length_tocc = static_cast<int32_t>(length_tocc);
    // Stops at the first table that cannot be filled. Without positions, fct and tocc_size are
    // still given one zero for each term, so the tables keep the same number of entries.
    int ok = fill_table(c->global_terms, words) && fill_table(c->ft, ft) && fill_table(c->tdpos, tdpos) &&
             fill_table(c->td_size, td_size) && fill_table(c->fct, b.positions ? fct : std::vector<uint32_t>(n, 0)) &&
             fill_table(c->tocc_size, b.positions ? tocc_size : std::vector<uint32_t>(n, 0)) &&
             memcpy_d_string(c->td, td.data(), length_td) && memcpy_d_string(c->tocc, tocc.data(), length_tocc);
    int32_t last_block = 0;
    ok = ok && save_with_blocks_chunk(b.prefix, block_bytes, c, &last_block, b.verbosity >= 2);
    free_qv_index_chunk(c);
    if (!ok)
        return 0;
    if (b.verbosity >= 1)
        qv_diag(QV_DIAG_PROGRESS, "\nChunk Nb %d completed\n", b.chunk_id);
    // Resets just the words seen in this chunk, which costs far less than clearing the whole array
    // when the vocabulary is large. It must run before b.word is cleared below.
    for (uint32_t w : b.word)
        b.chunk_term[w] = kNone;
    // df, occ and nb_words are left alone: they cover the whole build and go into the corpus
    // statistics.
    for (auto *v : {&b.word, &b.ft, &b.fct, &b.td_size, &b.tocc_size, &b.last_doc, &b.prev_pos, &b.doc_count})
        v->clear();
    b.stream.clear();
    b.nb_tokens = 0;
    // Advanced only after a successful save, so between chunks it is both the next chunk's number
    // and the count of chunks written.
    b.chunk_id++;
    return 1;
}

// The files a build keeps open until its end.
struct build_files {
    bool texts = false;
    side_file txtpos, tokens, tknpos;
    // Held by pointer because a new staged file replaces it for every group of documents, while
    // the three files above stay the same for the whole build.
    std::unique_ptr<side_file> txt;
    bool txt_open = false;
    bool concordance = false;
    side_file conc;
    // Raised before it is used, so the first text file is ".txt.0".
    int32_t txt_number = -1;
    // Tokens written to the current text file; token_offset below counts bytes of the token
    // strings over the whole build.
    uint32_t txt_count = 0;
    uint32_t token_offset = 0;
    bool failed = false;
};

// Tries to place every open file even after one has failed: place() stands to the left of && so
// that a false ok does not skip it.
bool place_all(build_files &f)
{
    bool ok = true;
    if (f.texts) {
        ok = f.txtpos.file.place() && ok;
        ok = f.tokens.file.place() && ok;
        ok = f.tknpos.file.place() && ok;
        if (f.txt_open)
            ok = f.txt->file.place() && ok;
    }
    if (f.concordance)
        ok = f.conc.file.place() && ok;
    return ok;
}

// Calls an optional slot of the document, or gives the fallback when the document does not provide
// it.
int32_t slot_or(document_o *d, int32_t (*slot)(document_o *), int32_t fallback)
{
    return slot != nullptr ? slot(d) : fallback;
}

}  // namespace

qv_index_build_limits get_qv_index_build_limits()
{
    return g_limits;
}

void set_qv_index_build_limits(qv_index_build_limits limits)
{
    // A limit of 0 means the default, so a caller can change one limit and leave the other at 0.
    g_limits.chunk_tokens = limits.chunk_tokens != 0 ? limits.chunk_tokens : QV_INDEX_CHUNK_TOKENS;
    g_limits.block_bytes = limits.block_bytes != 0 ? limits.block_bytes : QV_INDEX_BLOCK_BYTES;
}

// The first byte goes to the highest bit. With n = 10 and bytes 0 and 9 set, the result is 0x80,
// 0x40. The caller provides n / 8 + 1 bytes, which is one spare byte when n is a multiple of 8.
// Null bytes give all bits clear.
void convert_byte_vector_to_bit_vector(unsigned char *bits, const unsigned char *bytes, uint32_t n)
{
    if (bits == nullptr)
        return;
    std::memset(bits, 0, n / 8 + 1);
    for (uint32_t i = 0; bytes != nullptr && i < n; i++)
        if (bytes[i] != 0)
            bits[i / 8] |= static_cast<unsigned char>(1u << (7 - i % 8));
}

// Leaves values as they are: permutation[i] is the index of the i-th smallest value, and equal
// values keep their original order. Values {30, 10, 20} give permutation {1, 2, 0} and sorted {10,
// 20, 30}.
void quick_sort(uint32_t *permutation, uint32_t *sorted, const uint32_t *values, uint32_t n)
{
    if (n == 0 || permutation == nullptr || sorted == nullptr || values == nullptr)
        return;
    std::iota(permutation, permutation + n, 0u);
    std::stable_sort(permutation, permutation + n, [values](uint32_t a, uint32_t b) { return values[a] < values[b]; });
    for (uint32_t i = 0; i < n; i++)
        sorted[i] = values[permutation[i]];
}

// Documents are numbered from 0 in the order the collection gives them. Chunks are cut between
// documents, never inside one, so all the postings of a document are in one chunk. The collection
// stays the caller's; returns 1, or 0 after a failure.
int build_chunks_from_collection_o(const char *prefix, collection_o *collection, index_type *kind, int positions,
                                   int verbosity, alph_o *alphabet)
{
    const char *fn = "build_chunks_from_collection_o";
    if (prefix == nullptr || collection == nullptr || kind == nullptr || collection->slots.initDocument_o == nullptr ||
        collection->slots.firstDoc == nullptr || collection->slots.nextDoc == nullptr) {
        BUILD_RAISE(fn, "No collection to build from.\n");
        if (alphabet != nullptr)
            rm_alph_o(alphabet, 0);   // the build owns the reference it was given, on every way out
        return 0;
    }
    if (alphabet == nullptr) {
        alph_i *table = init_alph_i(100000, 0);
        alphabet = table != nullptr ? alph_i_to_alph_o(table) : nullptr;
        if (alphabet == nullptr) {
            rm_alph_i(table, 0);
            return 0;
        }
    }
    if (alphabet->slots.inAddString == nullptr) {
        BUILD_RAISE(fn, "The alphabet cannot number words.\n");
        rm_alph_o(alphabet, 0);
        return 0;
    }
    const qv_index_build_limits limits = g_limits;
    qv_index_docs *docs = init_qv_index_docs(100000);
    if (docs == nullptr) {
        rm_alph_o(alphabet, 0);
        return 0;
    }
    docs->extern_ids = init_dl_tab(10000);
    docs->extern_to_intern = init_g_hash_long(10000);
    docs->date_range = kind->date_range;
    if (docs->date_range) {
        docs->dates = init_dl_tab(100000);
        docs->end_dates = init_dl_tab(100000);
    }
    const bool string_ids =
        collection->slots.usesExternalStringIDs != nullptr && collection->slots.usesExternalStringIDs(collection) != 0;
    // String ids are kept end to end in one buffer, each with its closing zero, and a table holds
    // where each one starts.
    if (string_ids) {
        docs->string_id_offsets = init_dl_tab(100000);
        docs->string_ids = init_d_string(100000);
    }
    if (collection->slots.getNbTypes != nullptr) {
        docs->nb_types = collection->slots.getNbTypes(collection);
        docs->nb_sets = 0;
        for (uint32_t i = 0; i < docs->nb_types; i++) {
            const int32_t sets =
                collection->slots.getNbSetsPerType != nullptr ? collection->slots.getNbSetsPerType(collection, i) : 0;
            // A negative set count is stored as given but adds nothing to the total. Types with 2,
            // 0 and 9 sets give 11 sets, and so rows of 11 / 8 + 1 = 2 bytes.
            set_at_dl_tab(docs->sets_per_type, i, sets);
            docs->nb_sets += static_cast<uint32_t>(std::max(sets, 0));
        }
        docs->type_bytes = docs->nb_sets / 8 + 1;
    }
    build_files files;
    files.texts = kind->keep_texts != 0;
    // At least 1, since the loop takes the document number modulo this value.
    const uint32_t per_text = kind->docs_per_text_file != 0 ? kind->docs_per_text_file : 1;
    // For the ways out before a document object exists. Later failures leave the loop and reach
    // the common release at the end of the function, which also gives back the document and the
    // token.
    auto finish_fail = [&](int result) {
        rm_qv_index_docs(docs, 0);
        rm_alph_o(alphabet, 0);
        return result;
    };
    if (files.texts && (!files.txtpos.open(with_suffix(prefix, ".txtpos")) ||
                        !files.tokens.open(with_suffix(prefix, ".tokens")) ||
                        !files.tknpos.open(with_suffix(prefix, ".tknpos"))))
        return finish_fail(0);
    document_o *document = collection->slots.initDocument_o(collection);
    if (document == nullptr)
        return finish_fail(0);
    index_token *token = init_index_token();
    qv_index_doc_statistics stats{};
    dl_tab *concpos = nullptr;
    uint64_t conc_total = 0;
    // The concordance is optional: if its table or file cannot be made, the index is built without
    // it.
    if (document->slots.getConcordance != nullptr) {
        concpos = init_dl_tab(100000);
        files.concordance = concpos != nullptr && files.conc.open(with_suffix(prefix, ".conc"));
    }
    chunk_build b;
    b.positions = positions != 0;
    b.verbosity = verbosity;
    b.prefix = prefix;
    std::vector<uint32_t> doc_terms;
    std::vector<unsigned char> type_bytes(docs->nb_sets + 1), type_bits(docs->type_bytes + 1);
    std::vector<char> string_id(DOCUMENT_O_STRING_ID_SIZE);
    uint32_t latest_main = 0;
    uint32_t v = 0;
    bool ok = token != nullptr;
    bool chunk_has_docs = false;
    int result = 1;
    // The returned pointer just tells whether there is a document; everything is read through
    // document, the object handed to firstDoc and nextDoc.
    for (document_o *d = ok ? collection->slots.firstDoc(collection, document) : nullptr; d != nullptr && ok;
         d = collection->slots.nextDoc(collection, document), v++) {
        if (verbosity >= 1) {
            qv_diag(QV_DIAG_PROGRESS, v % 10 == 0 ? "\nCataloging Document #%d..." : "#%d...", static_cast<int>(v));
            qv_diag_flush();
        }
        // A document of type 0 opens a group and the others join the latest one: types 0, 2, 2, 0
        // give groups 0, 0, 0, 3.
        const int32_t type = slot_or(document, document->slots.getDocType, 0);
        if (type == 0)
            latest_main = v;
        set_doc_type_qv_index_docs(docs, v, static_cast<unsigned>(type));
        set_at_dl_tab(docs->groups, v, static_cast<int32_t>(latest_main));
        // Without a source file id a document is a file of its own: a shared 0 would make
        // the collection one file, which the ranked search joins into one hit.
        set_fid_qv_index_docs(docs, v, slot_or(document, document->slots.getDocFID, static_cast<int32_t>(v)));
        // The document learns its number before its tokens are read.
        if (document->slots.callBackWithId != nullptr)
            document->slots.callBackWithId(document, v);
        const int32_t extern_id = slot_or(document, document->slots.getExternDocId, static_cast<int32_t>(v));
        set_at_dl_tab(docs->extern_ids, v, extern_id);
        // Records where this document's Boolean run begins, so it must come before the token loop
        // appends to bt_list. The end mark pushed after that loop closes the run.
        set_btpos_qv_index_docs(v, docs->bt_count, docs);
        add_elt_g_hash_long(docs->extern_to_intern, extern_id, v);
        if (string_ids && document->slots.getExternDocStringId != nullptr) {
            std::fill(string_id.begin(), string_id.end(), 0);
            if (document->slots.getExternDocStringId(document, string_id.data()) != 0) {
                // The last byte is forced to zero so that strlen stays inside the buffer even if
                // the document filled it completely.
                string_id.back() = 0;
                set_at_dl_tab(docs->string_id_offsets, v, static_cast<int32_t>(docs->string_ids_length));
                const uint64_t len = std::strlen(string_id.data());
                memcpy_pos_d_string(docs->string_ids, docs->string_ids_length, string_id.data(), len + 1);
                // The closing zero is counted too: after "ab" stored at 0, the next id starts at
                // 3.
                docs->string_ids_length += static_cast<uint32_t>(len + 1);
            }
        }
        if (docs->nb_types > 0 && document->slots.getDocTypes != nullptr) {
            std::fill(type_bytes.begin(), type_bytes.end(), 0);
            document->slots.getDocTypes(document, type_bytes.data(), docs->nb_sets);
            convert_byte_vector_to_bit_vector(type_bits.data(), type_bytes.data(), docs->nb_sets);
            // Rows have a fixed width, so document v is found at v * type_bytes without a table of
            // offsets.
            memcpy_pos_d_string(docs->type_bits, static_cast<uint64_t>(v) * docs->type_bytes, type_bits.data(),
                                docs->type_bytes);
        }
        if (files.concordance) {
            char *text = nullptr;
            uint32_t length = 0;
            document->slots.getConcordance(document, &text, &length);
            set_at_dl_tab(concpos, v, static_cast<int32_t>(conc_total));
            // A failed write drops the concordance and not the build: with the flag off, neither
            // .conc is placed nor .concpos written.
            if (text != nullptr && length > 0 && fwrite(text, 1, length, files.conc.stream()) != length)
                files.concordance = false;
            conc_total += text != nullptr ? length : 0;
        }
        // Pushed even when the document turns out to have no tokens; chunk_has_docs then makes
        // sure that the last documents get a chunk.
        b.stream.push_back({kNone, v});
        chunk_has_docs = true;
        stats = {};
        // The finished text file is placed before the next one replaces it. With 100 documents a
        // file, document 250 falls in ".txt.2".
        if (files.texts && v % per_text == 0) {
            if (files.txt_open && !files.txt->file.place()) {
                result = 0;
                break;
            }
            files.txt_number++;
            files.txt_count = 0;
            files.txt = std::make_unique<side_file>();
            files.txt_open = files.txt->open(with_suffix(prefix, ".txt.") + std::to_string(files.txt_number));
            if (!files.txt_open) {
                result = 0;
                break;
            }
        }
        // One number for each document: its first token's place within the current text file,
        // counted in tokens and starting again at 0 with each file.
        if (files.texts)
            ok = qv_write_int32_t(files.txtpos.stream(), static_cast<int32_t>(files.txt_count)) != 0;
        doc_terms.clear();
        auto *first = document->slots.first_chunk_token, *next = document->slots.next_chunk_token;
        for (index_token *tk = first != nullptr ? first(document, token, alphabet) : nullptr; tk != nullptr && ok;
             tk = next != nullptr ? next(document, token, alphabet) : nullptr) {
            const char *text = tk->text != nullptr && tk->text->buff != nullptr ? tk->text->buff : "";
            const uint32_t w = alphabet->slots.inAddString(alphabet, text);
            // A token the alphabet gives no number is left out entirely: it counts neither for the
            // document's length nor for the chunk limit.
            if (w == QV_NONE)
                continue;
            stats.nb_tokens++;
            b.nb_tokens++;
            if (files.texts) {
                ok = qv_write_int32_t(files.txt->stream(), static_cast<int32_t>(w)) != 0;
                files.txt_count++;
            }
            b.reach(w);
            // df is still 0 only at the word's first token in the build, because it is raised
            // further down for that same token. The word's kind, 1 for Boolean and 2 otherwise, is
            // therefore settled by its first appearance.
            if (b.df[w] == 0) {
                set_term_kind_qv_index_docs(docs, w, tk->is_boolean ? 1 : 2);
                if (docs->keep_bool_strings && tk->is_boolean)
                    set_bool_string_qv_index_docs(docs, w, text);
                if (files.texts) {
                    const auto len = static_cast<uint32_t>(std::strlen(text));
                    ok = ok && qv_write_int32_t(files.tknpos.stream(), static_cast<int32_t>(files.token_offset)) != 0 &&
                         fwrite(text, 1, len + 1, files.tokens.stream()) == len + 1;
                    // The closing zero is written too, so the next string starts len + 1 bytes
                    // further on.
                    files.token_offset += len + 1;
                }
                b.occ[w] = 0;
                b.nb_words++;
                stats.nb_new_words++;
            }
            // Reads the kind that was stored at the word's first appearance, so this test has to
            // come after the block above.
            if (is_a_bool_term_qv_index_docs(w, docs)) {
                set_at_dl_tab(docs->bt_list, docs->bt_count, static_cast<int32_t>(w));
                docs->bt_count++;
            }
            uint32_t t = b.chunk_term[w];
            if (t == kNone)
                t = b.new_term(w);
            // The term's first token in this document opens a posting. The gap and the four offset
            // bytes can be counted now, but the count's length depends on the final count, so the
            // term is noted in doc_terms and that part is added after the token loop.
            if (b.last_doc[t] != v) {
                doc_terms.push_back(t);
                const uint32_t gap = b.last_doc[t] == kNone ? v : v - b.last_doc[t];
                b.last_doc[t] = v;
                b.df[w]++;
                b.ft[t]++;
                b.td_size[t] += size_long_alpha_byte(gap) + (b.positions ? 4 : 0);
                b.doc_count[t] = 0;
                b.prev_pos[t] = 0;
            }
            const auto position = static_cast<uint32_t>(tk->word_start);
            // Without positions, fct, occ and tocc_size stay 0. The position still goes into the
            // stream, where just the trace uses it.
            if (b.positions) {
                b.fct[t]++;
                b.occ[w]++;
                b.tocc_size[t] += size_long_alpha_byte(position - b.prev_pos[t]);
                b.prev_pos[t] = position;
            }
            b.doc_count[t]++;
            b.stream.push_back({t, position});
        }
        // Written for documents without Boolean terms as well, whose run is then this mark alone.
        set_at_dl_tab(docs->bt_list, docs->bt_count, static_cast<int32_t>(QV_INDEX_DOCS_END));
        docs->bt_count++;
        // Completes td_size now that each count is final. It must come before the chunk can be
        // written below, or the size check in write_chunk would fail.
        for (uint32_t t : doc_terms)
            b.td_size[t] += size_long_alpha_byte(b.doc_count[t]);
        // Tested once for each document, so a chunk may pass the limit by the rest of its last
        // document.
        if (ok && b.nb_tokens >= limits.chunk_tokens) {
            ok = write_chunk(b, limits.block_bytes) != 0;
            chunk_has_docs = false;
        }
        const int32_t date = slot_or(document, document->slots.getDate, static_cast<int32_t>(QV_INDEX_DOCS_END));
        // With date ranges the start date falls back to the plain date; without them the plain
        // date is the start. A missing date or end date is stored as QV_INDEX_DOCS_END.
        const int32_t start = docs->date_range ? slot_or(document, document->slots.getStartDate, date) : date;
        const int32_t end = slot_or(document, document->slots.getEndDate, static_cast<int32_t>(QV_INDEX_DOCS_END));
        const char *info = document->slots.getInfo != nullptr ? document->slots.getInfo(document) : nullptr;
        ok = ok && store_info_qv_index_docs(docs, v, info, start, end) != 0;
        set_at_dl_tab(docs->doc_lengths, v, stats.nb_tokens);
    }
    // An empty collection still writes its one chunk; a chunk just written is not followed
    // by an empty one.
    if (ok && result && (chunk_has_docs || b.chunk_id == 0))
        ok = write_chunk(b, limits.block_bytes) != 0;
    // The index-wide tables are saved only once the last chunk is written. After a failure this
    // whole block is skipped, and the staged files still open are not placed.
    if (ok && result) {
        docs->nb_docs = v;
        // One zero byte for each document and one more, so that the buffer is not empty for an
        // empty collection.
        d_string_adjust_size(docs->disabled, static_cast<uint64_t>(v) + 1);
        std::memset(docs->disabled->buff, 0, static_cast<size_t>(v) + 1);
        docs->disabled->length = v;
        docs->disabled_length = v;
        docs->type_bits_length = v * docs->type_bytes;
        docs->has_norms = 0;
        qv_index_corpus_stat stat{};
        stat.nb_words = b.nb_words;
        stat.td_width = b.positions ? 3 : 2;
        stat.has_occ = b.positions ? 1 : 0;
        // chunk_id was advanced after the last chunk, so it is the number of chunks.
        stat.nb_chunks = b.chunk_id;
        // The arrays are usually longer than the vocabulary because reach grows them generously,
        // and are empty when no token was numbered. They are brought to exactly nb_words entries
        // here.
        std::vector<uint32_t> df(b.df.begin(), b.df.begin() + std::min<size_t>(b.df.size(), b.nb_words));
        std::vector<uint32_t> occ(b.occ.begin(), b.occ.begin() + std::min<size_t>(b.occ.size(), b.nb_words));
        df.resize(b.nb_words, 0);
        occ.resize(b.nb_words, 0);
        stat.df = init_dl_tab(static_cast<uint32_t>(b.nb_words) + 1);
        stat.occ = b.positions ? init_dl_tab(static_cast<uint32_t>(b.nb_words) + 1) : nullptr;
        ok = stat.df != nullptr && fill_table(stat.df, df) && (!b.positions || (stat.occ != nullptr && fill_table(stat.occ, occ)));
        ok = ok && save_idocs(prefix, docs) && save_global_hash(prefix, alphabet) &&
             save_qv_index_corpus_stat(prefix, &stat) && save_index_type(prefix, kind);
        free_dl_tab(stat.df);
        free_dl_tab(stat.occ);
        if (files.concordance) {
            // One entry past the last document, so the text of document i runs from concpos[i] to
            // concpos[i + 1], the last one included.
            set_at_dl_tab(concpos, v, static_cast<int32_t>(conc_total));
            qv_staged_file out;
            if (out.open(with_suffix(prefix, ".concpos").c_str()) && write_dl_tab(out.stream(), concpos) != 0)
                out.place();
        }
        ok = place_all(files) && ok;
    }
    free_dl_tab(concpos);
    rm_index_token(token);
    if (collection->slots.rmDocO != nullptr)
        collection->slots.rmDocO(collection, document);
    rm_qv_index_docs(docs, 0);
    rm_alph_o(alphabet, 0);
    return ok && result ? 1 : 0;
}

// Builds the files, then opens the index from them under the same prefix. The alphabet reference
// is given up to the build, whether it succeeds or not. A collection that offers no tokenizer
// leaves a null one to be passed on.
qv_index *build_on_disk_from_collection_o_qv_index(collection_o *collection, const char *prefix, index_type *kind,
                                                   int positions, int verbosity, alph_o *alphabet)
{
    if (build_chunks_from_collection_o(prefix, collection, kind, positions, verbosity, alphabet) == 0)
        return nullptr;
    tokenizer_o *tokenizer =
        collection->slots.getTokenizer != nullptr ? collection->slots.getTokenizer(collection) : nullptr;
    return chunkblocks_to_qv_index(prefix, tokenizer, positions, 0, verbosity);
}

int build_chunks_from_files(const char *prefix, const char *filespec, index_type *kind, int lml_option, int positions,
                            int verbosity, alph_o *alphabet)
{
    (void)lml_option;   // the lml collection takes no option: it is kept for callers
    // The lml items are cut by the build's own tokenizer file (beside the prefix or configured).
    tokenizer_o *tokenizer = prefix != nullptr ? load_index_tkzo(prefix) : nullptr;
    collection_o *collection =
        tokenizer != nullptr ? filespec_path_to_lml_collection_o(filespec, tokenizer) : nullptr;
    if (collection == nullptr) {
        if (tokenizer != nullptr) {
            BUILD_RAISE("build_chunks_from_files", "No lml collection can be made from %s.\n",
                        filespec != nullptr ? filespec : "");
            // No collection took the tokenizer, so it is released here. The alphabet is released
            // below as well, since the build that would have taken it over never runs.
            if (tokenizer->slots.rm != nullptr)
                tokenizer->slots.rm(tokenizer, tokenizer->owner);
        }
        if (alphabet != nullptr)
            rm_alph_o(alphabet, 0);
        return 0;
    }
    // The collection holds its own use; ours goes unless it is the last one.
    if (tokenizer->count > 1 && tokenizer->slots.rm != nullptr)
        tokenizer->slots.rm(tokenizer, tokenizer->owner);
    // From this call on the alphabet belongs to the build, so it is not released here again. The
    // collection remains ours and is released after the build has read it.
    const int result = build_chunks_from_collection_o(prefix, collection, kind, positions, verbosity, alphabet);
    if (collection->slots.rmO != nullptr)
        collection->slots.rmO(collection, 0);
    return result;
}

// ---------------------------------------------------------------- side files

namespace {

template <class Write>
int save_side(const char *prefix, const char *suffix, const char *function, const char *message, Write &&write)
{
    // The writer callback gets the open stream and returns whether it succeeded. The file takes
    // its final name only when both the writing and the placing succeed; otherwise it is discarded
    // and an error is raised. A null prefix gives 0 with no error raised here.
    if (prefix == nullptr)
        return 0;
    const std::string path = with_suffix(prefix, suffix);
    qv_staged_file out;
    if (!out.open(path.c_str())) {
        // The text goes through "%s" because the path may contain percent signs, which would be
        // read as formats.
        QV_RAISE_AT(kModule, __LINE__, function, "%s", (std::string(message) + path + ".\n").c_str());
        return 0;
    }
    const bool written = write(out.stream());
    release_file_file_cookies(out.stream());   // the staged file closes the stream itself
    if (!written || !out.place()) {
        out.discard();
        QV_RAISE_AT(kModule, __LINE__, function, "%s", (std::string(message) + path + ".\n").c_str());
        return 0;
    }
    return 1;
}

// The reader's own return type becomes the result, which must be a pointer so that null can stand
// for failure. A file that does not open raises an error here; a null from the reader is passed on
// as it is.
template <class Read>
auto load_side(const char *prefix, const char *suffix, const char *function, const char *message, Read &&read)
    -> decltype(read(static_cast<FILE *>(nullptr)))
{
    if (prefix == nullptr)
        return nullptr;
    const std::string path = with_suffix(prefix, suffix);
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr) {
        QV_RAISE_AT(kModule, __LINE__, function, "%s", (std::string(message) + path + ".\n").c_str());
        return nullptr;
    }
    auto result = read(f);
    // The stream is closed before the result is returned, so the reader must have taken what it
    // needs from the file by then.
    p_fclose(f);
    return result;
}

}  // namespace

int save_idocs(const char *prefix, qv_index_docs *docs)
{
    return save_side(prefix, ".idocs", "save_idocs", "I can't open ",
                     [docs](FILE *f) { return write_qv_index_docs(f, docs) != 0; });
}

qv_index_docs *load_idocs(const char *prefix)
{
    return load_side(prefix, ".idocs", "load_idocs", "Unable to open ", [](FILE *f) { return read_qv_index_docs(f); });
}

int save_global_hash(const char *prefix, alph_o *alphabet)
{
    return save_side(prefix, ".alph", "save_global_hash", "I can't open ",
                     [alphabet](FILE *f) { return write_alph_o(f, alphabet) != 0; });
}

alph_o *load_index_alph(const char *prefix)
{
    return load_side(prefix, ".alph", "load_index_alph", "I can't open ", [](FILE *f) { return fsz_read_alph_o(f); });
}

int save_index_type(const char *prefix, const index_type *kind)
{
    return save_side(prefix, ".index_type", "save_index_type", "I can't open ",
                     [kind](FILE *f) { return write_index_type(f, kind) != 0; });
}

index_type *load_index_type(const char *prefix)
{
    return load_side(prefix, ".index_type", "load_index_type", "I can't open ",
                     [](FILE *f) { return read_index_type(f); });
}

tokenizer_o *load_index_tkzo(const char *prefix)
{
    // Beside the prefix, or where the configuration says; never the working directory.
    std::string path;
    // The configured value is a complete path, with no suffix added, and it wins over the prefix.
    // An empty value counts as not set.
    if (const char *configured = std::getenv("QV_INDEX_TKZO"); configured != nullptr && configured[0] != 0)
        path = configured;
    else if (prefix != nullptr && prefix[0] != 0)
        path = with_suffix(prefix, ".tkzo.bin");
    // With neither a configured path nor a prefix, the path is empty and ends in the same error as
    // a file that does not open.
    FILE *f = path.empty() ? nullptr : fopen(path.c_str(), "rb");
    if (f == nullptr) {
        BUILD_RAISE("load_index_tkzo", "Unable to open tkzo.bin.\n");
        return nullptr;
    }
    // The common file header the tokenizers save: a version word, then the file type.
    int32_t version = 0, type = 0;
    tokenizer_o *tk = nullptr;
    // Both header words must be read before read_tokenizer_o, which continues from that place in
    // the stream. The version is read to move past it and is not compared. A short file or another
    // type leaves tk null, and the file is still closed below.
    if (qv_try_read_int32_t(f, &version) == 0 || qv_try_read_int32_t(f, &type) == 0 || type != kTkzoFileType)
        BUILD_RAISE("load_index_tkzo", "Unknown file type in tkzo.bin.\n");
    else
        tk = read_tokenizer_o(f);
    p_fclose(f);   // objects inside the tokenizer may have registered the stream for their cookies
    return tk;
}
