// The tokenizer-file mutex: tokenizer loads, reads and writes, and closes of the index
// engine's files, one at a time across the process. Held for one operation only and never
// with another lock taken inside it.
#include <mutex>

#include "qvix/index/rux.h"
#include "qvstd/file_cookies.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

std::mutex &tokenizer_file_mutex()
{
    static std::mutex mutex;
    return mutex;
}

}  // namespace

tokenizer_o *universal_load_tokenizer_o_rux(const char *path)
{
    std::lock_guard<std::mutex> hold(tokenizer_file_mutex());
    return universal_load_tokenizer_o(path);
}

tokenizer_o *universal_read_tokenizer_o_rux(FILE *file)
{
    std::lock_guard<std::mutex> hold(tokenizer_file_mutex());
    return universal_read_tokenizer_o(file);
}

// A sentence tokenizer is stored as any tokenizer file; the general loader reads it.
tokenizer_o *load_sentence_tkzo_rux(const char *path)
{
    std::lock_guard<std::mutex> hold(tokenizer_file_mutex());
    return universal_load_tokenizer_o(path);
}

int TOK_O_write_rux(tokenizer_o *tokenizer, FILE *file)
{
    std::lock_guard<std::mutex> hold(tokenizer_file_mutex());
    return write_tokenizer_o(tokenizer, file);
}

int write_tokenizer_rux(rux *index, FILE *file)
{
    return TOK_O_write_rux(index->tokenizer, file);
}

int p_fclose_rux(FILE *file)
{
    std::lock_guard<std::mutex> hold(tokenizer_file_mutex());
    return p_fclose(file);
}
