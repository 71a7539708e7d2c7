// Complete Boolean queries of the legacy index from outside text: the first byte chooses
// whether a thesaurus is attached, the rest is the expression, parsed, widened and run
// over a small index built once. Seeds: the operators, field terms and pairs, the
// thesaurus examples, and malformed texts.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvcl/classifier.h"
#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/latin1_words.h"
#include "qvidx/file_collection/file_collection.h"
#include "qvidx/gf_collection/bigram_to_num.h"
#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_build_mem.h"
#include "qvidx/qv_index/qv_index_complete_bool.h"
#include "qvidx/qv_index/qv_index_query_result.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"

using qv_fuzz::text_of;
using qv_fuzz::TextFile;

namespace {

// Built once per process and kept: the targets only read it. Titles are type 0, the body
// document type 1.
qv_index *small_index()
{
    static qv_index *index = [] {
        const std::string pair = "__c" + std::to_string(static_cast<int32_t>(bigram_to_num("new york")));
        TextFile d0("alpha beta new york " + pair), d1("alpha gamma"), d2("beta delta");
        const char *paths[] = {d0.path(), d1.path(), d2.path(), nullptr};
        index_type *kind = init_index_type();
        collection_o *c = local_files_to_collection_o(paths, init_latin1_word_tokenizer_o(1));
        qv_fuzz::StdoutAway quiet;
        qv_index *built = kind && c ? mem_build_from_collection_o_qv_index(c, kind, 0) : nullptr;
        if (c != nullptr)
            c->slots.rmO(c, 0);
        if (built != nullptr && built->docs != nullptr) {
            set_doc_type_qv_index_docs(built->docs, 2, 1);
            d_strings *names = init_d_strings(4);
            d_strings_add_str(names, "title");
            d_strings_add_str(names, "body");
            set_field_mapping_qv_index_idocs(built, names);
            rm_d_strings(names, 0);
        }
        return built;
    }();
    return index;
}

classifier *small_thesaurus()
{
    static classifier *cl = [] {
        TextFile lines("opec,Alpha,GAMMA\na/\\c/b,one/\\ctwo,three/four,\noil/price,Crude(Oil)\n");
        qv_fuzz::StdoutAway quiet;
        return build_classifier_with_exact_strings(lines.path(), '/', ',', 0);
    }();
    return cl;
}

}  // namespace

QV_FUZZ_TARGET(qv_index_complete_bool)
{
    qv_fuzz::quiet_errors();
    qv_index *index = small_index();
    if (index == nullptr || size == 0)
        return 0;
    const unsigned mode = data[0];
    const std::string text = text_of(data + 1, size - 1);
    qv_index plain = *index;   // the shared index stays as built; only the copy gets a thesaurus
    plain.thesaurus = (mode & 1) ? small_thesaurus() : nullptr;
    query_result *result = init_query_result();
    if (result != nullptr) {
        complete_bool(result, text.c_str(), &plain, (mode & 2) ? 20240101 : 0, 99999999);
        if (result->syntax_error != 0 && result->count != 0)
            __builtin_trap();
        // Document groups stay inside the index.
        for (uint32_t i = 0; i < result->count; i++)
            if (static_cast<uint32_t>(get_at_dl_tab(result->docs, i)) >= get_nb_doc_qv_index(index))
                __builtin_trap();
    }
    rm_query_result(result, 0);
    return 0;
}

QV_FUZZ_SEEDS(qv_index_complete_bool)
{
    for (const char *t :
         {"\x00(and,_title:\"alpha\",(not,_title:\"beta\"))", "\x00(or,_title:\"alpha\",(not,_title:\"beta\"))",
          "\x00(min_2,_title:\"alpha\",_title:\"beta\",_title:\"gamma\")", "\x00(dist_5,\"a\",\"b\")",
          "\x02(MINOC_3,(ORDDIST_2,_body:\"delta\"),(parpos_1,\"x\"),(sent,\"y\"))", "\x00_title:\"new york\"",
          "\x01(and,_title:\"opec\",_t:\"a, b\",_title:\"oil price\")", "\x01(and,_title\"opec\")", "\x00(and",
          "\x00(not,\"a\",\"b\")", "\x00\"a???b\"", "\x01(and,\"x_y\",_f:\"opec",
          "\x01(min_2,_title:\"opec\",_title:\"beta\")"})
        sink.add(std::string(1, t[0]) + (t + 1));
}
