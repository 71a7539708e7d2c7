// The conjugated-form step: the forms file reader, the word and generated line splits, the
// stem rules, every line generated for a small word list in order (SURU1 for nouns, the
// adjective nouns, the "stem" forms), the builder step's files and errors, and the ipadic
// converter of the test support, whose lists regenerate the sources' surfaces.
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvcjk/japanese/j_conjugate.h"
#include "qvcjk/tests/j_ipadic_support.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"
#include "zade/japanese_encoding/tests/jp_tables_test_support.h"

namespace j_conjugate_test {

// Fixtures are written in UTF-8 here and handed over in EUC-JP, as the builder's files are.
std::string euc(const std::string &utf8)
{
    bool ok = false;
    std::string bytes = jp_test::iconv_convert(utf8, "UTF-8", "EUC-JP", &ok);
    // EXPECT is used because ASSERT macros return without a value and so can't stand in a function
    // that returns a string.
    EXPECT_TRUE(ok) << utf8;
    return bytes;
}

// The inverse of euc(), applied to results so that expectations and failure messages stay readable
// in UTF-8.
std::string utf8(const std::string &euc_bytes)
{
    bool ok = false;
    std::string text = jp_test::iconv_convert(euc_bytes, "EUC-JP", "UTF-8", &ok);
    EXPECT_TRUE(ok);
    return text;
}

// Seven blocks, so the class indexes run from SURU1 at 0 and GODAN at 1 to ICHI at 6; tests below
// use these numbers. On a form line the text before the first comma is ignored, and two lines in
// ICHI are there to be skipped. Reordering or adding a block changes both the indexes and kWant.
const char kForms[] =
    "SURU1\n"
    "x,stem;BS\n"
    "x,し;RY\n"
    "x,する;SS\n"
    "$\n"
    "\n"
    "GODAN\n"
    "書く,か;MZ\n"
    "書く,き;RY\n"
    "書く,く;SS\n"
    "$\n"
    "AJI\n"
    ",stem;GK\n"
    ",い;SS\n"
    ",く;RY\n"
    "$\n"
    "AJAY\n"
    ",いい;SS\n"
    ",よく;RY\n"
    "$\n"
    "AXDA\n"
    ",たいだ;SS\n"
    ",stem;GK\n"
    "$\n"
    "NODA\n"
    ",だ;SS\n"
    ",stem;GK\n"
    "$\n"
    "ICHI\n"
    ",る;SS\n"
    "a line without a comma\n"
    ",a comma without a semicolon\n"
    ",stem;RY\n"
    "$\n";

// Several lines must give no output: the comment, 猫 with a class the forms file lacks, 犬 whose
// rest is not "pat", and the last two, which do not split. 木 is a single character, so GODAN drops
// all of it and its surfaces are the bare endings か, き and く. いい loses both characters under AJAY,
// whose endings therefore spell whole words.
const char kWords[] =
    "# a comment line\n"
    "勉強, 勉強; NV: pat 1\n"
    "研究, 研究; VSN: pat\n"
    "本, 本; NC: pat\n"
    "書く, 書く; V:GODAN pat\n"
    "高い, 高い; AJ:AJI pat\n"
    "いい, いい; AJ:AJAY pat\n"
    "みたいだ, みたいだ; AUX:AXDA pat\n"
    "のだ, のだ; AUX:NODA pat\n"
    "見る, 見る; V:ICHI pat\n"
    "木, 木; V:GODAN pat\n"
    "猫, 猫; V:UNDEFINED pat\n"
    "犬, 犬; NC: nopat\n"
    "no separators here\n"
    "寝る, 寝る; V\n";

// Every line of kWords with suru 0, in order; suru 1 differs only in the VSN base fields.
const char kWant[] =
    "勉強, 勉強; 勉強: NV|ROOT\n"
    "勉強, 勉強する; 勉強: VSN|BS\n"
    "勉強し, 勉強する; 勉強: VSN|RY\n"
    "勉強する, 勉強する; 勉強: VSN|SS\n"
    "研究し, 研究する; 研究: VSN|RY\n"
    "研究する, 研究する; 研究: VSN|SS\n"
    "本, 本; 本: NC|ROOT\n"
    "書か, 書く; 書く: V|MZ\n"
    "書き, 書く; 書く: V|RY\n"
    "書く, 書く; 書く: V|SS\n"
    "高い, 高い; 高い: AJ|GK\n"
    "高い, 高い; 高い: AJ|SS\n"
    "高く, 高い; 高い: AJ|RY\n"
    "高さ, 高い; 高い: NC|AJG\n"
    "いい, いい; いい: AJ|SS\n"
    "よく, いい; いい: AJ|RY\n"
    "よさ, いい; いい: NC|AJG\n"
    "みたいだ, みたいだ; みたいだ: AUX|SS\n"
    "みたいだ, みたいだ; みたいだ: AUX|GK\n"
    "のだ, のだ; のだ: AUX|SS\n"
    "見る, 見る; 見る: V|SS\n"
    "見, 見る; 見る: V|RY\n"
    "か, 木; 木: V|MZ\n"
    "き, 木; 木: V|RY\n"
    "く, 木; 木: V|SS\n";

// The search resumes after the inserted text, so a replacement that contains the pattern is not
// expanded again. The pattern must not be empty, since an empty one matches at every position and
// the loop would not end.
std::string replace_all(std::string s, const std::string &from, const std::string &to)
{
    for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
        s.replace(at, from.size(), to);
    return s;
}

// Returns null on a syntax error; otherwise the caller owns the result and must release it with
// free_jp_cforms.
jp_cforms *parse(const std::string &text) { return parse_jp_cforms(text.data(), text.size()); }

// Generates the lines of a word list through the per-line calls.
std::string generate(const std::string &words, const jp_cforms *forms, int suru)
{
    d_string *out = init_d_string(64);
    size_t at = 0;
    while (at < words.size()) {
        size_t end = words.find('\n', at);
        // The line handed over keeps its newline, as a line read from a file would; a last line
        // without one simply ends with the text.
        end = end == std::string::npos ? words.size() : end + 1;
        jp_word_line w;
        // A line that does not split is passed over without a failure, which lets kWords carry
        // comments and malformed lines.
        if (split_jp_word_line(&w, words.data() + at, end - at) == 1) {
            // A word that yields no line still counts as handled: 猫 has an unknown class and the
            // call must return 1 all the same.
            EXPECT_EQ(conjugate_jp_word_line(out, &w, forms, suru), 1);
        }
        at = end;
    }
    // The text is copied out before the buffer is released on the next line.
    std::string lines(get_buff_d_string(out), last_c_d_string(out));
    free_d_string(out);
    return lines;
}

// A file that cannot be opened reads as an empty string, so a caller that must tell missing from
// empty has to check for the file itself.
std::string read_all(const std::string &path)
{
    std::string bytes;
    if (FILE *f = fopen(path.c_str(), "rb")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, f)) > 0;)
            bytes.append(buffer, n);
        fclose(f);
    }
    return bytes;
}


TEST(JConjugate, TheFormsFileGivesClassesTheirEndingsAndTags)
{
    jp_cforms *forms = parse(euc(kForms));
    ASSERT_NE(forms, nullptr);
    ASSERT_EQ(nb_classes_jp_cforms(forms), 7u);
    EXPECT_STREQ(name_jp_cforms(forms, 0), "SURU1");
    EXPECT_EQ(suru1_jp_cforms(forms), 0);
    EXPECT_EQ(find_class_jp_cforms(forms, "ICHI", 4), 6);
    // The name is passed with its length and must match in full: the prefix "ICH" does not find
    // ICHI.
    EXPECT_EQ(find_class_jp_cforms(forms, "ICH", 3), -1);
    EXPECT_EQ(nb_forms_jp_cforms(forms, 1), 3u);
    EXPECT_EQ(utf8(ending_jp_cforms(forms, 1, 0)), "か");   // from the first "," to the ";"
    EXPECT_STREQ(tag_jp_cforms(forms, 1, 0), "MZ");
    EXPECT_EQ(nb_forms_jp_cforms(forms, 6), 2u);             // lines without "," then ";" are no forms
    // The reader keeps "stem" as plain text; its special meaning is applied only when lines are
    // generated.
    EXPECT_STREQ(ending_jp_cforms(forms, 6, 1), "stem");
    // An index one past the end is answered, not refused: form 2 of a class with two forms and
    // class 7 of seven give null, and the form count of class 7 is 0.
    EXPECT_EQ(ending_jp_cforms(forms, 6, 2), nullptr);
    EXPECT_EQ(name_jp_cforms(forms, 7), nullptr);
    EXPECT_EQ(nb_forms_jp_cforms(forms, 7), 0u);
    free_jp_cforms(forms);
}

TEST(JConjugate, OnlyAClosedBlockHasFormsAndSyntaxErrorsAreRaised)
{
    struct Case {
        const char *text;
        int classes;       // -1: the syntax error
        int suru1;
        int forms_first;   // forms of class 0
    };
    // An unclosed block still counts as a class and can still be found as SURU1, but has no forms:
    // the first row gives one class, index 0 and no form. The final "$" of the last row closes its
    // block without a newline. In the rows with -1 the other two numbers are not used.
    const Case cases[] = {
        {"SURU1\n,stem;BS\n,し;RY\n", 1, 0, 0},                  // no "$" after the last block
        {"A\n,x;T\n$\nSURU1\n,y;U\n", 2, 1, 1},
        {"A\r\n,x;T\r\n$\r\n\r\nB\r\n$\r\n", 2, -1, 1},          // CRLF lines, empty lines
        {"", 0, -1, 0},
        {"\n\n", 0, -1, 0},
        {"A\n,x;T\n$\n,y;U\n", -1, 0, 0},                        // a form outside a block
        {"lower\n", -1, 0, 0},
        {"A\n$\n$\n", -1, 0, 0},                                 // "$" outside a block
        {"A\nB\n,x;T\n$\n", 1, -1, 1},                           // a capital line inside a block is no class
        {"A\n,x;T;U\n,;\n$", 1, -1, 2},                          // tag keeps later ";", empty ending and tag
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Made anew for each case, so a message from one row can't satisfy or spoil the next.
        qv_test::ErrorRecorder errors;
        jp_cforms *forms = parse(c.text);
        if (c.classes < 0) {
            EXPECT_EQ(forms, nullptr);
            // A refused file gives null, so there is nothing to free before going on.
            EXPECT_EQ(errors.last(), "Incorrect syntax in the cforms file\n");
            continue;
        }
        ASSERT_NE(forms, nullptr);
        EXPECT_EQ(errors.count(), 0u);
        EXPECT_EQ(nb_classes_jp_cforms(forms), static_cast<uint32_t>(c.classes));
        EXPECT_EQ(suru1_jp_cforms(forms), c.suru1);
        // Also asked when there are no classes at all, as for the empty text, where the count must
        // be 0.
        EXPECT_EQ(nb_forms_jp_cforms(forms, 0), static_cast<uint32_t>(c.forms_first));
        free_jp_cforms(forms);
    }
    jp_cforms *forms = parse("A\n,x;T;U\n,;\n$");
    EXPECT_STREQ(tag_jp_cforms(forms, 0, 0), "T;U");
    EXPECT_STREQ(ending_jp_cforms(forms, 0, 1), "");
    free_jp_cforms(forms);
}

TEST(JConjugate, WordAndGeneratedLinesSplitAtTheirSeparators)
{
    struct Case {
        const char *line;
        int ok;
        const char *fields[5];
    };
    // The headword ends at the first ", ", the base at the first "; " and the part of speech at
    // the first ":". In the fourth row this gives "A", then "B, b", then "C;c", and the class "D:"
    // runs up to the space. The rest keeps its leading space but loses the line ending, CR
    // included. A comma without a space, as in "A,B", is no separator.
    const Case words[] = {
        {"A, B; C:D pat x\n", 1, {"A", "B", "C", "D", " pat x"}},
        {"A, B; C: pat\r\n", 1, {"A", "B", "C", "", " pat"}},
        {"A, B; C:D", 1, {"A", "B", "C", "D", ""}},
        {"A, B, b; C;c:D: pat", 1, {"A", "B, b", "C;c", "D:", " pat"}},
        {"A, B; C", 0, {}},
        {"A, B C:D pat", 0, {}},
        {"A,B; C:D pat", 0, {}},
        {"# A, B; C:D pat", 0, {}},
        {"", 0, {}},
    };
    for (const Case &c : words) {
        SCOPED_TRACE(c.line);
        jp_word_line w;
        ASSERT_EQ(split_jp_word_line(&w, c.line, strlen(c.line)), c.ok);
        if (c.ok == 0)
            continue;
        EXPECT_EQ(std::string(w.headword, w.headword_length), c.fields[0]);
        EXPECT_EQ(std::string(w.base, w.base_length), c.fields[1]);
        EXPECT_EQ(std::string(w.pos, w.pos_length), c.fields[2]);
        EXPECT_EQ(std::string(w.cclass, w.cclass_length), c.fields[3]);
        EXPECT_EQ(std::string(w.rest, w.rest_length), c.fields[4]);
    }
    // Here the colon needs a space after it, so "K:P|T" is refused, while a word line takes "C:D".
    // The part of speech ends at the first bar and later bars stay in the tag. An empty surface
    // and an empty tag are both valid, and the surface is indeed empty when a bare stem has no
    // characters.
    const Case generated[] = {
        {"X, B; K: P|T\n", 1, {"X", "B", "K", "P", "T"}},
        {"X, B; K: P|T|\r\n", 1, {"X", "B", "K", "P", "T|"}},
        {", B; K: P|", 1, {"", "B", "K", "P", ""}},
        {"X, B; K: P", 0, {}},
        {"X, B; K:P|T", 0, {}},
        {"X, B K: P|T", 0, {}},
    };
    for (const Case &c : generated) {
        SCOPED_TRACE(c.line);
        jp_form_line f;
        ASSERT_EQ(split_jp_form_line(&f, c.line, strlen(c.line)), c.ok);
        if (c.ok == 0)
            continue;
        EXPECT_EQ(std::string(f.surface, f.surface_length), c.fields[0]);
        EXPECT_EQ(std::string(f.base, f.base_length), c.fields[1]);
        EXPECT_EQ(std::string(f.word_base, f.word_base_length), c.fields[2]);
        EXPECT_EQ(std::string(f.pos, f.pos_length), c.fields[3]);
        EXPECT_EQ(std::string(f.tag, f.tag_length), c.fields[4]);
    }
}

TEST(JConjugate, StemsDropCharactersByClassNeverHalfACharacter)
{
    struct Case {
        const char *cls;
        const char *headword;   // UTF-8
        const char *stem;
    };
    // The class decides how many characters go. AXDA drops three, so みたいだ leaves み, except that
    // the four-byte よだ loses only one. VK, SURU1 and AJAY drop two, and GODAN, RU and the empty
    // class name drop one. A headword shorter than the drop gives an empty stem, so the length
    // must not run below zero.
    const Case cases[] = {
        {"AXDA", "みたいだ", "み"},   {"AXDA", "そうだ", ""},      {"AXDA", "よだ", "よ"},   // 4 bytes: one character
        {"VK", "来る", ""},           {"SURU1", "する", ""},       {"AJAY", "かっこいい", "かっこ"},
        {"RU", "る", ""},             {"GODAN", "書く", "書"},     {"GODAN", "木", ""},
        {"GODAN", "", ""},            {"GODAN", "aか", "a"},       {"GODAN", "かa", "か"},
        {"VK", "aかb", "a"},          {"GODAN", "a", ""},          {"", "書く", "書"},
        {"AXDA", "aaaaaa", "aaa"},    {"GODAN", "ｱｲ", "ｱ"},        // half-width kana: 0x8E, 2 bytes
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.cls) + " " + c.headword);
        const std::string h = euc(c.headword);
        // The result is a length in bytes, so the expected stem is converted to EUC-JP before it
        // is measured.
        EXPECT_EQ(stem_length_jp_conj(c.cls, strlen(c.cls), h.data(), h.size()), euc(c.stem).size());
    }
    // JIS X 0212 characters take three bytes (0x8F lead).
    const std::string three = "\xA4\xAB\x8F\xB0\xA1";
    // The text is one two-byte character and one of three bytes. Dropping the last character
    // leaves 2; taking two bytes off the end would leave 3 and a lone 0x8F lead byte.
    EXPECT_EQ(stem_length_jp_conj("GODAN", 5, three.data(), three.size()), 2u);
    EXPECT_EQ(stem_length_jp_conj("GODAN", 5, three.data(), 3), 2u);   // a cut character counts as one
}

TEST(JConjugate, EveryLineOfAWordListInItsOrder)
{
    // kWant serves both runs. In the second, the pattern "する; " touches only the base field:
    // "勉強する, 勉強する; 勉強" becomes "勉強する, 勉強; 勉強", since the surface is followed by a comma. The verbs
    // in the list don't end in する and stay as they are.
    jp_cforms *forms = parse(euc(kForms));
    ASSERT_NE(forms, nullptr);
    EXPECT_EQ(utf8(generate(euc(kWords), forms, 0)), kWant);
    // Any other suru flag keeps the noun as the base of its する forms.
    EXPECT_EQ(utf8(generate(euc(kWords), forms, 7)), replace_all(kWant, "する; ", "; "));
    free_jp_cforms(forms);
}

TEST(JConjugate, NounsTakeNoOtherClassWhenThereIsNoSuru1)
{
    // GODAN sits at index 0 here, so a missing SURU1 must be told apart by -1 and not replaced by
    // the first class. 勉強 keeps its ROOT line, while 研究 as VSN has only する forms and so gives
    // nothing.
    jp_cforms *forms = parse(euc("GODAN\n,か;MZ\n$\n"));
    ASSERT_NE(forms, nullptr);
    EXPECT_EQ(suru1_jp_cforms(forms), -1);
    EXPECT_EQ(utf8(generate(euc("勉強, 勉強; NV: pat\n研究, 研究; VSN: pat\n"), forms, 0)), "勉強, 勉強; 勉強: NV|ROOT\n");
    free_jp_cforms(forms);
}

TEST(JConjugate, TheBuilderStepWritesTheFileAndReportsItsInputs)
{
    qv_test::ScratchDir dir;
    const std::string forms = dir.write("cforms.txt", euc(kForms));
    const std::string words = dir.write("uniq_addverb_out.txt", euc(kWords));
    const std::string out = dir.at("mkconjnv_out.txt");
    dir.write("mkconjnv_out.txt", "old content, longer than nothing\n");   // a rerun truncates
    ASSERT_EQ(mkconjnv_japanese_utkzo(out.c_str(), words.c_str(), forms.c_str(), dir.path().c_str(), 0), 1);
    EXPECT_EQ(utf8(read_all(out)), kWant);
    const std::string made = dir.at("made.txt");
    ASSERT_EQ(mkconjnv_japanese_utkzo(made.c_str(), words.c_str(), forms.c_str(), dir.path().c_str(), 1), 1);
    // The struct keyword is needed because the function stat, called below, hides the type of the
    // same name.
    struct stat st {};
    ASSERT_EQ(stat(made.c_str(), &st), 0);
    // The mask keeps only the permission bits. made.txt is checked and not mkconjnv_out.txt,
    // because that one existed before the call and opening an existing file does not set its mode.
    EXPECT_EQ(st.st_mode & 0777, 0600u);   // a new file is the owner's alone

    struct Case {
        std::string output, input, forms, error;
    };
    // This path is not created by the test, so its absence after each case shows that a failing
    // call left no output behind, even when it was the word list that could not be opened.
    const std::string fresh = dir.at("fresh.txt");
    // One good block precedes the bad line: an error anywhere rejects the whole file, and the
    // forms already read are not used.
    const std::string bad_forms = dir.write("bad.txt", "GODAN\n,か;MZ\n$\nlower\n");
    const Case cases[] = {
        {fresh, words, dir.at("none.txt"), dir.at("none.txt") + ": cannot open the cforms file\n"},
        {fresh, dir.at("none.txt"), forms, "Cannot open input/output files\n"},
        {dir.at("no/such/dir.txt"), words, forms, "Cannot open input/output files\n"},
        {fresh, words, bad_forms, "Incorrect syntax in the cforms file\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.error);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(mkconjnv_japanese_utkzo(c.output.c_str(), c.input.c_str(), c.forms.c_str(), nullptr, 0), 0);
        EXPECT_EQ(errors.last(), c.error);
        EXPECT_NE(access(fresh.c_str(), F_OK), 0) << "nothing is generated";
    }
    // The work directory is the builder's: a planted link is not followed, its target untouched.
    const std::string target = dir.write("target.txt", "keep");
    // The target exists and has content, so opening it for writing through the link would empty
    // it; finding "keep" afterwards proves that it was not opened that way.
    const std::string link = dir.at("link.txt");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(mkconjnv_japanese_utkzo(link.c_str(), words.c_str(), forms.c_str(), nullptr, 0), 0);
    EXPECT_EQ(errors.last(), "Cannot open input/output files\n");
    EXPECT_EQ(read_all(target), "keep");
    // Only the written file refuses a link: a linked word list is read as any other.
    const std::string linked_words = dir.at("linked_words.txt");
    ASSERT_EQ(symlink(words.c_str(), linked_words.c_str()), 0);
    ASSERT_EQ(mkconjnv_japanese_utkzo(out.c_str(), linked_words.c_str(), forms.c_str(), nullptr, 0), 1);
    EXPECT_EQ(utf8(read_all(out)), kWant);
}

TEST(JConjugate, TheWriterSurvivesEveryFailingWrite)
{
    jp_cforms *forms = parse(euc(kForms));
    ASSERT_NE(forms, nullptr);
    const std::string words = euc(kWords);
    const std::string whole = qv_test::run_write_failure_loop([&](FILE *out) {
        // Each attempt needs its own input stream, as the one before has been read. fmemopen takes
        // a non-const pointer, and with the mode "rb" the words are only read. The lambda closes
        // this stream but leaves the output stream to the helper.
        FILE *in = fmemopen(const_cast<char *>(words.data()), words.size(), "rb");
        const int ok = write_jp_conjugated_forms(out, in, forms, 0);
        fclose(in);
        return ok == 1;
    });
    // The loop hands back the output of the run in which no write failed, which must be the full
    // list.
    EXPECT_EQ(utf8(whole), kWant);
    free_jp_cforms(forms);
}

TEST(JConjugate, ARefusedAllocationFailsTheWriterCleanly)
{
    jp_cforms *forms = parse(euc(kForms));
    ASSERT_NE(forms, nullptr);
    const std::string words = euc(kWords);
    // The loop has no upper bound of its own: pass n refuses the n-th allocation, and the first
    // pass in which none was refused has covered them all and ends the test.
    for (uint64_t n = 1;; n++) {
        SCOPED_TRACE(n);
        char *bytes = nullptr;
        size_t length = 0;
        // The buffer and its length may be relied on only after the stream is flushed or closed,
        // and the buffer must be freed by the caller, hence the order of fclose, copy and free
        // below.
        FILE *out = open_memstream(&bytes, &length);
        FILE *in = fmemopen(const_cast<char *>(words.data()), words.size(), "rb");
        int ok = 0;
        bool failed = false;
        {
            // The inner block limits the refusal to the writer, so that closing the streams and
            // building strings afterwards are not hit by it.
            qv_test::FailNthAllocation fail(n);
            ok = write_jp_conjugated_forms(out, in, forms, 0);
            // Read while the guard still exists, because the result decides after the block
            // whether this pass was the last.
            failed = fail.failed();
        }
        fclose(in);
        fclose(out);
        const std::string got(bytes, length);
        free(bytes);
        if (!failed) {
            EXPECT_EQ(ok, 1);
            EXPECT_EQ(utf8(got), kWant);
            break;
        }
        EXPECT_EQ(ok, 0);
        // What was written before the refusal must be a prefix of the full output; an empty result
        // passes too.
        EXPECT_EQ(std::string(kWant).compare(0, utf8(got).size(), utf8(got)), 0) << "only whole words are written";
    }
    free_jp_cforms(forms);
}

// Verbs (two regular ones of one class, する and くる whose stems are empty), an adjective, a サ変 noun and a particle, from mecab-ipadic's 13 columns.
const char kCsv[] =
    "書く,1,1,10,動詞,自立,*,*,五段・カ行イ音便,基本形,書く,カク,カク\n"
    "書か,1,1,10,動詞,自立,*,*,五段・カ行イ音便,未然形,書く,カカ,カカ\n"
    "書い,1,1,10,動詞,自立,*,*,五段・カ行イ音便,連用タ接続,書く,カイ,カイ\n"
    "書い,2,2,10,動詞,自立,*,*,五段・カ行イ音便,連用タ接続,書く,カイ,カイ\n"
    "掻く,1,1,10,動詞,自立,*,*,五段・カ行イ音便,基本形,掻く,カク,カク\n"
    "掻か,1,1,10,動詞,自立,*,*,五段・カ行イ音便,未然形,掻く,カカ,カカ\n"
    "掻い,1,1,10,動詞,自立,*,*,五段・カ行イ音便,連用タ接続,掻く,カイ,カイ\n"
    "する,1,1,10,動詞,自立,*,*,サ変・スル,基本形,する,スル,スル\n"
    "し,1,1,10,動詞,自立,*,*,サ変・スル,連用形,する,シ,シ\n"
    "さ,1,1,10,動詞,自立,*,*,サ変・スル,未然レル接続,する,サ,サ\n"
    "くる,1,1,10,動詞,自立,*,*,カ変・クル,基本形,くる,クル,クル\n"
    "こい,1,1,10,動詞,自立,*,*,カ変・クル,命令ｉ,くる,コイ,コイ\n"
    "高い,1,1,10,形容詞,自立,*,*,形容詞・アウオ段,基本形,高い,タカイ,タカイ\n"
    "高く,1,1,10,形容詞,自立,*,*,形容詞・アウオ段,連用テ接続,高い,タカク,タカク\n"
    "勉強,1,1,10,名詞,サ変接続,*,*,*,*,勉強,ベンキョウ,ベンキョー\n"
    "は,1,1,10,助詞,係助詞,*,*,*,*,は,ハ,ワ\n"
    "\"a,b\",1,1,10,記号,一般,*,*,*,*,*,*,*\n"
    "短い,行\n";

TEST(JConjugate, IpadicSourcesBecomeAWordListAndAFormsFile)
{
    // Classes are numbered by the endings they hold: 書く and 掻く take the same three and share IPA1,
    // and the 書い listed twice with different ids gives one form. する and くる get SURU1 and VK, which
    // drop two characters, so their endings are whole surfaces. The quoted record and the short
    // row leave no word.
    const j_ipadic::ipadic_lists lists = j_ipadic::convert_ipadic_csv({euc(kCsv)});
    EXPECT_EQ(utf8(lists.words),
              "書く, 書く; 動詞-自立:IPA1 pat\n"
              "掻く, 掻く; 動詞-自立:IPA1 pat\n"
              "する, する; 動詞-自立:SURU1 pat\n"
              "くる, くる; 動詞-自立:VK pat\n"
              "高い, 高い; 形容詞-自立:IPA2 pat\n"
              "勉強, 勉強; NV: pat\n"
              "は, は; 助詞-係助詞: pat\n");
    EXPECT_EQ(utf8(lists.forms),
              "IPA1\n,い;連用タ接続\n,か;未然形\n,く;基本形\n$\n"
              "SURU1\n,さ;未然レル接続\n,し;連用形\n,する;基本形\n$\n"
              "VK\n,くる;基本形\n,こい;命令ｉ\n$\n"
              "IPA2\n,い;基本形\n,く;連用テ接続\n$\n");
    EXPECT_EQ(lists.classes, 4u);
    EXPECT_EQ(lists.conjugated_words, 5u);
    EXPECT_EQ(lists.listed_form_by_form, 0u);

    // Generated back, every source surface is there with its base form, and nothing else.
    jp_cforms *forms = parse(lists.forms);
    ASSERT_NE(forms, nullptr);
    const std::string lines = utf8(generate(lists.words, forms, 0));
    free_jp_cforms(forms);
    std::set<std::string> got;
    // The walk depends on each generated line ending in a newline: end is then always found, and
    // end + 1 is the start of the next line.
    for (size_t at = 0, end; at < lines.size(); at = end + 1) {
        end = lines.find('\n', at);
        const std::string line = lines.substr(at, end - at);
        if (line.find(": VSN|") == std::string::npos)   // the noun's する forms are extra
            got.insert(line.substr(0, line.find(';')));
    }
    const std::set<std::string> want = {"書く, 書く", "書か, 書く", "書い, 書く", "掻く, 掻く", "掻か, 掻く",
                                        "掻い, 掻く", "する, する", "し, する",   "さ, する",   "くる, くる",
                                        "こい, くる", "高い, 高い", "高く, 高い", "勉強, 勉強", "は, は"};
    EXPECT_EQ(got, want);
    // The する forms left out of the set are checked here by one line, whose base is 勉強する because
    // suru is 0.
    EXPECT_NE(lines.find("勉強し, 勉強する; 勉強: VSN|連用形\n"), std::string::npos);
}

// Lines as mecab-ipadic ships them: one base of two conjugation types and parts of speech
// (来る as カ変 and as 五段), a form equal to the stem, and two auxiliaries of one surface.
const char kRealCsv[] =
    "来る,907,907,8527,動詞,非自立,*,*,カ変・来ル,基本形,来る,クル,クル\n"
    "来,911,911,10508,動詞,非自立,*,*,カ変・来ル,未然形,来る,コ,コ\n"
    "来よ,910,910,9750,動詞,非自立,*,*,カ変・来ル,未然ウ接続,来る,コヨ,コヨ\n"
    "来,914,914,10840,動詞,非自立,*,*,カ変・来ル,連用形,来る,キ,キ\n"
    "来れ,905,905,9390,動詞,非自立,*,*,カ変・来ル,仮定形,来る,クレ,クレ\n"
    "来い,912,912,9447,動詞,非自立,*,*,カ変・来ル,命令ｉ,来る,コイ,コイ\n"
    "来りゃ,906,906,9571,動詞,非自立,*,*,カ変・来ル,仮定縮約１,来る,クリャ,クリャ\n"
    "来る,772,772,8664,動詞,自立,*,*,五段・ラ行,基本形,来る,キタル,キタル\n"
    "来ら,780,780,7446,動詞,自立,*,*,五段・ラ行,未然形,来る,キタラ,キタラ\n"
    "来っ,786,786,7273,動詞,自立,*,*,五段・ラ行,連用タ接続,来る,キタッ,キタッ\n"
    "来れ,768,768,7694,動詞,自立,*,*,五段・ラ行,仮定形,来る,キタレ,キタレ\n"
    "良い,19,19,842,形容詞,自立,*,*,形容詞・アウオ段,基本形,良い,ヨイ,ヨイ\n"
    "良く,21,21,842,形容詞,自立,*,*,形容詞・アウオ段,連用テ接続,良い,ヨク,ヨク\n"
    "だ,436,436,6813,助動詞,*,*,*,特殊・タ,基本形,だ,ダ,ダ\n"
    "だ,453,453,6813,助動詞,*,*,*,特殊・ダ,基本形,だ,ダ,ダ\n";

TEST(JConjugate, ShippedIpadicLinesRegenerateTheirSurfacesAndBases)
{
    const j_ipadic::ipadic_lists lists = j_ipadic::convert_ipadic_csv({euc(kRealCsv)});
    EXPECT_EQ(lists.listed_form_by_form, 0u);
    // The five are 来る twice, 良い and だ twice: words of one base stay apart when their conjugation
    // types differ.
    EXPECT_EQ(lists.conjugated_words, 5u);
    jp_cforms *forms = parse(lists.forms);
    ASSERT_NE(forms, nullptr);
    const std::string lines = utf8(generate(lists.words, forms, 0));
    free_jp_cforms(forms);
    // A multiset, because 来る and だ each occur twice with the tag 基本形; a plain set would not show
    // that one of the pair was lost.
    std::multiset<std::string> got;
    for (size_t at = 0, end; at < lines.size(); at = end + 1) {
        end = lines.find('\n', at);
        const std::string line = lines.substr(at, end - at);
        // The key joins the text before the semicolon to the text from the bar on, leaving out the
        // word base and part of speech: "来よ, 来る; 来る: 動詞-非自立|未然ウ接続" becomes "来よ, 来る|未然ウ接続". The tag
        // keeps the two uses of 来, 未然形 and 連用形, apart.
        got.insert(line.substr(0, line.find(';')) + line.substr(line.find('|')));
    }
    // Each (surface, base, form) of the sources once: ROOT stands for an unconjugated word.
    const std::multiset<std::string> want = {
        "来る, 来る|基本形", "来, 来る|未然形", "来よ, 来る|未然ウ接続", "来, 来る|連用形",
        "来れ, 来る|仮定形", "来い, 来る|命令ｉ", "来りゃ, 来る|仮定縮約１", "来る, 来る|基本形",
        "来ら, 来る|未然形", "来っ, 来る|連用タ接続", "来れ, 来る|仮定形", "良い, 良い|基本形",
        "良く, 良い|連用テ接続", "だ, だ|基本形", "だ, だ|基本形"};
    EXPECT_EQ(got, want);
}

}  // namespace j_conjugate_test
