// The lml collection over outside bytes: the documents of one file read as the collection
// reads them (the first, then one line at a time from the saved offset), each document's
// sentence tokens handed out with a word table. Every read must move on, and every token
// must lie within its document's text and sentence tables.
// Seeds: small documents written here; the generated test files are in the corpus folder.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvidx/collection_context/index_token.h"
#include "qvidx/lml_collection/lml_reader.h"
#include "qvstd/d_string.h"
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
