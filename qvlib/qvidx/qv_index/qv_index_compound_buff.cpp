/*
 * Turns texts into token strings joined by "/" and writes them with a number, one "words,number"
 * line each, to a file named after a prefix. Entries collect in memory, their characters packed in
 * one shared buffer with parallel tables of offsets and values, and go to disk when the capacity
 * is reached or on an explicit flush. Releasing the buffer does not flush, so a caller must flush
 * first to keep the last entries.
 */
#include "qvidx/qv_index/qv_index_compound_buff.h"

#include <cstring>
#include <string>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

const char kModule[] = "qvidx/qv_index/qv_index_build_disk";

// Also takes a half-built buffer from a failed init, hence the null checks. The token goes back
// before the tokenizer's use is dropped, because returning it needs the tokenizer.
void release(qv_index_compound_buff *b)
{
    if (b->file != nullptr)
        fclose(b->file);
    qv_free(b->path);
    if (b->tokenizer != nullptr) {
        if (b->tk_token != nullptr && b->tokenizer->slots.rmToken != nullptr)
            b->tokenizer->slots.rmToken(b->tokenizer, b->tk_token, b->tk_token->owner);
        if (b->tokenizer->slots.rm != nullptr)
            b->tokenizer->slots.rm(b->tokenizer, b->tokenizer->owner);
    }
    free_dl_tab(b->offsets);
    free_dl_tab(b->values);
    free_d_string(b->text);
    qv_free(b);
}

}  // namespace

// Mode "wb" empties an existing file of that name. Null comes back on bad arguments, a failed open
// or lack of memory.
qv_index_compound_buff *init_qv_index_compound_buff(const char *prefix, tokenizer_o *tokenizer, int32_t capacity)
{
    if (prefix == nullptr || tokenizer == nullptr || tokenizer->slots.first_token == nullptr ||
        tokenizer->slots.next_token == nullptr || capacity <= 0)
        return nullptr;
    const std::string path = std::string(prefix) + ".cmp.lst";
    FILE *file = fopen(path.c_str(), "wb");
    if (file == nullptr) {
        QV_RAISE_AT(kModule, __LINE__, "init_qv_index_compound_buff", "Unable to open %s for write.\n", path.c_str());
        return nullptr;
    }
    auto *b = static_cast<qv_index_compound_buff *>(qv_alloc0(sizeof(qv_index_compound_buff)));
    if (b == nullptr) {
        fclose(file);
        return nullptr;
    }
    b->count = 1;
    b->file = file;
    b->path = static_cast<char *>(qv_alloc0(path.size() + 1));
    if (b->path != nullptr)
        std::memcpy(b->path, path.c_str(), path.size());
    // This use is given back by release, so failures from here on must go through it; the earlier
    // returns leave the tokenizer untouched.
    tokenizer->count++;
    b->tokenizer = tokenizer;
    b->tk_token = tokenizer->slots.getToken != nullptr ? tokenizer->slots.getToken(tokenizer) : nullptr;
    b->capacity = capacity;
    b->offsets = init_dl_tab(static_cast<uint32_t>(capacity) + 100);
    b->values = init_dl_tab(static_cast<uint32_t>(capacity) + 100);
    b->text = init_d_string(15ull * static_cast<uint32_t>(capacity) + 100);
    if (b->path == nullptr || b->tk_token == nullptr || b->offsets == nullptr || b->values == nullptr ||
        b->text == nullptr) {
        release(b);
        return nullptr;
    }
    return b;
}

// Returns the number of entries pending, or 0 on null input and also when this entry filled the
// buffer and caused a flush: with capacity 2, two adds return 1, then 0.
int32_t add_indexed_compound_qv_index(qv_index_compound_buff *b, const char *text, int32_t value)
{
    if (b == nullptr || text == nullptr)
        return 0;
    // The entry starts where the previous one ended: tokens "oil" and "price" at offset 0 take 10
    // bytes with "/" and the terminator, so the next offset is 10.
    set_at_dl_tab(b->offsets, static_cast<uint32_t>(b->nb_entries), b->nb_chars);
    bool first = true;
    for (token *t = b->tokenizer->slots.first_token(b->tokenizer, b->tk_token, text); t != nullptr;
         t = b->tokenizer->slots.next_token(b->tokenizer, b->tk_token, text)) {
        if (!first)
            memcpy_pos_d_string(b->text, static_cast<uint64_t>(b->nb_chars++), "/", 1);
        first = false;
        const char *word = t->text != nullptr && t->text->buff != nullptr ? t->text->buff : "";
        const uint64_t len = std::strlen(word);
        memcpy_pos_d_string(b->text, static_cast<uint64_t>(b->nb_chars), word, len);
        b->nb_chars += static_cast<int32_t>(len);
    }
    // Copies the terminating zero byte of "", which lets the flush print the entry with %s; a text
    // without tokens becomes an empty string.
    memcpy_pos_d_string(b->text, static_cast<uint64_t>(b->nb_chars++), "", 1);
    set_at_dl_tab(b->values, static_cast<uint32_t>(b->nb_entries), value);
    b->nb_entries++;
    if (b->nb_entries >= b->capacity) {
        flush_qv_index_compound_buff(b);
        return 0;
    }
    return b->nb_entries;
}

void flush_qv_index_compound_buff(qv_index_compound_buff *b)
{
    if (b == nullptr)
        return;
    for (int32_t i = 0; b->file != nullptr && i < b->nb_entries; i++)
        fprintf(b->file, "%s,%d\n", b->text->buff + get_at_dl_tab(b->offsets, static_cast<uint32_t>(i)),
                get_at_dl_tab(b->values, static_cast<uint32_t>(i)));
    if (b->file != nullptr)
        fflush(b->file);
    // Resetting both counters together makes the next entry overwrite the tables and text from the
    // start.
    b->nb_entries = 0;
    b->nb_chars = 0;
}

// A wrong owner tag changes nothing; only the last use closes the file and frees the memory.
void rm_qv_index_compound_buff(qv_index_compound_buff *b, int32_t owner)
{
    if (b == nullptr || b->owner != owner)
        return;
    if (b->count >= 2) {
        b->count--;
        return;
    }
    release(b);
}
