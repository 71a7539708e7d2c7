// Tokenizer files: exact bytes, both loaders over every kind they take or refuse, stub
// kinds standing for those of other subsystems, and files cut short, of the wrong type,
// unopenable or written to a device that fails.
#include "qvtkzo/tokenizer_file.h"

#include <gtest/gtest.h>

#include <string>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/bytetkzo.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvtkzo/utkize.h"
#include "zade/mht.h"

using qv_test::ErrorRecorder;
using qv_test::le32;

namespace {

// A stub kind for tags of other subsystems: its stream is its tag once more and one int32
// that becomes its value.
struct stub_object {
    int32_t value;
};

// Writes the tag twice: the general reader takes the first to pick the kind, and the kind's own
// read slot checks the second.
template <uint32_t Tag>
int write_stub(tokenizer_o *self, FILE *file)
{
    return qv_write_int32_t(file, Tag) && qv_write_int32_t(file, Tag) &&
        qv_write_int32_t(file, static_cast<stub_object *>(self->object)->value);
}

template <uint32_t Tag>
void *read_stub(tokenizer_o *self, FILE *file)
{
    int32_t type = 0, value = 0;
    // A stream that ends early or carries another tag gives null before anything is allocated.
    if (!qv_try_read_int32_t(file, &type) || type != static_cast<int32_t>(Tag) || !qv_try_read_int32_t(file, &value))
        return nullptr;
    self->object = new stub_object{value};
    self->kind = Tag;
    return self->object;
}

void rm_stub(tokenizer_o *self, int32_t)
{
    // The object goes first, as its address is read from the record freed on the next line.
    delete static_cast<stub_object *>(self->object);
    qv_free(self);
}

template <uint32_t Tag>
tokenizer_o *init_stub()
{
    tokenizer_o *tk = init_tokenizer_o();
    tk->slots = {.write = write_stub<Tag>, .read = read_stub<Tag>, .rm = rm_stub};
    return tk;
}

// One row per tag, saying which of the two readers has to accept it. A reader that does not take
// the tag has to refuse it although a constructor is registered.
struct stub_kind {
    uint32_t tag;
    tokenizer_o_constructor make;
    bool plain;       // read_tokenizer_o takes it
    bool universal;   // universal_read_tokenizer_o takes it
    bool opt_in = false;   // its row asks the universal reader to take it
};

// Kinds of other subsystems go through the universal reader only; the memory-only kinds and
// those of one program through neither, even with a reader registered, unless their row
// opts into the universal reader; a tag of no known kind through both.
const stub_kind kStubs[] = {
    {TKZO_PHRASE_MATCHER, init_stub<TKZO_PHRASE_MATCHER>, false, true},
    {TKZO_UNICODE_WORD, init_stub<TKZO_UNICODE_WORD>, false, true},
    {TKZO_VIETNAMESE, init_stub<TKZO_VIETNAMESE>, false, true},
    {TKZO_CHINESE, init_stub<TKZO_CHINESE>, false, true},
    {TKZO_TAGGER, init_stub<TKZO_TAGGER>, false, true},
    {TKZO_QUESTION_ROUTING, init_stub<TKZO_QUESTION_ROUTING>, false, false},
    {TKZO_SPELLER, init_stub<TKZO_SPELLER>, false, false},
    {TKZO_UNICODE_WORD_OLD, init_stub<TKZO_UNICODE_WORD_OLD>, false, false},
    {TKZO_TEXT_ANALYSIS, init_stub<TKZO_TEXT_ANALYSIS>, false, true, true},
    {TKZO_SPELLER_TEXT, init_stub<TKZO_SPELLER_TEXT>, false, false},
    {778001, init_stub<778001>, true, true},
};

class TokenizerFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Runs before every test, so within one process registering the same kinds again has to
        // succeed as well.
        ASSERT_EQ(register_qvtkzo_kinds(), 1);
        for (const stub_kind &k : kStubs)
            ASSERT_EQ(register_tokenizer_o_kind({k.tag, "stub", k.make, nullptr, {.universal_reader = k.opt_in}}), 1);
    }

    qv_test::ScratchDir dir;
};

// The fixed end of the refusal text. What stands before it is checked only for its opening bracket
// and the name of the reading function.
const std::string kUnknown = "error 0.\nUnknown tokenizer type.\n";

TEST_F(TokenizerFile, EachReaderTakesItsKinds)
{
    for (const stub_kind &k : kStubs) {
        SCOPED_TRACE(k.tag);
        // Five 32-bit numbers: two that open the file, the tag for the general reader, then the
        // tag and the value 42 for the stub's own read slot.
        const std::string path = dir.write("stub.tkzo", le32(1) + le32(8872393) + le32(k.tag) + le32(k.tag) + le32(42));
        for (bool universal : {false, true}) {
            ErrorRecorder errors;
            tokenizer_o *tk = universal ? universal_load_tokenizer_o(path.c_str()) : load_tokenizer_o(path.c_str());
            if (universal ? k.universal : k.plain) {
                ASSERT_NE(tk, nullptr);
                EXPECT_EQ(tk->kind, k.tag);
                EXPECT_EQ(static_cast<stub_object *>(tk->object)->value, 42);
                EXPECT_EQ(errors.count(), 0u);
                // Saved again, it is the same file.
                ASSERT_EQ(save_tokenizer_o(dir.at("again").c_str(), tk), 1);
                EXPECT_EQ(qv_test::bytes_of_file(dir.at("again")), qv_test::bytes_of_file(path));
                rm_tokenizer_o(tk, 0);
            } else {
                EXPECT_EQ(tk, nullptr);
                ASSERT_EQ(errors.count(), 1u);
                // Refusal has to raise exactly one error, with code 0, through either loader.
                EXPECT_EQ(ErrorRecorder::raised()[0].code, 0u);
                EXPECT_EQ(errors.last().rfind("[", 0), 0u) << errors.last();
                EXPECT_NE(errors.last().find(",read_tokenizer_o] " + kUnknown), std::string::npos) << errors.last();
            }
        }
    }
    // A tag nothing registered, and the composed and HTML kinds, which have no reader, are
    // refused by both.
    for (uint32_t tag : {5u, TKZO_COMPOSED, TKZO_HTML_WORD}) {
        // The readers work on an open stream that begins at the tag, so the two numbers opening a
        // file are absent here.
        const std::string stream = le32(static_cast<int32_t>(tag)) + le32(42);
        for (auto read : {read_tokenizer_o, universal_read_tokenizer_o}) {
            ErrorRecorder errors;
            FILE *in = qv_test::stream_of(stream);
            EXPECT_EQ(read(in), nullptr);
            // Four bytes is the tag alone: a refused kind leaves its data unread.
            EXPECT_EQ(ftell(in), 4);   // the stream stays after the tag
            fclose(in);
            EXPECT_NE(errors.last().find(kUnknown), std::string::npos);
        }
    }
}

// The bytes save_tokenizer_o puts in a file for tk, and what each loader gives back.
std::string saved(const qv_test::ScratchDir &dir, tokenizer_o *tk)
{
    const std::string path = dir.at("saved.tkzo");
    EXPECT_EQ(save_tokenizer_o(path.c_str(), tk), 1);
    return qv_test::bytes_of_file(path);
}

// Runs the tokenizer over the text and ends each token with a bar, so "a b" becomes "a|b|". The
// token is fetched from the tokenizer and given back to it, since a kind may need its own sort of
// token.
std::string cuts(tokenizer_o *tk, const char *text)
{
    std::string out;
    token *t = getToken_tokenizer_o(tk);
    // Both calls fill the same token t, so the word has to be copied out before the next step;
    // null ends the text.
    for (token *k = first_token_tokenizer_o(tk, t, text); k != nullptr; k = next_token_tokenizer_o(tk, t, text))
        out += std::string(f_token_word(k)) + "|";
    rmToken_tokenizer_o(tk, t, 0);
    return out;
}

struct kind_case {
    const char *name;
    tokenizer_o *(*make)();
    const char *text;
    const char *want;
};

// Each row gives a tokenizer, a text and its cuts. The texts contain bytes that make the
// tokenizer's table matter, so a table lost in the file would change the cuts.
const kind_case kKinds[] = {
    {"byte", init_tokenizer_o_bytetkzo, "a b", "a|b|"},
    {"character set", [] { return charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]")); },
     "Hello, wor1d!", "Hello|wor1d|"},
    {"character class",
     [] {
         utkize *record = init_utkize();
         // A separator is dropped and an ALONE character becomes a token by itself, so "ab,c."
         // gives ab, c and the full stop.
         add_mht(record->table, ",", UTKIZE_SEPARATOR, 0);
         add_mht(record->table, ".", UTKIZE_ALONE, 0);
         return utkize_to_tokenizer_o(record);
     },
     "ab,c.", "ab|c|.|"},
};

TEST_F(TokenizerFile, EveryKindOfThisLibraryReadsBackThroughBothLoaders)
{
    for (const kind_case &c : kKinds) {
        SCOPED_TRACE(c.name);
        tokenizer_o *tk = c.make();
        const std::string file = saved(dir, tk);
        // The original is released before loading, so what comes back can rest only on the file.
        rm_tokenizer_o(tk, 0);
        // The third number is the tag, which differs by kind and is therefore taken from the file
        // itself; only the first two are fixed here.
        EXPECT_EQ(file.substr(0, 12), le32(1) + le32(8872393) + file.substr(8, 4));
        for (auto load : {load_tokenizer_o, universal_load_tokenizer_o}) {
            tokenizer_o *back = load(dir.at("saved.tkzo").c_str());
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(cuts(back, c.text), c.want);
            // Saved after it has been used for cutting, so neither loading nor tokenizing may
            // change what is written.
            EXPECT_EQ(saved(dir, back), file);
            rm_tokenizer_o(back, 0);
        }
    }
}

TEST_F(TokenizerFile, ByteTokenizerFileIs272Bytes)
{
    tokenizer_o *tk = init_tokenizer_o_bytetkzo();
    // The table has one byte per byte value, and in a new byte tokenizer only the space is set.
    // With the four numbers of 4 bytes each before it, that makes 16 + 256 = 272.
    std::string table(256, '\0');
    table[' '] = 1;
    EXPECT_EQ(saved(dir, tk), le32(1) + le32(8872393) + le32(564642352) + le32(564642352) + table);
    rm_tokenizer_o(tk, 0);
}

TEST_F(TokenizerFile, LoadersReportTheirOwnTexts)
{
    const std::string missing = dir.at("missing.tkzo");
    // The second number differs from the 8872393 that tokenizer files carry, so the loaders must
    // stop there although a valid tag follows.
    const std::string wrong = dir.write("wrong.tkzo", le32(1) + le32(9238743) + le32(564642352));
    struct expectation {
        tokenizer_o *(*load)(const char *);
        std::string path;
        std::string text;
    };
    // The two loaders word the same failure differently, and both texts are fixed exactly. The
    // last row opens a directory, which yields no bytes, so the type is reported as 0.
    const expectation cases[] = {
        {load_tokenizer_o, missing, missing + ": cannot open file\n"},
        {universal_load_tokenizer_o, missing, "Unable to open " + missing + "."},
        {load_tokenizer_o, wrong, wrong + ": unrecognized file type (9238743)\n"},
        {universal_load_tokenizer_o, wrong, "Unknown file type in " + wrong + "."},
        {load_tokenizer_o, dir.path(), dir.path() + ": unrecognized file type (0)\n"},
    };
    for (const expectation &c : cases) {
        SCOPED_TRACE(c.text);
        ErrorRecorder errors;
        EXPECT_EQ(c.load(c.path.c_str()), nullptr);
        ASSERT_EQ(errors.count(), 1u);
        EXPECT_EQ(ErrorRecorder::raised()[0].code, 0u);
        EXPECT_EQ(errors.last(), c.text);
    }
}

TEST_F(TokenizerFile, FilesCutShortAreRefusedCleanly)
{
    for (const kind_case &c : kKinds) {
        SCOPED_TRACE(c.name);
        tokenizer_o *tk = c.make();
        const std::string file = saved(dir, tk);
        rm_tokenizer_o(tk, 0);
        ErrorRecorder errors;
        // Tries every proper prefix, from the empty file to one byte short, so each field is cut
        // at each of its bytes.
        for (size_t cut = 0; cut < file.size(); cut++) {
            SCOPED_TRACE(cut);
            const std::string path = dir.write("cut.tkzo", file.substr(0, cut));
            for (auto load : {load_tokenizer_o, universal_load_tokenizer_o}) {
                // Emptied before each load, so that every refusal has to raise an error of its
                // own.
                errors.raised().clear();
                EXPECT_EQ(load(path.c_str()), nullptr);
                EXPECT_GE(errors.count(), 1u);
            }
        }
        const std::string path = dir.write("whole.tkzo", file);
        // The complete file is then loaded with allocations failing; a tokenizer that does come
        // back is released by the second function.
        qv_test::run_fault_loop([&] { return universal_load_tokenizer_o(path.c_str()); },
                                [](tokenizer_o *back) { rm_tokenizer_o(back, 0); });
    }
}

TEST_F(TokenizerFile, WritersReportAFailingDevice)
{
    for (const kind_case &c : kKinds) {
        SCOPED_TRACE(c.name);
        tokenizer_o *tk = c.make();
        // The first loop fails writes on a stream already open, the second goes through
        // save_tokenizer_o, which opens the file by its path. Both must report the failure by a
        // result other than 1.
        qv_test::run_write_failure_loop([&](FILE *f) { return savef_tokenizer_o(f, tk) == 1; });
        qv_test::run_save_failure_loop([&](const std::string &path) { return save_tokenizer_o(path.c_str(), tk) == 1; });
        rm_tokenizer_o(tk, 0);
    }
    tokenizer_o *tk = init_tokenizer_o_bytetkzo();
    // The folder does not exist, so here it is the opening of the file that fails, before any byte
    // is written.
    EXPECT_EQ(save_tokenizer_o(dir.at("no/such/folder").c_str(), tk), 0);
    rm_tokenizer_o(tk, 0);
}

}  // namespace
