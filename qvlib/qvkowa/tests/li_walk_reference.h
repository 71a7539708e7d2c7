// Test-only model of the trigger-set walk's outcome: random operator trees over a small label
// set, their compilation into the trigger sequences a rule build makes (the main trigger with
// each OR left as 17 n, plus every alternative expanded over its host), and a brute-force
// interpreter that lists the program records a complete walk must leave. The interpreter reads
// the operator tree, not the automaton: each operator is a scope that opens its constraint
// frame, runs its arguments in order (an OR tries each distinct alternative) and removes its
// frame when it closes; every lattice item a term may take is tried in turn. The frame tests
// are those of the constraint frames, applied to one flat vector.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace li_walk_ref {

constexpr uint32_t NONE = 100000000;
constexpr uint32_t GROUP_MARK = 100000100;

// Trigger codes the generated rules use.
enum : uint32_t {
    START_MATCH = 2, END_MATCH = 3, START_PUSH = 4, END_PUSH = 5, PROG = 7, PUSH_STACK = 10,
    START_AND = 11, END_AND = 12, START_DIST = 13, END_DIST = 14, START_ORDDIST = 15, END_ORDDIST = 16,
    START_RTN = 17, RTN_HEAD = 18, RTN_TAIL = 19, EXPORT = 20, START_ALIGNED = 21, END_ALIGNED = 22,
    START_SENT = 23, END_SENT = 24, START_ORD = 25, END_ORD = 26, PROG_PREDICATE = 28, PROG_CONCEPT = 29,
    START_PARA = 42, END_PARA = 43, START_SENTN = 44, END_SENTN = 45, START_FIELD = 50,
    START_BEFORE = 51, END_BEFORE = 52, START_AFTER = 53, END_AFTER = 54, START_NOT = 55, END_NOT = 56,
    RULE_ID = 58, START_UNLESS = 59, END_UNLESS = 60,
};

// Constraint-stack values.
enum : int32_t {
    SENT_OPEN = 80089010, SENT = 80089011, ORD_OPEN = 80089012, ORD = 80089013, DIST_OPEN = 80089014,
    DIST = 80089015, SEP = 80089016, PARA_OPEN = 80089017, PARA = 80089018, SENTN_OPEN = 80089019,
    SENTN = 80089020, BEFORE_OPEN = 80089026, BEFORE_FIRST = 80089027, BEFORE = 80089028,
    AFTER_OPEN = 80089029, AFTER_FIRST = 80089030, AFTER = 80089031, NOT_OPEN = 80089032, NOT = 80089033,
    UNLESS_OPEN = 80089034, UNLESS_FIRST = 80089035, UNLESS_REST = 80089036, UNLESS = 80089037,
    UNLESS_NONE = 80089038,
};

enum class Op { Str, And, Or, Aligned, Not, Unless, Ord, Dist, OrdDist, Sent, SentN, Para, Before, After };

struct Node {
    Op op = Op::Str;
    uint32_t n = 0;                  // N of DIST_N, ORDDIST_N, SENT_N
    std::vector<uint32_t> terms;     // Str: term labels
    uint32_t group_from = NONE;      // Str: marked group over terms [group_from, group_to)
    uint32_t group_to = NONE;
    uint32_t group_name = 0;
    bool exported = false;
    uint32_t field = NONE;           // Str: field restriction
    std::vector<Node> args;
    uint32_t set = 0;                // Or: alternative-set number, given by compile
};

struct Rule {
    Node tree;
    uint32_t priority = 10;
    std::vector<uint32_t> trailing;  // codes after the priority (58, rule id)
    uint32_t predicate = NONE;       // predicate name pushed by 10 before the program, or NONE
};

struct Item {
    uint32_t id, label, start, end;
};

struct Lattice {
    uint32_t nb_words = 0;
    std::vector<uint32_t> sentence;   // per position 0..nb_words
    std::vector<uint32_t> paragraph;
    std::vector<Item> items;          // in id order
    uint32_t field = NONE;            // the text's field
};

struct Record {
    uint32_t type, arg;
    std::vector<uint32_t> mem;        // top first
    std::vector<uint32_t> trailing;
    bool operator<(const Record &o) const
    {
        return std::tie(type, arg, mem, trailing) < std::tie(o.type, o.arg, o.mem, o.trailing);
    }
    bool operator==(const Record &o) const
    {
        return type == o.type && arg == o.arg && mem == o.mem && trailing == o.trailing;
    }
};

// ---------------------------------------------------------------------------------------------
// Generator.

struct GenOptions {
    std::vector<uint32_t> labels;   // term labels (68 and up)
    uint32_t group_name = 0;        // letter of marked-group names
    uint32_t good_field = NONE;     // the text's field
    uint32_t bad_field = NONE;      // a field no item lies in
    int max_depth = 3;
    // Frame operators (all but AND, OR and ALIGNED) below other operators; without, they
    // stand only at the root, so no frame is closed before the rule's last step.
    bool nested_frames = true;
    // With nested_frames off: frame operators also as the last argument of an operator that
    // is itself last (or the root), so a frame closes only when nothing follows it.
    bool frames_last = false;
};

class Generator {
public:
    Generator(uint32_t seed, GenOptions options) : rng_(seed), o_(std::move(options)) {}

    Node tree() { return op_node(o_.max_depth, true, nullptr, true); }

    // A tree with the given operator at its root (a NOT root goes under an AND beside a string,
    // since a NOT alone matches wherever its argument does not).
    Node tree(Op root)
    {
        Node n = op_node(o_.max_depth, false, &root, true);
        if (root != Op::Not)
            return n;
        Node a;
        a.op = Op::And;
        a.args = {string_node(2, true), n};
        return a;
    }

    uint32_t below(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }

    // A string argument of up to two terms, field-restricted one time in six.
    Node string_arg() { return string_node(2, true); }

private:
    Node string_node(uint32_t max_terms, bool fields)
    {
        Node s;
        uint32_t count = 1 + below(max_terms);
        for (uint32_t i = 0; i < count; i++)
            s.terms.push_back(o_.labels[below(static_cast<uint32_t>(o_.labels.size()))]);
        if (below(3) == 0) {
            s.group_from = below(count);
            s.group_to = s.group_from + 1 + below(count - s.group_from);
            s.group_name = o_.group_name + below(2);
            s.exported = below(3) == 0;
        }
        if (fields && below(6) == 0)
            s.field = below(3) == 0 ? o_.bad_field : o_.good_field;
        return s;
    }

    Node op_node(int depth, bool top, const Op *forced, bool frames_ok)
    {
        static const Op ops[] = {Op::And, Op::Or,   Op::Aligned, Op::Not,    Op::Unless, Op::Ord,  Op::Dist,
                                 Op::OrdDist, Op::Sent, Op::SentN, Op::Para, Op::Before, Op::After};
        Node n;
        n.op = forced != nullptr ? *forced : ops[below(sizeof ops / sizeof ops[0])];
        if (!top && forced == nullptr && !o_.nested_frames && !frames_ok && n.op != Op::And && n.op != Op::Or)
            n.op = Op::Aligned;
        if (top && n.op == Op::Not)
            n.op = Op::And;   // a bare NOT rule matches everywhere: uninformative
        uint32_t count = 1 + below(3);
        switch (n.op) {
        case Op::Aligned:
            count = 2 + below(2);
            for (uint32_t i = 0; i < count; i++)
                n.args.push_back(string_node(2, false));
            return n;
        case Op::Dist: n.n = below(4); break;
        case Op::OrdDist: n.n = below(4); break;
        case Op::SentN: n.n = 2 + below(2); break;
        case Op::Not:
        case Op::Unless: count = 1 + below(2); break;
        default: break;
        }
        for (uint32_t i = 0; i < count; i++) {
            bool nested = depth > 1 && below(3) == 0;
            if (nested)
                n.args.push_back(op_node(depth - 1, false, nullptr, frames_ok && o_.frames_last && i + 1 == count));
            else
                n.args.push_back(string_node(n.op == Op::Not || (n.op == Op::Unless && i == 0) ? 1 : 2, true));
        }
        return n;
    }

    std::mt19937 rng_;
    GenOptions o_;
};

// ---------------------------------------------------------------------------------------------
// Compilation.

inline void emit_string(const Node &s, std::vector<uint32_t> &out)
{
    out.push_back(START_MATCH);
    if (s.field != NONE) {
        out.push_back(START_FIELD);
        out.push_back(s.field);
    }
    for (uint32_t i = 0; i < s.terms.size(); i++) {
        if (i == s.group_from)
            out.push_back(START_PUSH);
        out.push_back(s.terms[i]);
        if (i + 1 == s.group_to) {
            out.push_back(END_PUSH);
            out.push_back(s.group_name);
            if (s.exported)
                out.push_back(EXPORT);
        }
    }
    out.push_back(END_MATCH);
}

// The operator tree flattened, each OR as 17 and its set number.
inline void emit(const Node &n, std::vector<uint32_t> &out)
{
    auto bracket = [&](uint32_t open, uint32_t close, bool with_n) {
        out.push_back(open);
        if (with_n)
            out.push_back(n.n);
        for (const Node &a : n.args)
            emit(a, out);
        out.push_back(close);
    };
    switch (n.op) {
    case Op::Str: emit_string(n, out); break;
    case Op::And: bracket(START_AND, END_AND, false); break;
    case Op::Or:
        out.push_back(START_RTN);
        out.push_back(n.set);
        break;
    case Op::Aligned: bracket(START_ALIGNED, END_ALIGNED, false); break;
    case Op::Not: bracket(START_NOT, END_NOT, false); break;
    case Op::Unless: bracket(START_UNLESS, END_UNLESS, false); break;
    case Op::Ord: bracket(START_ORD, END_ORD, false); break;
    case Op::Dist: bracket(START_DIST, END_DIST, true); break;
    case Op::OrdDist: bracket(START_ORDDIST, END_ORDDIST, true); break;
    case Op::Sent: bracket(START_SENT, END_SENT, false); break;
    case Op::SentN: bracket(START_SENTN, END_SENTN, true); break;
    case Op::Para: bracket(START_PARA, END_PARA, false); break;
    case Op::Before: bracket(START_BEFORE, END_BEFORE, false); break;
    case Op::After: bracket(START_AFTER, END_AFTER, false); break;
    }
}

// ORs numbered in reduction order (children first, left to right), from offset + 1.
inline void number_sets(Node &n, uint32_t &count, std::vector<const Node *> &sets)
{
    for (Node &a : n.args)
        number_sets(a, count, sets);
    if (n.op == Op::Or) {
        n.set = ++count;
        sets.push_back(&n);
    }
}

// Codes that take one operand before the program part.
inline bool has_operand(uint32_t code)
{
    switch (code) {
    case END_PUSH: case PUSH_STACK: case START_DIST: case START_ORDDIST: case START_RTN: case RTN_HEAD:
    case RTN_TAIL: case 27: case START_SENTN: case 46: case 48: case START_FIELD: return true;
    default: return false;
    }
}

// Where a host holds 17 and the set number before its program part, or NONE.
inline uint32_t host_place(const std::vector<uint32_t> &host, uint32_t set)
{
    for (uint32_t i = 0; i < host.size(); i++) {
        uint32_t c = host[i];
        if (c == PROG)
            return NONE;
        if (c == START_RTN && i + 1 < host.size() && host[i + 1] == set)
            return i;
        if (c < 68 && has_operand(c))
            i++;
    }
    return NONE;
}

// Every trigger (without terminator) of the rules, set numbers counted over all of them.
inline std::vector<std::vector<uint32_t>> compile(std::vector<Rule> &rules)
{
    std::vector<std::vector<uint32_t>> triggers;
    uint32_t count = 0;
    for (Rule &r : rules) {
        std::vector<const Node *> sets;
        number_sets(r.tree, count, sets);
        std::vector<uint32_t> main;
        emit(r.tree, main);
        if (r.predicate != NONE) {
            main.push_back(PUSH_STACK);
            main.push_back(r.predicate);
        }
        main.push_back(PROG);
        main.push_back(r.predicate != NONE ? PROG_PREDICATE : PROG_CONCEPT);
        main.push_back(r.priority);
        main.insert(main.end(), r.trailing.begin(), r.trailing.end());
        std::vector<std::vector<uint32_t>> hosts{main};
        for (auto set = sets.rbegin(); set != sets.rend(); ++set) {
            const Node &o = **set;
            for (const Node &alt : o.args) {
                std::vector<uint32_t> alternative{RTN_HEAD, o.set};
                emit(alt, alternative);
                alternative.push_back(RTN_TAIL);
                alternative.push_back(o.set);
                for (const auto &host : hosts) {
                    uint32_t at = host_place(host, o.set);
                    if (at == NONE)
                        continue;
                    std::vector<uint32_t> t(host.begin(), host.begin() + at);
                    t.insert(t.end(), alternative.begin(), alternative.end());
                    hosts.push_back(t);
                    break;
                }
            }
        }
        triggers.insert(triggers.end(), hosts.begin(), hosts.end());
    }
    return triggers;
}

inline std::string tree_text(const Node &n)
{
    static const char *names[] = {"", "AND", "OR", "ALIGNED", "NOT", "UNLESS", "ORD", "DIST_", "ORDDIST_",
                                  "SENT", "SENT_", "PARA", "BEFORE", "AFTER"};
    std::string s;
    if (n.op == Op::Str) {
        if (n.field != NONE)
            s += "_" + std::to_string(n.field) + ":";
        s += "\"";
        for (uint32_t i = 0; i < n.terms.size(); i++) {
            if (i == n.group_from)
                s += "_" + std::to_string(n.group_name) + "{ ";
            s += std::to_string(n.terms[i]) + " ";
            if (i + 1 == n.group_to)
                s += n.exported ? "}> " : "} ";
        }
        s.back() = '"';
        return s;
    }
    s = "(";
    s += names[static_cast<int>(n.op)];
    if (n.op == Op::Dist || n.op == Op::OrdDist || n.op == Op::SentN)
        s += std::to_string(n.n);
    if (n.op == Op::Or)
        s += "#" + std::to_string(n.set);
    for (const Node &a : n.args)
        s += ", " + tree_text(a);
    return s + ")";
}

// ---------------------------------------------------------------------------------------------
// Constraint frames.

// Words of the frame at i (a separator counts as a frame of one word).
inline size_t frame_words(const std::vector<int32_t> &c, size_t i)
{
    auto at = [&](size_t k) { return k < c.size() ? static_cast<size_t>(c[k]) : 0; };
    switch (c[i]) {
    case SENT: case ORD: case DIST_OPEN: case PARA: case SENTN_OPEN: case BEFORE_FIRST: case BEFORE:
    case AFTER_FIRST: case AFTER: return 2;
    case DIST: case SENTN: return 4;
    case UNLESS_FIRST: case UNLESS_REST: return 2 + at(i + 1);
    case UNLESS: {
        size_t k = at(i + 1), m = at(i + 2 + k);
        return 4 + k + m + at(i + 3 + k + m);
    }
    default: return 1;
    }
}

inline size_t frame_count(const std::vector<int32_t> &c)
{
    size_t n = 0;
    for (size_t i = 0; i < c.size(); i += frame_words(c, i))
        n++;
    return n;
}

// Keeps the first frames of the stack. Tests rewrite frames in place (an UNLESS frame grows),
// so an operator's place is a count of frames, not of words.
inline void keep_frames(std::vector<int32_t> &c, size_t frames)
{
    size_t i = 0;
    for (size_t n = 0; n < frames && i < c.size(); n++)
        i += frame_words(c, i);
    c.resize(std::min(i, c.size()));
}

struct FrameTest {
    const Lattice &t;
    mutable std::string fault;   // set when a stack could not be read: a fault of the reference

    bool broken(const std::vector<int32_t> &in) const
    {
        fault = "unreadable constraint stack:";
        for (int32_t v : in)
            fault += " " + std::to_string(v);
        return false;
    }

    // Spans covered by a chain of items with the labels in order: each next item touches the
    // end reached so far (starts at or before it, ends at or after it).
    std::vector<std::pair<uint32_t, uint32_t>> occurrences(const std::vector<uint32_t> &labels) const
    {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const Item &x : t.items) {
            if (labels.empty() || x.label != labels[0])
                continue;
            std::vector<uint32_t> ends{x.end};
            for (size_t m = 1; m < labels.size(); m++) {
                std::vector<uint32_t> next;
                for (uint32_t e : ends)
                    for (const Item &y : t.items)
                        if (y.label == labels[m] && y.start <= e && e <= y.end)
                            next.push_back(y.end);
                ends = next;
            }
            for (uint32_t e : ends)
                out.emplace_back(x.start, e);
        }
        return out;
    }

    uint32_t sentence(uint32_t p) const { return p < t.sentence.size() ? t.sentence[p] : 0; }
    uint32_t paragraph(uint32_t p) const { return p < t.paragraph.size() ? t.paragraph[p] : 0; }

    // The stack in, bottom first, rewritten into out; false when a frame refuses.
    bool run(const std::vector<int32_t> &in, const Item *item, bool closing, bool closing_unless,
             std::vector<int32_t> &out) const
    {
        out.clear();
        size_t i = 0;
        auto u = [&](size_t k) { return k < in.size() ? static_cast<uint32_t>(in[k]) : 0u; };
        // A term with no item inside NOT, or inside the exception of an UNLESS, leaves the
        // proximity and order frames as they are; elsewhere they refuse the step.
        bool may_be_absent = false;
        if (item == nullptr && !closing && !closing_unless)
            for (size_t j = 0; j < in.size(); j += std::max<size_t>(1, frame_words(in, j)))
                if (in[j] == NOT_OPEN || in[j] == NOT || in[j] == UNLESS_OPEN || in[j] == UNLESS_FIRST)
                    may_be_absent = true;
        while (i < in.size()) {
            const int32_t m = in[i];
            const bool proximity = m == SENT_OPEN || m == SENT || m == PARA_OPEN || m == PARA || m == ORD_OPEN ||
                                   m == ORD || m == DIST_OPEN || m == DIST || m == SENTN_OPEN || m == SENTN ||
                                   m == BEFORE || m == AFTER;
            if (item == nullptr && !closing && !closing_unless && proximity) {
                if (!may_be_absent)
                    return false;
                const size_t w = frame_words(in, i);
                out.insert(out.end(), in.begin() + static_cast<long>(i), in.begin() + static_cast<long>(std::min(i + w, in.size())));
                i += w;
                continue;
            }
            // Closing an UNLESS decides on the UNLESS frames alone: the frames around it are
            // not at a step of their own (read literally, SENT or DIST would refuse a step with
            // no item, and no UNLESS inside them could ever close).
            if (closing_unless && m != UNLESS_OPEN && m != UNLESS_FIRST && m != UNLESS_REST && m != UNLESS) {
                const size_t w = frame_words(in, i);
                out.insert(out.end(), in.begin() + static_cast<long>(i), in.begin() + static_cast<long>(std::min(i + w, in.size())));
                i += w;
                continue;
            }
            switch (m) {
            case SEP:
                out.push_back(SEP);
                i += 1;
                break;
            case SENT_OPEN:
            case PARA_OPEN: {
                if (item == nullptr && closing) {   // after an argument that may be absent
                    out.push_back(m);
                    i += 1;
                    break;
                }
                if (item == nullptr)
                    return false;
                auto of = m == SENT_OPEN ? &FrameTest::sentence : &FrameTest::paragraph;
                uint32_t s = (this->*of)(item->start);
                if (s != (this->*of)(item->end - 1))
                    return false;
                out.insert(out.end(), {m == SENT_OPEN ? SENT : PARA, static_cast<int32_t>(s)});
                i += 1;
                break;
            }
            case SENT:
            case PARA: {
                auto of = m == SENT ? &FrameTest::sentence : &FrameTest::paragraph;
                if (item != nullptr) {
                    uint32_t s = (this->*of)(item->start);
                    if (s != (this->*of)(item->end - 1) || s != u(i + 1))
                        return false;
                } else if (!closing)
                    return false;
                out.insert(out.end(), {m, in[i + 1]});
                i += 2;
                break;
            }
            case ORD_OPEN:
                if (item == nullptr && closing) {
                    out.push_back(m);
                    i += 1;
                    break;
                }
                if (item == nullptr)
                    return false;
                out.insert(out.end(), {ORD, static_cast<int32_t>(item->start)});
                i += 1;
                break;
            case ORD:
                if (item != nullptr) {
                    if (item->start < u(i + 1))
                        return false;
                    out.insert(out.end(), {ORD, static_cast<int32_t>(item->start)});
                } else if (closing)
                    out.insert(out.end(), {ORD, in[i + 1]});
                else
                    return false;
                i += 2;
                break;
            case DIST_OPEN:
            case SENTN_OPEN: {
                uint32_t n = u(i + 1);
                if (item != nullptr) {
                    uint32_t lo, hi;
                    if (m == DIST_OPEN) {
                        lo = item->start < n ? 0 : item->start - n;
                        hi = item->end - 1 + n;
                    } else {
                        uint32_t s = sentence(item->start);
                        lo = s < n ? 0 : s - n;
                        hi = sentence(item->end) + n - 1;
                    }
                    out.insert(out.end(), {m == DIST_OPEN ? DIST : SENTN, in[i + 1], static_cast<int32_t>(lo),
                                           static_cast<int32_t>(hi)});
                } else if (closing)
                    out.insert(out.end(), {m, in[i + 1]});
                else
                    return false;
                i += 2;
                break;
            }
            case DIST:
            case SENTN: {
                uint32_t n = u(i + 1), lo = u(i + 2), hi = u(i + 3);
                if (item != nullptr) {
                    bool sep = i + 4 < in.size() && in[i + 4] == SEP;
                    uint32_t s = m == DIST ? item->start : sentence(item->start);
                    uint32_t e = m == DIST ? item->end - 1 + n : sentence(item->end) + n - 1;
                    if (sep) {
                        if (s < lo || s > hi)
                            return false;
                        if (s > lo + n)
                            lo = s - n;
                        hi = std::min(hi, e);
                    } else
                        hi = e;
                } else if (!closing)
                    return false;
                out.insert(out.end(), {m, static_cast<int32_t>(n), static_cast<int32_t>(lo), static_cast<int32_t>(hi)});
                i += 4;
                break;
            }
            case BEFORE_OPEN:
            case AFTER_OPEN:
                if (item == nullptr)
                    return false;
                out.insert(out.end(), {m == BEFORE_OPEN ? BEFORE_FIRST : AFTER_FIRST,
                                       static_cast<int32_t>(m == BEFORE_OPEN ? item->end : item->start)});
                i += 1;
                break;
            case BEFORE_FIRST:
            case AFTER_FIRST:
                if (closing && item == nullptr)
                    out.insert(out.end(), {m == BEFORE_FIRST ? BEFORE : AFTER, in[i + 1]});
                else if (item != nullptr)
                    out.insert(out.end(), {m, m == BEFORE_FIRST ? static_cast<int32_t>(item->end) : in[i + 1]});
                else
                    return false;
                i += 2;
                break;
            case BEFORE:
            case AFTER:
                if (item != nullptr && (m == BEFORE ? item->start < u(i + 1) : item->end > u(i + 1)))
                    return false;
                out.insert(out.end(), {m, in[i + 1]});
                i += 2;
                break;
            case NOT_OPEN:
            case NOT:
                if (item != nullptr)
                    return false;
                out.push_back(NOT);
                i += 1;
                break;
            case UNLESS_OPEN:
                out.insert(out.end(), {UNLESS_FIRST, 1, item != nullptr ? static_cast<int32_t>(item->label) : UNLESS_NONE});
                i += 1;
                break;
            case UNLESS_FIRST: {
                uint32_t k = u(i + 1);
                if (i + 2 + k > in.size())
                    return broken(in);
                std::vector<int32_t> labels(in.begin() + static_cast<long>(i) + 2, in.begin() + static_cast<long>(i + 2 + k));
                if (closing && item == nullptr) {
                    out.push_back(UNLESS_REST);
                } else {
                    if (item == nullptr)
                        labels = {UNLESS_NONE};
                    else if (!labels.empty() && labels[0] != UNLESS_NONE)
                        labels.push_back(static_cast<int32_t>(item->label));
                    out.push_back(UNLESS_FIRST);
                }
                out.push_back(static_cast<int32_t>(labels.size()));
                out.insert(out.end(), labels.begin(), labels.end());
                i += 2 + k;
                break;
            }
            case UNLESS_REST: {
                uint32_t k = u(i + 1);
                if (i + 2 + k > in.size())
                    return broken(in);
                if (item == nullptr)
                    return false;
                out.push_back(UNLESS);
                out.insert(out.end(), in.begin() + static_cast<long>(i) + 1, in.begin() + static_cast<long>(i + 2 + k));
                out.insert(out.end(), {0, 1, static_cast<int32_t>(item->id)});
                i += 2 + k;
                break;
            }
            case UNLESS: {
                uint32_t k = u(i + 1);
                if (i + 3 + k > in.size() || i + 4 + k + u(i + 2 + k) > in.size() ||
                    i + 4 + k + u(i + 2 + k) + u(i + 3 + k + u(i + 2 + k)) > in.size())
                    return broken(in);
                std::vector<int32_t> labels(in.begin() + static_cast<long>(i) + 2, in.begin() + static_cast<long>(i + 2 + k));
                size_t at = i + 2 + k;
                uint32_t nb = u(at);
                std::vector<uint32_t> bounds;
                for (uint32_t b = 0; b < nb; b++)
                    bounds.push_back(u(at + 1 + b));
                at += 1 + nb;
                uint32_t ni = u(at);
                std::vector<int32_t> ids(in.begin() + static_cast<long>(at) + 1, in.begin() + static_cast<long>(at + 1 + ni));
                i = at + 1 + ni;
                if (item != nullptr)
                    ids.push_back(static_cast<int32_t>(item->id));
                else if (closing) {
                    if (!ids.empty()) {
                        bounds.push_back(t.items[static_cast<uint32_t>(ids.front())].start);
                        bounds.push_back(t.items[static_cast<uint32_t>(ids.back())].end);
                        ids.clear();
                    }
                } else if (closing_unless) {
                    bool none = labels.size() == 1 && labels[0] == UNLESS_NONE;
                    if (!none && !bounds.empty()) {
                        uint32_t a = bounds[0], b = bounds[1];
                        for (size_t p = 2; p + 1 < bounds.size(); p += 2) {
                            a = std::max(a, bounds[p]);
                            if (bounds[p + 1] < a)
                                b = bounds[p + 1];
                        }
                        std::vector<uint32_t> seq(labels.begin(), labels.end());
                        for (auto [s, e] : occurrences(seq))
                            if (b <= s && e <= a)
                                return false;
                    }
                } else
                    return false;
                out.push_back(UNLESS);
                out.push_back(static_cast<int32_t>(k));
                out.insert(out.end(), labels.begin(), labels.end());
                out.push_back(static_cast<int32_t>(bounds.size()));
                for (uint32_t b : bounds)
                    out.push_back(static_cast<int32_t>(b));
                out.push_back(static_cast<int32_t>(ids.size()));
                out.insert(out.end(), ids.begin(), ids.end());
                break;
            }
            default:
                return broken(in);
            }
        }
        return true;
    }
};

// ---------------------------------------------------------------------------------------------
// Interpreter.

struct State {
    uint32_t after = NONE;            // end position of the item just consumed; NONE: anywhere
    std::vector<int32_t> con;         // constraint stack, bottom first
    std::vector<uint32_t> mem;        // memory pushes in order
    uint32_t field = NONE;
    uint32_t reg1 = 0, reg2 = 0, reg3 = 0;
};

using Cont = std::function<void(const State &)>;

class Interpreter {
public:
    explicit Interpreter(const Lattice &t) : t_(t), f_{t, {}} {}

    std::vector<Record> records(const std::vector<Rule> &rules)
    {
        std::vector<Record> out;
        for (const Rule &r : rules) {
            State s;
            run(r.tree, s, [&](const State &end) {
                Record rec{r.predicate != NONE ? PROG_PREDICATE : PROG_CONCEPT, r.priority, {}, r.trailing};
                std::vector<uint32_t> mem = end.mem;
                if (r.predicate != NONE)
                    mem.push_back(r.predicate);
                rec.mem.assign(mem.rbegin(), mem.rend());
                out.push_back(rec);
            });
        }
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    bool in_field(uint32_t field) const { return field == NONE || field == t_.field; }

    // Items a term may take from the state: anywhere when nothing was consumed, else those that
    // start where the last one ended.
    std::vector<const Item *> candidates(const State &s, uint32_t label) const
    {
        std::vector<const Item *> out;
        for (const Item &it : t_.items)
            if (it.label == label && (s.after == NONE || it.start == s.after))
                out.push_back(&it);
        return out;
    }

    bool test(State &s, const Item *item, bool closing, bool closing_unless) const
    {
        if (s.con.empty())
            return true;
        std::vector<int32_t> out;
        if (!f_.run(s.con, item, closing, closing_unless, out))
            return false;
        s.con = out;
        return true;
    }

    // Runs args[from...] one after the other.
    void run_args(const Node &n, size_t from, const State &s, const Cont &k)
    {
        if (from == n.args.size()) {
            k(s);
            return;
        }
        run(n.args[from], s, [&, from](const State &next) { run_args(n, from + 1, next, k); });
    }

    // One term of a match: each item it may take, or (only when none is there and frames are
    // open) a step that takes nothing and must satisfy the frames without an item.
    // kind: 0 plain, 1 first ALIGNED argument, 2 later ALIGNED argument.
    void term(const State &s, uint32_t label, bool in_group, int kind, const Cont &k)
    {
        bool any = false;
        if (in_field(s.field))
            for (const Item *it : candidates(s, label)) {
                any = true;
                State n = s;
                if (!test(n, it, false, false))
                    continue;
                n.after = it->end;
                if (in_group) {
                    n.reg2 = it->id;
                    n.mem.push_back(it->id);
                } else if (kind == 1)
                    n.reg2 = it->id;
                else if (kind == 2)
                    n.reg3 = it->end;
                k(n);
            }
        if (!any && !in_group && !s.con.empty()) {
            State n = s;
            if (test(n, nullptr, false, false))
                k(n);
        }
    }

    // Terms i.. of a string argument.
    void terms(const Node &str, uint32_t i, const State &s, int kind, const State *aligned, const Cont &k)
    {
        if (i == str.terms.size()) {
            k(s);
            return;
        }
        const bool opens = i == str.group_from, closes = i + 1 == str.group_to;
        const bool in_group = i >= str.group_from && i < str.group_to;
        auto after = [&, i, closes](const State &n) {
            if (!closes) {
                terms(str, i + 1, n, kind, aligned, k);
                return;
            }
            State c = n;
            c.mem.push_back(str.group_name);
            if (str.exported)
                c.mem.push_back(EXPORT);
            if (kind == 2) {   // a group of a later ALIGNED argument ends where its last item does
                const uint32_t last = c.reg2;
                c.reg1 = aligned->reg1;
                c.reg2 = aligned->reg2;
                c.reg3 = t_.items[last].end;
            }
            terms(str, i + 1, c, kind, aligned, k);
        };
        State s2 = s;
        if (opens) {
            s2.mem.push_back(GROUP_MARK);
            if (kind == 1 && i > 0) {   // the first ALIGNED argument takes the group's first item at once, tested
                if (!in_field(s2.field))
                    return;
                for (const Item *it : candidates(s2, str.terms[i])) {
                    State n = s2;
                    if (!test(n, it, false, false))
                        continue;
                    n.after = it->end;
                    n.reg2 = it->id;
                    n.mem.push_back(it->id);
                    after(n);
                }
                return;
            }
        }
        term(s2, str.terms[i], in_group, kind, after);
    }

    void string_arg(const Node &str, const State &s, const Cont &k)
    {
        State n = s;
        if (!n.con.empty())
            n.con.push_back(SEP);
        n.field = str.field;
        terms(str, 0, n, 0, nullptr, [&](const State &e) {
            State c = e;
            c.after = NONE;
            c.field = NONE;
            if (!test(c, nullptr, true, false))
                return;
            k(c);
        });
    }

    void aligned(const Node &n, const State &s, const Cont &k)
    {
        const Node &first = n.args[0];
        State a = s;
        if (!a.con.empty())
            a.con.push_back(SEP);
        a.field = first.field;
        auto rest = [&](const State &after_first) {
            State c = after_first;
            c.reg2 = t_.items[c.reg2].end;
            c.after = NONE;
            c.field = NONE;
            if (!test(c, nullptr, true, false))
                return;
            aligned_rest(n, 1, c, k);
        };
        if (!in_field(a.field))
            return;
        // The first item of the first argument is tested like any other (the step that takes
        // it at once says nothing of frames; without the test no frame would reach ALIGNED).
        const uint32_t label = first.terms[0];
        for (const Item *it : candidates(a, label)) {
            State b = a;
            if (!test(b, it, false, false))
                continue;
            b.after = it->end;
            b.reg1 = it->start;
            b.reg2 = it->id;
            if (first.group_from == 0) {
                b.mem.push_back(GROUP_MARK);
                b.mem.push_back(it->id);
            }
            continue_first(first, b, rest);
        }
    }

    void continue_first(const Node &first, const State &b, const Cont &k)
    {
        if (first.group_to == 1) {   // the group was the first term alone
            State c = b;
            c.mem.push_back(first.group_name);
            if (first.exported)
                c.mem.push_back(EXPORT);
            terms(first, 1, c, 1, nullptr, k);
            return;
        }
        terms(first, 1, b, 1, nullptr, k);
    }

    // Later ALIGNED arguments: each starts where the first did and must end where it ended.
    void aligned_rest(const Node &n, size_t from, const State &s, const Cont &k)
    {
        if (from == n.args.size()) {
            State c = s;
            c.after = NONE;
            k(c);
            return;
        }
        const Node &arg = n.args[from];
        const State base = s;
        auto done = [&, from](const State &e) {
            if (e.reg2 != e.reg3)
                return;
            State c = e;
            c.after = NONE;
            c.field = NONE;
            if (!test(c, nullptr, true, false))
                return;
            aligned_rest(n, from + 1, c, k);
        };
        State a = s;
        a.field = arg.field;
        for (const Item *it : candidates(State{}, arg.terms[0])) {
            if (it->start != base.reg1)
                continue;
            State b = a;
            b.after = it->end;
            if (arg.group_from == 0) {
                b.reg2 = it->id;
                b.mem.push_back(GROUP_MARK);
                b.mem.push_back(it->id);
                if (arg.group_to == 1) {
                    b.mem.push_back(arg.group_name);
                    if (arg.exported)
                        b.mem.push_back(EXPORT);
                    b.reg1 = base.reg1;
                    b.reg2 = base.reg2;
                    b.reg3 = it->end;
                }
            } else
                b.reg3 = it->end;
            terms(arg, 1, b, 2, &base, done);
        }
    }

    void scoped(const Node &n, const State &s, std::initializer_list<int32_t> frame, const Cont &k, bool unless = false)
    {
        State a = s;
        if (!a.con.empty())
            a.con.push_back(SEP);
        const size_t keep = frame_count(a.con);
        a.con.insert(a.con.end(), frame);
        run_args(n, 0, a, [&, keep, unless](const State &e) {
            State c = e;
            if (unless && !test(c, nullptr, false, true))
                return;
            keep_frames(c.con, keep);
            k(c);
        });
    }

    void run(const Node &n, const State &s, const Cont &k)
    {
        switch (n.op) {
        case Op::Str: string_arg(n, s, k); return;
        case Op::And: {
            State a = s;
            if (!a.con.empty())
                a.con.push_back(SEP);
            run_args(n, 0, a, k);
            return;
        }
        case Op::Or: {
            std::set<std::vector<uint32_t>> seen;
            for (const Node &alt : n.args) {
                std::vector<uint32_t> letters;
                emit(alt, letters);
                if (seen.insert(letters).second)
                    run(alt, s, k);
            }
            return;
        }
        case Op::Aligned: aligned(n, s, k); return;
        case Op::Not: scoped(n, s, {NOT_OPEN}, k); return;
        case Op::Unless: scoped(n, s, {UNLESS_OPEN}, k, true); return;
        case Op::Ord: scoped(n, s, {ORD_OPEN}, k); return;
        case Op::Dist: scoped(n, s, {DIST_OPEN, static_cast<int32_t>(n.n)}, k); return;
        case Op::OrdDist: scoped(n, s, {ORD_OPEN, DIST_OPEN, static_cast<int32_t>(n.n)}, k); return;
        case Op::Sent: scoped(n, s, {SENT_OPEN}, k); return;
        case Op::SentN: scoped(n, s, {SENTN_OPEN, static_cast<int32_t>(n.n)}, k); return;
        case Op::Para: scoped(n, s, {PARA_OPEN}, k); return;
        case Op::Before: scoped(n, s, {BEFORE_OPEN}, k); return;
        case Op::After: scoped(n, s, {AFTER_OPEN}, k); return;
        }
    }

    const Lattice &t_;
    FrameTest f_;

public:
    const std::string &fault() const { return f_.fault; }
};

}  // namespace li_walk_ref
