// Shared pieces of the thesaurus targets: the kinds its word index reads, and a small
// thesaurus over a Huffman text and a one-position index, the base of their seeds.
#pragma once

#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvthsrs/hf_text.h"
#include "qvthsrs/index_pf.h"
#include "qvthsrs/t_i_combo.h"
#include "qvthsrs/thesaurus.h"

namespace qv_fuzz {

// The automaton kinds the word index reads, once per process, as a program registers them.
inline void register_thesaurus_kinds()
{
    static const int registered = register_qvfs_kinds();
    (void)registered;
}

// A thesaurus over text, Huffman-coded with its entries starting at the three offsets (one a
// line), whose index gives words[i] the position of entry i; null when a step failed.
inline thesaurus *small_thesaurus(const std::string &text, const char *offsets, const char *const (&words)[3])
{
    const TextFile text_file(text);
    const TextFile offset_file(offsets);
    const TempFile bits(nullptr, 0);
    hf_text *coded = compresses_index_and_text(bits.path(), text_file.path(), offset_file.path());
    if (coded == nullptr)
        return nullptr;
    FILE *in = fopen(bits.path(), "rb");
    unsigned long p[3] = {};
    const bool read = in != nullptr && fscanf(in, "%lu %lu %lu", &p[0], &p[1], &p[2]) == 3;
    if (in != nullptr)
        fclose(in);
    index_pf *index = nullptr;
    if (read) {
        std::string source;
        for (int i = 0; i < 3; i++)
            source += std::string(words[i]) + ":" + std::to_string(p[i]) + "\n";
        const TextFile source_file(source);
        index = file_uniqu_to_index_pf(source_file.path(), ':');
    }
    if (index == nullptr) {
        rm_hf_text(coded);
        return nullptr;
    }
    // Each wrapper's raised count is the one use of what it wraps.
    itext_o *it = text_o_and_index_o_to_itext_o(hf_text_to_text_o(coded), index_pf_to_index_o(index));
    return build_thesaurus(it, 0, '|', 0, ';', 64, nullptr);
}

}  // namespace qv_fuzz
