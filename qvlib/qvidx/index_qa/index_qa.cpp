// index_qa: loading, writing and freeing the QA passage index, and the read-side lookups.
// The index file's counts and offsets are weighed against the bytes that follow and against
// each other before anything is allocated or indexed, so a damaged file fails the load.
#include "qvidx/index_qa/index_qa.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "qvcl/clmatcher.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvmemd/mem.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/staged_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvzp/vbyte.h"
#include "zade/alph_o.h"

namespace {
const char qa_module[] = "qvidx/index_qa/index_qa";
const char load_function[] = "load_index_qa";
const char index_what[] = "QA index file";

// A macro, not a function, so that __LINE__ gives the line of the raising call.
#define QA_RAISE(function, ...) QV_RAISE_AT(qa_module, __LINE__, (function), __VA_ARGS__)

std::string name_of(const char *prefix, const char *suffix)
{
    return std::string(prefix) + suffix;
}

// Frees what a partial load built; the record itself too.
void free_docs(index_qa_docs *docs)
{
    // Null when load_index_qa could not allocate the documents record and hands the rest to
    // rm_index_qa.
    if (docs == nullptr)
        return;
    qv_free(docs->idoc_offsets);
    qv_free(docs->idocs);
    qv_free(docs->description);
    qv_free(docs);
}

// One index file being read: each item measures the stream afresh, since the index type and
// the tokenizer are read by their own readers from the same stream.
struct index_reader {
    // Borrowed: load_parts opens and closes it, and the reader only moves its position.
    FILE *file;
    // A reference, so the path must outlive the reader.
    const std::string &path;
    // Once set it stays set. Later reads then do nothing and report failure, which lets a caller
    // read several items in a row and test once.
    bool failed = false;

    // One little-endian word into *value; false when it is missing or an earlier item failed, and
    // a caller must not use *value then.
    bool word(uint32_t *value)
    {
        if (!failed && !qv_file_items{file, index_what}.word(value))
            failed = true;
        return !failed;
    }
    // n words into a new array of n entries (1 when n is 0); null when they are not there.
    uint32_t *words(uint64_t n)
    {
        if (failed)
            return nullptr;
        // n is 64 bits wide, so 4 * n cannot wrap even for a table of 2^32 entries.
        qv_file_items items{file, index_what};
        if (!items.need(4 * n)) {
            items.take(nullptr, 4 * n);   // raises the truncation error
            failed = true;
            return nullptr;
        }
        auto *array = static_cast<uint32_t *>(qv_alloc(n == 0 ? 4 : 4 * n));
        if (array == nullptr || (n > 0 && !items.take(array, 4 * n))) {
            qv_free(array);
            failed = true;
            return nullptr;
        }
        // Turns the file's little-endian words into host order in place; without it a big-endian
        // host would read swapped counts.
        for (uint64_t i = 0; i < n; i++)
            array[i] = static_cast<uint32_t>(qv_decode_le(reinterpret_cast<unsigned char *>(array + i), 4));
        return array;
    }
    // n bytes into a new block of n + 1 closed by a NUL; null when they are not there.
    char *text_bytes(uint64_t n)
    {
        if (failed)
            return nullptr;
        qv_file_items items{file, index_what};
        char *text = items.need(n) ? static_cast<char *>(qv_alloc(n + 1)) : nullptr;
        if (text == nullptr || (n > 0 && !items.take(text, n))) {
            // text is null either because the bytes are missing or because the allocation failed.
            // Asking need again tells the two apart, so the truncation error is raised only for a
            // short file.
            if (text == nullptr && !items.need(n))
                items.take(nullptr, n);   // raises the truncation error
            qv_free(text);
            failed = true;
            return nullptr;
        }
        text[n] = '\0';
        return text;
    }
    // A stored text: null for length 0.
    bool text(char **out)
    {
        uint32_t n = 0;
        if (!word(&n))
            return false;
        *out = n == 0 ? nullptr : text_bytes(n);
        return !failed;
    }
    // Returns false so that a failed check can raise and leave in one statement.
    bool corrupt(const char *reason)
    {
        QA_RAISE(load_function, "Corrupt %s %s: %s\n", index_what, path.c_str(), reason);
        failed = true;
        return false;
    }
};

// An offset table: starts at 0, never decreases, ends no later than limit.
bool offsets_fit(const uint32_t *table, uint64_t n_plus_one, uint64_t limit)
{
    // Entry 0 is read unasked, so n_plus_one must be at least 1; the callers pass a count plus
    // one. For limit 9, {0, 4, 4, 9} fits, its middle range being empty, while {0, 4, 3} does not,
    // as its last range would have a negative length.
    if (table[0] != 0)
        return false;
    for (uint64_t i = 1; i < n_plus_one; i++)
        if (table[i] < table[i - 1])
            return false;
    return table[n_plus_one - 1] <= limit;
}

// Opens one of the index's files for reading; null after raising. The path is looked at
// first: opening a FIFO would wait for a writer.
FILE *open_regular(const std::string &path)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        QA_RAISE(load_function, "%s: cannot open file\n", path.c_str());
        return nullptr;
    }
    if (!S_ISREG(status.st_mode)) {
        QA_RAISE(load_function, "%s: not a regular file\n", path.c_str());
        return nullptr;
    }
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        QA_RAISE(load_function, "%s: cannot open file\n", path.c_str());
    return file;
}

// The whole file at path, which must hold exactly size bytes, in a new block (size + 1, so a
// zero size still gives a block); null after raising.
unsigned char *read_whole_file(const std::string &path, uint32_t size)
{
    FILE *file = open_regular(path);
    if (file == nullptr)
        return nullptr;
    // The size is taken from the open stream, so it is that of the file about to be read even if
    // the path was replaced after open_regular looked at it.
    struct stat status {};
    // Compared in 64 bits: a file of 4294967301 bytes is not taken for one of 5. An exact match is
    // needed because the offset tables were checked against this size and the lookups index the
    // block by them.
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<uint64_t>(status.st_size) != size) {
        QA_RAISE(load_function, "%s: holds %lld bytes, the QA index announces %u\n", path.c_str(),
                 static_cast<long long>(status.st_size), size);
        p_fclose(file);
        return nullptr;
    }
    auto *bytes = static_cast<unsigned char *>(qv_alloc(uint64_t{size} + 1));
    if (bytes != nullptr && size > 0 && fread(bytes, 1, size, file) != size) {
        QA_RAISE(load_function, "%s: read error\n", path.c_str());
        qv_free(bytes);
        bytes = nullptr;
    }
    p_fclose(file);
    return bytes;
}

// Items 1 to 22 of "%s.index_qa" into qa; false after raising.
bool read_index_file(FILE *file, const std::string &path, index_qa *qa, bool full)
{
    // Whatever is read is hung on qa at once, so after a failure at any item load_index_qa frees
    // it all through rm_index_qa. Nothing is freed here.
    index_reader in{file, path};
    index_qa_docs *docs = qa->docs;

    uint32_t has = 0;
    if (!in.word(&has))
        return false;
    // Only 0 and 1 are written, so a larger value means the stream is not where it should be; it
    // is refused before the index type's own reader runs on it.
    if (has > 1)
        return in.corrupt("bad index type flag");
    if (has == 1) {
        qa->index_type = read_index_type(file);
        if (qa->index_type == nullptr)
            return in.corrupt("unreadable index type");
        // The reference held by this record, given back by rm_index_type in rm_index_qa.
        qa->index_type->count++;
    }
    if (!in.word(&qa->reserved) || !in.word(&has))
        return false;
    if (has > 1)
        return in.corrupt("bad tokenizer flag");
    if (has == 1) {
        qa->tokenizer = read_cl_tokenizer_o(file);
        if (qa->tokenizer == nullptr)
            return in.corrupt("unreadable tokenizer");
        add_count_tokenizer_o(qa->tokenizer);
    }

    uint32_t nb_words = 0;
    if (!in.word(&nb_words))
        return false;
    // Word numbers share the word map with class codes, which start at INDEX_QA_NO_WORD. A larger
    // count would let a word number read as a class.
    if (nb_words >= INDEX_QA_NO_WORD)
        return in.corrupt("too many words");
    // Widened so that w + 1 and the byte counts below cannot wrap.
    const uint64_t w = nb_words;
    // The four per-word tables must all be there before any is allocated.
    if (!qv_file_items{file, index_what}.need(4 * (4 * w + 1))) {
        qv_file_items{file, index_what}.take(nullptr, 4 * (4 * w + 1));
        return false;
    }
    qa->nb_words = nb_words;
    qa->word_map = in.words(w);
    // The file holds both tables whatever the load, so a partial load must step over their 2 * W
    // words, 24 bytes for W = 3, to reach the occurrence offsets.
    if (full) {
        qa->doc_freq = in.words(w);
        qa->last_doc = in.words(w);
    } else if (!in.failed && fseek(file, static_cast<long>(8 * w), SEEK_CUR) != 0) {
        return in.corrupt("cannot skip the document counts");
    }
    qa->tocc_offsets = in.words(w + 1);
    if (in.failed)
        return false;
    // An entry is either a word number below W or a code from INDEX_QA_NO_WORD up. With W = 10,
    // entry 9 passes, 10 is refused and 100000001 passes. indexed_form_index_qa uses an entry as
    // an index into the same map and relies on this.
    for (uint64_t i = 0; i < w; i++)
        if (qa->word_map[i] >= nb_words && qa->word_map[i] < INDEX_QA_NO_WORD)
            return in.corrupt("word map entry out of range");

    if (!in.text(&qa->tocc_path) || !in.word(&qa->tocc_size) || !in.text(&qa->corpus_path))
        return false;
    // offsets_fit alone would let the table end early. The equality makes the last word's list run
    // to the end of the bytes, so none are left over.
    if (!offsets_fit(qa->tocc_offsets, w + 1, qa->tocc_size) || qa->tocc_offsets[w] != qa->tocc_size)
        return in.corrupt("occurrence offsets do not fit the occurrence bytes");

    if (!in.word(&docs->nb_docs))
        return false;
    const uint64_t d = docs->nb_docs;
    // Read before the number of contexts is known, so its check has to wait until that count and
    // the next table are in.
    qa->doc_contexts = in.words(d + 1);
    if (!in.word(&qa->nb_contexts))
        return false;
    const uint64_t c = qa->nb_contexts;
    // Checked last of all, since the corpus size it must end at is the final item of the file.
    qa->context_offsets = in.words(c + 1);
    if (in.failed)
        return false;
    if (!offsets_fit(qa->doc_contexts, d + 1, c))
        return in.corrupt("document contexts do not fit the contexts");

    if (!in.word(&docs->idocs_size))
        return false;
    docs->idoc_offsets = in.words(d + 1);
    docs->idocs = in.text_bytes(docs->idocs_size);
    if (in.failed)
        return false;
    // The texts may end before idocs_size but not after it. This has to hold before the loop below
    // uses the offsets to index idocs.
    if (!offsets_fit(docs->idoc_offsets, d + 1, docs->idocs_size))
        return in.corrupt("identifier offsets do not fit the identifier texts");
    // Every document's text ends with its own NUL, so a lookup gives a closed text.
    for (uint64_t i = 0; i < d; i++)
        if (docs->idoc_offsets[i + 1] > docs->idoc_offsets[i] && docs->idocs[docs->idoc_offsets[i + 1] - 1] != '\0')
            return in.corrupt("identifier text without its NUL");

    if (!in.text(&docs->description) || !in.word(&qa->corpus_size))
        return false;
    if (!offsets_fit(qa->context_offsets, c + 1, qa->corpus_size) || qa->context_offsets[c] != qa->corpus_size)
        return in.corrupt("context offsets do not fit the corpus");
    return true;
}

// Reads the index file first, because it holds the sizes the occurrence and corpus files must have
// and any stored paths to them; the alphabet comes last. On false, the parts already loaded stay
// in qa for the caller to free.
bool load_parts(const char *prefix, index_qa *qa, bool full)
{
    const std::string path = name_of(prefix, ".index_qa");
    FILE *file = open_regular(path);
    if (file == nullptr)
        return false;
    const bool read = read_index_file(file, path, qa, full);
    // Closed before the result is looked at, so both outcomes release the stream.
    p_fclose(file);
    if (!read)
        return false;

    // A stored path is used as it stands, without the prefix; only the default name is built from
    // the prefix.
    qa->tocc = read_whole_file(qa->tocc_path != nullptr ? qa->tocc_path : name_of(prefix, ".tocc"), qa->tocc_size);
    if (qa->tocc == nullptr)
        return false;
    qa->corpus = read_whole_file(qa->corpus_path != nullptr ? qa->corpus_path : name_of(prefix, ".tcx_corpus"),
                                 qa->corpus_size);
    if (qa->corpus == nullptr)
        return false;

    const std::string alph_path = name_of(prefix, ".alph");
    file = open_regular(alph_path);
    if (file == nullptr)
        return false;
    qa->alph_holder->alph = fsz_read_alph_o(file);
    p_fclose(file);
    if (qa->alph_holder->alph == nullptr) {
        QA_RAISE(load_function, "%s: unreadable QA alphabet\n", alph_path.c_str());
        return false;
    }
    // The holder's own reference, released by rm_index_qa.
    add_count_alph_o(qa->alph_holder->alph);
    return true;
}
}  // namespace

index_qa *load_index_qa(const char *prefix, int32_t full)
{
    if (prefix == nullptr) {
        QA_RAISE(load_function, "no prefix given\n");
        return nullptr;
    }
    // Zeroed, so that rm_index_qa can tell the parts a failed load never reached from those it
    // built.
    auto *qa = static_cast<index_qa *>(qv_alloc0(sizeof(index_qa)));
    if (qa == nullptr)
        return nullptr;
    qa->docs = static_cast<index_qa_docs *>(qv_alloc0(sizeof(index_qa_docs)));
    qa->alph_holder = static_cast<index_qa_alph_holder *>(qv_alloc0(sizeof(index_qa_alph_holder)));
    // Only the value 1 asks for a full load; any other leaves doc_freq and last_doc null, and such
    // a record cannot be written back.
    if (qa->docs == nullptr || qa->alph_holder == nullptr || !load_parts(prefix, qa, full == 1)) {
        rm_index_qa(qa);
        return nullptr;
    }
    return qa;
}

void rm_index_qa(index_qa *qa)
{
    if (qa == nullptr)
        return;
    rm_index_type(qa->index_type, 0);
    rm_tokenizer_o(qa->tokenizer, 0);
    free_docs(qa->docs);
    // The alphabet is released through the holder, so the holder must be freed after it.
    if (qa->alph_holder != nullptr)
        rm_alph_o(qa->alph_holder->alph, 0);
    qv_free(qa->alph_holder);
    qv_free(qa->word_map);
    qv_free(qa->doc_freq);
    qv_free(qa->last_doc);
    qv_free(qa->tocc_offsets);
    qv_free(qa->tocc_path);
    qv_free(qa->tocc);
    qv_free(qa->corpus_path);
    qv_free(qa->doc_contexts);
    qv_free(qa->context_offsets);
    qv_free(qa->corpus);
    qv_free(qa);
}

int merge_index_qa(const char *prefix_a, const char *prefix_b, const char *output_prefix)
{
    (void)prefix_a;
    (void)prefix_b;
    (void)output_prefix;
    QA_RAISE("merge_index_qa", "merge_index_qa: merging QA indexes is not supported\n");
    return 0;
}

// "%s.index_qa" layout (little-endian uint32 unless said; a text is a length n, then n bytes,
// n = 0 for none):
//   has_index_type, [index type object], reserved, has_tokenizer, [tokenizer],
//   W, word_map W, doc_freq W, last_doc W, tocc_offsets W+1, tocc_path (text, empty),
//   tocc_size, corpus_path (text, empty), D, doc_contexts D+1, C, context_offsets C+1,
//   L, idoc_offsets D+1, idocs L bytes, description (text), corpus_size
int write_stream_index_qa(FILE *file, const index_qa *qa)
{
    static const char function[] = "write_index_qa";
    // A record loaded without full = 1 stops here: its doc_freq and last_doc are null, and the
    // file has no way to say that they are absent.
    if (file == nullptr || qa == nullptr || qa->docs == nullptr || qa->word_map == nullptr ||
        qa->doc_freq == nullptr || qa->last_doc == nullptr || qa->tocc_offsets == nullptr ||
        qa->doc_contexts == nullptr || qa->context_offsets == nullptr || qa->docs->idoc_offsets == nullptr) {
        QA_RAISE(function, "write_index_qa: the record is not a fully loaded QA index\n");
        return 0;
    }
    const index_qa_docs *docs = qa->docs;
    // Carries the result from one stretch to the next: after a failure nothing more is written,
    // and the error is raised once at the end.
    bool ok = true;
    {
        // The index type and the tokenizer write to the file themselves, so the plain words
        // before, between and after them each get a sink of their own.
        qv_file_sink out(file);
        out.u32(qa->index_type != nullptr ? 1 : 0);
        ok = out.ok;
    }
    if (ok && qa->index_type != nullptr)
        ok = write_index_type(file, qa->index_type) == 1;
    if (ok) {
        qv_file_sink out(file);
        out.u32(qa->reserved);
        out.u32(qa->tokenizer != nullptr ? 1 : 0);
        ok = out.ok;
    }
    if (ok && qa->tokenizer != nullptr)
        ok = write_tokenizer_o(qa->tokenizer, file) == 1;
    if (ok) {
        qv_file_sink out(file);
        // The description is stored without its NUL; text_bytes adds one on reading. Null and
        // empty both give length 0 and so come back as null.
        const uint32_t description_length =
            docs->description != nullptr ? static_cast<uint32_t>(strlen(docs->description)) : 0;
        out.u32(qa->nb_words);
        out.words(qa->word_map, qa->nb_words);
        out.words(qa->doc_freq, qa->nb_words);
        out.words(qa->last_doc, qa->nb_words);
        out.words(qa->tocc_offsets, uint64_t{qa->nb_words} + 1);
        // Length 0 even when the record was loaded with a stored path: a later load looks for the
        // occurrence file under the default name of its own prefix. The corpus path below is
        // treated alike.
        out.u32(0);   // tocc path: the default name
        out.u32(qa->tocc_size);
        out.u32(0);   // corpus path: the default name
        out.u32(docs->nb_docs);
        // Widened before adding 1: a count of 4294967295 would otherwise wrap to a table of 0
        // words.
        out.words(qa->doc_contexts, uint64_t{docs->nb_docs} + 1);
        out.u32(qa->nb_contexts);
        out.words(qa->context_offsets, uint64_t{qa->nb_contexts} + 1);
        out.u32(docs->idocs_size);
        out.words(docs->idoc_offsets, uint64_t{docs->nb_docs} + 1);
        out.bytes_or_zeros(docs->idocs, docs->idocs_size);
        out.u32(description_length);
        out.bytes(docs->description, description_length);
        out.u32(qa->corpus_size);
        // Buffered bytes may fail only when they reach the file, so without the flush a full disk
        // could pass for success.
        ok = out.ok && fflush(file) == 0;
    }
    if (!ok)
        QA_RAISE(function, "write_index_qa: write error\n");
    return ok ? 1 : 0;
}

int write_index_qa(const char *prefix, const index_qa *qa)
{
    static const char function[] = "write_index_qa";
    if (prefix == nullptr) {
        QA_RAISE(function, "no prefix given\n");
        return 0;
    }
    const std::string path = name_of(prefix, ".index_qa");
    // The bytes go to a staged file, and the index at path is replaced only by place(), once they
    // have all been written.
    qv_staged_file staged;
    if (!staged.open(path.c_str())) {
        QA_RAISE(function, "%s: cannot open file for writing\n", path.c_str());
        return 0;
    }
    // No message here, because write_stream_index_qa has already raised one.
    if (write_stream_index_qa(staged.stream(), qa) != 1)
        return 0;   // the staged file goes; an earlier index stays as it was
    if (!staged.place()) {
        QA_RAISE(function, "%s: write error\n", path.c_str());
        return 0;
    }
    return 1;
}

alph_o *get_alph_index_qa(const index_qa *qa)
{
    return qa != nullptr && qa->alph_holder != nullptr ? qa->alph_holder->alph : nullptr;
}

uint32_t word_number_index_qa(const index_qa *qa, const char *text)
{
    alph_o *alph = get_alph_index_qa(qa);
    if (alph == nullptr || text == nullptr)
        return INDEX_QA_NO_WORD;
    const uint32_t number = inString_alph_o(alph, text, nullptr);
    // Anything outside the word range becomes the one value INDEX_QA_NO_WORD, so callers need a
    // single test.
    return number < INDEX_QA_NO_WORD ? number : INDEX_QA_NO_WORD;
}

uint32_t indexed_form_index_qa(const index_qa *qa, uint32_t word, uint32_t *word_class)
{
    // Set first, so that an early return leaves no stale class with the caller.
    if (word_class != nullptr)
        *word_class = INDEX_QA_NO_WORD;
    if (qa == nullptr || word >= qa->nb_words)
        return INDEX_QA_NO_WORD;
    // The map is followed twice: from the word to its lower-case form, then from that form to
    // itself or to a class. If "Cat" is 40 and "cat" 41, entries 40 and 41 both hold 41 and the
    // result is 41. If "The" is 5 and "the" 9, entry 5 holds 9 and entry 9 the stop word code, so
    // the result is INDEX_QA_NO_WORD with class 100000001.
    const uint32_t mapped = qa->word_map[word];
    if (mapped >= INDEX_QA_NO_WORD) {
        if (word_class != nullptr)
            *word_class = mapped;
        return INDEX_QA_NO_WORD;
    }
    const uint32_t form = qa->word_map[mapped];   // the load checked mapped < nb_words
    if (form >= INDEX_QA_NO_WORD) {
        if (word_class != nullptr)
            *word_class = form;
        return INDEX_QA_NO_WORD;
    }
    return form;
}

uint32_t lookup_word_index_qa(const index_qa *qa, const char *text, uint32_t *word_class)
{
    const uint32_t number = word_number_index_qa(qa, text);
    if (number == INDEX_QA_NO_WORD) {
        // indexed_form_index_qa is not reached here, so the class has to be set on this path too.
        if (word_class != nullptr)
            *word_class = INDEX_QA_NO_WORD;
        return INDEX_QA_NO_WORD;
    }
    return indexed_form_index_qa(qa, number, word_class);
}

int get_occurrences_index_qa(const index_qa *qa, uint32_t word, const unsigned char **begin,
                             const unsigned char **end)
{
    *begin = nullptr;
    *end = nullptr;
    // The table has W + 1 entries, so word + 1 below is in range for the last word as well. With
    // offsets {0, 3, 3, 8}, word 1 gives an empty list and word 2 gives 5 bytes.
    if (qa == nullptr || word >= qa->nb_words)
        return 0;
    *begin = qa->tocc + qa->tocc_offsets[word];
    *end = qa->tocc + qa->tocc_offsets[word + 1];
    return 1;
}

uint32_t next_block_index_qa(const unsigned char **cursor, const unsigned char *end, uint32_t *document,
                             dl_tab *contexts)
{
    // A block is a document gap, a byte length, a context count and that many steps, each a
    // variable-length number. With *document at 5, the values gap 2, length 4, count 3, steps 0,
    // 2, 1, the last four of one byte each, give document 7 and contexts 0, 2, 3. On entry
    // *document must hold the previous block's number.
    const unsigned char *at = *cursor;
    uint32_t gap = 0, length = 0, count = 0;
    uint32_t used = decompress_one_long_alpha_byte_32_bounded(&gap, at, end);
    if (used == 0)
        return INDEX_QA_NO_WORD;
    at += used;
    used = decompress_one_long_alpha_byte_32_bounded(&length, at, end);
    // The length covers the count and the steps. It is compared with the bytes left before
    // block_end is formed, so that pointer cannot pass end.
    if (used == 0 || length > static_cast<uint64_t>(end - (at + used)))
        return INDEX_QA_NO_WORD;
    at += used;
    const unsigned char *block_end = at + length;
    used = decompress_one_long_alpha_byte_32_bounded(&count, at, block_end);
    // A step takes at least one byte, so a count above the block's length cannot be true; this
    // bounds the loop before it starts.
    if (used == 0 || count > length)
        return INDEX_QA_NO_WORD;
    at += used;
    uint32_t local = 0;
    for (uint32_t i = 0; i < count; i++) {
        uint32_t step = 0;
        used = decompress_one_long_alpha_byte_32_bounded(&step, at, block_end);
        if (used == 0)
            return INDEX_QA_NO_WORD;
        at += used;
        // Steps are differences from the context before, the first one from 0.
        local += step;
        if (contexts != nullptr && set_at_dl_tab(contexts, i, static_cast<int32_t>(local)) == nullptr)
            return INDEX_QA_NO_WORD;
    }
    *document += gap;
    *cursor = block_end;
    return count;
}

uint32_t read_context_index_qa(const index_qa *qa, uint32_t context, dl_tab *words)
{
    if (qa == nullptr || context >= qa->nb_contexts)
        return INDEX_QA_NO_WORD;
    // No word count is stored: the context's length is its byte range, and the words are counted
    // as they are decoded. An empty range gives 0, not an error.
    const unsigned char *at = qa->corpus + qa->context_offsets[context];
    const unsigned char *end = qa->corpus + qa->context_offsets[context + 1];
    uint32_t n = 0;
    while (at < end) {
        uint32_t word = 0;
        const uint32_t used = decompress_one_long_alpha_byte_32_bounded(&word, at, end);
        if (used == 0)
            return INDEX_QA_NO_WORD;
        at += used;
        // With words null the context is only counted and its bytes checked.
        if (words != nullptr && set_at_dl_tab(words, n, static_cast<int32_t>(word)) == nullptr)
            return INDEX_QA_NO_WORD;
        n++;
    }
    return n;
}

const char *get_idocs_index_qa(const index_qa *qa, uint32_t document)
{
    if (qa == nullptr || qa->docs == nullptr || document >= qa->docs->nb_docs)
        return nullptr;
    const index_qa_docs *docs = qa->docs;
    // A document without identifiers has an empty text.
    if (docs->idoc_offsets[document] == docs->idoc_offsets[document + 1])
        return "";
    return docs->idocs + docs->idoc_offsets[document];
}
