// qql_index_qa: what the reply forms read of a passage index, looked up only.
#include "qvqa/qql_index_qa.h"

#include <memory>

#include "qvidx/index_qa/index_qa.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "zade/alph_o.h"

namespace {

struct d_string_free {
    void operator()(d_string *s) const { free_d_string(s); }
};
struct dl_tab_free {
    void operator()(dl_tab *t) const { free_dl_tab(t); }
};

// Every way of not finding the word (no word table, an id at or past nb_words, no memory, a failed
// lookup) ends in the same empty string, so callers can't tell them apart.
std::string word_text(const index_qa *qa, uint32_t id)
{
    alph_o *alph = get_alph_index_qa(qa);
    if (alph == nullptr || id >= qa->nb_words)
        return {};
    std::unique_ptr<d_string, d_string_free> text(init_d_string(32));
    if (text == nullptr || getDString_alph_o(alph, text.get(), id) != 1)
        return {};
    return get_buff_d_string(text.get());
}

// The case map; a number the map does not cover is nothing the reply writes.
uint32_t folded_id(const index_qa *qa, uint32_t id)
{
    // The bound must be tested before word_map is read, since marker ids lie far above the word
    // range. An uncovered id comes back as QQL_FIRST_MARKER, not as itself.
    return id < qa->nb_words ? qa->word_map[id] : QQL_FIRST_MARKER;
}

// Context number context of document doc, counted within the document.
bool document_context_words(const index_qa *qa, int32_t doc, int32_t context, std::vector<uint32_t> *words)
{
    // Cleared before any test, so each false return leaves the caller with an empty list rather
    // than the words of an earlier call.
    words->clear();
    if (doc < 0 || context < 0 || qa->docs == nullptr || static_cast<uint32_t>(doc) >= qa->docs->nb_docs)
        return false;
    // Contexts are numbered across the whole index, and a document owns those from
    // doc_contexts[doc] up to, not including, doc_contexts[doc + 1]. With bounds 40 and 43,
    // context 2 reads number 42 and context 3 is refused.
    const uint32_t first = qa->doc_contexts[doc];
    const uint32_t end = qa->doc_contexts[doc + 1];
    if (end <= first || static_cast<uint32_t>(context) >= end - first)
        return false;
    std::unique_ptr<dl_tab, dl_tab_free> read(init_dl_tab(64));
    if (read == nullptr)
        return false;
    const uint32_t n = read_context_index_qa(qa, first + static_cast<uint32_t>(context), read.get());
    // The failure value shares the return with the word count, so it must be caught before n sizes
    // the list and bounds the loop.
    if (n == INDEX_QA_NO_WORD)
        return false;
    words->reserve(n);
    for (uint32_t i = 0; i < n; i++)
        words->push_back(static_cast<uint32_t>(get_at_dl_tab(read.get(), i)));
    return true;
}

}  // namespace

qql_index_view index_qa_to_qql_index_view(const index_qa *qa)
{
    qql_index_view view;
    if (qa == nullptr)
        return view;
    view.word = [qa](uint32_t id) { return word_text(qa, id); };
    view.folded = [qa](uint32_t id) { return folded_id(qa, id); };
    view.context_words = [qa](int32_t doc, int32_t context, std::vector<uint32_t> *words) {
        return document_context_words(qa, doc, context, words);
    };
    view.info = [qa](int32_t doc) {
        // Negative numbers are stopped before the cast, which would turn them into huge unsigned
        // ones.
        const char *text = doc < 0 ? nullptr : get_idocs_index_qa(qa, static_cast<uint32_t>(doc));
        return text != nullptr ? std::string(text) : std::string();
    };
    return view;
}
