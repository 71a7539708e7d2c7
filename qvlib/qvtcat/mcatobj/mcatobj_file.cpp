// The categoriser's record: writers for versions 5 and 7 to 18, the reader of every
// version, and the stand-alone file.
#include "qvtcat/mcatobj/mcatobj_file.h"

#include <cmath>
#include <cstring>

#include <initializer_list>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/common_options.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvstd/static_d_strings.h"
#include "qvtcat/mcatobj/mcat_thesaurus.h"
#include "qvtcat/mcatobj/mcatobj.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"
#include "qvtcat/mcatrules/mcat_rule_set_file.h"
#include "qvuni/case_mapping.h"
#include "zade/static_hash_string.h"
#include "zade/static_hash_string_io.h"

namespace {

// Turns a categoriser into a versioned sequence of words, arrays and nested records, and back.
// Writing checks the object with complete, then write_layout sends each section through a writer
// whose out.ok stops further output after the first failure. Reading takes the type and version,
// fills a new object in read_layout and lets sound check its indexes before anyone gets it. The
// two layout functions must keep the same section order and the same version conditions, since no
// section carries a length by which it could be skipped. Stand-alone files put a file type header
// before the same record.
constexpr const char kWhat[] = "categoriser object";

// ---- writing

// The file keeps the bias factor as a whole number; a fraction is lost, so say so.
int32_t stored_bias_factor(float bias)
{
    // The range tests come before the cast because converting a float outside int32_t is
    // undefined. 2147483648.0f is 2^31, one more than INT32_MAX, hence >= and not >. 2.7 is stored
    // as 2, 3e9 as INT32_MAX, both with the warning.
    int32_t stored = 0;
    if (std::isnan(bias))
        stored = 0;
    else if (bias >= 2147483648.0f)
        stored = INT32_MAX;
    else if (bias <= -2147483648.0f)
        stored = INT32_MIN;
    else
        stored = static_cast<int32_t>(bias);
    // NaN is unequal to everything, so it is stored as 0 and reported too.
    if (static_cast<float>(stored) != bias)
        qv_diag(QV_DIAG_WARNING, "Categoriser bias factor %g is stored as %d\n", static_cast<double>(bias),
                static_cast<int>(stored));
    return stored;
}

// Output state of one record. Fixed items go through out, nested records straight to out.file, and
// both report into out.ok, so a caller can write section after section and test the result once at
// the end.
struct writer {
    qv_file_sink out;
    d_strings *empty = nullptr;   // stands in for an absent string vector

    explicit writer(FILE *file) : out(file) {}
    ~writer() { rm_d_strings(empty, 0); }
    // The destructor releases empty, so a copy would release the same vector twice.
    writer(const writer &) = delete;
    writer &operator=(const writer &) = delete;

    // Folds in the result of a nested writer that used the stream itself; once false, out.ok stays
    // false.
    void record(int written) { out.ok = out.ok && written != 0; }
    void strings(const d_strings *v)
    {
        // Made at the first absent vector and reused for later ones, so a record without gaps
        // never allocates it.
        if (v == nullptr && empty == nullptr && out.ok)
            empty = init_d_strings(1);
        if (out.ok)
            record(write_d_strings(out.file, v != nullptr ? v : empty));
    }
    // count words of array, zeros where it is absent.
    template <class T>
    void words(const T *array, uint32_t count)
    {
        if (array != nullptr) {
            out.words(array, count);
            return;
        }
        for (uint32_t i = 0; i < count && out.ok; i++)
            out.i32(0);
    }
    void flag_bytes(const uint8_t *flags, uint32_t count)
    {
        if (flags != nullptr) {
            out.bytes(flags, count);
            return;
        }
        const unsigned char zero = 0;
        for (uint32_t i = 0; i < count && out.ok; i++)
            out.bytes(&zero, 1);
    }
    template <class T, class Write>
    void optional(const T *item, Write write)
    {
        // A presence word, 1 or 0, then the record only if there is one. reader::optional expects
        // the same form.
        out.i32(item != nullptr ? 1 : 0);
        if (item != nullptr && out.ok)
            record(write(out.file, item));
    }
    void optional_words(const void *array, uint32_t count)
    {
        // Absence costs a single 0 word here, whereas words() writes count zeros. The array must
        // have 4-byte elements, as it is written as uint32_t whatever its type.
        out.i32(array != nullptr ? 1 : 0);
        if (array != nullptr)
            out.words(static_cast<const uint32_t *>(array), count);
    }
};

bool complete(const mcatobj *obj, int32_t version)
{
    // Checks what write_layout relies on for the given version: an array may be null only if its
    // count is 0, and the weight and cut-off tables only if their flag is not 1. The name index
    // matters from version 4, so passing version 0 leaves it out of the check.
    return obj != nullptr && obj->rules != nullptr && (version < 4 || obj->name_index != nullptr) &&
           (obj->nb_categories == 0 ||
            (obj->category_ids != nullptr && obj->name_offsets != nullptr && obj->names != nullptr)) &&
           (obj->names_length == 0 || obj->names != nullptr) &&
           (obj->nb_rules == 0 || obj->rule_to_category != nullptr) &&
           (obj->has_weights != 1 || (obj->category_bias != nullptr && obj->relevancy_factor != nullptr)) &&
           (obj->has_cutoffs != 1 || obj->category_cutoff != nullptr);
}

// Rule texts, expansions and custom expansions. Custom expansions need the rule texts
// before them in the file, and version 5 stores them whenever there are rule texts, so a
// part that is missing goes out empty rather than the others being dropped.
void write_rule_texts(writer &w, const mcatobj *obj, int32_t version)
{
    const bool custom = obj->custom_expansion_flags != nullptr || obj->custom_expansions != nullptr;
    const bool texts = obj->has_rule_texts != 0 || custom;
    // A non-zero has_rule_texts goes out unchanged. With has_rule_texts 0 but custom expansions
    // present, the word becomes 1, two empty vectors follow, and then the custom part, which the
    // reader would not reach after a 0.
    w.out.i32(obj->has_rule_texts != 0 ? obj->has_rule_texts : texts ? 1 : 0);
    if (!texts)
        return;
    w.strings(obj->has_rule_texts != 0 ? obj->rule_texts : nullptr);
    w.strings(obj->has_rule_texts != 0 ? obj->rule_expansions : nullptr);
    // Version 5 has no word saying whether custom expansions follow, so they are written below
    // even when absent, as zero flags and an empty vector. Later versions announce them.
    if (version >= 6)
        w.out.i32(custom ? 1 : 0);
    if (version == 5 || custom) {
        w.flag_bytes(obj->custom_expansion_flags, obj->nb_rules);
        w.strings(obj->custom_expansions);
    }
}

bool write_layout(FILE *file, const mcatobj *obj, int32_t version, bool ignore_concepts)
{
    writer w(file);
    qv_file_sink &out = w.out;
    // read_mcatobj consumes these two words itself; read_layout starts at the category count.
    out.i32(MCATOBJ_TYPE);
    out.i32(version);
    out.u32(obj->nb_categories);
    w.words(obj->category_ids, obj->nb_categories);
    w.words(obj->name_offsets, obj->nb_categories);
    out.u32(obj->names_length);
    if (obj->names_length > 0)
        out.bytes(obj->names, obj->names_length);
    if (version >= 4 && out.ok)
        w.record(write_static_hash_string(file, obj->name_index));
    out.u32(obj->nb_rules);
    w.words(obj->rule_to_category, obj->nb_rules);
    // Leaving out concepts takes effect from version 8 only; for lower versions ignore_concepts is
    // disregarded and the full rule set is written.
    if (out.ok)
        w.record(ignore_concepts && version >= 8 ? write_mcatrules_ignore_concepts(file, obj->rules)
                                                 : write_mcatrules(file, obj->rules));
    out.i32(obj->category_thesaurus != nullptr ? MCATOBJ_THESAURUS_TAG : MCATOBJ_ABSENT);
    if (obj->category_thesaurus != nullptr && out.ok)
        w.record(write_mcatobj_thsrs(file, obj->category_thesaurus));
    write_rule_texts(w, obj, version);
    if (version >= 7)
        w.optional(obj->case_mapping, write_case_mapping);
    if (version >= 8) {
        // The flag is written as it stands, but only the value 1 brings data after it;
        // read_weights applies the same test.
        out.i32(obj->has_weights);
        if (obj->has_weights == 1) {
            out.i32(stored_bias_factor(obj->bias_factor));
            if (out.ok)
                w.record(write_df_tab(file, obj->category_bias) && write_df_tab(file, obj->relevancy_factor));
        }
    }
    if (version >= 9)
        w.optional(obj->punctuation_mapping, write_uni_punc_mapping);
    if (version >= 10)
        w.optional(obj->description, write_static_d_strings);
    if (version >= 11) {
        out.i32(obj->has_cutoffs);
        if (obj->has_cutoffs == 1) {
            // The cut-off travels as the bit pattern of the float, so a fraction such as 0.35
            // survives, unlike the bias factor.
            uint32_t bits = 0;
            memcpy(&bits, &obj->default_cutoff, 4);
            out.u32(bits);
            if (out.ok)
                w.record(write_df_tab(file, obj->category_cutoff));
        }
    }
    if (version >= 12)
        w.optional(obj->term_normalization, write_static_hash_string);
    // The tables are told apart by position alone, so this list and the one in read_layout must
    // name them in the same order.
    if (version >= 13)
        for (const static_d_strings *table : {obj->unique_ids, obj->comments, obj->related_links, obj->authors,
                                              obj->creation_dates, obj->modification_dates})
            w.optional(table, write_static_d_strings);
    // Version 14 stores one word per rule with no presence word, zeros if the flags are absent;
    // such a file therefore reads back as a zeroed array, not as null. From version 15 a presence
    // word comes first.
    if (version == 14)
        w.words(obj->threshold_flags, obj->nb_rules);
    else if (version >= 15)
        w.optional_words(obj->threshold_flags, obj->nb_rules);
    if (version >= 16)
        w.optional_words(obj->suppressed, obj->nb_rules);
    if (version >= 17)
        w.optional(obj->rule_statuses, write_static_d_strings);
    if (version >= 18)
        out.u32(obj->encoding);
    return out.ok;
}

// ---- reading

bool corrupt()
{
    // Returning false lets a caller raise and fail in one expression, as in "ok = rules != nullptr
    // || corrupt()".
    QV_RAISE(QV_ERR_ERROR, "Corrupt categoriser object\n");
    return false;
}

// The reader takes fixed items through a byte source measured afresh each time, since the
// nested records between them are read from the stream itself.
struct reader : qv_file_items {
    // A flag word: false when it could not be read, else whether it is 1.
    bool flag(bool *one) const
    {
        int32_t value = 0;
        *one = false;
        if (!word(&value))
            return false;
        *one = value == 1;
        return true;
    }
    template <class T>
    bool optional_words(T **array, uint32_t count) const
    {
        // A failed read and an absent array differ: the first gives false, the second true with
        // the array pointer left as it was.
        bool present = false;
        return flag(&present) && (!present || words(array, count));
    }
    // count little-endian words into a new zeroed array of count + 1 entries.
    template <class T>
    bool words(T **array, uint32_t count) const
    {
        static_assert(sizeof(T) == 4);
        // The size is computed in 64 bits and asked for before allocating. In 32 bits a count of
        // 0x40000000 times 4 would wrap to 0 and pass.
        if (!need(uint64_t{count} * 4))
            return false;
        // Through the extra entry a count of 0 still gives a non-null array.
        auto *values = static_cast<T *>(qv_alloc0((uint64_t{count} + 1) * 4));
        if (values == nullptr)
            return false;
        *array = values;
        // The array already belongs to the object at this point, so if the read below fails,
        // read_mcatobj releases it with the rest.
        auto *bytes = reinterpret_cast<unsigned char *>(values);
        if (!take(bytes, uint64_t{count} * 4))
            return false;
        // Decodes in place: the four bytes of an entry are read before the entry is overwritten.
        // Bytes 01 02 00 00 become 513 on any host. memcpy sets the value whatever 4-byte type T
        // is.
        for (uint32_t i = 0; i < count; i++) {
            const auto word = static_cast<uint32_t>(qv_decode_le(bytes + 4 * uint64_t{i}, 4));
            memcpy(values + i, &word, 4);
        }
        return true;
    }
    template <class T>
    bool bytes(T **array, uint32_t count) const
    {
        static_assert(sizeof(T) == 1);
        if (!need(count))
            return false;
        // The spare zero byte ends the data even if the file's last byte is not zero.
        auto *values = static_cast<T *>(qv_alloc0(uint64_t{count} + 1));
        if (values == nullptr)
            return false;
        *array = values;
        return take(values, count);
    }
    // A nested record with one use taken; false when its reader refused it.
    template <class T, class Read>
    bool counted(T **item, Read read) const
    {
        *item = read(file);
        if (*item == nullptr)
            return false;
        (*item)->count++;
        return true;
    }
    template <class T, class Read>
    bool optional(T **item, Read read) const
    {
        // A presence word other than 1 counts as absent and is not an error.
        int32_t flag = 0;
        if (!word(&flag))
            return false;
        return flag != 1 || counted(item, read);
    }
    bool strings(d_strings **item) const
    {
        return counted(item, [](FILE *f) { return read_d_strings(nullptr, f); });
    }
};

bool read_rule_texts(const reader &in, mcatobj *obj, int32_t version)
{
    if (!in.word(&obj->has_rule_texts))
        return false;
    if (obj->has_rule_texts == 0)
        return true;
    if (!in.strings(&obj->rule_texts) || !in.strings(&obj->rule_expansions))
        return false;
    // Versions 3 and 4 end after the two vectors, version 5 always continues with the custom
    // expansions, and from version 6 a word decides.
    if (version < 5)
        return true;
    if (version >= 6) {
        int32_t flag = 0;
        if (!in.word(&flag))
            return false;
        if (flag != 1)
            return true;
    }
    return in.bytes(&obj->custom_expansion_flags, obj->nb_rules) && in.strings(&obj->custom_expansions);
}

bool read_weights(const reader &in, mcatobj *obj)
{
    if (!in.word(&obj->has_weights))
        return false;
    if (obj->has_weights != 1)
        return true;
    int32_t bias = 0;
    if (!in.word(&bias))
        return false;
    // Whole numbers only, as stored_bias_factor wrote them.
    obj->bias_factor = static_cast<float>(bias);
    obj->category_bias = read_df_tab(in.file);
    // The second table is read only after the first succeeded, so testing relevancy_factor alone
    // covers both. That relies on it being null beforehand.
    if (obj->category_bias != nullptr)
        obj->relevancy_factor = read_df_tab(in.file);
    return obj->relevancy_factor != nullptr;
}

bool read_cutoffs(const reader &in, mcatobj *obj)
{
    if (!in.word(&obj->has_cutoffs))
        return false;
    if (obj->has_cutoffs != 1)
        return true;
    uint32_t bits = 0;
    if (!in.word(&bits))
        return false;
    // Copies the bits back into the float; a numeric conversion would change the value.
    memcpy(&obj->default_cutoff, &bits, 4);
    obj->category_cutoff = read_df_tab(in.file);
    return obj->category_cutoff != nullptr;
}

bool read_thesaurus(const reader &in, mcatobj *obj)
{
    int32_t tag = 0;
    if (!in.word(&tag))
        return false;
    if (tag == MCATOBJ_ABSENT)
        return true;
    // A word that is neither tag means the reader has lost its place in the stream, so nothing
    // after it could be trusted.
    if (tag != MCATOBJ_THESAURUS_TAG)
        return corrupt();
    obj->category_thesaurus = read_mcatobj_thsrs(in.file);
    if (obj->category_thesaurus == nullptr)
        return corrupt();
    // The object's own use, as counted() takes it; spelled out here because a refused thesaurus
    // also raises the corrupt message.
    obj->category_thesaurus->count++;
    return true;
}

bool read_layout(const reader &in, mcatobj *obj, int32_t version)
{
    // Each && stops at the first failure, and each count is read before the arrays sized by it.
    // The order of the operands is the file order.
    bool ok = in.word(&obj->nb_categories) && in.words(&obj->category_ids, obj->nb_categories) &&
              in.words(&obj->name_offsets, obj->nb_categories) && in.word(&obj->names_length) &&
              in.bytes(&obj->names, obj->names_length) &&
              (version < 4 || in.counted(&obj->name_index, read_static_hash_string)) &&
              in.word(&obj->nb_rules) && in.words(&obj->rule_to_category, obj->nb_rules);
    if (ok) {
        obj->rules = read_mcatrules(in.file);
        ok = obj->rules != nullptr || corrupt();
        // The rule set keeps its uses in use_count, not count, so counted() cannot serve here.
        if (ok)
            obj->rules->use_count++;
    }
    // Version 1 goes straight from the rule set to the end of the record, as neither thesaurus nor
    // rule texts existed in its layout.
    ok = ok && (version < 3 || (read_thesaurus(in, obj) && read_rule_texts(in, obj, version)));
    ok = ok && (version < 7 || in.optional(&obj->case_mapping, read_case_mapping));
    ok = ok && (version < 8 || read_weights(in, obj));
    if (ok && version >= 9) {
        int32_t flag = 0;
        ok = in.word(&flag);
        if (ok && flag == 1) {
            // Read without optional(), which would also raise a count on the record; this one is
            // stored as it comes.
            obj->punctuation_mapping = read_uni_punc_mapping(in.file);
            ok = obj->punctuation_mapping != nullptr;
        }
    }
    ok = ok && (version < 10 || in.optional(&obj->description, read_static_d_strings));
    ok = ok && (version < 11 || read_cutoffs(in, obj));
    ok = ok && (version < 12 || in.optional(&obj->term_normalization, read_static_hash_string));
    // With ok false or a version below 13 the loop runs through without touching the stream.
    for (static_d_strings **table : {&obj->unique_ids, &obj->comments, &obj->related_links, &obj->authors,
                                     &obj->creation_dates, &obj->modification_dates})
        ok = ok && (version < 13 || in.optional(table, read_static_d_strings));
    if (ok && version == 14)
        ok = in.words(&obj->threshold_flags, obj->nb_rules);
    ok = ok && (version < 15 || in.optional_words(&obj->threshold_flags, obj->nb_rules));
    ok = ok && (version < 16 || in.optional_words(&obj->suppressed, obj->nb_rules));
    ok = ok && (version < 17 || in.optional(&obj->rule_statuses, read_static_d_strings));
    ok = ok && (version < 18 || in.word(&obj->encoding));
    return ok;
}

// Every name lies inside the names and ends there, every rule names a category: the
// access and match functions index with them unchecked.
bool sound(const mcatobj *obj)
{
    // One zero at the very end is enough: a name starting at any offset below names_length meets a
    // terminator inside the block. For "ab\0cd\0", length 6, offset 3 gives "cd" and offset 6 is
    // refused.
    if (obj->nb_categories > 0 && (obj->names_length == 0 || obj->names[obj->names_length - 1] != '\0'))
        return false;
    for (uint32_t i = 0; i < obj->nb_categories; i++)
        if (obj->name_offsets[i] >= obj->names_length)
            return false;
    // Without categories any rule fails this test, since no index is below 0.
    for (uint32_t r = 0; r < obj->nb_rules; r++)
        if (obj->rule_to_category[r] >= obj->nb_categories)
            return false;
    return true;
}

}  // namespace

int32_t version_for_date_mcatobj(int32_t date)
{
    // 0 means no date was set for the output, so the current layout is used, as it is from
    // 20080125 on.
    if (date == 0 || date >= 20080125)
        return MCATOBJ_VERSION;
    static const struct {
        int32_t from;
        int32_t version;
    } steps[] = {{20070322, 17}, {20070131, 16}, {20061018, 15}, {20061011, 14}, {20060224, 13},
                 {20060104, 12}, {20051220, 11}, {20050510, 10}, {20040909, 9},  {20030924, 8}};
    // The steps run from newest to oldest and the first one reached wins: 20061015 is before
    // 20061018 but not before 20061011, giving 14. Anything before 20030924 falls through to 7.
    for (const auto &step : steps)
        if (date >= step.from)
            return step.version;
    return 7;
}

int write_version_mcatobj(FILE *file, const mcatobj *obj, int32_t version, int ignore_concepts)
{
    // A null file or a version without a writer, such as 6, gives 0 with no message; only an
    // incomplete object raises.
    if (file == nullptr || !(version == 5 || (version >= 7 && version <= MCATOBJ_VERSION)))
        return 0;
    // Tested before the first byte goes out, so a refused object leaves nothing in the stream.
    if (!complete(obj, version)) {
        QV_RAISE(QV_ERR_ERROR, "Incomplete categoriser cannot be written\n");
        return 0;
    }
    return write_layout(file, obj, version, ignore_concepts != 0) ? 1 : 0;
}

int write_mcatobj_real(FILE *file, const mcatobj *obj, int ignore_concepts)
{
    // The layout follows the write time stamp, so the same object can be written in different
    // versions, from 7 up, depending on that setting.
    return write_version_mcatobj(file, obj, version_for_date_mcatobj(get_qv_write_time_stamp()), ignore_concepts);
}

int write_mcatobj(FILE *file, const mcatobj *obj)
{
    return write_mcatobj_real(file, obj, 0);
}

int write_mcatobj_ignore_concepts(FILE *file, const mcatobj *obj)
{
    return write_mcatobj_real(file, obj, 1);
}

int write_mcatobj_5(FILE *file, const mcatobj *obj)
{
    // Names its version directly, so the write time stamp has no influence.
    return write_version_mcatobj(file, obj, 5, 0);
}

bool sound_mcatobj(const mcatobj *obj)
{
    // complete must come first, because sound reads the arrays without null checks. Version 0
    // means an object without a name index can still pass.
    return complete(obj, 0) && sound(obj);
}

mcatobj *read_mcatobj(FILE *file)
{
    if (file == nullptr)
        return nullptr;
    const reader in{{file, kWhat}};
    int32_t type = 0, version = 0;
    // Wrong type and version are the caller's business: no message.
    qv_file_source head(file);
    // Versions 1 and 3 up to the current one are accepted. On a refusal the stream has already
    // moved past the words read.
    if (!head.i32(&type) || type != MCATOBJ_TYPE || !head.i32(&version) || version < 1 || version == 2 ||
        version > MCATOBJ_VERSION)
        return nullptr;
    mcatobj *obj = init_mcatobj();
    if (obj == nullptr)
        return nullptr;
    // corrupt() runs only for an object that was read in full but has bad indexes; it returns
    // false, so the condition holds and the object is released.
    if (!read_layout(in, obj, version) || (!sound(obj) && !corrupt())) {
        rm_mcatobj(obj, 0);
        return nullptr;
    }
    return obj;
}

mcatobj *load_mcatobj(const char *path)
{
    FILE *file = path != nullptr ? fopen(path, "rb") : nullptr;
    const bool opened = file != nullptr;
    // The file type header is separate from the record's own type word, which read_mcatobj reads
    // next from the same stream.
    if (!opened || read_file_type(file, nullptr) != MCATOBJ_TYPE) {
        if (opened)
            fclose(file);
        // The location line names the module as callers match it, whatever the build's paths.
        const char *format = !opened ? "[%s,%d,%s] error 0.\nUnable to open %s.\n"
                                     : "[%s,%d,%s] error 0.\nUnknown file type in %s.\n";
        QV_RAISE(QV_ERR_ERROR, format, "qvtcat/mcatobj/mcatobj", __LINE__, "load_mcatobj", path != nullptr ? path : "");
        return nullptr;
    }
    mcatobj *obj = read_mcatobj(file);
    p_fclose(file);   // nested extractors register the stream for cookies
    return obj;
}

int save_mcatobj(const char *path, const mcatobj *obj)
{
    FILE *file = path != nullptr ? fopen(path, "wb") : nullptr;
    if (file == nullptr)
        return 0;
    // The header must precede the record, as load_mcatobj expects; if it fails, the record is not
    // attempted.
    int ok = write_file_type(file, 1, MCATOBJ_TYPE) && write_mcatobj(file, obj);
    // Buffered output may fail only when it is flushed at closing, so the close result counts
    // towards success.
    if (p_fclose(file) != 0)
        ok = 0;
    return ok;
}
