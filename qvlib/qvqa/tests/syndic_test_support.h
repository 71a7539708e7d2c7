// Synonym dictionaries for tests: a concept extractor that only tokenizes (words and
// digits), and a dictionary built over a word-list concept extractor from an entry file and
// a noise list written into a scratch folder, with one worker's engine and result. Header
// only: the test programs compile *_test.cpp files alone.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "qvqa/syndic/syndic.h"
#include "qvqa/syndic/syndic_build.h"
#include "qvqa/syndic/syndic_engine.h"
#include "qvqa/syndic/syndic_result.h"
#include "qvqa/syndic/syndic_tkzo.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/tests/concepts_word_list.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"

namespace syndic_test {

// One use held by the caller (rm_concepts with its owner); without_tokenizer gives the
// extractor a dictionary cannot be built over.
inline concepts *word_extractor(bool with_tokenizer = true)
{
    concepts *c = init_concepts();
    if (c == nullptr)
        return nullptr;
    c->ref_count = 1;
    c->tx = init_tx_data();
    if (c->tx == nullptr)
        return c;
    c->tx->ref_count = 1;
    if (with_tokenizer)
        set_tkzo_tx_data(c->tx, charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]")));
    return c;
}


// concepts: (type, text) pairs; entries: lines of the entry file; noise: one word a line.
struct dictionary {
    qv_test::ScratchDir dir;
    concepts *extractor = nullptr;
    syndic *dic = nullptr;

    dictionary(const std::vector<std::pair<std::string, std::string>> &concept_list,
               const std::vector<std::string> &entries, const std::vector<std::string> &noise)
    {
        register_qvtkzo_kinds();
        register_syndic_tokenizer_kind();
        std::vector<concepts_word_list::list_entry> list;
        for (const auto &[type, text] : concept_list)
            list.push_back({type, text});
        extractor = concepts_word_list::build_list_concepts(list);
        EXPECT_NE(extractor, nullptr);
        std::string entry_text, noise_text;
        for (const std::string &line : entries)
            entry_text += line + "\n";
        for (const std::string &word : noise)
            noise_text += word + "\n";
        const std::string entry_path = dir.write("entries.txt", entry_text);
        const std::string noise_path = dir.write("noise.txt", noise_text);
        if (extractor != nullptr)
            dic = build_syndic(extractor, entry_path.c_str(), noise_path.c_str());
        EXPECT_NE(dic, nullptr);
    }
    ~dictionary()
    {
        rm_syndic(dic, 0);
        rm_concepts(extractor, 0);
    }
    dictionary(const dictionary &) = delete;
    dictionary &operator=(const dictionary &) = delete;
};

// The display of a parse as text.
inline std::string shown(syndic_parse *p, const syndic *dic, syndic_engine *engine)
{
    char *buffer = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&buffer, &size);
    display_syndic_parse(out, p, dic, engine);
    fclose(out);
    std::string text(buffer, size);
    free(buffer);
    return text;
}

// One worker's engine and result.
struct worker {
    syndic_engine *engine = init_syndic_engine();
    syndic_result *result = init_syndic_result();
    worker() = default;
    ~worker()
    {
        rm_syndic_result(result, 0);
        rm_syndic_engine(engine, 0);
    }
    worker(const worker &) = delete;
    worker &operator=(const worker &) = delete;
    int parse(const char *question, const syndic *dic) { return parse_syndic(result, question, dic, engine); }
    std::string key(const syndic *dic) { return shown(&result->key_parse, dic, engine); }
    std::string can(const syndic *dic) { return shown(&result->can_parse, dic, engine); }
};

}  // namespace syndic_test
