// Language packages by language and by key: the list file and the key configuration
// (skipped lines, paths relative to the file's directory, USER= and TAGS= items, default tag
// prefixes), their refusals with no partial collection, and the release rule.
#include "qvtcat/tlp/multi_language_pkg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvcl/qvcl_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/tests/language_pkg_test_support.h"
#include "qvtcat/tlp/language_pkg.h"
#include "qvtest/qv_test_support.h"

namespace {

using language_pkg_test::engine_holder;
using language_pkg_test::strings_of;
using language_pkg_test::write_package;
using strings = std::vector<std::string>;

// Small packages are written to a scratch directory, gathered into collections by a list file, a
// key configuration or direct additions, and then looked up. The English package carries language
// 2 and the French one 3, so the number read back tells which file answered a lookup. Asking a
// package for the equivalents of a word shows whether its user file was attached. The last tests
// refuse allocations one by one and check who must release what. Holders release the collections
// when a test ends, also after a failed assertion.
constexpr char kEnglish[] = "house:house/NN,houses/NNS\n";
constexpr char kFrench[] = "maison:maison/NN,maisons/NNS\n";

struct collection_holder {
    multi_language_pkg *c;
    explicit collection_holder(multi_language_pkg *made) : c(made) {}
    // A release under another owner number is ignored, so the holder passes the collection's own
    // number, read at this moment; a test may change it beforehand. A failed load leaves c null,
    // and then 0 is passed.
    ~collection_holder() { rm_multi_language_pkg(c, c != nullptr ? c->owner : 0); }
    // A copy would release the same collection a second time.
    collection_holder(const collection_holder &) = delete;
    collection_holder &operator=(const collection_holder &) = delete;
};

strings tags_of(const language_pkg *pkg)
{
    // A package without tag prefixes may have no string at all, so this is tested before the
    // buffer is read.
    if (pkg->nb_expand_tags == 0 || pkg->expand_tags == nullptr)
        return {};
    return strings_of(get_buff_d_string(pkg->expand_tags), static_cast<uint32_t>(pkg->nb_expand_tags));
}

strings equivalents(const char *word, const language_pkg *pkg)
{
    engine_holder engine;
    d_string *out = init_d_string(64);
    const uint32_t n = generate_morpho_equivalent_language_pkg(out, word, nullptr, pkg, engine.get());
    // The words are copied into std::string objects here, because the buffer goes away with out on
    // the next line.
    strings got = strings_of(get_buff_d_string(out), n);
    free_d_string(out);
    return got;
}

class MultiLanguagePkg : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // This has to come before a test loads a package. A failed ASSERT in SetUp also keeps the
        // test body from running.
        ASSERT_EQ(register_qvcl_kinds(), 1);   // the readers of the packages' automata
        english_ = write_package(dir_, "en.pkg", kEnglish, true, 2);
        french_ = write_package(dir_, "fr.pkg", kFrench, true, 3);
    }
    qv_test::ScratchDir dir_;
    std::string english_, french_;
};

TEST_F(MultiLanguagePkg, ListFileGivesPackagesByLanguage)
{
    // A bare name is taken from the list's directory; a path with a separator as it is.
    const std::string list = dir_.write("langs.txt", "# a comment: with a colon\n"
                                                     "english:en.pkg\n"
                                                     "a line without a separator\n"
                                                     "\n"
                                                     "FRENCH:" + french_ + "\n"
                                                     "EN:fr.pkg\n");
    collection_holder all(load_txt_multi_language_pkg(list.c_str()));
    ASSERT_NE(all.c, nullptr);
    // The three are english, FRENCH and EN, so language names are matched without regard to case.
    // The comment line contains a colon, which shows that its leading # is what gets it skipped.
    EXPECT_EQ(all.c->nb_packages, 3u);
    EXPECT_EQ(all.c->keyed, 0);
    const language_pkg *en = get_tlp_multi_language_pkg(all.c, 2);
    const language_pkg *fr = get_tlp_multi_language_pkg(all.c, 3);
    ASSERT_TRUE(en != nullptr && fr != nullptr);
    // EN names the French file, whose own number is 3; reading 2 here proves that the later line
    // did not displace the earlier one.
    EXPECT_EQ(en->language, 2);   // the first of the two English lines
    EXPECT_EQ(fr->language, 3);
    EXPECT_NE(en->analysis_dic, nullptr);
    EXPECT_EQ(tags_of(en), strings{});   // list lines name no tag prefixes
    EXPECT_EQ(get_tlp_multi_language_pkg(all.c, 4), nullptr);
    EXPECT_EQ(get_tlp_from_name_multi_language_pkg(all.c, "english"), nullptr);
}

TEST_F(MultiLanguagePkg, ListFileFailsWhole)
{
    struct FailCase {
        const char *name;
        std::string text;
        std::string message;   // part of an error raised, "" for none asked
    };
    const std::string missing = dir_.at("missing.pkg");
    // Good lines stand before or after the bad one, so a loader that kept what it had already read
    // would return a collection instead of null.
    const FailCase cases[] = {
        {"unknown language", "english:en.pkg\nklingon:fr.pkg\nfrench:fr.pkg\n", ""},
        {"missing package", "english:en.pkg\nfrench:" + missing + "\n", missing + ": cannot open file\n"},
        {"missing package first", "french:missing.pkg\nenglish:en.pkg\n", ": cannot open file\n"},
    };
    for (const FailCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh recorder for each case keeps an earlier case's error from satisfying this one.
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(load_txt_multi_language_pkg(dir_.write("bad.txt", c.text).c_str()), nullptr);
        if (!c.message.empty()) {
            EXPECT_TRUE(errors.any_contains(c.message)) << errors.last();
        }
    }
    qv_test::ErrorRecorder errors;
    const std::string absent = dir_.at("absent.txt");
    EXPECT_EQ(load_txt_multi_language_pkg(absent.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + absent + ".");
    EXPECT_EQ(load_config_multi_language_pkg(absent.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + absent + ".");
    EXPECT_EQ(load_txt_multi_language_pkg(nullptr), nullptr);
    // An empty list is an empty collection, not a failure.
    collection_holder empty(load_txt_multi_language_pkg(dir_.write("empty.txt", "").c_str()));
    ASSERT_NE(empty.c, nullptr);
    EXPECT_EQ(empty.c->nb_packages, 0u);
}

TEST_F(MultiLanguagePkg, KeyConfigurationGivesPackagesByKey)
{
    dir_.write("user.txt", "car:auto,automobile\n");
    // Items may be separated by a space, a tab or a comma, and blanks around the key are dropped.
    // The comment, the line without a colon, the key without items and the line with an empty key
    // add nothing, which leaves five packages.
    const std::string config = dir_.write("keys.cfg", "# comment: en.pkg\n"
                                                      "  nouns\t :  en.pkg\tTAGS=Noun:Verb\n"
                                                      "plain:fr.pkg\n"
                                                      "both:en.pkg,USER=user.txt\n"
                                                      "users: USER=user.txt\n"
                                                      "last: en.pkg fr.pkg TAGS=Noun TAGS=Verb\n"
                                                      "nocolon en.pkg\n"
                                                      "nothing:\n"
                                                      ":fr.pkg\n");
    collection_holder all(load_config_multi_language_pkg(config.c_str()));
    ASSERT_NE(all.c, nullptr);
    EXPECT_EQ(all.c->nb_packages, 5u);
    EXPECT_EQ(all.c->keyed, 1);
    struct KeyCase {
        const char *key;
        int32_t language;
        strings tags;
        strings car;   // equivalents of "car"
    };
    // Without TAGS= a package file gets N, V and A, while Noun:Verb gives N and V. When an item is
    // repeated the later one counts: "last" names both files and both tags and ends up with
    // language 3 and V alone. A key with just a user file has language 0 and no tags.
    const KeyCase cases[] = {
        {"nouns", 2, {"N", "V"}, {"car"}},
        {"plain", 3, {"N", "V", "A"}, {"car"}},
        {"both", 2, {"N", "V", "A"}, {"car", "auto", "automobile"}},
        {"users", 0, {}, {"car", "auto", "automobile"}},
        {"last", 3, {"V"}, {"car"}},
    };
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(c.key);
        const language_pkg *pkg = get_tlp_from_name_multi_language_pkg(all.c, c.key);
        ASSERT_NE(pkg, nullptr);
        EXPECT_EQ(pkg->language, c.language);
        EXPECT_EQ(tags_of(pkg), c.tags);
        // Neither package file contains "car", so without a user file the answer is the word
        // itself; with one, its equivalents follow in file order.
        EXPECT_EQ(equivalents("car", pkg), c.car);
    }
    // The user-equivalents package knows nothing else.
    const language_pkg *users = get_tlp_from_name_multi_language_pkg(all.c, "users");
    // With no dictionary behind it, a word outside the user file gives an empty list, not the word
    // itself as the package files do for "car".
    EXPECT_EQ(equivalents("houses", users), strings{});
    EXPECT_EQ(users->analysis_dic, nullptr);
    // NOUNS is here because keys, unlike the language names of a list file, must match in case.
    for (const char *absent : {"nocolon", "nothing", "", "NOUNS"})
        EXPECT_EQ(get_tlp_from_name_multi_language_pkg(all.c, absent), nullptr) << absent;
    // Keyed packages carry no language number.
    EXPECT_EQ(get_tlp_multi_language_pkg(all.c, 2), nullptr);
    EXPECT_EQ(get_tlp_multi_language_pkg(all.c, 3), nullptr);
    EXPECT_EQ(get_tlp_multi_language_pkg(all.c, 0), nullptr);
}

TEST_F(MultiLanguagePkg, KeyConfigurationFailsWhole)
{
    const std::string user = dir_.write("user.txt", "car:auto\n");
    struct FailCase {
        const char *name;
        std::string text;
        std::string message;
    };
    // In the last case en.pkg does exist in the scratch directory, so joining ./en.pkg to that
    // directory would load it and the expected error would not appear.
    const FailCase cases[] = {
        {"missing package", "en:en.pkg\nfr:missing.pkg\n", dir_.at("missing.pkg") + ": cannot open file\n"},
        {"missing user file", "en:en.pkg\nfr:fr.pkg USER=none.txt\n", dir_.at("none.txt") + ": cannot open file\n"},
        {"missing user file alone", "en:en.pkg\nu:USER=none.txt\n", dir_.at("none.txt") + ": cannot open file\n"},
        // A path with a separator is not made local.
        {"path kept", "en:./en.pkg\n", "./en.pkg: cannot open file\n"},
    };
    for (const FailCase &c : cases) {
        SCOPED_TRACE(c.name);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(load_config_multi_language_pkg(dir_.write("bad.cfg", c.text).c_str()), nullptr);
        EXPECT_TRUE(errors.any_contains(c.message)) << errors.last();
    }
    // Absolute paths load from anywhere.
    collection_holder ok(load_config_multi_language_pkg(
        dir_.write("abs.cfg", "en:" + english_ + " USER=" + user + "\n").c_str()));
    ASSERT_NE(ok.c, nullptr);
    EXPECT_EQ(equivalents("car", get_tlp_from_name_multi_language_pkg(ok.c, "en")), (strings{"car", "auto"}));
}

// Every allocation of a load refused in turn: nothing or the whole collection, never a
// crash, a leak or a double release (ASan watches).
TEST_F(MultiLanguagePkg, LoadsSurviveRefusedMemory)
{
    dir_.write("user.txt", "car:auto,automobile\n");
    const std::string list = dir_.write("langs.txt", "english:en.pkg\nfrench:fr.pkg\n");
    const std::string config = dir_.write("keys.cfg", "nouns: en.pkg TAGS=Noun:Verb\nboth: fr.pkg USER=user.txt\n"
                                                      "users: USER=user.txt\n");
    struct Load {
        const char *name;
        // Both loaders have the same signature, so one loop can exercise them.
        multi_language_pkg *(*load)(const char *);
        std::string path;
        uint32_t packages;
    };
    const Load loads[] = {{"list", load_txt_multi_language_pkg, list, 2},
                          {"config", load_config_multi_language_pkg, config, 3}};
    for (const Load &l : loads) {
        SCOPED_TRACE(l.name);
        // The nth allocation is refused, with nth growing by one each round. Once nth exceeds the
        // number of allocations a load makes, nothing is refused, failed stays false and the loop
        // ends.
        for (uint64_t nth = 1;; nth++) {
            SCOPED_TRACE(nth);
            qv_test::ErrorRecorder errors;
            multi_language_pkg *c = nullptr;
            bool failed = false;
            {
                // The refusal ends with this block, so the checks and the release below run with
                // normal memory. The outcome is copied to failed because refuse is gone by then.
                qv_test::FailNthAllocation refuse(nth);
                c = l.load(l.path.c_str());
                failed = refuse.failed();
            }
            // A load may get over a refused allocation and still return a collection, which is
            // accepted as long as it holds the full number of packages.
            if (c != nullptr) {
                EXPECT_EQ(c->nb_packages, l.packages);
            }
            // Runs for null as well. Afterwards c is merely compared with null and must not be
            // followed.
            rm_multi_language_pkg(c, 0);
            if (!failed) {
                EXPECT_NE(c, nullptr);
                break;
            }
        }
    }
}

TEST_F(MultiLanguagePkg, RefusedKeyedAdditionKeepsTheEarlierPackage)
{
    // The tables are full after 100 packages: the next addition must grow them, and when it
    // cannot, the key still names what it named before.
    for (uint64_t nth = 1;; nth++) {
        SCOPED_TRACE(nth);
        collection_holder all(init_multi_language_pkg());
        ASSERT_NE(all.c, nullptr);
        // One addition short of the table size; the keyed one below fills the last place, so the
        // addition under test is the one that has to grow the tables.
        for (uint32_t i = 0; i + 1 < MULTI_LANGUAGE_PKG_TABLE_SIZE; i++)
            ASSERT_EQ(add_language_data_multi_language_pkg(all.c, 2, init_language_pkg()), 1);
        // Both packages are made before memory is refused, so a refusal can hit nothing but the
        // addition itself.
        language_pkg *earlier = init_language_pkg();
        language_pkg *later = init_language_pkg();
        ASSERT_EQ(add_key_data_multi_language_pkg(all.c, "a", earlier), 1);
        int added = 0;
        bool failed = false;
        {
            qv_test::FailNthAllocation refuse(nth);
            added = add_key_data_multi_language_pkg(all.c, "a", later);
            failed = refuse.failed();
        }
        if (added == 0) {
            EXPECT_EQ(get_tlp_from_name_multi_language_pkg(all.c, "a"), earlier);
            EXPECT_EQ(all.c->nb_packages, MULTI_LANGUAGE_PKG_TABLE_SIZE);
            // A refused addition leaves the package with the caller, so the test releases it;
            // after a successful one the collection owns it and the holder's release covers it.
            rm_language_pkg(later, 0);
        } else {
            EXPECT_EQ(get_tlp_from_name_multi_language_pkg(all.c, "a"), later);
            EXPECT_EQ(all.c->nb_packages, MULTI_LANGUAGE_PKG_TABLE_SIZE + 1);
        }
        if (!failed)
            break;
    }
}

TEST_F(MultiLanguagePkg, AddingByKeyAndRelease)
{
    collection_holder all(init_multi_language_pkg());
    ASSERT_NE(all.c, nullptr);
    EXPECT_EQ(get_tlp_from_name_multi_language_pkg(all.c, "a"), nullptr);
    language_pkg *first = init_language_pkg();
    language_pkg *second = init_language_pkg();
    language_pkg *third = init_language_pkg();
    ASSERT_EQ(add_key_data_multi_language_pkg(all.c, "a", first), 1);
    ASSERT_EQ(add_language_data_multi_language_pkg(all.c, 2, second), 1);
    ASSERT_EQ(add_key_data_multi_language_pkg(all.c, "a", third), 1);   // the later one wins
    // The first package can no longer be reached by its key but still counts, since the collection
    // keeps it until its own release.
    EXPECT_EQ(all.c->nb_packages, 3u);
    EXPECT_EQ(get_tlp_from_name_multi_language_pkg(all.c, "a"), third);
    EXPECT_EQ(get_tlp_multi_language_pkg(all.c, 2), second);
    // The marker for "no language" must not work as a lookup number, or it would find the keyed
    // packages.
    EXPECT_EQ(get_tlp_multi_language_pkg(all.c, static_cast<uint32_t>(MULTI_LANGUAGE_PKG_NO_LANGUAGE)), nullptr);

    all.c->owner = 7;
    // With two references, the call by 6 changes nothing and the call by 7 brings the count from 2
    // to 1. The collection has to survive both, because its fields are read afterwards and the
    // holder gives up the last reference.
    all.c->ref_count = 2;
    rm_multi_language_pkg(all.c, 6);   // not the owner
    EXPECT_EQ(all.c->ref_count, 2);
    rm_multi_language_pkg(all.c, 7);
    EXPECT_EQ(all.c->ref_count, 1);
    all.c->owner = 0;   // the packages' owner: the holder's release frees them (ASan sees a leak)

    const char *text = " \t x";
    // Moves the caller's pointer itself, here by three characters over space, tab and space.
    skip_spaces_multi_language_pkg(&text);
    EXPECT_STREQ(text, "x");
}

}  // namespace
