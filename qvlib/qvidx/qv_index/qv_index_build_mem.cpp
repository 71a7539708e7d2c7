// The in-memory build: one pass over the collection collects every token with its word, then
// one walk over those tokens lays out the postings and positions word by word.
#include "qvidx/qv_index/qv_index_build_mem.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "qvfs/algo/alp_dic_d143.h"
#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/document_o.h"
#include "qvidx/collection_context/index_token.h"
#include "qvidx/collection_context/latin1_words.h"
#include "qvidx/file_collection/file_collection.h"
#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

namespace {

constexpr uint32_t kNoDoc = 100000000;      // a word's last document before its first
constexpr uint32_t kMarker = UINT32_MAX;    // a token-list entry that starts a document

// One token of the pass: its word, or kMarker and the document number.
struct mem_token {
    uint32_t word;
    int32_t value;   // word_start of a word; document number of a marker
};

// Three tables indexed by word number and always resized together. last_doc starts at kNoDoc so
// that a word's first token differs from any document number and opens its first posting.
struct word_tables {
    std::vector<int32_t> occurrences;
    std::vector<uint32_t> last_doc;
    std::vector<int32_t> documents;
};

// Everything the build owns until the index takes it; released on every way out.
struct build_state {
    alph_o *alph = nullptr;
    qv_index_docs *docs = nullptr;
    document_o *document = nullptr;
    index_token *token = nullptr;
    // Borrowed from the caller and not released here. It must outlive document, whose release goes
    // through the collection's own slot.
    collection_o *collection = nullptr;
    dl_tab *ft = nullptr, *cf = nullptr, *tdpos = nullptr, *lastdoc = nullptr, *td = nullptr, *tocc = nullptr;
    ~build_state()
    {
        // The build releases the document early and sets the pointer to null, so this runs only
        // when the build stops before that point.
        if (document != nullptr)
            collection->slots.rmDocO(collection, document);
        rm_index_token(token);
        if (alph != nullptr)
            rm_alph_o(alph, 0);
        rm_qv_index_docs(docs, 0);
        for (dl_tab *t : {ft, cf, tdpos, lastdoc, td, tocc})
            free_dl_tab(t);
    }
};

// i counts from 0 and is shown plus one. Documents 0, 10, 20 start a new line with the long text,
// so the first line runs from #1 to #10.
void progress(int verbosity, uint32_t i)
{
    if (verbosity == 0)
        return;
    if (i % 10 == 0)
        qv_diag(QV_DIAG_PROGRESS, "\nCataloging Document #%u...", i + 1);
    else
        qv_diag(QV_DIAG_PROGRESS, "#%u...", i + 1);
    qv_diag_flush();
}

// Reads every document: the token list, the word tables, the document table. False when
// memory ran out.
bool collect(build_state &s, std::vector<mem_token> &tokens, word_tables &words, uint32_t *nb_docs,
             uint32_t *postings, int verbosity)
{
    collection_o *collection = s.collection;
    uint32_t i = 0;
    for (document_o *doc = collection->slots.firstDoc(collection, s.document); doc != nullptr;
         doc = collection->slots.nextDoc(collection, s.document), i++) {
        progress(verbosity, i);
        // The marker goes in before the tokens are read, so a document without tokens still
        // appears in the list and gets its norm (0) in the second walk.
        tokens.push_back({kMarker, static_cast<int32_t>(i)});
        int32_t length = 0;
        // A document kind without a first_token slot counts as empty: its length is 0, but its
        // entries in the document table are still stored.
        index_token *it = doc->slots.first_token != nullptr ? doc->slots.first_token(doc, s.token) : nullptr;
        for (; it != nullptr; it = doc->slots.next_token(doc, s.token)) {
            const uint32_t w = inAddString_alph_o(s.alph, get_buff_d_string(it->text));
            if (w == QV_NONE)
                return false;
            length++;
            // A word number can lie beyond the current end by more than one. The skipped numbers
            // then get zero counts and kNoDoc, which the layout step treats as words without a
            // list.
            if (w >= words.occurrences.size()) {
                words.occurrences.resize(w + 1, 0);
                words.last_doc.resize(w + 1, kNoDoc);
                words.documents.resize(w + 1, 0);
            }
            // Documents arrive in rising order, so comparing with the last one is enough to count
            // each document once. A word seen in documents 0, 0 and 2 ends with occurrences 3,
            // documents 2, and adds 2 to postings.
            if (words.last_doc[w] != i) {
                words.last_doc[w] = i;
                words.documents[w]++;
                (*postings)++;
            }
            tokens.push_back({w, it->word_start});
            words.occurrences[w]++;
        }
        const char *info = doc->slots.getInfo != nullptr ? doc->slots.getInfo(doc) : nullptr;
        const int32_t date = doc->slots.getDate != nullptr ? doc->slots.getDate(doc) : static_cast<int32_t>(QV_NONE);
        // A document that names no source file is a file of its own: a shared 0 would make
        // the whole collection one file, which the ranked search joins into one hit. Every
        // document here is a main one (type 0), so its own group: a shared 0 would lend it
        // the first document's Boolean terms.
        const int32_t fid = doc->slots.getDocFID != nullptr ? doc->slots.getDocFID(doc) : static_cast<int32_t>(i);
        // The document's table entries are stored after its tokens because its length is only
        // known then. Any failed store ends the whole build.
        if (!store_info_qv_index_docs(s.docs, i, info, date, 0) ||
            set_at_dl_tab(s.docs->doc_lengths, i, length) == nullptr || !set_fid_qv_index_docs(s.docs, i, fid) ||
            set_at_dl_tab(s.docs->groups, i, static_cast<int32_t>(i)) == nullptr)
            return false;
    }
    *nb_docs = i;
    return true;
}

}   // namespace

// Runs in three steps: collect fills the token list and counts, the counts fix where each word's
// postings and positions start, and a walk over the tokens fills them in. The build_state owns the
// parts until the index takes them, so an early return needs no cleanup of its own, except for
// norms.
qv_index *mem_build_from_collection_o_qv_index(collection_o *collection, index_type *kind, int verbosity)
{
    if (collection == nullptr || collection->slots.initDocument_o == nullptr || collection->slots.firstDoc == nullptr)
        return nullptr;
    build_state s;
    s.collection = collection;
    s.alph = new_alp_dic_d143_alph_o(1000);
    s.docs = init_qv_index_docs(100);
    s.token = init_index_token();
    s.document = collection->slots.initDocument_o(collection);
    if (s.alph == nullptr || s.docs == nullptr || s.token == nullptr || s.document == nullptr)
        return nullptr;

    std::vector<mem_token> tokens;
    word_tables words;
    uint32_t n = 0, postings = 0;
    // The vectors grow inside collect and report lack of memory by throwing. It is turned into the
    // null result here so that no exception reaches the caller.
    try {
        if (!collect(s, tokens, words, &n, &postings, verbosity))
            return nullptr;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    // The tokens are copied out by now, so the document can go before the big tables are
    // allocated. Setting the pointer to null keeps the destructor from releasing it a second time.
    collection->slots.rmDocO(collection, s.document);
    s.document = nullptr;

    const uint32_t nb_strings = nbStrings_alph_o(s.alph);
    // The vectors end at the highest word number used, while the alphabet reports its own count.
    // The larger one sizes the tables, and a count of QV_NONE is taken as 0.
    const uint32_t size = std::max(static_cast<uint32_t>(words.occurrences.size()), nb_strings == QV_NONE ? 0 : nb_strings);
    const uint32_t nb_words = static_cast<uint32_t>(words.occurrences.size());
    // Each document added one marker to the list. Two documents with 3 and 4 tokens give 9
    // entries, less 2 markers, so 7 tokens.
    const uint32_t nb_tokens = static_cast<uint32_t>(tokens.size()) - n;
    s.ft = init_dl_tab(size);
    s.cf = init_dl_tab(size);
    s.tdpos = init_dl_tab(size);
    s.lastdoc = init_dl_tab(size);
    s.td = init_dl_tab(3 * postings);
    s.tocc = init_dl_tab(nb_tokens);
    // norms is not part of build_state, so until the document table takes it, each way out has to
    // free it by hand.
    df_tab *norms = init_df_tab(n);
    if (s.ft == nullptr || s.cf == nullptr || s.tdpos == nullptr || s.lastdoc == nullptr || s.td == nullptr ||
        s.tocc == nullptr || norms == nullptr) {
        free_df_tab(norms);
        return nullptr;
    }
    if (n > 0) {
        // The document table's previous norms are freed before the new table replaces them. From
        // here on norms belongs to s.docs, and the pointer is kept only for writing.
        free_df_tab(s.docs->norms);
        s.docs->norms = norms;
        s.docs->has_norms = 1;
    } else {
        free_df_tab(norms);
    }
    s.docs->nb_docs = n;

    // The dictionary alphabet numbers a text once, so a word's final number is the one the
    // pass gave it. Lists and positions are laid out word after word.
    int32_t *ft = get_pointer_dl_tab(s.ft), *cf = get_pointer_dl_tab(s.cf), *tdpos = get_pointer_dl_tab(s.tdpos);
    int32_t *lastdoc = get_pointer_dl_tab(s.lastdoc), *td = get_pointer_dl_tab(s.td);
    int32_t *tocc = get_pointer_dl_tab(s.tocc);
    std::vector<uint32_t> td_cursor(nb_words), tocc_cursor(nb_words), doc_count(nb_words, 0);
    std::vector<uint32_t> seen_in(nb_words, kNoDoc), doc_words;
    uint32_t td_total = 0, tocc_total = 0, with_list = 0, max_term = 0;
    // Running totals give every word its own range. With documents 2 and 1 and occurrences 3 and
    // 1, the postings start at 0 and 6 and the positions at 0 and 3. This relies on the counts
    // from collect matching the token list exactly, because the fill below does no bounds test.
    for (uint32_t t = 0; t < nb_words; t++) {
        ft[t] = words.documents[t];
        cf[t] = words.occurrences[t];
        tdpos[t] = static_cast<int32_t>(td_total);
        // A word without documents gets 0 instead of kNoDoc, so lastdoc 0 means document 0 only
        // when ft is not 0.
        lastdoc[t] = words.last_doc[t] == kNoDoc ? 0 : static_cast<int32_t>(words.last_doc[t]);
        td_cursor[t] = td_total;
        tocc_cursor[t] = tocc_total;
        td_total += 3 * static_cast<uint32_t>(words.documents[t]);
        tocc_total += static_cast<uint32_t>(words.occurrences[t]);
        if (words.documents[t] > 0) {
            with_list++;
            max_term = t;
        }
    }

    float *norm = n > 0 ? get_pointer_df_tab(norms) : nullptr;
    // Stores the square root of the summed squares of count * ln((n + 1) / ft) over the document's
    // words. With 3 documents, a word found in one of them and twice in this one weighs 2 * ln 4,
    // about 2.77. Only the words in doc_words have their count reset, so the cost follows the
    // document's size and not the dictionary's.
    auto store_norm = [&](uint32_t d) {
        double sum = 0;
        for (uint32_t t : doc_words) {
            const double w = doc_count[t] * std::log((n + 1.0) / ft[t]);
            sum += w * w;
            doc_count[t] = 0;
        }
        norm[d] = static_cast<float>(std::sqrt(sum));
        doc_words.clear();
    };
    uint32_t d = kNoDoc;
    try {
        for (const mem_token &tk : tokens) {
            // A marker closes the document before it. The first marker finds d still at kNoDoc and
            // has nothing to close.
            if (tk.word == kMarker) {
                if (d != kNoDoc)
                    store_norm(d);
                d = static_cast<uint32_t>(tk.value);
                continue;
            }
            const uint32_t t = tk.word;
            // The word's first token in this document opens a posting: document, count 0, and the
            // place in tocc where its positions begin.
            if (seen_in[t] != d) {
                seen_in[t] = d;
                doc_words.push_back(t);
                td[td_cursor[t]] = static_cast<int32_t>(d);
                td[td_cursor[t] + 1] = 0;
                td[td_cursor[t] + 2] = static_cast<int32_t>(tocc_cursor[t]);
                td_cursor[t] += 3;
            }
            doc_count[t]++;
            // The cursor already stands past the open posting, so its count lies two slots back. A
            // posting at 6 fills slots 6 to 8, the cursor is 9, and the count is in slot 7.
            td[td_cursor[t] - 2]++;
            tocc[tocc_cursor[t]++] = tk.value;
        }
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    // No marker follows the last document, so its norm is stored here.
    if (d != kNoDoc)
        store_norm(d);

    qv_index *index = init_qv_index();
    if (index == nullptr)
        return nullptr;
    index->tokenizer = collection->slots.getTokenizer != nullptr ? collection->slots.getTokenizer(collection) : nullptr;
    // The index takes its own reference, so the tokenizer stays usable after the collection is
    // released.
    if (index->tokenizer != nullptr)
        add_count_tokenizer_o(index->tokenizer);
    index->index_type = kind;
    if (kind != nullptr)
        kind->count++;
    index->docs = s.docs;
    s.docs->use_count++;
    // The pointer is cleared after each hand-over. Otherwise the destructor of build_state would
    // release what the index now holds.
    s.docs = nullptr;
    index->alph = s.alph;
    add_count_alph_o(s.alph);
    s.alph = nullptr;
    index->alph_size = size;
    index->nb_terms = with_list;
    index->max_term = max_term;
    index->td_width = 3;
    // td_size counts postings and not numbers: the td table holds three times as many entries.
    index->td_size = postings;
    index->tocc_size = nb_tokens;
    index->ft = s.ft;
    index->cf = s.cf;
    index->tdpos = s.tdpos;
    index->lastdoc = s.lastdoc;
    index->td = s.td;
    index->tocc = s.tocc;
    s.ft = s.cf = s.tdpos = s.lastdoc = s.td = s.tocc = nullptr;
    return index;
}

qv_index *build_from_local_files_qv_index(const char *const *paths, tokenizer_o *tokenizer, index_type *kind)
{
    tokenizer_o *made = nullptr;
    // made stays null when the caller brings a tokenizer, so it tells the two cases apart at the
    // end.
    if (tokenizer == nullptr && (made = tokenizer = init_latin1_word_tokenizer_o(1)) == nullptr)
        return nullptr;
    collection_o *collection = local_files_to_collection_o(paths, tokenizer);
    qv_index *index = collection != nullptr ? mem_build_from_collection_o_qv_index(collection, kind, 1) : nullptr;
    // A tokenizer made here is handed over: the collection's release gives it to the index.
    if (collection != nullptr)
        collection->slots.rmO(collection, 0);
    else
        rm_tokenizer_o(made, 0);
    return index;
}

qv_index *tmpfile_build_from_collection_o_qv_index(collection_o *, index_type *)
{
    return nullptr;
}

int merge_with_qv_index(qv_index *, qv_index *)
{
    return 0;
}

int add_collection_qv_index(qv_index *, collection_o *)
{
    return 0;
}
