// Small dictionaries for the lookup and image tests (built as mdic_word_codes.h does) and
// their holder.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic/mdic_builder.h"
#include "qvmrph/tests/mdic_word_codes.h"
#include "qvtest/qv_test_support.h"

namespace mdic_test {

struct mdic_holder {
    mdic *md;
    explicit mdic_holder(mdic *m) : md(m) {}
    ~mdic_holder() { rm_mdic(md, 0); }
    mdic_holder(const mdic_holder &) = delete;
    mdic_holder &operator=(const mdic_holder &) = delete;
};

}  // namespace mdic_test
