// speller_scratch: scratch strings and tables of one call, borrowed from the caller's pool
// or, without one, made for the call; given back on every way out. Shared by the text
// checks of a thread speller and the multi speller.
#pragma once

#include <cstdint>

#include "qvfs/algo/p_engine.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"

constexpr uint64_t SPELLER_SCRATCH_ROOM = 100;   // room of scratch made without a pool

// Empty when handed out; null after a memory error.
class pooled_string {
  public:
    explicit pooled_string(p_engine *pool)
        : pool_(pool), s_(pool != nullptr ? get_ds_p_engine(pool) : init_d_string(SPELLER_SCRATCH_ROOM))
    {
        if (s_ != nullptr)
            clear_d_string(s_);
    }
    ~pooled_string()
    {
        if (pool_ != nullptr)
            release_ds_p_engine(pool_, s_);
        else
            free_d_string(s_);
    }
    pooled_string(const pooled_string &) = delete;
    pooled_string &operator=(const pooled_string &) = delete;
    d_string *get() const { return s_; }

  private:
    p_engine *pool_;
    d_string *s_;
};

class pooled_table {
  public:
    explicit pooled_table(p_engine *pool)
        : pool_(pool), t_(pool != nullptr ? get_dl_p_engine(pool) : init_dl_tab(SPELLER_SCRATCH_ROOM))
    {
        if (t_ != nullptr)
            clear_dl_tab(t_);
    }
    ~pooled_table()
    {
        if (pool_ != nullptr)
            release_dl_p_engine(pool_, t_);
        else
            free_dl_tab(t_);
    }
    pooled_table(const pooled_table &) = delete;
    pooled_table &operator=(const pooled_table &) = delete;
    dl_tab *get() const { return t_; }

  private:
    p_engine *pool_;
    dl_tab *t_;
};
