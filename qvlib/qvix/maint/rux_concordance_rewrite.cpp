// Rewrites of P.ccd: sorting an index reorders the codes; a union keeps the first index's
// codes and codes the second index's texts again with the first code.
#include <cstdio>
#include <string>

#include "qvix/index/rux_concordance.h"
#include "qvix/maint/rux_concordance_rewrite.h"
#include "qvix/index/rux_index_files.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_diag.h"
#include "qvzp/hf_ascii.h"

namespace {

// Writes a new concordance file from one or two old ones and builds the record describing it. A
// reader fetches one document's code at a time and checks its length, a writer appends codes and
// notes where each starts, and the public functions join the two. Sorting copies coded bytes
// unchanged, as a union does for its first index; the second index's texts are decoded and coded
// again, because a record holds a single code. Write errors are held until the writer closes the
// file, and only after that does the code leave the old record.
const char kSizeWrong[] = "ccd size wrong\n";

// A union decodes with the second record's coder and encodes with the first's, so it needs both;
// sorting copies bytes as they are and does not ask.
bool both_coded(const rux_concordance *first, const rux_concordance *second)
{
    if (first->coder != nullptr && second->coder != nullptr)
        return true;
    QV_RAISE(QV_ERR_ERROR, "concordance without a code\n");
    return false;
}

// The new P.ccd being written and the record that will describe it.
class ccd_output {
  public:
    ~ccd_output()
    {
        if (file_ != nullptr)
            p_fclose(file_);
        qv_free(offsets_);
    }
    bool open(const char *prefix, uint64_t count)
    {
        path_ = name_rux_index_file(prefix, RUX_FILE_CCD);
        // Document counts in the record are 32 bits wide, so the 64-bit sum of two counts is
        // refused here before it could wrap.
        if (count > UINT32_MAX) {
            QV_RAISE(QV_ERR_ERROR, "%s: cannot write concordance\n", path_.c_str());
            return false;
        }
        if (count > 0 && (offsets_ = static_cast<uint64_t *>(qv_alloc(8 * count))) == nullptr)
            return false;
        if ((file_ = fopen(path_.c_str(), "wb")) == nullptr) {
            QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", path_.c_str());
            return false;
        }
        return true;
    }
    // The next document's code.
    void add(const void *code, uint64_t length)
    {
        // The start is the size before the write: codes of 40, 50 and 30 bytes get offsets 0, 40
        // and 90 and leave size_ at 120. The caller must not add more documents than the count it
        // gave open.
        offsets_[count_++] = size_;
        write(code, length);
    }
    // A failed write is remembered in ok_ and later writes are skipped, while size_ goes on
    // counting; finish reports the failure. A length of 0 never reaches fwrite, so bytes may then
    // be null.
    void write(const void *bytes, uint64_t length)
    {
        if (ok_ && length > 0 && fwrite(bytes, 1, length, file_) != length)
            ok_ = false;
        size_ += length;
    }
    void set_offset(uint32_t doc, uint64_t offset) { offsets_[doc] = offset; }
    void skip_documents(uint32_t n) { count_ += n; }
    uint64_t size() const { return size_; }
    // The record, taking the code, once the file is whole and closed; else null.
    rux_concordance *finish(hf_ascii **coder)
    {
        // Buffered bytes may fail to reach the disk only at the close, so its result counts as
        // much as ok_. Clearing file_ keeps the destructor from closing it again.
        const int closed = p_fclose(file_);
        file_ = nullptr;
        if (!ok_ || closed != 0) {
            QV_RAISE(QV_ERR_ERROR, "%s: cannot write concordance\n", path_.c_str());
            return nullptr;
        }
        rux_concordance *ccd = init_rux_concordance();
        if (ccd == nullptr)
            return nullptr;
        // Nothing can fail from here on, so the offsets and the code change owner now; after the
        // returns above, the destructor frees the offsets and the old record keeps its code.
        ccd->offsets = offsets_;
        ccd->count = count_;
        ccd->size = size_;
        ccd->coder = *coder;
        offsets_ = nullptr;
        *coder = nullptr;
        return ccd;
    }

  private:
    std::string path_;
    FILE *file_ = nullptr;
    uint64_t *offsets_ = nullptr;
    uint32_t count_ = 0;
    uint64_t size_ = 0;
    bool ok_ = true;
};

// The codes of an index's P.ccd read one at a time through a stream of its own.
class ccd_input {
  public:
    explicit ccd_input(const rux_concordance *ccd) : ccd_(ccd) {}
    ~ccd_input()
    {
        if (stream_ != nullptr)
            p_fclose(stream_);
        free_d_string(code_);
    }
    bool open(const char *prefix)
    {
        const std::string path = name_rux_index_file(prefix, RUX_FILE_CCD);
        if ((code_ = init_d_string(1000)) == nullptr)
            return false;
        stream_ = fopen(path.c_str(), "rb");
        if (stream_ == nullptr) {
            QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", path.c_str());
            return false;
        }
        view_.offsets = ccd_->offsets;
        view_.count = ccd_->count;
        view_.size = ccd_->size;
        view_.file = stream_;
        return true;
    }
    // Document doc's code, or null when it cannot be read whole.
    const d_string *code(uint32_t doc)
    {
        // A code runs to the next document's offset, the last one to the file size: with offsets
        // 0, 40, 90 and size 120, document 1 must give 50 bytes and document 2 must give 30. The
        // result is the reader's own buffer, overwritten by the next call.
        const uint64_t start = doc < ccd_->count ? ccd_->offsets[doc] : 0;
        const uint64_t end = doc + 1 < ccd_->count ? ccd_->offsets[doc + 1] : ccd_->size;
        const uint64_t length = get_code_rux_concordance(code_, &view_, doc);
        return doc < ccd_->count && start <= end && length == end - start ? code_ : nullptr;
    }

  private:
    const rux_concordance *ccd_;
    rux_concordance view_{};   // the record's offsets over this stream, owning nothing
    FILE *stream_ = nullptr;
    d_string *code_ = nullptr;
};

// Codes the second index's texts again with the first code, after the first's documents.
bool recode_second(ccd_output *out, const rux_concordance *first, const rux_concordance *second,
                   const d_string *(*code_of)(void *, uint32_t), void *source)
{
    d_string *text = init_d_string(1000);
    d_string *code = init_d_string(1000);
    bool ok = text != nullptr && code != nullptr;
    for (uint32_t doc = 0; ok && doc < second->count; doc++) {
        const d_string *old = code_of(source, doc);
        if (old == nullptr) {
            QV_RAISE(QV_ERR_ERROR, "can't read concordance of document %u\n", doc);
            ok = false;
            break;
        }
        // The text goes out of the second code and into the first, since the new record keeps one
        // coder for all its documents.
        hf_ascii_decode_concordance_rux(text, reinterpret_cast<const unsigned char *>(get_buff_d_string(old)),
                                        last_c_d_string(old), second->coder, nullptr);
        const uint64_t length = hf_ascii_encode_concordance_rux(code, get_buff_d_string(text), first->coder);
        // An empty result counts as a failure and ends the loop.
        ok = length > 0;
        if (ok)
            out->add(get_buff_d_string(code), length);
    }
    free_d_string(text);
    free_d_string(code);
    return ok;
}

}  // namespace

rux_concordance *sort_on_disk_rux_concordance(rux_concordance *ccd, const char *old_prefix, const char *new_prefix,
                                              const uint32_t *order, uint32_t count)
{
    // The order is checked in full before any file is opened, so a refused one leaves no new file
    // behind.
    for (uint32_t i = 0; i < count; i++)
        if (order[i] >= ccd->count) {
            QV_RAISE(QV_ERR_ERROR, "wrong document order\n");
            return nullptr;
        }
    ccd_input in(ccd);
    ccd_output out;
    if (!in.open(old_prefix) || !out.open(new_prefix, count))
        return nullptr;
    for (uint32_t i = 0; i < count; i++) {
        const d_string *code = in.code(order[i]);
        if (code == nullptr) {
            QV_RAISE(QV_ERR_ERROR, "can't read concordance of document %u\n", order[i]);
            return nullptr;
        }
        // With old offsets 0, 40, 90, size 120 and order 2, 0, the new file holds 30 and then 40
        // bytes, at offsets 0 and 30.
        out.add(get_buff_d_string(code), last_c_d_string(code));
    }
    return out.finish(&ccd->coder);
}

rux_concordance *union_on_disk_rux_concordance(rux_concordance *first, const char *first_prefix,
                                               const rux_concordance *second, const char *second_prefix,
                                               const char *new_prefix)
{
    if (!both_coded(first, second))
        return nullptr;
    ccd_input one(first), two(second);
    ccd_output out;
    if (!one.open(first_prefix) || !two.open(second_prefix) ||
        !out.open(new_prefix, uint64_t{first->count} + second->count))
        return nullptr;
    for (uint32_t doc = 0; doc < first->count; doc++) {
        const d_string *code = one.code(doc);
        if (code == nullptr)
            break;   // the size check below tells
        // The old offsets stay valid only because these codes open the new file and follow each
        // other without gaps, which the size check after the loop tests.
        out.set_offset(doc, first->offsets[doc]);
        out.write(get_buff_d_string(code), last_c_d_string(code));
    }
    // Must come before recode_second: add fills slot count_, so after 3 first documents the second
    // index's document 0 takes slot 3.
    out.skip_documents(first->count);
    if (out.size() != first->size) {
        qv_diag_text(QV_DIAG_ERROR, kSizeWrong);
        QV_RAISE(QV_ERR_ERROR, kSizeWrong);
        return nullptr;
    }
    auto code_of = [](void *source, uint32_t doc) { return static_cast<ccd_input *>(source)->code(doc); };
    if (!recode_second(&out, first, second, code_of, &two))
        return nullptr;
    return out.finish(&first->coder);
}

rux_concordance *union_rux_concordance(rux_concordance *first, const rux_concordance *second, const char *new_prefix)
{
    if (!both_coded(first, second))
        return nullptr;
    // An empty concordance may lack a mapping, as its codes take no bytes.
    if ((first->size > 0 && first->map == nullptr) || (second->size > 0 && second->map == nullptr)) {
        QV_RAISE(QV_ERR_ERROR, "concordance not mapped\n");
        return nullptr;
    }
    ccd_output out;
    if (!out.open(new_prefix, uint64_t{first->count} + second->count))
        return nullptr;
    for (uint32_t doc = 0; doc < first->count; doc++)
        out.set_offset(doc, first->offsets[doc]);
    out.skip_documents(first->count);
    out.write(first->map, first->size);
    struct mapped {
        const rux_concordance *ccd;
        d_string *code;
    } source{second, init_d_string(1000)};
    if (source.code == nullptr)
        return nullptr;
    auto code_of = [](void *from, uint32_t doc) -> const d_string * {
        auto *m = static_cast<mapped *>(from);
        const uint64_t start = m->ccd->offsets[doc];
        const uint64_t end = doc + 1 < m->ccd->count ? m->ccd->offsets[doc + 1] : m->ccd->size;
        const uint64_t length = get_code_rux_concordance(m->code, m->ccd, doc);
        return start <= end && length == end - start ? m->code : nullptr;
    };
    const bool ok = recode_second(&out, first, second, code_of, &source);
    free_d_string(source.code);
    return ok ? out.finish(&first->coder) : nullptr;
}
