// The identification model: its configuration builds every part (a key given twice keeps the
// later part and frees the earlier), its record reads back in versions 1 to 4, its model
// file loads with and without the checksum header, and the process-wide script tables live
// from the first model to the last.
#include <clocale>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "qvcharlang/chlangid/chlangid.h"
#include "qvcharlang/chlangid/unicode_script.h"
#include "qvcharlang/stat_language_id/stat_language_id.h"
#include "qvcharlang/tests/chlangid_test_support.h"
#include "qvcjk/cjkencoding/cjk_dtcinfo.h"
#include "qvcl/chmap.h"
#include "qvltk/lang_tokenizer.h"
#include "qvstd/checksum.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/case.h"

namespace {

using chlangid_test::model_bytes;
using qv_test::le32;

class Chlangid : public chlangid_test::ModelFixture {};

// The stream bytes of each part of a model, for records laid out by hand.
struct PartBytes {
    explicit PartBytes(const chlangid *m)
    {
        lid = qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_language_id(f, m->eulid), 1); });
        tokenizer = qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_tokenizer_o(m->tokenizer, f), 1); });
        utf8 = qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_tokenizer_o(m->utf8_tokenizer, f), 1); });
        map = qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_chmap(f, m->map), 1); });
        cjk = qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_cjk_dtcinfo(f, m->cjk), 1); });
        eu_char.assign(reinterpret_cast<const char *>(m->eu_char), 256);
        control_char.assign(reinterpret_cast<const char *>(m->control_char), 256);
        tolower_tab.assign(reinterpret_cast<const char *>(m->tolower_tab), 256);
    }
    std::string lid, tokenizer, utf8, map, cjk, eu_char, control_char, tolower_tab;
};

// Streams the file-cookie registry still holds open: a loader that closed its file without
// releasing them would let a later stream at the same address find the objects read there.
uint32_t open_cookie_entries()
{
    uint32_t open = 0;
    for (uint32_t i = 0; gf_cookies != nullptr && i < gf_cookies->nb_files; i++)
        open += gf_cookies->released[i] == 0;
    return open;
}

std::string header(int32_t version)
{
    return le32(CHLANGID_TYPE) + le32(version) + le32(7);   // reserved 7, kept as read
}

TEST_F(Chlangid, ConfigurationBuildsEveryPart)
{
    chlangid *model = load_full();
    ASSERT_NE(model, nullptr);
    ASSERT_NE(model->eulid, nullptr);
    EXPECT_EQ(model->eulid->nb_languages, 2u);
    EXPECT_NE(model->tokenizer, nullptr);
    EXPECT_NE(model->utf8_tokenizer, nullptr);
    EXPECT_NE(model->map, nullptr);
    ASSERT_NE(model->cjk, nullptr);
    EXPECT_NE(model->cjk->escapes, nullptr);
    ASSERT_NE(model->eucjk_stat, nullptr);
    EXPECT_EQ(model->eucjk_stat->nb_languages, 1u);
    ASSERT_NE(model->eu_stat, nullptr);
    EXPECT_EQ(model->eu_stat->nb_languages, 1u);
    EXPECT_EQ(model->reserved, 0);
    // eu_char: the locale's alphanumerics, tab and space; control_char: 0xA0 alone.
    for (int b = 0; b < 256; b++) {
        SCOPED_TRACE(b);
        const bool letter = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == 9 ||
                            b == 32;
        EXPECT_EQ(model->eu_char[b], letter ? 1 : 0);
        EXPECT_EQ(model->control_char[b], b == 0xA0 ? 1 : 0);
    }
    // The case semantics lowered A, B and Q; every other byte stays itself.
    EXPECT_EQ(model->tolower_tab['A'], 'a');
    EXPECT_EQ(model->tolower_tab['Q'], 'q');
    EXPECT_EQ(model->tolower_tab['C'], 'C');
    EXPECT_EQ(model->tolower_tab[0xC9], 0xC9);
    rm_chlangid(model, 0);
}

TEST_F(Chlangid, ConfigurationKeysAndPaths)
{
    // Only the identifier: every optional part absent, tolower_tab the identity.
    chlangid *only = load_lines({"EULID:two.lid"});
    ASSERT_NE(only, nullptr);
    EXPECT_NE(only->eulid, nullptr);
    EXPECT_EQ(only->tokenizer, nullptr);
    EXPECT_EQ(only->cjk, nullptr);
    EXPECT_EQ(only->map, nullptr);
    for (int b = 0; b < 256; b++)
        EXPECT_EQ(only->tolower_tab[b], b);
    rm_chlangid(only, 0);

    qv_test::ErrorRecorder errors;
    // A blank after the colon is the path's first character: that file does not exist and
    // the part stays absent; a lower-case key is no key; a case-semantics file that does not
    // load leaves the table as it was.
    const std::string path = parts_->write(
        "blank.cfg", "EULID: " + part("two.lid") + "\ntokenizer:" + part("words.tkzo") + "\nCASE_SEMANTIC:" +
                         part("missing.cs") + "\r\nTOKENIZER:" + part("words.tkzo") + "\r\n");
    chlangid *blank = load_config_chlangid(path.c_str());
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->eulid, nullptr);
    EXPECT_NE(blank->tokenizer, nullptr);   // the line end, CR included, is not part of the path
    EXPECT_EQ(blank->tolower_tab['A'], 'A');
    EXPECT_TRUE(errors.any_contains(" " + part("two.lid")));
    rm_chlangid(blank, 0);

    EXPECT_EQ(load_config_chlangid(part("absent.cfg").c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + part("absent.cfg") + ".\n");
}

// Each key given twice keeps the later object; the earlier one is released (the leak
// checker of the test build reports it otherwise).
TEST_F(Chlangid, KeyGivenTwiceKeepsTheLaterPart)
{
    const std::string cjk = "CJK:" + cjk_test::full_table_dir() + "\n";
    const std::string path = parts_->write(
        "twice.cfg", cjk + config_of({"EULID:two.lid", "TOKENIZER:words.tkzo", "UTF8_TOKENIZER:words.tkzo",
                                      "CHMAP:map.chmap", "EULID:three.lid", "TOKENIZER:utf8.tkzo",
                                      "UTF8_TOKENIZER:utf8.tkzo", "CHMAP:map.chmap", "CASE_SEMANTIC:case.cs",
                                      "CASE_SEMANTIC:case.cs", "EUCJK:stat.cfg", "EU_STAT:stat.cfg",
                                      "EUCJK:stat.cfg", "EU_STAT:stat.cfg"}) + cjk);
    chlangid *model = load_config_chlangid(path.c_str());
    ASSERT_NE(model, nullptr);
    ASSERT_NE(model->eulid, nullptr);
    EXPECT_EQ(model->eulid->nb_languages, 3u);
    EXPECT_NE(model->cjk, nullptr);
    EXPECT_NE(model->map, nullptr);
    EXPECT_EQ(model->tolower_tab['B'], 'b');
    rm_chlangid(model, 0);
}

TEST_F(Chlangid, RecordRoundTripsInEveryVersion)
{
    chlangid *model = load_full();
    ASSERT_NE(model, nullptr);
    model->reserved = 7;
    const std::string bytes = model_bytes(model);
    chlangid *back = qv_test::read_from_bytes(bytes, read_chlangid);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(model_bytes(back), bytes);
    EXPECT_EQ(back->reserved, 7);
    EXPECT_NE(model->eu_stat, nullptr);
    EXPECT_EQ(back->eucjk_stat, nullptr);   // the statistical identifiers are never stored
    EXPECT_EQ(back->eu_stat, nullptr);
    rm_chlangid(back, 0);

    const PartBytes p(model);
    const std::string absent = le32(CHLANGID_ABSENT);
    struct Case {
        const char *what;
        std::string record;
        bool tokenizer, utf8, map, cjk;
    };
    const Case cases[] = {
        {"version 4, every part", bytes, true, true, true, true},
        {"version 4, optional parts absent",
         header(4) + p.lid + absent + absent + absent + p.eu_char + p.control_char + absent + p.tolower_tab, false,
         false, false, false},
        {"version 4, a character-map marker of 1 is an absent map",
         header(4) + p.lid + le32(1) + p.tokenizer + absent + le32(1) + p.eu_char + p.control_char + le32(5) + p.cjk +
             p.tolower_tab,
         true, false, false, true},
        {"version 3: tokenizer and CJK always present",
         header(3) + p.lid + p.tokenizer + le32(1) + p.utf8 + le32(CHLANGID_CHMAP_PRESENT) + p.map + p.eu_char +
             p.control_char + p.cjk + p.tolower_tab,
         true, true, true, true},
        {"version 2: no UTF-8 tokenizer, no character map",
         header(2) + p.lid + p.tokenizer + p.eu_char + p.control_char + p.cjk + p.tolower_tab, true, false, false,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FILE *stream = qv_test::stream_of(c.record + "after");
        chlangid *read = read_chlangid(stream);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(ftell(stream), static_cast<long>(c.record.size()));
        p_fclose(stream);
        EXPECT_EQ(read->reserved, 7);
        EXPECT_EQ(read->tokenizer != nullptr, c.tokenizer);
        EXPECT_EQ(read->utf8_tokenizer != nullptr, c.utf8);
        EXPECT_EQ(read->map != nullptr, c.map);
        EXPECT_EQ(read->cjk != nullptr, c.cjk);
        EXPECT_EQ(read->eucjk_stat, nullptr);
        EXPECT_EQ(read->eu_stat, nullptr);
        EXPECT_EQ(std::memcmp(read->tolower_tab, model->tolower_tab, 256), 0);
        EXPECT_EQ(std::memcmp(read->eu_char, model->eu_char, 256), 0);
        rm_chlangid(read, 0);
    }

    // Version 1 is read to its end, case semantics included, then refused.
    case_semantic *cs = load_case_semantic(part("case.cs").c_str());
    ASSERT_NE(cs, nullptr);
    const std::string cs_bytes = qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_case_semantic(f, cs), 1); });
    rm_case_semantic(cs, 0);
    const std::string v1 = header(1) + p.lid + p.tokenizer + p.eu_char + p.control_char + p.cjk + cs_bytes;
    {
        qv_test::ErrorRecorder errors;
        FILE *stream = qv_test::stream_of(v1 + "after");
        EXPECT_EQ(read_chlangid(stream), nullptr);
        EXPECT_EQ(ftell(stream), static_cast<long>(v1.size()));
        p_fclose(stream);
        EXPECT_EQ(errors.last(), "Using an old version of the data file.\n");
    }

    // Damage: a wrong type, an unknown version, and a record cut anywhere.
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(qv_test::read_from_bytes(le32(12345) + bytes.substr(4), read_chlangid), nullptr);
    EXPECT_EQ(errors.last(), "Incorrect file type\n");
    for (int32_t version : {0, 5, -1}) {
        EXPECT_EQ(qv_test::read_from_bytes(header(version) + bytes.substr(12), read_chlangid), nullptr);
        EXPECT_EQ(errors.last(), "Unknown version\n");
    }
    for (size_t cut : {size_t{0}, size_t{5}, size_t{11}, size_t{13}, p.lid.size() + 14, bytes.size() / 2,
                       bytes.size() - 257, bytes.size() - 1}) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(qv_test::read_from_bytes(bytes.substr(0, cut), read_chlangid), nullptr);
    }
    // Without its identifier a model is not written.
    language_id *lid = model->eulid;
    model->eulid = nullptr;
    EXPECT_EQ(qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_chlangid(f, model), 0); }), "");
    model->eulid = lid;
    rm_chlangid(model, 0);
}

TEST_F(Chlangid, WriterReportsARefusedDevice)
{
    chlangid *model = load_lines({"EULID:two.lid", "TOKENIZER:words.tkzo", "CHMAP:map.chmap"});
    ASSERT_NE(model, nullptr);
    const std::string whole = qv_test::run_write_failure_loop([&](FILE *f) { return write_chlangid(f, model) == 1; }, 48);
    EXPECT_EQ(whole, model_bytes(model));
    rm_chlangid(model, 0);
}

TEST_F(Chlangid, ModelFileLoadsWithAndWithoutChecksum)
{
    chlangid *model = load_full();
    ASSERT_NE(model, nullptr);
    const std::string expected = model_bytes(model);
    const std::string plain = part("plain.model"), stamped = part("stamped.model");
    ASSERT_EQ(save_chlangid(model, plain.c_str(), 0), 1);
    ASSERT_EQ(save_chlangid(model, stamped.c_str(), 1), 1);
    EXPECT_EQ(qv_checksum_filename(stamped.c_str()), QV_CHECKSUM_MATCH);
    const int32_t switch_before = qv_do_checksum;
    for (int on : {1, 0}) {
        set_checksum(on);
        for (const std::string &path : {plain, stamped}) {
            SCOPED_TRACE(path + (on ? " checked" : " unchecked"));
            chlangid *loaded = load_chlangid(path.c_str());
            ASSERT_NE(loaded, nullptr);
            EXPECT_EQ(model_bytes(loaded), expected);
            rm_chlangid(loaded, 0);
        }
    }
    // A wrong checksum is refused while the switch is on, before the model is read.
    std::string bytes = qv_test::bytes_of_file(stamped);
    bytes[bytes.size() - 1] ^= 0x55;
    const std::string corrupt = parts_->write("corrupt.model", bytes);
    qv_test::ErrorRecorder errors;
    set_checksum(1);
    EXPECT_EQ(load_chlangid(corrupt.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Corrupted file: " + corrupt + ".\n");
    set_checksum(switch_before);

    const std::string wrong = parts_->write("wrong.model", le32(1) + le32(777) + expected);
    EXPECT_EQ(load_chlangid(wrong.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Incorrect file type in " + wrong + "\n");
    EXPECT_EQ(load_chlangid(part("none.model").c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + part("none.model") + "\n");
    rm_chlangid(model, 0);
}

// A language tokenizer's lexer is stored through the stream's file cookies: loading a model
// file that holds one leaves no stream registered, whichever way the load ends.
TEST_F(Chlangid, ModelFileReleasesItsStreamCookies)
{
    chlangid *model = load_lines({"EULID:two.lid"});
    ASSERT_NE(model, nullptr);
    model->tokenizer = lang_tokenizer_to_tokenizer_o(init_lang_tokenizer(2, nullptr));
    ASSERT_NE(model->tokenizer, nullptr);
    const std::string path = part("lexer.model");
    ASSERT_EQ(save_chlangid(model, path.c_str(), 0), 1);
    const std::string bytes = qv_test::bytes_of_file(path);
    const std::string cut = parts_->write("lexer_cut.model", bytes.substr(0, bytes.size() - 300));
    const uint32_t open_before = open_cookie_entries();
    chlangid *loaded = load_chlangid(path.c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(open_cookie_entries(), open_before) << "a loaded model file";
    EXPECT_EQ(model_bytes(loaded), model_bytes(model));
    rm_chlangid(loaded, 0);
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(load_chlangid(cut.c_str()), nullptr);
    }
    EXPECT_EQ(open_cookie_entries(), open_before) << "a refused model file";
    rm_chlangid(model, 0);
}

// The script tables are held by every model and freed with the last one only.
TEST_F(Chlangid, ScriptTablesLiveFromTheFirstModelToTheLast)
{
    const uint32_t before = references_character_type_langid();
    chlangid *built = load_full();
    ASSERT_NE(built, nullptr);
    const std::string bytes = model_bytes(built);
    chlangid *read = qv_test::read_from_bytes(bytes, read_chlangid);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(references_character_type_langid(), before + 2);
    rm_chlangid(built, 0);
    EXPECT_EQ(built_character_type_langid(), 1);   // the read model still needs them
    EXPECT_EQ(references_character_type_langid(), before + 1);
    rm_chlangid(read, 0);
    EXPECT_EQ(references_character_type_langid(), before);
    // Refused records hold nothing.
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(qv_test::read_from_bytes(bytes.substr(0, bytes.size() / 2), read_chlangid), nullptr);
    EXPECT_EQ(references_character_type_langid(), before);
}

}  // namespace
