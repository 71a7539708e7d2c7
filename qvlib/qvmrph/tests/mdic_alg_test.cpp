// Tests of accent codes and of the word-list filters of prefix/accent codes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qvmemd/mem.h"
#include "qvmrph/mdic/mdic_alg.h"
#include "qvtest/qv_test_support.h"

namespace {

using qv_test::ErrorRecorder;

// Latin-1 é è ê à ü ö map to their letters.
const std::string TABLE_TEXT = "\xe9" "e\n\xe8" "e\n\xea" "e\n\xe0" "a\n\xfc" "u\n\xf6" "o\nx\n";

// The table is indexed by the byte of the accented letter and gives its base letter; 0 means that
// the byte carries no accent.
std::vector<unsigned char> table()
{
    std::vector<unsigned char> t(256, 0);
    // The literals are split because a hex escape takes in any hex digits that follow, and e and a
    // are such digits. The index is cast because a plain char above 0x7f may be negative.
    for (const char *p : {"\xe9" "e", "\xe8" "e", "\xea" "e", "\xe0" "a", "\xfc" "u", "\xf6" "o"})
        t[static_cast<unsigned char>(p[0])] = static_cast<unsigned char>(p[1]);
    return t;
}

std::string run_filter(int (*filter)(FILE *, FILE *), const std::string &input)
{
    // The filters take the output first and the input second, and leave the input for the caller
    // to close.
    FILE *in = qv_test::stream_of(input);
    std::string out = qv_test::bytes_written_by([&](FILE *s) { EXPECT_EQ(filter(s, in), 1); });
    fclose(in);
    return out;
}

TEST(MdicAccents, DeAccentThenReAccentGivesEveryWordBack)
{
    const std::vector<unsigned char> t = table();
    const std::vector<std::string> words = {
        "",          "plain",           "\xe9t\xe9",          "e\xe9",       "\xe9" "e",
        "eee\xe8",   "\xe9l\xe8ve",     "b\xe9" "e\xe9" "e",  "pr\xeat\xea", "\xe0\xe0\xe0",
        "ee\xe9" "eee\xe9" "e", "m\xfc" "u\xf6" "o\xfc",  "0123\xe9"};
    for (const std::string &w : words) {
        SCOPED_TRACE(w);
        // An accented byte is replaced by one base letter, so the plain word needs the length of
        // the word plus its NUL. The length of the accent code depends on the word and is asked
        // for.
        std::string plain(w.size() + 1, '\0');
        std::string spec(spec_size_de_accent_morph(w.c_str(), t.data()), '\0');
        de_accent_morph(plain.data(), spec.data(), w.c_str(), t.data());
        for (char c : std::string(plain.c_str()))
            EXPECT_EQ(t[static_cast<unsigned char>(c)], 0) << "accent left in " << plain;
        std::string back(plain.c_str());
        // The accents are restored in place and the size passed includes the NUL, hence the extra
        // byte.
        back.resize(back.size() + 1, '\0');
        EXPECT_EQ(accent_word_morph(back.data(), back.size(), spec.c_str(), t.data()), 1);
        EXPECT_EQ(std::string(back.c_str()), w);
    }
    // The count passes occurrences of the base letter: two e-accents with one e between.
    char plain[8], spec[32];
    de_accent_morph(plain, spec, "\xe9" "e\xe9", t.data());
    EXPECT_STREQ(plain, "eee");
    // Read back on "eee", the first accent takes the first e, the 1 passes the second, and the
    // next accent lands on the third.
    EXPECT_STREQ(spec, "\xe9" "1\xe9");
    de_accent_morph(plain, spec, "word", t.data());
    EXPECT_STREQ(spec, "");
}

TEST(MdicAccents, RestorationStaysInsideTheBuffer)
{
    const std::vector<unsigned char> t = table();
    // 'q' has no base in the table: it is appended at the end, only with room for the NUL.
    char room[8] = "ab";
    EXPECT_EQ(accent_word_morph(room, sizeof room, "q", t.data()), 1);
    EXPECT_STREQ(room, "abq");
    char tight[4] = "abc";
    // The three letters and the NUL fill the 4 bytes, so the append is refused with 0 and the
    // buffer keeps its content.
    EXPECT_EQ(accent_word_morph(tight, sizeof tight, "q", t.data()), 0);
    EXPECT_STREQ(tight, "abc");
    // The accent code ends at ','; a count without a letter changes nothing.
    char word[8] = "ete";
    // The 1 passes the first e of "ete" and the accent goes on the second.
    EXPECT_EQ(accent_word_morph(word, sizeof word, "1\xe9,\xe9", t.data()), 1);
    EXPECT_STREQ(word, "et\xe9");
    char none[8] = "ete";
    // The word has two e's, fewer than the 3 to be passed: nothing changes, yet the result is
    // still 1.
    EXPECT_EQ(accent_word_morph(none, sizeof none, "3\xe9", t.data()), 1);
    EXPECT_STREQ(none, "ete");
    EXPECT_EQ(accent_word_morph(none, sizeof none, "12", t.data()), 1);
    EXPECT_STREQ(none, "ete");
}

TEST(MdicAccents, TableFileAndWithoutAccentsFilter)
{
    const std::string path = qv_test::build_path("mdic_alg_test_accents.txt");
    {
        // Binary mode keeps the line ends and the Latin-1 bytes as they are.
        FILE *f = fopen(path.c_str(), "wb");
        fwrite(TABLE_TEXT.data(), 1, TABLE_TEXT.size(), f);
        fclose(f);
    }
    unsigned char *loaded = load_conf_remove_accent_tab(path.c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(loaded, loaded + 256), table());   // "x" is too short
    // The caller owns the loaded table and releases it with qv_free.
    qv_free(loaded);
    FILE *in = qv_test::stream_of(std::string("\xe9t\xe9,\xe9t\xe9:N\nplain,plain:N\n\xe9l\xe8ve,eleve:N.PL\n"
                                              "no comma\n\xe9t\xe9,no colon\n"));
    const std::string out = qv_test::bytes_written_by(
        [&](FILE *s) { EXPECT_EQ(add_without_accents_morph(s, in, path.c_str()), 1); });
    fclose(in);
    // A word without accents gives no line. The code after '!' puts both accents back on the first
    // canonical form, without a count because no e lies between them; eleve was listed plain and
    // needs no code. Lines lacking the comma or the colon are dropped.
    EXPECT_EQ(out, "ete,ete!\xe9\xe9:N\neleve,eleve:N.PL\n");
    ErrorRecorder errors;
    remove(path.c_str());
    EXPECT_EQ(load_conf_remove_accent_tab(path.c_str()), nullptr);
    EXPECT_EQ(errors.last(), path + ": cannot open file\n");
    FILE *again = qv_test::stream_of(std::string("\xe9t\xe9,x:N\n"));
    EXPECT_TRUE(qv_test::bytes_written_by([&](FILE *s) { EXPECT_EQ(add_without_accents_morph(s, again, path.c_str()), 0); })
                    .empty());
    fclose(again);
}

TEST(MdicFactoring, PrefixSuffixCodes)
{
    ErrorRecorder errors;
    // The code "2|4y" cuts 2 letters from the front of "unhappiest" and 4 from its end, then adds
    // y: "happ" + "y". A front with nothing to cut has no number, and what follows '!' is copied
    // unchanged.
    EXPECT_EQ(run_filter(fact_pref_suf_morph, "unhappiest,happy:ADJ\ngemacht,machen:V\nwent,go:V\n"
                                              "same,same:N\nw\xe9,we!2e:V\nnocomma\nx,y\n"),
              "unhappiest,2|4y:ADJ\ngemacht,2|1en:V\nwent,|4go:V\nsame,|:N\nw\xe9,|1e!2e:V\n");
    // Lines without a comma or a colon are dropped without a warning.
    EXPECT_EQ(errors.count(), 0u);
    // A remainder opening with a digit would be read back as a count: left out, with a warning.
    EXPECT_EQ(run_filter(fact_pref_suf_morph, "abc,ab1:N\nabc,9abc:N\nabc,12:N\nok,ok:N\n"), "ok,|:N\n");
    EXPECT_EQ(errors.count(), 3u);
    EXPECT_EQ(ErrorRecorder::raised()[0].code, 1u);
    std::string code;
    EXPECT_TRUE(pref_suf_code_morph(&code, "", "root"));
    // A cut of zero is written out when something is added, whereas equal words leave both sides
    // of the bar empty.
    EXPECT_EQ(code, "|0root");
}

TEST(MdicFactoring, FiltersReportFailedWrites)
{
    const std::string input = "unhappiest,happy:ADJ\ngemacht,machen:V\nwent,go:V\n";
    qv_test::run_write_failure_loop([&](FILE *s) {
        // A run uses up its input, so each one opens a new stream.
        FILE *in = qv_test::stream_of(input);
        const bool ok = fact_pref_suf_morph(s, in) == 1;
        fclose(in);
        return ok;
    });
    const std::string path = qv_test::build_path("mdic_alg_test_write_accents.txt");
    {
        FILE *f = fopen(path.c_str(), "wb");
        fwrite(TABLE_TEXT.data(), 1, TABLE_TEXT.size(), f);
        fclose(f);
    }
    const std::string accented = "\xe9t\xe9,\xe9t\xe9:N\n\xe9l\xe8ve,eleve:N.PL\nplain,plain:N\n";
    const std::string written = qv_test::run_write_failure_loop([&](FILE *s) {
        FILE *in = qv_test::stream_of(accented);
        const bool ok = add_without_accents_morph(s, in, path.c_str()) == 1;
        fclose(in);
        return ok;
    });
    EXPECT_EQ(written, "ete,ete!\xe9\xe9:N\neleve,eleve:N.PL\n");
    remove(path.c_str());
}

}  // namespace
