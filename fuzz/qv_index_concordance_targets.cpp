// Concordances of outside text: a stored document text and a query text, cut into query
// words and marked into snippets. Input: the width byte, the snippet limit byte, the query
// text up to a NUL, then the document text. Seeds: small documents around their words.
#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvidx/qv_index/qv_index_concordance.h"
#include "qvstd/d_string.h"
#include "qvstd/d2_strings.h"

QV_FUZZ_TARGET(qv_index_concordance)
{
    setlocale(LC_ALL, "C");
    if (size < 2)
        return 0;
    const uint32_t width = data[0];
    const uint32_t limit = data[1] % 16;
    const char *rest = reinterpret_cast<const char *>(data + 2);
    const size_t rest_size = size - 2;
    const void *nul = memchr(rest, 0, rest_size);
    const size_t query_size = nul != nullptr ? static_cast<const char *>(nul) - rest : rest_size;
    const std::string query(rest, query_size);
    const char *text = rest + query_size + (nul != nullptr ? 1 : 0);
    const size_t text_size = rest_size - query_size - (nul != nullptr ? 1 : 0);

    dd_string *words = init_dd_string(16);
    d_string *out = init_d_string(16);
    if (words != nullptr && out != nullptr) {
        const uint32_t n = split_conc_query_words(words, query.c_str());
        std::vector<const char *> pointers;
        for (uint32_t i = 0; i < n; i++)
            pointers.push_back(get_at_dd_string(words, i));
        // The text is copied so that any read past its end is seen by the sanitizers.
        std::vector<char> copy(text, text + text_size);
        extract_concordance(out, pointers.data(), static_cast<uint32_t>(pointers.size()),
                            copy.data(), copy.size(), width, limit);
    }
    free_d_string(out);
    rm_dd_string(words, 0);
    return 0;
}

QV_FUZZ_SEEDS(qv_index_concordance)
{
    const auto seed = [&sink](unsigned width, unsigned limit, const std::string &query,
                              const std::string &text) {
        std::string bytes;
        bytes.push_back(static_cast<char>(width));
        bytes.push_back(static_cast<char>(limit));
        bytes += query;
        bytes.push_back('\0');
        bytes += text;
        sink.add(bytes);
    };
    seed(30, 3, "cat", "0123 5678 cat 45678901234567890123456789");
    seed(12, 2, "New-York cat", "cat xxxxxxxxxxxxxxxxxxxxxxxxxx new\n\nyork, cat");
    seed(8, 1, "elephant", "an elephant here");
    seed(0, 1, "cat", "cat");
    seed(200, 15, "a b c", "a b c a\nb\nc cats ca\ncat");
}
