// The web and URL-list collections over outside bytes. The first byte chooses the kind
// (web records or URL-list records). The record readers: every web record read must hold
// no more content than the file did, and a URL-list read must always move on. A whole pass:
// the bytes as the one record file of a collection, each document's tokens finite.
// Seeds: small records written here; the generated test files are in the corpus folders.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvidx/collection_context/collection_o.h"
#include "qvidx/collection_context/document_o.h"
#include "qvidx/collection_context/index_token.h"
#include "qvidx/collection_context/latin1_words.h"
#include "qvidx/web_collection/web_collection.h"
#include "qvidx/web_collection/web_record.h"
#include "qvstd/d_string.h"
#include "qvtkzo/tokenizer_o.h"

QV_FUZZ_TARGET(web_collection_records)
{
    qv_fuzz::quiet_errors();
    qv_fuzz::Selected s;
    if (!qv_fuzz::select_reader(data, size, 2, &s))
        return 0;
    d_string *title = init_d_string(16), *content = init_d_string(16);
    qv_fuzz::MemFile file(s.data, s.size);
    if (title != nullptr && content != nullptr && file.get() != nullptr) {
        if (s.which == 0) {
            for (size_t records = 0; read_web_record(file.get(), "fuzz", title, content) == 1; records++)
                if (last_c_d_string(content) > s.size || records > s.size)
                    __builtin_trap();
        } else {
            uint64_t position = 0;
            bool first = true;
            for (size_t records = 0; records <= s.size + 1; records++) {
                if (read_xurl_record(file.get(), first, title, content, &position) == 0 || position > s.size ||
                    last_c_d_string(content) > s.size)
                    __builtin_trap();
                first = false;
                if (position >= s.size)
                    break;
                fseek(file.get(), static_cast<long>(position), SEEK_SET);
            }
        }
    }
    free_d_string(title);
    free_d_string(content);
    return 0;
}

QV_FUZZ_SEEDS(web_collection_records)
{
    sink.add(std::string(1, '\0') + "_URL:u\n_TITLE:T\n_META:\n_META:\n\n_TIME:\n_LENGTH:5\n_CONTENT\nhello\n_END\n"
                                    "_URL:v\n_TITLE:\n_META:\n_TIME:\n_LENGTH:2\n_CONTENT\nab_END\n");
    sink.add(std::string(1, '\0') + "_URL:u\n_TITLE:T\n_META:\n_TIME:\n_LENGTH:99\n_CONTENT\nshort\n_END\n");
    sink.add(std::string(1, '\1') + "junk\nXURL=u1\na\nb\nXURL=u2\nc\n");
    sink.add(std::string(1, '\1') + "\nXURL=\r\n\r\nXURL=x");
}

QV_FUZZ_TARGET(web_collection_pass)
{
    qv_fuzz::quiet_errors();
    qv_fuzz::Selected s;
    if (!qv_fuzz::select_reader(data, size, 2, &s))
        return 0;
    qv_fuzz::TempFile records(s.data, s.size);
    if (!records.ok())
        return 0;
    const std::string list = std::string(records.path()) + "\n";
    qv_fuzz::MemFile list_file(reinterpret_cast<const uint8_t *>(list.data()), list.size());
    tokenizer_o *tokenizer = init_latin1_word_tokenizer_o(1);
    collection_o *collection = s.which == 0 ? filespec_to_web_collection_o(list_file.get(), tokenizer)
                                            : filespec_to_xurl_collection_o(list_file.get(), tokenizer);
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
            if (++documents > s.size + 1 || d->slots.getText(d) == nullptr || d->slots.getTitle(d) == nullptr)
                __builtin_trap();
            size_t tokens = 0;
            for (index_token *t = d->slots.first_token(d, token); t != nullptr; t = d->slots.next_token(d, token))
                if (++tokens > s.size + 1)
                    __builtin_trap();
        }
    }
    rm_index_token(token);
    if (document != nullptr)
        collection->slots.rmDocO(collection, document);
    collection->slots.rmO(collection, 0);
    return 0;
}

QV_FUZZ_SEEDS(web_collection_pass)
{
    sink.add(std::string(1, '\0') + "_URL:u\n_TITLE:T\n_META:\n_TIME:\n_LENGTH:11\n_CONTENT\nhello world\n_END\n");
    sink.add(std::string(1, '\1') + "XURL=u1\nalpha\nbeta\nXURL=u2\ngamma\n");
}
