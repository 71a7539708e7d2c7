// The qa_index program: a tagged-file build, its check and load test, a general build and
// one that numbers no document, and the exit statuses of a wrong command line and of work
// that fails.
#include <string>

#include <gtest/gtest.h>

#include "qvtest/qv_test_support.h"

namespace {

const std::string kData = "qvlib/qvidx/tests/testdata/index_qa/";

std::pair<int, std::string> qa_index(const std::string &arguments)
{
    return qv_test::run_shell(qv_test::build_path("qvlib/qvidx/qa_index") + " " + arguments + " 2>/dev/null");
}

TEST(IndexQaTool, BuildsChecksAndLoadTestsAnIndex)
{
    qv_test::ScratchDir dir;
    const std::string description = dir.write("index.desc", qv_test::source_path(kData + "tagged") + ":.tcx\n");
    const std::string prefix = dir.at("qa");
    EXPECT_EQ(qa_index("build-tagged " + prefix + " " + qv_test::source_path(kData + "tags.cfg") + " " + description +
                       " " + qv_test::source_path(kData + "qa_init.txt"))
                  .first,
              0);
    EXPECT_EQ(qa_index("check " + prefix).first, 0);
    const std::string corpus = prefix + ".tcx_corpus", tocc = prefix + ".tocc", index = prefix + ".index_qa";
    auto size = [](const std::string &p) { return std::to_string(qv_test::bytes_of_file(p).size()); };
    auto [status, out] = qa_index("load-test " + index + " " + size(index) + " " + corpus + " " + size(corpus) + " " +
                                  tocc + " " + size(tocc));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out.rfind("SUM ", 0), 0u) << out;
    // A count past a file's end is refused; a damaged occurrence file fails the check.
    EXPECT_EQ(qa_index("load-test " + index + " 999999999 " + corpus + " 0 " + tocc + " 0").first, 1);
    std::string bytes = qv_test::bytes_of_file(tocc);
    bytes[bytes.size() - 1] = static_cast<char>(bytes.back() + 1);
    dir.write("qa.tocc", bytes);
    EXPECT_EQ(qa_index("check " + prefix).first, 1);
}

TEST(IndexQaTool, WrongCommandLinesGiveTheUsage)
{
    for (const char *arguments : {"", "frobnicate", "check", "check a b", "build-tagged p", "load-test a 1 b 2 c x",
                                  "build-general p c - d -ext noEquals", "build-general p c - -x"}) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(qa_index(arguments).first, 2);
    }
    qv_test::ScratchDir dir;
    EXPECT_EQ(qa_index("check " + dir.at("none")).first, 1);
    EXPECT_EQ(qa_index("build-general " + dir.at("qa") + " " + dir.at("no.cfg") + " - " + dir.path()).first, 1);
}

// A general build over no document writes no index: that is a failure with its reason, also
// when an index of an earlier build is in place under the prefix.
TEST(IndexQaTool, GeneralBuildWithoutDocumentsFails)
{
    qv_test::ScratchDir dir;
    const std::string config = qv_test::source_path(kData + "general/collection.cfg");
    const std::string types = " -ext txt=TEXT -ext html=HTML -ext xml=XML";
    const std::string prefix = dir.at("qa");
    ASSERT_EQ(qa_index("build-general " + prefix + " " + config + " - " + qv_test::source_path(kData + "general/tree") +
                       types)
                  .first,
              0);
    EXPECT_EQ(qa_index("check " + prefix).first, 0);
    const std::string empty_list = dir.write("empty.list", "");
    for (const std::string &sources : {"- " + dir.at("no-such-dir"), empty_list, "- " + dir.path()}) {
        SCOPED_TRACE(sources);
        for (const std::string &at : {prefix, dir.at("fresh")}) {
            auto [status, errors] = qv_test::run_shell(qv_test::build_path("qvlib/qvidx/qa_index") +
                                                       " build-general " + at + " " + config + " " + sources + types +
                                                       " 2>&1 >/dev/null");
            EXPECT_EQ(status, 1);
            EXPECT_NE(errors.find("qa_index: no document was numbered, no index written for " + at), std::string::npos)
                << errors;
        }
    }
}

}  // namespace
