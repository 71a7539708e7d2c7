// The generic files and display over the first real representation, AT_L13.
#include <gtest/gtest.h>

#include <string>

#include "qvfs/at_l13.h"
#include "qvfs/at_l13_fso.h"
#include "qvfs/fso_display.h"
#include "qvfs/fso_file.h"
#include "qvfs/fso_image.h"
#include "qvfs/tests/at_l13_test_support.h"
#include "qvfs/tests/fso_toy_support.h"
#include "qvtest/qv_test_support.h"

namespace {

using qv_test::le32;

// Labels come from AT_L13's CHAR alphabet; a program without that kind gets an error
// from getAlph, recorded here, and the letters' numbers.
std::string shown(fso *f, int mode)
{
    qv_test::ErrorRecorder errors;
    return qv_test::bytes_written_by([f, mode](FILE *file) {
        display_fso(file, f, mode);
        return true;
    });
}

TEST(FsoAtL13, SavedAndBareFilesLoadAsTheSameAutomaton)
{
    at_l13_test::AtL13Ptr a = at_l13_test::small_dictionary();
    fso *f = at_l13_to_fsobject(a.get());
    qv_test::ScratchDir dir;
    const std::string saved = dir.at("dict.fso");
    ASSERT_EQ(save_fso(saved.c_str(), f), 1);
    EXPECT_EQ(qv_test::bytes_of_file(saved).substr(0, 20), le32(106) + le32(543) + le32(24) + le32(106) + le32(24));
    const std::string bare = dir.at("dict.l13");
    ASSERT_EQ(save_at_l13(bare.c_str(), a.get()), 1);
    for (const std::string &path : {saved, bare}) {
        SCOPED_TRACE(path);
        fso *back = load_fsobject(path.c_str());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->type, FSO_AT_L13);
        EXPECT_EQ(back->nb_states, f->nb_states);
        EXPECT_EQ(back->nb_transitions, f->nb_transitions);
        EXPECT_EQ(fso_toy::listing(back), fso_toy::listing(f));
        EXPECT_EQ(shown(back, 1), shown(f, 1));
        rm_fsobject(back);
    }
    free_fso_surface(&f);
    EXPECT_EQ(a->count, 0u);   // the wrapper's use given back
}

TEST(FsoAtL13, DisplayNamesTheRepresentation)
{
    at_l13_test::AtL13Ptr a = at_l13_test::dictionary({{"a", 5}});
    fso *f = at_l13_to_fsobject(a.get());
    const std::string text = shown(f, 0);
    EXPECT_EQ(text.rfind("FSOBJECT of dimension: 1\nUnderlying object: AT_L13\n--- PROPERTIES-----------.\n", 0), 0u);
    EXPECT_NE(text.find("\nNUMBER OF STATES  : 2.\nNUMBER OF TRANSITIONS : 1.\n"), std::string::npos);
    qv_test::ErrorRecorder errors;
    const std::string dot = qv_test::bytes_written_by([&](FILE *file) {
        graphviz_fso(file, f);
        return true;
    });
    EXPECT_NE(dot.find("// Inner object type: AT_L13\n"), std::string::npos);
    EXPECT_NE(dot.find("\tstate1_type [label=\"5\"];\n"), std::string::npos);
    free_fso_surface(&f);
}

TEST(FsoAtL13, EditableAutomataHaveNoImage)
{
    at_l13_test::AtL13Ptr a = at_l13_test::small_dictionary();
    fso *f = at_l13_to_fsobject(a.get());
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(qv_test::bytes_written_by([f](FILE *file) { return serialize_to_file_fsobject(file, f) == 0; }), "");
    EXPECT_EQ(errors.last(), "The fso representation 24 has no memory image\n");
    free_fso_surface(&f);
}

}  // namespace
