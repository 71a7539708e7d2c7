// Tests of the doubly linked lists lll and llp: both ends, insertion beside a node, links
// seen from both directions against a model, and node recycling.
#include "qvstd/linked_list.h"

#include <list>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "qvstd/qv_defs.h"

namespace {

// The values from first to last, checking every backward link on the way.
std::vector<int32_t> values_of(const lll *list)
{
    std::vector<int32_t> values;
    // Starting from null demands that the first node has no backward link.
    const lll_node *previous = nullptr;
    for (const lll_node *node = list->first; node != nullptr; node = node->next) {
        EXPECT_EQ(node->previous, previous);
        // The insert and delete calls take only a node, so each node has to name its list
        // correctly, reused nodes included.
        EXPECT_EQ(node->list, list);
        values.push_back(node->value);
        previous = node;
    }
    // After the loop this is the final node, or null for an empty list, so an emptied list must
    // have reset last as well as first.
    EXPECT_EQ(list->last, previous);
    EXPECT_EQ(list->nb_nodes, static_cast<int32_t>(values.size()));
    return values;
}

TEST(LinkedList, EndsGiveBackTheirValues)
{
    lll *list = init_lll();
    // An empty list answers QV_NONE. A stored value equal to it could not be told from an empty
    // list by the return value alone.
    EXPECT_EQ(pop_lll(list), static_cast<int32_t>(QV_NONE));
    EXPECT_EQ(shift_lll(list), static_cast<int32_t>(QV_NONE));
    push_lll(list, 1);
    push_lll(list, 2);
    unshift_lll(list, 0);
    EXPECT_EQ(values_of(list), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(shift_lll(list), 0);
    EXPECT_EQ(pop_lll(list), 2);
    EXPECT_EQ(values_of(list), (std::vector<int32_t>{1}));
    free_lll(list);

    llp *pointers = init_llp();
    int a = 0;
    int b = 0;
    EXPECT_EQ(pop_llp(pointers), nullptr);
    EXPECT_EQ(shift_llp(pointers), nullptr);
    push_llp(pointers, &a);
    unshift_llp(pointers, &b);
    EXPECT_EQ(number_of_nodes_llp(pointers), 2);
    // The addresses matter, not the values, which are both 0. After the push of a and the unshift
    // of b the order is b, a, so the last is a.
    EXPECT_EQ(pop_llp(pointers), &a);
    EXPECT_EQ(shift_llp(pointers), &b);
    EXPECT_EQ(number_of_nodes_llp(pointers), 0);
    free_llp(pointers);
}

TEST(LinkedList, InsertionBesideANodeKeepsBothDirections)
{
    lll *list = init_lll();
    // The list grows as 5, then 4 5, then 4 5 7, then 4 5 6 7, so the third insertion lands
    // between two nodes and has to fix the links of both. The two after it go through first and
    // last.
    lll_node *middle = push_lll(list, 5);
    insert_before_lll_node(middle, 4);       // becomes first
    insert_after_lll_node(middle, 7);        // becomes last
    lll_node *six = insert_after_lll_node(middle, 6);
    insert_before_lll_node(list->first, 3);
    insert_after_lll_node(list->last, 8);
    EXPECT_EQ(values_of(list), (std::vector<int32_t>{3, 4, 5, 6, 7, 8}));
    // One deletion from the middle and one at each end, since each changes different links: the
    // ends must also move first and last.
    delete_lll_node(six);
    delete_lll_node(list->first);
    delete_lll_node(list->last);
    EXPECT_EQ(values_of(list), (std::vector<int32_t>{4, 5, 7}));
    free_lll(list);

    llp *pointers = init_llp();
    int values[3] = {};
    llp_node *node = push_llp(pointers, &values[1]);
    insert_before_llp_node(node, &values[0]);
    insert_after_llp_node(node, &values[2]);
    EXPECT_EQ(pointers->first->value, &values[0]);
    EXPECT_EQ(pointers->first->next, node);
    EXPECT_EQ(pointers->last->value, &values[2]);
    EXPECT_EQ(pointers->last->previous, node);
    delete_llp_node(node);
    // With the middle gone, the two outer nodes must be joined directly.
    EXPECT_EQ(pointers->first->next, pointers->last);
    free_llp(pointers);
}

TEST(LinkedList, DeletedNodesAreReusedByTheSameList)
{
    lll *list = init_lll();
    lll_node *first = push_lll(list, 1);
    lll_node *second = push_lll(list, 2);
    // The two node pointers are used below only to compare addresses. Deleted nodes are stacked:
    // first goes in, then second, so push gets second back and unshift gets first.
    delete_lll_node(first);
    delete_lll_node(second);
    EXPECT_EQ(list->nb_recycled, 2);
    EXPECT_EQ(push_lll(list, 3), second);   // the last kept is the first reused
    EXPECT_EQ(unshift_lll(list, 4), first);
    EXPECT_EQ(list->nb_recycled, 0);
    EXPECT_EQ(values_of(list), (std::vector<int32_t>{4, 3}));
    pop_lll(list);   // left on the recycling table: freed with the list
    free_lll(list);
}

TEST(LinkedList, RandomEditsMatchAModel)
{
    // The fixed seed makes a failing run repeatable.
    std::mt19937 random(3);
    lll *list = init_lll();
    std::list<int32_t> model;
    for (int step = 0; step < 4000; ++step) {
        int32_t value = static_cast<int32_t>(random() % 1000);
        // Values 4 and 5 both fall to the default, so a third of the steps edit at a random node.
        // Those insert twice as often as they delete, while the end operations balance out, so the
        // list tends to grow by about one node every nine steps.
        switch (random() % 6) {
        case 0:
            push_lll(list, value);
            model.push_back(value);
            break;
        case 1:
            unshift_lll(list, value);
            model.push_front(value);
            break;
        case 2:
            // The model is asked for its last value only when it has one, because back() on an
            // empty std::list is undefined.
            EXPECT_EQ(pop_lll(list), model.empty() ? static_cast<int32_t>(QV_NONE) : model.back());
            if (!model.empty())
                model.pop_back();
            break;
        case 3:
            EXPECT_EQ(shift_lll(list), model.empty() ? static_cast<int32_t>(QV_NONE) : model.front());
            if (!model.empty())
                model.pop_front();
            break;
        default: {
            // Beside or instead of the node at a random position.
            if (model.empty())
                break;
            // The emptiness test above must come first: a remainder by 0 is undefined.
            size_t position = random() % model.size();
            lll_node *node = list->first;
            auto it = model.begin();
            // The body is empty on purpose; the loop header moves the node and the model's
            // iterator forward together.
            for (size_t i = 0; i < position; ++i, node = node->next, ++it) {
            }
            int action = static_cast<int>(random() % 3);
            if (action == 0) {
                insert_before_lll_node(node, value);
                model.insert(it, value);
            } else if (action == 1) {
                insert_after_lll_node(node, value);
                // std::list inserts before an iterator, so inserting after a node means inserting
                // before its successor, which may be end().
                model.insert(std::next(it), value);
            } else {
                delete_lll_node(node);
                model.erase(it);
            }
        }
        }
        // The full walk is done at steps 0, 500 and so on up to 3500 only, as it visits the whole
        // list; the check after the loop covers the remaining edits.
        if (step % 500 == 0) {
            EXPECT_EQ(values_of(list), std::vector<int32_t>(model.begin(), model.end()));
        }
    }
    EXPECT_EQ(values_of(list), std::vector<int32_t>(model.begin(), model.end()));
    free_lll(list);
}

}  // namespace
