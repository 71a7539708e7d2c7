// A legacy index built in memory from files holding the given texts, one document each, cut
// by the Latin-1 word tokenizer under the C locale; released with the fixture.
#pragma once

#include <clocale>
#include <cstdint>
#include <string>
#include <vector>

#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/latin1_words.h"
#include "qvidx/file_collection/file_collection.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_build_mem.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

namespace qvidx_test {

struct mem_built_index {
    qv_test::ScratchDir dir;
    index_type *kind = init_index_type();
    qv_index *index = nullptr;
    // adapt, when given, changes the file collection's slots before the build.
    explicit mem_built_index(const std::vector<std::string> &texts, int verbosity = 0,
                             void (*adapt)(collection_o *) = nullptr)
    {
        setlocale(LC_ALL, "C");
        kind->count++;   // the fixture's own use
        std::vector<std::string> paths;
        for (size_t i = 0; i < texts.size(); i++)
            paths.push_back(dir.write("d" + std::to_string(i), texts[i]));
        std::vector<const char *> list;
        for (const std::string &p : paths)
            list.push_back(p.c_str());
        list.push_back(nullptr);
        tokenizer_o *tk = init_latin1_word_tokenizer_o(1);
        collection_o *c = local_files_to_collection_o(list.data(), tk);
        if (adapt != nullptr)
            adapt(c);
        index = mem_build_from_collection_o_qv_index(c, kind, verbosity);
        c->slots.rmO(c, 0);
    }
    ~mem_built_index()
    {
        rm_qv_index(index, 0);
        rm_index_type(kind, 0);
    }
    mem_built_index(const mem_built_index &) = delete;
    mem_built_index &operator=(const mem_built_index &) = delete;
    uint32_t word(const char *text) const { return inString_alph_o(index->alph, text, nullptr); }
};

}  // namespace qvidx_test
