// A scratch string for calls that take a language_pkg_mem_engine: borrowed from the engine's
// morphology pool and given back when it goes, or a private heap string when the caller
// brought no engine. Package operations and their callers share it.
#pragma once

#include "qvmrph/mrph_engine.h"
#include "qvstd/d_string.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtcat/tlp/language_pkg_context.h"

class language_pkg_scratch {
  public:
    explicit language_pkg_scratch(language_pkg_mem_engine *engine)
        : pool_(engine != nullptr && engine->tag_engine != nullptr ? engine->tag_engine->mrph_engine : nullptr),
          s_(pool_ != nullptr ? get_ds_mrph_engine(pool_) : init_d_string(100))
    {
    }
    ~language_pkg_scratch()
    {
        if (pool_ != nullptr)
            release_ds_mrph_engine(pool_, s_);
        else
            free_d_string(s_);
    }
    language_pkg_scratch(const language_pkg_scratch &) = delete;
    language_pkg_scratch &operator=(const language_pkg_scratch &) = delete;
    d_string *get() const { return s_; }   // null when none could be made
    explicit operator bool() const { return s_ != nullptr; }

  private:
    mrph_engine *pool_;
    d_string *s_;
};
