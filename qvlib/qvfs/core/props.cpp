// The property record: its cleared state, copies, stream form, reports and memory image.
#include "qvfs/core/props.h"

#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

// Keeps what is known about an automaton in one record: tri-state flags, a few scalars and four
// arrays indexed by band. A record is made cleared by init_props or filled by read_props, and then
// owns its arrays; one rebuilt from an image owns just itself while its arrays stay in the image,
// so the two are released by different functions. The stream form is a sequence of words whose
// order write_props and read_props must share, and the image form is the struct itself. A new
// field therefore touches clearing, copying, both stream functions and fill_image_record.
static_assert(sizeof(props) == 80, "the image record is 80 bytes");
// Offsets are part of the image format, because relocation reads stored bytes directly as a props.
// The four 8-byte pointers start at 32 and end at 64, where default_band follows; a moved field
// would misread existing images, so the build stops instead.
static_assert(offsetof(props, global_p) == 12 && offsetof(props, ambiguous) == 16);
static_assert(offsetof(props, trash_state) == 24 && offsetof(props, subsequential) == 32);
static_assert(offsetof(props, default_band) == 64 && offsetof(props, anchor_letters) == 76);

static const char truncated_record[] = "Truncated property record\n";

// ---------------------------------------------------------------------------------------
// Life cycle and copies.

props *init_props(uint32_t dim)
{
    auto *p = static_cast<props *>(qv_alloc0(sizeof(props)));
    if (p == nullptr)
        return nullptr;
    // One byte at least, so a record of no band still has its four arrays.
    const uint64_t bands = dim != 0 ? dim : 1;
    // Set before clear_props runs, since that loops over dim to fill the arrays.
    p->dim = dim;
    p->subsequential = static_cast<uint8_t *>(qv_alloc0(bands));
    p->p_subsequentiality = static_cast<uint32_t *>(qv_alloc0(4 * bands));
    p->epsilon = static_cast<uint32_t *>(qv_alloc0(4 * bands));
    p->defaults = static_cast<uint32_t *>(qv_alloc0(4 * bands));
    // One test serves all four allocations: a failed one left its pointer null, and free_props
    // releases whatever the others obtained.
    if (p->subsequential == nullptr || p->p_subsequentiality == nullptr || p->epsilon == nullptr ||
        p->defaults == nullptr) {
        free_props(p);
        return nullptr;
    }
    clear_props(p);
    return p;
}

// Resets the values but keeps dim and the arrays, so a record can be reused for an automaton with
// the same number of bands.
void clear_props(props *p)
{
    p->deterministic = PROP_UNKNOWN;
    p->epsilon_transitions = PROP_UNKNOWN;
    p->pruned = PROP_UNKNOWN;
    p->accessible = PROP_UNKNOWN;
    p->coaccessible = PROP_UNKNOWN;
    p->tree = PROP_UNKNOWN;
    p->acyclic = PROP_UNKNOWN;
    p->global_p = 0;
    p->ambiguous = PROP_UNKNOWN;
    p->minimal = PROP_UNKNOWN;
    // Unlike the other flags this one starts as a yes, so code that leaves transitions unsorted
    // has to change it explicitly.
    p->trans_ordered = PROP_YES;
    p->functional = PROP_UNKNOWN;
    p->ambiguous_transducer = PROP_UNKNOWN;
    p->output_space = 0;
    // QV_NONE rather than 0 marks absence here and in the band fields below, because 0 is a usable
    // state, label or band number.
    p->trash_state = QV_NONE;
    for (uint32_t b = 0; b < p->dim; b++) {
        p->subsequential[b] = PROP_UNKNOWN;
        p->p_subsequentiality[b] = 0;
        p->epsilon[b] = QV_NONE;
        p->defaults[b] = QV_NONE;
    }
    p->default_band = QV_NONE;
    p->start_anchor = 0;
    p->end_anchor = 0;
    p->anchor_letters = 0;
}

// For records that own their arrays, as from init_props and read_props. A record relocated from an
// image must not come here: its arrays are not separate heap blocks.
void free_props(props *p)
{
    if (p == nullptr)
        return;
    qv_free(p->subsequential);
    qv_free(p->p_subsequentiality);
    qv_free(p->epsilon);
    qv_free(p->defaults);
    qv_free(p);
}

// Copies only facts that do not depend on bands, so the two records may differ in dim. The
// transducer fields, the band arrays and default_band of the target keep their values.
void cp_props_graph(props *to, const props *from)
{
    to->deterministic = from->deterministic;
    to->epsilon_transitions = from->epsilon_transitions;
    to->pruned = from->pruned;
    to->accessible = from->accessible;
    to->coaccessible = from->coaccessible;
    to->tree = from->tree;
    to->acyclic = from->acyclic;
    to->global_p = from->global_p;
    to->ambiguous = from->ambiguous;
    to->minimal = from->minimal;
    to->trans_ordered = from->trans_ordered;
    to->trash_state = from->trash_state;
    to->start_anchor = from->start_anchor;
    to->end_anchor = from->end_anchor;
    to->anchor_letters = from->anchor_letters;
}

static void cp_transducer_fields(props *to, const props *from)
{
    to->functional = from->functional;
    to->ambiguous_transducer = from->ambiguous_transducer;
    to->output_space = from->output_space;
}

void cp_props(props *to, const props *from)
{
    cp_props_graph(to, from);
    cp_transducer_fields(to, from);
    // The target keeps its own dim, and only bands both records have are copied: from 2 bands into
    // 3, band 2 of the target stays as it was.
    const uint32_t bands = to->dim < from->dim ? to->dim : from->dim;
    for (uint32_t b = 0; b < bands; b++) {
        to->subsequential[b] = from->subsequential[b];
        to->p_subsequentiality[b] = from->p_subsequentiality[b];
        to->epsilon[b] = from->epsilon[b];
        to->defaults[b] = from->defaults[b];
    }
    to->default_band = from->default_band;
}

// Both band numbers index the arrays directly, so each must be below the dim of its record.
void cp_props_band(props *to, uint32_t to_band, const props *from, uint32_t from_band)
{
    cp_transducer_fields(to, from);
    to->subsequential[to_band] = from->subsequential[from_band];
    to->p_subsequentiality[to_band] = from->p_subsequentiality[from_band];
    to->epsilon[to_band] = from->epsilon[from_band];
    to->defaults[to_band] = from->defaults[from_band];
    // The default band is renumbered along with the copy: when band 1 is the source's default and
    // goes to band 0, the target gets 0. For any other band the target's value stays, so copying
    // several bands in turn keeps the one already found.
    if (from->default_band == from_band)
        to->default_band = to_band;
}

int assert_struct_props(const props *)
{
    return 1;
}

// ---------------------------------------------------------------------------------------
// Stream form (little-endian int32 unless said):
//   106, 89                     object header
//   10001, start_anchor, end_anchor, anchor_letters
//                               only when the compatibility date is 0 or >= 20040909
//   dim
//   deterministic, epsilon_transitions, pruned, accessible, coaccessible, tree, ambiguous,
//   minimal, trans_ordered, acyclic          flags widened to int32
//   global_p, functional, ambiguous_transducer, trash_state, output_space
//   dim bytes                   subsequential
//   dim × p_subsequentiality, dim × epsilon, dim × defaults
//   default_band
//
// Dated layouts: before 20040909 the anchor words were not written.

static bool writes_anchor_words()
{
    // Date 0 means no compatibility date and selects the current layout. 20040908 leaves the
    // anchor words out, 20040909 writes them.
    const int32_t date = get_qv_write_time_stamp();
    return date == 0 || static_cast<uint32_t>(date) >= PROPS_ANCHOR_SINCE;
}

int write_props(FILE *file, const props *p)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(p != nullptr))
        return 0;
    // Single writes are not tested; the sink's ok flag gives the result of them all at the end.
    qv_file_sink out(file);
    out.i32(106);
    out.i32(PROPS_FILE_TYPE);
    if (writes_anchor_words()) {
        // The marker stands where the older layout has dim, which is how read_props tells the two
        // apart.
        out.i32(PROPS_ANCHOR_MARKER);
        out.i32(p->start_anchor);
        out.i32(p->end_anchor);
        out.i32(p->anchor_letters);
    }
    out.u32(p->dim);
    // This is the stream's order, not the struct's: acyclic comes last. flag_fields in read_props
    // must list the same order.
    for (uint8_t flag : {p->deterministic, p->epsilon_transitions, p->pruned, p->accessible, p->coaccessible, p->tree,
                         p->ambiguous, p->minimal, p->trans_ordered, p->acyclic})
        out.i32(flag);
    out.u32(p->global_p);
    out.i32(p->functional);
    out.i32(p->ambiguous_transducer);
    out.u32(p->trash_state);
    out.i32(p->output_space);
    out.bytes(p->subsequential, p->dim);
    out.words(p->p_subsequentiality, p->dim);
    out.words(p->epsilon, p->dim);
    out.words(p->defaults, p->dim);
    out.u32(p->default_band);
    return out.ok ? 1 : 0;
}

// Bytes that follow dim in the stream for a record of dim bands.
static uint64_t stream_bytes_after_dim(uint32_t dim)
{
    // The terms follow the stream: ten flags, global_p, two transducer flags, trash_state,
    // output_space, the byte array, three word arrays, default_band. That makes 64 + 13 × dim, so
    // 90 bytes for 2 bands. The 64-bit arithmetic keeps a huge damaged dim from wrapping to a
    // small size.
    return 4 * 10 + 4 + 4 * 2 + 4 + 4 + uint64_t{dim} + 3 * 4 * uint64_t{dim} + 4;
}

props *read_props(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    qv_file_source in(file);
    int32_t header = 0, type = 0, first = 0;
    int32_t anchors[3] = {0, 0, 0};
    uint32_t dim = 0;
    bool ok = in.i32(&header) && in.i32(&type) && in.i32(&first);
    // After 106, 89 a first word of 10001 announces three anchor words and then dim. Any other
    // value is dim itself, and the anchors stay 0.
    if (ok && first == PROPS_ANCHOR_MARKER)
        ok = in.i32(&anchors[0]) && in.i32(&anchors[1]) && in.i32(&anchors[2]) && in.u32(&dim);
    else
        dim = static_cast<uint32_t>(first);
    if (!ok) {
        QV_RAISE(QV_ERR_ERROR, "%s", truncated_record);
        return nullptr;
    }
    // A damaged band count is refused here, before the arrays it would size.
    if (!in.need(stream_bytes_after_dim(dim), "property record"))
        return nullptr;
    props *p = init_props(dim);
    if (p == nullptr)
        return nullptr;
    p->start_anchor = anchors[0];
    p->end_anchor = anchors[1];
    p->anchor_letters = anchors[2];

    // Starts zeroed because the loop stops reading at the first failure, yet all ten are copied
    // into the record before ok is tested and the record freed.
    int32_t flags[10] = {};
    for (int32_t &flag : flags)
        ok = ok && in.i32(&flag);
    uint8_t *const flag_fields[10] = {&p->deterministic, &p->epsilon_transitions, &p->pruned, &p->accessible,
                                      &p->coaccessible, &p->tree, &p->ambiguous, &p->minimal, &p->trans_ordered,
                                      &p->acyclic};
    for (int i = 0; i < 10; i++)
        *flag_fields[i] = static_cast<uint8_t>(flags[i]);
    // The stream holds these three as int32 and the record as bytes, so they are read into
    // temporaries and narrowed afterwards.
    int32_t functional = 0, ambiguous_transducer = 0, output_space = 0;
    ok = ok && in.u32(&p->global_p) && in.i32(&functional) && in.i32(&ambiguous_transducer) &&
         in.u32(&p->trash_state) && in.i32(&output_space) && in.bytes(p->subsequential, dim);
    p->functional = static_cast<uint8_t>(functional);
    p->ambiguous_transducer = static_cast<uint8_t>(ambiguous_transducer);
    p->output_space = static_cast<uint8_t>(output_space);
    // The arrays come one after another, not interleaved by band; once a read fails, the ok test
    // keeps the remaining loops from reading.
    for (uint32_t *array : {p->p_subsequentiality, p->epsilon, p->defaults})
        for (uint32_t b = 0; ok && b < dim; b++)
            ok = in.u32(&array[b]);
    ok = ok && in.u32(&p->default_band);
    if (!ok) {
        QV_RAISE(QV_ERR_ERROR, "%s", truncated_record);
        free_props(p);
        return nullptr;
    }
    return p;
}

// ---------------------------------------------------------------------------------------
// Reports. One text for both destinations; only the band heading differs between them.

namespace {

// One of three texts by a tri-state value; nothing for another value.
void tri_state(text_sink &out, uint8_t value, const char *yes, const char *no, const char *unknown)
{
    if (value == PROP_YES)
        out("%s", yes);
    else if (value == PROP_NO)
        out("%s", no);
    else if (value == PROP_UNKNOWN)
        out("%s", unknown);
}

// Fields where any value but 0 and 1 reads as unknown.
void yes_no_other(text_sink &out, uint8_t value, const char *yes, const char *no, const char *other)
{
    out("%s", value == PROP_YES ? yes : value == PROP_NO ? no : other);
}

void report_band(text_sink &out, const props *p, uint32_t band, bool stream)
{
    if (stream)
        out("----- BAND %d --------\n", static_cast<int>(band));
    else
        out("----- BAND %d--------\n", static_cast<int>(band));
    yes_no_other(out, p->subsequential[band], "SUBSEQUENTIAL\n", "NOT SUBSEQUENTIAL\n", "SUBSEQUENTIALITY UNKNOWN.\n");
    out("P-SUBSEQUENTIALITY: P = %d\n", static_cast<int>(p->p_subsequentiality[band]));
    // Absence has its own text; an epsilon of 0 is printed as the number 0.
    if (p->epsilon[band] == QV_NONE)
        out("Epsilon: EMPTY\n");
    else
        out("Epsilon: %d\n", static_cast<int>(p->epsilon[band]));
    if (p->default_band == band)
        out("This band defines the semantic of the default character ?\n");
    if (p->defaults[band] == QV_NONE)
        out("Defaults: EMPTY\n");
    else
        out("Defaults: %d\n", static_cast<int>(p->defaults[band]));
}

// Prints the facts of the whole automaton, then one section per band, so a record with dim 0 has
// no band section. pruned and anchor_letters are not shown.
void report_props(text_sink &out, const props *p, bool stream)
{
    out("PROP_DIM:%d\n", static_cast<int>(p->dim));
    tri_state(out, p->deterministic, "DETERMINISTIC AUTOMATON.\n", "UNDETERMINISTIC AUTOMATON.\n",
              "!!!!!!!!!!!  DETERMINICITY UNKNOWN.\n");
    yes_no_other(out, p->epsilon_transitions, "OBJECT WITH AUTOMATON-EPSILON TRANSITIONS\n",
                 "NO AUTOMATON-EPSILON TRANSITIONS\n", "!!!! AUTOMATON-EPSILON TRANSITIONS UNKNOWN\n");
    tri_state(out, p->accessible, "ACCESIBLE AUTOMATON.\n", "UNACCESIBLE AUTOMATON.\n",
              "!!!!!!!!!!!  ACCESIBITY UNKNOWN.\n");
    tri_state(out, p->coaccessible, "COACCESIBLE AUTOMATON.\n", "NOT A COACCESIBLE AUTOMATON.\n",
              "!!!!!!!!!!!  COACCESIBITY UNKNOWN.\n");
    yes_no_other(out, p->tree, "TREE OBJECT\n", "Not a tree\n", "!!!!!!!!!!! TREE or NOT TREE: UNKNOWN.\n");
    out("GLOBAL P SUBSEQUENTIALITY: %d", static_cast<int>(p->global_p));
    tri_state(out, p->ambiguous, "AMBIGUOUS AUTOMATON.\n", "UNAMBIGUOUS AUTOMATON.\n",
              "!!!!!!!!!!!  AMBIGUITY OF THE AUTOMATON UNKNOWN.\n");
    tri_state(out, p->minimal, "MINIMAL AUTOMATON.\n", "!!!!!!!!!!!  AUTOMATON NOT MINIMAL.\n",
              "!!!!!!!!!!!  MINIMALITY OF THE AUTOMATON UNKNOWN.\n");
    tri_state(out, p->trans_ordered, "TRANSITION ORDERED.\n", "!!!!!!!!!!!  TRANSITION UNORDERED.\n",
              "!!!!!!!!!!!  ORDERING OF THE TRANSITIONS UNKNOWN.\n");
    tri_state(out, p->acyclic, "ACYCLIC AUTOMATON.\n", "CYCLIC AUTOMATON.\n", "!!!!!!!!!!!  CYCLICITY UNKNOWN.\n");
    out("%s", p->functional == PROP_YES ? "FUNCTION.\n" : "NOT FUNCTIONAL.\n");
    out("%s", p->ambiguous_transducer == PROP_YES ? "AMBIGUOUS TRANSDUCER.\n" : "UNAMBIGUOUS TRANSDUCER.\n");
    if (p->trash_state == QV_NONE)
        out("NO trash state\n");
    else
        out("Trash state : %d \n", static_cast<int>(p->trash_state));
    // Only 1 selects the integers; the 0 set by clear_props therefore reads as the free monoid.
    out("%s", p->output_space == 1 ? "OUTPUT SPACE : INTEGERS WITH ADDITION.\n" : "OUTPUT SPACE : FREE_MONOID.\n");
    if (p->default_band == QV_NONE)
        out("default_band: No Default Character\n");
    else
        out("Default character whose semantic is defined on band %d\n", static_cast<int>(p->default_band));
    out("%s", p->start_anchor != 0 ? "HAS START ANCHOR.\n" : "DOES NOT HAVE START ANCHOR.\n");
    out("%s", p->end_anchor != 0 ? "HAS END ANCHOR.\n" : "DOES NOT HAVE END ANCHOR.\n");
    for (uint32_t band = 0; band < p->dim; band++)
        report_band(out, p, band, stream);
}

}  // namespace

void display_props(FILE *file, const props *p)
{
    // One of the two destinations is set and the other null, so the report code need not know
    // where its text goes. The last argument must agree with that choice, as it picks the
    // heading's form.
    text_sink out{file, nullptr};
    report_props(out, p, true);
}

void display_prop_band(FILE *file, const props *p, uint32_t band)
{
    text_sink out{file, nullptr};
    report_band(out, p, band, true);
}

void sprint_props(d_string *ds, const props *p)
{
    text_sink out{nullptr, ds};
    report_props(out, p, false);
}

// The band must be below dim, since report_band indexes the arrays without a check.
void sprint_prop_band(d_string *ds, const props *p, uint32_t band)
{
    text_sink out{nullptr, ds};
    report_band(out, p, band, false);
}

// ---------------------------------------------------------------------------------------
// Memory image: the 80-byte record (layout of props.h), then subsequential (dim bytes),
// p_subsequentiality, epsilon and defaults (4 × dim bytes each), each at the next multiple
// of 8; an absent array has a zero reference and no room.

static uint64_t band_bytes(const props *p)
{
    // The length callbacks measure by dim, not by what was allocated: a record of 0 bands has
    // one-entry arrays on the heap but needs no array room in an image.
    return p->dim;
}

static uint64_t band_words(const props *p)
{
    return 4 * uint64_t{p->dim};
}

// Sizing, both serializers and relocation share this table, which keeps them in step. Its order is
// the order of the arrays in the image, so changing it changes the format.
static const image_field<props> props_arrays[] = {
    image_array<props>(offsetof(props, subsequential), band_bytes),
    image_array<props>(offsetof(props, p_subsequentiality), band_words),
    image_array<props>(offsetof(props, epsilon), band_words),
    image_array<props>(offsetof(props, defaults), band_words),
};

// The scalar fields of the record an image holds.
static void fill_image_record(props *record, const props *p)
{
    // Fields are set one by one and the array pointers left out, because those are handled through
    // props_arrays and the heap addresses in p mean nothing in an image.
    record->dim = p->dim;
    record->deterministic = p->deterministic;
    record->epsilon_transitions = p->epsilon_transitions;
    record->pruned = p->pruned;
    record->accessible = p->accessible;
    record->coaccessible = p->coaccessible;
    record->tree = p->tree;
    record->acyclic = p->acyclic;
    record->global_p = p->global_p;
    record->ambiguous = p->ambiguous;
    record->minimal = p->minimal;
    record->trans_ordered = p->trans_ordered;
    record->functional = p->functional;
    record->ambiguous_transducer = p->ambiguous_transducer;
    record->output_space = p->output_space;
    record->trash_state = p->trash_state;
    record->default_band = p->default_band;
    record->start_anchor = p->start_anchor;
    record->end_anchor = p->end_anchor;
    record->anchor_letters = p->anchor_letters;
}

uint64_t mem_props(const props *p)
{
    // For 3 bands the record takes 80 bytes, subsequential lies at 80 with 3 bytes, and the word
    // arrays of 12 bytes each lie at 88, 104 and 120.
    return mem_image_fields(p, props_arrays);
}

// The buffer needs the room mem_props gives for the same record.
uint64_t serialize_props(void *buffer, const props *p)
{
    return serialize_image_fields(buffer, p, props_arrays, {fill_image_record});
}

uint64_t serialize_to_file_props(FILE *file, const props *p)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(p != nullptr))
        return 0;
    return serialize_to_file_image_fields(file, p, props_arrays, {fill_image_record});
}

props *offset_pointers_props_with_plmr(const void *image, const image_extent *extent, plmr *pool)
{
    const auto *stored = static_cast<const props *>(image);
    // Must come before the first look at stored->dim, which would otherwise read outside a short
    // image.
    if (!image_holds(extent, stored, sizeof(props), 8))
        return nullptr;
    // Readers index the arrays by band without a check: a record with bands has all four.
    if (stored->dim != 0) {
        // With no bands the references may be null, since no index is valid then.
        for (const image_field<props> &field : props_arrays)
            if (image_field_value(stored, field) == nullptr) {
                image_corrupt(extent);
                return nullptr;
            }
    }
    // Only the record is allocated, from the pool or the heap; the arrays remain in the image,
    // which has to outlive it.
    auto *p = static_cast<props *>(pool != nullptr ? plmr_alloc(pool, sizeof(props)) : qv_alloc(sizeof(props)));
    if (p == nullptr)
        return nullptr;
    if (!relocate_image_record(extent, stored, p, nullptr, props_arrays)) {
        // A pool record is not freed singly; it goes when its pool does.
        if (pool == nullptr)
            qv_free(p);
        return nullptr;
    }
    return p;
}

props *offset_pointers_props(const void *image, const image_extent *extent)
{
    return offset_pointers_props_with_plmr(image, extent, nullptr);
}

// Frees the record alone, the counterpart of offset_pointers_props: the arrays belong to the
// image. A record made in a pool must not be passed here.
void rm_client_shmem_props(props *p)
{
    qv_free(p);
}
