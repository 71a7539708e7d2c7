// A QA passage index made by hand for the tests: an alphabet, a word map and documents as
// lists of contexts of word numbers. The four files are computed from that with the layout
// the loader reads, independently of the build, so tests of the loader, the build and the
// checker can compare against it or damage its bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "qvcl/qvcl_kinds.h"
#include "qvidx/index_qa/index_qa.h"
#include "qvidx/qv_index/qvidx_kinds.h"
#include "qvstd/file_cookies.h"
#include "qvzp/vbyte.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"
#include "zade/zade_kinds.h"
#include "qvtkzo/qvtkzo_kinds.h"

namespace index_qa_sample {

struct document {
    std::string idocs;                            // identifier text, its NUL added by the writer
    std::vector<std::vector<uint32_t>> contexts;  // word numbers (surface forms) per context
};

inline std::string le32(uint32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; i++)
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xff);
    return bytes;
}

inline std::string vbyte(uint32_t value)
{
    unsigned char code[16];
    const uint32_t n = compress_one_long_alpha_byte(code, value);
    return std::string(reinterpret_cast<const char *>(code), n);
}

struct sample {
    std::vector<std::string> words;   // alphabet texts; a word's number is its position
    std::vector<uint32_t> word_map;   // one entry per word
    std::vector<document> docs;
    std::string description;          // "" writes an absent text

    // Computed by compute().
    std::vector<uint32_t> doc_freq, last_doc, tocc_offsets, doc_contexts, context_offsets, idoc_offsets;
    std::string tocc, corpus, idocs;

    // The indexed form of word w, or INDEX_QA_NO_WORD.
    uint32_t indexed(uint32_t w) const
    {
        const uint32_t m = word_map[w];
        if (m >= INDEX_QA_NO_WORD)
            return INDEX_QA_NO_WORD;
        return word_map[m] < INDEX_QA_NO_WORD ? word_map[m] : INDEX_QA_NO_WORD;
    }

    void compute()
    {
        const size_t n = words.size();
        doc_freq.assign(n, 0);
        last_doc.assign(n, 0);
        tocc_offsets.assign(n + 1, 0);
        doc_contexts.assign(1, 0);
        context_offsets.assign(1, 0);
        idoc_offsets.assign(1, 0);
        tocc.clear();
        corpus.clear();
        idocs.clear();
        // Per word, its blocks: document, then local contexts.
        std::vector<std::vector<std::pair<uint32_t, std::vector<uint32_t>>>> blocks(n);
        uint32_t global = 0;
        for (uint32_t d = 0; d < docs.size(); d++) {
            const document &doc = docs[d];
            for (uint32_t k = 0; k < doc.contexts.size(); k++) {
                for (uint32_t w : doc.contexts[k]) {
                    corpus += vbyte(w);
                    const uint32_t f = indexed(w);
                    if (f == INDEX_QA_NO_WORD)
                        continue;
                    auto &list = blocks[f];
                    if (list.empty() || list.back().first != d)
                        list.push_back({d, {}});
                    if (list.back().second.empty() || list.back().second.back() != k)
                        list.back().second.push_back(k);
                }
                context_offsets.push_back(static_cast<uint32_t>(corpus.size()));
                global++;
            }
            doc_contexts.push_back(global);
            if (!doc.idocs.empty())
                idocs += doc.idocs + std::string(1, '\0');
            idoc_offsets.push_back(static_cast<uint32_t>(idocs.size()));
        }
        for (uint32_t f = 0; f < n; f++) {
            uint32_t previous = 0;
            for (const auto &[d, contexts] : blocks[f]) {
                std::string body = vbyte(static_cast<uint32_t>(contexts.size()));
                uint32_t previous_context = 0;
                for (uint32_t k : contexts) {
                    body += vbyte(k - previous_context);
                    previous_context = k;
                }
                tocc += vbyte(d - previous) + vbyte(static_cast<uint32_t>(body.size())) + body;
                previous = d;
                doc_freq[f]++;
                last_doc[f] = d;
            }
            tocc_offsets[f + 1] = static_cast<uint32_t>(tocc.size());
        }
    }

    uint32_t nb_contexts() const { return static_cast<uint32_t>(context_offsets.size() - 1); }

    // "%s.index_qa" without index type or tokenizer.
    std::string index_file() const
    {
        std::string b = le32(0) + le32(0) + le32(0) + le32(static_cast<uint32_t>(words.size()));
        for (const auto *table : {&word_map, &doc_freq, &last_doc, &tocc_offsets})
            for (uint32_t v : *table)
                b += le32(v);
        b += le32(0) + le32(static_cast<uint32_t>(tocc.size())) + le32(0);
        b += le32(static_cast<uint32_t>(docs.size()));
        for (uint32_t v : doc_contexts)
            b += le32(v);
        b += le32(nb_contexts());
        for (uint32_t v : context_offsets)
            b += le32(v);
        b += le32(static_cast<uint32_t>(idocs.size()));
        for (uint32_t v : idoc_offsets)
            b += le32(v);
        b += idocs;
        b += le32(static_cast<uint32_t>(description.size())) + description;
        b += le32(static_cast<uint32_t>(corpus.size()));
        return b;
    }

    // A new alphabet holding the words in order (one reference, released with rm_alph_o).
    alph_o *alphabet() const
    {
        hash_string *table = init_hash_string(64, 0);
        set_id_mapping_hash_string(table);
        alph_o *alph = hash_string_to_alph_o(table);
        for (const std::string &w : words)
            inAddString_alph_o(alph, w.c_str());
        return alph;
    }

    static bool write_bytes(const std::string &path, const std::string &bytes)
    {
        FILE *out = fopen(path.c_str(), "wb");
        if (out == nullptr)
            return false;
        const bool ok = fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
        return p_fclose(out) == 0 && ok;
    }

    // The four files under prefix; true when all were written.
    bool write_files(const std::string &prefix) const
    {
        bool ok = write_bytes(prefix + ".index_qa", index_file()) && write_bytes(prefix + ".tocc", tocc) &&
                  write_bytes(prefix + ".tcx_corpus", corpus);
        alph_o *alph = alphabet();
        FILE *out = fopen((prefix + ".alph").c_str(), "wb");
        ok = ok && out != nullptr && write_alph_o(out, alph) == 1;
        if (out != nullptr)
            ok = p_fclose(out) == 0 && ok;
        rm_alph_o(alph, 0);
        return ok;
    }
};

// The kinds loading a QA index reads (alphabets, tokenizers, classes, the index's own); 1.
inline int register_loading_kinds()
{
    register_zade_kinds();
    register_qvtkzo_kinds();
    register_qvcl_kinds();
    return register_qvidx_kinds();
}

// s's files written under prefix and loaded (full or not); null when either fails.
inline index_qa *write_and_load(const sample &s, const std::string &prefix, int full = 1)
{
    return s.write_files(prefix) ? load_index_qa(prefix.c_str(), full) : nullptr;
}

// Word numbers of the small sample.
enum : uint32_t { THE, DOT, CAT, CAT_UP, SAT, DOG, PARIS, PARIS_UP, LOC, NB_SAMPLE_WORDS };

// Three documents: one of two contexts, one empty without identifiers, one of one context.
// "the" is a stop word, "." punctuation, "LOC_" a concept: only "cat", "sat", "dog" and
// "paris" are indexed ("Cat" under cat, "Paris" under paris).
inline sample small()
{
    sample s;
    s.words = {"the", ".", "cat", "Cat", "sat", "dog", "paris", "Paris", "LOC_"};
    s.word_map = {INDEX_MAP_STOPWORD, INDEX_MAP_PUNCTUATION, CAT, CAT, SAT, DOG, PARIS, PARIS, INDEX_MAP_CONCEPT};
    s.docs = {{"id0", {{THE, CAT_UP, SAT, DOT}, {CAT, DOG}}}, {"", {}}, {"id2a", {{PARIS_UP, CAT, LOC}}}};
    s.description = "small sample";
    s.compute();
    return s;
}

}  // namespace index_qa_sample
