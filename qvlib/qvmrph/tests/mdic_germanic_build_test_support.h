// Builds of the German dictionary with user entries for the builder tests: the marked
// reference record, a user file and the attributes, built in a temporary directory of the
// test's own, and the analyses the result gives.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mdic_bindata_test_support.h"
#include "mdic_test_support.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic/mdic_germanic_build.h"
#include "qvmrph/mdic/mdic_lookup.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

namespace build_test {

struct build_options {
    bool compress = false;
    bool minus = false;
    bool germanic = true;
};

// The dictionary of the marked reference (parts) and the user file's text, its temporary
// files under tmpdir; the user file is written under files as user_name.
inline mdic *build_with_user(const qv_test::ScratchDir &files, const std::string &tmpdir,
                             const std::string &user_text, build_options options = {},
                             const bindata_test::bindata_parts &parts = bindata_test::marked_parts(),
                             const std::string &user_name = "user.txt")
{
    mdic_builder *b = init_mdic_builder();
    if (b == nullptr)
        return nullptr;
    set_tmpdir_mdic_builder(b, tmpdir.c_str());
    set_bindata_mdic_builder(b, bindata_test::make_bindata(parts, files));
    set_user_filename_mdic_builder(b, files.write(user_name, user_text).c_str());
    if (options.germanic)
        add_attribute_mdic_builder(b, "germanic");
    if (options.compress)
        add_attribute_mdic_builder(b, "compress");
    if (options.minus)
        add_attribute_mdic_builder(b, "minus");
    mdic *md = build_mdic(b, 0, 0);
    rm_mdic_builder(b, 0);
    return md;
}

// The analyses of word ("" when unknown); bang starts from the '!' branch (last factors).
inline std::string analyses(const mdic *md, const char *word, int bang = 0)
{
    d_string *out = init_d_string(100);
    const uint32_t n = lookup_word_nogermanic_mdic(out, word, md, bang);
    std::string text = n > 0 ? std::string(get_buff_d_string(out)) : std::string();
    free_d_string(out);
    return text;
}

// The user file of the lookup tests and what each word then answers.
inline const char *const kUserEntries =
    "kinder,kind:N.PL\n"
    "laufen,laufen:V.INF\n"
    "laufen,lauf:N.PL\n"
    "laufen,laufen:V.INF\n"   // twice: counts once
    "maus,maus:N.SG\n";       // the reference's code list: reused

struct answer {
    const char *word;
    const char *analyses;
};
inline const std::vector<answer> kAnswers = {
    {"kinder", "kind:N.PL"},       {"laufen", "lauf:N.PL,laufen:V.INF"}, {"maus", "maus:N.SG"},
    {"haus", "haus:N.SG"},         {"hauses", "haus:N.GEN"},            {"b\xe4ume", "baum:N.PL"},
    {"tuer", "tuer:N.SG"},         {"unbekannt", ""},
};

inline void expect_answers(const mdic *md)
{
    for (const answer &a : kAnswers) {
        SCOPED_TRACE(a.word);
        EXPECT_EQ(analyses(md, a.word), a.analyses);
    }
}

using mdic_test::mdic_holder;

}  // namespace build_test
