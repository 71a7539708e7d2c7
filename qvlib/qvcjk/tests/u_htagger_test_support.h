// Shared fixture of the hierarchical Unicode tagger tests: a character map saved once, an
// own-form pattern tagger whose tokenizer cuts at blanks (so UTF-8 words pass whole), the
// spcmdic segmenters over a small dictionary and a phrase matcher of tag strings; dictionary taggers come from the
// hand-made member parts.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvcjk/dtagger/tagger_o.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/dtagger_parts_test_support.h"
#include "qvcjk/tests/u_segmenter_test_support.h"
#include "qvcjk/u_htagger/u_htagger.h"
#include "qvcjk/u_tokenizer_file.h"
#include "qvcl/chmap.h"
#include "qvcl/tests/chmap_fixture.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_build.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvtag/tests/htagger_test_support.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"

namespace u_htagger_test {

// The words come already cut and joined by spaces: letters, digits, punctuation and every
// byte from 128 up (UTF-8 characters) are word bytes.
inline const char kWordBytes[] = "[A-Za-z0-9,.!?]";

class UHtaggerTest : public qv_test::ChmapFixture {
  protected:
    static void SetUpTestSuite()
    {
        qv_test::ChmapFixture::SetUpTestSuite();
        htagger_test::register_tagger_kinds();
        ASSERT_TRUE(u_segmenter_test::register_segmenter_kinds());
        map_path_ = new std::string(path("uh_map.bin"));
        ASSERT_EQ(save_chmap(map_path_->c_str(), full_), 1);
    }
    static void TearDownTestSuite()
    {
        delete map_path_;
        map_path_ = nullptr;
        qv_test::ChmapFixture::TearDownTestSuite();
    }
    void TearDown() override { set_qv_write_time_stamp(0); }

    const htagger_test::own_resources &resources()
    {
        if (resources_.rules.empty())
            resources_ = htagger_test::write_own_resources(dir_);
        return resources_;
    }

    // A new own-form pattern tagger over the resources with the word-byte tokenizer, saved
    // and read back once so that every part is in a form that has a memory image.
    htagger *pattern_tagger()
    {
        if (htagger_path_.empty()) {
            htagger *t = htagger_test::build_own_tagger(resources());
            EXPECT_EQ(set_tkzo_htagger(t, charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize(kWordBytes))), 1);
            htagger_path_ = dir_.at("pattern.htagger");
            EXPECT_EQ(save_htagger(htagger_path_.c_str(), t), 1);
            rm_htagger(t, 0);
        }
        return load_htagger(htagger_path_.c_str());
    }

    // A new mode-0 tagger over the segmenter of tag, with a phrase matcher of the
    // patterns when there are some. The test releases it.
    u_htagger *mode0_tagger(uint32_t tag, const std::vector<std::string> &patterns = {})
    {
        u_htagger *t = init_u_htagger();
        t->htagger = pattern_tagger();
        t->utkzo = u_segmenter_test::make_segmenter(tag);
        t->chmap = load_chmap(map_path_->c_str());
        if (!patterns.empty()) {
            d_strings *entries = init_d_strings(10);
            for (const std::string &p : patterns)
                d_strings_add_str(entries, p.c_str());
            t->np_patterns = build_from_multiple_str_fpat(static_cast<uint32_t>(patterns.size()), entries);
            rm_d_strings(entries, 0);
            // The built automata are list automata, which have no memory image.
            for (fso **f : {&t->np_patterns->forward, &t->np_patterns->reversed})
                if (*f != nullptr && (*f)->type == FSO_AT_L13) {
                    fso *packed = at_l13_fso_to_at_dir_13_fso(*f);
                    EXPECT_NE(packed, nullptr);
                    rm_fsobject(*f);
                    *f = packed;
                }
        }
        return t;
    }

    // A new tagger of mode over a hand-made member (Thai for 3, kr for 2, ar for 1, fa for 4).
    u_htagger *member_tagger(int32_t mode)
    {
        u_htagger *t = init_u_htagger();
        t->mode = mode;
        void *member = nullptr;
        switch (mode) {
        case U_HTAGGER_MODE_ARABIC: member = parts_.ar(); break;
        case U_HTAGGER_MODE_KOREAN: member = parts_.kr(1); break;
        case U_HTAGGER_MODE_THAI: member = parts_.thai(); break;
        default: member = parts_.fa(); break;
        }
        t->tagger = static_cast<tagger_o *>(member);
        set_incrmnt_count_tagger_o(t->tagger);
        return t;
    }

    static std::vector<int32_t> letters(const dl_tab *t, int n)
    {
        std::vector<int32_t> v;
        for (int i = 0; i <= n; i++)
            v.push_back(get_at_dl_tab(t, static_cast<uint32_t>(i)));
        return v;
    }

    static inline std::string *map_path_ = nullptr;
    qv_test::ScratchDir dir_;
    htagger_test::own_resources resources_;
    std::string htagger_path_;
    dtagger_parts_test::PartsMaker parts_;
};

}   // namespace u_htagger_test
