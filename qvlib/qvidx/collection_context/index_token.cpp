// index_token: the one token a build reuses, filled by the document kinds.
#include "qvidx/collection_context/index_token.h"

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtkzo/token.h"

index_token *init_index_token()
{
    // Zeroing matters beyond the pointers: cp_token_to_index_token leaves field, is_boolean and
    // the payload alone, so they need a defined value until a document kind sets them.
    auto *t = static_cast<index_token *>(qv_alloc0(sizeof(index_token)));
    if (t == nullptr)
        return nullptr;   // memory error already reported
    t->text = init_d_string(100);
    t->text2 = init_d_string(1000);
    t->table1 = init_dl_tab(100);
    t->table2 = init_dl_tab(100);
    // One test covers all four parts, and rm_index_token then frees those that were made together
    // with the record.
    if (t->text == nullptr || t->text2 == nullptr || t->table1 == nullptr || t->table2 == nullptr) {
        rm_index_token(t);
        return nullptr;
    }
    return t;
}

void rm_index_token(index_token *token)
{
    if (token == nullptr)
        return;
    free_d_string(token->text);
    free_d_string(token->text2);
    free_dl_tab(token->table1);
    free_dl_tab(token->table2);
    qv_free(token);
}

void cp_token_to_index_token(index_token *to, const token *from)
{
    // A source token without text is copied as an empty one, so the reused record does not keep
    // the previous token's text.
    const char *text = from->text != nullptr ? get_buff_d_string(from->text) : "";
    const uint64_t length = from->text != nullptr ? last_c_d_string(from->text) : 0;
    // A failed growth leaves the old text: its length then stays in step with it.
    if (memcpy_d_string(to->text, text, length) != 0)
        to->length = static_cast<int32_t>(length);
    to->start = from->start;
    to->word_start = from->word_start;
    to->word_end = from->word_end;
    // word_end is the last position of the word, not one past it: start 4 and end 8 give a length
    // of 5.
    to->word_length = from->length_is_variable != 0 ? 0 : from->word_end - from->word_start + 1;
}

int print_index_token(FILE *file, const index_token *token)
{
    return fprintf(file, "[%s,%d,%d]\n", get_buff_d_string(token->text), token->field, token->word_start) >= 0;
}
