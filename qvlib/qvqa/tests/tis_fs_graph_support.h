// Router graphs over a small QA index: the index written and loaded in a scratch folder,
// a graph run as an acceptor of word-number sequences ("?" transitions take any word), and
// every sequence up to a length, to compare a graph's language with a reference.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvidx/index_qa/index_qa.h"
#include "qvidx/qv_index/qvidx_kinds.h"
#include "qvidx/tests/index_qa_sample.h"
#include "qvtest/qv_test_support.h"

namespace tis_fs_graph {

using sequence = std::vector<uint32_t>;

// The sample index; "?" in its alphabet when with_any.
struct loaded_index {
    qv_test::ScratchDir dir;
    index_qa *qa = nullptr;
    explicit loaded_index(bool with_any)
    {
        if (register_qvidx_kinds() != 1)
            return;
        index_qa_sample::sample s = index_qa_sample::small();
        if (with_any) {
            s.words.push_back("?");
            s.word_map.push_back(INDEX_MAP_PUNCTUATION);
            s.compute();
        }
        const std::string prefix = dir.at("qa");
        if (s.write_files(prefix))
            qa = load_index_qa(prefix.c_str(), 1);
    }
    ~loaded_index() { rm_index_qa(qa); }
    loaded_index(const loaded_index &) = delete;
    loaded_index &operator=(const loaded_index &) = delete;
};

inline uint32_t default_letter(fso *f)
{
    props *p = f->slots.props(f);
    return p != nullptr && p->defaults != nullptr && p->dim > 0 ? p->defaults[0] : UINT32_MAX;
}

// True when some path from state 0 reads words and ends in a state of type 5.
inline bool accepts(fso *f, const sequence &words)
{
    if (f == nullptr || f->nb_states == 0)
        return false;
    const uint32_t any = default_letter(f);
    std::set<uint32_t> states{0};
    fso_trans_iterator cursor(f);
    uint32_t labels[3];
    for (uint32_t w : words) {
        std::set<uint32_t> next;
        for (uint32_t s : states)
            for (void *t = cursor.first(s); t != nullptr; t = cursor.next()) {
                f->slots.labelsX(f, labels, t);
                if (labels[0] == w || labels[0] == any)
                    next.insert(f->slots.arrStateX(f, t));
            }
        states.swap(next);
    }
    for (uint32_t s : states)
        if (f->slots.stateType(f, s) == 5)
            return true;
    return false;
}

// Every sequence of up to max_length letters of alphabet.
inline std::vector<sequence> all_sequences(const std::vector<uint32_t> &alphabet, size_t max_length)
{
    std::vector<sequence> out{{}};
    for (size_t begin = 0, n = 1; n <= max_length; n++) {
        const size_t end = out.size();
        for (size_t i = begin; i < end; i++)
            for (uint32_t a : alphabet) {
                sequence s = out[i];
                s.push_back(a);
                out.push_back(std::move(s));
            }
        begin = end;
    }
    return out;
}

}  // namespace tis_fs_graph
