// index_qa_build_struct: making, seeding and freeing the working record of a QA build. The
// tables start at a few thousand entries and grow on set_at; the alphabet's hash table is
// rehashed as its keys outgrow it, so no capacity is sized for a corpus up front.
#include "qvidx/index_qa/index_qa_build_struct.h"

#include <cstdint>

#include "qvidx/index_qa/index_qa.h"
#include "qvidx/index_qa/index_qa_alph.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"

namespace {
// Construction has two stages: one allocates the record with an empty alphabet, the other fills
// that alphabet from an initialisation file or a built-in list. A failure in either stage passes
// the partly built record to the release function, so callers get a complete record or null.
// Adding a word goes through the alphabet object, but counting keys and rehashing reach the hash
// table beneath it, so both views must keep referring to the same table.
constexpr uint32_t initial_alph_buckets = 4096;

// The table under the build's alphabet (a hash_string kind by construction).
hash_string *table_of(const index_qa_build_struct *build)
{
    return static_cast<hash_string *>(build->alph->object);
}

// Takes ownership of build: on failure the record is released here, so the caller must not free it
// again.
index_qa_build_struct *seeded(index_qa_build_struct *build, const char *alph_init_path, bool ves)
{
    // Null arrives here when the allocation stage failed; it is passed on so the public
    // initialisers can nest the two calls without a check.
    if (build == nullptr)
        return nullptr;
    bool ok;
    // A given path wins over ves, which only selects between the two built-in lists. The file
    // reader reports success as 1 and the list functions as a non-null pointer, hence the two
    // tests.
    if (alph_init_path != nullptr)
        ok = init_index_qa_alph(alph_init_path, build) == 1;
    else
        ok = (ves ? init_alph_o_for_index_qa_ves(build) : init_alph_o_for_index_qa(build)) != nullptr;
    if (!ok) {
        rm_index_qa_build_struct(build);
        return nullptr;
    }
    return build;
}
}  // namespace

index_qa_build_struct *init_empty_index_qa_build_struct()
{
    // The record must start zeroed: the release function reads every owned pointer even after a
    // partial construction, and the counters and positions are never set here.
    auto *build = static_cast<index_qa_build_struct *>(qv_alloc0(sizeof(index_qa_build_struct)));
    if (build == nullptr)
        return nullptr;
    build->word_table_size = INDEX_QA_INITIAL_WORDS;
    build->compound_table_size = INDEX_QA_COMPOUND_TABLE_SIZE;
    build->doc_word_list_size = INDEX_QA_DOC_WORD_LIST_SIZE;
    build->doc_table_size = INDEX_QA_INITIAL_DOCS;
    build->context_table_size = INDEX_QA_INITIAL_CONTEXTS;
    build->buffer_size = INDEX_QA_INITIAL_BUFFER_SIZE;

    const uint32_t words = static_cast<uint32_t>(build->word_table_size);
    const uint32_t docs = static_cast<uint32_t>(build->doc_table_size);
    bool ok = true;
    // Pointers to the fields are looped over so each new table lands in the record at once. After
    // the first failure ok short-circuits every later allocation, leaving those fields null.
    for (dl_tab **table : {&build->word_map, &build->doc_freq, &build->last_doc, &build->tocc_offsets,
                           &build->doc_nb_contexts, &build->last_context, &build->context_bytes,
                           &build->occurrences})
        ok = ok && (*table = init_dl_tab(words)) != nullptr;
    for (dl_tab **table : {&build->idoc_offsets, &build->info_offsets, &build->doc_values, &build->doc_contexts})
        ok = ok && (*table = init_dl_tab(docs)) != nullptr;
    ok = ok && (build->compounds = init_dl_tab(static_cast<uint32_t>(build->compound_table_size))) != nullptr;
    ok = ok && (build->doc_words = init_dl_tab(static_cast<uint32_t>(build->doc_word_list_size))) != nullptr;
    ok = ok && (build->context_offsets = init_dl_tab(static_cast<uint32_t>(build->context_table_size))) != nullptr;
    ok = ok && (build->idocs = init_d_string(docs)) != nullptr;
    ok = ok && (build->info = init_d_string(docs)) != nullptr;
    ok = ok && (build->buffer = static_cast<unsigned char *>(qv_alloc(build->buffer_size))) != nullptr;
    if (ok) {
        hash_string *table = init_hash_string(initial_alph_buckets, 0);
        if (table != nullptr && set_id_mapping_hash_string(table) == 1)
            build->alph = hash_string_to_alph_o(table);
        // Until it is wrapped, the table is reachable only through this local variable. The
        // release function finds it through alph, so it has to be freed here when wrapping did not
        // happen.
        if (build->alph == nullptr)
            free_hash_string(table);
        ok = build->alph != nullptr;
    }
    if (!ok) {
        rm_index_qa_build_struct(build);
        return nullptr;
    }
    return build;
}

index_qa_build_struct *init_index_qa_build_struct(const char *alph_init_path)
{
    return seeded(init_empty_index_qa_build_struct(), alph_init_path, false);
}

// Differs from the plain initialiser only when alph_init_path is null.
index_qa_build_struct *init_index_qa_build_struct_ves(const char *alph_init_path)
{
    return seeded(init_empty_index_qa_build_struct(), alph_init_path, true);
}

void rm_index_qa_build_struct(index_qa_build_struct *build)
{
    if (build == nullptr)
        return;
    // After a failed construction, some of these pointers are still null.
    for (dl_tab *table : {build->word_map, build->doc_freq, build->last_doc, build->tocc_offsets,
                          build->doc_nb_contexts, build->last_context, build->context_bytes, build->compounds,
                          build->doc_words, build->idoc_offsets, build->info_offsets, build->doc_values,
                          build->doc_contexts, build->context_offsets, build->occurrences})
        free_dl_tab(table);
    free_d_string(build->idocs);
    free_d_string(build->info);
    qv_free(build->description);
    qv_free(build->tocc);
    qv_free(build->buffer);
    rm_alph_o(build->alph, 0);
    qv_free(build);
}

int set_description_index_qa_build_struct(index_qa_build_struct *build, const char *description)
{
    // Copying before freeing the old text keeps the record unchanged on failure, and also lets
    // description point at the text the record already holds.
    char *copy = nullptr;
    if (description != nullptr && (copy = qv_strdup(description)) == nullptr) {
        QV_RAISE(QV_ERR_MEMORY, "no memory for the QA index description\n");
        return 0;
    }
    qv_free(build->description);
    build->description = copy;
    return 1;
}

uint32_t in_add_word_index_qa_build_struct(index_qa_build_struct *build, const char *text)
{
    hash_string *table = table_of(build);
    // Chains stay short: past two keys a bucket, relink over four times as many buckets. A
    // refused rehash only costs speed.
    const uint32_t keys = nb_elt_hash_string(table);
    // The product is taken in 64 bits so a large bucket count cannot wrap, and the second test
    // keeps 4 * keys below INDEX_QA_NO_WORD. With 4096 buckets, 8192 keys change nothing, while
    // 8193 request 32772 buckets. The count is taken before text is looked up, so it excludes a
    // new word.
    if (keys > 2 * uint64_t{table->nb_buckets} && keys < INDEX_QA_NO_WORD / 4)
        rehash_text_keys_hash_string(table, 4 * keys);
    const uint32_t number = inAddString_alph_o(build->alph, text);
    // INDEX_QA_NO_WORD also ends each component list in compounds, so no real word may carry that
    // number.
    if (number >= INDEX_QA_NO_WORD) {
        QV_RAISE(QV_ERR_ERROR, "index_qa: the word %.99s cannot be added to the QA alphabet\n", text);
        return INDEX_QA_NO_WORD;
    }
    return number;
}
