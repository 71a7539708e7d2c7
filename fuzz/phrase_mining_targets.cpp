// Phrase mining from the fuzzer's bytes: texts for the frequent-phrase extractor, word
// sequences for the word suffix array (checked by its linear check), and documents of
// arbitrary word numbers, separators among them, for the word-pair graph.
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "qvltk/dig.h"
#include "qvltk/fp_extractor.h"
#include "qvltk/gram_tokenizer.h"
#include "qvltk/suffix_array_builder.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/hash_string.h"

namespace {

// A little-endian 32-bit value at data[at], or 0 past the end.
int32_t value_at(const uint8_t *data, size_t size, size_t at)
{
    uint32_t v = 0;
    for (size_t k = 0; k < 4 && at + k < size; ++k)
        v |= static_cast<uint32_t>(data[at + k]) << (8 * k);
    return static_cast<int32_t>(v);
}

// Walks on while the phrase is a repeat: one occurs twice at least.
int repeats_only(const char *, uint32_t, uint32_t info, void *)
{
    return info >= 2 ? 1 : 0;
}

}   // namespace

// Byte 0: bit 0 keeps case, bit 1 sets the level, bit 2 chunks; the rest is the text.
QV_FUZZ_TARGET(frequent_phrases)
{
    qv_fuzz::quiet_errors();
    if (size == 0)
        return 0;
    fp_extractor *e = init_fp_extractor();
    fp_result *r = init_fp_result();
    tokenizer_o *tk = ascii_gram_tokenizer_o();
    if (e != nullptr && r != nullptr && tk != nullptr) {
        set_tkzo_from_object_fp_extractor(e, tk);
        tk = nullptr;   // the extractor holds it now
        set_level_fp_extractor(e, data[0] & 2);
        if (data[0] & 4)
            set_use_chuncks_true_fp_extractor(e);
        const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
        if (get_freq_phrases_fp_extractor(r, text.data(), text.size(), data[0] & 1, e) == 1) {
            if (enumerate_hash_string(get_raw_result_fp_result(r), repeats_only, nullptr) == 0)
                abort();
        }
    }
    rm_tokenizer_o(tk, 0);
    rm_fp_result(r);
    rm_fp_extractor(e, 0);
    return 0;
}

QV_FUZZ_SEEDS(frequent_phrases)
{
    sink.add(std::string("\0", 1) + "alpha red blue green bravo charlie red blue green delta");
    sink.add("\x03The cat, the Cat. THE CAT; 42 42 42 cats of cats");
    sink.add("\x04" + std::string(1000, 'x') + " one two three one two three");
}

// Each byte is a word number below 8 (texts "a" .. "h", "b" and "c" sharing one text).
QV_FUZZ_TARGET(word_suffix_array)
{
    qv_fuzz::quiet_errors();
    static const char *const texts[] = {"a", "b", "b", "d", "$", "ab", "", "h"};
    d_strings *words = init_d_strings(8);
    dl_tab *sequence = init_dl_tab(static_cast<uint32_t>(size));
    dl_tab *suffixes = init_dl_tab(1);
    dl_tab *prefixes = init_dl_tab(1);
    suffix_array_builder *b = init_suffix_array_builder(static_cast<int32_t>(size));
    if (words != nullptr && sequence != nullptr && suffixes != nullptr && prefixes != nullptr && b != nullptr) {
        for (const char *t : texts)
            d_strings_add_str(words, t);
        for (size_t i = 0; i < size; ++i)
            set_at_dl_tab(sequence, static_cast<uint32_t>(i), data[i] % 8);
        if (get_suffix_array_suffix_array_builder(suffixes, prefixes, sequence, nullptr, words, b) == 1 &&
            check_suffix_array_suffix_array_builder(suffixes, prefixes, b) != 1)
            abort();
    }
    rm_suffix_array_builder(b, 0);
    free_dl_tab(sequence);
    free_dl_tab(suffixes);
    free_dl_tab(prefixes);
    rm_d_strings(words, 0);
    return 0;
}

QV_FUZZ_SEEDS(word_suffix_array)
{
    sink.add(std::string("\0\1\0\1\4", 5));
    sink.add(std::string(64, '\1'));
    sink.add("hello world, hello words");
}

// Documents of 32-bit word numbers over 16 nodes, split where four 0xFF bytes stand (the
// separator 100000000 and numbers past the nodes arrive as they are).
QV_FUZZ_TARGET(word_pair_graph)
{
    qv_fuzz::quiet_errors();
    dig *g = init_dig();
    dl_tab *words = init_dl_tab(16);
    if (g != nullptr && words != nullptr && init_nodes_dig(g, 16) == 1) {
        uint32_t document = 0, count = 0;
        for (size_t at = 0; at < size; at += 4) {
            int32_t v = value_at(data, size, at);
            if (v == -1 || at + 4 >= size) {
                if (v != -1)
                    set_at_dl_tab(words, count++, v);
                add_document_dig(g, words, count, document++);
                count = 0;
                continue;
            }
            set_at_dl_tab(words, count++, v);
        }
        if (scoring_dig_dig(g) == 1 && generate_clusters_dig(g) == 1) {
            dl_tab *w = init_dl_tab(4), *d = init_dl_tab(4), *p = init_dl_tab(4);
            for (uint32_t i = 0; i <= get_nb_clusters_dig(g) && w != nullptr && d != nullptr && p != nullptr; ++i)
                get_cluster_dig(g, i, w, d, p);
            free_dl_tab(w);
            free_dl_tab(d);
            free_dl_tab(p);
        }
    }
    free_dl_tab(words);
    rm_dig(g, 0);
    return 0;
}

QV_FUZZ_SEEDS(word_pair_graph)
{
    auto le = [](std::vector<int32_t> values) {
        std::string out;
        for (int32_t v : values)
            for (int k = 0; k < 4; ++k)
                out += static_cast<char>((static_cast<uint32_t>(v) >> (8 * k)) & 0xFF);
        return out;
    };
    const int32_t sep = static_cast<int32_t>(QV_NONE);
    sink.add(le({1, 2, 3, -1, 1, 2, 3, -1, 1, 2}));
    sink.add(le({1, sep, sep, 2, 3, -1, 2, 3, 99, 4, -1, 7}));
}
