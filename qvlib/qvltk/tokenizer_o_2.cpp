// tokenizer_o_2: the TKIZE_TYPE setting resolved into a tokenizer.
#include "qvltk/tokenizer_o_2.h"

#include <cstring>

#include "qvltk/gram_tokenizer.h"
#include "qvltk/lang_tokenizer.h"
#include "qvstd/lingp_info.h"
#include "qvstd/pup_exception.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/lingp_language.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"

static const char default_class[] = "[A-Za-z0-9]";
constexpr uint32_t russian_language = 15;   // the one language with a built-in lexer tokenizer
static const char tokenizer_o_2_module[] = "qvltk/tokenizer_o_2/tokenizer_o_2";

tokenizer_o *regset_to_tokenizer_o(const char *class_text)
{
    charset_tkize *cs = init_from_regset_charset_tkize(class_text);
    if (cs == nullptr)
        return nullptr;   // memory error already raised
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(cs);
    if (tk == nullptr)
        rm_charset_tkize(cs, 0);
    return tk;
}

namespace {

tokenizer_o *wrap(charset_tkize *cs)
{
    if (cs == nullptr)
        return nullptr;   // the builder's error already raised
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(cs);
    if (tk == nullptr)
        rm_charset_tkize(cs, 0);
    return tk;
}

// Every byte 1-255 a word byte but the separators listed up to "]" or the end; a backslash
// takes the next character as it is.
charset_tkize *separator_set(const char *list)
{
    charset_tkize *cs = init_charset_tkize();
    if (cs == nullptr)
        return nullptr;
    std::memset(cs->table + 1, 1, 255);
    for (const char *p = list; *p != '\0' && *p != ']'; p++) {
        if (*p == '\\' && *++p == '\0')
            break;
        cs->table[static_cast<unsigned char>(*p)] = 0;
    }
    return cs;
}

// The argument after key and the one character that follows it, or null when the value
// does not begin with key. A value that ends right after the key has an empty argument.
const char *argument_of(const char *value, const char *key)
{
    const size_t n = std::strlen(key);
    if (std::strncmp(value, key, n) != 0)
        return nullptr;
    return value[n] == '\0' ? value + n : value + n + 1;
}

}  // namespace

tokenizer_o *get_specified_tokenizer_o(const lingp_info *settings)
{
    const char *value = get_tkize_type_lingp_info(settings);
    if (value == nullptr || std::strcmp(value, "DEFAULT") == 0)
        return regset_to_tokenizer_o(default_class);
    if (const char *path = argument_of(value, "CHARSETFILE"))
        return wrap(init_from_file_charset_tkize(path));
    if (const char *path = argument_of(value, "CHARSET_UTF8_FILE"))
        return wrap(init_from_file_charset_utf8_tkize(path));
    if (const char *class_text = argument_of(value, "CHARSET"))
        return regset_to_tokenizer_o(class_text);
    if (const char *list = argument_of(value, "SEPSET"))
        return wrap(separator_set(*list == '\0' ? list : list + 1));   // past the "["
    if (const char *path = argument_of(value, "FCHARSET"))
        return wrap(init_from_fcharset_tkize(path));
    if (const char *path = argument_of(value, "GRAM")) {
        FILE *file = fopen(path, "rb");
        if (file == nullptr) {
            // A missing configuration falls back to the default tokenizer after a warning.
            QV_RAISE(QV_ERR_WARNING, "[%s,%d,%s] error 0.\nI can't open %s.\n", tokenizer_o_2_module, __LINE__,
                     "get_specified_tokenizer_o", path);
            return regset_to_tokenizer_o(default_class);
        }
        gram_tokenizer *gt = read_ascii_gram_tokenizer(file);
        fclose(file);
        if (gt == nullptr)
            return nullptr;   // memory error already raised
        tokenizer_o *tk = gram_tokenizer_to_tokenizer_o(gt);
        if (tk == nullptr)
            rm_gram_tokenizer(gt, 0);
        return tk;
    }
    if (const char *path = argument_of(value, "BINARY"))
        return load_tokenizer_o(path);
    if (const char *name = argument_of(value, "LANGUAGE"))
        return language_str_to_id(name) == russian_language ? create_russian_tokenizer_o() : nullptr;
    return regset_to_tokenizer_o(default_class);
}
