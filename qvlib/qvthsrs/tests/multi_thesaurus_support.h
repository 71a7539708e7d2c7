// Small files for the thesaurus tables: thesaurus files in their classifier form (a head and
// its related words a line) and the answer of one entry of a table.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "qvcl/classifier.h"
#include "qvcl/huf_hash_string.h"
#include "qvtest/qv_test_support.h"
#include "qvthsrs/multi_thesaurus.h"
#include "qvthsrs/tests/thesaurus_test_support.h"
#include "qvthsrs/thesaurus.h"

namespace multi_thesaurus_test {

// A thesaurus file under dir from "head,related,related" lines; its path.
inline std::string thesaurus_file(const qv_test::ScratchDir &dir, const std::string &name, const std::string &lines)
{
    set_trace_build_classifier(0);   // its progress lines are noise here
    const std::string source = dir.write(name + ".src", lines);
    classifier *cl = build_classifier_with_strings(source.c_str(), '/', ',', 0);
    EXPECT_NE(cl, nullptr) << name;
    const std::string path = dir.at(name);
    if (cl != nullptr) {
        EXPECT_EQ(save_classifier(path.c_str(), cl), 1) << name;
        rm_classifier(cl, 0);
    }
    return path;
}

// "n:list" of word in th, or "none" for a missing thesaurus.
inline std::string answer_of(const thesaurus *th, const char *word)
{
    return th != nullptr ? thesaurus_test::answer(word, th) : "none";
}

}  // namespace multi_thesaurus_test
