// One mapped pattern-tagger image shared read-only by several threads, each tagging with its
// own engine and result, in both forms.
#include <gtest/gtest.h>

#include <string>

#include "qvstd/d_string.h"
#include "qvtag/htagger/htagger_image.h"
#include "qvtag/htagger/htagger_result.h"
#include "qvtag/htagger/htagger_tag.h"
#include "qvtag/tests/htagger_test_support.h"
#include "qvtest/qv_thread_test_support.h"

using namespace htagger_test;

namespace {

// Each call makes its own engine, result and root string and frees them before returning, so calls
// that run at once have only the const tagger in common. The text returned has one line per input,
// each word written as " tag/root", with "-" where the tag name is null.
std::string tags_of(const htagger *t)
{
    htagger_engine *engine = init_htagger_engine();
    htagger_result *result = init_htagger_result(t);
    d_string *root = init_d_string(40);
    std::string s;
    for (const char *text : {"The dogs bark", "the big dog barks. a cat", "the walk new york walk 3.5"}) {
        tag_string_htagger(result, text, nullptr, t, engine, nullptr, nullptr);
        for (uint32_t i = 0; i < nb_words_htagger_result(result); i++) {
            get_root_htagger_result(root, result, i);
            const char *tag = get_tagname_htagger_result(result, i);
            s += std::string(" ") + (tag != nullptr ? tag : "-") + "/" + get_buff_d_string(root);
        }
        s += "\n";
    }
    free_d_string(root);
    rm_htagger_result(result, 0);
    rm_htagger_engine(engine, 0);
    return s;
}

class HtaggerImageInThreads : public HtaggerTest {};

TEST_F(HtaggerImageInThreads, ThreadsShareOneMappedTaggerOfEitherForm)
{
    hntagger *inner = imageable_tagger();
    inner->count++;   // the fixture keeps a use of its own
    htagger *wrapped = hntagger_to_htagger(inner);
    htagger *own = own_tagger();
    ASSERT_NE(wrapped, nullptr);
    ASSERT_NE(own, nullptr);
    // The automaton tokenizer of the resources has no image.
    ASSERT_EQ(set_tkzo_htagger(own, hntagger_store_test::make_word_tokenizer()), 1);
    for (htagger *t : {wrapped, own}) {
        // Both forms write to this one path, so the mapping of the first must be given back before
        // the second pass writes the file again.
        const std::string path = dir_.at("shared.img");
        ASSERT_EQ(create_mmapfile_htagger(t, path.c_str(), nullptr), 1);
        htagger *mapped = get_mmap_htagger(path.c_str());
        ASSERT_NE(mapped, nullptr);
        const htagger *shared = mapped;
        // The mapped image is first compared with its source on a single thread. A difference that
        // comes from the image itself then shows here and is not taken for an effect of the
        // threads.
        EXPECT_EQ(tags_of(shared), tags_of(t));
        qv_test::expect_same_answer_in_threads([&] { return tags_of(shared); });
        free_mmap_htagger(mapped);
    }
    rm_htagger(wrapped, 0);
    rm_htagger(own, 0);
}

}   // namespace
