// Classifier files of every version, damaged files and images, failing writers, the build
// catcher and the builders' work files.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvcl/classifier.h"
#include "qvcl/compound_dict.h"
#include "qvcl/hash_match.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

std::string text_of(const d_string *s)
{
    return std::string(get_buff_d_string(s), last_c_d_string(s));
}

// Each test gets its own scratch directory, so files from one test cannot be seen by another. The
// switches in SetUp are process-wide and are set again before each test.
class ClassifierFile : public testing::Test {
  protected:
    void SetUp() override
    {
        // Registration runs before each test in the same process, so it must also return 1 when
        // the kinds are already registered. A failure here is fatal and keeps the test body from
        // running.
        ASSERT_EQ(register_qvfs_kinds(), 1);
        set_trace_build_classifier(0);
        set_no_dicnum_trace(1);
    }
    // The file name is fixed, so a second call in one test replaces the text of the first. A
    // builder must have finished reading before the next call; a test that needs several sources
    // at once writes them under names of its own.
    std::string source(const std::string &text) { return dir.write("source.txt", text); }
    qv_test::ScratchDir dir;
};

// Answers of the kinds used here, in one text.
std::string answers(const classifier *cl)
{
    // Asks each key in three ways, whatever parts the classifier has, and puts the results in one
    // text. Two classifiers can then be compared as strings, and a part that wrongly answers or
    // falls silent shows as a difference. The keys come from the different sources used below,
    // with one that is in none of them.
    std::string out;
    d_string *info = init_d_string(8);
    dl_tab *pairs = init_dl_tab(4);
    for (const char *key : {"apple", "banana", "word", "other", "k", "large", "new york", "abc", "x", "absent"}) {
        out += std::string(key) + ":" + std::to_string(lookup_entry_classifier(key, ' ', cl));
        if (lookup_string_entry_classifier(info, key, '/', cl, nullptr))
            out += " [" + text_of(info) + "]";
        // The result counts pairs, while the list holds single numbers, hence twice as many reads.
        // With word,5-120,3-40 the count is 2 and the numbers are 5 100 3 40, the 120 having been
        // lowered to 100 by the builder.
        const uint32_t n = lookup_percent_entry_classifier(pairs, ',', key, ',', cl, nullptr);
        for (uint32_t i = 0; i < 2 * n; i++)
            out += " " + std::to_string(get_at_dl_tab(pairs, i));
        out += "\n";
    }
    free_d_string(info);
    free_dl_tab(pairs);
    return out;
}

// Takes a plain function pointer on a void part, so that lambdas without captures can adapt the
// differently typed writers to one signature.
std::string written(int (*write)(FILE *, const void *), const void *part)
{
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write(f, part), 1); });
}

// The record an older writer made: the parts a version has slots for, in its order.
bool older_record(const classifier *cl, uint32_t version, std::string *out)
{
    struct Part {
        uint32_t tag;
        const void *object;
        int (*write)(FILE *, const void *);
    };
    // The order matters: the version lists below refer to these entries by index, from 0 for the
    // patterns to 5 for the string data. Moving an entry means renumbering those lists.
    const Part parts[] = {
        {HASH_MATCH_TYPE, cl->patterns, [](FILE *f, const void *p) { return write_hash_match(f, static_cast<const hash_match *>(p)); }},
        {HUF_HASH_STRING_TYPE, cl->dict,
         [](FILE *f, const void *p) { return write_huf_hash_string(f, static_cast<const huf_hash_string *>(p)); }},
        {CLASSIFIER_FSO_TAG, cl->automaton,
         [](FILE *f, const void *p) { return write_fso_stream(f, const_cast<fso *>(static_cast<const fso *>(p))); }},
        {HASH_COMPOUNDS_TYPE, cl->compounds,
         [](FILE *f, const void *p) { return write_hash_compounds(f, static_cast<const hash_compounds *>(p)); }},
        {PERCENT_INFO_TYPE, cl->percent_data,
         [](FILE *f, const void *p) {
             return write_info_data_for_percent_cl(f, static_cast<const info_data_for_percent_cl *>(p));
         }},
        {STRING_INFO_TYPE, cl->string_data,
         [](FILE *f, const void *p) { return write_info_data_for_string(f, static_cast<const info_data_for_string *>(p)); }},
    };
    // Slots of each version, as indexes into parts.
    const std::vector<std::vector<int>> slots = {{}, {2}, {2, 3}, {1, 2, 3}, {1, 2, 3, 4}, {1, 2, 3, 4, 5}};
    // The list for 0 is empty because versions start at 1; callers must pass 1 to 5, as the index
    // is not checked.
    const std::vector<int> &mine = slots[version];
    // A part without a slot in this version would be lost, so the record cannot be made and the
    // output is left untouched. Percentage data has index 4 and fits versions 4 and 5 alone;
    // patterns, index 0, fit none of these versions.
    for (int i = 0; i < 6; i++)
        if (parts[i].object != nullptr && std::find(mine.begin(), mine.end(), i) == mine.end())
            return false;
    *out = qv_test::le32(CLASSIFIER_TYPE) + qv_test::le32(static_cast<int32_t>(version));
    // Version 1 has no tags: the automaton follows directly after the eight bytes of type and
    // version.
    if (version == 1) {
        *out += written(parts[2].write, parts[2].object);
        return true;
    }
    for (int i : mine) {
        // An absent part still takes its slot, as four bytes of QV_NONE, because the reader tells
        // the parts apart by position as well as by tag.
        if (parts[i].object == nullptr) {
            *out += qv_test::le32(static_cast<int32_t>(QV_NONE));
            continue;
        }
        *out += qv_test::le32(static_cast<int32_t>(parts[i].tag)) + written(parts[i].write, parts[i].object);
    }
    return true;
}

// Each classifier is written in the older formats that can hold it, read back with the current
// reader, and must answer as the original does. The builders run in the order of the list, so each
// has read its source before the next one replaces the file.
TEST_F(ClassifierFile, OlderVersionsReadIntoTheSameAnswers)
{
    qv_test::ErrorRecorder quiet;
    struct Built {
        const char *name;
        classifier *cl;
    } built[] = {
        {"strings", build_classifier_with_strings(source("apple,red\nbanana,yellow\n").c_str(), '/', ',', 0)},
        {"percentages", build_classifier_with_percentages(source("word,5-120,3-40\nother,1-10\n").c_str(), '/', ',')},
        {"numbers", build_classifier_compounds3(source("k,0\nlarge,123456\n").c_str())},
        {"compounds", build_classifier_compounds2(source("new york,5\n").c_str(), ' ', ',')},
        {"automaton", build_classifier_charsequ(source("abc,4\nx,0\n").c_str(), ',')},
    };
    int versions_read = 0;
    for (const Built &b : built) {
        ASSERT_NE(b.cl, nullptr) << b.name;
        const std::string want = answers(b.cl);
        for (uint32_t version = 1; version <= 5; version++) {
            SCOPED_TRACE(testing::Message() << b.name << " version " << version);
            std::string bytes;
            // False means that this version has no slot for one of the parts, so there is nothing
            // to compare and the loop moves on.
            if (!older_record(b.cl, version, &bytes))
                continue;
            classifier *back = qv_test::read_from_bytes(bytes, read_classifier);
            ASSERT_NE(back, nullptr) << quiet.last();
            EXPECT_EQ(answers(back), want);
            rm_classifier(back, 0);
            versions_read++;
        }
        rm_classifier(b.cl, 0);
    }
    // Guards against a test that passes because nearly every combination was skipped. Five
    // classifiers and five versions give 25 combinations at most.
    EXPECT_GT(versions_read, 10);
}

// Files saved by this library; they must keep reading the same, and the writer must keep
// making the same bytes.
TEST_F(ClassifierFile, StoredFilesStillReadAndWriteAlike)
{
    // Each row ties a stored file to the source and the builder that must reproduce it, and to the
    // answers it must give. In banana,yellow, long the information starts after the first comma
    // and keeps the second, so the answer is "yellow, long".
    const struct {
        const char *file;
        const char *source;
        classifier *(*build)(const char *);
        const char *answers;
    } cases[] = {
        {"classifier_percentages_v6.bin", "word,5-100,3-40\nother,1-10\n",
         [](const char *p) { return build_classifier_with_percentages(p, '/', ','); },
         "word: 5 100 3 40\nother: 1 10\nabsent:\n"},
        {"classifier_strings_v6.bin", "apple,red\nbanana,yellow, long\nabcdefghijk,one\nabcdefXYijk,two\n",
         [](const char *p) { return build_classifier_with_strings(p, '/', ',', 0); },
         "apple: [red]\nbanana: [yellow, long]\nabcdefXYijk: [two]\nabsent:\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string stored = qv_test::bytes_of_file(qv_test::source_path(std::string("qvlib/qvcl/tests/testdata/") + c.file));
        // Type and version alone take eight bytes, so a useful file has to be longer. An
        // unreadable or empty file stops the test here rather than in a confusing comparison
        // later.
        ASSERT_GT(stored.size(), 8u);
        const std::string path = dir.write("stored.cl", stored);
        classifier *back = load_classifier(path.c_str());
        ASSERT_NE(back, nullptr);
        std::string got;
        d_string *info = init_d_string(8);
        dl_tab *pairs = init_dl_tab(4);
        for (const char *key : {"word", "other", "apple", "banana", "abcdefXYijk", "absent"}) {
            std::string answer;
            if (lookup_string_entry_classifier(info, key, '/', back, nullptr))
                answer += " [" + text_of(info) + "]";
            const uint32_t n = lookup_percent_entry_classifier(pairs, ',', key, ',', back, nullptr);
            for (uint32_t i = 0; i < 2 * n; i++)
                answer += " " + std::to_string(get_at_dl_tab(pairs, i));
            // Keys from the other row's source give an empty answer and are left out of the text.
            // The absent key is written even when empty, so its bare line in the expected text
            // shows that it was asked and found nothing.
            if (!answer.empty() || strcmp(key, "absent") == 0)
                got += std::string(key) + ":" + answer + "\n";
        }
        EXPECT_EQ(got, c.answers);
        free_d_string(info);
        free_dl_tab(pairs);
        rm_classifier(back, 0);

        classifier *built = c.build(source(c.source).c_str());
        ASSERT_NE(built, nullptr);
        ASSERT_EQ(save_classifier(dir.at("again.cl").c_str(), built), 1);
        // Comparing whole files means that the builder and the writer must be repeatable down to
        // the byte: a change in the order of entries, or bytes left unset, would show here even if
        // the answers stayed the same.
        EXPECT_EQ(qv_test::bytes_of_file(dir.at("again.cl")), stored);
        rm_classifier(built, 0);
    }
}

TEST_F(ClassifierFile, BadHeadersAndCutRecordsAreRefused)
{
    classifier *cl = build_classifier_with_percentages(source("word,5-100,3-40\nother,1-10\n").c_str(), '/', ',');
    ASSERT_NE(cl, nullptr);
    const std::string bytes = qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_classifier(f, cl), 1); });
    qv_test::ErrorRecorder errors;
    // Only the first four bytes are replaced, so the record behind them is still good and the
    // refusal must come from the type check.
    EXPECT_EQ(qv_test::read_from_bytes(qv_test::le32(5) + bytes.substr(4), read_classifier), nullptr);
    EXPECT_EQ(errors.last(), "incorrect file type (5)\n");
    // The two values lie just outside the accepted versions, 1 to 6.
    for (int32_t version : {0, 7}) {
        EXPECT_EQ(qv_test::read_from_bytes(bytes.substr(0, 4) + qv_test::le32(version) + bytes.substr(8), read_classifier),
                  nullptr);
        EXPECT_EQ(errors.last(), "Unknown file version.\n");
    }
    // A slot holding another part's tag.
    std::string swapped = bytes;
    // The type and the version fill bytes 0 to 7, so offset 8 is the tag of the first slot. The
    // tag written there is a known one, which shows that the reader checks it against the slot's
    // position.
    memcpy(&swapped[8], qv_test::le32(HUF_HASH_STRING_TYPE).data(), 4);
    EXPECT_EQ(qv_test::read_from_bytes(swapped, read_classifier), nullptr);
    // Tries each proper prefix, from the empty file to the record short of its last byte. None may
    // be taken for a complete classifier, so even a cut exactly between two slots must fail.
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        classifier *part = qv_test::read_from_bytes(bytes.substr(0, cut), read_classifier);
        EXPECT_EQ(part, nullptr) << "cut at " << cut;
        // In the passing case this gets a null pointer, which rm_classifier must accept. If a cut
        // were wrongly read, the classifier is still released and the loop goes on.
        rm_classifier(part, 0);
    }

    EXPECT_EQ(load_classifier(dir.at("absent").c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Cannot open " + dir.at("absent") + ".\n");
    // A complete classifier record follows the two leading numbers, but the loader must judge by
    // the start of the file and not search further in. The message names the path it was given.
    const std::string other = dir.write("other", qv_test::le32(106) + qv_test::le32(543) + bytes);
    EXPECT_EQ(load_classifier(other.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Unknown file type in " + other + ".\n");
    rm_classifier(cl, 0);
}

TEST_F(ClassifierFile, WritersReportEveryFailedWrite)
{
    qv_test::ErrorRecorder quiet;
    // Between them the two classifiers take the writers through different parts: one is built with
    // patterns, the other with compounds.
    classifier *strings = build_classifier_with_strings(source("apple,red\nbanana,yellow\n").c_str(), '/', ',', 1);
    classifier *compounds = build_classifier_compounds2(source("new york,5\nlos angeles,7\n").c_str(), ' ', ',');
    ASSERT_NE(strings, nullptr);
    ASSERT_NE(compounds, nullptr);
    for (const classifier *cl : {strings, compounds}) {
        SCOPED_TRACE(cl == strings ? "patterns" : "compounds");
        {
            SCOPED_TRACE("record");
            qv_test::run_write_failure_loop([&](FILE *f) { return write_classifier(f, cl) == 1; }, 256);
        }
        {
            SCOPED_TRACE("image to a stream");
            // This writer signals success by any nonzero result, while the others are tested for
            // exactly 1; each callback reduces its writer's convention to true or false for the
            // shared loops.
            qv_test::run_file_write_failure_loop([&](FILE *f) { return serialize_to_file_classifier(f, cl) != 0; }, 64);
        }
        {
            SCOPED_TRACE("saved record");
            qv_test::run_save_failure_loop([&](const std::string &path) { return save_classifier(path.c_str(), cl) == 1; },
                                           64);
        }
        {
            SCOPED_TRACE("image file");
            qv_test::run_save_failure_loop(
                [&](const std::string &path) { return create_mmapfile_classifier(cl, path.c_str()) == 1; }, 64);
        }
        {
            SCOPED_TRACE("image file written directly");
            qv_test::run_save_failure_loop(
                [&](const std::string &path) { return create_mmapfile_direct_classifier(cl, path.c_str()) == 1; }, 64);
        }
    }
    // The parent directories do not exist, so the file cannot be created and the save must return
    // 0.
    EXPECT_EQ(save_classifier(dir.at("no/such/dir").c_str(), strings), 0);
    rm_classifier(strings, 0);
    rm_classifier(compounds, 0);
}

TEST_F(ClassifierFile, DamagedImagesAreRefusedOrStayInside)
{
    qv_test::ErrorRecorder quiet;
    classifier *kinds[] = {
        build_classifier_with_strings(source("a/b,ab\nb,bee\n").c_str(), '/', ',', 1),
        build_classifier_with_percentages(source("word,5-100\n").c_str(), '/', ','),
        build_classifier_compounds2(source("new york,5\n").c_str(), ' ', ','),
    };
    for (classifier *cl : kinds) {
        ASSERT_NE(cl, nullptr);
        const uint64_t size = mem_classifier(cl);
        std::vector<uint64_t> image(size / 8, 0);
        ASSERT_EQ(serialize_classifier(image.data(), cl), size);
        // Sixteen bytes are passed as the length of a good image, so the length itself has to be
        // checked before the contents are used.
        EXPECT_EQ(deserialize_classifier(image.data(), 16), nullptr);
        // The first 64 words are each damaged in turn; from word 64 the step is 2, from word 128
        // it is 3, and so on. Damage is thus dense at the start of the image and thinner in the
        // bulk of the data.
        for (size_t word = 0; word < image.size(); word += 1 + word / 64) {
            std::vector<uint64_t> damaged = image;
            // Flips bit 45 and bits 7 and 8. Read as a pointer or a 64-bit size, the word lands
            // far away; read as two 32-bit fields, both halves change.
            damaged[word] ^= 0x0000200000000180ULL;
            qv_test::ReadOnlyMapping bad(damaged.data(), size);
            // The extent names the address the image was written for, that of the original vector,
            // and not that of the damaged copy. With the copy's address the good pointers would
            // look wrong as well and hide the damage under test.
            const image_extent extent =
                image_extent_of(bad.address, size, reinterpret_cast<uintptr_t>(image.data()), nullptr);
            // Either outcome is accepted. Damage to plain data may pass relocation, and the
            // lookups are then run through the damaged parts; their answers are not compared, they
            // just have to finish.
            if (classifier *d = offset_pointers_classifier(reinterpret_cast<const classifier *>(bad.address), &extent)) {
                answers(d);
                rm_classifier(d, 0);
            }
        }
        rm_classifier(cl, 0);
    }
}

// Bad lines are reported through the build catcher and the build goes on; the caller's
// catcher is back afterwards, whatever happened meanwhile.
TEST_F(ClassifierFile, BuildersPutTheCallersCatcherBack)
{
    // Stands in for a caller that has its own catcher. The handler it installs is remembered so
    // that the pointer can be compared after each build.
    qv_test::ErrorRecorder mine;
    const qv_error_handler installed = get_pcatch();
    // The build catcher prints to standard error, so both builds run under one capture and their
    // messages are searched together.
    testing::internal::CaptureStderr();
    classifier *percent = build_classifier_with_percentages(source("a,5-120,3-40\nb,7x-3\nc,2-1\n").c_str(), '/', ',');
    EXPECT_EQ(get_pcatch(), installed);
    classifier *thin = build_classifier_compounds4(source("abcdefghijk,7\nno number\nabcdefXYijk,9\n").c_str());
    EXPECT_EQ(get_pcatch(), installed);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("The line a,5-120,3-40 uses a percentage greater than 100: 120..\n\n"), std::string::npos)
        << printed;
    EXPECT_NE(printed.find("The line b,7x-3 is of incorrect syntax.\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Line has missing info field\n==> no number\n"), std::string::npos) << printed;
    EXPECT_EQ(mine.count(), 0u);   // none reached the caller's catcher
    // Both builds had bad lines, and both must still return a classifier.
    ASSERT_NE(percent, nullptr);
    ASSERT_NE(thin, nullptr);
    dl_tab *pairs = init_dl_tab(4);
    // The line with 120 was reported but not dropped: the value is lowered to 100, and the second
    // pair after it survives.
    ASSERT_EQ(lookup_percent_entry_classifier(pairs, ',', "a", ',', percent, nullptr), 2u);
    EXPECT_EQ(std::vector<int32_t>(get_pointer_dl_tab(pairs), get_pointer_dl_tab(pairs) + 4),
              (std::vector<int32_t>{5, 100, 3, 40}));
    // The range 2-1 runs downwards, yet the line is still kept as one pair.
    EXPECT_EQ(lookup_percent_entry_classifier(pairs, ',', "c", ',', percent, nullptr), 1u);
    // The lookup gives the stored number plus one, so 9 comes back as 10 and 0 is left free to
    // mean that the key is absent. The entry stands after the bad line, so finding it also shows
    // that the build went on.
    EXPECT_EQ(lookup_entry_classifier("abcdefXYijk", ',', thin), 10u);
    free_dl_tab(pairs);
    rm_classifier(percent, 0);
    rm_classifier(thin, 0);
}

TEST_F(ClassifierFile, UnreadableSourcesGiveTheirErrors)
{
    const std::string absent = dir.at("absent.txt");
    const char *path = absent.c_str();
    // Each row holds the message as a format for the path and says what the builder returns: most
    // give null, while compounds3 and compounds4 give an empty classifier. The path pointer is
    // shared by all rows and needs the string above to stay alive.
    const struct {
        const char *name;
        classifier *(*build)(const char *);
        const char *message;
        bool empty_classifier;
    } cases[] = {
        {"strings", [](const char *p) { return build_classifier_with_strings(p, '/', ',', 0); }, "Unable to open %s.", false},
        {"percentages", [](const char *p) { return build_classifier_with_percentages(p, '/', ','); }, "Unable to open %s.\n",
         false},
        {"compounds3", build_classifier_compounds3, "Unable to open %s.\n", true},
        {"compounds4", build_classifier_compounds4, "Unable to open %s.\n", true},
        {"compounds2", [](const char *p) { return build_classifier_compounds2(p, ' ', ','); }, "%s: cannot open file\n",
         false},
        {"automaton", [](const char *p) { return build_classifier_charsequ(p, ','); }, "%s: cannot open file\n", false},
        {"urls", [](const char *p) { return build_url_classifier(p, ',', 0); }, "Unable to open %s.", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each row keeps the message of one builder from satisfying the check
        // of the next.
        qv_test::ErrorRecorder errors;
        testing::internal::CaptureStderr();   // the build catcher prints what it takes
        classifier *cl = c.build(path);
        const std::string printed = testing::internal::GetCapturedStderr();
        char message[512];
        snprintf(message, sizeof message, c.message, path);
        // Tests both directions: a builder listed as giving an empty classifier must not return
        // null, and the others must not return an object.
        EXPECT_EQ(cl != nullptr, c.empty_classifier);
        if (c.empty_classifier) {
            EXPECT_EQ(lookup_entry_classifier("x", ',', cl), 0u);
        } else {
            // Under the build catcher the message goes to standard error instead.
            EXPECT_TRUE(errors.last() == message || printed.find(message) != std::string::npos)
                << errors.last() << printed;
        }
        // Runs for the null results too, so one release serves both kinds of row.
        rm_classifier(cl, 0);
    }
    // An empty source builds a classifier that answers nothing.
    classifier *empty = build_classifier_with_strings(source("").c_str(), '/', ',', 0);
    ASSERT_NE(empty, nullptr);
    d_string *info = init_d_string(4);
    EXPECT_EQ(lookup_string_entry_classifier(info, "x", '/', empty, nullptr), 0);
    free_d_string(info);
    rm_classifier(empty, 0);
}

// The order in which readdir gives names is not defined, so the list can be compared directly only
// when at most one name is expected, as below.
std::vector<std::string> entries_of(const std::string &path)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(path.c_str())) {
        while (dirent *e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// Work files go to a private directory that is gone afterwards: nothing beside the source,
// in the working directory or left in the temporary directory.
TEST_F(ClassifierFile, BuildersLeaveNoWorkFiles)
{
    // Two separate directories show where a leftover came from: one stands for the temporary
    // directory and the other for the working directory.
    qv_test::ScratchDir tmp, cwd;
    // The guard is limited to this test's scope, so the builders see the redirected temporary
    // directory and later tests do not.
    qv_test::EnvGuard tmpdir("TMPDIR", tmp.path().c_str());
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(cwd.path().c_str()), 0);
    // The source is written and opened after the change of directory, so the scratch directory's
    // path must not be relative.
    const std::string urls = source("http://a.com/x,info\n");
    classifier *url = build_url_classifier(urls.c_str(), ',', 0);
    classifier *compounds = build_classifier_compounds2(urls.c_str(), ' ', ',');
    classifier *automaton = build_classifier_compounds(urls.c_str(), ' ', ',');
    // The working directory belongs to the whole process, so it is put back before the results are
    // checked and before the scratch directory is removed. A plain expectation lets the remaining
    // checks and releases run even if this fails.
    EXPECT_EQ(chdir(previous), 0);
    EXPECT_NE(url, nullptr);
    EXPECT_NE(compounds, nullptr);
    EXPECT_NE(automaton, nullptr);
    // The three builders used the same source, so one comparison covers what any of them might
    // have left beside it.
    EXPECT_EQ(entries_of(dir.path()), std::vector<std::string>{"source.txt"});
    EXPECT_TRUE(entries_of(cwd.path()).empty());
    EXPECT_TRUE(entries_of(tmp.path()).empty());
    rm_classifier(url, 0);
    rm_classifier(compounds, 0);
    rm_classifier(automaton, 0);
}

// With diagnostics on, a message the build catcher takes dumps the exception automaton of
// the dictionary being built into a log of a private directory, never the working one.
TEST_F(ClassifierFile, DiagnosticsDumpExceptionsToAPrivateLog)
{
    qv_test::ScratchDir tmp;
    qv_test::EnvGuard tmpdir("TMPDIR", tmp.path().c_str());
    set_log_classifier(1);
    testing::internal::CaptureStderr();
    // The last line has no number and causes the message that triggers the dump. The two similar
    // words come first, so the dictionary already has entries by then.
    classifier *cl = build_classifier_compounds4(source("abcdefghijk,7\nabcdefXYijk,9\nno number\n").c_str());
    const std::string printed = testing::internal::GetCapturedStderr();
    // The switch is process-wide and is turned off before the first assertion, since a failed
    // assertion would leave the test with logging still on.
    set_log_classifier(0);
    ASSERT_NE(cl, nullptr);
    const std::string tag = "Classifier log: ";
    const size_t at = printed.find(tag);
    ASSERT_NE(at, std::string::npos) << printed;
    // The path runs from the end of the tag to the end of its line. With the 16-character tag at
    // 10 and the newline at 40, it takes 40 - 10 - 16 = 14 characters from position 26.
    const std::string log = printed.substr(at + tag.size(), printed.find('\n', at) - at - tag.size());
    // Searching backwards from position 0 can match at the very start only, so this tests that the
    // path begins with the temporary directory.
    EXPECT_EQ(log.rfind(tmp.path() + "/", 0), 0u) << log;
    const auto bytes = qv_test::bytes_of_file(log);
    ASSERT_GT(bytes.size(), 8u);
    // The eight bytes are two little-endian numbers that open the file, ahead of the automaton's
    // own data. Unlike the work files, the log must still be there after the build.
    EXPECT_EQ(bytes.substr(0, 8), qv_test::le32(106) + qv_test::le32(24));
    rm_classifier(cl, 0);
}

// The framing of a record and of the percentage data, byte for byte.
TEST_F(ClassifierFile, RecordFramingIsExact)
{
    classifier *none = init_classifier();
    ASSERT_NE(none, nullptr);
    const std::string absent = qv_test::le32(static_cast<int32_t>(QV_NONE));
    // An empty classifier is the smallest record: type, version 6 and six slots of QV_NONE, 4 + 4
    // + 6 * 4 = 32 bytes. An older reader's view of the slots depends on this layout, so a changed
    // field needs a new version number.
    EXPECT_EQ(qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_classifier(f, none), 1); }),
              qv_test::le32(20398493) + qv_test::le32(6) + absent + absent + absent + absent + absent + absent);
    rm_classifier(none, 0);

    info_data_for_percent_cl *data = init_info_data_for_percent_cl();
    ASSERT_NE(data, nullptr);
    // The two values differ, so a writer or reader that swapped the fields would be noticed.
    data->terminator = 6;
    data->category_width = 3;
    const std::string bytes = qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_info_data_for_percent_cl(f, data), 1); });
    // Six fields of four bytes make 24 bytes. The QV_NONE in fourth place stands for the missing
    // code, which must read back as null.
    EXPECT_EQ(bytes, qv_test::le32(309482093) + qv_test::le32(1) + qv_test::le32(0) + absent + qv_test::le32(6) +
                         qv_test::le32(3));
    info_data_for_percent_cl *back = qv_test::read_from_bytes(bytes, read_info_data_for_percent_cl);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->terminator, 6u);
    EXPECT_EQ(back->category_width, 3u);
    EXPECT_EQ(back->code, nullptr);
    rm_info_data_for_percent_cl(back, 0);
    rm_info_data_for_percent_cl(data, 0);
}

TEST_F(ClassifierFile, RefusedAllocationsFailCleanlyInBuildAndRead)
{
    // The sources are written beforehand under separate names, so that all three exist together
    // and no allocation for making them falls inside the fault loops.
    const std::string strings = dir.write("s.txt", "apple,red\nbanana,yellow\nabcdefghijk,one\nabcdefXYijk,two\n");
    const std::string percents = dir.write("p.txt", "word,5-100,3-40\nother,1-10\n");
    const std::string compounds = dir.write("c.txt", "new york,5\nlos angeles,7\n");
    // Given to the loops so that a classifier from a run that succeeds is released in the same way
    // whether it was built, read or deserialized.
    const auto release = [](classifier *cl) { rm_classifier(cl, 0); };
    {
        SCOPED_TRACE("build patterns");
        qv_test::run_sampled_fault_loop([&] { return build_classifier_with_strings(strings.c_str(), '/', ',', 1); }, release);
    }
    {
        SCOPED_TRACE("build percentages");
        qv_test::run_sampled_fault_loop([&] { return build_classifier_with_percentages(percents.c_str(), '/', ','); },
                                        release);
    }
    // The compound builder is left out: the word automaton's minimisation carries on past a
    // refused allocation instead of failing.
    for (const std::string *path : {&strings, &percents, &compounds}) {
        SCOPED_TRACE(*path);
        // The pointers are compared, not the texts: the loop walks over the addresses of the three
        // strings, and each address selects the builder that fits its source.
        classifier *cl = path == &strings ? build_classifier_with_strings(path->c_str(), '/', ',', 1)
                         : path == &percents ? build_classifier_with_percentages(path->c_str(), '/', ',')
                                             : build_classifier_compounds2(path->c_str(), ' ', ',');
        ASSERT_NE(cl, nullptr);
        const std::string bytes = qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_classifier(f, cl), 1); });
        // The bytes and the image are made once, outside the loops, so the refused allocations hit
        // the reading side alone.
        qv_test::run_fault_loop([&] { return qv_test::read_from_bytes(bytes, read_classifier); }, release, 400);
        const uint64_t size = mem_classifier(cl);
        std::vector<uint64_t> image(size / 8, 0);
        ASSERT_EQ(serialize_classifier(image.data(), cl), size);
        qv_test::run_fault_loop([&] { return deserialize_classifier(image.data(), size); }, release, 400);
        rm_classifier(cl, 0);
    }
}

TEST_F(ClassifierFile, EnginesAndCountsFollowTheirOwners)
{
    classifier *cl = build_classifier_compounds3(source("k,1\n").c_str());
    ASSERT_NE(cl, nullptr);
    // Two references mean that two matching releases are needed. A classifier that was never
    // counted, as in the other tests, goes with a single one.
    inc_refcount_classifier(cl);
    inc_refcount_classifier(cl);
    // The second argument names the owner. It does not match this classifier's, so neither the
    // count nor the object may change.
    rm_classifier(cl, 5);   // another owner: nothing happens
    EXPECT_EQ(cl->top.count, 2u);
    rm_classifier(cl, 0);
    EXPECT_EQ(cl->top.count, 1u);
    // The lookup shows that the first matching release lowered the count without freeing anything.
    // The stored 1 comes back as 2, because 0 is kept for absent keys.
    EXPECT_EQ(lookup_entry_classifier("k", ',', cl), 2u);
    rm_classifier(cl, 0);

    classifier_engine *engine = init_classifier_engine();
    ASSERT_NE(engine, nullptr);
    // The count is set by hand here to stand for two holders: the first release must bring it to 1
    // and leave the engine readable, and the second ends its life.
    engine->count = 2;
    rm_classifier_engine(engine, 0);
    EXPECT_EQ(engine->count, 1);
    rm_classifier_engine(engine, 0);
    EXPECT_EQ(match_pattern_with_string_u_classifier(), 0u);
}

}  // namespace
