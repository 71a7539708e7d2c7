// The document for indexing: its life cycle and setters.
#include "qvix/build/ig_doc.h"

#include <atomic>
#include <cctype>
#include <cstring>

#include "qvix/build/coll_context.h"
#include "qvix/build/rux_build_word_cache.h"
#include "qvltk/ltk_engine.h"
#include "qvmemd/mem.h"
#include "qvltk/sentence_tkzo.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvzp/xml_doc.h"

namespace {

// Set once at start-up, read by every document of every thread.
std::atomic<char> boolean_term_separator{';'};

// Everything but the tokenizer and its token, then the record.
void free_parts(ig_doc *doc, int32_t owner)
{
    // After a failed init_ig_doc some of these members are still null from the zeroed record, so
    // every release call here made without a check has to accept null. A new owned member must be
    // released here too, or both rm_ig_doc and the failure exit of init_ig_doc leak it.
    for (d_string *s : {doc->text, doc->info, doc->url, doc->concordance, doc->wildcard_text, doc->auth, doc->scratch,
                        doc->piece, doc->term, doc->word})
        free_d_string(s);
    free_dsz_tab(doc->concordance_spans);
    // The token is released through the sentence tokenizer that made it, so this must come before
    // that tokenizer's use is given back.
    if (doc->sentence != nullptr)
        rm_token_sentence_tkzo(doc->sentence, doc->sentence_tokenizer, owner);
    if (doc->sentence_tokenizer != nullptr)
        rm_sentence_tkzo(doc->sentence_tokenizer, owner);
    rm_ltk_engine(doc->sentence_engine, owner);
    rm_rux_build_word_cache(doc->word_ids);
    free_doc_xml(doc->xml);
    free_dl_tab(doc->int_fields);
    qv_free(doc);
}

}  // namespace

// Builds the document's own parts first and takes the shared tokenizer's use last, so the failure
// exit has no use count to restore.
ig_doc *init_ig_doc(tokenizer_o *tokenizer)
{
    // Zeroed memory matters here: a member the chain below never reached stays null, which is how
    // free_parts can run on a half-built document.
    auto *doc = static_cast<ig_doc *>(qv_alloc0(sizeof(ig_doc)));
    if (doc == nullptr)
        return nullptr;
    // One report at most: stop at the first refusal.
    bool made = (doc->text = init_d_string(100)) != nullptr && (doc->info = init_d_string(1000)) != nullptr &&
                (doc->url = init_d_string(100)) != nullptr && (doc->concordance = init_d_string(100)) != nullptr &&
                (doc->wildcard_text = init_d_string(100)) != nullptr && (doc->auth = init_d_string(100)) != nullptr &&
                (doc->scratch = init_d_string(100)) != nullptr && (doc->piece = init_d_string(100)) != nullptr &&
                (doc->term = init_d_string(100)) != nullptr && (doc->word = init_d_string(100)) != nullptr &&
                (doc->int_fields = init_dl_tab(10)) != nullptr &&
                (doc->concordance_spans = init_dsz_tab(16)) != nullptr &&
                (doc->word_ids = init_rux_build_word_cache()) != nullptr && (doc->xml = init_doc_xml()) != nullptr;
    // A tokenizer without a getToken slot is accepted; word_token then stays null and the document
    // still counts as made.
    if (made && tokenizer != nullptr && tokenizer->slots.getToken != nullptr)
        made = (doc->word_token = getToken_tokenizer_o(tokenizer)) != nullptr;
    if (!made) {
        if (doc->word_token != nullptr)
            rmToken_tokenizer_o(tokenizer, doc->word_token, 0);
        free_parts(doc, 0);
        return nullptr;
    }
    if (tokenizer != nullptr) {
        // A new tokenizer counts 0 for its one holder: that use is made explicit first.
        if (tokenizer->count == 0)
            add_count_tokenizer_o(tokenizer);
        // This is the document's own use. A new tokenizer goes from 0 to 1 to 2, one for its
        // creator and one for the document; a tokenizer already at 2 goes to 3.
        add_count_tokenizer_o(tokenizer);
        doc->tokenizer = tokenizer;
    }
    return doc;
}

void rm_ig_doc(ig_doc *doc, int32_t owner)
{
    if (doc == nullptr)
        return;
    // The word token needs its tokenizer to be released, so it goes before the use is given back.
    // The record itself is freed last, by free_parts.
    if (doc->tokenizer != nullptr) {
        if (doc->word_token != nullptr)
            rmToken_tokenizer_o(doc->tokenizer, doc->word_token, owner);
        rm_tokenizer_o(doc->tokenizer, owner);
    }
    free_parts(doc, owner);
}

void initialize_content_ig_doc(ig_doc *doc)
{
    clear_d_string(doc->text);
    clear_d_string(doc->info);
    clear_d_string(doc->concordance);
    // The span table keeps its memory; only the count says how many entries hold. With the due
    // flag also at 0, no later request copies a concordance from spans of a text that has just
    // been emptied.
    doc->nb_concordance_spans = 0;
    doc->concordance_due = 0;
    clear_d_string(doc->wildcard_text);
    clear_d_string(doc->auth);
    clear_dl_tab(doc->int_fields);
    doc->nb_int_fields = 0;
    doc->current_type = 0;
    // With 0 here the next request reads a new source document instead of another unit of this
    // one.
    doc->next_type = 0;
    doc->auth_type = 0;
    doc->int_sorter = 0;
}

void set_url_ig_doc(ig_doc *doc, const char *text)
{
    if (text == nullptr)
        clear_d_string(doc->url);
    else
        strcpy_d_string(doc->url, text);
}

void set_type_ig_doc(ig_doc *doc, int32_t type)
{
    doc->current_type = type;
}

void set_auth_ig_doc(ig_doc *doc, const char *text)
{
    if (text == nullptr)
        clear_d_string(doc->auth);
    else
        strcpy_d_string(doc->auth, text);
}

void set_authtype_ig_doc(ig_doc *doc, int32_t value)
{
    doc->auth_type = value;
}

void set_boolean_term_separator_ig_doc(char separator)
{
    // Relaxed order is enough because the character stands alone and publishes no other data.
    boolean_term_separator.store(separator, std::memory_order_relaxed);
}

char get_boolean_term_separator_ig_doc()
{
    return boolean_term_separator.load(std::memory_order_relaxed);
}

doc_xml *get_xml_doc_ig_doc(ig_doc *doc)
{
    return doc->xml;
}

int set_up_for_collection_ig_doc(ig_doc *doc, const coll_context *context, rux_alph *alph,
                                 sentence_tkzo *sentence_tokenizer)
{
    // A copy of the count, so a configuration that gains fields later is not noticed until this
    // runs again.
    doc->type_count = static_cast<uint32_t>(get_nb_index_field_coll_context(context));
    doc->alph = alph;
    clear_rux_build_word_cache(doc->word_ids);   // a table at the old one's address would not be it
    // A null sentence tokenizer counts as success and leaves one set earlier in place. On a 0
    // result the type count and word table are already set.
    return sentence_tokenizer == nullptr || set_sentence_tokenizer_ig_doc(doc, sentence_tokenizer);
}

void line_dates_ig_doc(ig_doc *doc, const coll_context *context)
{
    // A configuration without a date function gives date 0.
    doc->date = context->time_stamp != nullptr ? context->time_stamp(doc) : 0;
    doc->to_date = 0;
    doc->int_sorter = 0;
}

int set_sentence_tokenizer_ig_doc(ig_doc *doc, sentence_tkzo *sentence_tokenizer)
{
    // The old token and use go before the new ones are taken, so a caller passing the tokenizer
    // already set must hold a use of its own.
    if (doc->sentence != nullptr)
        rm_token_sentence_tkzo(doc->sentence, doc->sentence_tokenizer, 0);
    if (doc->sentence_tokenizer != nullptr)
        rm_sentence_tkzo(doc->sentence_tokenizer, 0);
    // Both are cleared before anything can fail, so a 0 return leaves no released pointer for
    // rm_ig_doc to release again.
    doc->sentence = nullptr;
    doc->sentence_tokenizer = nullptr;
    if (sentence_tokenizer == nullptr)
        return 1;
    // The token is made before the use is taken, so a failure leaves the tokenizer's count as it
    // was.
    doc->sentence = get_token_sentence_tkzo(sentence_tokenizer);
    if (doc->sentence == nullptr)
        return 0;
    // A new sentence tokenizer counts 0 for its one holder: that use is made explicit first.
    if (sentence_tokenizer->count == 0)
        add_count_sentence_tkzo(sentence_tokenizer);
    add_count_sentence_tkzo(sentence_tokenizer);
    doc->sentence_tokenizer = sentence_tokenizer;
    return 1;
}

