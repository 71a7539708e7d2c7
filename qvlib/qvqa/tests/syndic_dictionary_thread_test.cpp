// Worker threads unpack, spell and show the entries of one shared, loaded dictionary at once.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "qvfs/repr/mul_dir_4.h"
#include "qvqa/syndic/syndic.h"
#include "qvqa/syndic/syndic_build.h"
#include "qvqa/syndic/syndic_file.h"
#include "qvqa/syndic/syndic_tkzo.h"
#include "qvqa/tests/syndic_test_support.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

namespace {

// Saves a built two-entry dictionary, loads it back and lets four threads unpack its entries, look
// words up, walk its automaton and display it at the same time. Each worker writes to its own slot
// of vectors sized before the threads start, so no slot moves and the dictionary data is what they
// share. The slots and the word count are checked after the joins; a count above the one taken
// before the start would mean that a lookup had added a word.
TEST(SyndicDictionaryThreads, SharedDictionaryIsOnlyRead)
{
    ASSERT_EQ(register_qvtkzo_kinds(), 1);
    ASSERT_EQ(register_syndic_tokenizer_kind(), 1);
    qv_test::ScratchDir dir;
    const std::string entries = dir.write("e.txt", "who1 is2 president3 of4 COUNTRY5;COUNTRY5 president3;W;t;[T:AFF]\n"
                                                   "where is city2;the city2;W;t;LOC\n");
    concepts *extractor = syndic_test::word_extractor();
    syndic *built = build_syndic(extractor, entries.c_str(), nullptr);
    ASSERT_NE(built, nullptr);
    // Workers share a dictionary loaded from its file, as a router does.
    const std::string path = dir.at("d.syndic");
    ASSERT_EQ(save_syndic(path.c_str(), built), 1);
    // Released before the load, so that what the workers read comes from the file.
    rm_syndic(built, built->owner);
    syndic *dic = load_syndic(path.c_str());
    ASSERT_NE(dic, nullptr);
    const uint32_t size = nbStrings_alph_o(dic->words);

    std::vector<std::string> keys(4);
    std::vector<int32_t> absent(4, 0), types(4, 0), weights(4, 0);
    // Fetched once on the main thread; the workers just walk the pointer.
    const mul_dir_4 *automaton = compact_automaton_syndic(dic);
    ASSERT_NE(automaton, nullptr);
    std::vector<std::thread> workers;
    for (size_t w = 0; w < keys.size(); w++)
        workers.emplace_back([&, w] {
            syndic_entry e;
            std::vector<int32_t> letters;
            for (int round = 0; round < 20; round++) {
                // Without this the keys of all twenty rounds would pile up in the slot.
                keys[w].clear();
                for (int32_t i = 0; i < dic->nb_entries; i++)
                    if (unpack_syndic_entry(&e, i, dic, nullptr)) {
                        expand_string_syndic_entry(&e, dic, nullptr);
                        keys[w] += e.key + "|";
                    }
                tok_syn_entry(&letters, nullptr, "where is the capital", dic->tokenizer, dic->words);
                // Index 3 is the fourth word, "capital".
                absent[w] = letters[3];
                // The key "where is city" leads to entry 1's final state.
                tok_syn_entry(&letters, nullptr, "where is city", dic->tokenizer, dic->words);
                // The letters end with a closing one that is no word, so three words give four
                // letters and the walk takes three.
                std::vector<uint32_t> key(letters.begin(), letters.end() - 1);
                const uint32_t base = walk_mul_dir_4(automaton, 0, key.data(), static_cast<uint32_t>(key.size()));
                // A failed walk gives -1, which cannot pass for the 2 expected of entry 1.
                types[w] = base == QV_NONE ? -1 : static_cast<int32_t>(state_type_mul_dir_4(automaton, base));
                weights[w] = get_concept_weight_syndic("LOC", dic);
                FILE *out = std::tmpfile();
                display_syndic(out, dic);
                std::fclose(out);
            }
        });
    for (std::thread &t : workers)
        t.join();
    EXPECT_EQ(nbStrings_alph_o(dic->words), size);
    for (size_t w = 0; w < keys.size(); w++) {
        // The position digits of the entry file are gone from the unpacked keys: "who1 is2" comes
        // back as "who is".
        EXPECT_EQ(keys[w], "who is president of COUNTRY|where is city|");
        EXPECT_EQ(absent[w], SYNDIC_ABSENT);   // "capital" is no dictionary word
        EXPECT_EQ(types[w], 2);
        EXPECT_EQ(weights[w], 400);
    }
    rm_syndic(dic, dic->owner);
    rm_concepts(extractor, extractor->owner);
}

}  // namespace
