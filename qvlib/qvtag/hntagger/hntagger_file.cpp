// The rule-based tagger's binary record: writer and reader side by side, in one field
// order (drawn in hntagger_file.h). The reader takes each part through that part's own
// reader and refuses a record whose counts the stream cannot hold before allocating.
#include "qvtag/hntagger/hntagger_file.h"

#include <cstring>

#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/static_dl2_tab.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtag/hntagger/hntagger_concept.h"
#include "qvtag/hntagger/hntagger_dic.h"
#include "qvtag/hntagger/hntagger_lexical.h"
#include "qvtag/tagger_file_common.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/static_hash_long.h"

namespace {

// The limits are compared in different ways. kSince4 and kSince2 are the first day of their
// version, while kAfter2 is the last day of version 2 and is tested with a strict greater-than:
// 20030730 still gives 2, 20030731 gives 3.
constexpr int32_t kSince4 = 20080409;
constexpr int32_t kAfter2 = 20030730;
constexpr int32_t kSince2 = 20030625;
// Stands in the stream where an optional part is missing, so the reader can tell an absent part
// from a damaged marker.
constexpr int32_t kAbsent = static_cast<int32_t>(QV_NONE);

const char kTruncated[] = "Truncated tagger record: %s\n";
const char kCorrupt[] = "Corrupt tagger record: %s\n";

using tagger_file::write_i32;
// Bound to the truncation message once, so a call passes only the name of the part. The message
// has to be a named array, because a string literal cannot be a template argument.
constexpr auto read_i32 = tagger_file::read_i32<kTruncated>;

// The result is false on each path, so a reader can raise the error and leave in one return
// statement.
bool corrupt(const char *what)
{
    QV_RAISE(QV_ERR_ERROR, kCorrupt, what);
    return false;
}

// A marker that must be one of two values.
bool read_marker(FILE *file, int32_t present, bool *is_present, const char *what)
{
    int32_t marker = 0;
    if (!read_i32(file, &marker, what))
        return false;
    // A third value means that the stream is out of step with the layout, so reading on would take
    // unrelated words for a part. is_present is left unset in that case, and callers must look at
    // the result first.
    if (marker != present && marker != kAbsent)
        return corrupt(what);
    *is_present = marker == present;
    return true;
}

// The part its marker says follows, into slot with the tagger's use taken; true when the
// marker says there is none.
template <typename Part> bool read_part(FILE *file, int32_t mark, const char *what, Part **slot, Part *(*read)(FILE *))
{
    bool present = false;
    if (!read_marker(file, mark, &present, what))
        return false;
    // An absent part is a success, and slot keeps the value it had before.
    if (!present)
        return true;
    // The pointer goes into the tagger's slot before it is tested, so a part that was read already
    // belongs to the tagger if a later one fails. The use is counted only once the pointer is
    // known not to be null.
    if ((*slot = read(file)) == nullptr)
        return false;
    (*slot)->count++;
    return true;
}

// A heap array of count values from the stream, counted against the bytes left first.
int32_t *read_values(FILE *file, uint32_t count, const char *what)
{
    // The count comes from the stream and may be damaged: 2147483647 values would ask for
    // 8589934588 bytes. The 4ULL keeps the product in 64 bits, so it cannot wrap to a small size
    // that passes the check.
    if (!qv_check_remaining_bytes(file, 4ULL * count, what))
        return nullptr;
    auto *values = static_cast<int32_t *>(qv_alloc0(4ULL * count));
    if (values == nullptr)
        return nullptr;
    // On a short read the array has not reached the tagger yet, so it has to be freed here.
    if (qv_read_int32_array(file, values, count) != count) {
        qv_free(values);
        QV_RAISE(QV_ERR_ERROR, kTruncated, what);
        return nullptr;
    }
    return values;
}

bool write_rules(FILE *file, const hntagger *t)
{
    // Rules are written whole or not at all. If one table is missing the count goes out as 0,
    // which read_rules takes as the end of this part, so nothing may follow it.
    const bool has = t->rule_count > 0 && t->rule_weights != nullptr && t->rule_lengths != nullptr &&
                     t->rule_outputs != nullptr && t->rule_inputs != nullptr && t->rule_fso != nullptr;
    if (!has)
        return write_i32(file, 0);
    const auto n = static_cast<uint64_t>(t->rule_count);
    // The chain stops at the first write that fails. Its order is the one read_rules expects, and
    // a change here needs the same change there.
    return write_i32(file, t->rule_count) && qv_write_int32_array(file, t->rule_weights, n) == n &&
           qv_write_int32_array(file, t->rule_lengths, n) == n && write_static_dl2_tab(file, t->rule_outputs) == 1 &&
           write_static_dl2_tab(file, t->rule_inputs) == 1 && write_fso_stream(file, t->rule_fso) == 1;
}

// Every part is stored as soon as it is read, so releasing the tagger frees what a failure left.
bool read_rules(FILE *file, hntagger *t)
{
    int32_t count = 0;
    if (!read_i32(file, &count, "rule count"))
        return false;
    if (count == 0)
        return true;
    // Refused before the cast to unsigned below, where -1 would become 4294967295 rules.
    if (count < 0)
        return corrupt("rule count");
    const auto n = static_cast<uint32_t>(count);
    if ((t->rule_weights = read_values(file, n, "rule weights")) == nullptr)
        return false;
    if ((t->rule_lengths = read_values(file, n, "rule lengths")) == nullptr) {
        qv_free(t->rule_weights);   // the tables are the tagger's only once rule_count is set
        t->rule_weights = nullptr;
        return false;
    }
    t->rule_count = count;   // from here rm_hntagger frees the rule tables
    // The order is that of write_rules. A table that was read is already stored when the next one
    // fails, and since rule_count is set it is freed with the tagger.
    if ((t->rule_outputs = read_static_dl2_tab(file)) == nullptr ||
        (t->rule_inputs = read_static_dl2_tab(file)) == nullptr || (t->rule_fso = read_fsobject(file)) == nullptr)
        return false;
    for (uint32_t r = 0; r < n; r++) {
        // A rule's length walks its outputs; a length its row does not have is refused here.
        const uint32_t length = static_cast<uint32_t>(t->rule_lengths[r]);
        // A negative length becomes a large unsigned number, so this one test covers it too. A
        // length shorter than the row passes: 2 is accepted for a row of 3, 4 is not.
        if (length > get_row_size_static_dl2_tab(t->rule_outputs, r))
            return corrupt("rule length");
    }
    return true;
}

// Follows write_hntagger step by step with the same version limits. A part that was read is handed
// to the tagger before the next read, so the caller can drop everything by releasing the tagger
// alone.
bool read_body(FILE *file, hntagger *t, int32_t version)
{
    if (version >= 3 && !read_i32(file, &t->internal_encoding, "internal encoding"))
        return false;
    tokenizer_o *tokenizer = universal_read_tokenizer_o(file);
    if (tokenizer == nullptr)
        return false;
    set_tkzo_hntagger(t, tokenizer);
    bool present = false;
    // Records before version 4 have no marker word here at all. Asking for one would swallow the
    // first word of the dictionary.
    if (version >= 4) {
        if (!read_marker(file, HNTAGGER_SENTENCE_TKZO_MARK, &present, "sentence tokenizer marker"))
            return false;
        if (present) {
            sentence_tkzo *st = read_sentence_tkzo(file);
            if (st == nullptr)
                return false;
            set_stkzo_hntagger(t, st);
        }
    }
    // The dictionary has no marker because a record cannot do without it. Its use is therefore
    // counted by hand, as read_part does for the optional parts.
    if ((t->dictionary = read_hntagger_dic(file)) == nullptr)
        return false;
    t->dictionary->count++;
    if (!read_rules(file, t))
        return false;
    if (!read_part(file, HNTAGGER_LEXICAL_TYPE, "lexical marker", &t->lexical, read_hntagger_lexical) ||
        !read_part(file, HNTAGGER_CONCEPT_TYPE, "concept marker", &t->concepts, read_hntagger_concept))
        return false;
    if (version >= 2) {
        if (!read_marker(file, HNTAGGER_SYNTAX_MARK, &present, "syntax marker"))
            return false;
        // The index is stored before the lists are read, so if the lists fail the index is still
        // released with the tagger.
        if (present && ((t->syntax_index = read_static_hash_long(file)) == nullptr ||
                        (t->syntax_lists = read_dl_tab(file)) == nullptr))
            return false;
    }
    return true;
}

}   // namespace

int32_t version_for_date_hntagger(int32_t date)
{
    // The tests run from the newest version down, so each needs only its lower limit: 20050101
    // fails the first, passes the second and gives 3, while 20030624 fails all three and gives 1.
    if (date == 0 || date >= kSince4)
        return 4;
    if (date > kAfter2)
        return 3;
    if (date >= kSince2)
        return 2;
    return 1;
}

int write_hntagger(FILE *file, const hntagger *t)
{
    // Neither part has a way to be marked absent in the record, so a tagger lacking one is refused
    // before the first byte is written.
    if (QV_FAILED(file != nullptr && t != nullptr) || t->tokenizer == nullptr || t->dictionary == nullptr)
        return 0;
    // The write time stamp decides what is kept. With a date before 20080409, other than 0, a
    // sentence tokenizer is left out without an error, and before 20030625 the syntax tables are
    // too.
    const int32_t version = version_for_date_hntagger(get_qv_write_time_stamp());
    bool ok = write_i32(file, HNTAGGER_TYPE) && write_i32(file, version);
    if (ok && version >= 3)
        ok = write_i32(file, t->internal_encoding);
    ok = ok && write_tokenizer_o(t->tokenizer, file) == 1;
    if (ok && version >= 4) {
        if (t->sentence_tokenizer != nullptr)
            ok = write_i32(file, HNTAGGER_SENTENCE_TKZO_MARK) && write_sentence_tkzo(file, t->sentence_tokenizer) == 1;
        else
            ok = write_i32(file, kAbsent);
    }
    ok = ok && write_hntagger_dic(file, t->dictionary) == 1 && write_rules(file, t);
    // The markers repeat the type codes the lexical and concept records open with.
    if (ok && t->lexical != nullptr)
        ok = write_i32(file, HNTAGGER_LEXICAL_TYPE) && write_hntagger_lexical(file, t->lexical) == 1;
    else if (ok)
        ok = write_i32(file, kAbsent);
    if (ok && t->concepts != nullptr)
        ok = write_i32(file, HNTAGGER_CONCEPT_TYPE) && write_hntagger_concept(file, t->concepts) == 1;
    else if (ok)
        ok = write_i32(file, kAbsent);
    // The index and the lists go together; with only one of them present the record says that
    // there are none.
    if (ok && version >= 2) {
        if (t->syntax_index != nullptr && t->syntax_lists != nullptr)
            ok = write_i32(file, HNTAGGER_SYNTAX_MARK) && write_static_hash_long(file, t->syntax_index) == 1 &&
                 write_dl_tab(file, t->syntax_lists) == 1;
        else
            ok = write_i32(file, kAbsent);
    }
    // After a failed write the bytes already written stay in the stream, so a caller holding an
    // open file must discard them itself.
    return ok ? 1 : 0;
}

hntagger *read_hntagger(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    int32_t type = 0, version = 0;
    // The type word is consumed here, so the stream must stand on the record's own type code,
    // behind any file header.
    if (!qv_try_read_int32_t(file, &type) || type != HNTAGGER_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type");
        return nullptr;
    }
    if (!qv_try_read_int32_t(file, &version) || version < 1 || version > HNTAGGER_LAST_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version");
        return nullptr;
    }
    hntagger *t = init_hntagger();
    if (t == nullptr)
        return nullptr;
    // read_body leaves its parts in the tagger even when it fails, so this one call releases a
    // half-read tagger.
    if (!read_body(file, t, version)) {
        rm_hntagger(t, 0);
        return nullptr;
    }
    return t;
}

hntagger *load_hntagger(const char *path)
{
    return tagger_file::load_typed<hntagger, read_hntagger>(path, HNTAGGER_TYPE, {"Unable to open %s.", "Incorrect file type in %s."});
}

int save_hntagger(const char *path, const hntagger *t)
{
    return tagger_file::save_typed<hntagger, write_hntagger>(path, HNTAGGER_TYPE, t);
}
