// The rule-based tagger lexicon's binary record: writer and reader side by side. The reader
// checks every count against the bytes left and every stored index against the table it
// points into, so lookups over a record it accepted never leave their arrays.
#include <cstring>

#include "qvcl/case_semantic_ext.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtag/hntagger/hntagger_dic.h"
#include "zade/alph_o.h"

// Record layout (little-endian int32 unless said):
//   928383892, version
//   the tag alphabet (write_alph_o)
//   max_tag, max_mapped_tag
//   1 and max_tag + 1 external codes, or 100000000 without a mapping
//   [version >= 2] suffix_mode
//   special tags: inc, PN, sep, digit [version 4: file, url, date, time, newline]
//   the word automaton (its type tag and body)
//   set_count, set_count × set_start
//   entry_count, entry_count × tag, entry_count × cut, entry_count × text offset
//   text_size, text_size bytes of root endings
//   [version >= 2, suffix mode] set_count bytes of suffix flags
//   [version >= 3] has_case_semantics, then the case_semantic_ext record when 1
//
// Versions by compatibility date (0: the newest):
//   20041227  4  all nine special tags
//   20030715  3  case semantics
//   20030611  2  suffix dictionaries
//   earlier   1
namespace {

constexpr int32_t kSince4 = 20041227;
constexpr int32_t kSince3 = 20030715;
constexpr int32_t kSince2 = 20030611;
// Marks that external codes follow; QV_NONE in the same place says that there are none.
constexpr int32_t kPresent = 1;

const char kCorrupt[] = "Corrupt tagger dictionary: %s\n";

bool write_i32(FILE *file, int32_t v)
{
    return qv_write_int32_t(file, v) != 0;
}

// An empty array writes nothing and does not touch the pointer.
bool write_array(FILE *file, const int32_t *values, uint32_t n)
{
    return n == 0 || qv_write_int32_array(file, values, n) == n;
}

bool read_i32(FILE *file, int32_t *v, const char *what)
{
    if (qv_try_read_int32_t(file, v))
        return true;
    QV_RAISE(QV_ERR_ERROR, "Truncated tagger dictionary: %s\n", what);
    return false;
}

// Returns false so that a check can report and fail in one statement.
bool corrupt(const char *what)
{
    QV_RAISE(QV_ERR_ERROR, kCorrupt, what);
    return false;
}

// n values checked against the bytes left before the array is allocated.
bool read_array(FILE *file, int32_t **out, uint32_t n, const char *what)
{
    // The product is taken in 64 bits because n comes from the file: 1073741825 values need
    // 4294967300 bytes, which 32 bits would wrap to 4 and let through.
    if (!qv_check_remaining_bytes(file, static_cast<uint64_t>(n) * 4, what))
        return false;
    *out = static_cast<int32_t *>(qv_alloc(sizeof(int32_t) * (n > 0 ? n : 1)));
    if (*out == nullptr)
        return false;
    // On a short read the block stays in *out, so the record that owns the field frees it when
    // read_hntagger_dic gives up.
    if (n != 0 && qv_read_int32_array(file, *out, n) != n) {
        QV_RAISE(QV_ERR_ERROR, "Truncated tagger dictionary: %s\n", what);
        return false;
    }
    return true;
}

// The byte counterpart of read_array. It also leaves a partly filled block in *out, which is why
// callers store the pointer in the record before they look at the result.
bool read_bytes(FILE *file, void **out, uint32_t n, const char *what)
{
    if (!qv_check_remaining_bytes(file, n, what))
        return false;
    *out = qv_alloc(n > 0 ? n : 1);
    if (*out == nullptr)
        return false;
    if (n != 0 && fread(*out, 1, n, file) != n) {
        QV_RAISE(QV_ERR_ERROR, "Truncated tagger dictionary: %s\n", what);
        return false;
    }
    return true;
}

// letters is the number of strings in the alphabet, so valid codes run from 0 to letters - 1.
bool tag_ok(int32_t tag, uint32_t letters)
{
    return tag >= 0 && static_cast<uint32_t>(tag) < letters;
}

// QV_NONE is accepted because records before version 4 carry four special tags, and the other five
// keep the value set by init_hntagger_dic.
bool special_ok(int32_t tag, uint32_t letters)
{
    return static_cast<uint32_t>(tag) == QV_NONE || tag_ok(tag, letters);
}

// Every stored index against the table it points into.
bool check_record(const hntagger_dic *dic, uint32_t letters)
{
    // Runs after everything has been loaded, since the checks compare tables with each other.
    if (dic->max_tag >= letters || dic->max_mapped_tag >= letters)
        return corrupt("tag codes");
    for (int32_t tag : {dic->inc_tag, dic->proper_noun_tag, dic->sep_tag, dic->digit_tag, dic->file_tag, dic->url_tag,
                        dic->date_tag, dic->time_tag, dic->newline_tag})
        if (!special_ok(tag, letters))
            return corrupt("special tags");
    if (dic->external_tags != nullptr)
        for (uint32_t i = 0; i <= dic->max_tag; i++)
            if (!tag_ok(dic->external_tags[i], letters))
                return corrupt("external tags");
    // With an end marker in the very last slot, a walk from any valid start stops inside the
    // arrays, even if a set lacks its own marker.
    if (dic->set_count > 0 &&
        (dic->entry_count == 0 ||
         static_cast<uint32_t>(dic->entry_tags[dic->entry_count - 1]) != HNTAGGER_END_OF_SET))
        return corrupt("analysis sets");
    for (uint32_t s = 0; s < dic->set_count; s++)
        if (dic->set_start[s] < 0 || static_cast<uint32_t>(dic->set_start[s]) >= dic->entry_count)
            return corrupt("analysis sets");
    // A NUL as the last byte means that a string starting at any valid offset ends within the
    // block.
    if (dic->text_size > 0 && dic->entry_texts[dic->text_size - 1] != 0)
        return corrupt("root endings");
    for (uint32_t e = 0; e < dic->entry_count; e++) {
        // End markers carry only filler in the other two arrays and their tag is no alphabet code,
        // so the entry checks do not apply.
        if (static_cast<uint32_t>(dic->entry_tags[e]) == HNTAGGER_END_OF_SET)
            continue;
        // Even an empty ending has its NUL in entry_texts, so an offset equal to text_size is
        // already out of range.
        if (!tag_ok(dic->entry_tags[e], letters) || dic->entry_cut[e] < 0 || dic->entry_text_offset[e] < 0 ||
            static_cast<uint32_t>(dic->entry_text_offset[e]) >= dic->text_size)
            return corrupt("entries");
    }
    return true;
}

bool read_body(FILE *file, hntagger_dic *dic, int32_t version)
{
    dic->tag_alphabet = read_alph_o(file);
    if (dic->tag_alphabet == nullptr)
        return false;
    // Taken at once, so that a failure further down can hand the record to rm_hntagger_dic with
    // the alphabet's count in order.
    add_count_alph_o(dic->tag_alphabet);
    const uint32_t letters = nbStrings_alph_o(dic->tag_alphabet);
    if (letters == QV_NONE)
        return corrupt("tag alphabet");
    int32_t v = 0;
    if (!read_i32(file, &v, "tag codes"))
        return false;
    dic->max_tag = static_cast<uint32_t>(v);
    if (!read_i32(file, &v, "tag codes"))
        return false;
    dic->max_mapped_tag = static_cast<uint32_t>(v);
    // Cannot wait for check_record, because max_tag + 1 is the length of the next array. A stored
    // -1 turns into 4294967295, whose + 1 would wrap to 0; as an unsigned value it fails this
    // comparison instead.
    if (dic->max_tag >= letters || dic->max_mapped_tag >= letters)
        return corrupt("tag codes");
    if (!read_i32(file, &v, "tag mapping"))
        return false;
    if (v == kPresent) {
        if (!read_array(file, &dic->external_tags, dic->max_tag + 1, "tag mapping"))
            return false;
    } else if (static_cast<uint32_t>(v) != QV_NONE) {
        return corrupt("tag mapping marker");
    }
    // In a version 1 record suffix_mode keeps the 0 of the zeroed record.
    if (version >= 2) {
        if (!read_i32(file, &dic->suffix_mode, "suffix mode"))
            return false;
        if (dic->suffix_mode != 0 && dic->suffix_mode != 1)
            return corrupt("suffix mode");
    }
    // Must list the fields in the same order as the array in write_hntagger_dic; with version 1 to
    // 3 only the first four are read.
    int32_t *special[] = {&dic->inc_tag, &dic->proper_noun_tag, &dic->sep_tag,  &dic->digit_tag,  &dic->file_tag,
                          &dic->url_tag, &dic->date_tag,        &dic->time_tag, &dic->newline_tag};
    const size_t nb_special = version == 4 ? 9 : 4;
    for (size_t i = 0; i < nb_special; i++)
        if (!read_i32(file, special[i], "special tags"))
            return false;
    dic->word_fso = read_fsobject(file);
    if (dic->word_fso == nullptr)
        return false;
    if (!read_i32(file, &v, "analysis sets"))
        return false;
    // A negative count becomes a huge unsigned one and then fails the test against the bytes left.
    dic->set_count = static_cast<uint32_t>(v);
    if (!read_array(file, &dic->set_start, dic->set_count, "analysis sets"))
        return false;
    if (!read_i32(file, &v, "entries"))
        return false;
    dic->entry_count = static_cast<uint32_t>(v);
    // Twelve bytes per entry cover the tag, cut and offset arrays together: 1000 entries need
    // 12000 bytes. Testing the sum first avoids allocating one array for a record that cannot hold
    // all three.
    if (!qv_check_remaining_bytes(file, static_cast<uint64_t>(dic->entry_count) * 12, "entries") ||
        !read_array(file, &dic->entry_tags, dic->entry_count, "entries") ||
        !read_array(file, &dic->entry_cut, dic->entry_count, "entries") ||
        !read_array(file, &dic->entry_text_offset, dic->entry_count, "entries"))
        return false;
    if (!read_i32(file, &v, "root endings"))
        return false;
    dic->text_size = static_cast<uint32_t>(v);
    // read_bytes wants a void pointer, so a local one receives the block and is copied to the
    // field before the result is tested; otherwise a short read would lose it.
    void *texts = nullptr;
    const bool texts_read = read_bytes(file, &texts, dic->text_size, "root endings");
    dic->entry_texts = static_cast<char *>(texts);
    if (!texts_read)
        return false;
    // The flag block has no count of its own; its length is set_count, so the sets have to be read
    // earlier.
    if (version >= 2 && dic->suffix_mode == 1) {
        void *flags = nullptr;
        const bool flags_read = read_bytes(file, &flags, dic->set_count, "suffix flags");
        dic->suffix_ok_flags = static_cast<uint8_t *>(flags);
        if (!flags_read)
            return false;
    }
    if (version >= 3) {
        if (!read_i32(file, &dic->has_case_semantics, "case semantics"))
            return false;
        if (dic->has_case_semantics == 1) {
            dic->case_semantics = read_case_semantic_ext(file);
            if (dic->case_semantics == nullptr)
                return false;
        } else if (dic->has_case_semantics != 0) {
            return corrupt("case semantics marker");
        }
    }
    return check_record(dic, letters);
}

}   // namespace

int32_t version_hntagger_dic()
{
    // The thresholds are tried from newest to oldest, and a date equal to one already gets that
    // version. A date before kSince4 but not before kSince3 gives 3.
    const int32_t date = get_qv_write_time_stamp();
    if (date == 0 || date >= kSince4)
        return 4;
    if (date >= kSince3)
        return 3;
    if (date >= kSince2)
        return 2;
    return 1;
}

int write_hntagger_dic(FILE *file, const hntagger_dic *dic)
{
    if (file == nullptr || dic == nullptr || dic->tag_alphabet == nullptr || dic->word_fso == nullptr)
        return 0;
    // Fetched once, so the header and every version test below agree on the layout.
    const int32_t version = version_hntagger_dic();
    // The chain stops at the first failed write. Whatever was written before stays in the file, so
    // after a 0 the output holds an incomplete record.
    bool ok = write_i32(file, HNTAGGER_DIC_TYPE) && write_i32(file, version) && write_alph_o(file, dic->tag_alphabet) &&
              write_i32(file, static_cast<int32_t>(dic->max_tag)) &&
              write_i32(file, static_cast<int32_t>(dic->max_mapped_tag));
    if (ok && dic->external_tags != nullptr)
        ok = write_i32(file, kPresent) && write_array(file, dic->external_tags, dic->max_tag + 1);
    else if (ok)
        ok = write_i32(file, static_cast<int32_t>(QV_NONE));
    if (ok && version >= 2)
        ok = write_i32(file, dic->suffix_mode);
    const int32_t special[] = {dic->inc_tag,  dic->proper_noun_tag, dic->sep_tag,  dic->digit_tag,  dic->file_tag,
                               dic->url_tag,  dic->date_tag,        dic->time_tag, dic->newline_tag};
    // The same count as in read_body; the codes of the last five tags are left out below version
    // 4.
    const size_t nb_special = version == 4 ? 9 : 4;
    for (size_t i = 0; ok && i < nb_special; i++)
        ok = write_i32(file, special[i]);
    ok = ok && write_fso_stream(file, dic->word_fso) && write_i32(file, static_cast<int32_t>(dic->set_count)) &&
         write_array(file, dic->set_start, dic->set_count) && write_i32(file, static_cast<int32_t>(dic->entry_count)) &&
         write_array(file, dic->entry_tags, dic->entry_count) && write_array(file, dic->entry_cut, dic->entry_count) &&
         write_array(file, dic->entry_text_offset, dic->entry_count) &&
         write_i32(file, static_cast<int32_t>(dic->text_size)) &&
         (dic->text_size == 0 || fwrite(dic->entry_texts, 1, dic->text_size, file) == dic->text_size);
    // Same condition as in the reader, which would otherwise take the flag bytes for the case
    // semantics marker or for data after the record.
    if (ok && version >= 2 && dic->suffix_mode == 1)
        ok = dic->set_count == 0 || fwrite(dic->suffix_ok_flags, 1, dic->set_count, file) == dic->set_count;
    if (ok && version >= 3) {
        // Both the flag and the table are required, so a 1 is written only when there is a table
        // to follow it.
        const bool has = dic->has_case_semantics == 1 && dic->case_semantics != nullptr;
        ok = write_i32(file, has ? 1 : 0) && (!has || write_case_semantic_ext(file, dic->case_semantics));
    }
    return ok ? 1 : 0;
}

hntagger_dic *read_hntagger_dic(FILE *file)
{
    if (file == nullptr)
        return nullptr;
    int32_t type = 0;
    int32_t version = 0;
    if (!read_i32(file, &type, "header"))
        return nullptr;
    if (type != HNTAGGER_DIC_TYPE) {
        // Printed as unsigned, so a stored -1 shows as 4294967295.
        QV_RAISE(QV_ERR_ERROR, "Incorrect object type (%u)\n", static_cast<uint32_t>(type));
        return nullptr;
    }
    if (!read_i32(file, &version, "header"))
        return nullptr;
    if (version < 1 || version > HNTAGGER_DIC_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version (%u)\n", static_cast<uint32_t>(version));
        return nullptr;
    }
    hntagger_dic *dic = init_hntagger_dic();
    if (dic == nullptr)
        return nullptr;
    if (!read_body(file, dic, version)) {
        // Releases whatever read_body had attached before it failed, partly read arrays included.
        rm_hntagger_dic(dic, 0);
        return nullptr;
    }
    return dic;
}
