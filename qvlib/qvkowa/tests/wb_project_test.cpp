// Workbench projects: the name check and guarded removal, term edits and their messages,
// Taxonomy.xml written byte for byte and read back, saves that keep the old files on
// failure, the rule configuration, lazy compilation and test runs.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qvkowa/li_build/li_repository.h"
#include "qvkowa/tests/rule_tokenizer_fixture.h"
#include "qvkowa/workbench/wb_names.h"
#include "qvkowa/workbench/wb_project.h"
#include "qvkowa/workbench/wb_requests.h"
#include "qvkowa/workbench/wb_terms.h"
#include "qvkowa/workbench/wb_test_run.h"
#include "qvtest/qv_test_support.h"
#include "qvkowa/tests/wb_test_support.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/gtree.h"

namespace {

using qv_test::ErrorRecorder;
using qv_test::ScratchDir;

// A project "rules" in language "en" made under a scratch folder, with its error list.
struct Project {
    // Members are initialised in the order they stand here, so dir must come before parent, whose
    // value is built from dir.path(). It is also destroyed after the destructor body has freed the
    // project and its errors.
    ScratchDir dir;
    std::string parent = dir.path() + "/";
    lo_project *project = init_lo_project();
    lo_error *errors = init_lo_error();
    // Creation is checked with EXPECT_EQ because the fatal ASSERT forms of GoogleTest return a
    // value expression and do not compile in a constructor. A failed creation is therefore
    // recorded and the test body still runs.
    explicit Project(bool make = true)
    {
        if (make) {
            EXPECT_EQ(new_project_lo_project(project, "rules", parent.c_str(), "en", errors), 1);
        }
    }
    ~Project()
    {
        free_lo_error(errors);
        free_lo_project(project);
    }
    // The destructor frees two raw pointers, so a copied Project would free the same records a
    // second time.
    Project(const Project &) = delete;
    Project &operator=(const Project &) = delete;

    // The layout is parent, project name, language, so "Data/x.txt" becomes
    // <scratch>/rules/en/Data/x.txt. An empty argument gives the language folder itself with its
    // trailing slash.
    std::string at(const std::string &relative) const { return parent + "rules/en/" + relative; }
    // The path names the parent, not the new term: x with "/root/a" ends up at /root/a/x. A null
    // path puts the term at the top, which is how each test here makes its root.
    int add(const char *name, const char *path) { return new_term_lo_project(project, name, path, errors); }
    // Loads into the same lo_project that was saved, so what a test reads after this call has come
    // back from the files. Edits that were not saved before it would not show.
    int reopen() { return open_project_lo_project(project, "rules", parent.c_str(), "en", errors); }
    // A failed lookup leaves out empty, which looks the same as a term whose definition is empty.
    // The expectation inside tells the two apart and prints the term's name.
    std::string def(const char *name)
    {
        std::string out;
        EXPECT_EQ(get_term_def_lo_project(&out, project, name, errors), 1) << name;
        return out;
    }
};

TEST(WbNames, NamesThatCouldLeaveTheirFolderAreRefused)
{
    // The cases sit on both sides of the length limit, LO_NAME_MAX characters passing and one more
    // failing. A single dot or a space inside a name is allowed, while "..", either kind of slash
    // and control characters are refused.
    struct Case {
        std::string name;
        bool ok;
    } cases[] = {
        {"animals", true},       {"Tier A.b", true},        {std::string(LO_NAME_MAX, 'x'), true},
        {"", false},             {".", false},              {"..", false},
        {"a..b", false},         {"a/b", false},            {"a\\b", false},
        {"a\nb", false},         {"a\x7f", false},          {std::string(LO_NAME_MAX + 1, 'x'), false},
    };
    for (const Case &c : cases) {
        lo_error *errors = init_lo_error();
        EXPECT_EQ(check_name_lo(c.name.c_str(), "term", errors), c.ok ? 1 : 0) << c.name;
        EXPECT_EQ(get_nb_errors_lo_error(errors), c.ok ? 0u : 1u) << c.name;
        if (!c.ok) {
            // rfind with start position 0 can match only at the beginning, so this is a prefix
            // test: it gives 0 on a match and npos otherwise. The reason after the prefix differs
            // from case to case and is left open.
            EXPECT_EQ(std::string(get_lo_error(errors, 0)).rfind("Invalid term name: ", 0), 0u) << c.name;
        }
        free_lo_error(errors);
    }
    // The error list is optional: with no name and nowhere to report it, the check still answers
    // 0.
    EXPECT_EQ(check_name_lo(nullptr, "term", nullptr), 0);
}

TEST(WbNames, RemovalStaysInsideItsRootAndNeverFollowsLinks)
{
    // The two scratch folders are unrelated, and root reaches outside only through links. One link
    // lies inside sub, so that the later removal of sub has to deal with it, and one lies directly
    // in root for the containment check.
    ScratchDir root, outside;
    outside.write("keep.txt", "k");
    ASSERT_EQ(mkdir(root.at("sub").c_str(), 0700), 0);
    root.write("sub/a.txt", "a");
    ASSERT_EQ(symlink(outside.path().c_str(), root.at("sub/link").c_str()), 0);
    ASSERT_EQ(symlink(outside.path().c_str(), root.at("away").c_str()), 0);

    // sub/x does not exist, yet the path counts as sub/a.txt, which is inside. The next path steps
    // up twice from sub, one level above root, and is refused.
    EXPECT_EQ(is_inside_dir_lo(root.at("sub/x/../a.txt").c_str(), root.path().c_str()), 1);
    EXPECT_EQ(is_inside_dir_lo(root.at("sub/../../etc").c_str(), root.path().c_str()), 0);
    EXPECT_EQ(is_inside_dir_lo(root.at("away/keep.txt").c_str(), root.path().c_str()), 0);   // through a link
    // Inside means strictly below: the root does not count as lying in itself.
    EXPECT_EQ(is_inside_dir_lo(root.path().c_str(), root.path().c_str()), 0);

    // The refusal comes first, so that keep.txt, read further down, vouches for both this call and
    // the removal of sub with its link.
    EXPECT_EQ(remove_dir_inside_lo(outside.path().c_str(), root.path().c_str()), 0);
    EXPECT_EQ(remove_dir_inside_lo(root.at("sub").c_str(), root.path().c_str()), 1);
    EXPECT_FALSE(qv_test::exists(root.at("sub")));
    EXPECT_EQ(qv_test::bytes_of_file(outside.at("keep.txt")), "k");   // the link went, not its target
    EXPECT_EQ(remove_dir_inside_lo(root.at("sub").c_str(), root.path().c_str()), 1);   // already gone
}

TEST(WbProject, NewProjectMakesItsFoldersAndRefusesUnsafeNames)
{
    Project p;
    // The empty entry stands for the language folder itself. All three must be open to their owner
    // only.
    for (const char *folder : {"", "Data", "Build"}) {
        EXPECT_TRUE(qv_test::is_directory(p.at(folder))) << folder;
        EXPECT_EQ(qv_test::permission_bits(p.at(folder)), 0700) << folder;
    }
    std::string build;
    get_build_dir_lo_project(&build, p.project);
    EXPECT_EQ(build, p.at("Build"));

    // A separate model and error list are used, so the project already made and its own messages
    // stay out of the comparison below.
    lo_model *model = init_lo_model();
    lo_error *errors = init_lo_error();
    // Each refused call adds two messages, first the reason from the name check and then the
    // general failure. The list is not cleared between the two calls, which makes four entries in
    // call order.
    EXPECT_EQ(new_project_lo_model(model, "../up", p.parent.c_str(), "en", errors), 0);
    EXPECT_EQ(new_project_lo_model(model, "ok", p.parent.c_str(), "e/n", errors), 0);
    EXPECT_EQ(messages(errors), (std::vector<std::string>{"Invalid project name: the name holds \"..\" or is \".\"",
                                                          "can't create project folders",
                                                          "Invalid language name: the name holds a path separator",
                                                          "can't create project folders"}));
    EXPECT_FALSE(qv_test::exists(p.dir.at("up")));
    // Here the project name was valid and only the language was bad, so a missing folder shows
    // that no half-made project is left on disk.
    EXPECT_FALSE(qv_test::exists(p.dir.at("ok")));
    EXPECT_EQ(new_project_lo_model(nullptr, "a", "b", "c", errors), 0);
    free_lo_error(errors);
    free_lo_model(model);
}

TEST(WbProject, NamesLeaveRoomForTheFileSuffixTheyGet)
{
    // A term is saved as <term>.txt and a project builds <project>.config, each through a
    // staged name: a name that fits alone but not with those would make every save fail.
    Project p;
    ASSERT_EQ(p.add("top", nullptr), 1);
    // This is the longest term a project accepts. One letter more is refused by the project,
    // although check_name_lo alone takes names up to LO_NAME_MAX.
    const std::string longest_term(LO_NAME_MAX - LO_TERM_SUFFIX, 't');
    EXPECT_EQ(p.add((longest_term + "t").c_str(), "/top"), 0);
    EXPECT_EQ(messages(p.errors), (std::vector<std::string>{"Invalid term name: the name is too long"}));
    ASSERT_EQ(p.add(longest_term.c_str(), "/top"), 1);
    // The definition gives the save a file named after the term to write, and reopening reads it
    // back. Without these steps only the length check in memory would be covered, not the room
    // left for the suffix.
    ASSERT_EQ(set_term_def_lo_project(p.project, longest_term.c_str(), "CLASSIFIER:T:t", p.errors), 1);
    ASSERT_EQ(save_project_lo_project(p.project), 1);
    ASSERT_EQ(p.reopen(), 1);
    EXPECT_EQ(p.def(longest_term.c_str()), "CLASSIFIER:T:t");

    const std::string longest_project(LO_NAME_MAX - LO_PROJECT_SUFFIX, 'p');
    lo_project *project = init_lo_project();
    // The list still holds the message about the long term. Without clearing it, the comparison
    // two lines on would see two entries.
    clear_lo_error(p.errors);
    EXPECT_EQ(new_project_lo_project(project, (longest_project + "p").c_str(), p.parent.c_str(), "en", p.errors), 0);
    EXPECT_EQ(messages(p.errors), (std::vector<std::string>{"Invalid project name: the name is too long"}));
    // The same record is used again after the refusal, so a refused creation must leave it fit for
    // a valid one.
    ASSERT_EQ(new_project_lo_project(project, longest_project.c_str(), p.parent.c_str(), "en", p.errors), 1);
    // Writes a file named after the project into Build, which is where the room kept free for the
    // project suffix is needed.
    EXPECT_EQ(create_li_configuration_lo_project(project, "tok.tkzo", nullptr), 1);
    free_lo_project(project);
}

TEST(WbProject, TermEditsReportEachFault)
{
    Project p;
    lo_project *project = p.project;
    ASSERT_EQ(p.add("animals", nullptr), 1);
    ASSERT_EQ(p.add("cat", "/animals"), 1);
    // The calls stand in the table itself. A braced list is evaluated from left to right, so the
    // edits run in the order written, and their messages must gather in p.errors in that same
    // order.
    struct Case {
        int result;
        const char *message;
    } cases[] = {
        {p.add("", "/animals"), "The term name should not be empty."},
        {p.add("dog", "/plants"), "Can not find out parent term."},
        {p.add("cat", "/animals"), "The \"cat\" node has existed in \"/animals\" branch."},
        {p.add("a/b", "/animals"), "Invalid term name: the name holds a path separator"},
        {del_term_lo_project(project, nullptr, "", p.errors), "The term name should not be empty."},
        {del_term_lo_project(project, "cow", "", p.errors), "The \"cow\" term does not existed."},
        {set_term_def_lo_project(project, "cat", nullptr, p.errors), "The term defination should not be NULL."},
        {set_term_def_lo_project(project, "cow", "x", p.errors), "The \"cow\" term does not existed."},
    };
    std::vector<std::string> expected;
    for (const Case &c : cases) {
        EXPECT_EQ(c.result, 0) << c.message;
        expected.emplace_back(c.message);
    }
    // Comparing the whole list, not single entries, also shows that each refused edit adds exactly
    // one message and that the two successful adds before the table added none.
    EXPECT_EQ(messages(p.errors), expected);

    // A deleted term stays listed but counts as absent until it is placed again.
    clear_lo_error(p.errors);
    ASSERT_EQ(set_term_def_lo_project(project, "cat", "CLASSIFIER:CAT:cat", p.errors), 1);
    // The pointer is kept to compare identity later: deleting the term and placing it again must
    // both leave this very record in the project's list.
    lo_term *cat = find_term_lo_project(project, "cat");
    ASSERT_EQ(del_term_lo_project(project, "cat", "/animals", p.errors), 1);
    EXPECT_EQ(find_term_lo_project(project, "cat"), cat);
    // The marker text shows that a failed lookup leaves the caller's string as it was instead of
    // emptying it.
    std::string out = "unchanged";
    EXPECT_EQ(get_term_def_lo_project(&out, project, "cat", p.errors), 0);
    EXPECT_EQ(out, "unchanged");
    EXPECT_EQ(messages(p.errors), (std::vector<std::string>{"The \"cat\" term does not existed."}));
    ASSERT_EQ(p.add("cat", "/animals"), 1);
    EXPECT_EQ(find_term_lo_project(project, "cat"), cat);   // the cleared record again
    EXPECT_EQ(p.def("cat"), "");
    // animals and cat make two. Placing cat again took up its old record, since a fresh one would
    // make three.
    EXPECT_EQ(project->terms.size(), 2u);
}

TEST(WbProject, DeleteWithoutPathRemovesEveryNodeOfTheName)
{
    Project p;
    ASSERT_EQ(p.add("root", nullptr), 1);
    ASSERT_EQ(p.add("a", "/root"), 1);
    ASSERT_EQ(p.add("b", "/root"), 1);
    ASSERT_EQ(p.add("x", "/root/a"), 1);
    ASSERT_EQ(p.add("x", "/root/b"), 1);
    // An empty path means every place the term has: x goes from under a and from under b in one
    // call, while its former parents stay.
    ASSERT_EQ(del_term_lo_project(p.project, "x", "", p.errors), 1);
    EXPECT_EQ(in_tree_lo_project(p.project, "x"), 0);
    EXPECT_EQ(in_tree_lo_project(p.project, "a"), 1);
    // A null path works like the empty one. Taking away the root removes the whole tree, so no top
    // node is left although a and b were still below it.
    ASSERT_EQ(del_term_lo_project(p.project, "root", nullptr, p.errors), 1);
    EXPECT_EQ(get_top_node_lo_project(p.project), nullptr);
}

TEST(WbProject, TaxonomyIsWrittenExactlyAndATermUnderTwoParentsComesBackOnce)
{
    Project p;
    ASSERT_EQ(p.add("root", nullptr), 1);
    ASSERT_EQ(p.add("a", "/root"), 1);
    ASSERT_EQ(p.add("b", "/root"), 1);
    ASSERT_EQ(p.add("x", "/root/a"), 1);
    ASSERT_EQ(p.add("x", "/root/b"), 1);
    ASSERT_EQ(p.add("gone", "/root"), 1);
    ASSERT_EQ(del_term_lo_project(p.project, "gone", "/root", p.errors), 1);   // listed, not written
    // The mixed line ends are deliberate: the saved file must hold the carriage return exactly as
    // given, and the text read back must be without it.
    ASSERT_EQ(set_term_def_lo_project(p.project, "x", "CLASSIFIER:X:x\r\nCLASSIFIER:X:y", p.errors), 1);
    ASSERT_EQ(save_project_lo_project(p.project), 1);
    // Terms come in the order they were added, but parents and children come latest first, so b
    // stands before a under root and /root/b before /root/a for x. BT holds the full path of a
    // parent and NT that of a child, one line for each place.
    EXPECT_EQ(qv_test::bytes_of_file(p.at("Taxonomy.xml")),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Taxonomy version=\"1.0\">\n"
              "<Term>\n<ID><![CDATA[root]]></ID>\n<NT><![CDATA[/root/b]]></NT>\n<NT><![CDATA[/root/a]]></NT>\n"
              "</Term>\n"
              "<Term>\n<ID><![CDATA[a]]></ID>\n<BT><![CDATA[/root]]></BT>\n<NT><![CDATA[/root/a/x]]></NT>\n"
              "</Term>\n"
              "<Term>\n<ID><![CDATA[b]]></ID>\n<BT><![CDATA[/root]]></BT>\n<NT><![CDATA[/root/b/x]]></NT>\n"
              "</Term>\n"
              "<Term>\n<ID><![CDATA[x]]></ID>\n<BT><![CDATA[/root/b]]></BT>\n<BT><![CDATA[/root/a]]></BT>\n"
              "</Term>\n"
              "</Taxonomy>\n");
    EXPECT_FALSE(qv_test::exists(p.at("Data/gone.txt")));
    EXPECT_EQ(qv_test::bytes_of_file(p.at("Data/x.txt")), "CLASSIFIER:X:x\r\nCLASSIFIER:X:y");

    ASSERT_EQ(p.reopen(), 1);
    EXPECT_EQ(p.project->terms.size(), 4u);   // x once, gone not at all
    EXPECT_EQ(p.def("x"), "CLASSIFIER:X:x\nCLASSIFIER:X:y");   // carriage returns dropped
    // The term x has one record but two nodes, so both paths must be found again.
    EXPECT_NE(get_by_full_path_gtree(get_top_node_lo_project(p.project), "/root/a/x"), nullptr);
    EXPECT_NE(get_by_full_path_gtree(get_top_node_lo_project(p.project), "/root/b/x"), nullptr);
    EXPECT_EQ(is_compiled_lo_project(p.project), 0);
}

// A new project over one of the same name and language would have its first save empty the
// old Data folder: it is refused, the old project left whole; another language is new.
TEST(WbProject, ANewProjectNeverTakesOverAnExistingOne)
{
    Project p;
    ASSERT_EQ(p.add("rules", nullptr), 1);
    ASSERT_EQ(set_term_def_lo_project(p.project, "rules", "CLASSIFIER:R:r", p.errors), 1);
    ASSERT_EQ(save_project_lo_project(p.project), 1);
    lo_model *model = init_lo_model();
    lo_error *errors = init_lo_error();
    // Both names are valid, so only the general message appears, without a reason from the name
    // check before it.
    EXPECT_EQ(new_project_lo_model(model, "rules", p.parent.c_str(), "en", errors), 0);
    EXPECT_EQ(messages(errors), (std::vector<std::string>{"can't create project folders"}));
    EXPECT_EQ(new_project_lo_model(model, "rules", p.parent.c_str(), "fr", errors), 1);
    free_lo_error(errors);
    free_lo_model(model);
    // The project is read back only after both attempts, which shows that neither the refused one
    // nor the one for "fr" touched the files under rules/en.
    ASSERT_EQ(p.reopen(), 1);
    EXPECT_EQ(p.def("rules"), "CLASSIFIER:R:r");
}

TEST(WbProject, RootOnlyProjectReopens)
{
    Project p;
    ASSERT_EQ(p.add("rules", nullptr), 1);
    // A lone root has neither parent nor child, so no BT or NT path mentions it. The reader has to
    // make it the top node from its ID alone.
    ASSERT_EQ(set_term_def_lo_project(p.project, "rules", "CLASSIFIER:R:r", p.errors), 1);
    ASSERT_EQ(save_project_lo_project(p.project), 1);
    ASSERT_EQ(p.reopen(), 1);
    ASSERT_NE(get_top_node_lo_project(p.project), nullptr);
    EXPECT_STREQ(name_gtree(get_top_node_lo_project(p.project)), "rules");
    EXPECT_EQ(p.def("rules"), "CLASSIFIER:R:r");
}

TEST(WbProject, OddNamesAndLongPathsRoundTrip)
{
    // A long path arrives from the XML parser in several chunks, and "]]>" cannot sit in
    // one CDATA section: both must come back as they were.
    Project p;
    // Each level has 201 characters, 200 letters and a digit that keeps the four names apart. With
    // its slash a level adds 202, so the path grows from 4 characters to 812 before the last term
    // goes under it.
    const std::string deep(200, 'd');
    ASSERT_EQ(p.add("top", nullptr), 1);
    std::string path = "/top";
    for (int i = 0; i < 4; i++) {
        const std::string name = deep + std::to_string(i);
        ASSERT_EQ(p.add(name.c_str(), path.c_str()), 1);
        path += "/" + name;
    }
    // Besides the "]]>" that would end a CDATA section early, the name has < and &, which would be
    // read as markup if any part of it were written outside such a section.
    ASSERT_EQ(p.add("a]]>b<&", path.c_str()), 1);
    ASSERT_EQ(save_project_lo_project(p.project), 1);
    ASSERT_EQ(p.reopen(), 1);
    EXPECT_NE(get_by_full_path_gtree(get_top_node_lo_project(p.project), (path + "/a]]>b<&").c_str()), nullptr);
    EXPECT_NE(find_term_lo_project(p.project, "a]]>b<&"), nullptr);
}

TEST(WbProject, DamagedOrHostileTaxonomiesAreNotTaken)
{
    Project p;
    // The file can be reached in two ways below: by a term name that climbs out of Data and gets
    // .txt added, and by an external entity. Its text must not turn up in any definition.
    ScratchDir outside;
    outside.write("secret.txt", "SECRET");
    lo_model *model = init_lo_model();
    struct Case {
        const char *what;
        std::string text;
        int opened;
    } cases[] = {
        {"missing", "", 0},
        {"truncated", "<?xml version=\"1.0\"?>\n<Taxonomy><Term><ID><![CDATA[a]]></ID><BT><![CDATA[/r]]></BT>", 0},
        {"not xml", "\x01\x02garbage", 0},
        {"escaping names",
         "<Taxonomy><Term><ID><![CDATA[ok]]></ID><BT><![CDATA[/r]]></BT></Term>"
         "<Term><ID><![CDATA[../../../../" + outside.path().substr(1) + "/secret]]></ID><BT><![CDATA[/r]]></BT></Term>"
         "</Taxonomy>",
         1},
        // A document type of its own is parsed and let go; an entity never reaches a file.
        {"internal subset",
         "<!DOCTYPE Taxonomy [<!ENTITY e \"r\">]>\n"
         "<Taxonomy><Term><ID><![CDATA[ok]]></ID><BT><![CDATA[/r]]></BT></Term></Taxonomy>",
         1},
        {"undecodable", "<?xml version=\"1.0\" encoding=\"ISO-2022-JP\"?>\n<Taxonomy><Term><ID>a\xea</ID></Term></Taxonomy>",
         0},
        {"outside entity",
         "<!DOCTYPE Taxonomy [<!ENTITY s SYSTEM \"file://" + outside.at("secret.txt") + "\">]>\n"
         "<Taxonomy><Term><ID>ok</ID><BT>/r</BT></Term><Term><ID>&s;</ID><BT>/r</BT></Term></Taxonomy>",
         0},
    };
    for (const Case &c : cases) {
        // An empty text writes nothing, so that case finds the folder as the new project left it,
        // without a taxonomy. It has to come first, because each later case overwrites the same
        // file and none removes it.
        if (*c.text.c_str() != 0)
            p.dir.write("rules/en/Taxonomy.xml", c.text);
        clear_lo_error(p.errors);
        // XML parsers may print their complaints to standard error, so the stream is captured
        // around the one call that parses.
        testing::internal::CaptureStderr();
        EXPECT_EQ(open_project_lo_model(model, "rules", p.parent.c_str(), "en", p.errors), c.opened) << c.what;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.what;   // a bad file is never printed
        if (c.opened) {
            // No Term entry describes r. It is made from the parent path /r, which is why one
            // accepted entry gives two terms.
            EXPECT_EQ(model->project->terms.size(), 2u) << c.what;   // r and ok: the escaping name is dropped
        } else {
            EXPECT_EQ(messages(p.errors), (std::vector<std::string>{"can't open project folders"})) << c.what;
        }
        // This runs after refused opens too, so a failed open must still leave a project record in
        // the model.
        for (const lo_term *t : model->project->terms)
            EXPECT_EQ(t->def.find("SECRET"), std::string::npos) << c.what;
    }
    free_lo_model(model);
}

TEST(WbProject, FailedSavesLeaveThePreviousFilesWhole)
{
    Project p;
    ASSERT_EQ(p.add("root", nullptr), 1);
    ASSERT_EQ(set_term_def_lo_project(p.project, "root", "old", p.errors), 1);
    ASSERT_EQ(save_project_lo_project(p.project), 1);
    // Only the definition changes from here on, so the last save has to produce these same bytes
    // again.
    const std::string taxonomy = qv_test::bytes_of_file(p.at("Taxonomy.xml"));

    // Taxonomy.xml cannot be replaced (a folder stands in its way): nothing changes.
    ASSERT_EQ(set_term_def_lo_project(p.project, "root", "new", p.errors), 1);
    // The file is moved aside, not deleted, so that it can be put back for the rest of the test.
    ASSERT_EQ(rename(p.at("Taxonomy.xml").c_str(), p.at("saved.xml").c_str()), 0);
    // On POSIX a plain file cannot be renamed over a folder, whoever runs the test. Taking away
    // write permission would not stop root.
    ASSERT_EQ(mkdir(p.at("Taxonomy.xml").c_str(), 0700), 0);
    EXPECT_EQ(save_project_lo_project(p.project), 0);
    // Memory already holds "new", yet the definition on disk is still the old one. A save that
    // cannot replace the taxonomy must not leave newer definitions beside it.
    EXPECT_EQ(qv_test::bytes_of_file(p.at("Data/root.txt")), "old");
    ASSERT_EQ(rmdir(p.at("Taxonomy.xml").c_str()), 0);
    ASSERT_EQ(rename(p.at("saved.xml").c_str(), p.at("Taxonomy.xml").c_str()), 0);

    // No project folder at all: the taxonomy cannot be created, which is raised.
    lo_project *lost = init_lo_project();
    // The record is filled by hand, because new_project_lo_project would create the folders whose
    // absence is being tested. The null error list is accepted here.
    ASSERT_EQ(new_term_lo_project(lost, "t", nullptr, nullptr), 1);
    lost->name = "gone";
    lost->parent = p.dir.at("nowhere/");
    lost->language = "en";
    {
        // save_project_lo_project takes no error list, so this failure can be seen only as a
        // raised error. The inner scope limits the recorder to this one save.
        ErrorRecorder raised;
        EXPECT_EQ(save_project_lo_project(lost), 0);
        EXPECT_EQ(raised.last(), "can't open Taxonomy.xml");
    }
    free_lo_project(lost);

    // Nothing temporary is left behind, and the next save goes through.
    EXPECT_EQ(save_project_lo_project(p.project), 1);
    EXPECT_EQ(qv_test::bytes_of_file(p.at("Data/root.txt")), "new");
    EXPECT_EQ(qv_test::bytes_of_file(p.at("Taxonomy.xml")), taxonomy);
    std::vector<std::string> left;
    if (DIR *d = opendir(p.at("").c_str())) {
        while (dirent *e = readdir(d))
            left.emplace_back(e->d_name);
        closedir(d);
    }
    // readdir gives the entries in no fixed order, so they are sorted before the comparison. Any
    // staged file still lying in the folder would show up as one entry too many.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".", "..", "Build", "Data", "Taxonomy.xml"}));
}

TEST(WbProject, ConfigurationTakesTheConceptLineBeforeTheTokenizer)
{
    Project p;
    ASSERT_EQ(p.add("root", nullptr), 1);
    ASSERT_EQ(p.add("a", "/root"), 1);
    ASSERT_EQ(p.add("b", "/root"), 1);
    ASSERT_EQ(set_term_def_lo_project(p.project, "a", "CLASSIFIER:A:a", p.errors), 1);
    ASSERT_EQ(set_term_def_lo_project(p.project, "b", "CLASSIFIER:B:b", p.errors), 1);
    // b keeps its place in the term list after this, so the configurations below, which hold only
    // the rule of a, show that rules are taken from terms still in the tree.
    ASSERT_EQ(del_term_lo_project(p.project, "b", "", p.errors), 1);
    // With neither a tokenizer nor a concept file named there is nothing to put on the first line,
    // so the call fails before any file appears.
    EXPECT_EQ(create_li_configuration_lo_project(p.project, nullptr, ""), 0);
    EXPECT_FALSE(qv_test::exists(p.at("Build/rules.config")));
    ASSERT_EQ(create_li_configuration_lo_project(p.project, "tok.tkzo", "ce.cfg"), 1);
    EXPECT_EQ(qv_test::bytes_of_file(p.at("Build/rules.config")), "concept:ce.cfg\n\n\n\nCLASSIFIER:A:a\n");
    // The second configuration replaces the first entirely: neither the concept line nor a second
    // copy of the rule remains.
    ASSERT_EQ(create_li_configuration_lo_project(p.project, "tok.tkzo", nullptr), 1);
    EXPECT_EQ(qv_test::bytes_of_file(p.at("Build/rules.config")), "tokenizer:tok.tkzo\n\n\n\nCLASSIFIER:A:a\n");
}

class WbCompile : public testing::Test {
  protected:
    void SetUp() override
    {
        // The rule language tokenizer is built, saved to a file and then released. Compilations
        // are given only the file's path, so the object is not needed after the save.
        tokenizer_o *tk = li_test::rule_language_tokenizer(p.dir);
        ASSERT_NE(tk, nullptr);
        tokenizer = p.dir.at("rules.tkzo");
        ASSERT_EQ(save_tokenizer_o(tokenizer.c_str(), tk), 1);
        rm_tokenizer_o(tk, 0);
        ASSERT_EQ(p.add("animals", nullptr), 1);
        ASSERT_EQ(p.add("cat", "/animals"), 1);
        ASSERT_EQ(set_term_def_lo_project(p.project, "cat", "CLASSIFIER:CAT:cat", p.errors), 1);
    }
    void TearDown() override { delete_li_repository(); }
    // The configuration is written first because the compile call gets only the project, not the
    // tokenizer. If writing fails, && skips the compilation, and the result is 0.
    int compile(const std::string &tk)
    {
        return create_li_configuration_lo_project(p.project, tk.c_str(), nullptr) &&
               compile_project_lo_project(p.project);
    }
    Project p;
    std::string tokenizer;
};

TEST_F(WbCompile, CompilesOnlyAfterAChange)
{
    ASSERT_EQ(compile(tokenizer), 1);
    EXPECT_EQ(is_compiled_lo_project(p.project), 1);
    const std::string li = p.at("Build/rules.li");
    ASSERT_TRUE(qv_test::exists(li));
    // The compiled file is removed as a probe: a real compilation would bring it back, while a
    // skipped one reports success and leaves it missing.
    ASSERT_EQ(unlink(li.c_str()), 0);
    EXPECT_EQ(compile(tokenizer), 1);   // nothing changed: not compiled again
    EXPECT_FALSE(qv_test::exists(li));

    ASSERT_EQ(set_term_def_lo_project(p.project, "cat", "CLASSIFIER:CAT:cat\nCLASSIFIER:CAT:kitten", p.errors), 1);
    EXPECT_EQ(is_compiled_lo_project(p.project), 0);
    EXPECT_EQ(compile(tokenizer), 1);
    EXPECT_TRUE(qv_test::exists(li));

    // Another tokenizer is another rule set: the flag goes, and a tokenizer that cannot be
    // loaded fails the compilation.
    ErrorRecorder raised;
    EXPECT_EQ(compile(p.dir.at("none.tkzo")), 0);
    EXPECT_EQ(is_compiled_lo_project(p.project), 0);
    // The working tokenizer is named again after the failure, and this call has to compile anew,
    // since the flag was checked to be down just before.
    EXPECT_EQ(compile(tokenizer), 1);
}

TEST_F(WbCompile, TestRunGivesTheResultInItsThreeForms)
{
    lo_response *response = init_lo_response();
    // No compiled rule set yet.
    EXPECT_EQ(test_document_lo_project(response, p.project, "doc.txt", "a cat"), 0);
    EXPECT_EQ(messages(get_error_lo_response(response)), (std::vector<std::string>{"can't load compiled rule set"}));

    ASSERT_EQ(compile(tokenizer), 1);
    // The response still holds the message of the refused run, which would otherwise mix with the
    // results of the next one.
    clear_lo_response(response);
    // With an empty document name the text is stored in the Build folder as DEFAULT_TEST_FILE, and
    // the results carry that full path.
    ASSERT_EQ(test_document_lo_project(response, p.project, "", "the cat sat"), 1);
    const std::string doc = p.at("Build/DEFAULT_TEST_FILE");
    EXPECT_EQ(qv_test::bytes_of_file(doc), "the cat sat");
    const std::string lrt = get_attribute_lo_response(response, "TEST_DOCUMENT_LRT_RESULT");
    // Positions count from 0 and the end is included: in "the cat sat" the c is at 4 and the t at
    // 6, hence 4-6.
    EXPECT_EQ(lrt, doc + ":CAT:cat:4-6\n");
    EXPECT_EQ(qv_test::bytes_of_file(p.at("Build/rules.lrt")), lrt);
    EXPECT_NE(std::string(get_attribute_lo_response(response, "TEST_DOCUMENT_XML_RESULT")).find("<CAT>cat</CAT>"),
              std::string::npos);
    EXPECT_NE(std::string(get_attribute_lo_response(response, "TEST_DOCUMENT_LRTC_RESULT"))
                  .find("CONCEPT: " + doc + ":CAT:cat:4-6\n"),
              std::string::npos);

    lo_model *model = init_lo_model();
    EXPECT_EQ(test_document_lo_model(response, nullptr, "", "x"), 0);
    free_lo_model(model);
    free_lo_response(response);
}

}  // namespace
