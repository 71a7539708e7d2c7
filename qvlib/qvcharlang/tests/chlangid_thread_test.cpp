// Models loaded, mapped and released from several threads at once: the process-wide script
// tables are there for every live model and go with the last one.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvcharlang/chlangid/chlangid.h"
#include "qvcharlang/chlangid/chlangid_serialized.h"
#include "qvcharlang/chlangid/unicode_script.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvltk/language_id/language_id.h"
#include "qvltk/tests/language_id_words.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/html_text.h"
#include "qvtest/qv_test_support.h"

namespace {

// Only the identifier and the two character tables are set; the rest stays as init_chlangid left
// it, which is enough to save, map and load the model.
chlangid *small_model()
{
    chlangid *model = init_chlangid();
    model->eulid = lid_words::build_identifier({{2, {"the", "and"}}, {3, {"le", "et"}}});
    model->eu_char = create_eu_char();
    model->control_char = create_control_char();
    return model;
}

TEST(ChlangidThreads, ModelsComeAndGoWhileOthersHoldTheScriptTables)
{
    ASSERT_EQ(register_qvltk_kinds(), 1);
    qv_test::ScratchDir dir;
    const std::string file = dir.at("m.model"), image = dir.at("m.img");
    chlangid *model = small_model();
    ASSERT_NE(model, nullptr);
    // Read while the model is still alive, since the script tables go with the last one; each
    // thread compares its own lookup with this value.
    const int32_t cyrillic = character_type_langid(0x0436);
    ASSERT_EQ(save_chlangid(model, file.c_str(), 0), 1);
    ASSERT_EQ(create_mmapfile_chlangid(model, image.c_str(), nullptr), 1);
    rm_chlangid(model, 0);
    // Taken after the model is released, so an equal count at the end shows that every load and
    // mapping gave its reference back.
    const uint32_t before = references_character_type_langid();

    std::vector<std::thread> threads;
    // One int per thread, sized beforehand, so the threads write separate elements without a lock.
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; i++) {
                // Threads 0 and 2 load the file while 1 and 3 map the image, and each model must
                // go back through the release call of its own kind.
                chlangid *m = t % 2 == 0 ? load_chlangid(file.c_str()) : get_mmap_chlangid(image.c_str());
                if (m == nullptr || !built_character_type_langid() || character_type_langid(0x0436) != cyrillic)
                    wrong[t]++;
                if (t % 2 == 0)
                    rm_chlangid(m, 0);
                else
                    free_mmap_chlangid(m);
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    // Read only after the joins, when no thread can still be writing.
    for (int t = 0; t < 4; t++)
        EXPECT_EQ(wrong[t], 0) << "thread " << t;
    EXPECT_EQ(references_character_type_langid(), before);
}

}  // namespace
