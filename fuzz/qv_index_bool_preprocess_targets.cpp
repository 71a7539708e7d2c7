// Query text analysis of the legacy index from outside text: the first byte chooses the
// analysis (free text or Boolean, with or without term texts, the relevant-document
// choice, or the "AND"-separated Boolean groups), the rest is the query text, run over a
// small index built once. Seeds: quoted phrases, keywords, an unclosed quote, accents.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/latin1_words.h"
#include "qvidx/file_collection/file_collection.h"
#include "qvidx/gf_collection/bigram_to_num.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_bool_preprocess.h"
#include "qvidx/qv_index/qv_index_query_engine.h"
#include "qvidx/qv_index/qv_index_query_result.h"
#include "qvidx/qv_index/qv_index_bool_query.h"
#include "qvidx/qv_index/qv_index_build_mem.h"
#include "qvstd/d2_strings.h"
#include "qvstd/dl_tab.h"

using qv_fuzz::text_of;
using qv_fuzz::TextFile;

namespace {

// Built once per process and kept: the targets only read it.
qv_index *small_index()
{
    // The lambda runs on the first call only, and later calls get the same pointer. A failed build
    // is remembered as well, so the target then returns at once for every input.
    static qv_index *index = [] {
        // The pair term is spelled as "__c" and the signed decimal number of the bigram. Putting
        // it in the first document makes the pair a word of the index, so that a quoted 'new york'
        // has something to match.
        const std::string pair = "__c" + std::to_string(static_cast<int32_t>(bigram_to_num("new york")));
        // The temporary files are locals of the lambda, so they outlast the build that reads them.
        // The third document holds "and" and "or" as ordinary words, which lets operator words
        // also occur as index terms.
        TextFile d0("alpha beta new york times " + pair), d1("beta new york"), d2("york and or");
        const char *paths[] = {d0.path(), d1.path(), d2.path(), nullptr};
        index_type *kind = init_index_type();
        collection_o *c = local_files_to_collection_o(paths, init_latin1_word_tokenizer_o(1));
        qv_fuzz::StdoutAway quiet;
        qv_index *built = kind && c ? mem_build_from_collection_o_qv_index(c, kind, 0) : nullptr;
        if (c != nullptr)
            c->slots.rmO(c, 0);
        return built;
    }();
    return index;
}

}  // namespace

// The two low bits of the first byte choose the analysis: 3 is the relevant-document choice, 2 the
// Boolean groups, 0 and 1 the text analysis. Bits 4 and 8 are options whose meaning depends on
// that choice. For example 0x0d selects text analysis with both options, and 0x0e the whole ranked
// query.
QV_FUZZ_TARGET(qv_index_bool_preprocess)
{
    qv_fuzz::quiet_errors();
    qv_index *index = small_index();
    if (index == nullptr || size == 0)
        return 0;
    init_simple_tokenizer_boolquery();
    const unsigned mode = data[0];
    const std::string text = text_of(data + 1, size - 1);
    dl_tab *ids = init_dl_tab(4);
    dd_string *texts = init_dd_string(4);
    if (ids != nullptr && texts != nullptr) {
        if ((mode & 3) == 3) {
            // The relevant-document choice may return at most 15 terms.
            if (text_analysis_reldoc_qv_index(texts, ids, text.c_str(), index->alph, index, 1) > 15)
                __builtin_trap();
        } else if ((mode & 3) == 2) {
            internal_bool_query *q = init_internal_bool_query();
            if (q != nullptr && (mode & 4) == 0) {
                preprocess_bool_query_qv_index(q, text.c_str(), index, nullptr, nullptr);
            } else if (q != nullptr) {
                // The whole ranked query, its ranking terms analysed from the same text.
                query_result *result = init_query_result();
                // The same result, context and engine serve both ranked calls below, so the second
                // one starts from whatever state the first left behind.
                query_context *context = init_query_context();
                query_engine *engine = init_query_engine();
                if (result && context && engine && set_text_internal_bool_query(q, text.c_str()) == 1) {
                    const uint32_t n = bool_rank_query_qv_index(result, text.c_str(), index, context, engine);
                    // Neither call may report more documents than the index holds. The first call
                    // takes the raw text, the second the query object that
                    // set_text_internal_bool_query filled from it.
                    if (n > get_nb_doc_qv_index(index) ||
                        internal_bool_query_qv_index(result, q, index, context, engine, mode & 8) >
                            get_nb_doc_qv_index(index))
                        __builtin_trap();
                }
                rm_query_engine(engine, 0, 0);
                rm_query_context(context, 0);
                rm_query_result(result, 0);
            }
            rm_internal_bool_query(q);
        } else {
            query_engine *engine = init_query_engine();
            // Without bit 4 the analysis gets a null parsed query, so both ways of calling it are
            // covered.
            fsearch_parsed_query *parsed = (mode & 4) ? init_fsearch_parsed_query() : nullptr;
            uint32_t required = 0, excluded = 0;
            const uint32_t n = text_analysis_qv_index(texts, ids, text.c_str(), index->alph, index, mode & 8,
                                                      mode & 1, &required, &excluded, parsed, engine);
            // max_term is itself a valid number, hence the strict comparison. The unsigned cast
            // turns a negative id into a huge one, so it traps as well.
            for (uint32_t i = 0; i < n; i++)
                if (static_cast<uint32_t>(get_at_dl_tab(ids, i)) > index->max_term)
                    __builtin_trap();
            rm_fsearch_parsed_query(parsed);
            rm_query_engine(engine, 0, 0);
        }
    }
    rm_dd_string(texts, 0);
    free_dl_tab(ids);
    return 0;
}

QV_FUZZ_SEEDS(qv_index_bool_preprocess)
{
    // Each text starts with its mode byte, which is copied separately because it may be zero and
    // would end a C string. Some literals are split after the escape, since the "a" of "alpha"
    // would otherwise be read as another hex digit.
    for (const char *t : {"\x0d'new york' times", "\x05'new york", "\x00NOT alpha beta", "\x00" "alpha and zzz",
                          "\x02york alpha AND beta AND AND times", "\x0eyork alpha AND beta", "\x03" "alpha beta beta york",
                          "\x0d corvaand 'york times' corvanot alpha", "\x01\xE9t\xE9 alpha OR or"})
        sink.add(std::string(1, t[0]) + (t + 1));
}
