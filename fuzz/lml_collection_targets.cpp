// The lml collection over outside bytes: the documents of one file read as the collection
// reads them (the first, then one line at a time from the saved offset), each document's
// sentence tokens handed out with a word table. Every read must move on, and every token
// must lie within its document's text and sentence tables.
// The sample collection: the bytes as the one sample file of a list, its document and tokens.
// Seeds: small documents written here; the generated test files are in the corpus folders.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/document_o.h"
#include "qvidx/collection_context/index_token.h"
#include "qvidx/collection_context/latin1_words.h"
#include "qvidx/lml_collection/lml_reader.h"
#include "qvidx/sample_collection/sample_collection.h"
#include "qvstd/d_string.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"

QV_FUZZ_TARGET(lml_collection_records)
{
    qv_fuzz::quiet_errors();
    d_string *title = init_d_string(16), *text = init_d_string(16);
    index_token *token = init_index_token();
    alph_o *alph = hash_string_to_alph_o(init_hash_string(64, 0));
    qv_fuzz::MemFile file(data, size);
    if (title != nullptr && text != nullptr && token != nullptr && alph != nullptr && file.get() != nullptr) {
        uint64_t position = 0;
        for (size_t documents = 0; documents <= size; documents++) {
            const uint64_t before = position;
            if (read_lml_document(file.get(), documents == 0, title, text, &position) == 0)
                break;
            if (position > size || (documents > 0 && position <= before && position < size))
                __builtin_trap();
            const char *body = get_buff_d_string(text);
            const uint64_t length = last_c_d_string(text);
            size_t tokens = 0;
            for (index_token *t = first_token_lml_text(body, length, 0, token, alph); t != nullptr;
                 t = next_token_lml_text(body, length, 0, token, alph)) {
                if (++tokens > length + 1 || static_cast<uint64_t>(t->length) > length ||
                    t->table_count > length || static_cast<uint64_t>(t->resume) > length)
                    __builtin_trap();
            }
            if (position >= size)
                break;
            fseek(file.get(), static_cast<long>(position), SEEK_SET);
        }
    }
    rm_alph_o(alph, 0);
    rm_index_token(token);
    free_d_string(title);
    free_d_string(text);
    return 0;
}

QV_FUZZ_SEEDS(lml_collection_records)
{
    sink.add("<DOC>\n<TITLE>\nT\n</TITLE>\n<SENT>\na/\nb/\nc\n</SENT>\n</DOC>\njunk\n<DOC>\n<SENT>\nx/\n");
    sink.add("<DOC>\n<SENT>\n/\n//\n</SENT>\n<SENT>\n</SENT>\n</DOC>\n");
}

QV_FUZZ_TARGET(sample_collection_pass)
{
    qv_fuzz::quiet_errors();
    qv_fuzz::TempFile sample(data, size);
    if (!sample.ok())
        return 0;
    const std::string line = std::string(sample.path()) + "\n";
    qv_fuzz::TempFile list(reinterpret_cast<const uint8_t *>(line.data()), line.size());
    tokenizer_o *tokenizer = init_latin1_word_tokenizer_o(1);
    collection_o *collection = list.ok() ? create_collection_o_sample_collection(list.path(), tokenizer) : nullptr;
    if (collection == nullptr) {
        rm_tokenizer_o(tokenizer, 0);
        return 0;
    }
    document_o *document = collection->slots.initDocument_o(collection);
    index_token *token = init_index_token();
    if (document != nullptr && token != nullptr) {
        size_t documents = 0;
        for (document_o *d = collection->slots.firstDoc(collection, document); d != nullptr;
             d = collection->slots.nextDoc(collection, document)) {
            if (++documents > 1 || strlen(d->slots.getText(d)) > size || strlen(d->slots.getInfo(d)) > size)
                __builtin_trap();
            size_t tokens = 0;
            for (index_token *t = d->slots.first_chunk_token(d, token, nullptr); t != nullptr;
                 t = d->slots.next_chunk_token(d, token, nullptr))
                if (++tokens > size + 1 || t->field != 0)
                    __builtin_trap();
        }
    }
    rm_index_token(token);
    if (document != nullptr)
        collection->slots.rmDocO(collection, document);
    collection->slots.rmO(collection, 0);
    return 0;
}

QV_FUZZ_SEEDS(sample_collection_pass)
{
    sink.add("source=wire\nCats xybtnews chase mice.\nnot read\n");
    sink.add("\r\nonly text\r");
}
