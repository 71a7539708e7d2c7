// Readers of HTML text and its tables: entity code files, HTML special-character files and
// the texts they decode and encode, HTML pages cut by both scanners, the HTML and word
// tokenizers and the bench text, and the HTML tokenizer's memory image mapped from a file.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvstd/d_string.h"
#include "qvstd/mem_image.h"
#include "qvtkzo/ascii_dec.h"
#include "qvtkzo/html_sentence.h"
#include "qvtkzo/html_special_char.h"
#include "qvtkzo/html_tkz.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;
using qv_fuzz::SeedSink;

namespace {

// The Latin-1 code point of each named character: the page's byte in ISO 8859-1.
std::string latin1_entity_codes()
{
    std::string file = "# ISO 8859-1\n";
    for (int32_t i = 0, b = 0xC0; i < ASCII_DEC_NB_NAMES; i++) {
        int code = i == 0 ? 0xA2 : i == 1 ? 0xA3 : i == 2 ? 0xA5 : b++;
        if (code == 0xD7 || code == 0xF7)
            code = b++;
        file += std::to_string(code) + " " + ascii_dec_name(i) + "\n";
    }
    return file;
}

const char kSpecialChars[] = "34:&quot;\n38:&amp;\n60:&lt;\n62:&gt;\n160:&nbsp;\n233:&eacute;\n"
                             "201:&Eacute;\n231:&ccedil;\n171:&laquo;\n187:&raquo;\n";

const char *const kPages[] = {
    "<html><head><title>T</title></head><body><h2 class=x>Caf&eacute; &amp; cr&egrave;me</h2>"
    "<p>Plain <b>bold</b> and <i>it</i>.</p><br><script>if (a < b) x();</script>end</body></html>",
    "text only; no tags",
    "<P>one</P><font color=red>two</font>three<",
    "<script>never closed",
    "",
};

void cut_all(tokenizer_o *tk, const char *text)
{
    if (tk == nullptr)
        return;
    token *t = getToken_tokenizer_o(tk);
    if (t == nullptr)
        return;
    for (token *k = first_token_tokenizer_o(tk, t, text); k != nullptr; k = next_token_tokenizer_o(tk, t, text))
        (void)f_token_word(k);
    rmToken_tokenizer_o(tk, t, 0);
}

void scan_all(const char *text, int (*scan)(const char *, int32_t, int32_t *, int32_t *))
{
    int32_t start = 0, end = 0, kind = 0;
    while (scan(text, start, &end, &kind) == 1)
        start = end + 1;
}

void decode_and_encode(const hsc *table, const std::string &input)
{
    d_string *out = init_d_string(16);
    d_string *back = init_d_string(16);
    if (out != nullptr && back != nullptr)
        for (const char *text : {"", "a &amp; b &amp c &foo; &", "caf\xE9; <x>", input.c_str()}) {
            html_entity_to_char(out, text, table);
            if (char_to_html_entity(back, text, table) != nullptr)
                html_entity_to_char(out, get_buff_d_string(back), table);
        }
    free_d_string(out);
    free_d_string(back);
}

}  // namespace

// An entity code file; the table is used for translations both ways with a fixed one.
QV_FUZZ_TARGET(entity_codes)
{
    MemFile in(data, size);
    ascii_dec *table = load_ascii_dec(in.get());
    if (table == nullptr)
        return 0;
    const std::string fixed = latin1_entity_codes();
    MemFile fixed_in(reinterpret_cast<const uint8_t *>(fixed.data()), fixed.size());
    ascii_dec *latin1 = load_ascii_dec(fixed_in.get());
    if (latin1 != nullptr) {
        unsigned char tr[256];
        std::string text = qv_fuzz::text_of(data, size);
        build_tr_from_absolute_ascii(tr, table->codes, latin1->codes);
        apply_n_tr_ascii(text.data(), text.size(), tr);
        build_tr_from_absolute_ascii(tr, latin1->codes, table->codes);
        apply_tr_ascii(text.data(), tr);
    }
    rm_ascii_dec(latin1);
    rm_ascii_dec(table);
    return 0;
}

QV_FUZZ_SEEDS(entity_codes)
{
    sink.add(latin1_entity_codes());
    sink.add("130 eacute\n138 egrave\n\n# comment\nntilde\n300 pound\n7 nosuch\r\n");
}

// 0: a special-character file, used on a few texts and on itself; 1: a text decoded and
// encoded with a fixed table.
QV_FUZZ_TARGET(html_special_char)
{
    Selected s;
    if (!select_reader(data, size, 2, &s))
        return 0;
    const std::string input = qv_fuzz::text_of(s.data, s.size);
    const uint8_t *file = s.which == 0 ? s.data : reinterpret_cast<const uint8_t *>(kSpecialChars);
    MemFile in(file, s.which == 0 ? s.size : sizeof kSpecialChars - 1);
    hsc *table = load_from_file_html_special_char(in.get());
    if (table != nullptr)
        decode_and_encode(table, input.c_str());
    rm_hsc(table);
    return 0;
}

QV_FUZZ_SEEDS(html_special_char)
{
    sink.add(selected(0, kSpecialChars));
    sink.add(selected(0, "38:&amp\n33:&;\nx:&bad;\n294:&low;\r\n"));
    sink.add(selected(1, "Caf&eacute; &amp; cr&egrave;me &lt;b&gt; ; \xE9\xC9\"&"));
}

// An HTML page: both scanners, the HTML tokenizer with and without tags, the word
// tokenizer and the bench text.
QV_FUZZ_TARGET(html_tokenizer)
{
    const std::string page = qv_fuzz::text_of(data, size);
    const char *text = page.c_str();
    scan_all(text, find_next_html_token);
    scan_all(text, find_next_html_token2);
    tokenizer_o *tags = init_html_tkzo_o(1);
    tokenizer_o *runs = init_html_tkzo_o(0);
    tokenizer_o *words = init_word_html_tkz(0);
    cut_all(tags, text);
    cut_all(runs, text);
    cut_all(words, text);
    if (tags != nullptr && words != nullptr) {
        qv_fuzz::StdoutAway quiet;   // the bench text reports its sentence numbers
        d_string *out = init_d_string(16);
        if (out != nullptr)
            html_to_bench_buff(out, text, "fuzz", nullptr, tags, words);
        free_d_string(out);
    }
    rm_tokenizer_o(tags, 0);
    rm_tokenizer_o(runs, 0);
    rm_tokenizer_o(words, 0);
    return 0;
}

QV_FUZZ_SEEDS(html_tokenizer)
{
    for (const char *page : kPages)
        sink.add(page);
}

// The HTML tokenizer's image mapped from a file (stored places are file offsets).
QV_FUZZ_TARGET(html_tkz_image)
{
    register_qvtkzo_kinds();
    return qv_fuzz::read_mapped_image(data, size, 1, [&](unsigned, void *map, const image_extent *extent) {
        if (tokenizer_o *tk = offset_pointers_tokenizer_o(map, extent)) {
            cut_all(tk, kPages[0]);
            rm_tokenizer_o(tk, -1);
            if (tk->slots.rm_client_shmem != nullptr)
                tk->slots.rm_client_shmem(tk);
        }
    });
}

QV_FUZZ_SEEDS(html_tkz_image)
{
    for (int32_t keep_tags : {0, 1}) {
        tokenizer_o *tk = init_html_tkzo_o(keep_tags);
        if (tk == nullptr)
            continue;
        // Built at address 0, as a file written directly is: places are file offsets.
        std::string image(mem_tokenizer_o(tk), '\0');
        std::string built(image.size() + 8, '\0');
        auto *at = reinterpret_cast<unsigned char *>(built.data());
        at += (8 - reinterpret_cast<uintptr_t>(at) % 8) % 8;
        const uint64_t n = serialize_tokenizer_o(at, tk);
        // Rewrite the kind place as a file offset.
        const uint64_t place = amem_size(TKZO_IMAGE_RECORD);
        memcpy(image.data(), at, n);
        memcpy(image.data() + 8, &place, 8);
        sink.add(selected(0, image));
        rm_tokenizer_o(tk, 0);
    }
}
