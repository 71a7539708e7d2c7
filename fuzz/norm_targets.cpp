// Readers of the character services under the tokenizers (character normaliser files,
// language names as users write them) and of the byte tokenizer's body.
#include <string>

#include "fuzz_support.h"
#include "qvstd/d_string.h"
#include "qvtkzo/bytetkzo.h"
#include "qvtkzo/character_normalizer.h"
#include "qvtkzo/lingp_language.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_fuzz::SeedSink;
using qv_fuzz::TempFile;

// ---------------------------------------------------------------- character normaliser
QV_FUZZ_TARGET(character_normalizer)
{
    character_normalizer *normalizer = init_character_normalizer();
    if (normalizer == nullptr)
        return 0;
    d_string *out = init_d_string(16);
    {
        MemFile in(data, size);
        read_character_normalizer(normalizer, in.get());
        // Read or refused, every byte value must still find a replacement.
        std::string every;
        // Starts at 1 because the string is handed over through c_str(): a zero byte in front
        // would end it at once, and none of the other 255 values would be looked up.
        for (int b = 1; b < 256; b++)
            every.push_back(static_cast<char>(b));
        apply_character_normalizer(normalizer, every.c_str(), out);
    }
    // The path loader gets the same bytes, on the normaliser that already holds whatever the
    // stream read left in it, so a load over a used object is exercised too.
    TempFile file(data, size, ".cn");
    if (file.ok())
        load_character_normalizer(normalizer, file.path());
    free_d_string(out);
    free_character_normalizer(normalizer);
    return 0;
}

QV_FUZZ_SEEDS(character_normalizer)
{
    character_normalizer *normalizer = init_character_normalizer();
    // Success is 0 here, while write_bytetkzo below reports it as 1; the lambdas turn both into a
    // bool.
    sink.add(bytes_written([&](FILE *f) { return write_character_normalizer(normalizer, f) == 0; }));
    for (uint32_t b = 1; b < 256; b++) {
        // Upper-case ASCII moves down by 32, so 'A' (65) gives "a" (97); any other byte maps to
        // itself. The second element ends the string.
        const char lowered[2] = {static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b), 0};
        add_mapping_character_normalizer(normalizer, b, lowered);
    }
    // The loop has already mapped 0xDF and 0xC9 to themselves, so these two calls must stay after
    // it. "ss" makes one replacement longer than its source.
    add_mapping_character_normalizer(normalizer, 0xDF, "ss");
    add_mapping_character_normalizer(normalizer, 0xC9, "e");
    sink.add(bytes_written([&](FILE *f) { return write_character_normalizer(normalizer, f) == 0; }));
    free_character_normalizer(normalizer);
}

// ---------------------------------------------------------------- language names
QV_FUZZ_TARGET(lingp_language)
{
    const std::string text = qv_fuzz::text_of(data, size);
    const uint32_t id = language_str_to_id(text.c_str());
    d_string *out = init_d_string(4);
    id_to_str_lingp_language(out, id);
    // The call gets no size, so the code and its terminator must fit these four bytes.
    char code[4];
    id_to_iso_str_lingp_language(code, id);
    // Any four bytes taken as a number read back too.
    uint32_t number = 0;
    // First byte is the highest: 01 02 gives 1 << 8 | 2 = 258. Empty input leaves 0.
    for (size_t i = 0; i < size && i < 4; i++)
        number = number << 8 | data[i];
    id_to_iso_lingp_language(out, number);
    id_to_str_lingp_language(out, number);
    free_d_string(out);
    return 0;
}

QV_FUZZ_SEEDS(lingp_language)
{
    for (const char *text : {"english", "UTF8_UIGHUR", "ukrainian-koi8u", "CHINESE ", "yi", "samaritan-utf8"})
        sink.add(text);
}

// ---------------------------------------------------------------- byte tokenizer
// The input is what follows the kind tag in a tokenizer file: the tag once more, the table.
QV_FUZZ_TARGET(bytetkzo)
{
    // Registration runs once per process, and its result holds for every later input.
    static const int registered = register_qvtkzo_kinds();
    if (!registered)
        return 0;
    MemFile in(data, size);
    tokenizer_o *tk = init_tokenizer_o_bytetkzo();
    if (tk == nullptr)
        return 0;
    // The result is only tested for null; tk itself is used and released below, also after a
    // refused read.
    if (tk->slots.read(tk, in.get()) != nullptr) {
        if (token *t = getToken_tokenizer_o(tk)) {
            // 0xE9 and 0xFF are negative where char is signed, which tests how the separator table
            // is indexed.
            const char text[] = "a b\tc\xE9 \xFF,";
            for (token *at = first_token_tokenizer_o(tk, t, text); at != nullptr;)
                at = next_token_tokenizer_o(tk, t, text);
            rmToken_tokenizer_o(tk, t, 0);
        }
    }
    rm_tokenizer_o(tk, 0);
    return 0;
}

QV_FUZZ_SEEDS(bytetkzo)
{
    bytetkzo *record = init_bytetkzo();
    sink.add(bytes_written([&](FILE *f) { return write_bytetkzo(f, record) == 1; }));
    // The braces make every element an int, so 0xFF indexes entry 255, not -1.
    for (int b : {int{','}, int{'\t'}, 0xFF})
        record->separators[b] = 1;
    sink.add(bytes_written([&](FILE *f) { return write_bytetkzo(f, record) == 1; }));
    rm_bytetkzo(record, 0);
}
