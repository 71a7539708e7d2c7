/*
 * Routes a query through a passage index: a configuration file names the index, the query is
 * turned into a normalized boolean form, and the contexts this form selects are decoded one at a
 * time and matched against the passage pattern. Answers gather in the engine's QA result. The
 * engine owns the scratch objects and reuses them for each context, so it must not be shared by
 * concurrent queries. The loaded index belongs to the configuration record through a use count
 * that is handled apart from the record's own.
 */
#include "qvqa/passage_route.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "qvidx/index_qa/index_qa.h"
#include "qvqa/hquery.h"
#include "qvqa/hquery_match.h"
#include "qvqa/qa_lines.h"
#include "qvqa/htext.h"
#include "qvqa/qa_result.h"
#include "qvqa/qql.h"
#include "qvqa/tis_fs.h"
#include "qvqa/tis_state.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"

namespace {

constexpr char CONFIG_KEY[] = "tcx:";
constexpr uint32_t DECODE_ROOM = 1000;

// Drops the record's use of an index it loaded; the index goes when nobody else took it.
void release_index(index_qa *qa)
{
    if (qa == nullptr)
        return;
    if (--qa->use_count <= 0)
        rm_index_qa(qa);
}

// The use rule every record here follows: the last use frees, an owner's release drops one.
template <typename Record> bool last_use(Record *r, int32_t owner)
{
    // With a count of 2, a release by the matching owner lowers it to 1 and one by another owner
    // changes nothing; neither frees. At 1 or below the owner is not compared and the caller frees
    // the record.
    if (r->count > 1) {
        if (r->owner == owner)
            --r->count;
        return false;
    }
    return true;
}

}  // namespace

tcx_data *init_tcx_data()
{
    return new (std::nothrow) tcx_data{0, 0, nullptr};
}

void rm_tcx_data(tcx_data *d, int32_t owner)
{
    // Frees the record alone. The use of the index is not given back here, which is why the error
    // paths of the loader call release_index first.
    if (d != nullptr && last_use(d, owner))
        delete d;
}

tcx_data *load_config_tcx_data(const char *path)
{
    FILE *file = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", path != nullptr ? path : "(null)");
        return nullptr;
    }
    tcx_data *d = init_tcx_data();
    if (d == nullptr) {
        std::fclose(file);
        return nullptr;
    }
    std::string line;
    try {
        while (read_line_qa(file, line)) {
            // The array size includes the closing null, so the key length is 4 and "tcx:data/a"
            // loads "data/a". Other lines are skipped. When several lines name an index, the last
            // one that loads is kept.
            if (line.compare(0, sizeof CONFIG_KEY - 1, CONFIG_KEY) != 0)
                continue;
            index_qa *qa = load_index_qa(line.c_str() + sizeof CONFIG_KEY - 1, 1);
            if (qa != nullptr) {
                // The new use is counted before the old one is dropped, so the index would survive
                // even if both were the same object.
                ++qa->use_count;
                // The replaced index was loaded here alone: without this it would never go.
                release_index(d->index);
                d->index = qa;
            }
        }
    } catch (const std::bad_alloc &) {
        std::fclose(file);
        release_index(d->index);
        rm_tcx_data(d, 0);
        QV_RAISE(QV_ERR_MEMORY, "Out of memory.");
        return nullptr;
    }
    // A folder or a failing device opens but gives no lines: not an empty configuration.
    const bool unread = std::ferror(file) != 0;
    std::fclose(file);
    if (unread) {
        release_index(d->index);
        rm_tcx_data(d, 0);
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", path);
        return nullptr;
    }
    // A readable file without a usable key line still gives a record, with a null index;
    // process_qql_query_tcx_data answers 0 for it.
    return d;
}

tcx_engine *init_tcx_engine()
{
    auto *e = new (std::nothrow) tcx_engine{};
    if (e == nullptr)
        return nullptr;
    e->answers = init_qa_result();
    e->query = init_hquery();
    e->text = init_htext();
    e->match = init_hquery_match_engine();
    e->words = init_dl_tab(DECODE_ROOM);
    // The record starts zeroed and the parts are tested together, so one release call covers
    // whichever of them were made.
    if (e->answers == nullptr || e->query == nullptr || e->text == nullptr || e->match == nullptr ||
        e->words == nullptr) {
        rm_tcx_engine(e, 0);
        return nullptr;
    }
    return e;
}

void rm_tcx_engine(tcx_engine *e, int32_t owner)
{
    if (e == nullptr || !last_use(e, owner))
        return;
    rm_qa_result(e->answers);
    rm_hquery(e->query, 0);
    rm_htext(e->text, 0);
    rm_hquery_match_engine(e->match);
    free_dl_tab(e->words);
    delete e;
}

int process_qql_query_tcx_data(qql_query *query, int32_t, int32_t flag, tcx_data *data, tcx_engine *engine)
{
    QV_RAISE(QV_ERR_ERROR, "obsolete function");
    // The value 0 is kept for missing input. From here on 1 is returned even when the query cannot
    // be converted or matching fails; answers are found in engine->answers.
    if (query == nullptr || query->graph == nullptr || data == nullptr || data->index == nullptr ||
        engine == nullptr)
        return 0;
    clear_hquery(engine->query);
    query->graph->expanded = 0;
    expand_tis_fs(query->graph, engine, data->index);
    if (qql0_to_hquery(engine->query, query, data->index, data->index->tokenizer) != 1)
        return 1;
    if (engine->query->bool_form != 1) {
        QV_RAISE(QV_ERR_ERROR, "Don't know how to process this query");
        return 1;
    }
    match_normalized_boolean_tcx_data(engine->answers, engine->query, query, data->index, flag, engine);
    return 1;
}

int match_normalized_boolean_tcx_data(qa_result *result, hquery *passage, qql_query *query, const index_qa *index,
                                      int32_t, tcx_engine *engine)
{
    if (result == nullptr || passage == nullptr || passage->nbool == nullptr || index == nullptr ||
        engine == nullptr)
        return 0;
    // Answers of the previous query go before the first context is read; those of all contexts
    // then add up in the same result.
    clear_qa_result(result);
    tis_state_nrmbool *n = passage->nbool;
    bool ok = true;
    // The outer call moves to the next document the boolean form accepts, the inner one through
    // that document's contexts. Both leave the position in n, from which the passage is extracted.
    while (next_doc_tis_state_nrmbool(n, index) == 1)
        while (next_cont_tis_state_nrmbool(n, index) == 1) {
            if (extract_htext_tcx_data(engine->text, n->current_doc, n->current_cont, index, engine) != 0) {
                ok = false;   // a malformed context: its neighbours are still read
                continue;
            }
            if (apply_hquery_pattern_new2(result, engine->text, passage, index, query, engine->match) != 0)
                ok = false;
        }
    // A 0 means that at least one context failed, yet the answers merged from the others remain in
    // result.
    return ok ? 1 : 0;
}

int extract_htext_tcx_data(htext *t, int32_t document, int32_t context, const index_qa *index, tcx_engine *engine)
{
    if (t == nullptr)
        return -1;
    t->doc = document;
    t->context = context;
    // Filling with no terms empties the passage before the other checks, so a refused context does
    // not leave the previous passage's words under the new numbers.
    if (flat_text_to_htext(t, nullptr, 0, nullptr) != 1 || index == nullptr || engine == nullptr ||
        engine->words == nullptr || index->docs == nullptr || document < 0 || context < 0 ||
        static_cast<uint32_t>(document) >= index->docs->nb_docs)
        return -1;
    // doc_contexts holds the first context number of each document, with one more entry closing
    // the last. With {0, 3, 5}, context 1 of document 1 is number 4, while context 2 would be 5
    // and is refused. The sum is 64 bits wide so that it cannot wrap.
    const uint64_t global = static_cast<uint64_t>(index->doc_contexts[document]) + static_cast<uint32_t>(context);
    if (global >= index->doc_contexts[document + 1])
        return -1;
    uint32_t n = read_context_index_qa(index, static_cast<uint32_t>(global), engine->words);
    if (n == INDEX_QA_NO_WORD)
        return -1;
    if (n > TCX_MAX_PASSAGE)
        n = TCX_MAX_PASSAGE;
    const int32_t *raw = get_pointer_dl_tab(engine->words);
    std::vector<uint32_t> &terms = engine->terms;
    try {
        terms.resize(n);
    } catch (const std::bad_alloc &) {
        return -1;
    }
    for (uint32_t j = 0; j < n; ++j) {
        const uint32_t word = static_cast<uint32_t>(raw[j]);
        const uint32_t folded = word < index->nb_words ? index->word_map[word] : INDEX_QA_NO_WORD;
        // Map values below INDEX_QA_NO_WORD are ids and replace the word; higher ones are marks,
        // and such a word keeps its own id as the letter the pattern sees.
        terms[j] = folded < INDEX_QA_NO_WORD ? folded : word;
    }
    // No term table is passed, so each position comes out as content; the loop below overwrites
    // the flags from the word map and must therefore run after this call.
    if (flat_text_to_htext(t, terms.data(), n, nullptr) != 1)
        return -1;
    for (uint32_t j = 0; j < n; ++j) {
        const uint32_t word = static_cast<uint32_t>(raw[j]);
        const uint32_t folded = word < index->nb_words ? index->word_map[word] : INDEX_QA_NO_WORD;
        // Stopwords count as content although the map gives them no id of their own.
        t->content[j] = folded < INDEX_QA_NO_WORD || folded == INDEX_MAP_STOPWORD;
        t->skip[j] = folded >= INDEX_MAP_SKIP;
        t->skip_count[j] = t->skip[j] != 0 ? folded - INDEX_MAP_SKIP : 0;
        // A skip must land inside the passage. With n = 10, a marker at position 6 may skip 3 and
        // reach 9, but a skip of 4 would reach 10 and is set to 0; the position remains a marker.
        // As n is the length after the cut to TCX_MAX_PASSAGE, a long passage can lose a skip this
        // way.
        if (t->skip[j] != 0 && static_cast<uint64_t>(j) + t->skip_count[j] >= n) {
            QV_RAISE(QV_ERR_WARNING, "SKIP exceeds context boundaries\n");
            t->skip_count[j] = 0;
        }
    }
    return 0;
}
