// The qvcollection program over the committed collection of each kind, with the settings of
// that kind's golden test: its standard output is the committed golden pass. Then a wrong
// command line (the usage, status 2) and a missing file (status 1, nothing shown).
#include <string>

#include <gtest/gtest.h>

#include "general_collection_pass.h"
#include "qvtest/qv_test_support.h"

namespace {

// Relative to the source tree; data() turns it into a path that can be opened.
const std::string kData = "qvlib/qvidx/tests/testdata/";

std::string data(const std::string &relative)
{
    return qv_test::source_path(kData + relative);
}

std::string golden(const std::string &relative)
{
    return qv_test::bytes_of_file(data(relative));
}

// Status and standard output; standard error (progress, errors) is dropped or, with
// errors_only, given instead of the output.
std::pair<int, std::string> qvcollection(const std::string &arguments, bool errors_only = false)
{
    // The order of the redirections matters: 2>&1 first sends errors to where the output goes, and
    // only then is the output itself dropped. The other way round, both would be lost.
    return qv_test::run_shell(qv_test::build_path("qvlib/qvidx/qvcollection") + " " + arguments +
                              (errors_only ? " 2>&1 >/dev/null" : " 2>/dev/null"));
}

// Begins with a space because it is appended straight after other arguments.
const char kGeneralTypes[] = " -ext html=HTML -ext txt=TEXT -ext xml=XML";

TEST(QvcollectionProgram, EveryKindPrintsItsGoldenPass)
{
    qv_test::ScratchDir dir;
    // Descriptions and lists name their files by path, so they are written afresh in the scratch
    // folder with the full path of the data put in front.
    const std::string tagged_description =
        dir.write("tagged.desc", data("gf_collection/tree") + ":.sgm,.htm,.txt,.xml\n");
    const std::string xml_line = qv_test::bytes_of_file(data("xml_collection/description"));
    // Just the first line of the committed description is taken, with its newline, and the folder
    // is joined to its start.
    const std::string xml_description =
        dir.write("xml.desc", data("xml_collection/") + xml_line.substr(0, xml_line.find('\n') + 1));
    std::string list;
    // Puts the data folder in front of each line. A last line without a newline is still taken,
    // since substr up to npos reads to the end, and the empty rest then ends the loop.
    for (std::string rest = qv_test::bytes_of_file(data("general_collection/list.txt")); !rest.empty();) {
        const size_t end = rest.find('\n');
        list += data("general_collection/" + rest.substr(0, end)) + "\n";
        rest = end == std::string::npos ? "" : rest.substr(end + 1);
    }
    const std::string list_path = dir.write("list.txt", list);
    const std::string config = data("general_collection/collection.cfg");
    struct Case {
        const char *name;
        std::string arguments;
        std::string golden;
        bool paths_stripped;   // the general goldens hold paths from the data folder
    };
    const Case cases[] = {
        {"tagged", "tagged " + tagged_description + " " + data("gf_collection/tags.cfg") + " -pairs",
         "gf_collection/pass.golden", false},
        {"xml",
         "xml " + xml_description + " " + data("xml_collection/tags.cfg") + " " + data("xml_collection/fields.cfg"),
         "xml_collection/pass.golden", false},
        {"general walk", "general " + config + " -dir " + data("general_collection/tree") + kGeneralTypes,
         "general_collection/walk.golden", true},
        {"general list", "general " + config + " -list " + list_path + kGeneralTypes,
         "general_collection/list.golden", true},
        {"flat",
         "flat " + config + " " + data("flatsite_collection/records.flat") +
             " -doc '#DOC' '#END' -url '<url>' '</url>' -type '<type>' '</type>' -default txt" + kGeneralTypes,
         "flatsite_collection/pass.golden", false},
    };
    // Writes the given data files as a list, one path per line, and returns the path of that list
    // for the command line.
    const auto list_of = [&](const char *name, std::initializer_list<const char *> files) {
        std::string lines;
        for (const char *f : files)
            lines += data(f) + "\n";
        return dir.write(name, lines);
    };
    const Case listed[] = {
        {"web", "web " + list_of("web.list", {"web_collection/pages1.web", "web_collection/pages2.web"}),
         "web_collection/web_pass.golden", false},
        {"xurl", "xurl " + list_of("xurl.list", {"web_collection/urls1.xurl", "web_collection/urls2.xurl"}),
         "web_collection/xurl_pass.golden", false},
        {"lml", "lml " + list_of("lml.list", {"lml_collection/one.lml", "lml_collection/two.lml"}),
         "lml_collection/pass.golden", false},
        {"sample",
         "sample " + list_of("sample.list", {"sample_collection/s1.txt", "sample_collection/s2.txt",
                                             "sample_collection/s3.txt"}),
         "sample_collection/pass.golden", false},
    };
    for (const Case &c : listed) {
        SCOPED_TRACE(c.name);
        auto [status, out] = qvcollection(c.arguments);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(out, golden(c.golden));
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto [status, out] = qvcollection(c.arguments);
        EXPECT_EQ(status, 0);
        // The program prints full paths, which depend on where the sources lie, so the prefix is
        // cut from the output before it is compared.
        if (c.paths_stripped)
            qv_test::strip_path_prefix(out, data("general_collection/"));
        EXPECT_EQ(out, golden(c.golden));
    }
    // -no-tokens keeps the document lines and drops the token lines.
    auto [status, out] = qvcollection("-no-tokens " + cases[1].arguments);
    EXPECT_EQ(status, 0);
    // Builds the expected output from the full xml golden by leaving out the lines that start with
    // "tok ". The others are copied with their newline, hence end - at + 1.
    std::string want;
    const std::string all = golden(cases[1].golden);
    for (size_t at = 0, end; at < all.size(); at = end + 1) {
        end = all.find('\n', at);
        if (all.compare(at, 4, "tok ") != 0)
            want += all.substr(at, end - at + 1);
    }
    EXPECT_EQ(out, want);
    // Makes sure that the golden does have token lines; without them the comparison above would
    // pass even if the option did nothing.
    EXPECT_NE(want, all);
}

TEST(QvcollectionProgram, WrongCommandLineAndMissingFile)
{
    // The command gives neither -dir nor -list, and its -ext lacks the =TYPE part that the valid
    // commands have. The usage is expected on standard error, so errors_only is set.
    auto [usage_status, usage] = qvcollection("general " + data("general_collection/collection.cfg") + " -ext html",
                                              true);
    EXPECT_EQ(usage_status, 2);
    // rfind with position 0 can match only at the start, so this asks whether the text begins with
    // the usage line.
    EXPECT_EQ(usage.rfind("usage: qvcollection tagged", 0), 0u) << usage;
    qv_test::ScratchDir dir;
    const std::string missing = dir.at("no-such.flat");
    // The configuration exists and the options are well formed, so the missing records file is
    // what leads to status 1 instead of 2.
    auto [status, out] = qvcollection("flat " + data("general_collection/collection.cfg") + " " + missing +
                                      " -doc '#DOC' '#END'" + kGeneralTypes);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out, "");
    // Run a second time because one run returns either the output or the errors, not both.
    EXPECT_NE(qvcollection("flat " + data("general_collection/collection.cfg") + " " + missing +
                               " -doc '#DOC' '#END'" + kGeneralTypes,
                           true)
                  .second.find("cannot read " + missing),
              std::string::npos);
}

}  // namespace
