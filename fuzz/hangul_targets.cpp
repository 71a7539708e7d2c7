// Readers of Korean outside text: the character change table's text file, with every line
// of the same input rewritten through the table it gave; and jamo text, taken as UTF-16
// units, through decomposition, composition and the one-byte code and back.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvcjk/korean/hangul.h"
#include "qvcjk/korean/k_char_change.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"

using qv_fuzz::MemFile;

QV_FUZZ_TARGET(k_char_change_tab)
{
    MemFile in(data, size);
    k_char_change_tab *table = read_k_char_change_tab(in.get());
    if (table == nullptr)
        return 0;
    FILE *sink = fopen("/dev/null", "w");
    if (sink != nullptr) {
        k_char_change(qv_fuzz::text_of(data, size).c_str(), table, sink);
        fclose(sink);
    }
    rm_k_char_change_tab(table);
    return 0;
}

QV_FUZZ_SEEDS(k_char_change_tab)
{
    sink.add("AA,x X\nXBB,whatever YZ\nQQ,0 Q0R\nLLLL, 123456789A\n");
    sink.add("\xEA\xB0\x80,a \xEA\xB0\x81\r\n,bad line\nk, 12345678901\nno comma\nk,noblank\nlast, end");
    sink.add("xx, n\nnxx, n\nxxxxxxxxxxxx\n");
}

// The input as UTF-16 units (an odd last byte left out), with a 0 unit here and there.
QV_FUZZ_TARGET(hangul_text)
{
    const size_t count = size / 2;
    std::basic_string<uint16_t> text(count, 0);
    memcpy(text.data(), data, count * 2);
    uint8_t *to_byte = nullptr;
    uint16_t *to_jamo = nullptr;
    d_ustring *jamo = init_d_ustring(1);
    d_ustring *syllables = init_d_ustring(1);
    d_ustring *back = init_d_ustring(1);
    d_string *bytes = init_d_string(1);
    if (jamo != nullptr && syllables != nullptr && back != nullptr && bytes != nullptr &&
        create_jamo_to_byte_map(&to_byte, &to_jamo) &&
        decompose_n_str_korean(jamo, text.c_str(), static_cast<uint32_t>(count)) &&
        compose_str_korean(syllables, jamo->buff) && simplify_onebyte_korean(bytes, jamo->buff, to_byte) &&
        convert_n_byte2korean(back, bytes->buff, bytes->length, to_jamo)) {
        // Coded jamo come back as they went in, up to the first unit without a byte.
        if (back->length != bytes->length || memcmp(back->buff, jamo->buff, back->length * 2) != 0)
            abort();
        for (uint32_t i = 0; i < syllables->length; i++) {
            syllable record{};
            syllable_set_code(&record, syllables->buff[i]);
            syllable_combine_vowels(&record, jamo->length > 0 ? jamo->buff[i % jamo->length] : 0);
        }
    }
    free_jamo_to_byte_map(to_byte, to_jamo);
    free_d_ustring(jamo);
    free_d_ustring(syllables);
    free_d_ustring(back);
    free_d_string(bytes);
    return 0;
}

QV_FUZZ_SEEDS(hangul_text)
{
    const char16_t samples[][12] = {u"\uD55C\uAD6D\uC5B4 \uAC00\uD7A3", u"\u1100\u1161\u11A7\u1100\u1175\u11C2",
                                    u"\u3131\u314F,12\n\u1159\u115F\u11F9", u"\u1100\u0041\u1161\uABFF"};
    for (const auto &sample : samples)
        sink.add(std::string(reinterpret_cast<const char *>(sample), std::char_traits<char16_t>::length(sample) * 2));
}
