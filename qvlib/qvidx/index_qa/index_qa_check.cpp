// index_qa_check: the corpus walked context by context against the occurrence lists, and the
// mapped-file load test. Every decode is bounded by the list or block it belongs to, so a
// damaged file gives a mismatch, never a read past the bytes loaded.
#include "qvidx/index_qa/index_qa_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "qvidx/index_qa/index_qa.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_diag.h"
#include "qvstd/qv_mmap.h"
#include "qvzp/vbyte.h"

namespace {

// Walks the corpus one context at a time and reads each indexed word's occurrence list in step
// with it, comparing stored gaps and counts with what the corpus shows at that point. run drives
// the walk: a word's first sight in a document opens its next block, its first sight in a context
// uses one context gap, and the document's end requires that block to be used up. Per-word totals
// are complete only after the last document, so final_check comes last. The load test shares none
// of this state: it maps three files and sums their bytes.
constexpr const char MODULE[] = "index_qa_check.cpp";
constexpr const char CHECK[] = "check_index_qa";
constexpr uint64_t PROGRESS_STEP = 100000000;   // bytes between two "PTR" lines

// Per indexed word while the corpus is walked.
struct check_word {
    uint32_t cursor = 0;        // next byte of its list
    uint32_t block_end = 0;     // end of its current block
    uint32_t count_read = 0;    // context count its current block announces
    uint32_t contexts_seen = 0; // contexts of the current document holding it
    uint32_t last_context = 0;  // previous local context
    uint32_t docs_seen = 0;
    uint32_t last_doc = 0;      // last document seen
    uint32_t list_end = 0;      // end of its whole list, clipped to the tocc bytes
};

// One code at *cursor, bounded by end; false when it does not fit.
bool decode(const unsigned char *tocc, uint32_t &cursor, uint32_t end, uint32_t &value)
{
    if (cursor >= end)
        return false;
    // A result of 0 means no whole code lies before end; the cursor then stays where it was.
    uint32_t n = decompress_one_long_alpha_byte_32_bounded(&value, tocc + cursor, tocc + end);
    cursor += n;
    return n != 0;
}

class checker {
  public:
    explicit checker(const index_qa *qa) : qa_(qa) {}
    int run();

  private:
    bool end_document(uint32_t d);
    bool final_check();
    bool first_in_document(uint32_t f, uint32_t d);
    bool first_in_context(uint32_t f, uint32_t d, uint32_t k);

    const index_qa *qa_;
    std::vector<check_word> words_;
    std::vector<uint32_t> doc_words_;
    std::vector<uint32_t> doc_mark_;   // 1 + the document in which the word was last listed
};

// Opens the word's next block, laid out as document gap, byte length, then context count. Gaps run
// from the word's previous document and last_doc starts at 0, so a word in documents 3 and 7
// stores gaps 3 and 4, and the second call checks 3 + 4 = 7.
bool checker::first_in_document(uint32_t f, uint32_t d)
{
    check_word &w = words_[f];
    uint32_t gap = INDEX_QA_NO_WORD, length = 0, count = 0;
    bool ok = decode(qa_->tocc, w.cursor, w.list_end, gap) && decode(qa_->tocc, w.cursor, w.list_end, length);
    uint32_t sum = w.last_doc + gap;
    if (!ok || sum != d) {
        QV_RAISE_AT(MODULE, __LINE__, CHECK, "ERROR doc mismatch %u %u %u %u\n", f, d, ok ? sum : INDEX_QA_NO_WORD, gap);
        return false;
    }
    // Added in 64 bits, so a huge length cannot wrap round to a small block end before the clip to
    // list_end.
    w.block_end = static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(w.cursor) + length, w.list_end));
    if (!decode(qa_->tocc, w.cursor, w.block_end, count))
        count = INDEX_QA_NO_WORD;   // reported as an ftd mismatch at the document's end
    w.count_read = count;
    w.contexts_seen = 0;
    w.last_context = 0;
    w.docs_seen++;
    w.last_doc = d;
    doc_mark_[f] = d + 1;
    doc_words_.push_back(f);
    return true;
}

// Uses one context gap. Contexts are numbered from 0 within each document, so a word in contexts 2
// and 5 stores gaps 2 and 3. The bound is the block's end, so a gap is never taken from the next
// document's block.
bool checker::first_in_context(uint32_t f, uint32_t d, uint32_t k)
{
    check_word &w = words_[f];
    uint32_t gap = INDEX_QA_NO_WORD;
    bool ok = decode(qa_->tocc, w.cursor, w.block_end, gap);
    uint32_t sum = w.last_context + gap;
    if (!ok || sum != k) {
        QV_RAISE_AT(MODULE, __LINE__, CHECK, "ERROR context mismatch %u %u %u %u %u\n", f, d, k,
                    ok ? sum : INDEX_QA_NO_WORD, gap);
        return false;
    }
    w.last_context = k;
    w.contexts_seen++;
    return true;
}

bool checker::end_document(uint32_t d)
{
    for (uint32_t f : doc_words_) {
        check_word &w = words_[f];
        // Finds what the list holds beyond the corpus: the two functions above fail when an entry
        // is absent or different, while a surplus context shows only as a count too high or as
        // bytes left in the block.
        if (w.count_read != w.contexts_seen || w.cursor != w.block_end) {
            QV_RAISE_AT(MODULE, __LINE__, CHECK, "ERROR ftd mismatch %u %u %u %u %u %u\n", d, w.count_read,
                        w.contexts_seen, f, w.cursor, w.block_end);
            return false;
        }
        w.count_read = w.contexts_seen = w.last_context = 0;
    }
    doc_words_.clear();
    return true;
}

bool checker::final_check()
{
    for (uint32_t f = 0; f < qa_->nb_words; f++) {
        const check_word &w = words_[f];
        // A word the corpus never showed must have frequency 0, last document 0 and an empty list,
        // as its cursor never moved. The cursor is compared with the unclipped offset, so a list
        // said to end beyond tocc_size fails here.
        if (qa_->doc_freq[f] != w.docs_seen || qa_->last_doc[f] != w.last_doc || w.cursor != qa_->tocc_offsets[f + 1]) {
            QV_RAISE_AT(MODULE, __LINE__, CHECK, "ERROR ft mismatch %u %u %u %u %u %u %u\n", qa_->doc_freq[f],
                        w.docs_seen, qa_->last_doc[f], w.last_doc, f, w.cursor, qa_->tocc_offsets[f + 1]);
            return false;
        }
    }
    qv_diag(QV_DIAG_PROGRESS, "FINISHED TCX INDEX VALIDATION\n");
    return true;
}

int checker::run()
{
    const index_qa &qa = *qa_;
    const uint32_t nb_docs = qa.docs->nb_docs;
    const uint32_t *doc_contexts = qa.doc_contexts;
    const uint32_t *offsets = qa.context_offsets;
    // Both tables are cumulative and start at 0: document d owns contexts doc_contexts[d] up to
    // doc_contexts[d + 1], and context c owns corpus bytes offsets[c] up to offsets[c + 1].
    if (doc_contexts[0] != 0 || offsets[0] != 0) {
        QV_RAISE_AT(MODULE, __LINE__, CHECK, "ERROR first corpus list mismatch %u %u\n", doc_contexts[0], offsets[0]);
        return 0;
    }
    words_.assign(qa.nb_words, check_word{});
    doc_mark_.assign(qa.nb_words, 0);
    for (uint32_t f = 0; f < qa.nb_words; f++) {
        words_[f].cursor = std::min(qa.tocc_offsets[f], qa.tocc_size);
        words_[f].list_end = std::min(qa.tocc_offsets[f + 1], qa.tocc_size);
    }
    // Documents without contexts are passed over, those at the start too.
    uint32_t d = 0;
    while (d < nb_docs && doc_contexts[d + 1] == 0)
        d++;
    uint32_t c = 0, k = 0, position = 0;
    while (d < nb_docs) {
        // The test on c comes first because offsets[c + 1] may be read only while c is below
        // nb_contexts.
        if (c >= qa.nb_contexts || position > offsets[c + 1] || position >= qa.corpus_size) {
            QV_RAISE_AT(MODULE, __LINE__, CHECK, "ERROR corpus list pos mismatch %u %u\n", position,
                        c < qa.nb_contexts ? offsets[c + 1] : INDEX_QA_NO_WORD);
            return 0;
        }
        uint32_t word;
        // Bounded by the context's end as well as the corpus, so a code that straddles two
        // contexts is refused and position can only land on the boundary, never jump over it.
        uint32_t n = decompress_one_long_alpha_byte_32_bounded(&word, qa.corpus + position,
                                                               qa.corpus + std::min(offsets[c + 1], qa.corpus_size));
        if (n == 0 || word >= qa.nb_words) {
            QV_RAISE_AT(MODULE, __LINE__, CHECK, "ERROR corpus list pos mismatch %u %u\n", position, offsets[c + 1]);
            return 0;
        }
        position += n;
        // The map is applied twice: the first result is itself looked up, and the second names the
        // word whose list is checked. A result of nb_words or more at either step means that this
        // corpus word has no list to check.
        uint32_t f = qa.word_map[word];
        if (f < INDEX_QA_NO_WORD)
            f = f < qa.nb_words ? qa.word_map[f] : INDEX_QA_NO_WORD;
        if (f < qa.nb_words) {
            // Marks start at 0 and hold d + 1, so document 0 is not mistaken for one already
            // opened.
            if (doc_mark_[f] != d + 1 && !first_in_document(f, d))
                return 0;
            // last_context is 0 both for a fresh block and after context 0, so contexts_seen tells
            // the two apart. Repeats of a word within one context read nothing from its list.
            if ((words_[f].contexts_seen == 0 || words_[f].last_context != k) && !first_in_context(f, d, k))
                return 0;
        }
        // Context ends at this position, and with them documents.
        while (c < qa.nb_contexts && position == offsets[c + 1]) {
            c++;
            k++;
            if (c != doc_contexts[d + 1])
                continue;
            if (!end_document(d))
                return 0;
            d++;
            // With doc_contexts 0, 2, 2, 5, document 0 ends when c reaches 2, document 1 has no
            // contexts and is skipped, and the walk goes on with document 2 at local context 0.
            while (d < nb_docs && doc_contexts[d + 1] == doc_contexts[d])
                d++;
            k = 0;
            // Without this stop, further empty contexts would read doc_contexts beyond its last
            // entry.
            if (d >= nb_docs)
                break;
        }
    }
    return final_check() ? 1 : 0;
}

// A file mapped read-only and private, unmapped and closed at the end.
struct mapped_file {
    int descriptor = -1;
    void *view = nullptr;
    uint64_t size = 0;
    ~mapped_file()
    {
        if (view != nullptr)
            qv_munmap(view, size);
        if (descriptor >= 0)
            close(descriptor);
    }
    bool open(const char *path, uint64_t bytes)
    {
        descriptor = ::open(path, O_RDONLY);
        struct stat s;
        if (descriptor < 0 || fstat(descriptor, &s) != 0) {
            QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", path);
            return false;
        }
        size = static_cast<uint64_t>(s.st_size);
        // touch has no bound of its own, so this check is what keeps its reads within the mapped
        // size.
        if (bytes > size) {
            QV_RAISE(QV_ERR_ERROR, "%s holds %llu bytes, fewer than the %llu to read.", path,
                     static_cast<unsigned long long>(size), static_cast<unsigned long long>(bytes));
            return false;
        }
        // A mapping of length 0 is an error for mmap. The view stays null, which is harmless
        // because bytes can only be 0 here and touch then reads nothing.
        if (size == 0)
            return true;
        void *v = qv_mmap(nullptr, size, QV_PROT_READ, QV_MAP_PRIVATE, descriptor, 0);
        if (v == QV_MAP_FAILED) {
            QV_RAISE(QV_ERR_ERROR, "Unable to map %s.", path);
            return false;
        }
        // Stored only after the failure test: QV_MAP_FAILED is not null, so the destructor would
        // otherwise try to unmap it.
        view = v;
        return true;
    }
};

void touch(const mapped_file &file, uint64_t bytes, const char *label, uint64_t &sum)
{
    const unsigned char *p = static_cast<const unsigned char *>(file.view);
    for (uint64_t i = 0; i < bytes; i++) {
        // True at i = 0 as well, so each non-empty range prints a line at its start, with the sum
        // carried over from the ranges before it.
        if (i % PROGRESS_STEP == 0)
            qv_diag(QV_DIAG_PROGRESS, "%s %llu %llu\n", label, static_cast<unsigned long long>(i),
                    static_cast<unsigned long long>(sum));
        sum += p[i];
    }
}

}  // namespace

int check_loaded_index_qa(const index_qa *qa)
{
    // doc_freq and last_doc are read only in final_check, so testing them here avoids a whole
    // corpus walk that could not be finished.
    if (QV_FAILED(qa != nullptr && qa->docs != nullptr && qa->doc_freq != nullptr && qa->last_doc != nullptr))
        return 0;
    checker check(qa);
    return check.run();
}

int check_index_qa(const char *prefix)
{
    if (QV_FAILED(prefix != nullptr))
        return 0;
    index_qa *qa = load_index_qa(prefix, 1);
    if (qa == nullptr)
        return 0;
    int ok = check_loaded_index_qa(qa);
    rm_index_qa(qa);
    return ok;
}

int check_load_index_qa(const char *path1, uint64_t n1, const char *path2, uint64_t n2, const char *path3,
                        uint64_t n3, uint64_t *sum)
{
    if (QV_FAILED(path1 != nullptr && path2 != nullptr && path3 != nullptr))
        return 0;
    qv_diag(QV_DIAG_PROGRESS, "START\n");
    // The destructors unmap and close whatever was opened, on the early returns too.
    mapped_file file1, file2, file3;
    if (!file2.open(path2, n2))
        return 0;
    qv_diag(QV_DIAG_PROGRESS, "FILE 2 %d\n", file2.descriptor);
    if (!file3.open(path3, n3))
        return 0;
    qv_diag(QV_DIAG_PROGRESS, "FILE 3 %d\n", file3.descriptor);
    if (!file1.open(path1, n1))
        return 0;
    qv_diag(QV_DIAG_PROGRESS, "FILE 1 %d\n", file1.descriptor);
    uint64_t total = 0;
    touch(file3, n3, "PTR", total);
    touch(file2, n2, "PTR2", total);
    touch(file1, n1, "PTR1", total);
    // Written only on success; after a failure the caller's value is unchanged.
    if (sum != nullptr)
        *sum = total;
    return 1;
}
