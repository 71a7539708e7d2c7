// Transduction of strings and text lines: every output set is checked against the pairs
// read off the transducer by a plain walk of its paths.
#include "qvfs/fso_transduce_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "qvfs/fso.h"
#include "qvfs/props.h"
#include "qvfs/qvfs_kinds.h"
#include "qvfs/tr_l143.h"
#include "qvfs/tr_l143_fso.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

class RegisteredKinds : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(register_qvfs_kinds(), 1); }
};
::testing::Environment *const registered_kinds = ::testing::AddGlobalTestEnvironment(new RegisteredKinds);

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Each pair its own path from state 0 (one output byte per input byte), so that words
// sharing a prefix make the transducer nondeterministic.
fso *words_transducer(const Pairs &pairs)
{
    tr_l143 *tr = init_tr_l143(8);
    add_state_tr_l143(tr);
    for (const auto &[in, out] : pairs) {
        uint32_t s = 0;
        for (size_t i = 0; i < in.size(); i++) {
            const uint32_t t = add_state_tr_l143(tr) - 1;   // the count: the new state is one below
            add_tr_trl143_ordered(tr, s, static_cast<unsigned char>(in[i]), static_cast<unsigned char>(out[i]), t);
            s = t;
        }
        set_type_tr_l143(tr, s, 5);
    }
    return tr_l143_to_fsobject(tr);
}

// Every (input, output) of an acyclic two-band transducer, by a walk of the slots.
Pairs all_pairs(fso *f)
{
    Pairs found;
    std::function<void(uint32_t, std::string, std::string)> walk = [&](uint32_t s, std::string in, std::string out) {
        if (f->slots.stateType(f, s) != 0)
            found.emplace_back(in, out);
        void *t = f->slots.getTransX(f);
        std::vector<std::pair<uint32_t, std::pair<uint32_t, uint32_t>>> next;
        for (void *x = f->slots.firstTransX(f, t, s); x != nullptr; x = f->slots.nextTransX(f, t))
            next.push_back({f->slots.arrStateX(f, x), {f->slots.labelX(f, x, 0), f->slots.labelX(f, x, 1)}});
        f->slots.freeTransX(f, t);
        for (const auto &[target, letters] : next)
            walk(target, in + static_cast<char>(letters.first), out + static_cast<char>(letters.second));
    };
    walk(0, "", "");
    return found;
}

std::vector<std::string> outputs_of(const Pairs &pairs, const std::string &in)
{
    std::vector<std::string> outs;
    for (const auto &[i, o] : pairs)
        if (i == in)
            outs.push_back(o);
    std::sort(outs.begin(), outs.end());
    return outs;
}

std::vector<std::string> split(const std::string &text, char sep)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, sep);)
        parts.push_back(part);
    std::sort(parts.begin(), parts.end());
    return parts;
}

std::string file_text(FILE *file)
{
    std::string text;
    std::rewind(file);
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
        text += static_cast<char>(c);
    return text;
}

FILE *file_of(const std::string &text)
{
    FILE *file = tmpfile();
    std::fputs(text.c_str(), file);
    std::rewind(file);
    return file;
}

const Pairs kWords = {{"cat", "kot"}, {"cat", "gat"}, {"dog", "pes"}, {"do", "ok"}, {"doe", "lan"}};
const char *const kLines[] = {"cat", "dog", "do", "doe", "d", "cats", "", "zzz"};

TEST(FsoTransduceFile, StringApplicationMatchesEveryPath)
{
    fso *f = words_transducer(kWords);
    const Pairs pairs = all_pairs(f);
    d_string *out = init_d_string(4);
    for (const char *line : kLines) {
        SCOPED_TRACE(line);
        clear_d_string(out);
        const uint32_t r = apply_trans_string_fso(out, line, f, 0, ':', '\0', nullptr, nullptr);
        const std::vector<std::string> expected = outputs_of(pairs, line);
        EXPECT_EQ(r == QV_NONE, expected.empty());
        // Transitions are joined by "/": strip them to compare the words.
        std::string words = get_buff_d_string(out);
        words.erase(std::remove(words.begin(), words.end(), '/'), words.end());
        EXPECT_EQ(split(words, '\n'), expected);
    }
    free_d_string(out);
    rm_fsobject(f);
}

TEST(FsoTransduceFile, FileApplicationMatchesEveryPathAndMarksMisses)
{
    fso *f = words_transducer(kWords);
    const Pairs pairs = all_pairs(f);
    std::string input;
    for (const char *line : kLines)
        input += std::string(line) + "\r\n";
    for (int flag : {0, 1}) {
        SCOPED_TRACE(flag);
        FILE *in = file_of(input);
        FILE *out = tmpfile();
        trans_file_work work;
        ASSERT_EQ(init_trans_file_work(&work, f, 0), 1);
        EXPECT_EQ(apply_trans_file_fso_buff(out, in, f, 0, '/', flag, &work), std::size(kLines));
        free_trans_file_work(&work);
        std::vector<std::string> expected;
        for (const char *line : kLines) {
            const std::vector<std::string> outs = outputs_of(pairs, line);
            if (outs.empty() && flag)
                expected.push_back(std::string(line) + ",OUT");
            for (const std::string &o : outs)
                expected.push_back(flag ? std::string(line) + ":" + o : o);
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(split(file_text(out), '\n'), expected);
        std::fclose(in);
        std::fclose(out);
    }
    rm_fsobject(f);
}

TEST(FsoTransduceFile, LongLinesAreReadWhole)
{
    // One final state looping a to b: a line of 5,000 a gives 5,000 b; one past a cut at
    // 1,023 bytes would give a shorter output or none.
    tr_l143 *tr = init_tr_l143(2);
    add_state_tr_l143(tr);
    add_tr_trl143_ordered(tr, 0, 'a', 'b', 0);
    set_type_tr_l143(tr, 0, 5);
    fso *f = tr_l143_to_fsobject(tr);
    const std::string line(5000, 'a');
    FILE *in = file_of(line + "\n" + line + "c\n");
    FILE *out = tmpfile();
    trans_file_work work;
    ASSERT_EQ(init_trans_file_work(&work, f, 0), 1);
    EXPECT_EQ(apply_trans_file_fso_buff(out, in, f, 0, '/', 1, &work), 2u);
    free_trans_file_work(&work);
    EXPECT_EQ(file_text(out), line + ":" + std::string(5000, 'b') + "\n" + line + "c,OUT\n");
    std::fclose(in);
    std::fclose(out);
    rm_fsobject(f);
}

TEST(FsoTransduceFile, SubsequentialInputBandTakesTheSequentialWalk)
{
    fso *f = words_transducer({{"cat", "kot"}, {"dog", "pes"}});
    f->slots.props(f)->subsequential[0] = 1;
    const struct {
        int flag;
        const char *expected;
    } cases[] = {
        {1, "cat,kot\nca,OUT\nxyz,OUT\ndog,pes\n"},
        {0, "kot\nOUT\nOUT\npes\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flag);
        FILE *in = file_of("cat\nca\n\nxyz\ndog\n");   // the empty line is skipped
        FILE *out = tmpfile();
        EXPECT_EQ(apply_trans_file_fso(out, in, f, 0, '/', c.flag), 1);
        EXPECT_EQ(file_text(out), c.expected);
        std::fclose(in);
        std::fclose(out);
    }
    rm_fsobject(f);
}

TEST(FsoTransduceFile, BoundedSimulationMatchesEveryPathWithinItsBound)
{
    fso *f = words_transducer(kWords);
    const Pairs pairs = all_pairs(f);
    transducer_maxpath_engine *engine = init_transducer_maxpath_engine(16);
    ASSERT_NE(engine, nullptr);
    d_string *out = init_d_string(4);
    for (const char *line : kLines) {
        SCOPED_TRACE(line);
        const uint32_t n = transduce_string_maxpath_fso(out, f, 0, 1, line, ',', 16, engine);
        const std::vector<std::string> expected = outputs_of(pairs, line);
        EXPECT_EQ(n, expected.size());
        EXPECT_EQ(split(get_buff_d_string(out), ','), expected);
    }
    // One path only: "cat" gives one of its two outputs.
    EXPECT_EQ(transduce_string_maxpath_fso(out, f, 0, 1, "cat", ',', 1, engine), 1u);
    const std::string one = get_buff_d_string(out);
    EXPECT_TRUE(one == "kot" || one == "gat") << one;
    free_d_string(out);
    free_transducer_maxpath_engine(engine);

    FILE *in = file_of("cat\n\nzzz\n");
    FILE *file_out = tmpfile();
    EXPECT_EQ(apply_trans_maxpath_file_fso(file_out, in, f, 0, 1, 8, 1), 1);
    const std::string text = file_text(file_out);
    EXPECT_TRUE(text == "cat: gat,kot\nzzz: OUT\n" || text == "cat: kot,gat\nzzz: OUT\n") << text;
    std::fclose(in);
    std::fclose(file_out);
    rm_fsobject(f);
}

}  // namespace
