// Scratch for one walk over an automaton: a transition iterator and a tuple of labels that
// cost no allocation in the usual case and never outlive the walk, so they can never refer
// to an automaton freed after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "qvfs/core/fso.h"

// Room of a zeroed iterator record made without the kind's getTransX.
constexpr uint32_t FSO_LOCAL_ITERATOR_ROOM = 64;

// Whether f's kind hands out fresh iterators that are all zero bytes of at most
// FSO_LOCAL_ITERATOR_ROOM: such an iterator holds no cursor, no pointer and nothing owned
// until firstTransX positions it, so any zeroed record of that room serves as one and is
// given up without freeTransX. Lazy kinds (resetXFSO), whose iterators come from a cache
// that is rebuilt, never qualify. Checked once per kind and thread, on an iterator of the
// kind's own given back at once; 0 as well when that iterator could not be made.
int fresh_iterator_is_zero_fso(fso *f);

// A transition iterator for one walk over f: a zeroed record on the stack when the kind
// allows it, else the kind's own (fso_trans_iterator). get() is null when none could be made.
class fso_local_iterator {
public:
    explicit fso_local_iterator(fso *f) : f_(f)
    {
        if (fresh_iterator_is_zero_fso(f) != 0)
            t_ = local_;
        else if (f->slots.getTransX != nullptr)
            t_ = made_.emplace(f).get();
    }
    fso_local_iterator(const fso_local_iterator &) = delete;
    fso_local_iterator &operator=(const fso_local_iterator &) = delete;
    void *get() const { return t_; }
    bool ok() const { return t_ != nullptr; }
    void *first(uint32_t s) const { return f_->slots.firstTransX(f_, t_, s); }
    void *next() const { return f_->slots.nextTransX(f_, t_); }

private:
    fso *f_;
    std::optional<fso_trans_iterator> made_;
    void *t_ = nullptr;
    alignas(std::max_align_t) unsigned char local_[FSO_LOCAL_ITERATOR_ROOM] = {};
};

// Room for one tuple of labels: on the stack for the usual few bands, else on the heap.
class fso_local_labels {
public:
    explicit fso_local_labels(uint32_t dim)
    {
        if (dim > kLocal) {
            heap_.resize(dim);
            data_ = heap_.data();
        }
    }
    fso_local_labels(const fso_local_labels &) = delete;
    fso_local_labels &operator=(const fso_local_labels &) = delete;
    uint32_t *data() { return data_; }

private:
    static constexpr uint32_t kLocal = 16;
    uint32_t local_[kLocal] = {};
    std::vector<uint32_t> heap_;
    uint32_t *data_ = local_;
};
