// The option checker over tables of command lines (the message of the first fault, or none)
// and the option parser over the forms it records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvix/build/flatsite_coll.h"
#include "qvix/build/ig_doc.h"
#include "qvqa/tis_router/tis_router.h"
#include "qvrux/rux_args.h"
#include "qvrux/rux_options.h"
#include "qvrux/rux_usage.h"
#include "qvtest/qv_test_support.h"
#include "zade/at_val.h"

namespace {

std::vector<const char *> argv_of(const std::vector<std::string> &words)
{
    std::vector<const char *> argv{"_rux_mox"};
    for (const std::string &w : words)
        argv.push_back(w.c_str());
    argv.push_back(nullptr);
    return argv;
}

std::string fault_of(const std::vector<std::string> &words)
{
    std::vector<const char *> argv = argv_of(words);
    return find_fault_rux_args(static_cast<int>(argv.size()) - 1, argv.data());
}

struct Case {
    std::vector<std::string> words;
    std::string fault;   // "" when the command line is accepted
};

void expect_cases(const std::vector<Case> &cases)
{
    for (const Case &c : cases) {
        std::string line;
        for (const std::string &w : c.words)
            line += w + " ";
        SCOPED_TRACE(line);
        EXPECT_EQ(fault_of(c.words), c.fault);
    }
}

std::string value_message(const std::string &option, const std::string &what)
{
    return "Error:  You must specify a value for the option \"" + option + "\", " + what + "\n";
}

TEST(RuxArgs, ValuesAreCheckedForPresenceAndForm)
{
    const std::string port = value_message("-port", "the TCP port number on which the index building or query server will listen.");
    const std::string prefix = value_message("-prefix", "the filename prefix of the index.");
    expect_cases({
        {{}, "Error:  You must specify a run mode.  Use the option \"-h\" for help.\n"},
        {{"-h", "bogus"}, "Error:  Unrecognized option \"bogus\".\n"},
        {{"-h", "-prefix", "p", "-port", "5", "-build", "-query"}, ""},
        {{"--help", "-union"}, ""},
        {{"-query", "-port", "0"}, port},
        {{"-query", "-port"}, port},
        {{"-query", "-port", "-7"}, port},
        {{"-h", "-mmap", "3"},
         value_message("-mmap", "the level of memory mapping which will be used when loading the index.  Supported "
                                "levels are 0 (no memory mapping), 1 (most data but not the table of occurences), "
                                "and 2 (include the table of occurences).")},
        {{"-h", "-ctx", "5"},
         value_message("-ctx", "4, 3, 2, 1 or 0, which says whether the index should be built with context "
                               "information to provide support for sentence and paragraph related query operators.")},
        {{"-h", "-log_level", "4"},
         value_message("-log_level", "the amount of logging to use with the query server.  Supported values are 0 (no "
                                     "logging), 1 (queries), 2 (queries and results), and 3 (queries and number of "
                                     "results).")},
        {{"-h", "-thread", "-1"}, value_message("-thread", "the number of query handler threads.")},
        {{"-query", "-port", "5", "-thread", "abc"}, ""},
        {{"-h", "-acc_size", "abc"},
         value_message("-acc_size", "1000 or 0, which saysthe size of accumulator in the index, 0 means maxium size.")},
        {{"-h", "-acc_size", "-5", "-ccd", " 1x"}, ""},
        {{"-h", "-mox_params"}, "Error: You must specify a value for the option \"-mox_params\"\n"},
        // A text value may not look like an option; a present value may.
        {{"-prefix", "-port", "0"}, prefix},
        {{"-port", "0", "-prefix"}, port},
        {{"-h", "-builder", "-x", "-parse_repository", "-"}, ""},
        {{"-h", "-boolean_term_separator", "ab"},
         "Error:  You must specify a value for the option \"-boolean_term_separator\", a single character used to "
         "separate multiple boolean terms in a single input field.\n"},
        {{"-h", "-boolean_term_separator", "|"}, ""},
        {{"-h", "-main_aux_prefix", "m", "-a"},
         "Error:  You must specify two values for the option \"-main_aux_prefix\", the filename prefixes of the main "
         "and auxiliary index segments, respectively.\n"},
        {{"-h", "-admin_port", "5"}, "Error:  There is no option \"-admin_port\".  You probably meant \"-admin-port\".\n"},
        {{"-query", "-protocol", "x"}, "Error:  The option \"-protocol\" is no longer supported.\n"},
        {{"-match_wildcard_expander", "-odd-name"}, ""},
        {{"-check_sorted", "-prefix", "p", "-op"}, ""},
    });
}

TEST(RuxArgs, ListsOfExtensionsPluginsAndSegments)
{
    const std::string ext_list =
        "Error:  You must specify a list of filename extension and filetype pairs for the option \"-ext\".\n";
    const std::string plugin_list =
        "Error:  When using the option \"-preprocessor_plugin\", you must specify a list of filename extensions "
        "terminated by a semicolon.\n";
    const std::string multi =
        "Error:  You must specify as many index filename prefixes as you said you would under the option "
        "\"-multi_prefix\".\n";
    const std::string pairs =
        "Error:  You must specify as many hostname and port pairs as you said you would under the option \"-vsvr\".\n";
    expect_cases({
        {{"-h", "-ext", ".txt", "txt"},
         "Error:  Extensions specified for the option \"-ext\" should be in the form \"txt\", not \".txt\".\n"},
        {{"-h", "-ext", "txt", "pdf"},
         "Error:  You have specified an unrecognized filetype for the option \"-ext\".  Only \"txt\", \"sgml\", "
         "\"xml\", and \"html\" are recognized at this time.\n"},
        {{"-h", "-ext", "txt", "linetxt", "htm", "html/xml", "-tkzo", "t"}, ""},
        {{"-h", "-ext"}, ext_list},
        {{"-h", "-ext", "-tkzo", "t"}, ext_list},
        {{"-h", "-ext", "txt", "-tkzo", "t"}, ext_list},
        {{"-h", "-default_type", "linetxt"},
         "Error:  You have specified an unrecognized value for the option \"-default_type\".  Only \"txt\", "
         "\"sgml\", \"xml\", and \"html\" are recognized at this time.\n"},
        {{"-h", "-default_type", "text/xml"}, ""},
        {{"-h", "-preprocessor_plugin", "pdf", ";", "C"}, ""},
        {{"-h", "-preprocessor_plugin", ";", "C"}, plugin_list},
        {{"-h", "-preprocessor_plugin", "pdf", "doc"}, plugin_list},
        {{"-h", "-preprocessor_plugin", "pdf", "-x", ";", "C"}, plugin_list},
        {{"-h", "-preprocessor_plugin", ".pdf", ";", "C"},
         "Error:  Extensions specified for the option \"-preprocessor_plugin\" should be in the form \"txt\", not "
         "\".txt\".\n"},
        {{"-h", "-preprocessor_plugin", "pdf", ";"},
         "Error:  When using the option \"-preprocessor_plugin\", you must specify a command line for the plugin "
         "program.\n"},
        {{"-query", "-multi_prefix", "2", "a", "b", "-acc_size", "10"}, ""},
        {{"-query", "-multi_prefix", "3", "a", "b"}, multi},
        {{"-query", "-multi_prefix", "2", "a", "-b"}, multi},
        {{"-query", "-multi_prefix", "99999999999999999999", "a"}, multi},
        {{"-query", "-multi_prefix", "0"},
         "Error:  You must specify a value for the option \"-multi_prefix\", the number of index segments which "
         "will be used for querying.\n"},
        {{"-query", "-vsvr", "2", "h1", "5", "h2", "6"}, ""},
        {{"-query", "-vsvr", "1", "h1", "0"}, pairs},
        {{"-query", "-vsvr", "2", "h1", "5"}, pairs},
    });
}

TEST(RuxArgs, OptionsMustFitTheRunMode)
{
    const std::string build_tools = " -prefix p -tkzo t -fields f -sent_tkzo s";
    auto words = [](const std::string &line) {
        std::vector<std::string> out;
        size_t at = 0;
        while (at < line.size()) {
            const size_t end = line.find(' ', at);
            if (end != at)
                out.push_back(line.substr(at, end - at));
            at = end == std::string::npos ? line.size() : end + 1;
        }
        return out;
    };
    struct Line {
        std::string line;
        std::string fault;
    };
    const std::vector<Line> lines = {
        {"-build -query" + build_tools, "Error:  The option \"-query\" is not valid for the run mode \"-build\".\n"},
        {"-build -prefix p", "Error:  You must specify the option \"-tkzo\" for the run mode \"-build\".\n"},
        {"-build" + build_tools,
         "Error:  You must specify the option \"-list\", \"-flatsite\", or \"-port\" for the run mode \"-build\".\n"},
        {"-build" + build_tools + " -list l",
         "Error:  If you specify the option \"-list\" for the run mode \"-build\", you must also specify the option "
         "\"-ext\".\n"},
        {"-build" + build_tools + " -list l -ext txt txt", ""},
        {"-build" + build_tools + " -list l -ext txt txt -port 5",
         "Error:  If you specify the option \"-list\" for the run mode \"-build\", you must not specify the option "
         "\"-port\".\n"},
        {"-build" + build_tools + " -port 5 -ext txt txt -connect_timeout 9", ""},
        {"-build" + build_tools + " -builder b -mmap 1", ""},
        {"-build" + build_tools + " -flatsite f -ext txt txt",
         "Error:  If you specify the option \"-flatsite\" for the run mode \"-build\", you must also specify the "
         "option \"-doc_start\".\n"},
        {"-check -list l", "Error:  If you specify the option \"-list\" for the run mode \"-check\", you must also "
                           "specify the option \"-prefix\".\n"},
        {"-check -prefix p -tkzo t", "Error:  You can only specify the option \"-tkzo\" for the run mode \"-check\" "
                                     "if you also specify \"-list\".\n"},
        {"-create_mmap -prefix p -new_prefix n",
         "Error:  You can only specify the option \"-new_prefix\" for the run mode \"-create_mmap\" if you also "
         "specify \"-sort\".\n"},
        {"-create_mmap -prefix p -sort",
         "Error:  If you specify the option \"-sort\" for the run mode \"-create_mmap\", you must also specify the "
         "option \"-new_prefix\".\n"},
        {"-build_patch -prefix p",
         "Error:  You must specify the option \"-list\" or \"-bool\" for the run mode \"-build_patch\".\n"},
        {"-callback_coll -list l",
         "Error:  You must specify the option \"-prefix\" for the run mode \"-callback_colll\".\n"},
        {"-list_words_in_alph -alph a -prefix p",
         "Error:  The option \"-prefix\" is not valid for the run mode \"-list_words_in_alph\".\n"},
        {"-xu -prefix p -port 3 -tkzo t", ""},
        {"-xu -build", "Error:  You must specify the option \"-prefix\" for the run mode \"-build\".\n"},
        {"-union -sort -prefix p -prefix2 q -new_prefix n",
         "Error:  The option \"-sort\" is not valid for the run mode \"-union\".\n"},
        {"-virtual_builder_server -tbs_port 5 -bes -bes_host h -bes_bs_port 6", ""},
        {"-virtual_builder_server -tbs_port 5 -tbs_bind 0.0.0.0 -tbs_allow 10.0.0.0/8 -index_root /srv/vbs "
         "-tbs_max_doc_len 9",
         ""},
        {"-query -prefix p -port 3 -bind 0.0.0.0 -allow 10.0.0.0/8,::1 -request_timeout 100 -max_query_depth 5 "
         "-max_query_terms 6 -max_query_values 7 -max_query_expansions 8",
         ""},
        {"-query -prefix p -max_query_depth 5 -max_query_terms 6 -max_query_values 7 -max_query_expansions 8", ""},
        {"-query -prefix p -port 3 -admin-port 4 -admin-bind 0.0.0.0 -admin-allow 10.0.0.0/8,192.0.2.7", ""},
        {"-query -prefix p -admin-allow 10.0.0.0/8",
         "Error:  You can only specify the option \"-admin-allow\" for the run mode \"-query\" if you also "
         "specify \"-port\".\n"},
        {"-query -prefix p -request_timeout 5",
         "Error:  You can only specify the option \"-request_timeout\" for the run mode \"-query\" if you also "
         "specify \"-port\".\n"},
        {"-query -tkzo t -h", ""},
        {"-query -dynamic_vsvr", "Error:  If you specify the option \"-dynamic_vsvr\" for the run mode \"-query\", "
                                 "you must also specify the option \"-port\".\n"},
        {"-query -prefix p -log_level 1 -log_prefix q",
         "Error:  You can only specify the option \"-log_level\" for the run mode \"-query\" if you also specify "
         "\"-port\".\n"},
        {"-query -port 5 -prefix p -log_level 1",
         "Error:  You must specify the options \"-log_level\" and \"-log_prefix\" together.\n"},
        {"-query -port 5 -prefix p -log_level 1 -log_prefix q -thread 2", ""},
        {"-query -port 5 -prefix p -log_prefix q",
         "Error:  You can only specify the option \"-log_prefix\" for the run mode \"-query\" if you also specify "
         "\"-log_level\".\n"},
        {"-query -port 5 -prefix p -log_level 1 -log_prefix q -max_qa_answer 3",
         "Error:  If you specify the option \"-log_level\" for the run mode \"-query\", you must not specify the "
         "option \"-max_qa_answer\".\n"},
        {"-query -prefix p -alph a -salph s",
         "Error:  You must not specify the options \"-alph\" and \"-salph\" together.\n"},
        {"-query -port 5 -tkzo t",
         "Error:  If you specify the option \"-port\" for the run mode \"-query\", you must not specify the option "
         "\"-tkzo\".\n"},
        {"-query -main_aux_prefix m a -concept_types c",
         "Error:  If you specify the option \"-main_aux_prefix\" for the run mode \"-query\", you must not specify "
         "the option \"-concept_types\".\n"},
        {"-query -sort", "Error:  You must not specify the option \"-sort\" for the run mode \"-query\".\n"},
        {"-query -tkzo t -fields f", ""},
    };
    for (const Line &l : lines) {
        SCOPED_TRACE(l.line);
        EXPECT_EQ(fault_of(words(l.line)), l.fault);
    }
}

// ------------------------------------------------------------------ option map

struct Parsed {
    int result;
    at_val *map;
    const char *operator[](const char *name) const { return get_info_value_at_val(name, map); }
};

class RuxOptions : public ::testing::Test {
  protected:
    Parsed parse(const std::vector<std::string> &words)
    {
        std::vector<const char *> argv = argv_of(words);
        at_val *map = init_at_val();
        maps.push_back(map);
        return {parse_rux_args(map, static_cast<int>(argv.size()) - 1, const_cast<char **>(argv.data())), map};
    }
    void TearDown() override
    {
        for (at_val *map : maps)
            rm_at_val(map, 0);
    }
    std::vector<at_val *> maps;
};

TEST_F(RuxOptions, RecordsEachForm)
{
    Parsed alone = parse({});
    EXPECT_EQ(alone.result, 1);
    EXPECT_EQ(nb_attributes_at_val(alone.map), 0u);

    Parsed p = parse({"stray", "-prefix", "a", "-prefix", "b", "--help", "-query", "-main_aux_prefix", "m", "a",
                      "-multi_prefix", "2", "x", "-y", "-vsvr", "1", "h", "7", "-ext", "txt", "txt", "xml", "xml",
                      "-tkzo", "t", "-union_wildcard_expander", "e1", "e2", "-preserve_flatsite_tags", "1",
                      "-tis_allow_inexact_matches"});
    EXPECT_EQ(p.result, 1);
    EXPECT_STREQ(p["-prefix"], "b");
    EXPECT_STREQ(p["-h"], "-");
    EXPECT_STREQ(p["-query"], "-");
    EXPECT_STREQ(p["-main_aux_prefix"], " m a");
    EXPECT_STREQ(p["-multi_prefix"], "2 x -y");
    EXPECT_STREQ(p["-vsvr"], "1 h 7");
    EXPECT_STREQ(p["-ext"], "txt txt xml xml ");
    EXPECT_STREQ(p["-tkzo"], "t");
    EXPECT_STREQ(p["-expo1"], "e1");
    EXPECT_STREQ(p["-expo2"], "e2");
    EXPECT_STREQ(p["-union_wildcard_expander"], "-");
    EXPECT_EQ(p["stray"], nullptr);
    EXPECT_EQ(p["-preserve_flatsite_tags"], nullptr);
    EXPECT_EQ(p["-tis_allow_inexact_matches"], nullptr);
}

TEST_F(RuxOptions, CommandLinesAndTheEntriesTheyLeave)
{
    using Entries = std::vector<std::pair<std::string, std::string>>;
    struct Line {
        std::vector<std::string> words;
        Entries want;   // every entry of the map, in the order first set
    };
    const std::vector<Line> lines = {
        {{"-ext", "-tkzo", "t"}, {{"-ext", ""}, {"-tkzo", "t"}}},
        {{"-main_builder_prefix", "m", "b", "-h"}, {{"-main_builder_prefix", " m b"}, {"-h", "-"}}},
        {{"-multi_prefix", "0", "-query"}, {{"-multi_prefix", "0"}, {"-query", "-"}}},
        {{"-multi_prefix", "-3", "x"}, {{"-multi_prefix", "-3"}}},
        {{"-vsvr", "2", "h1", "1", "h2", "2"}, {{"-vsvr", "2 h1 1 h2 2"}}},
        {{"-bes", "-bes_qs_port", "7", "-bes_bs_port", "8", "-bes_prefix", "/i", "-thread", "3"},
         {{"-bes_max_servers", "0"}, {"-bes_0_qs_port", "7"}, {"-bes_0_bs_port", "8"}, {"-bes_0_prefix", "/i"},
          {"-thread", "3"}}},
        {{"-prefix", "-weird", "-admin-port", "9"}, {{"-prefix", "-weird"}, {"-admin-port", "9"}}},
        {{"-query", "-query", "-prefix", "a", "-prefix", "b"}, {{"-query", "-"}, {"-prefix", "b"}}},
    };
    for (const Line &line : lines) {
        SCOPED_TRACE(line.words.front());
        Parsed p = parse(line.words);
        EXPECT_EQ(p.result, 1);
        Entries got;
        for (uint32_t i = 0; i < nb_attributes_at_val(p.map); i++) {
            const char *name = get_attribute_at_val(p.map, i);
            got.emplace_back(name, p[name]);
        }
        EXPECT_EQ(got, line.want);
    }
}

TEST_F(RuxOptions, ProcessWideSwitchesTakeEffectWhileParsing)
{
    const char separator = get_boolean_term_separator_ig_doc();
    const int preserve = get_preserve_flatsite_tags();
    Parsed p = parse({"-boolean_term_separator", ";,", "-preserve_flatsite_tags", " 12x", "-tis_allow_inexact_matches"});
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(get_boolean_term_separator_ig_doc(), ';');
    EXPECT_EQ(get_preserve_flatsite_tags(), 12);
    EXPECT_EQ(get_allow_inexact_matches_tis_router(), 1);
    EXPECT_EQ(nb_attributes_at_val(p.map), 0u);
    set_boolean_term_separator_ig_doc(separator);
    set_preserve_flatsite_tags(preserve);
    set_allow_inexact_matches_tis_router(0);
}

TEST_F(RuxOptions, NumberedEntriesOfRecognisersPluginsAndBackEnds)
{
    Parsed p = parse({"-phrase_recognizer", "en", "en.cm", "-phrase_recognizer", "fr", "fr.cm", "-bes_host", "h0",
                      "-bes", "-bes_host", "h1", "-bes", "-bes_host", "h2", "-bes_max_segments", "4",
                      "-preprocessor_plugin", "pdf", "doc", ";", "P1", "-preprocessor_plugin", "ps", ";", "P2"});
    EXPECT_EQ(p.result, 1);
    EXPECT_STREQ(p["number_of_phrase_recognizers"], "2");
    EXPECT_STREQ(p["phrase_recognizer_language_0"], "en");
    EXPECT_STREQ(p["phrase_recognizer_filename_0"], "en.cm");
    EXPECT_STREQ(p["phrase_recognizer_language_1"], "fr");
    EXPECT_STREQ(p["phrase_recognizer_filename_1"], "fr.cm");
    EXPECT_STREQ(p["-bes_-1_host"], "h0");
    EXPECT_STREQ(p["-bes_max_servers"], "1");
    EXPECT_STREQ(p["-bes_0_host"], "h1");
    EXPECT_STREQ(p["-bes_1_host"], "h2");
    EXPECT_STREQ(p["-bes_1_max_segments"], "4");
    EXPECT_STREQ(p["number_of_preprocessor_plugins"], "2");
    EXPECT_STREQ(p["preprocessor_plugin_0_number_of_exts"], "2");
    EXPECT_STREQ(p["preprocessor_plugin_0_ext_0"], "pdf");
    EXPECT_STREQ(p["preprocessor_plugin_0_ext_1"], "doc");
    EXPECT_STREQ(p["preprocessor_plugin_0_command_line"], "P1");
    EXPECT_STREQ(p["preprocessor_plugin_1_number_of_exts"], "1");
    EXPECT_STREQ(p["preprocessor_plugin_1_ext_0"], "ps");
    EXPECT_STREQ(p["preprocessor_plugin_1_command_line"], "P2");
}

TEST_F(RuxOptions, MissingValuesStopTheParseAndKeepWhatWasRead)
{
    const std::vector<std::vector<std::string>> missing = {
        {"-prefix"}, {"-main_aux_prefix", "m"}, {"-multi_prefix", "2", "a"}, {"-multi_prefix"},
        {"-vsvr", "1", "h"}, {"-ext"}, {"-preprocessor_plugin", "pdf", ";"}, {"-preprocessor_plugin", "pdf"},
        {"-phrase_recognizer", "en"}, {"-boolean_term_separator"},
    };
    for (const std::vector<std::string> &tail : missing) {
        SCOPED_TRACE(tail.front());
        std::vector<std::string> words = {"-tkzo", "t"};
        words.insert(words.end(), tail.begin(), tail.end());
        Parsed p = parse(words);
        EXPECT_EQ(p.result, 0);
        EXPECT_STREQ(p["-tkzo"], "t");
    }
}

// The usage line of each server mode names the options of this edition the checker accepts
// there, under the names the checker knows.
TEST(RuxUsage, ServerLinesNameTheOptionsTheCheckerAccepts)
{
    const std::string usage = qv_test::bytes_written_by([](FILE *out) { print_usage(out); });
    auto line_of = [&](const std::string &start) {
        const size_t at = usage.find("\n" + start + " ");
        return at == std::string::npos ? std::string() : usage.substr(at + 1, usage.find('\n', at + 1) - at - 1);
    };
    const std::vector<std::string> tbs = {"-tkzo", "t", "-fields", "f", "-sent_tkzo", "s", "-ext", "txt", "txt"};
    struct Case {
        std::string mode;                  // the usage line starts "_rux " mode
        std::vector<std::string> command;  // the mode's required options
        std::vector<std::string> option;   // the option named, with what it needs
    };
    std::vector<Case> cases;
    const std::vector<std::vector<std::string>> of_servers = {
        {"-index_root", "dir"},     {"-tbs_bind", "0.0.0.0"},       {"-tbs_allow", "10.0.0.0/8"},
        {"-tbs_max_doc_len", "10"}, {"-tbs_max_nb_docs", "10"}, {"-tbs_max_command_bytes", "10"},
    };
    std::vector<std::string> builder_server = {"-builder_server"};
    builder_server.insert(builder_server.end(), tbs.begin(), tbs.end());
    for (const std::vector<std::string> &option : of_servers) {
        cases.push_back({"-builder_server", builder_server, option});
        cases.push_back({"-virtual_builder_server", {"-virtual_builder_server", "-tbs_port", "1"}, option});
    }
    for (const char *port : {"-bes_bs_port", "-bes_qs_port"})
        cases.push_back({"-virtual_builder_server", {"-virtual_builder_server", "-tbs_port", "1", "-bes"}, {port, "1"}});
    cases.push_back({"-query", {"-query"}, {"-index_root", "dir"}});
    cases.push_back({"-query", {"-query", "-prefix", "p"}, {"-get_doc_root", "docs"}});
    for (const std::vector<std::string> &option : std::vector<std::vector<std::string>>{
             {"-bind", "0.0.0.0"}, {"-allow", "10.0.0.0/8"}, {"-admin-bind", "0.0.0.0"}, {"-admin-allow", "10.0.0.0/8"},
             {"-request_timeout", "9"}, {"-max_query_depth", "9"},
             {"-max_query_terms", "9"}, {"-max_query_values", "9"}, {"-max_query_expansions", "9"}})
        cases.push_back({"-query", {"-query", "-prefix", "p", "-port", "1"}, option});
    cases.push_back({"-query", {"-query", "-prefix", "p", "-authenticator", "1 http://h/a"}, {"-auth_proxy", "h:80"}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode + " " + c.option[0]);
        std::vector<std::string> words = c.command;
        words.insert(words.end(), c.option.begin(), c.option.end());
        EXPECT_EQ(fault_of(words), "");
        const std::string line = line_of("_rux " + c.mode);
        EXPECT_TRUE(line.find("[" + c.option[0] + " ") != std::string::npos ||
                    line.find(" " + c.option[0] + " ") != std::string::npos)
            << line;
    }
    // Names the checker does not know are not offered.
    for (const char *gone : {"[-bes_port ", " -proxy "})
        EXPECT_EQ(usage.find(gone), std::string::npos) << gone;
}

}  // namespace
