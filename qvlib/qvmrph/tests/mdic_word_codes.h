// Small dictionaries from a word list with code numbers and a code text, made into a plain
// dictionary over an AT_L13 or AT_DIR_13 automaton. Free of the test framework, so fuzz
// targets and benches build their fixtures the way the tests do.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic/mdic_builder.h"

namespace mdic_test {

using word_codes = std::vector<std::pair<std::string, uint32_t>>;   // word, code number from 1

enum class words_kind { at_l13, at_dir_13 };

// A read stream over the bytes (closed by the caller); null when none can be had.
inline FILE *stream_of_text(const std::string &text)
{
    FILE *stream = tmpfile();
    if (stream == nullptr)
        return nullptr;
    fwrite(text.data(), 1, text.size(), stream);
    rewind(stream);
    return stream;
}

// The plain dictionary of the words (each with its code) and the code text; prefix and
// accent compile the codes with those flags and set the dictionary's modes. Null on failure.
inline mdic *make_mdic(word_codes words, const std::string &code_text, words_kind kind = words_kind::at_dir_13,
                       int prefix = 0, int accent = 0)
{
    std::sort(words.begin(), words.end());
    std::string list;
    for (const auto &[word, code] : words)
        list += word + "," + std::to_string(code - 1) + "\n";   // a line's type is its number + 1
    FILE *in = stream_of_text(list);
    if (in == nullptr)
        return nullptr;
    at_l13 *a = lst_atl13(in, 1, ',', static_cast<uint32_t>(words.size() + 1));
    fclose(in);
    fso *f = at_l13_to_fsobject(a);
    if (kind == words_kind::at_dir_13) {
        fso *packed = at_l13_fso_to_at_dir_13_fso(f);
        rm_fsobject(f);
        f = packed;
    }
    FILE *codes = stream_of_text(code_text);
    if (codes == nullptr) {
        rm_fsobject(f);
        return nullptr;
    }
    mdic *md = prefix != 0 || accent != 0 ? mk_mdic_from_fso_new(f, codes, nullptr, prefix, accent)
                                          : mk_mdic_from_fso(f, codes, nullptr);
    fclose(codes);
    if (md != nullptr) {
        md->prefix_mode = prefix;
        md->accent_mode = accent;
    }
    return md;
}

// The code text of the codes, one line each.
inline std::string code_file(const std::vector<std::string> &codes)
{
    std::string text = std::to_string(codes.size()) + "\n100\n";
    for (const std::string &c : codes)
        text += c + "\n";
    return text;
}

}  // namespace mdic_test
