// Tests of props: fresh records, stream forms and their bytes, damage, copies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qvfs/core/props.h"
#include "qvfs/tests/qvfs_test_support.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/mem_image.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

using qv_test::le32;

// Restores the process-wide compatibility date at the end.
class DateGuard {
public:
    // The initializer list runs before the body, so the old date is read before the new one
    // replaces it.
    explicit DateGuard(int32_t date) : previous_(get_qv_write_time_stamp()) { set_qv_write_time_stamp(date); }
    ~DateGuard() { set_qv_write_time_stamp(previous_); }

private:
    int32_t previous_;
};

// A record with a different value in every field.
props *sample(uint32_t dim)
{
    // Other tests depend on these values: the pinned image is made from sample(2) and the stored
    // golden files must match it, so a change here breaks them. Neighbouring flags mostly
    // alternate between yes and no, so that two swapped fields show up.
    props *p = init_props(dim);
    p->deterministic = PROP_YES;
    p->epsilon_transitions = PROP_NO;
    p->pruned = PROP_YES;
    p->accessible = PROP_NO;
    p->coaccessible = PROP_YES;
    p->tree = PROP_NO;
    p->acyclic = PROP_YES;
    p->global_p = 7;
    p->ambiguous = PROP_NO;
    p->minimal = PROP_YES;
    p->trans_ordered = PROP_NO;
    p->functional = PROP_YES;
    p->ambiguous_transducer = PROP_NO;
    p->output_space = 1;
    p->trash_state = 42;
    for (uint32_t b = 0; b < dim; b++) {
        p->subsequential[b] = static_cast<uint8_t>(b % 2);
        p->p_subsequentiality[b] = 100 + b;
        p->epsilon[b] = 200 + b;
        // Band 0 has no default and the others have one, so with three bands the values are
        // QV_NONE, 301 and 302 and both kinds are covered.
        p->defaults[b] = b == 0 ? QV_NONE : 300 + b;
    }
    p->default_band = dim > 1 ? 1 : QV_NONE;
    p->start_anchor = 1;
    p->end_anchor = 2;
    p->anchor_letters = 1;
    return p;
}

std::string text_of(const props *p)
{
    d_string *ds = init_d_string(100);
    sprint_props(ds, p);
    std::string text = get_buff_d_string(ds);
    free_d_string(ds);
    return text;
}

std::string written(const props *p)
{
    return qv_test::bytes_written_by([p](FILE *file) { return write_props(file, p) == 1; });
}

// Compares most fields through the report text. The pruned flag and anchor_letters are not printed
// there, so they are compared directly. The start and end anchors are printed, so even with
// anchors false the caller must make them equal first.
void expect_same(const props *a, const props *b, bool anchors)
{
    ASSERT_EQ(a->dim, b->dim);
    EXPECT_EQ(text_of(a), text_of(b));
    EXPECT_EQ(a->pruned, b->pruned);
    for (uint32_t i = 0; i < a->dim; i++) {
        EXPECT_EQ(a->subsequential[i], b->subsequential[i]);
        EXPECT_EQ(a->p_subsequentiality[i], b->p_subsequentiality[i]);
    }
    if (anchors) {
        EXPECT_EQ(a->anchor_letters, b->anchor_letters);
        EXPECT_EQ(a->start_anchor, b->start_anchor);
    }
}

TEST(Props, FreshRecordIsClearedWithOrderedTransitions)
{
    props *p = init_props(2);
    for (uint8_t flag : {p->deterministic, p->epsilon_transitions, p->pruned, p->accessible, p->coaccessible, p->tree,
                         p->acyclic, p->ambiguous, p->minimal, p->functional, p->ambiguous_transducer})
        EXPECT_EQ(flag, PROP_UNKNOWN);
    EXPECT_EQ(p->trans_ordered, PROP_YES);
    EXPECT_EQ(p->trash_state, QV_NONE);
    EXPECT_EQ(p->default_band, QV_NONE);
    for (uint32_t b = 0; b < 2; b++) {
        EXPECT_EQ(p->subsequential[b], PROP_UNKNOWN);
        EXPECT_EQ(p->epsilon[b], QV_NONE);
        EXPECT_EQ(p->defaults[b], QV_NONE);
        EXPECT_EQ(p->p_subsequentiality[b], 0u);
    }
    free_props(p);
}

struct DateCase {
    int32_t date;
    bool anchors;
};

TEST(Props, StreamFormFollowsTheCompatibilityDate)
{
    // Date 0 gives the form with anchors, and 20040909 is the first date that has the anchor
    // block; one day earlier it is left out.
    const DateCase cases[] = {{0, true}, {20040909, true}, {20201231, true}, {20040908, false}, {19990101, false}};
    props *p = sample(3);
    for (const DateCase &c : cases) {
        SCOPED_TRACE(c.date);
        DateGuard date(c.date);
        const std::string bytes = written(p);
        // Two 32-bit words come first; the next one is the marker when anchors follow, otherwise
        // the band count, here 3.
        const std::string after_header = bytes.substr(8, 4);
        EXPECT_EQ(after_header == le32(PROPS_ANCHOR_MARKER), c.anchors);
        // For three bands: header 8, the optional marker with three anchor values 16, band count
        // 4, ten words, five words, three single bytes for subsequential, three arrays of three
        // words, and the default band. That is 131 bytes with anchors and 115 without.
        EXPECT_EQ(bytes.size(), 8 + (c.anchors ? 16u : 0u) + 4 + 4 * 10 + 4 * 5 + 3 + 4 * 9 + 4);
        props *back = qv_test::read_from_bytes(bytes, read_props);
        ASSERT_NE(back, nullptr);
        if (!c.anchors) {
            EXPECT_EQ(back->start_anchor, 0);
            EXPECT_EQ(back->end_anchor, 0);
            EXPECT_EQ(back->anchor_letters, 0);
            back->start_anchor = p->start_anchor;   // everything else must have come back
            back->end_anchor = p->end_anchor;
        }
        expect_same(p, back, c.anchors);
        free_props(back);
    }
    free_props(p);
}

TEST(Props, StreamFormHasTheseExactBytes)
{
    DateGuard date(0);
    props *p = init_props(1);
    p->epsilon[0] = 5;
    p->start_anchor = 1;
    // After the two header words come the marker, the anchor values with start_anchor as 1, and
    // the band count 1. An unknown flag is written as 3, ordered transitions as 1, and QV_NONE as
    // 100000000.
    std::string want = le32(106) + le32(89) + le32(10001) + le32(1) + le32(0) + le32(0) + le32(1);
    for (int32_t flag : {3, 3, 3, 3, 3, 3, 3, 3, 1, 3})
        want += le32(flag);
    want += le32(0) + le32(3) + le32(3) + le32(100000000) + le32(0);
    want += std::string(1, '\3') + le32(0) + le32(5) + le32(100000000) + le32(100000000);
    EXPECT_EQ(written(p), want);
    free_props(p);
}

TEST(Props, DamagedStreamsAreRefusedWithOneError)
{
    DateGuard date(0);
    props *p = sample(2);
    const std::string bytes = written(p);
    free_props(p);
    qv_test::ErrorRecorder errors;
    // Every prefix is tried, from no bytes up to one byte short, and the recorder is cleared each
    // time so that the count of one is per cut.
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        SCOPED_TRACE(cut);
        qv_test::ErrorRecorder::raised().clear();
        EXPECT_EQ(qv_test::read_from_bytes(bytes.substr(0, cut), read_props), nullptr);
        EXPECT_EQ(errors.count(), 1u);
        EXPECT_TRUE(errors.last().find("runcated") != std::string::npos) << errors.last();
    }
    // A band count no stream of this size can hold is refused before any array is made.
    std::string huge = bytes;
    // With the anchor block in place the band count sits at byte 24, after 8 header bytes and 16
    // anchor bytes. Read without a sign, -2 is 4294967294 bands.
    huge.replace(24, 4, le32(-2));
    qv_test::ErrorRecorder::raised().clear();
    {
        qv_test::FailNthAllocation counting(0);
        // A refusal alone would not be enough, because a reader could first ask for a huge array
        // and fail on that; the sizes requested are therefore checked too.
        EXPECT_EQ(qv_test::read_from_bytes(huge, read_props), nullptr);
        for (uint64_t size : qv_test::requested_sizes())
            EXPECT_LT(size, 4096u);
    }
    EXPECT_TRUE(errors.any_starts_with("Truncated property record")) << errors.last();
    // The same through a pipe, which cannot tell its size.
    FILE *pipe = qv_test::pipe_of(bytes.substr(0, bytes.size() - 3));
    ASSERT_NE(pipe, nullptr);
    EXPECT_EQ(read_props(pipe), nullptr);
    p_fclose(pipe);
}

TEST(Props, CopiesMoveTheBandsAsTold)
{
    props *from = sample(3);
    from->default_band = 2;
    props *to = init_props(2);
    cp_props(to, from);
    EXPECT_EQ(to->dim, 2u);
    EXPECT_EQ(to->default_band, 2u);
    EXPECT_EQ(to->epsilon[1], 201u);
    EXPECT_EQ(to->trash_state, 42u);
    EXPECT_EQ(to->output_space, 1);

    props *band = init_props(1);
    from->default_band = 1;
    // Band 1 of the source becomes band 0 of the target. Since band 1 is also the source's default
    // band, the target's default_band must follow it to 0.
    cp_props_band(band, 0, from, 1);
    EXPECT_EQ(band->default_band, 0u);
    EXPECT_EQ(band->p_subsequentiality[0], 101u);
    EXPECT_EQ(band->defaults[0], 301u);
    EXPECT_EQ(band->deterministic, PROP_UNKNOWN);   // not a band property

    props *graph = init_props(1);
    // Takes over what describes the graph, such as determinism, and leaves the rest out:
    // functional, default_band and epsilon keep the values of a fresh record.
    cp_props_graph(graph, from);
    EXPECT_EQ(graph->deterministic, PROP_YES);
    EXPECT_EQ(graph->functional, PROP_UNKNOWN);
    EXPECT_EQ(graph->default_band, QV_NONE);
    EXPECT_EQ(graph->epsilon[0], QV_NONE);
    free_props(from);
    free_props(to);
    free_props(band);
    free_props(graph);
}

TEST(Props, ReportsHaveTheSystemTexts)
{
    props *p = init_props(1);
    p->epsilon[0] = 4;
    p->default_band = 0;
    const std::string head =
        "PROP_DIM:1\n!!!!!!!!!!!  DETERMINICITY UNKNOWN.\n!!!! AUTOMATON-EPSILON TRANSITIONS UNKNOWN\n"
        "!!!!!!!!!!!  ACCESIBITY UNKNOWN.\n!!!!!!!!!!!  COACCESIBITY UNKNOWN.\n"
        "!!!!!!!!!!! TREE or NOT TREE: UNKNOWN.\nGLOBAL P SUBSEQUENTIALITY: 0"
        "!!!!!!!!!!!  AMBIGUITY OF THE AUTOMATON UNKNOWN.\n!!!!!!!!!!!  MINIMALITY OF THE AUTOMATON UNKNOWN.\n"
        "TRANSITION ORDERED.\n!!!!!!!!!!!  CYCLICITY UNKNOWN.\nNOT FUNCTIONAL.\nUNAMBIGUOUS TRANSDUCER.\n"
        "NO trash state\nOUTPUT SPACE : FREE_MONOID.\nDefault character whose semantic is defined on band 0\n"
        "DOES NOT HAVE START ANCHOR.\nDOES NOT HAVE END ANCHOR.\n";
    const std::string band = "SUBSEQUENTIALITY UNKNOWN.\nP-SUBSEQUENTIALITY: P = 0\nEpsilon: 4\n"
                             "This band defines the semantic of the default character ?\nDefaults: EMPTY\n";
    // The two reports differ in one space after the band number, so the band header is added
    // separately for each.
    EXPECT_EQ(text_of(p), head + "----- BAND 0--------\n" + band);
    const std::string shown = qv_test::bytes_written_by([p](FILE *file) {
        display_props(file, p);
        return true;
    });
    EXPECT_EQ(shown, head + "----- BAND 0 --------\n" + band);

    // A tri-state field outside 0, 1, 3 tells nothing.
    p->deterministic = 7;
    EXPECT_EQ(text_of(p).find("DETERMIN"), std::string::npos);
    free_props(p);
}

TEST(Props, ImageHasTheRecordThenTheArrays)
{
    // The record takes 80 bytes, the three one-byte values 8 after rounding, and each of the three
    // arrays of 12 bytes takes 16: 80 + 8 + 48 = 136. The last array, defaults, thus starts at 136
    // - 16 = 120.
    props *p = sample(3);
    ASSERT_EQ(mem_props(p), 136u);
    std::vector<uint64_t> buffer(136 / 8);
    ASSERT_EQ(serialize_props(buffer.data(), p), 136u);
    // Mapped elsewhere: relocated from the other copy's address.
    std::vector<uint64_t> moved(buffer);
    const image_extent extent = qv_test::extent_between(buffer.data(), moved.data(), 136);
    props *back = offset_pointers_props(moved.data(), &extent);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(reinterpret_cast<const char *>(back->defaults), reinterpret_cast<const char *>(moved.data()) + 120);
    expect_same(p, back, true);
    // The arrays lie in the vector's memory, so this is the release for mapped images and not
    // free_props.
    rm_client_shmem_props(back);

    // The file form: positions from the stream's start, the same bytes otherwise.
    const std::string file = qv_test::bytes_written_by([p](FILE *out) {
        // Eight bytes are written first so that positions counted from the stream's start differ
        // from those counted from the image: the first array is at 88, not 80.
        return fputs("12345678", out) >= 0 && serialize_to_file_props(out, p) == 136;
    });
    ASSERT_EQ(file.size(), 144u);
    uint64_t first_array = 0;
    std::memcpy(&first_array, file.data() + 8 + 32, 8);
    EXPECT_EQ(first_array, 8u + 80u);
    free_props(p);
}

std::string props_file_image()
{
    props *p = sample(2);
    std::string image = qv_test::bytes_written_by([p](FILE *out) { return serialize_to_file_props(out, p) != 0; });
    free_props(p);
    return image;
}

TEST(Props, DamagedImagesAreRefusedOrSafe)
{
    const qv_test::damaged_image_kind kind = {
        "props",
        props_file_image,
        [](const void *image, const image_extent *extent) -> void * {
            return offset_pointers_props_with_plmr(image, extent, nullptr);
        },
        [](const void *object) {
            // Printing goes through every band, so an accepted image has its array pointers
            // followed.
            const auto *p = static_cast<const props *>(object);
            d_string *ds = init_d_string(10);
            sprint_props(ds, p);
            free_d_string(ds);
        },
        [](void *object) { rm_client_shmem_props(static_cast<props *>(object)); },
    };
    qv_test::check_damaged_images(kind);
}

// Images stored on disk are read in place: their bytes never change.
TEST(Props, ImageKeepsItsExactBytes)
{
    const qv_test::pinned_image pin = {
        "props", props_file_image,
        [] { return qv_test::buffer_image_of<props>([] { return sample(2); }, mem_props, serialize_props, free_props); },
        0xfe90cb440ac294aull};
    qv_test::check_pinned_image(pin);
}

TEST(Props, ReadersSurviveEveryFailedAllocation)
{
    props *p = sample(3);
    const std::string bytes = written(p);
    std::vector<uint64_t> image(mem_props(p) / 8);
    serialize_props(image.data(), p);
    free_props(p);
    qv_test::run_fault_loop([&] { return qv_test::read_from_bytes(bytes, read_props); }, free_props);
    // Both addresses are the same, so relocation shifts nothing and each round of the loop starts
    // from equal pointers.
    const image_extent extent = qv_test::extent_between(image.data(), image.data(), 8 * image.size());
    qv_test::run_fault_loop([&] { return offset_pointers_props(image.data(), &extent); }, rm_client_shmem_props);
}

TEST(Props, EveryLayoutWeWroteStillReads)
{
    struct Golden {
        const char *file;
        int32_t date;   // the compatibility date that writes this layout
    };
    const Golden goldens[] = {{"props_before_20040909.bin", 20040908}, {"props_with_anchors.bin", 0}};
    props *want = sample(2);
    for (const Golden &g : goldens) {
        SCOPED_TRACE(g.file);
        const std::string bytes =
            qv_test::bytes_of_file(qv_test::source_path(std::string("qvlib/qvfs/tests/testdata/") + g.file));
        ASSERT_FALSE(bytes.empty());
        props *back = qv_test::read_from_bytes(bytes, read_props);
        ASSERT_NE(back, nullptr);
        const bool anchors = g.date == 0;
        EXPECT_EQ(back->anchor_letters, anchors ? 1 : 0);
        // The old layout has no anchors, and expect_same would see the difference in the printed
        // text. In the layout with anchors, the byte comparison below still fails if the file held
        // other values.
        back->start_anchor = want->start_anchor;
        back->end_anchor = want->end_anchor;
        expect_same(want, back, false);
        // Written again under its date, the record gives the same bytes.
        DateGuard date(g.date);
        EXPECT_EQ(written(back), bytes);
        free_props(back);
    }
    free_props(want);
}

}  // namespace
