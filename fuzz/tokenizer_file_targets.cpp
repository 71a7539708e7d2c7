// Readers of the tokenizer files and of the character-class tokenizer: a whole tokenizer
// file through the universal loader (seeded by every kind's writer, the standard Unicode
// word tokenizer among them), the character-class record by its kind tag, and class files.
// Whatever is built cuts a few texts and the input itself, so a table that lets a search
// leave the text would show.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "qvltk/aut_tokenizer_unicode.h"
#include "qvltk/gram_tokenizer.h"
#include "qvltk/lang_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvtkzo/bytetkzo.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvtkzo/utkize.h"
#include "qvuni/unicode_db.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;
using qv_fuzz::TempFile;

namespace {

void cut_and_release(tokenizer_o *tk, const std::string &input)
{
    if (tk == nullptr)
        return;
    if (token *t = getToken_tokenizer_o(tk)) {
        for (const char *text : {"", "ab,c. d", "caf\xC3\xA9 \xE4\xB8\xAD\xE3\x80\x82x", "\xE3\x80", input.c_str()})
            for (token *k = first_token_tokenizer_o(tk, t, text); k != nullptr; k = next_token_tokenizer_o(tk, t, text))
                (void)f_token_word(k);
        rmToken_tokenizer_o(tk, t, 0);
    }
    rm_tokenizer_o(tk, 0);
}

const char kClasses[] = "3:,\n3: \n1:.\n3:0x3002\n1:0x4E2D\n2:0xE9\nnot a class line\n";
const char kInstalledUnicodeData[] = "/usr/share/unicode/UnicodeData.txt";

// The standard Unicode word tokenizer as rux_make_tokenizers makes it: from the installed
// database, or from a few of its lines where the package is missing.
tokenizer_o *standard_unicode_tokenizer()
{
    static const char kLines[] =
        "00C9;LATIN CAPITAL LETTER E WITH ACUTE;Lu;0;L;;;;;N;;;;00E9;\n"
        "0130;LATIN CAPITAL LETTER I WITH DOT ABOVE;Lu;0;L;;;;;N;;;;0069;\n"
        "03A3;GREEK CAPITAL LETTER SIGMA;Lu;0;L;;;;;N;;;;03C3;\n"
        "2014;EM DASH;Pd;0;ON;;;;;N;;;;;\n"
        "3002;IDEOGRAPHIC FULL STOP;Po;0;ON;;;;;N;;;;;\n";
    unicode_db *db = nullptr;
    if (FILE *installed = std::fopen(kInstalledUnicodeData, "r")) {
        std::fclose(installed);
        db = load_from_txt_unicode_db(kInstalledUnicodeData);
    } else {
        TempFile lines(reinterpret_cast<const uint8_t *>(kLines), sizeof kLines - 1);
        db = load_from_txt_unicode_db(lines.path());
    }
    tokenizer_o *tk = db != nullptr ? build_unicode_tokenizer_o(db) : nullptr;
    rm_unicode_db(db, 0);
    return tk;
}

// A file's bytes as save_tokenizer_o writes them.
std::string file_of(tokenizer_o *tk)
{
    return bytes_written([&](FILE *f) { return savef_tokenizer_o(f, tk) == 1; });
}

}  // namespace

// 0 the record after its kind tag, 1 a class file.
QV_FUZZ_TARGET(utkize)
{
    register_qvtkzo_kinds();   // start-up of a program with tokenizers; idempotent
    Selected s;
    if (!select_reader(data, size, 2, &s))
        return 0;
    const std::string input = qv_fuzz::text_of(s.data, s.size);
    if (s.which == 0) {
        MemFile in(s.data, s.size);
        cut_and_release(read_tokenizer_o(in.get()), input);
        return 0;
    }
    TempFile file(s.data, s.size);
    if (file.ok())
        if (utkize *record = build_utkize(file.path()))
            cut_and_release(utkize_to_tokenizer_o(record), input);
    return 0;
}

QV_FUZZ_SEEDS(utkize)
{
    register_qvtkzo_kinds();
    TempFile classes(reinterpret_cast<const uint8_t *>(kClasses), sizeof kClasses - 1);
    if (utkize *record = build_utkize(classes.path())) {
        tokenizer_o *tk = utkize_to_tokenizer_o(record);
        sink.add(selected(0, bytes_written([&](FILE *f) { return write_tokenizer_o(tk, f) == 1; })));
        rm_tokenizer_o(tk, 0);
    }
    sink.add(selected(1, kClasses));
    sink.add(selected(1, "1:0xD800\r\n2:0x10FFFE\n3:\n4:x\n2:0x\n"));
}

// A whole tokenizer file through the universal loader.
QV_FUZZ_TARGET(tokenizer_file)
{
    register_qvltk_kinds();
    TempFile file(data, size);
    if (file.ok())
        cut_and_release(universal_load_tokenizer_o(file.path()), qv_fuzz::text_of(data, size));
    return 0;
}

QV_FUZZ_SEEDS(tokenizer_file)
{
    register_qvltk_kinds();
    TempFile classes(reinterpret_cast<const uint8_t *>(kClasses), sizeof kClasses - 1);
    static const char grammar[] = "ALPHABETIC=[a-zA-Z]\nSEPERATOR=[,.!]\nDIGIT=[0-9]\n";
    MemFile grammar_text(reinterpret_cast<const uint8_t *>(grammar), sizeof grammar - 1);
    gram_tokenizer *gt = read_ascii_gram_tokenizer(grammar_text.get());
    for (tokenizer_o *tk : {utkize_to_tokenizer_o(build_utkize(classes.path())), standard_unicode_tokenizer(),
                            init_tokenizer_o_bytetkzo(),
                            charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]")),
                            gt != nullptr ? gram_tokenizer_to_tokenizer_o(gt) : nullptr, create_russian_tokenizer_o()}) {
        if (tk == nullptr)
            continue;
        sink.add(file_of(tk));
        rm_tokenizer_o(tk, 0);
    }
}
