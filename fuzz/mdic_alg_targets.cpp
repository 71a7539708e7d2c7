// The accent and factoring readers of outside text: an accent table from the first bytes
// (its length in the first byte), both word-list filters over the rest, and accent
// codes of any content applied to a word in a buffer of bounded capacity.
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic/mdic_alg.h"

using qv_fuzz::MemFile;
using qv_fuzz::TempFile;

QV_FUZZ_TARGET(mdic_alg)
{
    if (size == 0)
        return 0;
    const size_t table_size = data[0] < size - 1 ? data[0] : size - 1;
    const uint8_t *rest = data + 1 + table_size;
    const size_t rest_size = size - 1 - table_size;
    TempFile table_file(data + 1, table_size);
    if (!table_file.ok())
        return 0;
    unsigned char *table = load_conf_remove_accent_tab(table_file.path());
    FILE *out = tmpfile();
    if (out != nullptr) {
        {
            MemFile in(rest, rest_size);
            (void)add_without_accents_morph(out, in.get(), table_file.path());
        }
        {
            MemFile in(rest, rest_size);
            (void)fact_pref_suf_morph(out, in.get());
        }
        fclose(out);
    }
    if (table != nullptr) {
        // The rest up to its first NUL is the word, what follows the accent code.
        const std::string all(reinterpret_cast<const char *>(rest), rest_size);
        const size_t cut = all.find('\0');
        const std::string word = all.substr(0, cut);
        const std::string spec = cut == std::string::npos ? std::string() : all.substr(cut + 1);
        for (size_t capacity : {word.size() + 1, word.size() + 8}) {
            std::string buffer(capacity, '\0');
            memcpy(buffer.data(), word.c_str(), word.size() + 1);
            (void)accent_word_morph(buffer.data(), capacity, spec.c_str(), table);
            if (memchr(buffer.data(), '\0', capacity) == nullptr)
                __builtin_trap();   // the text must stay closed inside its buffer
        }
        std::string plain(word.size() + 1, '\0');
        std::string made(spec_size_de_accent_morph(word.c_str(), table), '\0');
        (void)de_accent_morph(plain.data(), made.data(), word.c_str(), table);
    }
    qv_free(table);
    return 0;
}

QV_FUZZ_SEEDS(mdic_alg)
{
    const std::string table = "\xe9" "e\n\xe8" "e\n\xe0" "a\n";
    sink.add(std::string(1, static_cast<char>(table.size())) + table + "\xe9t\xe9,\xe9t\xe9:V\nchant\xe9,chanter:V\n");
    sink.add(std::string(1, static_cast<char>(table.size())) + table + "ete" + '\0' + "0e\xe9" "1e\xe9");
}
