// Fuzz target of the language tokenizer's body and of the object read by kind tag.
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvltk/lang_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/file_cookies.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;

namespace {

// One token, borrowed from tk, serves every text and goes back to tk before returning, because the
// caller removes tk right afterwards.
void cut_all(tokenizer_o *tk, const std::string &input)
{
    token *t = getToken_tokenizer_o(tk);
    if (t == nullptr)
        return;
    // The last text is the fuzzer's input itself, so the same bytes act as stored tokenizer and as
    // text to cut. Passed as a C string, it ends at its first NUL.
    for (const char *text : {"", "Hello, world. x.y", "\xD0\xBC\xD0\xB8\xD1\x80!", input.c_str()})
        for (token *k = first_token_tokenizer_o(tk, t, text); k != nullptr; k = next_token_tokenizer_o(tk, t, text))
            (void)f_token_word(k);
    rmToken_tokenizer_o(tk, t, 0);
}

}  // namespace

// 0 the body, 1 a tokenizer object by kind tag.
QV_FUZZ_TARGET(lang_tokenizer)
{
    register_qvltk_kinds();   // start-up of a program with tokenizers; idempotent
    Selected s;
    if (!select_reader(data, size, 2, &s))
        return 0;
    const std::string input = qv_fuzz::text_of(s.data, s.size);
    MemFile in(s.data, s.size);
    tokenizer_o *tk = nullptr;
    if (s.which == 0) {
        if (lang_tokenizer *lt = read_lang_tokenizer(in.get()); lt != nullptr) {
            tk = lang_tokenizer_to_tokenizer_o(lt);
            // Once wrapped, lt belongs to tk and goes with it; if wrapping fails, it must be
            // released here.
            if (tk == nullptr)
                rm_lang_tokenizer(lt, 0);
        }
    } else {
        tk = read_tokenizer_o(in.get());
    }
    // Done while the stream is still open, since in closes it only on leaving the function, and
    // done even when nothing could be read.
    release_file_file_cookies(in.get());   // lexers read register the stream
    if (tk != nullptr) {
        cut_all(tk, input);
        rm_tokenizer_o(tk, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(lang_tokenizer)
{
    register_qvltk_kinds();
    // Both tokenizers are built before the first pass, and each pass removes its own.
    for (tokenizer_o *tk : {lang_tokenizer_to_tokenizer_o(init_lang_tokenizer(2, nullptr)), create_russian_tokenizer_o()}) {
        if (tk == nullptr || tk->object == nullptr)
            continue;
        // Reader 0 gets just the inner object, reader 1 the whole tokenizer with its kind tag,
        // matching the two branches of the target.
        sink.add(selected(0, bytes_written([&](FILE *f) {
                              return write_lang_tokenizer(f, static_cast<lang_tokenizer *>(tk->object)) == 1;
                          })));
        sink.add(selected(1, bytes_written([&](FILE *f) { return write_tokenizer_o(tk, f) == 1; })));
        rm_tokenizer_o(tk, 0);
    }
}
