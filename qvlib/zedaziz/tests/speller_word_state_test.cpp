// Word state and word engine: progress through the phases, the word's input automaton held
// by both, the queue's order, the grown dictionary transition buffer, the memory report and
// the phonetic labelling of a case-hypothesis automaton.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "qvfs/algo/fso_model.h"
#include "qvfs/algo/gene_map.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/alph/alph_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/at_lt12.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_check.h"
#include "zedaziz/speller/speller_core.h"
#include "zedaziz/speller/speller_suggestions.h"
#include "zedaziz/speller/speller_word_state.h"

namespace {

// A word state with its engine attached, as a speller lends them.
struct scratch {
    speller_word_state *state = init_speller_word_state();
    speller_word_engine *engine = new_speller_word_engine();
    scratch()
    {
        // The link lets calls that take only the state reach the engine. It does not hand over
        // ownership, as the destructor frees the engine on its own.
        if (state != nullptr)
            state->engine = engine;
    }
    // Both objects may hold the same input automaton when this runs. It is counted, so the second
    // free gives back the last use.
    ~scratch()
    {
        free_speller_word_state(state);
        free_speller_word_engine(engine);
    }
    // The destructor frees both pointers, so a copied scratch would free them a second time.
    scratch(const scratch &) = delete;
    scratch &operator=(const scratch &) = delete;
};

// Transition labels are 32-bit words, so a cost travels as its bit pattern and not as a rounded
// integer. In IEEE single precision 1.0F becomes 0x3F800000 and 0.0F becomes 0. memcpy does this
// without breaking the aliasing rules.
uint32_t float_bits(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Label 0 is the letter, label 1 the phonetic symbol and label 2 the cost. The phonetic label
// starts at 0, which the labelling tests read as "not labelled yet". The cast through unsigned
// char keeps a letter above 127 from being sign-extended into a huge label.
void add_transition(fso *f, uint32_t from, char letter, float cost, uint32_t to)
{
    const uint32_t labels[3] = {static_cast<unsigned char>(letter), 0, float_bits(cost)};
    f->slots.addTrans(f, from, labels, to);
}

// The case hypotheses of the all-capital word KNOTE without an accent table: the word as
// written, a lower-case path through state 6, and the free lowering of its later letters.
void build_knote(fso *f)
{
    const char *word = "KNOTE";
    const uint32_t n = 5;
    // States get their numbers in the order they are added: 0 to 5 run along the word and 6 is the
    // lower-case side state, seven in all. Every state must exist before a transition names it.
    for (uint32_t s = 0; s <= n + 1; s++)
        f->slots.addState(f);
    f->slots.setStateType(f, n, FSO_FINAL);
    for (uint32_t i = 0; i < n; i++)
        add_transition(f, i, word[i], 0.0F, i + 1);
    // Lowering the first letter costs 0.3 and leads to state 6, from where n follows at no further
    // cost. Keeping the capital K and lowering only the N pays the 0.3 on the second letter
    // instead. Both ways meet again in state 2.
    add_transition(f, 0, 'k', 0.3F, n + 1);
    add_transition(f, n + 1, 'n', 0.0F, 2);
    add_transition(f, 1, 'n', 0.3F, 2);
    add_transition(f, n + 1, 'N', 0.0F, 2);
    // Adding 32 turns an ASCII capital into its small letter, so 'O' (79) becomes 'o' (111). These
    // three transitions, the four through the side paths and the five of the word make the 12 that
    // the labelling test counts.
    for (uint32_t i = 2; i < n; i++)
        add_transition(f, i, static_cast<char>(word[i] + 32), 0.0F, i + 1);
}

struct labelled {
    uint32_t from;
    uint32_t letter;
    uint32_t phonetic;
};

// Sources come out in ascending order, while the order within one state is the iterator's. labelsX
// fills one word per label, so the buffer needs room for three although the cost is dropped.
std::vector<labelled> transitions_of(fso *f)
{
    std::vector<labelled> out;
    fso_trans_iterator cursor(f);
    for (uint32_t s = 0; s < f->nb_states; s++)
        for (void *t = cursor.first(s); t != nullptr; t = cursor.next()) {
            uint32_t labels[3];
            f->slots.labelsX(f, labels, t);
            out.push_back({s, labels[0], labels[1]});
        }
    return out;
}

class SpellerWordStateTest : public testing::Test {
  protected:
    // Registration comes before the first test because each scratch creates automata as soon as it
    // is built.
    static void SetUpTestSuite() { register_qvfs_kinds(); }
};

TEST_F(SpellerWordStateTest, NewScratchHasItsStartingShape)
{
    scratch s;
    ASSERT_NE(s.state, nullptr);
    ASSERT_NE(s.engine, nullptr);
    EXPECT_EQ(s.state->progress, 0);
    EXPECT_EQ(s.state->input, nullptr);
    EXPECT_EQ(s.engine->mark, static_cast<int32_t>(QV_NONE));
    EXPECT_EQ(s.engine->queue.capacity, 10000U);
    EXPECT_EQ(s.engine->queue.record_size, 20U);
    EXPECT_EQ(s.engine->dict_transitions_bytes, SPELLER_DICT_TRANSITION_BYTES);
    EXPECT_EQ(s.engine->exploration->type_kind, AT_LT12_FLOAT_TYPES);
    EXPECT_EQ(s.engine->exploration->props->epsilon[0], 249U);
    EXPECT_EQ(s.engine->input->slots.spaceDim(s.engine->input), 3U);
    EXPECT_EQ(assert_struct_word_state(s.state), 1);
    EXPECT_EQ(assert_struct_speller_word_engine(s.engine), 1);
    EXPECT_EQ(assert_struct_word_engine(s.engine), 1);
}

// An odd progress falls back by one, and an even one stays: 1 becomes 0 and 3 becomes 2, while 2
// and 0 are kept. Only the phase's own list and the word's shape flags are emptied with it.
TEST_F(SpellerWordStateTest, ClearingAPhaseMovesTheProgressBack)
{
    struct progress_case {
        int32_t before;
        int32_t after;
    };
    const progress_case cases[] = {{1, 0}, {3, 2}, {2, 2}, {0, 0}};
    scratch s;
    for (const progress_case &c : cases) {
        SCOPED_TRACE(c.before);
        add_string_speller_suggestions(s.state->phase_list, "phase", 0.1F);
        add_string_speller_suggestions(s.state->accumulated, "kept", 0.1F);
        s.state->progress = c.before;
        s.state->ends_with_stop = s.state->first_capital = s.state->all_capitals = s.state->accented_capitals = 1;
        clear_phase_speller_word_state(s.state);
        EXPECT_EQ(s.state->progress, c.after);
        EXPECT_EQ(s.state->phase_list->nb_solutions, 0U);
        EXPECT_EQ(s.state->accumulated->nb_solutions, 1U) << "merged suggestions stay";
        // All four flags were set to 1, so one sum checks them together.
        EXPECT_EQ(s.state->ends_with_stop + s.state->first_capital + s.state->all_capitals +
                      s.state->accented_capitals,
                  0);
        // The same state serves the next case, which again expects exactly one kept suggestion.
        clear_speller_suggestions(s.state->accumulated);
    }
}

// Two ways of starting over are compared. A new word replaces the text and drops both lists,
// whereas clearing also empties the text and the engine's work data.
TEST_F(SpellerWordStateTest, ANewWordAndAClearedWordStartOver)
{
    scratch s;
    add_string_speller_suggestions(s.state->accumulated, "old", 0.1F);
    add_string_speller_suggestions(s.state->phase_list, "older", 0.1F);
    s.state->progress = 3;
    ASSERT_EQ(update_with_word_word_state(s.state, "recieve"), 1);
    EXPECT_STREQ(get_buff_d_string(s.state->word), "recieve");
    EXPECT_EQ(s.state->progress, 0);
    EXPECT_EQ(s.state->accumulated->nb_solutions + s.state->phase_list->nb_solutions, 0U);

    // The state's own input pointer was never set here, so the clearing can reach this automaton
    // only through the attached engine.
    build_knote(s.engine->input);
    strcpy_d_string(s.engine->path, "path");
    add_string_speller_suggestions(s.state->accumulated, "receive", 0.1F);
    s.state->progress = 2;
    clear_word_state(s.state);
    EXPECT_EQ(last_c_d_string(s.state->word), 0U);
    EXPECT_EQ(s.state->progress, 0);
    EXPECT_EQ(s.state->accumulated->nb_solutions, 0U);
    EXPECT_EQ(s.engine->input->nb_states, 0U) << "the engine's per-phase scratch is cleared";
    EXPECT_EQ(last_c_d_string(s.engine->path), 0U);
}

// The engine creates the automaton with one use and the state takes a second. Whichever is freed
// first must only lower the count, and the other then frees the automaton. The loop tries both
// orders.
TEST_F(SpellerWordStateTest, TheInputAutomatonOutlivesWhicheverHolderGoesFirst)
{
    for (const bool state_first : {true, false}) {
        SCOPED_TRACE(state_first);
        speller_word_state *state = init_speller_word_state();
        speller_word_engine *engine = new_speller_word_engine();
        ASSERT_NE(state, nullptr);
        ASSERT_NE(engine, nullptr);
        set_input_speller_word_state(state, engine->input);
        set_input_speller_word_state(state, engine->input);   // the same one again takes nothing
        EXPECT_EQ(engine->input->count, 2U);
        // Filling it through the state's pointer changes the engine's automaton too, since both
        // name the same object.
        build_knote(state->input);
        if (state_first) {
            free_speller_word_state(state);
            EXPECT_EQ(engine->input->count, 1U);
            free_speller_word_engine(engine);
        } else {
            free_speller_word_engine(engine);
            // The state now has the last use, and all seven states of build_knote must still be
            // there.
            EXPECT_EQ(state->input->nb_states, 7U) << "still readable";
            free_speller_word_state(state);
        }
    }
}

// Two entries share the cost 0.1. Only costs are compared afterwards, so the test leaves open
// which of these two is popped first.
TEST_F(SpellerWordStateTest, TheQueuePopsTheLowestCostFirst)
{
    scratch s;
    const float costs[] = {0.5F, 0.1F, 0.3F, 0.1F, 2.0F};
    for (uint32_t i = 0; i < 5; i++) {
        speller_heap_entry e{};
        e.sequence = static_cast<int32_t>(i);
        e.cost = costs[i];
        ASSERT_EQ(insert_heap(&s.engine->queue, &e), 1);
    }
    std::vector<float> popped;
    // extract_heap gives null once the queue is empty, which ends the loop. The cost is copied out
    // at once, so no record pointer is kept across the next extraction.
    while (void *record = extract_heap(&s.engine->queue))
        popped.push_back(static_cast<speller_heap_entry *>(record)->cost);
    EXPECT_EQ(popped, (std::vector<float>{0.1F, 0.1F, 0.3F, 0.5F, 2.0F}));

    // The comparison ranks the cheaper entry as the greater one: it gives 1 when the first costs
    // less, the reverse of a qsort comparison. The queue depends on this sign to bring the lowest
    // cost to the top.
    speller_heap_entry a{}, b{};
    a.cost = 1.0F;
    b.cost = 1.0F;
    EXPECT_EQ(spell_state_cmp(&a, &b), 0);
    b.cost = 2.0F;
    EXPECT_EQ(spell_state_cmp(&a, &b), 1);
    EXPECT_EQ(spell_state_cmp(&b, &a), -1);
}

// A request that already fits must leave the buffer as it is, and a larger one must keep the old
// bytes. The pointer is read again from the engine after each call, because growing may move the
// block.
TEST_F(SpellerWordStateTest, TheDictionaryTransitionBufferGrowsKeepingItsContent)
{
    scratch s;
    memset(s.engine->dict_transitions, 0x5A, SPELLER_DICT_TRANSITION_BYTES);
    ASSERT_EQ(ensure_dict_transitions_speller_word_engine(s.engine, 100), 1);
    EXPECT_EQ(s.engine->dict_transitions_bytes, SPELLER_DICT_TRANSITION_BYTES);
    // Twelve bytes a transition and four for the marker make 12004 bytes.
    const uint32_t needed = 1000 * 12 + 4;   // a state with 1000 transitions and the marker
    ASSERT_EQ(ensure_dict_transitions_speller_word_engine(s.engine, needed), 1);
    EXPECT_GE(s.engine->dict_transitions_bytes, needed);
    // The last byte of the old size still holds the 0x5A pattern, so the content was carried over
    // to its end.
    EXPECT_EQ(s.engine->dict_transitions[SPELLER_DICT_TRANSITION_BYTES - 1], 0x5A);
    s.engine->dict_transitions[needed - 1] = 1;   // the whole room is writable
}

TEST_F(SpellerWordStateTest, TheMemoryReportListsEveryPartAndItsTotal)
{
    scratch s;
    build_knote(s.engine->input);
    FILE *stream = tmpfile();
    ASSERT_NE(stream, nullptr);
    const uint64_t total = display_memory_speller_word_engine(stream, s.engine);
    const std::string text = qv_test::bytes_of_stream(stream);
    fclose(stream);

    const char *labels[] = {"slp: ", "fso_input: ", "spell_aut: ", "dl:", "ds:", "d2s:", "ds3:", "ds4:", "path:",
                            "heap:", "terminalcost:", "loc and direct access: "};
    ASSERT_EQ(text.rfind("MEMORY FOR SPELLER_WORD_ENGINE.\n", 0), 0U);
    // The cursor starts after the title line and moves one line per label, so a part that is
    // added, dropped or reordered in the report fails at its label.
    size_t at = text.find('\n') + 1;
    uint64_t sum = 0;
    std::map<std::string, uint64_t> values;
    for (const char *label : labels) {
        SCOPED_TRACE(label);
        ASSERT_EQ(text.compare(at, strlen(label), label), 0) << text.substr(at);
        // stoull skips the blanks before the number and stops at the full stop after it.
        const uint64_t value = std::stoull(text.substr(at + strlen(label)));
        values[label] = value;
        sum += value;
        at = text.find('\n', at) + 1;
    }
    EXPECT_EQ(text.substr(at), "END OF MEMORY FOR SPELLER_WORD_ENGINE.TOTAL: " + std::to_string(sum) + "\n");
    EXPECT_EQ(total, sum);
    EXPECT_EQ(values["terminalcost:"], 200000U);
    // Each of the 10000 places in the queue counts 28 bytes, of which the record takes 20.
    EXPECT_EQ(values["heap:"], 10000U * 28);
    // The spell_aut line covers the input automaton together with the exploration, so the input's
    // bytes enter the total through both lines.
    EXPECT_EQ(values["spell_aut: "], values["fso_input: "] + mem_at_lt12(s.engine->exploration));
    EXPECT_NE(text.find("fso_input: " + std::to_string(values["fso_input: "]) + ".\n"), std::string::npos);
}

TEST_F(SpellerWordStateTest, TheMemoryReportRefusesAnInputWithoutAMemoryFunction)
{
    scratch s;
    // The slot is emptied for one call and put back at the end, so the scratch is freed in the
    // shape it was built.
    auto saved = s.engine->input->slots.memFSO;
    s.engine->input->slots.memFSO = nullptr;
    FILE *stream = tmpfile();
    ASSERT_NE(stream, nullptr);
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(display_memory_speller_word_engine(stream, s.engine), 0U);
        EXPECT_EQ(errors.last(), "memory function not defined\n");
    }
    // An empty stream shows that the function is checked before the title is printed, so no half
    // report is left.
    EXPECT_EQ(qv_test::bytes_of_stream(stream), "");
    fclose(stream);
    s.engine->input->slots.memFSO = saved;
}

TEST_F(SpellerWordStateTest, RemovingEpsilonsDropsEveryDash)
{
    const std::pair<const char *, const char *> cases[] = {
        {"k-nt-", "knt"}, {"knot", "knot"}, {"---", ""}, {"", ""}, {"-a-b", "ab"}};
    for (const auto &[in, out] : cases) {
        // The removal works in place and needs a writable copy. It shortens the text by its
        // terminator alone, while the std::string keeps its old size, hence the comparison through
        // c_str.
        std::string text = in;
        remove_epsilon_string(text.data());
        EXPECT_STREQ(text.c_str(), out) << in;
    }
}

// Each transition takes the code symbol at the depth of its source state, whatever path leads
// there. State 6 lies one letter in, like state 1, so both give '-', the second symbol of "k-nt-".
TEST_F(SpellerWordStateTest, LabellingGivesEachDepthItsCodeSymbol)
{
    scratch s;
    build_knote(s.engine->input);
    set_input_speller_word_state(s.state, s.engine->input);
    ASSERT_EQ(apply_basic_phonetic(s.state, "k-nt-", nullptr, nullptr), 1);

    // Depth of every state: the word's states 0 ... 5 and the lower-case state 6 after one letter.
    const uint32_t depth_of[] = {1, 2, 3, 4, 5, 6, 2};
    const char *code = "k-nt-";
    const std::vector<labelled> all = transitions_of(s.state->input);
    // State 5 has no transitions, so the 12 come from the six other states.
    ASSERT_EQ(all.size(), 12U);
    std::map<uint32_t, std::vector<uint32_t>> by_source;
    for (const labelled &t : all) {
        SCOPED_TRACE(testing::Message() << t.from << " " << static_cast<char>(t.letter));
        EXPECT_EQ(t.phonetic, static_cast<uint32_t>(code[depth_of[t.from] - 1]));
        by_source[t.from].push_back(t.phonetic);
    }
    // Alternatives of case at one position share the label.
    EXPECT_EQ(by_source[0], (std::vector<uint32_t>{'k', 'k'}));
    EXPECT_EQ(by_source[6], (std::vector<uint32_t>{'-', '-'}));
    EXPECT_EQ(by_source[2], (std::vector<uint32_t>{'n', 'n'}));
}

// With the code "kn" the symbols end at depth 2: state 0 gets 'k', states 1 and 6 get 'n'. States
// 2 to 4 lie deeper, and their transitions must keep the 0 they were built with.
TEST_F(SpellerWordStateTest, LabellingLeavesLettersPastAShortCode)
{
    scratch s;
    build_knote(s.engine->input);
    set_input_speller_word_state(s.state, s.engine->input);
    ASSERT_EQ(apply_basic_phonetic(s.state, "kn", nullptr, nullptr), 1);
    for (const labelled &t : transitions_of(s.state->input))
        if (t.from >= 2 && t.from <= 4) {
            EXPECT_EQ(t.phonetic, 0U) << t.from;
        }
}

TEST_F(SpellerWordStateTest, ThePhoneticCodeComesFromTheCoreAndSharesItsEpsilon)
{
    // Three words aligned letter by letter with their codes are enough to learn the map. The dash
    // stands for a letter without a sound symbol.
    gene_map *learned =
        qv_test::read_from_bytes(std::string("knote k-nt-\nknit k-nt\nnote nt-t\n"),
                                 [](FILE *in) { return generalize_map_file(in, '-'); });
    ASSERT_NE(learned, nullptr);
    gene_map_fso *map = gene_map_to_gene_map_fso(learned);
    // The automaton form is independent of the learned map, which can go at once.
    rm_gene_map(learned, 0);
    ASSERT_NE(map, nullptr);

    alph_o *bands[2] = {get_alp_ascii_alph_o(0), get_alp_ascii_alph_o(0)};
    fso *main = init_fso_from_model(2, bands, 1);
    ASSERT_NE(main, nullptr);
    main->slots.addState(main);
    // The labelling must carry this epsilon of the second band over to the word's input automaton,
    // as the last check on the input's properties shows.
    main->slots.props(main)->epsilon[1] = '-';
    speller_core *core = make_speller_core(main, map, nullptr, nullptr);
    ASSERT_NE(core, nullptr);
    speller sp{};
    sp.core = core;

    scratch s;
    update_with_word_word_state(s.state, "KNOTE");
    build_knote(s.engine->input);
    set_input_speller_word_state(s.state, s.engine->input);
    ASSERT_EQ(apply_phonetic(s.state, &sp, nullptr), 1);
    EXPECT_STREQ(get_buff_d_string(s.engine->word_code), "knote") << "the word lower-cased";
    const std::string code = get_buff_d_string(s.engine->code);
    EXPECT_EQ(code, "k-nt-");
    // For the word's own states the number equals the letter's position, so code[from] is the
    // expected symbol. State 6 is left out because its number does not follow its depth.
    for (const labelled &t : transitions_of(s.state->input))
        if (t.from < 5) {
            EXPECT_EQ(t.phonetic, static_cast<uint32_t>(code[t.from])) << t.from;
        }
    EXPECT_EQ(s.state->input->slots.props(s.state->input)->epsilon[1], static_cast<uint32_t>('-'));

    // Without a core there is no map to ask, and the call answers 0.
    speller no_core{};
    EXPECT_EQ(apply_phonetic(s.state, &no_core, nullptr), 0);
    rm_speller_core(core, 0);   // the core held the only uses of the automaton and the map
}

} // namespace

namespace {

// Every allocation of the constructors and of a list's growth refused in turn: null or a
// refusal, never a crash or a leak.
TEST_F(SpellerWordStateTest, RefusedAllocationsLeaveNothingBehind)
{
    // Round nth refuses the nth allocation. The loop ends with the first round in which nothing
    // was refused, so every earlier allocation has had its turn.
    for (uint64_t nth = 1;; nth++) {
        SCOPED_TRACE(nth);
        qv_test::FailNthAllocation failing(nth);
        speller_word_state *state = init_speller_word_state();
        speller_word_engine *engine = new_speller_word_engine();
        if (state != nullptr) {
            // A refused addition leaves the list shorter, hence the upper bound instead of an
            // exact count. Ordering and merging must then work on whatever was stored.
            for (uint32_t i = 0; i < 120; i++)
                add_string_speller_suggestions(state->phase_list, ("w" + std::to_string(i)).c_str(), 1.0F);
            EXPECT_LE(state->phase_list->nb_solutions, 120U);
            order_speller_suggestions(state->phase_list);
            merge_phase_suggestion(state, nullptr);
        }
        // Either pointer may be null in a round, so both free functions have to accept null.
        free_speller_word_state(state);
        free_speller_word_engine(engine);
        if (!failing.failed())
            break;
    }
}

} // namespace
