// The subset-construction core shared by the determinisations with and without default
// letters: transition cursors over the slots, and the numbering of state sets. Private to
// fso_det.cpp and fso_det_default.cpp.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "qvfs/core/fso.h"

struct dl_tab;
struct long_heap;
struct lset;

namespace fso_det_core {

// A transition cursor of the X interface; copies duplicate its bytes.
class cursor {
  public:
    explicit cursor(fso *f) : f_(f), t_(f->slots.getTransX(f)), size_(f->slots.sizeTransX(f)) {}
    ~cursor()
    {
        if (t_ != nullptr)
            f_->slots.freeTransX(f_, t_);
    }
    cursor(const cursor &) = delete;
    cursor &operator=(const cursor &) = delete;

    bool ok() const { return t_ != nullptr; }
    bool first(uint32_t s) { return f_->slots.firstTransX(f_, t_, s) != nullptr; }
    bool next() { return f_->slots.nextTransX(f_, t_) != nullptr; }
    uint32_t target() const { return f_->slots.arrStateX(f_, t_); }
    void labels(uint32_t *L) const { f_->slots.labelsX(f_, L, t_); }
    void copy_from(const cursor &c) { std::memcpy(t_, c.t_, size_); }
    void *raw() { return t_; }

  private:
    fso *f_;
    void *t_;
    uint32_t size_;
};

// Whether a representation offers what the constructions read and write.
bool reads(const fso *f);
bool writes(const fso *f);

// State sets numbered in order of first insertion through the caller's lset; targets are
// gathered on the caller's heap and drained ascending without repeats into the caller's dl.
class subsets {
  public:
    subsets(lset *sets, long_heap *heap, dl_tab *dl) : sets_(sets), heap_(heap), dl_(dl) {}
    // Empties the set table; false without memory.
    bool start();
    // Inserts a set of one state; its number.
    uint32_t add_single(uint32_t s);
    uint32_t known() const { return known_; }
    // The members of set n, ascending, into members.
    void members(uint32_t n, std::vector<uint32_t> &members) const;
    void gather(uint32_t target);
    // Drains the gathered targets; drop (unless QV_NONE) is removed unless it is the only
    // one. The set's number (a new set grows known), or QV_NONE without memory.
    uint32_t close(uint32_t drop);
    void finish();

  private:
    lset *sets_;
    long_heap *heap_;
    dl_tab *dl_;
    uint32_t known_ = 0;
};

// Whether state s of f already has a transition labelled exactly L.
bool has_labels(fso *f, cursor &c, uint32_t s, const uint32_t *L, uint32_t dim, uint32_t *buffer);

}  // namespace fso_det_core
