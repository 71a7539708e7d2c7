// Small segmenting dictionaries assembled by hand for the walk and the kinds' tests: stem
// and affix automata from numbered word files, the sequence automaton from a plain list (or
// a regular pattern), entries and pool filled directly, so every case can be traced.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvmrph/mdic/mdic.h"
#include "qvstd/file_cookies.h"
#include "qvstd/mem_image.h"
#include "qvtest/qv_test_support.h"
#include "qvltk/treg.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic_o/def_mdic.h"
#include "qvmrph/mdic_o/mdic_o.h"
#include "qvmrph/mdic_o/seg_mdic.h"
#include "qvmrph/mdic_o/seg_mdic_result.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"

namespace seg_test {

struct analysis {
    std::string stem;
    std::string tag;
};
struct stem_entry {
    std::string word;
    std::vector<analysis> analyses;
};
struct affix_entry {
    std::string pattern;                 // over "^" word "$"
    std::vector<std::string> strings;    // replacements
};

class pool_builder {
  public:
    pool_builder() { intern(""); }
    int32_t intern(const std::string &s)
    {
        auto it = offsets_.find(s);
        if (it != offsets_.end())
            return it->second;
        const auto at = static_cast<int32_t>(bytes_.size());
        bytes_.append(s);
        bytes_.push_back('\0');
        offsets_[s] = at;
        return at;
    }
    d_string *make() const
    {
        d_string *text = init_d_string(bytes_.size() + 1);
        memcpy_d_string(text, bytes_.data(), bytes_.size());
        return text;
    }
    uint32_t size() const { return static_cast<uint32_t>(bytes_.size()); }

  private:
    std::string bytes_;
    std::map<std::string, int32_t> offsets_;
};

// The numbered automaton of words (word i gets final type i + 1).
inline fso *numbered_automaton(const std::vector<std::string> &words, const std::string &path)
{
    std::vector<std::pair<std::string, size_t>> sorted;
    for (size_t i = 0; i < words.size(); i++)
        sorted.emplace_back(words[i], i);
    std::sort(sorted.begin(), sorted.end());
    {
        std::ofstream out(path, std::ios::binary);
        for (const auto &[w, i] : sorted)
            out << w << "," << i << "\n";
    }
    return build_fso_mdic_o(path.c_str(), 1);
}

inline fso *plain_automaton(std::vector<std::string> lines, const std::string &path)
{
    std::sort(lines.begin(), lines.end());
    {
        std::ofstream out(path, std::ios::binary);
        for (const std::string &l : lines)
            out << l << "\n";
    }
    return build_fso_mdic_o(path.c_str(), 0);
}

inline int32_t *offsets_list(const std::vector<int32_t> &values)
{
    auto *list = static_cast<int32_t *>(qv_alloc(std::max<size_t>(1, values.size()) * sizeof(int32_t)));
    std::copy(values.begin(), values.end(), list);
    return list;
}

// A dictionary of the given type word. sequences: plain lines ("N/V/"); sequence_regex, when
// not empty, replaces them by one regular pattern. stem_regex, when not empty, replaces the
// stem automaton by a pattern whose final states have type 5 (entry 4).
struct hand_dictionary {
    int32_t type = MDIC_O_AR_SEG;
    std::vector<stem_entry> stems;
    std::vector<affix_entry> affixes;
    std::vector<std::string> sequences;
    std::string sequence_regex;
    std::string stem_regex;
};

inline seg_mdic *make_seg_mdic(const hand_dictionary &h, const std::string &dir)
{
    seg_mdic *d = init_seg_mdic(h.type);
    pool_builder pool;
    std::vector<std::string> words;
    d->nb_entries = static_cast<uint32_t>(h.stems.size());
    d->entry_stems = static_cast<int32_t **>(qv_alloc0(std::max<size_t>(1, h.stems.size()) * sizeof(int32_t *)));
    d->entry_tags = static_cast<int32_t **>(qv_alloc0(std::max<size_t>(1, h.stems.size()) * sizeof(int32_t *)));
    d->entry_counts = static_cast<uint32_t *>(qv_alloc0(std::max<size_t>(1, h.stems.size()) * sizeof(uint32_t)));
    for (size_t k = 0; k < h.stems.size(); k++) {
        std::vector<int32_t> stems, tags;
        for (const analysis &a : h.stems[k].analyses) {
            stems.push_back(pool.intern(a.stem));
            tags.push_back(pool.intern(a.tag));
        }
        d->entry_stems[k] = offsets_list(stems);
        d->entry_tags[k] = offsets_list(tags);
        d->entry_counts[k] = static_cast<uint32_t>(stems.size());
        words.push_back(h.stems[k].word);
    }
    d->stem_fso = h.stem_regex.empty() ? numbered_automaton(words, dir + "/stems.txt")
                                       : regex_to_fso_treg(h.stem_regex.c_str(), nullptr, nullptr, nullptr);
    if (!h.affixes.empty()) {
        std::vector<std::string> patterns;
        d->nb_affix_entries = static_cast<uint32_t>(h.affixes.size());
        d->affix_strings = static_cast<int32_t **>(qv_alloc0(h.affixes.size() * sizeof(int32_t *)));
        d->affix_counts = static_cast<uint32_t *>(qv_alloc0(h.affixes.size() * sizeof(uint32_t)));
        for (size_t k = 0; k < h.affixes.size(); k++) {
            std::vector<int32_t> strings;
            for (const std::string &s : h.affixes[k].strings)
                strings.push_back(pool.intern(s));
            d->affix_strings[k] = offsets_list(strings);
            d->affix_counts[k] = static_cast<uint32_t>(strings.size());
            patterns.push_back(h.affixes[k].pattern);
        }
        d->affix_fso = numbered_automaton(patterns, dir + "/affixes.txt");
    }
    d->sequence_fso = h.sequence_regex.empty()
                          ? plain_automaton(h.sequences, dir + "/sequences.txt")
                          : regex_to_fso_treg(h.sequence_regex.c_str(), nullptr, nullptr, nullptr);
    d->text = pool.make();
    d->text_len = pool.size();
    EXPECT_NE(d->stem_fso, nullptr);
    EXPECT_NE(d->sequence_fso, nullptr);
    return d;
}

// Roots and tags as pairs.
using root_list = std::vector<std::pair<std::string, std::string>>;

template <typename Roots>
root_list roots_of(Roots get_roots, const char *word, const seg_mdic *d)
{
    d_strings *roots = init_d_strings(10);
    d_strings *tags = init_d_strings(10);
    const uint32_t n = get_roots(roots, tags, word, d, nullptr);
    root_list found;
    for (uint32_t i = 0; i < n; i++)
        found.emplace_back(get_at_d_strings(nullptr, roots, i), get_at_d_strings(nullptr, tags, i));
    rm_d_strings(roots, 0);
    rm_d_strings(tags, 0);
    return found;
}

// Every segmentation's to_string text, in number order, and every dictionary result's
// to_dic_string text with its segmentation number.
struct lookup_texts {
    std::vector<std::string> segmentations;
    std::vector<std::pair<std::string, uint32_t>> dictionary;
};

inline lookup_texts texts_of(const seg_mdic_result *r)
{
    lookup_texts t;
    d_string *buffer = init_d_string(64);
    for (uint32_t n = 0; n < get_nb_results_seg_mdic_result(r); n++)
        t.segmentations.emplace_back(to_string_seg_mdic_result(buffer, r, n));
    for (uint32_t d = 0; d < get_nb_dic_results_seg_mdic_result(r); d++)
        t.dictionary.emplace_back(to_dic_string_seg_mdic_result(buffer, r, d), dic_id_to_id_seg_mdic_result(r, d));
    free_d_string(buffer);
    return t;
}

// Every answer the shell gives for the words: roots and, for kinds that look up, the texts
// of the segmentation results.
struct answers {
    std::vector<root_list> roots;
    std::vector<lookup_texts> lookups;
    bool operator==(const answers &o) const
    {
        if (roots != o.roots || lookups.size() != o.lookups.size())
            return false;
        for (size_t i = 0; i < lookups.size(); i++)
            if (lookups[i].segmentations != o.lookups[i].segmentations ||
                lookups[i].dictionary != o.lookups[i].dictionary)
                return false;
        return true;
    }
};

inline answers answers_of(const mdic_o *d, const std::vector<std::string> &words)
{
    answers a;
    mdic_result_o *r = init_mdic_result_o(d->type);
    for (const std::string &w : words) {
        d_strings *roots = init_d_strings(10);
        d_strings *tags = init_d_strings(10);
        const uint32_t n = get_roots_mdic_o(roots, tags, w.c_str(), d);
        root_list found;
        for (uint32_t i = 0; i < n; i++)
            found.emplace_back(get_at_d_strings(nullptr, roots, i), get_at_d_strings(nullptr, tags, i));
        a.roots.push_back(found);
        rm_d_strings(roots, 0);
        rm_d_strings(tags, 0);
        if (r != nullptr) {
            lookup_mdic_o(r, w.c_str(), d);
            a.lookups.push_back(texts_of(reinterpret_cast<const seg_mdic_result *>(r)));
        }
    }
    free_mdic_result_o(r);
    return a;
}

// The image serialize lays into a zero-filled block of size bytes, copied to a fresh buffer
// and the first block freed, so that it is relocated at another address; extent names the
// copy.
inline std::vector<uint64_t> moved_image(uint64_t size, const std::function<uint64_t(void *)> &serialize,
                                         image_extent *extent)
{
    auto *built = static_cast<uint64_t *>(qv_alloc0(size));
    EXPECT_EQ(serialize(built), size);
    std::vector<uint64_t> moved(size / 8);
    std::memcpy(moved.data(), built, size);
    qv_free(built);
    *extent = qv_test::extent_between(built, moved.data(), size);
    return moved;
}

// A kind's tests: the kinds registered, a scratch directory, hand-made dictionaries in it
// and text files written there.
class KindTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(register_qvmrph_kinds(), 1); }
    qv_test::ScratchDir dir;
    seg_mdic *make(const hand_dictionary &h) { return make_seg_mdic(h, dir.path()); }
    std::string write_text(const char *name, const std::string &text) const
    {
        const std::string path = dir.path() + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

// The same answers after a write and read through the shell, from an image relocated at
// another address (the first block freed), and from an mdic of version 11 that carries d.
inline void expect_answers_survive(seg_mdic *d, const std::vector<std::string> &words, const std::string &dir)
{
    auto *as_o = reinterpret_cast<mdic_o *>(d);
    const answers want = answers_of(as_o, words);
    {
        const std::string path = dir + "/round.bin";
        FILE *out = fopen(path.c_str(), "wb");
        ASSERT_EQ(fwrite_mdic_o(as_o, out), 1);
        fclose(out);
        mdic_o *back = load_mdic_o(path.c_str());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->type, d->type);
        EXPECT_TRUE(answers_of(back, words) == want) << "read back";
        free_mdic_o(back);
    }
    {
        const uint64_t size = mem_seg_mdic(d);
        ASSERT_GT(size, 0u);
        image_extent extent;
        std::vector<uint64_t> moved = moved_image(size, [d](void *place) { return serialize_seg_mdic(place, d); }, &extent);
        seg_mdic *image = offset_pointers_seg_mdic(moved.data(), &extent);
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(answers_of(reinterpret_cast<mdic_o *>(image), words) == want) << "image";
        rm_offset_seg_mdic(image, nullptr);
    }
    {
        // The shell wraps every kind but the default one, which wraps itself.
        mdic *md = d->type == MDIC_O_DEFAULT ? init_mdic_def_mdic(d) : init_mdic_mdic_o(as_o);
        ASSERT_NE(md, nullptr);
        FILE *stream = tmpfile();
        ASSERT_EQ(write_mdic(stream, md), 1);
        rewind(stream);
        mdic *back = read_mdic(stream);
        p_fclose(stream);
        ASSERT_NE(back, nullptr);
        ASSERT_NE(back->lang_dic, nullptr);
        EXPECT_EQ(back->lang_dic->type, d->type);
        EXPECT_TRUE(answers_of(back->lang_dic, words) == want) << "mdic";
        rm_mdic(back, 0);
        md->lang_dic = nullptr;   // d stays the caller's
        d->use_count--;
        rm_mdic(md, 0);
    }
}

}   // namespace seg_test
