// The UTF-8 script identification over arbitrary bytes: any input gives one of the language
// numbers the counting names, or 0, and the answer is the same whether the tables are held
// by a model or only for the call.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "qvcharlang/chlangid/unicode_script.h"

namespace {

bool known_language(int32_t language)
{
    static const int32_t kLanguages[] = {
        0,   165, 166, 167, 168, 171, 172, 177, 178, 185, 191, 193, 206, 209, 219, 226, 233, 239, 243, 244,
        246, 253, 261, 270, 272, 273, 274, 282, 285, 293, 294, 295, 296, 297, 299, 300, 301, 302, 303, 304,
        305, 306,
    };
    for (int32_t known : kLanguages)
        if (known == language)
            return true;
    return false;
}

}  // namespace

QV_FUZZ_TARGET(utf8_script)
{
    const char *text = reinterpret_cast<const char *>(data);
    const int32_t alone = find_utf8_lang_bytes_chlangid(text, size, nullptr);
    if (!known_language(alone))
        abort();
    if (init_character_type_langid() == 1) {
        const int32_t held = find_utf8_lang_bytes_chlangid(text, size, nullptr);
        rm_character_type_langid();
        if (held != alone)
            abort();
    }
    return 0;
}

QV_FUZZ_SEEDS(utf8_script)
{
    sink.add("Москва столица России, это большой город і.");
    sink.add("Монгол улсын нийслэл Улаанбаатар Өвөрхангай");
    sink.add("日本語漢字学校先生です 万业国说 萬業國說");
    sink.add("this text is in english with one word مرحبا");
    sink.add(std::string("ab\0\xD0\x9C\xFF\xC0\x80\xE4\xB8", 10));
    sink.add("שלום עולם สวัสดีครับ 안녕하세요 Καλημέρα");
}
