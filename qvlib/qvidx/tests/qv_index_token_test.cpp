// Index tokens, token lists and word positions: new records, the copies from a collection's
// index token and a tokenizer token, the token-to-token copy (document markers, tables,
// payloads), the print line, a chunk stored and read back, clearing and reuse without stale
// payloads or tables, the write that stores nothing, and refused allocations.
#include "qvidx/qv_index/qv_index_token.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qvidx/collection_context/index_token.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/token.h"

namespace {

std::string text_of(const qv_index_token *t)
{
    return t->text != nullptr ? std::string(get_buff_d_string(t->text), last_c_d_string(t->text)) : "<none>";
}

std::string printed(const qv_index_token *t)
{
    char *buffer = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&buffer, &size);
    EXPECT_NE(out, nullptr);
    EXPECT_EQ(print_qv_index_token(out, t), 1);
    fclose(out);
    std::string s(buffer, size);
    free(buffer);
    return s;
}

// A word with every numbered field distinct, so a field copied into the wrong place shows.
void fill_word(qv_index_token *t, uint32_t base)
{
    t->kind = QV_INDEX_TOKEN_WORD;
    t->id = base + 1;
    t->id2 = base + 2;
    t->field_number = static_cast<int32_t>(base + 3);
    t->start = base + 4;
    t->length = base + 5;
    t->word_start = base + 6;
    t->word_end = base + 7;
    t->word_length = base + 8;
}

void expect_same_word(const qv_index_token *got, const qv_index_token *want)
{
    EXPECT_EQ(got->kind, want->kind);
    EXPECT_EQ(got->id, want->id);
    EXPECT_EQ(got->id2, want->id2);
    EXPECT_EQ(got->start, want->start);
    EXPECT_EQ(got->length, want->length);
    EXPECT_EQ(got->word_start, want->word_start);
    EXPECT_EQ(got->word_end, want->word_end);
    EXPECT_EQ(got->word_length, want->word_length);
}

void give_payload(qv_index_token *t, const std::string &bytes)
{
    qv_free(t->payload);
    t->payload = static_cast<unsigned char *>(qv_alloc(bytes.size() + 1));
    memcpy(t->payload, bytes.data(), bytes.size());
    t->payload_length = static_cast<uint32_t>(bytes.size());
    t->has_payload = 1;
}

void give_table(qv_index_token *t, const std::vector<int32_t> &values, uint32_t extra)
{
    t->keep_table = 1;
    if (t->table == nullptr)
        t->table = init_dl_tab(static_cast<uint32_t>(values.size()));
    ASSERT_EQ(lcpy_from_to_dl_tab(t->table, 0, static_cast<uint32_t>(values.size()), values.data()), 1);
    t->table_count = static_cast<uint32_t>(values.size());
    t->extra = extra;
}

std::vector<int32_t> table_of(const qv_index_token *t)
{
    if (t->table == nullptr)
        return {};
    return {t->table->values, t->table->values + t->table_count};
}

TEST(QvIndexToken, NewTokensAndTheirFailures)
{
    qv_index_token *t = init_qv_index_token();
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->text, nullptr);
    EXPECT_GE(t->text->capacity, 100u);
    EXPECT_EQ(text_of(t), "");
    EXPECT_EQ(t->keep_table, 0u);
    EXPECT_EQ(t->table, nullptr);
    EXPECT_EQ(t->has_payload, 0u);
    EXPECT_EQ(t->payload, nullptr);
    rm_qv_index_token(t);

    qv_index_token *bare = init_nostring_qv_index_token();
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->text, nullptr);
    EXPECT_EQ(printed(bare), "[,0,0]\n");
    rm_qv_index_token(bare);
    rm_qv_index_token(nullptr);

    qv_test::run_fault_loop([] { return init_qv_index_token(); }, rm_qv_index_token);
    qv_test::run_fault_loop([] { return init_nostring_qv_index_token(); }, rm_qv_index_token);
    qv_test::run_fault_loop([] { return init_token_list(8); }, free_token_list);
    qv_test::run_fault_loop([] { return init_qv_index_word_pos(5); }, free_qv_index_word_pos);
}

TEST(QvIndexToken, CopyFromATokenizerTokenGivesTheWordLength)
{
    struct Case {
        const char *text;
        int32_t start, word_start, word_end;
        uint8_t variable;
        uint32_t want;
    };
    const Case cases[] = {
        {"york", 12, 4, 6, 0, 3},
        {"york", 12, 4, 6, 1, 0},   // variable length: 0 whatever the bounds
        {"a", 0, 0, 0, 0, 1},
        {"", 3, 2, 2, 0, 1},
    };
    const std::string long_text(250, 'q');   // past the text's first capacity
    token *from = init_token();
    qv_index_token *t = init_qv_index_token();
    qv_index_token *bare = init_nostring_qv_index_token();
    ASSERT_TRUE(from && t && bare);
    t->field_number = 9;
    t->id = 77;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        strcpy_d_string(from->text, c.text);
        from->start = c.start;
        from->word_start = c.word_start;
        from->word_end = c.word_end;
        from->length_is_variable = c.variable;
        EXPECT_EQ(cp_token_to_qv_index_token(t, from), c.want);
        EXPECT_EQ(t->word_length, c.want);
        EXPECT_EQ(text_of(t), c.text);
        EXPECT_EQ(t->length, strlen(c.text));
        EXPECT_EQ(t->start, static_cast<uint32_t>(c.start));
        EXPECT_EQ(t->word_start, static_cast<uint32_t>(c.word_start));
        EXPECT_EQ(t->word_end, static_cast<uint32_t>(c.word_end));
        EXPECT_EQ(t->field_number, 9);
        EXPECT_EQ(t->id, 77u);
        // The no-text form takes every number and stays without text.
        EXPECT_EQ(cp_token_to_qv_index_token(bare, from), c.want);
        EXPECT_EQ(bare->text, nullptr);
        EXPECT_EQ(bare->length, strlen(c.text));
    }
    strcpy_d_string(from->text, long_text.c_str());
    from->length_is_variable = 0;
    cp_token_to_qv_index_token(t, from);
    EXPECT_EQ(text_of(t), long_text);
    EXPECT_EQ(t->length, 250u);
    rm_token(from, 0);
    rm_qv_index_token(t);
    rm_qv_index_token(bare);
}

TEST(QvIndexToken, CopyFromAnIndexTokenTakesTablesAndAFreshPayload)
{
    index_token *from = init_index_token();
    qv_index_token *t = init_qv_index_token();
    ASSERT_TRUE(from && t);
    strcpy_d_string(from->text, "harbour");
    from->start = 30;
    from->length = 7;
    from->word_start = 5;
    from->word_end = 5;
    from->word_length = 1;
    from->field = 4;
    const int32_t values[] = {11, 22, 33, 44};
    ASSERT_EQ(lcpy_from_to_dl_tab(from->table2, 0, 4, values), 1);
    from->table_count = 3;
    from->extra = 6;
    unsigned char bytes[] = {'p', 0, 'q'};
    from->payload = bytes;
    from->payload_length = 3;
    t->id = 99;
    t->field_number = -2;

    // Without keep_table the table part is left alone.
    ASSERT_EQ(cp_index_token_qv_index_token(t, from), 1);
    EXPECT_EQ(t->kind, QV_INDEX_TOKEN_WORD);
    EXPECT_EQ(text_of(t), "harbour");
    EXPECT_EQ(t->start, 30u);
    EXPECT_EQ(t->length, 7u);
    EXPECT_EQ(t->word_start, 5u);
    EXPECT_EQ(t->word_end, 5u);
    EXPECT_EQ(t->word_length, 1u);
    EXPECT_EQ(t->id, 99u);   // the builder sets the term number afterwards
    EXPECT_EQ(t->field_number, -2);
    EXPECT_EQ(t->table, nullptr);
    EXPECT_EQ(t->table_count, 0u);
    ASSERT_EQ(t->has_payload, 1u);
    ASSERT_EQ(t->payload_length, 3u);
    EXPECT_NE(t->payload, bytes);   // a copy the token owns
    EXPECT_EQ(std::string(reinterpret_cast<char *>(t->payload), 3), std::string("p\0q", 3));

    // With keep_table the first table_count values and extra come too; a new payload
    // replaces the old one (ASan shows a leak of the old copy).
    t->keep_table = 1;
    unsigned char other[] = {'z'};
    from->payload = other;
    from->payload_length = 1;
    ASSERT_EQ(cp_index_token_qv_index_token(t, from), 1);
    EXPECT_EQ(table_of(t), (std::vector<int32_t>{11, 22, 33}));
    EXPECT_EQ(t->extra, 6u);
    ASSERT_EQ(t->payload_length, 1u);
    EXPECT_EQ(t->payload[0], 'z');

    // A count beyond the index token's table takes only what the table holds.
    from->table_count = from->table2->size + 50;
    ASSERT_EQ(cp_index_token_qv_index_token(t, from), 1);
    EXPECT_EQ(t->table_count, from->table2->size);

    // A word without payload does not inherit the previous word's.
    from->payload = nullptr;
    from->payload_length = 0;
    ASSERT_EQ(cp_index_token_qv_index_token(t, from), 1);
    EXPECT_EQ(t->has_payload, 0u);
    EXPECT_EQ(t->payload, nullptr);
    EXPECT_EQ(t->payload_length, 0u);

    // Refused allocations: the copy reports 0 and the token stays whole (freed cleanly).
    from->payload = bytes;
    from->payload_length = 3;
    from->table_count = 4;
    qv_test::run_refusing_each_allocation(
        [&] {
            qv_index_token *fresh = init_nostring_qv_index_token();
            if (fresh == nullptr)
                return -1;
            fresh->keep_table = 1;
            const int ok = cp_index_token_qv_index_token(fresh, from);
            rm_qv_index_token(fresh);
            return ok;
        },
        [](int ok) { EXPECT_EQ(ok, 1); }, [](int ok) { EXPECT_NE(ok, 1); }, 20);
    rm_index_token(from);
    rm_qv_index_token(t);
}

TEST(QvIndexToken, TokenCopyOfAMarkerAndOfAWord)
{
    qv_index_token *from = init_qv_index_token();
    qv_index_token *to = init_qv_index_token();
    ASSERT_TRUE(from && to);
    fill_word(to, 100);
    strcpy_d_string(to->text, "before");

    // A document marker copies its kind and document id only.
    fill_word(from, 0);
    from->kind = QV_INDEX_TOKEN_DOC;
    strcpy_d_string(from->text, "ignored");
    give_payload(from, "pp");
    ASSERT_EQ(cp_qv_index_token(to, from), 1);
    EXPECT_EQ(to->kind, QV_INDEX_TOKEN_DOC);
    EXPECT_EQ(to->id, 1u);
    EXPECT_EQ(to->id2, 102u);
    EXPECT_EQ(to->start, 104u);
    EXPECT_EQ(to->word_length, 108u);
    EXPECT_EQ(text_of(to), "before");
    EXPECT_EQ(to->has_payload, 0u);

    // A word copies text, bounds and both numbers, never field_number; the table part only
    // when to keeps tables.
    from->kind = QV_INDEX_TOKEN_WORD;
    give_table(from, {5, 6, 7}, 40);
    ASSERT_EQ(cp_qv_index_token(to, from), 1);
    expect_same_word(to, from);
    EXPECT_EQ(text_of(to), "ignored");
    EXPECT_EQ(to->field_number, 103);
    EXPECT_EQ(to->table, nullptr);
    ASSERT_EQ(to->has_payload, 1u);
    EXPECT_NE(to->payload, from->payload);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(to->payload), to->payload_length), "pp");

    to->keep_table = 1;
    ASSERT_EQ(cp_qv_index_token(to, from), 1);
    EXPECT_EQ(table_of(to), (std::vector<int32_t>{5, 6, 7}));
    EXPECT_EQ(to->extra, 40u);
    ASSERT_EQ(cp_qv_index_token(to, to), 1);   // onto itself: unchanged
    EXPECT_EQ(table_of(to), (std::vector<int32_t>{5, 6, 7}));
    EXPECT_EQ(std::string(reinterpret_cast<char *>(to->payload), to->payload_length), "pp");
    EXPECT_EQ(text_of(to), "ignored");

    // A source without table or payload leaves none behind in a reused token.
    qv_index_token *plain = init_nostring_qv_index_token();
    ASSERT_NE(plain, nullptr);
    fill_word(plain, 200);
    ASSERT_EQ(cp_qv_index_token(to, plain), 1);
    expect_same_word(to, plain);
    EXPECT_EQ(text_of(to), "ignored");   // plain has no text: to's stays
    EXPECT_EQ(to->table_count, 0u);
    EXPECT_EQ(to->extra, 0u);
    EXPECT_EQ(to->has_payload, 0u);
    EXPECT_EQ(to->payload, nullptr);
    rm_qv_index_token(plain);
    rm_qv_index_token(from);
    rm_qv_index_token(to);
}

TEST(QvIndexToken, PrintWritesTextFieldAndWordStart)
{
    qv_index_token *t = init_qv_index_token();
    ASSERT_NE(t, nullptr);
    strcpy_d_string(t->text, "quay");
    t->field_number = 3;
    t->word_start = 17;
    EXPECT_EQ(printed(t), "[quay,3,17]\n");
    t->field_number = -1;
    t->word_start = 0;
    EXPECT_EQ(printed(t), "[quay,-1,0]\n");
    qv_test::FailingStream failing({.fail_call = 1, .later_calls_fail = true});
    EXPECT_EQ(print_qv_index_token(failing.file(), t), 0);
    rm_qv_index_token(t);
}

TEST(TokenList, AChunkStoredAndReadBackInOrder)
{
    token_list *list = init_token_list(2);   // fewer slots than the chunk: the list grows
    qv_index_token *in = init_qv_index_token();
    qv_index_token *out = init_nostring_qv_index_token();
    ASSERT_TRUE(list && in && out);
    EXPECT_EQ(list->stored, 0u);
    EXPECT_EQ(list->high, 0u);

    // Document 7 with words 3 and 4, document 8 with word 5, as a builder interleaves them.
    struct Item {
        int32_t kind;
        uint32_t id;
    };
    const Item chunk[] = {{1, 7}, {2, 3}, {2, 4}, {1, 8}, {2, 5}};
    std::vector<qv_index_token> want;
    for (uint32_t i = 0; i < 5; i++) {
        fill_word(in, 10 * i);
        in->kind = chunk[i].kind;
        in->id = chunk[i].id;
        strcpy_d_string(in->text, "text");
        ASSERT_EQ(store_token_token_list(list, i, in), 1);
        want.push_back(*in);
    }
    EXPECT_EQ(list->stored, 5u);
    EXPECT_EQ(list->high, 4u);

    uint32_t cursor = 0;
    for (uint32_t i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        out->id2 = 12345;
        ASSERT_EQ(next_token_token_list(list, out, &cursor), out);
        EXPECT_EQ(cursor, i + 1);
        EXPECT_EQ(out->kind, chunk[i].kind);
        EXPECT_EQ(out->id, chunk[i].id);
        if (chunk[i].kind == QV_INDEX_TOKEN_WORD)
            expect_same_word(out, &want[i]);
        else
            EXPECT_EQ(out->id2, 12345u);   // a marker brings its document id only
        EXPECT_EQ(out->text, nullptr);     // stored copies keep every field but the text
    }
    EXPECT_EQ(next_token_token_list(list, out, &cursor), nullptr);
    EXPECT_EQ(cursor, 5u);

    // A reader token with text keeps its own: the stored copy has none to give.
    qv_index_token *reader = init_qv_index_token();
    ASSERT_NE(reader, nullptr);
    strcpy_d_string(reader->text, "mine");
    cursor = 1;
    ASSERT_EQ(next_token_token_list(list, reader, &cursor), reader);
    EXPECT_EQ(text_of(reader), "mine");
    EXPECT_EQ(reader->id, 3u);
    rm_qv_index_token(reader);

    // Writing a list stores nothing, even where the stream would fail.
    char *buffer = nullptr;
    size_t size = 0;
    FILE *file = open_memstream(&buffer, &size);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(write_token_list(file, list), 1);
    fclose(file);
    EXPECT_EQ(size, 0u);
    free(buffer);
    qv_test::FailingStream failing({.fail_call = 1, .later_calls_fail = true});
    EXPECT_EQ(write_token_list(failing.file(), list), 1);
    EXPECT_EQ(failing.bytes(), "");

    rm_qv_index_token(in);
    rm_qv_index_token(out);
    free_token_list(list);
    free_token_list(nullptr);
}

TEST(TokenList, ClearedListsReadNothingAndReuseTheirRecords)
{
    token_list *list = init_token_list(4);
    qv_index_token *in = init_qv_index_token();
    qv_index_token *out = init_nostring_qv_index_token();
    ASSERT_TRUE(list && in && out);
    out->keep_table = 1;
    fill_word(in, 0);
    give_table(in, {9, 8}, 3);
    give_payload(in, "first");
    for (uint32_t i = 0; i < 3; i++)
        ASSERT_EQ(store_token_token_list(list, i, in), 1);
    void *slot0 = get_at_dp_tab(list->slots, 0);

    clear_token_list(list);
    EXPECT_EQ(list->stored, 0u);
    uint32_t cursor = 0;
    EXPECT_EQ(next_token_token_list(list, out, &cursor), nullptr);
    EXPECT_EQ(cursor, 0u);

    // The next chunk reuses slot 0's record; a word without table or payload gets none of
    // the first chunk's, and reading stops at the new count though slots 1 and 2 remain.
    qv_index_token *plain = init_nostring_qv_index_token();
    ASSERT_NE(plain, nullptr);
    fill_word(plain, 50);
    ASSERT_EQ(store_token_token_list(list, 0, plain), 1);
    EXPECT_EQ(get_at_dp_tab(list->slots, 0), slot0);
    EXPECT_EQ(list->high, 2u);
    ASSERT_EQ(next_token_token_list(list, out, &cursor), out);
    expect_same_word(out, plain);
    EXPECT_EQ(out->has_payload, 0u);
    EXPECT_EQ(out->table_count, 0u);
    EXPECT_EQ(next_token_token_list(list, out, &cursor), nullptr);

    // A stored table and payload travel through the list into a reader that keeps tables.
    clear_token_list(list);
    ASSERT_EQ(store_token_token_list(list, 0, in), 1);
    cursor = 0;
    ASSERT_EQ(next_token_token_list(list, out, &cursor), out);
    EXPECT_EQ(table_of(out), (std::vector<int32_t>{9, 8}));
    EXPECT_EQ(out->extra, 3u);
    ASSERT_EQ(out->has_payload, 1u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(out->payload), out->payload_length), "first");

    // A slot never stored ends the reading even below the count.
    token_list *holes = init_token_list(1);
    ASSERT_NE(holes, nullptr);
    ASSERT_EQ(store_token_token_list(holes, 0, plain), 1);
    ASSERT_EQ(store_token_token_list(holes, 2, plain), 1);
    EXPECT_EQ(holes->stored, 2u);
    EXPECT_EQ(holes->high, 2u);
    cursor = 1;
    EXPECT_EQ(next_token_token_list(holes, out, &cursor), nullptr);
    EXPECT_EQ(cursor, 1u);
    free_token_list(holes);

    rm_qv_index_token(plain);
    rm_qv_index_token(in);
    rm_qv_index_token(out);
    free_token_list(list);
}

TEST(TokenList, RefusedAllocationsWhileStoringCountNothing)
{
    qv_index_token *in = init_qv_index_token();
    ASSERT_NE(in, nullptr);
    fill_word(in, 0);
    give_table(in, {1, 2, 3}, 0);
    give_payload(in, "pay");
    qv_test::run_refusing_each_allocation(
        [&] {
            token_list *list = init_token_list(1);
            if (list == nullptr)
                return -1;
            // Slot 40 lies past the room: the slot table grows as well.
            const int ok = store_token_token_list(list, 40, in);
            const uint32_t stored = list->stored;
            free_token_list(list);
            return ok == 1 ? static_cast<int>(stored) : -1 - static_cast<int>(stored);
        },
        [](int answer) { EXPECT_EQ(answer, 1); }, [](int answer) { EXPECT_EQ(answer, -1); }, 30);
    rm_qv_index_token(in);
}

TEST(QvIndexWordPos, StartsEmptyWithRoomForNPlusOne)
{
    for (uint32_t n : {0u, 1u, 64u}) {
        SCOPED_TRACE(n);
        qv_index_word_pos *p = init_qv_index_word_pos(n);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->count, 0u);
        ASSERT_NE(p->positions, nullptr);
        EXPECT_GE(p->positions->size, n + 1);
        for (uint32_t i = 0; i <= n; i++)
            EXPECT_EQ(get_at_dl_tab(p->positions, i), 0);
        free_qv_index_word_pos(p);
    }
    EXPECT_EQ(init_qv_index_word_pos(UINT32_MAX), nullptr);
    free_qv_index_word_pos(nullptr);
}

}   // namespace
