// A small index with a concordance for the snippet tests: three virtual documents over five
// documents of fields 0 and 1, the word "beta" in its word table, P.ccd written under the
// given path and held open for reading (not mapped).
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/index/rux_concordance.h"
#include "qvix/index/rux_docs.h"
#include "qvmemd/mem.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

namespace ccd_fixture {

inline const char *const kIndexDocs[] = {"Alpha beta gamma\n", "beta in the title\n", "nothing here\n",
                                         "Beta only in field one\n", "last beta\n"};
inline const uint32_t kFieldOfDoc[] = {0, 1, 0, 1, 1};
inline const uint32_t kFirstDoc[] = {0, 2, 4};

template <class T, size_t N> T *heap_copy(const T (&values)[N])
{
    T *copy = static_cast<T *>(qv_alloc(sizeof values));
    memcpy(copy, values, sizeof values);
    return copy;
}

}  // namespace ccd_fixture

// Null when P.ccd could not be written.
inline rux *make_concordance_index(const std::string &ccd_path)
{
    using namespace ccd_fixture;
    rux *index = init_rux();
    index->alph = init_rux_alph();
    char beta[] = "beta";
    get_id_rux_alph(index->alph, beta, 1, 1, 1, nullptr);
    index->tokenizer = charset_tkize_to_tokenizer_o(create_utf8_charset_tkize());
    index->docs = init_rux_docs();
    index->docs->nb_docs = 5;
    index->docs->nb_vdocs = 3;
    index->docs->field_of_doc = heap_copy(kFieldOfDoc);
    index->docs->first_doc = heap_copy(kFirstDoc);
    rux_ccd_writer *writer = open_ccd_writer_rux_concordance(ccd_path.c_str());
    for (const char *text : kIndexDocs)
        if (writer != nullptr)
            add_text_ccd_writer_rux_concordance(writer, text);
    index->concordance = writer == nullptr ? nullptr : close_ccd_writer_rux_concordance(writer);
    if (index->concordance == nullptr) {
        rm_rux(index, 0);
        return nullptr;
    }
    index->has_concordance = 1;
    index->concordance->file = fopen(ccd_path.c_str(), "rb");
    return index;
}

// The concordance goes first: the index leaves it to whoever made it.
inline void rm_concordance_index(rux *index)
{
    rm_rux_concordance(index->concordance);
    index->concordance = nullptr;
    rm_rux(index, 0);
}
