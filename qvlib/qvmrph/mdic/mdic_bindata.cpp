// mdic_bindata: the build-data record, its release, access and stream layouts.
#include "qvmrph/mdic/mdic_bindata.h"

#include "qvcl/classifier.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/repr/at_l13.h"
#include "qvmemd/mem.h"
#include "qvmrph/stream_arrays.h"
#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvtkzo/case.h"


namespace {

// Compatibility dates and the layouts they select:
//   below 20050309 (not 0)      version 1: automaton, case table, compounds, code text
//   20050309 up to 20051006     version 2: as 1, then the normaliser slot
//   0, or from 20051007 on      version 3: presence words for the three optional objects
//                               and the prefix roots
constexpr int32_t DATE_VERSION_2 = 20050309;
constexpr int32_t DATE_VERSION_3 = 20051007;

const char RECORD[] = "build data";

int32_t write_version_mdic_bindata()
{
    // Date 0 is tested on its own because it would otherwise compare below both limits and select
    // version 1. 20051006 still gives 2, 20051007 gives 3.
    const int32_t date = get_qv_write_time_stamp();
    if (date == 0 || date >= DATE_VERSION_3)
        return 3;
    return date >= DATE_VERSION_2 ? 2 : 1;
}

int read_word(FILE *file, int32_t *value)
{
    if (qv_try_read_int32_t(file, value))
        return 1;
    // The error is raised here, so callers just return 0 without a message of their own.
    QV_RAISE(0, "Truncated %s\n", RECORD);
    return 0;
}

int write_present(FILE *file, bool present)
{
    return qv_write_int32_t(file, present ? 1 : 0);
}

// Absent objects write nothing: only version 3 calls these without them, after its presence word.
int write_case_table(FILE *file, const case_semantic *cs)
{
    // A null object counts as success, so the writer's chain of conditions goes on to the next
    // part.
    return cs == nullptr || write_case_semantic(file, cs);
}

int write_compounds(FILE *file, const classifier *cl)
{
    return cl == nullptr || write_classifier(file, cl);
}

// The use counted here belongs to the record, and rm_mdic_bindata gives it back when it releases
// the table. On failure *out is null, so the record holds nothing to release.
int read_case_table(FILE *file, case_semantic **out)
{
    *out = read_case_semantic(file);
    if (*out == nullptr)
        return 0;
    (*out)->count++;
    return 1;
}

// A classifier keeps its use count in its top part, hence top.count; otherwise this works as for
// the case table.
int read_compounds(FILE *file, classifier **out)
{
    *out = read_classifier(file);
    if (*out == nullptr)
        return 0;
    (*out)->top.count++;
    return 1;
}

// A version-3 presence word: any non-zero word announces the object.
int read_present(FILE *file, bool *present)
{
    int32_t word;
    if (!read_word(file, &word))
        return 0;
    *present = word != 0;
    return 1;
}

int write_codes(FILE *file, const mdic_bindata *b)
{
    if (!qv_write_int32_t(file, static_cast<int32_t>(b->reference_codes_size)))
        return 0;
    // With no bytes the size word alone is the whole section: fwrite is skipped and
    // reference_codes, which may be null then, is not touched.
    return b->reference_codes_size == 0 ||
           fwrite(b->reference_codes, 1, b->reference_codes_size, file) == b->reference_codes_size;
}

int read_codes(FILE *file, mdic_bindata *b)
{
    int32_t size;
    if (!read_word(file, &size))
        return 0;
    // This undoes the cast to int32_t made in write_codes, so a word of -1 in the stream stands
    // for 4294967295 bytes.
    b->reference_codes_size = static_cast<uint32_t>(size);
    return read_checked_byte_array(file, &b->reference_codes, b->reference_codes_size, RECORD);
}

int write_normalizer_slot(FILE *file, fso *f)
{
    if (f == nullptr)
        return qv_write_int32_t(file, MDIC_BINDATA_ABSENT);
    // The tag goes first because read_normalizer_slot decides by it whether an automaton follows.
    return qv_write_int32_t(file, MDIC_BINDATA_NORMALIZER) && write_fso_stream(file, f);
}

int read_normalizer_slot(FILE *file, fso **out)
{
    int32_t tag;
    if (!read_word(file, &tag))
        return 0;
    // A tag other than 543 ends the slot with success, whether or not it is the absent mark; *out
    // then keeps the null of the zeroed record.
    if (tag != MDIC_BINDATA_NORMALIZER)
        return 1;
    *out = read_fsobject(file);
    if (*out == nullptr)
        return 0;
    (*out)->count++;
    return 1;
}

int read_reference_words(FILE *file, mdic_bindata *b)
{
    // The automaton goes into the record at once, so a failure in a later part finds it there to
    // release.
    b->reference_words = read_at_l13(file);
    if (b->reference_words == nullptr)
        return 0;
    b->reference_words->count++;
    return 1;
}

// The parts must be read in the order write_mdic_bindata wrote them, since the stream does not say
// where a part starts. Objects go straight into b; on 0 the caller releases what has been read so
// far.
int read_body(FILE *file, mdic_bindata *b, int32_t version)
{
    if (!read_reference_words(file, b))
        return 0;
    // The two older layouts have no presence words, so the case table and the compounds must both
    // be there, and prefix_roots stays null.
    if (version != 3) {
        if (!read_case_table(file, &b->case_semantic) || !read_compounds(file, &b->predefined_compounds) ||
            !read_codes(file, b))
            return 0;
        // Version 1 ends with the code text. Reading a slot here would consume whatever follows
        // the record.
        return version == 1 || read_normalizer_slot(file, &b->normalizer);
    }
    bool present;
    // present is set only when read_present succeeds; on failure the condition stops before
    // looking at it.
    if (!read_present(file, &present) || (present && !read_case_table(file, &b->case_semantic)))
        return 0;
    if (!read_present(file, &present) || (present && !read_compounds(file, &b->predefined_compounds)))
        return 0;
    if (!read_present(file, &present) || (present && !read_compounds(file, &b->prefix_roots)))
        return 0;
    return read_codes(file, b) && read_normalizer_slot(file, &b->normalizer);
}

// The automaton brings its own release function in its slots; one without that function is left
// alone.
void release_fso(fso *f, int32_t owner)
{
    if (f != nullptr && f->slots.rmO != nullptr)
        f->slots.rmO(f, owner);
}

} // namespace

mdic_bindata *init_mdic_bindata()
{
    // The zeroing matters: a null sub-object means absent, and the later failure path relies on it
    // to release a half-read record.
    return static_cast<mdic_bindata *>(qv_alloc0(sizeof(mdic_bindata)));
}

void rm_mdic_bindata(mdic_bindata *b, int32_t owner)
{
    if (b == nullptr || b->owner != owner)
        return;
    // Counts 0 and 1 both lead to freeing, since a new record starts at 0. From 2, the first call
    // leaves 1 and the second frees.
    if (b->count >= 2) {
        b->count--;
        return;
    }
    rm_at_l13(b->reference_words, owner);
    rm_case_semantic(b->case_semantic, owner);
    rm_classifier(b->predefined_compounds, owner);
    rm_classifier(b->prefix_roots, owner);
    qv_free(b->reference_codes);
    release_fso(b->normalizer, owner);
    qv_free(b);
}

at_l13 *get_autref_mdic_bindata(const mdic_bindata *b) { return b->reference_words; }
case_semantic *get_case_semantic_mdic_bindata(const mdic_bindata *b) { return b->case_semantic; }
classifier *get_predef_compounds_mdic_bindata(const mdic_bindata *b) { return b->predefined_compounds; }
classifier *get_prefix_roots_mdic_bindata(const mdic_bindata *b) { return b->prefix_roots; }
fso *get_normalizer_mdic_bindata(const mdic_bindata *b) { return b->normalizer; }

const char *get_ref_codes_mdic_bindata(uint32_t *size, const mdic_bindata *b)
{
    *size = b->reference_codes_size;
    return b->reference_codes;
}

// Record layout (little-endian int32):
//   4987283, version
//   v1: reference automaton (write_at_l13), case table (write_case_semantic), predefined
//       compounds (write_classifier), code size n, n bytes of code text
//   v2: as v1, then the normaliser slot
//   v3: reference automaton; per case table, predefined compounds and prefix roots:
//       1 and the object, or 0; code size n, n bytes; the normaliser slot
// Normaliser slot: 543 and the automaton's stream form, or 100000000.
int write_mdic_bindata(FILE *file, const mdic_bindata *b)
{
    // The version is fetched once, so the checks, the version word and the body cannot disagree.
    const int32_t version = write_version_mdic_bindata();
    // Refuse before the first byte: the reader would take the bytes that follow for what
    // is missing.
    if (b->reference_words == nullptr) {
        QV_RAISE(0, "Build data without a reference automaton cannot be written\n");
        return 0;
    }
    // These layouts have no place for prefix roots either, and version 1 has none for the
    // normaliser; those objects are left out without a message.
    if (version != 3 && (b->case_semantic == nullptr || b->predefined_compounds == nullptr)) {
        QV_RAISE(0, "Build data without %s cannot be written before compatibility date %d\n",
                 b->case_semantic == nullptr ? "a case table" : "predefined compounds", DATE_VERSION_3);
        return 0;
    }
    if (!qv_write_int32_t(file, MDIC_BINDATA_TYPE) || !qv_write_int32_t(file, version) ||
        !write_at_l13(file, b->reference_words))
        return 0;
    if (version != 3) {
        if (!write_case_table(file, b->case_semantic) || !write_compounds(file, b->predefined_compounds) ||
            !write_codes(file, b))
            return 0;
        return version == 1 || write_normalizer_slot(file, b->normalizer);
    }
    if (!write_present(file, b->case_semantic != nullptr) || !write_case_table(file, b->case_semantic) ||
        !write_present(file, b->predefined_compounds != nullptr) ||
        !write_compounds(file, b->predefined_compounds) || !write_present(file, b->prefix_roots != nullptr) ||
        !write_compounds(file, b->prefix_roots))
        return 0;
    return write_codes(file, b) && write_normalizer_slot(file, b->normalizer);
}

mdic_bindata *read_mdic_bindata(FILE *file)
{
    int32_t type, version;
    if (!read_word(file, &type))
        return nullptr;
    if (type != MDIC_BINDATA_TYPE) {
        QV_RAISE(0, "Unknown file type");
        return nullptr;
    }
    if (!read_word(file, &version))
        return nullptr;
    if (version < 1 || version > MDIC_BINDATA_VERSION) {
        QV_RAISE(0, "Unknown verison");
        return nullptr;
    }
    mdic_bindata *b = init_mdic_bindata();
    if (b == nullptr)
        return nullptr;
    if (!read_body(file, b, version)) {
        // A count of 0 and the record's own owner pass both tests in rm_mdic_bindata, so the
        // partial record is freed at once with the parts already read.
        b->count = 0;
        rm_mdic_bindata(b, b->owner);
        return nullptr;
    }
    return b;
}

int save_mdic_bindata(const char *path, const mdic_bindata *b)
{
    FILE *file = fopen(path, "wb");
    if (file == nullptr) {
        QV_RAISE(0, "%s: cannot open file for writing\n", path);
        return 0;
    }
    // The type number ends up in the file twice: in the header, which load_mdic_bindata checks,
    // and as the first word of the record itself.
    const int ok = write_file_type(file, 1, MDIC_BINDATA_TYPE) && write_mdic_bindata(file, b);
    // Closing is a separate statement so that it also happens after a failed write. Buffered bytes
    // may fail to reach the file only now, so its result counts too.
    const int closed = p_fclose(file) == 0;
    if (!(ok && closed))
        remove(path);
    return ok && closed;
}

mdic_bindata *load_mdic_bindata(const char *path)
{
    FILE *file = fopen(path, "rb");
    if (file == nullptr)
        return nullptr;
    mdic_bindata *b = nullptr;
    // Reading the header moves the stream on to the record, whose own tag read_mdic_bindata then
    // checks. With another type b stays null and the file is still closed below.
    if (read_file_type(file, nullptr) == MDIC_BINDATA_TYPE)
        b = read_mdic_bindata(file);
    p_fclose(file);
    return b;
}
