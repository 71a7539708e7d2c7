// The generic files, images and display over the real representations: AT_L13 and the
// AT_DIR_13 compiled from it.
#include <gtest/gtest.h>

#include <string>

#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso_display.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/core/fso_image.h"
#include "qvfs/tests/at_l13_test_support.h"
#include "qvfs/tests/fso_toy_support.h"
#include "qvtest/qv_test_support.h"

namespace {

using qv_test::le32;

// Runs the display into a captured stream and returns the text, so two automata can be compared by
// what they print. The lambda returns true whatever happens, as the display's own result is not
// looked at.
std::string shown(fso *f, int mode)
{
    return qv_test::bytes_written_by([f, mode](FILE *file) {
        display_fso(file, f, mode);
        return true;
    });
}

TEST(FsoAtL13, SavedAndBareFilesLoadAsTheSameAutomaton)
{
    at_l13_test::AtL13Ptr a = at_l13_test::small_dictionary();
    // The wrapper takes its own use of the automaton that the smart pointer holds, so two holders
    // share one object until the surface is freed.
    fso *f = at_l13_to_fsobject(a.get());
    qv_test::ScratchDir dir;
    const std::string saved = dir.at("dict.fso");
    ASSERT_EQ(save_fso(saved.c_str(), f), 1);
    // Five little-endian 32-bit words make up these 20 bytes. The 24 is the representation number,
    // the same one that the refusal message in EditableAutomataHaveNoImage prints.
    EXPECT_EQ(qv_test::bytes_of_file(saved).substr(0, 20), le32(106) + le32(543) + le32(24) + le32(106) + le32(24));
    const std::string bare = dir.at("dict.l13");
    ASSERT_EQ(save_at_l13(bare.c_str(), a.get()), 1);
    // One loader has to accept both forms, and each result is held against the wrapper still in
    // memory.
    for (const std::string &path : {saved, bare}) {
        SCOPED_TRACE(path);
        fso *back = load_fsobject(path.c_str());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->type, FSO_AT_L13);
        EXPECT_EQ(back->nb_states, f->nb_states);
        EXPECT_EQ(back->nb_transitions, f->nb_transitions);
        EXPECT_EQ(fso_toy::listing(back), fso_toy::listing(f));
        EXPECT_EQ(shown(back, 1), shown(f, 1));
        // A loaded automaton has no other holder here, so it goes whole, while f loses only its
        // surface because a still holds what lies under it.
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
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test: a header found further on would give npos, not 0.
    EXPECT_EQ(text.rfind("FSOBJECT of dimension: 1\nUnderlying object: AT_L13\n--- PROPERTIES-----------.\n", 0), 0u);
    // Labels are the letters of AT_L13's byte alphabet.
    EXPECT_NE(text.find("\nNUMBER OF STATES  : 2.\nNUMBER OF TRANSITIONS : 1.\n"
                        "DYNAMIC OBJECT: The object is created while being displayed.\n[0,0]:- a -> 1,\n[1,5]:\n"),
              std::string::npos);
    const std::string dot = qv_test::bytes_written_by([&](FILE *file) {
        graphviz_fso(file, f);
        return true;
    });
    EXPECT_NE(dot.find("// Inner object type: AT_L13\n"), std::string::npos);
    EXPECT_NE(dot.find("\tstate1_type [label=\"5\"];\n"), std::string::npos);
    // Unescaped, the label reads "\"a\"": the letter stands in quotes that are themselves escaped
    // for the dot file.
    EXPECT_NE(dot.find("\tstate0 -> state1 [label=\"\\\"a\\\"\"];\n"), std::string::npos);
    free_fso_surface(&f);
}

TEST(FsoAtL13, EditableAutomataHaveNoImage)
{
    at_l13_test::AtL13Ptr a = at_l13_test::small_dictionary();
    fso *f = at_l13_to_fsobject(a.get());
    qv_test::ErrorRecorder errors;
    // Here the expected outcome is a return of 0, so the lambda yields true on refusal. The empty
    // string shows that nothing was written before the refusal.
    EXPECT_EQ(qv_test::bytes_written_by([f](FILE *file) { return serialize_to_file_fsobject(file, f) == 0; }), "");
    EXPECT_EQ(errors.last(), "The fso representation 24 has no memory image\n");
    free_fso_surface(&f);
}

// The dictionary compiled into AT_DIR_13; the caller releases it with rm_fsobject.
fso *compiled_dictionary()
{
    // The words overlap on purpose of coverage: "a" is final and also leads on to "ab", while
    // "bcd" passes through "bc", which is not a word.
    at_l13_test::AtL13Ptr a = at_l13_test::dictionary({{"a", 5}, {"ab", 7}, {"b", 6}, {"bcd", 9}});
    fso *l13 = at_l13_to_fsobject(a.get());
    fso *dir = at_l13_fso_to_at_dir_13_fso(l13);
    // The surface goes before the smart pointer releases the source at return, so the compiled
    // automaton must not depend on either.
    free_fso_surface(&l13);
    return dir;
}

std::string dir_file_image()
{
    fso *f = compiled_dictionary();
    std::string image = qv_test::bytes_written_by([f](FILE *file) { return serialize_to_file_fsobject(file, f) != 0; });
    rm_fsobject(f);
    return image;
}

TEST(FsoAtDir13, ImageFileMapsBackToTheSameAutomaton)
{
    fso *f = compiled_dictionary();
    ASSERT_NE(f, nullptr);
    qv_test::ScratchDir dir;
    // The image comes from a second compilation of the same dictionary, so the comparisons with f
    // below also need compilation to give the same result each time.
    const std::string path = dir.write("dict.img", dir_file_image());
    fso *mapped = get_mmap_fsobject(path.c_str());
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(mapped->type, FSO_AT_DIR_13);
    EXPECT_EQ(mapped->owner, -1);
    EXPECT_EQ(mapped->nb_states, f->nb_states);
    EXPECT_EQ(nb_transitions_fsobject(mapped), nb_transitions_fsobject(f));
    EXPECT_EQ(shown(mapped, 1), shown(f, 1));
    rm_fsobject(mapped);

    // And through the stream form, read back by its tag.
    ASSERT_EQ(save_fso(dir.at("dict.fso").c_str(), f), 1);
    fso *loaded = load_fsobject(dir.at("dict.fso").c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(shown(loaded, 1), shown(f, 1));
    rm_fsobject(loaded);
    rm_fsobject(f);
}

TEST(FsoAtDir13, DamagedImagesAreRefusedOrSafe)
{
    const qv_test::damaged_image_kind kind = {
        "at_dir_13 fso",
        dir_file_image,
        [](const void *image, const image_extent *extent) -> void * {
            // Opens the image over the caller's bytes, with the extent passed along to bound them.
            return offset_pointersFSO_at_dir_13_with_plmr(image, extent, nullptr);
        },
        [](const void *object) {
            // The callback receives a const object but the fso calls take a mutable pointer, hence
            // the cast. Both results are dropped: the point is to walk the states and transitions
            // of an image that was accepted.
            fso *f = static_cast<fso *>(const_cast<void *>(object));
            nb_transitions_fsobject(f);
            shown(f, 1);
        },
        [](void *object) { rm_fsobject(static_cast<fso *>(object)); },
    };
    qv_test::check_damaged_images(kind);
}

}  // namespace
