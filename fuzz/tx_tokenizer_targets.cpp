// Pattern-data tokenizers from outside bytes (read_tx_tokenizer_o: a kind tag, then the
// body). What reads yields its tokens over a fixed text, each inside the text, and writes
// back into bytes that read again. Seeds, from the writer: the pattern-data kind over level
// data, that record cut in half, and a character-set tokenizer's record.
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvtcat/tests/tx_level_sample.h"
#include "qvtcat/tx/tx_context.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx_tokenizer/tx_tokenizer_protocol.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

using qv_fuzz::bytes_written;

namespace {

const char kText[] = "we go to new york and to new places";

void walk_tokens(tokenizer_o *tk)
{
    held_token held(tk);
    if (held.get() == nullptr)
        return;
    for (token *t = first_token_tokenizer_o(tk, held.get(), kText); t != nullptr;
         t = next_token_tokenizer_o(tk, t, kText))
        if (t->start < 0 || t->end < t->start || static_cast<size_t>(t->end) >= sizeof kText - 1)
            __builtin_trap();   // a token lies inside the text
}

}  // namespace

QV_FUZZ_TARGET(tx_tokenizer)
{
    register_qvcjk_kinds();
    register_tx_tokenizer_kind();
    qv_fuzz::quiet_errors();
    qv_fuzz::MemFile in(data, size);
    tokenizer_o *tk = read_tx_tokenizer_o(in.get());
    if (tk == nullptr)
        return 0;
    walk_tokens(tk);
    const std::string again = bytes_written([tk](FILE *f) { return write_tokenizer_o(tk, f) == 1; });
    qv_fuzz::reread_or_trap(again, read_tx_tokenizer_o, rm_tokenizer_o);
    rm_tokenizer_o(tk, tk->owner);
    return 0;
}

QV_FUZZ_SEEDS(tx_tokenizer)
{
    register_qvcjk_kinds();
    register_tx_tokenizer_kind();
    qv_fuzz::quiet_errors();
    tx_data *d = tx_level_sample::go_data(true);
    if (d != nullptr) {
        set_default_context_tx_data(d, init_tx_context());
        tokenizer_o *tk = tx_to_tokenizer_o(d);
        if (tk != nullptr) {
            const std::string record = bytes_written([tk](FILE *f) { return write_tokenizer_o(tk, f) == 1; });
            sink.add(record);
            sink.add(record.substr(0, record.size() / 2));
            rm_tokenizer_o(tk, tk->owner);
        } else {
            rm_tx_data(d, 0);
        }
    }
    tokenizer_o *charset = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-z]"));
    if (charset != nullptr) {
        sink.add(bytes_written([charset](FILE *f) { return write_tokenizer_o(charset, f) == 1; }));
        rm_tokenizer_o(charset, charset->owner);
    }
}
