// Tests of the classifier shell over its dictionary kinds, built and read back.
#include "qvcl/classifier.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvcl/compound_dict.h"
#include "qvcl/hash_match.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/shmem.h"
#include "qvtest/qv_test_support.h"

namespace {

// ---------------------------------------------------------------- kinds and their look-ups

std::string text_of(const d_string *s)
{
    // The length comes from last_c_d_string, not from a terminating zero, so zero bytes inside the
    // text are kept; match() relies on this to see where one info ends and the next begins.
    return std::string(get_buff_d_string(s), last_c_d_string(s));
}

// Every answer a classifier gives to a fixed list of questions, as one text, so two
// classifiers answer alike exactly when their transcripts are equal.
struct Transcript {
    std::string out;
    // These buffers and the engine are made once and reused by the questions that follow, so
    // answers are also checked over storage left by earlier look-ups. The struct frees them itself
    // and is passed by reference; a copy would free them twice.
    d_string *info = init_d_string(16);
    dl_tab *pairs = init_dl_tab(4);
    classifier_engine *engine = init_classifier_engine();
    ~Transcript()
    {
        free_d_string(info);
        free_dl_tab(pairs);
        rm_classifier_engine(engine, 0);
    }
    void entry(const classifier *cl, const char *key, char separator = ' ')
    {
        // The raw number is recorded, 0 standing for a miss. What a hit returns depends on the
        // kind: the source line "k,0" answers 1 in the numbers kinds, while "new york,5" answers 5
        // in the compounds kind.
        out += std::string("E ") + key + " = " + std::to_string(lookup_entry_classifier(key, separator, cl)) + "\n";
    }
    void string(const classifier *cl, const char *key)
    {
        // The marker replaces the previous answer, so a look-up that reports a hit without writing
        // the info shows up as [?]. It also sets a real empty info apart: "empty" must give [].
        strcpy_d_string(info, "?");
        const int found = lookup_string_entry_classifier(info, key, '/', cl, engine);
        out += std::string("S ") + key + " = " + std::to_string(found) + (found ? " [" + text_of(info) + "]" : "") + "\n";
    }
    void percent(const classifier *cl, const char *key)
    {
        // The result counts pairs, and each pair takes two table entries, hence the 2 * n below:
        // "word" returns 2 and prints "5 100 3 40".
        const uint32_t n = lookup_percent_entry_classifier(pairs, ',', key, ',', cl, engine);
        out += std::string("P ") + key + " =";
        for (uint32_t i = 0; i < 2 * n; i++)
            out += " " + std::to_string(get_at_dl_tab(pairs, i));
        out += "\n";
    }
    // Each match fills two entries in both tables: first and last word, then first and last
    // character. In "q/a/b/c/b" the key "a/b/c" is words 1 to 3 and characters 2 to 6, both ends
    // included. A match that closes the text has the text length as its end instead, so the final
    // "b" at offset 8 gives 8,9.
    void match(const classifier *cl, const char *text, int mode)
    {
        dl_tab *words = init_dl_tab(4), *chars = init_dl_tab(4);
        const uint32_t n = match_pattern_with_string_classifier(words, chars, info, text, '/', cl, mode, 1, engine);
        out += std::string("M") + std::to_string(mode) + " " + text + " =";
        for (uint32_t i = 0; i < n; i++)
            out += " (" + std::to_string(get_at_dl_tab(words, 2 * i)) + "," + std::to_string(get_at_dl_tab(words, 2 * i + 1)) +
                   " " + std::to_string(get_at_dl_tab(chars, 2 * i)) + "," + std::to_string(get_at_dl_tab(chars, 2 * i + 1)) + ")";
        // Each info is followed by a zero byte. It is turned into a bar because the expected texts
        // are C strings, and a comparison with one would stop at the first zero; three matches
        // then read "abc info|bee|bee|".
        std::string infos = text_of(info);
        for (char &c : infos)
            c = c == 0 ? '|' : c;
        out += " [" + infos + "]\n";
        free_dl_tab(words);
        free_dl_tab(chars);
    }
    void url(const classifier *cl, const char *address)
    {
        d_string *prefix = init_d_string(16);
        // Both outputs start as "-", so the expected "= 0 - [-]" of a miss also proves that the
        // look-up left them untouched.
        strcpy_d_string(prefix, "-");
        strcpy_d_string(info, "-");
        const int found = longest_url_classifier(prefix, info, address, cl, engine);
        out += std::string("U ") + address + " = " + std::to_string(found) + " " + text_of(prefix) + " [" + text_of(info) + "]\n";
        free_d_string(prefix);
    }
};

// One row of the kinds table: the source list is written to a file, build turns that file into a
// classifier the caller must release, and ask puts the questions that suit the kind.
struct Kind {
    const char *name;
    const char *source;
    std::function<classifier *(const char *path)> build;
    std::function<void(Transcript &, const classifier *)> ask;
    // Null for the kinds that number their words themselves. Their transcripts are still compared
    // between the built classifier and the reached ones, but not with a fixed text.
    const char *expected;   // the built classifier's transcript
    bool has_automaton = false;
    // Why the kind has no memory image, or null.
    const char *no_image = nullptr;
};

const char kStrings[] =
    "apple,red fruit\n"
    "banana,yellow, long\n"     // the info holds the separator
    "abcdefghijk,thin one\n"
    "abcdefXYijk,thin two\n"    // the same thinned key with another info
    "empty,\n"
    "apple,green\n";            // listed again: verification moves it to the exceptions

// The key "b" also lies inside "a/b/c", so one text yields nested matches and the matching modes
// can be told apart.
const char kPatterns[] = "a/b/c,abc info\nb,bee\nx/y,why\n";
// Keys alike on every character a thinned key keeps (0-5, then every third); the second
// one's words pass the filters, so only the whole-key comparison tells them apart.
const char kNearPatterns[] = "abcdefghijk,long\nabcdefXYiZZ/tail,with tail\ninternational/business,ib\n"
                             "internxxixxax/bxxixxsx/x,near ib\n";
// The 120 is above the limit and comes back as 100, with an error reported during the build.
// "none" has no pairs and must answer like an absent word.
const char kPercents[] = "word,5-120,3-40\nother,1-10\nnone\n";
// The value 0 has to stay distinct from a miss. The last two keys differ only at offsets 6 and 7,
// which a thinned key drops, so they also test how colliding keys keep separate numbers.
const char kNumbers[] = "k,0\nlarge,123456\nabcdefghijk,7\nabcdefXYijk,9\n";
const char kCompounds[] = "new york,5\nlos angeles,7\nsingle,3\n";
const char kUrls[] = "http://www.a.com/docs,docs info\nhttp://www.a.com,site info\nhost.b.org/x,no scheme\n";

// "abcdefZZijk" is not in the list but thins to the same key as two entries that are. The thinned
// kind answers it with "thin one", the exact kind with a miss. The percentage question at the end
// must find no pairs in a classifier that holds strings.
void ask_strings(Transcript &t, const classifier *cl)
{
    for (const char *key : {"apple", "banana", "empty", "abcdefghijk", "abcdefXYijk", "abcdefZZijk", "absent", ""})
        t.string(cl, key);
    t.percent(cl, "apple");
}

void ask_near_patterns(Transcript &t, const classifier *cl)
{
    // The first two texts are near misses on their own, the third sets a real key beside one, and
    // the last checks that a true key still matches with another word after it.
    for (const char *text : {"abcdefXYiZZ", "internxxixxax/bxxixxsx", "q/abcdefghijk/abcdefXYiZZ/tail",
                             "international/business/x"})
        t.match(cl, text, 0);
}

void ask_numbers(Transcript &t, const classifier *cl)
{
    // "abcdefZZijk" separates the two numbers kinds: exact keys give 0, thinned keys give 8, the
    // answer of "abcdefghijk".
    for (const char *key : {"k", "large", "abcdefghijk", "abcdefXYijk", "abcdefZZijk", "absent"})
        t.entry(cl, key);
    t.string(cl, "k");
}

void ask_compounds(Transcript &t, const classifier *cl)
{
    // Besides the stored compounds these ask for a lone part, the parts in reverse order and a
    // doubled separator, and all three must miss.
    for (const char *key : {"new york", "los angeles", "single", "new", "york new", "new  york", "absent"})
        t.entry(cl, key);
}

// AutomatonKindsFindOnlyTheirWords picks rows 6 and 7 by number, so a new kind belongs after them;
// inserting one earlier would make that test build the wrong kinds.
const Kind kKinds[] = {
    {"strings", kStrings,
     [](const char *path) { return build_classifier_with_strings(path, '/', ',', 0); }, ask_strings,
     "S apple = 1 [green]\nS banana = 1 [yellow, long]\nS empty = 1 []\nS abcdefghijk = 1 [thin one]\n"
     "S abcdefXYijk = 1 [thin two]\nS abcdefZZijk = 1 [thin one]\nS absent = 0\nS  = 0\nP apple =\n"},
    {"patterns", kPatterns,
     [](const char *path) { return build_classifier_with_strings(path, '/', ',', 1); },
     [](Transcript &t, const classifier *cl) {
         // Mode 0 reports all three matches: "a/b/c", the "b" nested in it and the final "b".
         // Modes 1 and 3 drop the nested one, mode 2 drops the enclosing one.
         for (int mode = 0; mode < 4; mode++)
             t.match(cl, "q/a/b/c/b", mode);
         // A whole-key look-up takes no partial key, so "a/b" misses although it begins "a/b/c".
         // The numeric look-up of "b" gives 0 even though the key exists, because this kind stores
         // infos.
         t.string(cl, "a/b/c");
         t.string(cl, "a/b");
         t.entry(cl, "b");
     },
     "M0 q/a/b/c/b = (1,3 2,6) (2,2 4,4) (4,4 8,9) [abc info|bee|bee|]\n"
     "M1 q/a/b/c/b = (1,3 2,6) (4,4 8,9) [abc info|bee|]\n"
     "M2 q/a/b/c/b = (2,2 4,4) (4,4 8,9) [bee|bee|]\n"
     "M3 q/a/b/c/b = (1,3 2,6) (4,4 8,9) [abc info|bee|]\n"
     "S a/b/c = 1 [abc info]\nS a/b = 0\nE b = 0\n"},
    {"percentages", kPercents,
     [](const char *path) { return build_classifier_with_percentages(path, '/', ','); },
     [](Transcript &t, const classifier *cl) {
         for (const char *key : {"word", "other", "none", "absent"})
             t.percent(cl, key);
         t.string(cl, "word");
     },
     "P word = 5 100 3 40\nP other = 1 10\nP none =\nP absent =\nS word = 0\n"},
    {"exact numbers", kNumbers, [](const char *path) { return build_classifier_compounds3(path); }, ask_numbers,
     "E k = 1\nE large = 123457\nE abcdefghijk = 8\nE abcdefXYijk = 10\nE abcdefZZijk = 0\nE absent = 0\nS k = 0\n"},
    {"thinned numbers", kNumbers, [](const char *path) { return build_classifier_compounds4(path); }, ask_numbers,
     "E k = 1\nE large = 123457\nE abcdefghijk = 8\nE abcdefXYijk = 10\nE abcdefZZijk = 8\nE absent = 0\nS k = 0\n"},
    {"compounds", kCompounds,
     [](const char *path) { return build_classifier_compounds2(path, ' ', ','); }, ask_compounds,
     "E new york = 5\nE los angeles = 7\nE single = 3\nE new = 0\nE york new = 0\nE new  york = 0\nE absent = 0\n"},
    {"compound automaton", kCompounds,
     [](const char *path) { return build_classifier_compounds(path, ' ', ','); }, ask_compounds, nullptr, true},
    {"character sequences", "abc,4\nabd,9\nx,0\n",
     [](const char *path) { return build_classifier_charsequ(path, ','); },
     [](Transcript &t, const classifier *cl) {
         // "ab" is only the beginning of stored words and "abcd" runs past one, so both test that
         // a word is accepted at its exact end. "x" carries the value 0.
         for (const char *key : {"abc", "abd", "x", "ab", "abcd", ""})
             t.entry(cl, key);
     },
     nullptr, true},
    {"urls", kUrls, [](const char *path) { return build_url_classifier(path, ',', 0); },
     [](Transcript &t, const classifier *cl) {
         // The first address has two stored prefixes and must return the longer one; "/other"
         // falls back to the site entry. The last differs from a stored address in its scheme
         // alone and must miss.
         for (const char *address : {"http://www.a.com/docs/page.html", "http://www.a.com/other", "http://www.a.com",
                                     "http://host.b.org/x/y", "ftp://www.a.com/docs/x"})
             t.url(cl, address);
     },
     "U http://www.a.com/docs/page.html = 1 http://www.a.com/docs [docs info]\n"
     "U http://www.a.com/other = 1 http://www.a.com [site info]\n"
     "U http://www.a.com = 1 http://www.a.com [site info]\n"
     "U http://host.b.org/x/y = 0 - [-]\n"
     "U ftp://www.a.com/docs/x = 0 - [-]\n"},
    // An address alike with a stored one on every character a thinned key keeps, its words
    // known from another entry: only whole keys refuse it.
    {"url near misses", "http://international/business,ib\nhttp://xxtxxnxxixxa/xbxxixxsx/z,near\n",
     [](const char *path) { return build_url_classifier(path, ',', 0); },
     [](Transcript &t, const classifier *cl) {
         // The first address is the start of the second stored one, without its final "/z", so it
         // is not a key itself. The second shows that the genuine entry still answers for a page
         // below it.
         for (const char *address : {"http://xxtxxnxxixxa/xbxxixxsx", "http://international/business/page"})
             t.url(cl, address);
     },
     "U http://xxtxxnxxixxa/xbxxixxsx = 0 - [-]\n"
     "U http://international/business/page = 1 http://international/business [ib]\n"},
    {"exact strings", kStrings,
     [](const char *path) { return build_classifier_with_exact_strings(path, '/', ',', 0); }, ask_strings,
     // Without thinning nothing is verified again: a key listed twice keeps its first info.
     "S apple = 1 [red fruit]\nS banana = 1 [yellow, long]\nS empty = 1 []\nS abcdefghijk = 1 [thin one]\n"
     "S abcdefXYijk = 1 [thin two]\nS abcdefZZijk = 0\nS absent = 0\nS  = 0\nP apple =\n"},
    {"exact patterns", kNearPatterns,
     [](const char *path) { return build_classifier_with_exact_strings(path, '/', ',', 1); }, ask_near_patterns,
     "M0 abcdefXYiZZ = []\nM0 internxxixxax/bxxixxsx = []\n"
     "M0 q/abcdefghijk/abcdefXYiZZ/tail = (1,1 2,12) (2,3 14,30) [long|with tail|]\n"
     "M0 international/business/x = (0,1 0,21) [ib|]\n"},
    // What thinned patterns make of the same texts: the near misses are taken for keys.
    {"thinned patterns", kNearPatterns,
     [](const char *path) { return build_classifier_with_strings(path, '/', ',', 1); }, ask_near_patterns,
     "M0 abcdefXYiZZ = (0,0 0,11) [long|]\nM0 internxxixxax/bxxixxsx = (0,1 0,22) [ib|]\n"
     "M0 q/abcdefghijk/abcdefXYiZZ/tail = (1,1 2,12) (2,2 14,24) (2,3 14,30) [long|long|with tail|]\n"
     "M0 international/business/x = (0,1 0,21) [ib|]\n"},
};

std::string transcript(const Kind &kind, const classifier *cl)
{
    // Each classifier gets a fresh transcript and engine, so nothing kept from one can influence
    // the answers of another.
    Transcript t;
    kind.ask(t, cl);
    return t.out;
}

// ---------------------------------------------------------------- the paths

// A classifier reached by one path from the built one, with its own release.
struct Reached {
    classifier *cl = nullptr;
    // Stays empty when a path stops early on a failed assertion; the destructor then has nothing
    // to undo and the caller sees a null classifier.
    std::function<void()> release;
    ~Reached()
    {
        if (release)
            release();
    }
};

std::string record_bytes(const classifier *cl)
{
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_classifier(f, cl), 1); });
}

int shared_key()
{
    static int next = 0;
    // The low 16 bits of the process id sit above an 8-bit counter: for id 0x1234 the first key is
    // 0x51123400 and the next 0x51123401. Test processes that run at once thus avoid each other's
    // segments, as long as those id bits differ and fewer than 257 keys are drawn.
    return static_cast<int>(0x51000000 + ((getpid() & 0xFFFF) << 8) + next++);
}

struct Path {
    const char *name;
    // True when the path goes through a memory image; a kind that gives a no_image reason skips
    // such paths.
    bool image;
    // The result goes through a parameter because the fatal ASSERT macros can only be used in
    // functions returning void.
    void (*reach)(const classifier *built, const qv_test::ScratchDir &dir, Reached &out);
};

const Path kPaths[] = {
    {"record", false, [](const classifier *built, const qv_test::ScratchDir &, Reached &out) {
         out.cl = qv_test::read_from_bytes(record_bytes(built), read_classifier);
         out.release = [c = out.cl] { rm_classifier(c, 0); };
     }},
    {"saved file", false, [](const classifier *built, const qv_test::ScratchDir &dir, Reached &out) {
         ASSERT_EQ(save_classifier(dir.at("c.cl").c_str(), built), 1);
         out.cl = load_classifier(dir.at("c.cl").c_str());
         out.release = [c = out.cl] { rm_classifier(c, 0); };
     }},
    {"image elsewhere", true, [](const classifier *built, const qv_test::ScratchDir &, Reached &out) {
         const uint64_t size = mem_classifier(built);
         // The buffer is made of 64-bit words to give the image 8-byte alignment, and size / 8 + 1
         // always covers the byte count: 20 bytes take 3 words.
         auto image = std::make_shared<std::vector<uint64_t>>(size / 8 + 1, 0);
         ASSERT_EQ(serialize_classifier(image->data(), built), size);
         auto mapped = std::make_shared<qv_test::ReadOnlyMapping>(image->data(), size);
         ASSERT_NE(mapped->address, nullptr);
         out.cl = deserialize_classifier(mapped->address, size);
         // Capturing the mapping keeps it in place until after rm_classifier has run. The build
         // buffer is not captured and is freed when this function returns, so the answers cannot
         // depend on it.
         out.release = [c = out.cl, mapped] { rm_classifier(c, 0); };
     }},
    {"mapped file", true, [](const classifier *built, const qv_test::ScratchDir &dir, Reached &out) {
         ASSERT_EQ(create_mmapfile_classifier(built, dir.at("c.img").c_str()), 1);
         out.cl = get_mmap_classifier(dir.at("c.img").c_str());
         out.release = [c = out.cl] { free_mmap_classifier(c); };
     }},
    {"mapped direct file", true, [](const classifier *built, const qv_test::ScratchDir &dir, Reached &out) {
         ASSERT_EQ(create_mmapfile_direct_classifier(built, dir.at("d.img").c_str()), 1);
         plmr *region = init_plmr(4096);
         out.cl = get_mmap_classifier_with_plmr(dir.at("d.img").c_str(), region);
         // The classifier was opened with the region, so it is released first and the region after
         // it.
         out.release = [c = out.cl, region] {
             free_mmap_classifier(c);
             free_plmr(region);
         };
     }},
    {"mapped without region", true, [](const classifier *built, const qv_test::ScratchDir &dir, Reached &out) {
         ASSERT_EQ(create_mmapfile_classifier(built, dir.at("h.img").c_str()), 1);
         out.cl = get_mmap_classifier_with_plmr(dir.at("h.img").c_str(), nullptr);
         out.release = [c = out.cl] { free_mmap_classifier(c); };
     }},
    {"shared memory", true, [](const classifier *built, const qv_test::ScratchDir &, Reached &out) {
         const int key = shared_key();
         uint64_t size = 0;
         // The size set here is needed again to attach by key in get_shmem_classifier.
         void *segment = share_mem_classifier(built, key, &size);
         ASSERT_NE(segment, nullptr);
         out.cl = get_shmem_classifier(key, size);
         // Both attachments are dropped before the segment is marked for removal. A System V
         // segment outlives its process, so without IPC_RMID it would remain on the system. shmget
         // with size 0 and no flags only finds the existing segment.
         out.release = [c = out.cl, segment, key] {
             free_shmem_classifier(c);
             qv_detach_shmem(segment);
             shmctl(shmget(key, 0, 0), IPC_RMID, nullptr);
         };
     }},
};

// The parameter is a pair of indexes, the first into kKinds and the second into kPaths.
class ClassifierPaths : public testing::TestWithParam<std::tuple<size_t, size_t>> {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(register_qvfs_kinds(), 1);
        set_trace_build_classifier(0);
        set_no_dicnum_trace(1);
    }
    qv_test::ScratchDir dir;
};

classifier *build_kind(const Kind &kind, const qv_test::ScratchDir &dir)
{
    // The path string is a temporary that lives until the end of this full expression, so its
    // pointer is valid for the whole build but must not be kept.
    return kind.build(dir.write("source.txt", kind.source).c_str());
}

TEST_P(ClassifierPaths, AnswersLikeTheBuiltClassifier)
{
    const Kind &kind = kKinds[std::get<0>(GetParam())];
    const Path &path = kPaths[std::get<1>(GetParam())];
    if (path.image && kind.no_image != nullptr)
        GTEST_SKIP() << kind.no_image;
    qv_test::ErrorRecorder quiet;   // the percentage above 100 is reported while building
    classifier *built = build_kind(kind, dir);
    ASSERT_NE(built, nullptr);
    // The reference is the built classifier's own transcript rather than the expected text, so
    // kinds without one are covered too.
    const std::string want = transcript(kind, built);
    {
        // The inner block releases the reached classifier while the built one still exists.
        Reached reached;
        path.reach(built, dir, reached);
        ASSERT_NE(reached.cl, nullptr) << quiet.last();
        EXPECT_EQ(transcript(kind, reached.cl), want);
    }
    rm_classifier(built, 0);
}

std::string path_case_name(const testing::TestParamInfo<std::tuple<size_t, size_t>> &info)
{
    std::string name = std::string(kKinds[std::get<0>(info.param)].name) + "_" + kPaths[std::get<1>(info.param)].name;
    // Test names may hold only letters, digits and underscores, so "exact numbers" with "saved
    // file" becomes exact_numbers_saved_file. The cast matters because isalnum is undefined for
    // negative char values.
    for (char &c : name)
        c = isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

// Taking the ranges from the array sizes means a new row in either table is tested against the
// whole other table: 13 kinds and 7 paths give 91 cases.
INSTANTIATE_TEST_SUITE_P(KindsAndPaths, ClassifierPaths,
                         testing::Combine(testing::Range<size_t>(0, std::size(kKinds)),
                                          testing::Range<size_t>(0, std::size(kPaths))),
                         path_case_name);

class Classifier : public testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(register_qvfs_kinds(), 1);
        set_trace_build_classifier(0);
        set_no_dicnum_trace(1);
    }
    qv_test::ScratchDir dir;
};

TEST_F(Classifier, BuiltKindsGiveTheirAnswers)
{
    qv_test::ErrorRecorder quiet;
    for (const Kind &kind : kKinds) {
        SCOPED_TRACE(kind.name);
        classifier *cl = build_kind(kind, dir);
        ASSERT_NE(cl, nullptr);
        const std::string got = transcript(kind, cl);
        if (kind.expected != nullptr) {
            EXPECT_EQ(got, kind.expected);
        }
        rm_classifier(cl, 0);
    }
}

// The automaton kinds number their words their own way: present words answer, others not.
TEST_F(Classifier, AutomatonKindsFindOnlyTheirWords)
{
    classifier *words = build_kind(kKinds[6], dir);
    ASSERT_NE(words, nullptr);
    EXPECT_NE(lookup_entry_classifier("new york", ' ', words), 0u);
    EXPECT_NE(lookup_entry_classifier("single", ' ', words), 0u);
    EXPECT_EQ(lookup_entry_classifier("york new", ' ', words), 0u);
    EXPECT_EQ(lookup_entry_classifier("absent", ' ', words), 0u);
    rm_classifier(words, 0);

    classifier *chars = build_kind(kKinds[7], dir);
    ASSERT_NE(chars, nullptr);
    EXPECT_NE(lookup_entry_classifier("abc", ',', chars), 0u);
    // The numbers themselves are not fixed, only that two different words never share one.
    EXPECT_NE(lookup_entry_classifier("abc", ',', chars), lookup_entry_classifier("abd", ',', chars));
    EXPECT_EQ(lookup_entry_classifier("ab", ',', chars), 0u);
    EXPECT_EQ(lookup_entry_classifier("abcd", ',', chars), 0u);
    rm_classifier(chars, 0);
}

}  // namespace

// Past 100 words the matcher's word tables outgrow the stack: a warm engine lends them, so
// a long text costs no allocation and finds what the heap form finds.
TEST_F(Classifier, LongTextsMatchWithoutAllocatingOnAWarmEngine)
{
    const std::string source = dir.write("words", "new/york,city\nbanana,fruit\n");
    classifier *cl = build_classifier_with_exact_strings(source.c_str(), '/', ',', 1);
    ASSERT_NE(cl, nullptr);
    std::string text;
    // The index picks "new/york" at 5, 102, 199, 296 and 393, and "banana" at 7, 68 and so on up
    // to 373. With the closing "end" the text has 406 words, far past the 100 at which the tables
    // leave the stack.
    for (int i = 0; i < 400; i++)
        text += (i % 97 == 5) ? "new/york/" : (i % 61 == 7) ? "banana/" : "word/";
    text += "end";
    auto answers = [&](classifier_engine *engine) {
        dl_tab *words = init_dl_tab(4), *chars = init_dl_tab(4);
        d_string *info = init_d_string(16);
        const uint32_t n = match_pattern_with_string_classifier(words, chars, info, text.c_str(), '/', cl, 0, 1,
                                                                engine);
        std::string out = std::to_string(n);
        for (uint32_t i = 0; i < 2 * n; i++)
            out += " " + std::to_string(get_at_dl_tab(words, i)) + ":" + std::to_string(get_at_dl_tab(chars, i));
        free_dl_tab(words);
        free_dl_tab(chars);
        free_d_string(info);
        return out;
    };
    // A null engine selects the heap form, whose answer is the reference for the engine form.
    const std::string heap_form = answers(nullptr);
    EXPECT_EQ(heap_form.substr(0, 3), "12 ");   // 5 "new york" and 7 "banana"
    classifier_engine *engine = init_classifier_engine();
    // This first call with the engine also warms it: its tables grow to the size of this text,
    // which the counted call below depends on.
    EXPECT_EQ(answers(engine), heap_form);
    // The outputs are sized in advance so that they cannot cause an allocation either: 12 matches
    // need 24 entries in each table, and the infos with their zero bytes take 67 characters.
    dl_tab *words = init_dl_tab(64), *chars = init_dl_tab(64);
    d_string *info = init_d_string(256);
    uint32_t warm = 0;
    {
        // Only the matching call runs between the start of counting and the check, and its result
        // is kept outside the block for the comparison afterwards.
        qv_test::FailNthAllocation counting(0);
        warm = match_pattern_with_string_classifier(words, chars, info, text.c_str(), '/', cl, 0, 1, engine);
        EXPECT_EQ(qv_test::alloc_calls(), 0u);
    }
    EXPECT_EQ(warm, 12u);
    free_dl_tab(words);
    free_dl_tab(chars);
    free_d_string(info);
    rm_classifier_engine(engine, 0);
    rm_classifier(cl, 0);
}
