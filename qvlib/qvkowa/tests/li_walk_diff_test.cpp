// The trigger-set walk against a brute-force reference: on many small random lattices and rule
// sets over every operator, the walk's program records must equal, as a multiset, those the
// reference interpreter (li_walk_reference.h) lists from the operators' meaning.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "li_test_support.h"
#include "li_trigger_fixture.h"
#include "li_walk_reference.h"
#include "qvkowa/li/li.h"
#include "qvkowa/li/li_engine.h"
#include "qvkowa/li/li_match_trigset.h"
#include "qvkowa/li/li_trigset.h"
#include "qvkowa/ti/ti.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"

namespace li_walk_ref {
// Readable records in GoogleTest's messages.
inline void PrintTo(const Record &r, std::ostream *out)
{
    *out << "(type " << r.type << " arg " << r.arg << " mem";
    for (uint32_t v : r.mem)
        *out << " " << v;
    *out << ")";
}
}  // namespace li_walk_ref

namespace {

using namespace li_walk_ref;

constexpr uint32_t kLabels[] = {70, 71, 72, 73};
constexpr uint32_t kGroupName = 80;
constexpr uint32_t kPredicate = 90;
constexpr uint32_t kTextField = 5;
constexpr uint32_t kOtherField = 6;

Lattice random_lattice(std::mt19937 &rng)
{
    Lattice t;
    t.nb_words = 5 + static_cast<uint32_t>(rng() % 4);
    t.field = kTextField;
    uint32_t sentence = 0, paragraph = 0;
    for (uint32_t p = 0; p < t.nb_words; p++) {
        if (p > 0 && rng() % 3 == 0) {
            sentence++;
            if (rng() % 2 == 0)
                paragraph++;
        }
        t.sentence.push_back(sentence);
        t.paragraph.push_back(paragraph);
    }
    // One past the last word: the sentence count, as the filling leaves it.
    t.sentence.push_back(sentence + 1);
    t.paragraph.push_back(paragraph + 1);
    auto label = [&] { return kLabels[rng() % std::size(kLabels)]; };
    for (uint32_t p = 0; p < t.nb_words; p++)   // a word item at every position
        t.items.push_back({static_cast<uint32_t>(t.items.size()), label(), p, p + 1});
    const uint32_t extra = static_cast<uint32_t>(rng() % 5);
    for (uint32_t i = 0; i < extra; i++) {
        uint32_t start = static_cast<uint32_t>(rng() % t.nb_words);
        uint32_t end = std::min(t.nb_words, start + 1 + static_cast<uint32_t>(rng() % 3));
        t.items.push_back({static_cast<uint32_t>(t.items.size()), label(), start, end});
    }
    return t;
}

std::vector<Rule> random_rules(uint32_t seed, int forced_root, bool nested_frames, bool frames_last,
                               bool shared = false)
{
    std::mt19937 rng(seed * 7919u + 13u);
    GenOptions o;
    o.labels.assign(std::begin(kLabels), std::end(kLabels));
    o.group_name = kGroupName;
    o.good_field = kTextField;
    o.bad_field = kOtherField;
    o.nested_frames = nested_frames;
    o.frames_last = frames_last;
    o.max_depth = nested_frames ? 4 : 3;   // operators nested anywhere go one level deeper
    Generator g(seed, o);
    std::vector<Rule> rules;
    const uint32_t count = 1 + static_cast<uint32_t>(rng() % 3);
    for (uint32_t r = 0; r < count; r++) {
        Rule rule;
        rule.tree = forced_root >= 0 && r == 0 ? g.tree(static_cast<Op>(forced_root)) : g.tree();
        if (shared && r > 0) {
            // The first rule again, its last argument sometimes replaced: the rules share a
            // prefix, and the ORs in it are entered from one state for several sets.
            rule.tree = rules[0].tree;
            if (!rule.tree.args.empty() && rule.tree.op != Op::Aligned && rng() % 2 == 0)
                rule.tree.args.back() = rng() % 2 == 0 ? g.tree() : g.string_arg();
        }
        rule.priority = 11 + r;   // keeps the rules' paths apart in the automaton
        if (rng() % 3 == 0)
            rule.trailing = {RULE_ID, 500 + r};
        if (rng() % 4 == 0)
            rule.predicate = kPredicate;
        rules.push_back(rule);
    }
    return rules;
}

std::string records_text(const std::vector<Record> &records)
{
    std::ostringstream out;
    for (const Record &r : records) {
        out << "  type " << r.type << " arg " << r.arg << " mem [";
        for (uint32_t v : r.mem)
            out << " " << v;
        out << " ] trailing [";
        for (uint32_t v : r.trailing)
            out << " " << v;
        out << " ]\n";
    }
    return out.str();
}

std::string lattice_text(const Lattice &t)
{
    std::ostringstream out;
    out << "  sentences";
    for (uint32_t s : t.sentence)
        out << " " << s;
    out << "; paragraphs";
    for (uint32_t s : t.paragraph)
        out << " " << s;
    out << "\n";
    for (const Item &it : t.items)
        out << "  item " << it.id << " label " << it.label << " [" << it.start << "," << it.end << ")\n";
    return out.str();
}

// The triggers as a trie in the compact form, read back through the automaton block reader: a
// plain deterministic automaton of the same paths, without the minimiser's start-up cost.
li_trigset *block_trigset_of(const std::vector<std::vector<std::pair<uint32_t, uint32_t>>> &out);

li_trigset *trie_trigset_of(std::vector<std::vector<uint32_t>> triggers)
{
    std::sort(triggers.begin(), triggers.end());
    triggers.erase(std::unique(triggers.begin(), triggers.end()), triggers.end());
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> out(1);   // per state, (letter, target)
    for (const auto &t : triggers) {
        uint32_t s = 0;
        for (uint32_t letter : t) {
            auto &row = out[s];
            auto hit = std::find_if(row.begin(), row.end(), [&](const auto &p) { return p.first == letter; });
            if (hit != row.end()) {
                s = hit->second;
                continue;
            }
            const auto next = static_cast<uint32_t>(out.size());
            out[s].emplace_back(letter, next);
            out.emplace_back();
            s = next;
        }
    }
    return block_trigset_of(out);
}

// Per state, its (letter, target) transitions, written as a compact block and read back.
li_trigset *block_trigset_of(const std::vector<std::vector<std::pair<uint32_t, uint32_t>>> &out)
{
    const auto n = static_cast<uint32_t>(out.size());
    std::vector<uint32_t> starts, trans, bases, check, targets;
    std::vector<uint8_t> used_base;
    for (uint32_t s = 0; s < n; s++) {
        starts.push_back(static_cast<uint32_t>(trans.size()));
        for (auto [letter, target] : out[s])
            trans.insert(trans.end(), {letter, target});
        trans.push_back(100000001u);
        uint32_t b = 0;
        for (;; b++) {
            if (b < used_base.size() && used_base[b] != 0)
                continue;
            bool free = true;
            for (auto [letter, target] : out[s])
                if (b + letter < check.size() && (check[b + letter] != 0 || targets[b + letter] != 0))
                    free = false;
            // Letter 0 is never used, so an empty slot reads as 0 in both arrays.
            if (free)
                break;
        }
        if (used_base.size() <= b)
            used_base.resize(b + 1);
        used_base[b] = 1;
        bases.push_back(b);
        for (auto [letter, target] : out[s]) {
            if (check.size() <= b + letter) {
                check.resize(b + letter + 1);
                targets.resize(b + letter + 1);
            }
            check[b + letter] = letter;
            targets[b + letter] = target;
        }
    }
    std::vector<int32_t> words{LI_TRIGSET_TYPE, LI_TRIGSET_VERSION, static_cast<int32_t>(n)};
    auto put = [&](const std::vector<uint32_t> &v) {
        for (uint32_t x : v)
            words.push_back(static_cast<int32_t>(x));
    };
    std::string bytes;
    auto flush_words = [&] {
        bytes.append(reinterpret_cast<const char *>(words.data()), words.size() * 4);
        words.clear();
    };
    for (uint32_t s = 0; s < n; s++)
        words.push_back(s == 0 ? 0 : (out[s].empty() ? 4 : 0));   // state types
    for (uint32_t s = 0; s < n; s++)
        words.push_back(static_cast<int32_t>(out[s].size()));
    flush_words();
    for (uint32_t s = 0; s < n; s++) {
        bool rtn = std::any_of(out[s].begin(), out[s].end(), [](const auto &p) { return p.first == START_RTN; });
        bytes.push_back(rtn ? 1 : 0);
    }
    put(starts);
    words.push_back(static_cast<int32_t>(trans.size()));
    put(trans);
    put(bases);
    words.push_back(static_cast<int32_t>(check.size()));
    put(check);
    words.push_back(static_cast<int32_t>(targets.size()));
    put(targets);
    flush_words();
    FILE *in = fmemopen(bytes.data(), bytes.size(), "rb");
    if (in == nullptr)
        return nullptr;
    li_trigset *t = read_li_trigset(in);
    fclose(in);
    return t;
}

struct Walk {
    li *rules = li_test::set_with_names({"_"});
    li_engine *engine = init_li_engine();
    trigset_match_result *result = init_trigset_match_result();

    ~Walk()
    {
        rm_trigset_match_result(result, 0);
        rm_li_engine(engine, rules, 0);
        rm_li(rules, 0);
    }

    void load(const Lattice &t)
    {
        clear_li_engine(engine);
        ti *l = engine->lattice;
        l->nb_words = t.nb_words;
        l->word_sentence = t.sentence;
        l->word_paragraph = t.paragraph;
        l->nb_sentences = t.sentence[t.nb_words - 1] + 1;
        l->nb_paragraphs = t.paragraph[t.nb_words - 1] + 1;
        l->field_id = t.field;
        for (uint32_t p = 0; p <= t.nb_words; p++)
            add_primary_state_ti_graph(l, p);
        for (const Item &it : t.items) {
            ti_item *item = get_ti_item(l);
            ASSERT_EQ(item->id, it.id);
            item->label = it.label;
            item->start = it.start;
            item->end = it.end;
            item->sentence = t.sentence[it.start];
            ASSERT_EQ(add_item_ti(l, item), 1);
        }
    }

    // minimised: the automaton as the build makes it; otherwise a trie of the same paths.
    std::vector<Record> run(const std::vector<std::vector<uint32_t>> &triggers, bool minimised)
    {
        li_test::TrigsetPtr set(minimised ? li_test::trigset_of(triggers) : trie_trigset_of(triggers));
        EXPECT_NE(set, nullptr);
        std::vector<Record> out;
        if (set == nullptr)
            return out;
        clear_trigset_match_result(result);
        EXPECT_EQ(match_trigset_li(result, engine->lattice, rules, set.get(), nullptr, engine), 1);
        for (uint32_t i = 0; i < result->nb_pending; i++) {
            const pli_prog_env *env = result->progs[i];
            Record r{env->type, env->arg, {}, {}};
            for (uint32_t m = 0; m < env->nb_mem; m++)
                r.mem.push_back(static_cast<uint32_t>(get_at_dl_tab(env->mem, m)));
            for (uint32_t m = 0; m < env->nb_trailing; m++)
                r.trailing.push_back(static_cast<uint32_t>(get_at_dl_tab(env->trailing, m)));
            out.push_back(r);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
};

// Runs seeds [first, first + count) and returns how many seeds gave at least one record;
// every difference is reported with its seed, rules, lattice and both lists.
uint32_t compare_seeds(Walk &w, uint32_t first, uint32_t count, int forced_root, bool nested_frames,
                       bool frames_last = false, bool shared = false)
{
    qv_test::ErrorRecorder errors;
    uint32_t informative = 0;
    for (uint32_t seed = first; seed < first + count; seed++) {
        std::mt19937 rng(seed);
        Lattice t = random_lattice(rng);
        std::vector<Rule> rules = random_rules(seed, forced_root, nested_frames, frames_last, shared);
        std::vector<std::vector<uint32_t>> triggers = compile(rules);
        w.load(t);
        const size_t raised = errors.count();
        std::vector<Record> got = w.run(triggers, forced_root < 0 && seed % 200 == 0);
        std::string walk_errors;
        for (size_t e = raised; e < errors.count(); e++)
            walk_errors += "  " + qv_test::ErrorRecorder::raised()[e].text + "\n";
        Interpreter reference(t);
        std::vector<Record> want = reference.records(rules);
        EXPECT_EQ(reference.fault(), "") << "seed " << seed;
        if (!want.empty())
            informative++;
        if (got != want || !walk_errors.empty()) {
            std::string text;
            for (const Rule &r : rules)
                text += "  " + tree_text(r.tree) + "  priority " + std::to_string(r.priority) + "\n";
            ADD_FAILURE() << "seed " << seed << (forced_root >= 0 ? " root op " + std::to_string(forced_root) : "")
                          << "\nrules:\n" << text << "lattice:\n" << lattice_text(t) << "expected ("
                          << want.size() << "):\n" << records_text(want) << "walk gave (" << got.size() << "):\n"
                          << records_text(got) << "walk raised:\n" << walk_errors;
        }
    }
    return informative;
}

Node str(std::vector<uint32_t> terms)
{
    Node n;
    n.terms = std::move(terms);
    return n;
}

Node op(Op o, std::vector<Node> args, uint32_t n = 0)
{
    Node x;
    x.op = o;
    x.args = std::move(args);
    x.n = n;
    return x;
}

// One word item per label, sentences as given.
Lattice words_lattice(const std::vector<uint32_t> &labels, const std::vector<uint32_t> &sentences)
{
    Lattice t;
    t.nb_words = static_cast<uint32_t>(labels.size());
    t.field = kTextField;
    t.sentence = sentences;
    t.sentence.push_back(sentences.back() + 1);
    t.paragraph = t.sentence;
    for (uint32_t p = 0; p < t.nb_words; p++)
        t.items.push_back({p, labels[p], p, p + 1});
    return t;
}

// A damaged automaton whose trailing codes loop back: the record ends, with at most one code
// per state, and the walk returns.
TEST(LiWalkDiff, TrailingCodesOfALoopingAutomatonEnd)
{
    // 0 -7-> 1 -29-> 2 -11-> 3 -61-> 3 ...
    li_test::TrigsetPtr set(block_trigset_of({{{7, 1}}, {{29, 2}}, {{11, 3}}, {{61, 3}}}));
    ASSERT_NE(set, nullptr);
    Walk w;
    w.load(words_lattice({70}, {0}));
    clear_trigset_match_result(w.result);
    EXPECT_EQ(match_trigset_li(w.result, w.engine->lattice, w.rules, set.get(), nullptr, w.engine), 1);
    ASSERT_EQ(w.result->nb_pending, 1u);
    const pli_prog_env *env = w.result->progs[0];
    EXPECT_EQ(env->type, 29u);
    EXPECT_EQ(env->arg, 11u);
    EXPECT_LE(env->nb_trailing, 4u);
    EXPECT_GE(env->nb_trailing, 1u);
    EXPECT_EQ(get_at_dl_tab(env->trailing, 0), 61);
}

// A closed operator's frame constrains nothing after it, and closing a frame operator nested
// in another never finds the stack empty. Each case also pins the reference's own count.
TEST(LiWalkDiff, ClosedFramesDoNotReachLaterArguments)
{
    const uint32_t a = 70, b = 71, c = 72;
    struct Case {
        const char *what;
        Node tree;
        Lattice text;
        size_t records;
    } cases[] = {
        {"AND(SENT(a, b), c), c in the next sentence", op(Op::And, {op(Op::Sent, {str({a}), str({b})}), str({c})}),
         words_lattice({a, b, c}, {0, 0, 1}), 1},
        {"AND(DIST_1(a, b), c), c far away", op(Op::And, {op(Op::Dist, {str({a}), str({b})}, 1), str({c})}),
         words_lattice({a, b, b, b, c}, {0, 0, 0, 0, 0}), 1},
        {"AND(AFTER(b, a), c), no c in the text", op(Op::And, {op(Op::After, {str({b}), str({a})}), str({c})}),
         words_lattice({a, b}, {0, 0}), 0},
        {"ORD(BEFORE(a, b), c)", op(Op::Ord, {op(Op::Before, {str({a}), str({b})}), str({c})}),
         words_lattice({a, b, c}, {0, 0, 0}), 1},
        {"SENT(BEFORE(a, b), c)", op(Op::Sent, {op(Op::Before, {str({a}), str({b})}), str({c})}),
         words_lattice({a, b, c}, {0, 0, 0}), 1},
        {"AND(NOT(c), a)", op(Op::And, {op(Op::Not, {str({c})}), str({a})}), words_lattice({a, b}, {0, 0}), 1},
    };
    Walk w;
    qv_test::ErrorRecorder errors;
    for (Case &k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<Rule> rules(1);
        rules[0].tree = k.tree;
        rules[0].priority = 11;
        std::vector<std::vector<uint32_t>> triggers = compile(rules);
        std::vector<Record> want = Interpreter(k.text).records(rules);
        EXPECT_EQ(want.size(), k.records);
        w.load(k.text);
        const size_t raised = errors.count();
        EXPECT_EQ(w.run(triggers, false), want);
        EXPECT_EQ(errors.count(), raised) << errors.last();
    }
}

// Items at given spans (label, start, end) over n words, sentences as given.
Lattice spans_lattice(uint32_t n, const std::vector<std::array<uint32_t, 3>> &spans, const std::vector<uint32_t> &sentences)
{
    Lattice t;
    t.nb_words = n;
    t.field = kTextField;
    t.sentence = sentences;
    t.sentence.resize(n, sentences.empty() ? 0 : sentences.back());
    t.sentence.push_back(t.sentence.back() + 1);
    t.paragraph = t.sentence;
    for (const auto &s : spans)
        t.items.push_back({static_cast<uint32_t>(t.items.size()), s[0], s[1], s[2]});
    return t;
}

// The frames' bounds and the walk's record shapes on the cases the operators are defined by:
// the reference's count is pinned, and the walk must give the reference's records.
TEST(LiWalkDiff, OperatorBoundsGiveTheExpectedRecords)
{
    const uint32_t a = 70, b = 71, c = 72;
    Node group = str({a, b});
    group.group_from = 0;
    group.group_to = 2;
    group.group_name = kGroupName;
    struct Case {
        std::string what;
        Node tree;
        Lattice text;
        size_t records;
    };
    std::vector<Case> cases = {
        {"SENT(a, b), one sentence", op(Op::Sent, {str({a}), str({b})}), words_lattice({a, b}, {0, 0}), 1},
        {"SENT(a, b), b in the next sentence", op(Op::Sent, {str({a}), str({b})}), words_lattice({a, b}, {0, 1}), 0},
        {"SENT(a), a across a sentence end", op(Op::Sent, {str({a})}), spans_lattice(3, {{a, 1, 3}}, {0, 0, 1}), 0},
        {"ORD(a, b), b first", op(Op::Ord, {str({a}), str({b})}), words_lattice({b, a}, {0, 0}), 0},
        {"ORD(a, b), same start", op(Op::Ord, {str({a}), str({b})}), spans_lattice(2, {{a, 0, 1}, {b, 0, 2}}, {0}), 1},
        {"BEFORE(a, b), a ends at 5, b starts at 5", op(Op::Before, {str({a}), str({b})}),
         spans_lattice(7, {{a, 3, 5}, {b, 5, 6}}, {0}), 1},
        {"BEFORE(a, b), b starts at 4", op(Op::Before, {str({a}), str({b})}), spans_lattice(7, {{a, 3, 5}, {b, 4, 6}}, {0}), 0},
        {"AFTER(a, b), b ends at a's start", op(Op::After, {str({a}), str({b})}), spans_lattice(7, {{a, 5, 6}, {b, 3, 5}}, {0}), 1},
        {"AFTER(a, b), b ends past a's start", op(Op::After, {str({a}), str({b})}), spans_lattice(7, {{a, 5, 6}, {b, 4, 6}}, {0}), 0},
        {"AND(a, NOT(c)), no c", op(Op::And, {str({a}), op(Op::Not, {str({c})})}), words_lattice({a, b}, {0, 0}), 1},
        {"AND(a, NOT(c)), a c", op(Op::And, {str({a}), op(Op::Not, {str({c})})}), words_lattice({a, c}, {0, 0}), 0},
        {"UNLESS(c, a, b), no c", op(Op::Unless, {str({c}), str({a}), str({b})}), words_lattice({a, b}, {0, 0}), 1},
        {"UNLESS(c, a, b), c between", op(Op::Unless, {str({c}), str({a}), str({b})}), words_lattice({a, c, b}, {0, 0, 0}), 0},
        {"UNLESS(c, a, b), c after", op(Op::Unless, {str({c}), str({a}), str({b})}), words_lattice({a, b, c}, {0, 0, 0}), 1},
        {"SENT_2(a, b), b two sentences on", op(Op::SentN, {str({a}), str({b})}, 2), words_lattice({a, c, b}, {0, 1, 2}), 1},
        {"SENT_2(a, b), b three sentences on", op(Op::SentN, {str({a}), str({b})}, 2), words_lattice({a, c, c, b}, {0, 1, 2, 3}), 0},
        {"OR(a, b): two paths to one program", op(Op::Or, {str({a}), str({b})}), words_lattice({a, b}, {0, 0}), 2},
        {"OR(a, a): one path", op(Op::Or, {str({a}), str({a})}), words_lattice({a, b}, {0, 0}), 1},
        {"AND(OR(a, b), OR(a, b)) sibling sets", op(Op::And, {op(Op::Or, {str({a}), str({b})}), op(Op::Or, {str({a}), str({b})})}),
         words_lattice({a, b}, {0, 0}), 4},
        {"OR(a, OR(b, c)) nested sets", op(Op::Or, {str({a}), op(Op::Or, {str({b}), str({c})})}), words_lattice({a, b, c}, {0, 0, 0}), 3},
        {"ALIGNED(a, b), same span", op(Op::Aligned, {str({a}), str({b})}), spans_lattice(3, {{a, 0, 2}, {b, 0, 2}, {b, 0, 1}}, {0}), 1},
        {"ALIGNED(a, _80{b}), group starting elsewhere", op(Op::Aligned, {str({a}), [&] {
             Node g = str({b});
             g.group_from = 0;
             g.group_to = 1;
             g.group_name = kGroupName;
             return g;
         }()}),
         spans_lattice(3, {{a, 0, 2}, {b, 1, 2}}, {0}), 0},
    };
    // A NOT argument consumes nothing, which the DIST frame around it lets pass.
    cases.push_back({"DIST_2(NOT(c), a), no c", op(Op::Dist, {op(Op::Not, {str({c})}), str({a})}, 2),
                     words_lattice({a, b}, {0, 0}), 1});
    cases.push_back({"DIST_2(a, NOT(c)), no c", op(Op::Dist, {str({a}), op(Op::Not, {str({c})})}, 2),
                     words_lattice({a, b}, {0, 0}), 1});
    cases.push_back({"DIST_2(a, NOT(c)), c follows", op(Op::Dist, {str({a}), op(Op::Not, {str({c})})}, 2),
                     words_lattice({a, c}, {0, 0}), 0});
    // An exception that is not in the text consumes nothing, which the SENT frame around the
    // UNLESS lets pass. With the exception present, the UNLESS closes inside the SENT.
    cases.push_back({"SENT(UNLESS(c, a, b)), no c", op(Op::Sent, {op(Op::Unless, {str({c}), str({a}), str({b})})}),
                     words_lattice({a, b}, {0, 0}), 1});
    cases.push_back({"SENT(UNLESS(c, a, b)), no c, b in the next sentence",
                     op(Op::Sent, {op(Op::Unless, {str({c}), str({a}), str({b})})}), words_lattice({a, b}, {0, 1}), 0});
    cases.push_back({"SENT(UNLESS(c, a, b)), c after", op(Op::Sent, {op(Op::Unless, {str({c}), str({a}), str({b})})}),
                     words_lattice({a, b, c}, {0, 0, 0}), 1});
    cases.push_back({"SENT(UNLESS(c, a, b)), c between", op(Op::Sent, {op(Op::Unless, {str({c}), str({a}), str({b})})}),
                     words_lattice({a, c, b}, {0, 0, 0}), 0});
    // A term with no item may be skipped only inside an argument that may be absent.
    cases.push_back({"BEFORE(a, b), no b", op(Op::Before, {str({a}), str({b})}), words_lattice({a, c}, {0, 0}), 0});
    cases.push_back({"AFTER(a, b), no b", op(Op::After, {str({a}), str({b})}), words_lattice({a, c}, {0, 0}), 0});
    cases.push_back({"SENT(a, NOT(c)), no c", op(Op::Sent, {str({a}), op(Op::Not, {str({c})})}),
                     words_lattice({a, b}, {0, 0}), 1});
    cases.push_back({"ORD(a, NOT(c)), no c", op(Op::Ord, {str({a}), op(Op::Not, {str({c})})}),
                     words_lattice({a, b}, {0, 0}), 1});
    for (uint32_t at : {7u, 8u, 12u, 13u})   // DIST_2 around a one-word a at 10: 8 to 12
        cases.push_back({"DIST_2(a, b), b at " + std::to_string(at), op(Op::Dist, {str({a}), str({b})}, 2),
                         spans_lattice(14, {{a, 10, 11}, {b, at, at + 1}}, {0}), at >= 8 && at <= 12 ? 1u : 0u});
    Walk w;
    qv_test::ErrorRecorder errors;
    for (Case &k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<Rule> rules(1);
        rules[0].tree = k.tree;
        rules[0].priority = 11;
        std::vector<std::vector<uint32_t>> triggers = compile(rules);
        std::vector<Record> want = Interpreter(k.text).records(rules);
        EXPECT_EQ(want.size(), k.records);
        w.load(k.text);
        const size_t raised = errors.count();
        EXPECT_EQ(w.run(triggers, false), want);
        EXPECT_EQ(errors.count(), raised) << errors.last();
    }
    // A marked group's record: the name, the items last first, then the group mark.
    std::vector<Rule> rules(1);
    rules[0].tree = group;
    rules[0].priority = 11;
    Lattice text = words_lattice({a, b}, {0, 0});
    w.load(text);
    const std::vector<Record> want{{PROG_CONCEPT, 11, {kGroupName, 1, 0, GROUP_MARK}, {}}};
    EXPECT_EQ(Interpreter(text).records(rules), want);
    EXPECT_EQ(w.run(compile(rules), false), want);
}

// Frame operators at the root only: no frame is closed before the rule's last step.
TEST(LiWalkDiff, RandomRuleSetsGiveTheReferenceRecords)
{
    Walk w;
    EXPECT_GT(compare_seeds(w, 1, 300, -1, false), 30u);
}

// Frame operators nested as last arguments: frames of several operators open at once, each
// closed only when nothing follows it.
TEST(LiWalkDiff, FrameOperatorsNestedLastGiveTheReferenceRecords)
{
    Walk w;
    EXPECT_GT(compare_seeds(w, 9000, 300, -1, false, true), 30u);
}

// Rules that share their first steps (ORs included), as copies of one another.
TEST(LiWalkDiff, RulesSharingAPrefixGiveTheReferenceRecords)
{
    Walk w;
    EXPECT_GT(compare_seeds(w, 13000, 300, -1, true, false, true), 30u);
}

// Frame operators nested anywhere: a closed operator's frame must not reach later arguments.
TEST(LiWalkDiff, NestedFrameOperatorsGiveTheReferenceRecords)
{
    Walk w;
    EXPECT_GT(compare_seeds(w, 5000, 300, -1, true), 30u);
}

// Each operator at the root of the first rule, so every one is exercised on its own.
TEST(LiWalkDiff, EveryOperatorAtTheRootGivesTheReferenceRecords)
{
    Walk w;
    const Op ops[] = {Op::And, Op::Or, Op::Aligned, Op::Not, Op::Unless, Op::Ord, Op::Dist,
                      Op::OrdDist, Op::Sent, Op::SentN, Op::Para, Op::Before, Op::After};
    for (Op op : ops) {
        SCOPED_TRACE(static_cast<int>(op));
        EXPECT_GT(compare_seeds(w, 1000 + 100 * static_cast<uint32_t>(op), 40, static_cast<int>(op), false), 0u);
    }
}

}  // namespace
