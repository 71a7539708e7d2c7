// The operators' decisions, counts, groups and weights on small hand-made documents.
#include "qvtcat/mcatrules/mcat_eval.h"

#include <gtest/gtest.h>

#include "mcat_eval_fixture.h"

namespace {

// googletest builds a new fixture object for every test, so a test may change fields, store or
// weight without affecting the next one.
class McatEval : public ::testing::Test {
 protected:
  void SetUp() override { set = init_mcat_node_set(); }
  void TearDown() override { rm_mcat_node_set(set, 0); }

  // Clears the set first, so the node handed out before is handed out again. Check a result before
  // the next call to node() or decide(), because older pointers then see the new rule.
  // clear_mcat_node drops flags such as in_sent that a test set on the previous use.
  mcat_node *node(uint32_t code, uint32_t number, const std::vector<test_operand> &ops, bool positions = true)
  {
    clear_mcat_node_set(set);
    mcat_node *n = get_new_node_mcat_node_set(set);
    clear_mcat_node(n);
    fill_node(n, code, number, ops, positions);
    return n;
  }
  int eval(mcat_node *n, int32_t mode = 0, bool positions = true)
  {
    return evaluate_mcat_mode(n, &weight, mode, positions ? 1 : 0, &store, &scratch);
  }
  // Keeps the node in last so that a test can read counts, groups and records after the decision.
  int decide(uint32_t code, uint32_t number, const std::vector<test_operand> &ops, int32_t mode = 0)
  {
    last = node(code, number, ops);
    return eval(last, mode);
  }

  mcat_node_set *set = nullptr;
  mcat_node *last = nullptr;
  mcat_eval_scratch scratch;
  // Field 0 covers words 0 to 19 and field 1 words 20 to 22, both ends included. Neither has a
  // character table until a test supplies one. The bounds tested for START and END follow from
  // these numbers.
  mcat_field_words fields[2] = {{0, 19, nullptr, 0}, {20, 22, nullptr, 0}};
  mcat_action_store_view store{fields, 2, 1};
  // None of the expected weights is negative, so an evaluation that failed to write the weight
  // would show up.
  float weight = -1.0f;
};

std::vector<test_occurrence> at(std::initializer_list<uint32_t> words)
{
  std::vector<test_occurrence> out;
  for (uint32_t w : words)
    out.push_back(word_at(w));
  return out;
}

// A term without occurrences is how these tests express an operand that does not hold.
test_operand absent() { return term({}); }

TEST_F(McatEval, AndOrNotBasics)
{
  EXPECT_EQ(decide(MCAT_OP_AND, 0, {term(at({0})), term(at({3}))}), 1);
  EXPECT_EQ(decide(MCAT_OP_AND, 0, {term(at({0})), absent()}), 0);
  EXPECT_EQ(last->occurrence_a, 0u);

  EXPECT_EQ(decide(MCAT_OP_OR, 0, {term(at({0, 4})), term(at({2}))}), 1);
  // OR adds up the occurrences of its operands: two of the first and one of the second make 3.
  EXPECT_EQ(last->occurrence_a, 3u);
  // With positions off, the same operands still decide the OR, but no occurrences are counted. The
  // weight comes from the operand weights alone: 1 + (0.75 - 1) / 2 = 0.875.
  mcat_node *n = node(MCAT_OP_OR, 0, {term(at({0, 4}), 0.5f), term(at({2}), 0.25f)}, false);
  EXPECT_EQ(eval(n, 1, false), 1);
  EXPECT_EQ(n->occurrence_a, 0u);
  EXPECT_FLOAT_EQ(weight, 1.0f + (0.5f + 0.25f - 1.0f) / 2.0f);

  EXPECT_EQ(decide(MCAT_OP_AND, 0, {term(at({0})), term(at({3}))}, 1), 1);
  EXPECT_FLOAT_EQ(weight, 2.0f / 3.0f);

  EXPECT_EQ(decide(MCAT_OP_NOT, 0, {absent()}, 1), 1);
  EXPECT_FLOAT_EQ(weight, 1.0f);
  // In mode 2 a NOT that holds still weighs 0, while mode 1 gives it 1, so the decision can't be
  // read from the weight.
  EXPECT_EQ(decide(MCAT_OP_NOT, 0, {absent()}, 2), 1);
  EXPECT_FLOAT_EQ(weight, 0.0f);
  EXPECT_EQ(decide(MCAT_OP_NOT, 0, {term(at({1}))}, 2), 0);
}

TEST_F(McatEval, MinAndDistance)
{
  // The number is how many operands must hold: two of three are present here, only one in the next
  // line.
  EXPECT_EQ(decide(MCAT_OP_MIN, 2, {term(at({0})), absent(), term(at({5}))}), 1);
  EXPECT_EQ(decide(MCAT_OP_MIN, 2, {term(at({0})), absent(), absent()}), 0);

  struct {
    std::vector<test_occurrence> a, b;
    int holds;
    // Expected both as occurrence_a and as group_count, since each window that holds forms one
    // group.
    uint32_t windows;
  } cases[] = {
      {at({0}), at({1}), 1, 1},           // a b
      {at({0}), at({3}), 1, 1},           // a x x b
      {at({0}), at({4}), 0, 0},           // a x x x b
      {at({0, 10}), at({1, 11}), 1, 2},   // the pair twice, far apart
  };
  for (const auto &c : cases) {
    // The distance is the difference of word positions and the bound is included: 3 - 0 holds at
    // bound 3, 4 - 0 does not.
    EXPECT_EQ(decide(MCAT_OP_DIST, 3, {term(c.a), term(c.b)}), c.holds);
    EXPECT_EQ(last->occurrence_a, c.windows);
    EXPECT_EQ(last->group_count, c.windows);
  }
  ASSERT_EQ(decide(MCAT_OP_DIST, 3, {term(at({0, 10})), term(at({1, 11}))}), 1);
  // Groups count from 0, so this is the second window. Each pair is the operand's index and the
  // record's first word. The windows hold two records each, hence the total of four.
  EXPECT_EQ(group_of(last, 1), (std::vector<std::pair<int32_t, int32_t>>{{0, 10}, {1, 11}}));
  EXPECT_EQ(last->record_count, 4u);
}

TEST_F(McatEval, SentenceGroupsHoldEveryRecordOfTheSentence)
{
  const std::vector<test_occurrence> a = {word_at(0, 0), word_at(6, 1), word_at(8, 1)};
  const std::vector<test_occurrence> b = {word_at(3, 0), word_at(7, 1), word_at(12, 2)};
  ASSERT_EQ(decide(MCAT_OP_SENT, 0, {term(a), term(b)}), 1);
  // Sentences 0 and 1 contain both operands. Sentence 2 has only b, so it forms no group.
  EXPECT_EQ(last->occurrence_a, 2u);
  EXPECT_EQ(group_of(last, 1), (std::vector<std::pair<int32_t, int32_t>>{{0, 6}, {0, 8}, {1, 7}}));
  EXPECT_EQ(decide(MCAT_OP_SENT, 0, {term({word_at(0, 0)}), term({word_at(5, 1)})}), 0);
}

TEST_F(McatEval, ParagraphIdsStartingAgainInANamedField)
{
  // Field 0 holds paragraphs 0 and 1, the named field 1 from word 20 starts again at 0; a and b
  // share the named field's first paragraph only.
  const test_operand a = term({{1, 1, 0, 0, 0, 0}, {21, 21, 5, 0, 1, 0}});
  const test_operand b = term({{9, 9, 2, 1, 0, 1}, {22, 22, 5, 0, 1, 0}});
  ASSERT_EQ(decide(MCAT_OP_PAR, 0, {a, b}), 1);
  EXPECT_EQ(last->occurrence_a, 1u);
  // Records are gathered by paragraph id, so a's word 1 from paragraph 0 of field 0 joins words 21
  // and 22 of the named field. The ids of b run 1, then 0, so the evaluation can't rely on ids
  // rising along an operand's records.
  EXPECT_EQ(group_of(last, 0), (std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {0, 21}, {1, 22}}));
  EXPECT_EQ(decide(MCAT_OP_PAR, 0, {a, term({{9, 9, 2, 1, 0, 1}})}), 0);
}

TEST_F(McatEval, FieldBoundsAndParagraphs)
{
  // START 5 accepts offsets 0 to 4 from the field's first word. END 5 accepts the last five words,
  // which in field 0 are 15 to 19. Field 1 is shorter than five words, so even its first word
  // passes END.
  EXPECT_EQ(decide(MCAT_OP_START, 5, {term(at({4}))}), 1);
  EXPECT_EQ(decide(MCAT_OP_START, 5, {term(at({5}))}), 0);
  EXPECT_EQ(decide(MCAT_OP_START, 5, {term({{24, 24, 0, 0, 1, 0}})}), 1);   // offset 4 of field 1
  EXPECT_EQ(decide(MCAT_OP_END, 5, {term(at({15}))}), 1);
  EXPECT_EQ(decide(MCAT_OP_END, 5, {term(at({14}))}), 0);
  EXPECT_EQ(decide(MCAT_OP_END, 5, {term({{20, 20, 0, 0, 1, 0}})}), 1);     // a field of three words
  EXPECT_EQ(decide(MCAT_OP_START, 5, {term({{4, 4, 0, 0, 7, 0}})}), 0);     // unknown field

  // The number is a paragraph counted from 0. Words 1 and 2 both lie in paragraph 0, so two
  // records go up but the paragraph counts as one occurrence. Word 9 is left out.
  ASSERT_EQ(decide(MCAT_OP_PARPOS, 0, {term({word_at(1, 0, 0), word_at(2, 0, 0), word_at(9, 1, 1)})}), 1);
  EXPECT_EQ(last->occurrence_a, 1u);
  EXPECT_EQ(last->record_count, 2u);
  EXPECT_EQ(decide(MCAT_OP_PARPOS, 0, {term({word_at(9, 1, 1)})}), 0);
  // Paragraph and sentence numbers start at 0 and must be below the bound: paragraph 1 passes 2,
  // but sentence 1 fails 1.
  EXPECT_EQ(decide(MCAT_OP_MAXPAR, 2, {term({word_at(9, 1, 1)})}), 1);
  EXPECT_EQ(decide(MCAT_OP_MAXSENT, 1, {term({word_at(9, 1, 1)})}), 0);
}

TEST_F(McatEval, OrderAndOrderedDistance)
{
  EXPECT_EQ(decide(MCAT_OP_ORD, 0, {term(at({0})), term(at({2}))}), 1);
  EXPECT_EQ(decide(MCAT_OP_ORD, 0, {term(at({2})), term(at({0}))}), 0);
  EXPECT_EQ(decide(MCAT_OP_ORDDIST, 2, {term(at({0})), term(at({2}))}), 1);
  EXPECT_EQ(decide(MCAT_OP_ORDDIST, 2, {term(at({0})), term(at({4}))}), 0);
  // "a b c b": the second b joins the group without pushing c out of the chain.
  ASSERT_EQ(decide(MCAT_OP_ORDDIST, 5, {term(at({0})), term(at({1, 3})), term(at({2}))}), 1);
  // The group takes both b records, at words 1 and 3, and all four records stay within the
  // distance of 5.
  EXPECT_EQ(group_of(last, 0), (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 1}, {1, 3}, {2, 2}}));
}

TEST_F(McatEval, CountsAndOrderUnderAnInheritedSentence)
{
  // a twice and b once in sentence 0, a again in sentence 1.
  const std::vector<test_occurrence> a = {word_at(0, 0), word_at(2, 0), word_at(6, 1)};
  const std::vector<test_occurrence> b = {word_at(1, 0)};
  // Under an inherited sentence the counts are taken one sentence at a time. Sentence 0 gives 3
  // and sentence 1 gives 1, so a minimum of 3 holds but 4 fails, although the document has four
  // occurrences in all.
  mcat_node *n = node(MCAT_OP_MINOC, 3, {term(a), term(b)});
  n->in_sent = 1;
  EXPECT_EQ(eval(n), 1);
  EXPECT_EQ(n->occurrence_a, 3u);
  n = node(MCAT_OP_MINOC, 4, {term(a), term(b)});
  n->in_sent = 1;
  EXPECT_EQ(eval(n), 0);
  EXPECT_EQ(n->occurrence_a, 0u);
  EXPECT_EQ(n->occurrence_b, 1u);   // the total of the last attempt, a at word 6
  n = node(MCAT_OP_MAXOC, 4, {term(a), term(b)});
  n->in_sent = 1;
  EXPECT_EQ(eval(n), 1);
  EXPECT_EQ(n->occurrence_a, 1u);   // the last attempt: the sentence-1 occurrence alone
  // The a at word 0 and the b at word 4 share sentence 0 in the right order. In the next case the
  // order is right, but the sentences differ.
  n = node(MCAT_OP_ORD, 0, {term({word_at(0, 0), word_at(6, 1)}), term({word_at(4, 0)})});
  n->in_sent = 1;
  EXPECT_EQ(eval(n), 1);
  n = node(MCAT_OP_ORD, 0, {term({word_at(6, 1)}), term({word_at(8, 2)})});
  n->in_sent = 1;
  EXPECT_EQ(eval(n), 0);
  // The second and third operands meet in sentence 1, which makes the two required. Below, each
  // operand has a sentence to itself, so no sentence reaches two.
  n = node(MCAT_OP_MIN, 2, {term({word_at(0, 0)}), term({word_at(6, 1)}), term({word_at(7, 1)})});
  n->in_sent = 1;
  EXPECT_EQ(eval(n), 1);
  n = node(MCAT_OP_MIN, 2, {term({word_at(0, 0)}), term({word_at(6, 1)}), term({word_at(11, 2)})});
  n->in_sent = 1;
  EXPECT_EQ(eval(n), 0);
}

TEST_F(McatEval, OrderUnderAParagraphPositionPassesUpItsChain)
{
  // (PARPOS_1,(ORD,"a","b")): the b in the first field's second paragraph does not qualify;
  // the b that opens the named field's text does, and only it goes up with a.
  mcat_node *n = node(MCAT_OP_ORD, 0, {term({{1, 1, 0, 0, 0, 0}}), term({{5, 5, 1, 1, 0, 1}, {21, 21, 5, 0, 1, 0}})});
  // parpos_value counts from 0, so PARPOS_1 in the rule is stored as 0.
  n->parpos_flag = 1;
  n->parpos_value = 0;
  ASSERT_EQ(eval(n), 1);
  EXPECT_EQ(group_of(n, 0), (std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {1, 21}}));
  ASSERT_EQ(n->record_count, 2u);
  // The records form one flat array of MCAT_RECORD_INTS integers each, so this reads the second
  // record. It checks that the rejected b at word 5 is missing from the records as well as from
  // the group.
  EXPECT_EQ(n->records[MCAT_RECORD_INTS + MCAT_REC_FIRST_WORD], 21);
}

TEST_F(McatEval, OccurrenceCounts)
{
  EXPECT_EQ(decide(MCAT_OP_MINOC, 3, {term(at({0, 5})), term(at({2}))}), 1);
  EXPECT_EQ(last->occurrence_a, 3u);
  EXPECT_EQ(decide(MCAT_OP_MINOC, 3, {term(at({0})), term(at({2}))}), 0);
  // A failed MINOC sets occurrence_a to 0 and leaves the total it reached in occurrence_b. A
  // failed MAXOC does the reverse, as the end of this test shows.
  EXPECT_EQ(last->occurrence_a, 0u);
  EXPECT_EQ(last->occurrence_b, 2u);
  EXPECT_EQ(decide(MCAT_OP_MAXOC, 2, {term(at({0}))}), 1);
  EXPECT_EQ(decide(MCAT_OP_MAXOC, 2, {term(at({0, 3}))}), 1);
  // MAXOC needs at least one occurrence: a count of 0 is below the limit and still fails.
  EXPECT_EQ(decide(MCAT_OP_MAXOC, 2, {absent()}), 0);
  EXPECT_EQ(decide(MCAT_OP_MAXOC, 2, {term(at({0, 3, 6}))}), 0);
  EXPECT_EQ(last->occurrence_a, 3u);
  EXPECT_EQ(last->occurrence_b, 0u);
}

TEST_F(McatEval, NotInFamily)
{
  // "a" at 0 and 5; the phrase "a b" covers words 0-1 only.
  const test_operand phrase = term({{0, 1, 0, 0, 0, 0}});
  // The a at word 0 lies inside the phrase and is dropped, and the one at word 5 survives. The
  // operator holds while at least one record of the first operand is left, so an absent first
  // operand fails and an absent second one excludes nothing.
  ASSERT_EQ(decide(MCAT_OP_NOTIN, 0, {term(at({0, 5})), phrase}), 1);
  EXPECT_EQ(last->occurrence_a, 1u);
  EXPECT_EQ(last->records[MCAT_REC_FIRST_WORD], 5);
  EXPECT_EQ(decide(MCAT_OP_NOTIN, 0, {term(at({0})), phrase}), 0);
  EXPECT_EQ(decide(MCAT_OP_NOTIN, 0, {absent(), phrase}), 0);
  EXPECT_EQ(decide(MCAT_OP_NOTIN, 0, {term(at({0})), absent()}), 1);

  EXPECT_EQ(decide(MCAT_OP_NOTINDIST, 2, {term(at({0})), term(at({1}))}), 0);
  EXPECT_EQ(decide(MCAT_OP_NOTINDIST, 2, {term(at({0})), term(at({3}))}), 1);
  // With bound 0 a neighbouring word is already too far away to exclude the record, since 1 - 0
  // exceeds 0.
  EXPECT_EQ(decide(MCAT_OP_NOTINDIST, 0, {term(at({0})), term(at({1}))}), 1);
  EXPECT_EQ(decide(MCAT_OP_NOTINDIST, 2, {term({{0, 3, 0, 0, 0, 0}}), term(at({1}))}), 1);   // overlap

  EXPECT_EQ(decide(MCAT_OP_NOTINSENT, 0, {term({word_at(0, 0), word_at(5, 1)}), term({word_at(1, 0)})}), 1);
  EXPECT_EQ(last->occurrence_a, 1u);
  // The words are in different sentences but share paragraph 2, which is enough to exclude the
  // record.
  EXPECT_EQ(decide(MCAT_OP_NOTINPAR, 0, {term({word_at(0, 0, 2)}), term({word_at(9, 1, 2)})}), 0);
}

TEST_F(McatEval, NotInOnCharacterOffsets)
{
  // Words 0..3 of field 0 at characters [0,2] [4,6] [8,10] [12,14]; word 1 is "a" inside the
  // two-word phrase "xa b" that starts at character 3 of word 0's neighbour.
  const int32_t chars[] = {0, 2, 3, 6, 8, 10, 12, 14};
  // The table holds a start and an end for each of four words. The span of words 1 to 2 covers
  // characters 3 to 10, so word 1 at 3 to 6 lies inside and word 3 at 12 to 14 outside.
  fields[0] = {0, 19, chars, 4};
  store.word_span_flag = 0;
  EXPECT_EQ(decide(MCAT_OP_NOTIN, 0, {term(at({1})), term({{1, 2, 0, 0, 0, 0}})}), 0);
  EXPECT_EQ(decide(MCAT_OP_NOTIN, 0, {term(at({3})), term({{1, 2, 0, 0, 0, 0}})}), 1);
  // A span in another field text never contains the record, whatever its offsets.
  EXPECT_EQ(decide(MCAT_OP_NOTIN, 0, {term(at({1})), term({{1, 2, 0, 0, 1, 0}})}), 1);
}

TEST_F(McatEval, InheritedConstraintsReachTheAnd)
{
  // (SENT,(AND,"a","b"),"c"): the AND sees a and b only in different sentences.
  mcat_node *n = node(MCAT_OP_AND, 0, {term({word_at(0, 0)}), term({word_at(4, 1)})});
  n->in_sent = 1;
  EXPECT_EQ(eval(n), 0);
  n = node(MCAT_OP_AND, 0, {term({word_at(0, 0), word_at(5, 1)}), term({word_at(4, 1)})});
  n->in_sent = 1;
  EXPECT_EQ(eval(n), 1);
  // The b at word 4 is 4 away from one a and 5 from the other, both beyond the inherited bound of
  // 3.
  n = node(MCAT_OP_AND, 0, {term(at({0, 9})), term(at({4}))});
  n->dist_flag = 1;
  n->dist_bound = 3;
  EXPECT_EQ(eval(n), 0);
  // A window under an inherited sentence must lie in one sentence.
  n = node(MCAT_OP_DIST, 3, {term({word_at(3, 0)}), term({word_at(4, 1)})});
  n->in_sent = 1;
  EXPECT_EQ(eval(n), 0);
  n = node(MCAT_OP_DIST, 3, {term({word_at(4, 1)}), term({word_at(5, 1)})});
  n->in_sent = 1;
  EXPECT_EQ(eval(n), 1);
}

TEST_F(McatEval, NodeWeightsAndUnknownCodes)
{
  mcat_node *n = node(MCAT_OP_AND, 0, {term(at({0}), 0.5f), term(at({1}), 0.5f)});
  n->weight_kind = MCAT_WEIGHT_KIND_NONE;
  n->node_weight = 1.0f;
  ASSERT_EQ(eval(n, 4), 1);
  EXPECT_FLOAT_EQ(weight, 1.0f);   // kind none, no frequency flag
  n = node(MCAT_OP_AND, 0, {term(at({0}), 0.5f), term(at({1}), 0.5f)});
  n->weight_kind = MCAT_WEIGHT_KIND_NW;
  n->node_weight = 2.0f;
  ASSERT_EQ(eval(n, 4), 1);
  // Kind NW multiplies the node weight by the combined child weight, where two children of 0.5
  // give 0.75 and not their plain sum.
  EXPECT_FLOAT_EQ(weight, 2.0f * 0.75f);
  n = node(MCAT_OP_OR, 0, {term(at({0, 1, 2}), 3.0f)});
  n->weight_kind = MCAT_WEIGHT_KIND_F;   // the walker sets both on every node in this mode
  n->node_weight = 1.0f;
  ASSERT_EQ(eval(n, 4), 1);
  // Only the count of three occurrences matters for this kind; the operand weight of 3.0 does not
  // enter.
  EXPECT_FLOAT_EQ(weight, freq_normalize(3));
  EXPECT_EQ(decide(MCAT_OP_MIN, 1, {term(at({0}), 2.0f), term(at({1}), 1.0f)}, 1), 1);
  EXPECT_FLOAT_EQ(weight, 3.0f / 3.0f + 1.0f);
  EXPECT_EQ(decide(0, 0, {term(at({0}))}, 2), 0);
  EXPECT_EQ(decide(21, 0, {term(at({0}))}, 2), 0);
  // The previous evaluation left a weight of 2, so this also shows that an unknown code overwrites
  // the weight with 0.
  EXPECT_FLOAT_EQ(weight, 0.0f);
  EXPECT_EQ(last->occurrence_a, 0u);
  for (int32_t mode : {0, 3})
    EXPECT_EQ((decide(MCAT_OP_AND, 0, {term(at({0}))}, mode), weight), 0.0f);
}

TEST(McatWeights, FrequencyTableAndNormalisedSum)
{
  // The cases sit on both sides of each change of slope: 20 gives 0.9685, 21 gives 0.96955, 49
  // gives 0.9992, and from 50 on the value stays at 1. Sums are formed in double and then cast to
  // float, because the comparison below is exact.
  struct { int32_t n; float value; } cases[] = {
      {0, 0.0f}, {1, 0.77389f}, {8, 0.8909f}, {15, 0.949f},
      {16, static_cast<float>(1 * 0.0039 + 0.949)}, {20, static_cast<float>(5 * 0.0039 + 0.949)},
      {21, static_cast<float>(1 * 0.00155 + 0.968)}, {49, static_cast<float>(19 * 0.0008 + 0.984)},
      {50, 1.0f}, {1000, 1.0f}, {-3, 0.0f}};
  for (const auto &c : cases)
    EXPECT_EQ(freq_normalize(c.n), c.value) << c.n;
  mcat_node *n = init_mcat_node();
  EXPECT_EQ(normalized_sum_child_weights(n), 0.0f);
  n->operand_count = 3;
  for (uint32_t i = 0; i < 3; i++)
    set_child_value_mcat_node(n, i, 1, 1, 0.5f);
  // Three children of 0.5 give 0.875, which equals 1 - 0.5 * 0.5 * 0.5, so the result stays below
  // 1 where the plain sum would be 1.5.
  EXPECT_FLOAT_EQ(normalized_sum_child_weights(n), 0.875f);
  rm_mcat_node(n, 0);
}

TEST(McatNodeSet, NodesAreReusedAndClearedForTheNextRule)
{
  mcat_node_set *set = init_mcat_node_set();
  mcat_node *a = get_new_node_mcat_node_set(set);
  mcat_node *b = get_new_node_mcat_node_set(set);
  b->frequency_flag = 1;
  b->in_sent = 1;
  clear_mcat_node_set(set);
  // A cleared set hands its nodes out again in their old order, and nodes_created stays at 2.
  EXPECT_EQ(get_new_node_mcat_node_set(set), a);
  mcat_node *again = get_new_node_mcat_node_set(set);
  EXPECT_EQ(again, b);
  clear_mcat_node(again);
  EXPECT_EQ(again->frequency_flag, 0);
  EXPECT_EQ(again->in_sent, 0);
  EXPECT_EQ(again->node_weight, 1.0f);
  EXPECT_EQ(again->weight_kind, 0);
  EXPECT_EQ(set->nodes_created, 2u);
  EXPECT_EQ(get_at_mcat_node_set(set, 5), nullptr);
  rm_mcat_node_set(set, 7);   // wrong owner: nothing happens
  EXPECT_EQ(set->nodes_created, 2u);
  rm_mcat_node_set(set, 0);
}

TEST(McatNode, SortingMovesWholeRecords)
{
  mcat_node *n = init_mcat_node();
  std::vector<int32_t> recs(3 * MCAT_RECORD_INTS);
  fill_record(&recs[0], 0, {9, 9, 3, 2, 1, 2});
  // The literal offsets 10 and 20 address the second and third record, so they fit only while
  // MCAT_RECORD_INTS is 10.
  fill_record(&recs[10], 1, {2, 4, 1, 1, 0, 1});
  fill_record(&recs[20], 2, {2, 3, 0, 0, 0, 0});
  add_match_mcat_node(n, 0, 3, recs.data());
  sort_matches_mcat_node(n);
  const int32_t *r = n->records.data();
  // Records sort by first word, then last word: (2,3), (2,4), (9,9). The other fields are checked
  // to show that they moved along with the sort keys.
  EXPECT_EQ(r[MCAT_REC_TERM], 2);
  EXPECT_EQ(r[MCAT_REC_LAST_WORD], 3);
  EXPECT_EQ(r[10 + MCAT_REC_TERM], 1);
  EXPECT_EQ(r[10 + MCAT_REC_SENTENCE], 1);
  EXPECT_EQ(r[20 + MCAT_REC_TERM], 0);
  EXPECT_EQ(r[20 + MCAT_REC_PARAGRAPH_NUMBER], 2);
  rm_mcat_node(n, 0);
}

}  // namespace

namespace {

// Capacities of every table of the set's nodes and of the scratch: a table that never grows
// has not allocated.
std::vector<size_t> capacities(const mcat_node_set *set, const mcat_eval_scratch &s)
{
  // Appending the figures in a fixed order lets two snapshots be compared directly. An extra node
  // would lengthen the list and so also count as a difference.
  std::vector<size_t> out{set->nodes.capacity(), s.values.capacity(), s.maxima.capacity(), s.chain.capacity()};
  for (const mcat_node *n : set->nodes)
    for (size_t c : {n->operand_holds.capacity(), n->operand_count_a.capacity(), n->operand_count_b.capacity(),
                     n->operand_is_term.capacity(), n->operand_weight.capacity(),
                     n->operand_record_count.capacity(), n->operand_record_start.capacity(), n->cursors.capacity(),
                     n->records.capacity(), n->kept.capacity(), n->group_sizes.capacity(),
                     n->group_records.capacity()})
      out.push_back(c);
  return out;
}

TEST(McatNodeSet, AWarmSetEvaluatesWithoutGrowing)
{
  mcat_node_set *set = init_mcat_node_set();
  mcat_eval_scratch scratch;
  std::vector<test_occurrence> many;
  for (uint32_t w = 0; w < 300; w++)
    many.push_back(word_at(w, w / 5, w / 20));
  auto document = [&] {
    // Runs every operator code on three nodes, the middle one under an inherited sentence, so that
    // the first pass brings all tables to the size the second will need. The decisions are
    // ignored; only the capacities matter.
    for (uint32_t code = MCAT_OP_FIRST; code <= MCAT_OP_LAST; code++) {
      clear_mcat_node_set(set);
      for (int depth = 0; depth < 3; depth++) {
        mcat_node *n = get_new_node_mcat_node_set(set);
        clear_mcat_node(n);
        fill_node(n, code, 4, {term(many), term(many), term(many)});
        n->in_sent = depth == 1;
        float w = 0;
        evaluate_mcat_mode(n, &w, MCAT_WEIGHT_MODE_NODES, 1, nullptr, &scratch);
        sort_matches_mcat_node(n);
      }
    }
  };
  document();
  const auto warm = capacities(set, scratch);
  document();
  EXPECT_EQ(capacities(set, scratch), warm);
  // The set is cleared before each code, so three nodes serve all codes in both passes.
  EXPECT_EQ(set->nodes_created, 3u);
  rm_mcat_node_set(set, 0);
}

}  // namespace
