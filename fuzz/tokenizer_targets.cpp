// Readers of the tokenizers: the character-set body from a stream, a tokenizer object by
// its kind tag, the character, list and UTF-8 character files, class texts, and the
// tokenizer's memory image mapped from a file. Whatever is built cuts a few texts and the
// input itself, so a table or automaton that lets a search leave the text would show.
#include <string>

#include "fuzz_support.h"
#include "qvstd/common_options.h"
#include "qvstd/mem_image.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;
using qv_fuzz::SeedSink;
using qv_fuzz::TempFile;

namespace {

void cut_all(tokenizer_o *tk, const std::string &input)
{
    token *t = getToken_tokenizer_o(tk);
    if (t == nullptr)
        return;
    for (const char *text : {"", "Hello, wor1d!", "caf\xC3\xA9 \xE4\xB8\xAD\xE3\x80\x82x", "\xE3\x80", input.c_str()})
        for (token *k = first_token_tokenizer_o(tk, t, text); k != nullptr; k = next_token_tokenizer_o(tk, t, text))
            (void)f_token_word(k);
    rmToken_tokenizer_o(tk, t, 0);
}

void cut_and_release(charset_tkize *cs, const std::string &input)
{
    if (cs == nullptr)
        return;
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(cs);
    if (tk == nullptr) {
        rm_charset_tkize(cs, 0);
        return;
    }
    cut_all(tk, input);
    rm_tokenizer_o(tk, 0);
}

const char kUtf8File[] = "# full stop, space, an ideograph\nE3 80 82,0\n20,0\nE4 B8 AD,1\n";

}  // namespace

// 0 the body, 1 a tokenizer object by kind tag, 2 a character file, 3 a list file, 4 a
// UTF-8 character file, 5 a class text.
QV_FUZZ_TARGET(charset_tkize)
{
    register_qvtkzo_kinds();   // start-up of a program with tokenizers; idempotent
    Selected s;
    if (!select_reader(data, size, 6, &s))
        return 0;
    const std::string input = qv_fuzz::text_of(s.data, s.size);
    if (s.which == 0) {
        MemFile in(s.data, s.size);
        cut_and_release(read_charset_tkize(in.get()), input);
    } else if (s.which == 1) {
        MemFile in(s.data, s.size);
        if (tokenizer_o *tk = read_tokenizer_o(in.get())) {
            cut_all(tk, input);
            rm_tokenizer_o(tk, 0);
        }
    } else if (s.which == 5) {
        cut_and_release(init_from_regset_charset_tkize(input.c_str()), input);
    } else {
        TempFile file(s.data, s.size);
        if (!file.ok())
            return 0;
        cut_and_release(s.which == 2   ? init_from_file_charset_tkize(file.path())
                        : s.which == 3 ? init_from_fcharset_tkize(file.path())
                                       : init_from_file_charset_utf8_tkize(file.path()),
                        input);
    }
    return 0;
}

QV_FUZZ_SEEDS(charset_tkize)
{
    register_qvtkzo_kinds();
    charset_tkize *table = init_from_regset_charset_tkize("[A-Za-z0-9]");
    TempFile utf8_file(reinterpret_cast<const uint8_t *>(kUtf8File), sizeof kUtf8File - 1);
    charset_tkize *utf8 = init_from_file_charset_utf8_tkize(utf8_file.path());
    for (charset_tkize *cs : {table, utf8})
        if (cs != nullptr)
            cs->count = 1;   // this function's own use, so the wrappers' releases leave them
    for (int32_t date : {0, 20050101}) {
        set_qv_write_time_stamp(date);
        for (charset_tkize *cs : {table, utf8}) {
            if (cs == nullptr)
                continue;
            sink.add(selected(0, bytes_written([&](FILE *f) { return write_charset_tkize(f, cs) == 1; })));
            tokenizer_o *tk = charset_tkize_to_tokenizer_o(cs);
            sink.add(selected(1, bytes_written([&](FILE *f) { return write_tokenizer_o(tk, f) == 1; })));
            rm_tokenizer_o(tk, 0);
        }
    }
    set_qv_write_time_stamp(0);
    sink.add(selected(2, "ALPHA\na\nb\n&32\n&\n"));
    sink.add(selected(2, "NOTALPHA\r\n&44\n-\n"));
    sink.add(selected(3, "xyz\n\ny\r\n"));
    sink.add(selected(4, kUtf8File));
    sink.add(selected(4, "E3 80,1\nZZ,0\n41 42 43,7\n,\n"));
    for (const char *text : {"[A-Za-z0-9]", "[^ ]", "abc", "[\\d\\x41-\\x5a]", "[a-"})
        sink.add(selected(5, text));
    rm_charset_tkize(table, 0);
    rm_charset_tkize(utf8, 0);
}

// The tokenizer image mapped from a file (stored places are file offsets).
QV_FUZZ_TARGET(charset_tkize_image)
{
    register_qvtkzo_kinds();
    return qv_fuzz::read_mapped_image(data, size, 1, [&](unsigned, void *map, const image_extent *extent) {
        if (tokenizer_o *tk = offset_pointers_tokenizer_o(map, extent)) {
            cut_all(tk, "image text");
            rm_tokenizer_o(tk, 0);
            tk->slots.rm_client_shmem(tk);
        }
    });
}

QV_FUZZ_SEEDS(charset_tkize_image)
{
    register_qvtkzo_kinds();
    for (const char *text : {"[A-Za-z0-9]", "[^ ]"}) {
        tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize(text));
        sink.add(selected(0, bytes_written([&](FILE *f) { return serialize_to_file_tokenizer_o(f, tk) != 0; })));
        rm_tokenizer_o(tk, 0);
    }
}
