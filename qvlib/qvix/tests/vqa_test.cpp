// Answer fusion over loopback spots: configuration, point rotation, merging of equal
// answers, weights and infos of the merged result, and the run's one deadline.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "qvcl/classifier.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvix/client/qa_client_request.h"
#include "qvix/client/qa_client_result.h"
#include "qvix/client/vqa/vqa.h"
#include "qvix/client/vqa/vqa_filter.h"
#include "qvix/client/vqa/vqa_result.h"
#include "qvix/tests/fake_query_server.h"
#include "qvix/tests/rux_builder_fixture.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

using fake_query_server::server;

// A raw reply of one answer with one document.
std::string one_answer(const std::string &text, unsigned relevance, const std::string &doc_info = "URL=http://a\n")
{
    // doc_info is pasted directly before END_DOC, so it must end with its own newline. The text
    // goes out byte for byte, which lets a test send Latin1.
    return "NB_ANSWERS 1 1\nANSWER 0\nANS=" + text + "\nREL=" + std::to_string(relevance) +
           "\nNB_DOCS 1 1\nDOC 0\nID=5\nDOC_REL=2\n" + doc_info + "END_DOC\nEND_ANSWER\n";
}

// Holds what a run needs: the vqa, its engine, a request and a merged result. The scratch
// directory is a member, so it outlives the destructor body that frees the others.
struct fusion_run {
    vqa *v = init_vqa();
    vqa_result *w = init_vqa_result();
    vqa_engine *e = init_vqa_engine();
    qa_client_request *q = init_qa_client_request();
    qv_test::ScratchDir dir;
    // The closing question mark matters to the filter test, whose pattern allows only letters and
    // spaces.
    fusion_run() { set_question_qa_client_request(q, "capital of France?"); }
    ~fusion_run()
    {
        free_qa_client_request(q);
        free_vqa_engine(e);
        free_vqa_result(w);
        free_vqa(v);
    }
    // Spots get their numbers in the order of these calls, and a spot's points follow the order of
    // ports. The vqa creates both, so a test frees neither.
    vqa_spot *spot(const char *name, uint32_t weight, std::vector<int> ports)
    {
        vqa_spot *s = get_new_spot_vqa(v);
        set_name_vqa_spot(s, name);
        set_weight_vqa_spot(s, weight);
        for (int port : ports) {
            vqa_point *p = get_new_point_vqa(v);
            set_prop_vqa_point(p, "127.0.0.1", port);
            add_point_vqa_spot(s, p);
        }
        return s;
    }
    // The fusion takes its tokenizer from a file, so this one is saved, released and loaded by
    // path. A failed ASSERT here leaves only this method, and the calling test would go on without
    // a tokenizer.
    void word_tokenizer()
    {
        ASSERT_EQ(register_qvltk_kinds(), 1);   // the tokenizer file is read back by its kind
        const std::string path = dir.at("words.tok");
        tokenizer_o *tk = builder_test::word_tokenizer();
        ASSERT_EQ(save_tokenizer_o(path.c_str(), tk), 1);
        rm_tokenizer_o(tk, 0);
        ASSERT_EQ(set_tokenizer_vqa_fusion(get_fusion_vqa(v), path.c_str()), 1);
    }
    // The pointer is fetched from w at each call, not kept, so it follows whatever the last run
    // left there.
    qa_client_result *result() const { return w->result; }
    // The text is copied out before the d_string that holds it is freed.
    std::string answer_info(uint32_t a) const
    {
        d_string *s = init_d_string(100);
        get_answer_info_qa_client_result(w->result, a, s);
        std::string out = get_buff_d_string(s);
        free_d_string(s);
        return out;
    }
    std::string doc_info(uint32_t a, uint32_t d) const
    {
        d_string *s = init_d_string(100);
        get_answer_doc_info_qa_client_result(w->result, a, d, s);
        std::string out = get_buff_d_string(s);
        free_d_string(s);
        return out;
    }
};

// The configuration mixes valid elements with misplaced, incomplete and repeated ones, to fix
// which of them are ignored and which value wins.
TEST(VqaConfig, ReadsSpotsPointsAndSources)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.write("fusion.xml",
                                       "<?xml version=\"1.0\"?>\n"
                                       "<vqa-config answer-quality-threshold=\"3x\" strip-params=\"True\">\n"
                                       " <vqa-point host=\"nowhere\" port=\"1\"/>\n"
                                       " <vqa-source id=\"orphan\" weight=\"9\"/>\n"
                                       " <vqa-spot id=\"news\" weight=\"12\" encoding=\"latin1\" type=\"article\""
                                       " source=\"web\" strip-params=\"true\">\n"
                                       "  <vqa-point host=\"a.example\" port=\"8001\"/>\n"
                                       "  <vqa-point host=\"b.example\"/>\n"
                                       "  <vqa-point host=\"c.example\" port=\"8003\"/>\n"
                                       "  <vqa-source id=\"web\" weight=\"4\" type=\"page\"/>\n"
                                       "  <vqa-source id=\"web\" type=\"second\"/>\n"
                                       "  <vqa-source weight=\"99\" type=\"lost\"/>\n"
                                       " </vqa-spot>\n"
                                       " <vqa-spot id=\"plain\"/>\n"
                                       "</vqa-config>\n");
    vqa *v = load_from_config_vqa(path.c_str());
    ASSERT_NE(v, nullptr);
    // The attribute is "3x": the leading digits are read and the rest is dropped.
    EXPECT_EQ(v->answer_quality_threshold, 3);
    EXPECT_EQ(v->strip_parameters, 0) << "only the exact value true sets the flag";
    EXPECT_EQ(get_timeout_vqa(v), 0) << "no timeout attribute: a run waits for no spot";
    ASSERT_EQ(v->spots.size(), 2u);
    // Four points are written and two stay, a.example and c.example.
    EXPECT_EQ(v->points.size(), 2u) << "a point before any spot and one without a port are ignored";
    vqa_spot *news = v->spots[0];
    EXPECT_STREQ(get_name_vqa_spot(news), "news");
    EXPECT_EQ(get_weight_vqa_spot(news), 12u);
    // The name latin1 becomes the number 3, the same value the Latin1 run test sets by hand.
    EXPECT_EQ(get_encoding_vqa_spot(news), 3);
    EXPECT_EQ(news->strip_parameters, 1);
    EXPECT_STREQ(get_default_source_vqa_spot(news), "web");
    ASSERT_EQ(news->points.size(), 2u);
    // c.example is third in the file but second here, because b.example has no port and takes no
    // place.
    EXPECT_EQ(news->points[1]->host, "c.example");
    EXPECT_EQ(news->points[1]->port, 8003);
    EXPECT_EQ(get_source_weight_vqa_spot(news, "web"), 4u);
    // The orphan source stands outside a spot, so its weight of 9 is lost and the lookup gives the
    // value used for a source without a weight.
    EXPECT_EQ(get_source_weight_vqa_spot(news, "orphan"), 100000000u);
    EXPECT_STREQ(get_source_type_vqa_spot(news, "web"), "page") << "the first type of a source stays";
    // A source with no type of its own takes the type of its spot.
    EXPECT_STREQ(get_source_type_vqa_spot(news, "other"), "article");
    EXPECT_EQ(news->source_weights.count(""), 0u) << "a source without id changes nothing";
    // This spot has no type either, so the lookup ends in null and a caller must be ready for it.
    EXPECT_EQ(get_source_type_vqa_spot(v->spots[1], "web"), nullptr);
    // Two different spots count as independent, a spot and itself do not.
    EXPECT_EQ(spots_are_independant_vqa(0, 1, v), 1);
    EXPECT_EQ(spots_are_independant_vqa(1, 1, v), 0);
    free_vqa(v);

    v = load_from_config_vqa(dir.write("timed.xml", "<vqa-config timeout=\"250000\"/>").c_str());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(get_timeout_vqa(v), 250000);
    EXPECT_TRUE(v->spots.empty());
    free_vqa(v);

    // A file cut inside a tag and a file that does not exist both give null, not a partly filled
    // vqa.
    EXPECT_EQ(load_from_config_vqa(dir.write("cut.xml", "<vqa-config><vqa-spot id=\"a\"").c_str()), nullptr);
    EXPECT_EQ(load_from_config_vqa(dir.at("absent.xml").c_str()), nullptr);
}

// Answers as its kind data says and counts what the vqa does with it and its engines.
struct counted_filter {
    int answer = 1;
    int engines_made = 0;
    int engines_freed = 0;   // only those freed on the filter that made them
    int freed = 0;
    // Set by counting_filter, so that free_engine can tell whether it was called on the filter
    // that made the engine.
    vqa_filter *filter = nullptr;
};

// The callbacks capture nothing and reach the counters through data. The counters must therefore
// outlive the filter, whose free callback still writes to them.
vqa_filter *counting_filter(counted_filter *c)
{
    vqa_filter *f = _init_vqa_filter(T_GENERIC_VQA_FILTER, 1);
    f->data = c;
    c->filter = f;
    f->free = [](vqa_filter *me) { static_cast<counted_filter *>(me->data)->freed++; };
    f->create_engine = [](const vqa_filter *me) -> void * {
        // The counters double as the engine, so a later call can check by address that it was
        // handed the right one.
        auto *own = static_cast<counted_filter *>(me->data);
        own->engines_made++;
        return own;
    };
    f->free_engine = [](const vqa_filter *me, void *engine) {
        auto *own = static_cast<counted_filter *>(me->data);
        if (engine == own && me == own->filter) own->engines_freed++;
    };
    // A foreign or null engine is answered with 0, so a mix-up shows as a rejection.
    f->should_accept = [](const vqa_filter *me, const char *, int32_t, void *engine) {
        return engine == me->data ? static_cast<counted_filter *>(me->data)->answer : 0;
    };
    return f;
}

// Filters are saved to files and named in the configuration. A filter that fails to load must cost
// only itself: its spot, or the whole vqa, still loads without one.
TEST(VqaConfig, FilterAttributesLoadTheGlobalAndSpotFilters)
{
    ASSERT_EQ(register_qvfs_kinds(), 1);   // regular-expression filter files hold automata
    qv_test::ScratchDir dir;
    vqa_filter *words = init_regex_vqa_filter("[a-z]+ [a-z]+");
    // The inverse filter takes over the one it wraps, so only the outer filter is freed below.
    vqa_filter *none = init_inverse_vqa_filter(init_generic_vqa_filter());
    ASSERT_NE(words, nullptr);
    const std::string words_path = dir.at("words.filter"), none_path = dir.at("none.filter");
    ASSERT_EQ(save_vqa_filter(words, words_path.c_str()), 1);
    ASSERT_EQ(save_vqa_filter(none, none_path.c_str()), 1);
    free_vqa_filter(words);
    free_vqa_filter(none);
    // The length is given because the bytes include zeros. Built from the pointer alone, the
    // string would end after the first byte.
    const std::string cut_path = dir.write("cut.filter", std::string("\x01\x00\x00", 3));
    const std::string config = "<vqa-config filter=\"" + none_path + "\">\n"
                               " <vqa-spot id=\"a\" filter=\"" + words_path + "\"/>\n"
                               " <vqa-spot id=\"b\" filter=\"" + cut_path + "\"/>\n"
                               " <vqa-spot id=\"c\" filter=\"" + dir.at("absent.filter") + "\"/>\n"
                               " <vqa-spot id=\"d\"/>\n"
                               "</vqa-config>\n";
    qv_test::ErrorRecorder errors;
    vqa *v = load_from_config_vqa(dir.write("filtered.xml", config).c_str());
    ASSERT_NE(v, nullptr);
    ASSERT_NE(get_filter_vqa(v), nullptr);
    EXPECT_EQ(get_filter_vqa(v)->type, T_INVERSE_VQA_FILTER);
    ASSERT_EQ(v->spots.size(), 4u);
    const vqa_spot *a = v->spots[0];
    ASSERT_NE(a->filter, nullptr);
    EXPECT_EQ(a->filter->type, T_REGEX_VQA_FILTER);
    EXPECT_NE(a->filter_engine, nullptr) << "the spot asks with an engine of its filter";
    // The pattern holds only small letters yet takes "New York", so case is ignored. It must cover
    // the whole text, as the question mark alone makes the next line fail.
    EXPECT_EQ(should_accept_vqa_filter(a->filter, "New York", -1, a->filter_engine), 1);
    EXPECT_EQ(should_accept_vqa_filter(a->filter, "New York?", -1, a->filter_engine), 0);
    // Spot b names the cut file, c a missing one, and d has no filter attribute at all.
    for (size_t i = 1; i < 4; i++) {
        EXPECT_EQ(v->spots[i]->filter, nullptr) << "a filter file that cannot be loaded leaves the spot unfiltered";
        EXPECT_EQ(v->spots[i]->filter_engine, nullptr);
    }
    free_vqa(v);

    v = load_from_config_vqa(dir.write("cut.xml", "<vqa-config filter=\"" + cut_path + "\"/>").c_str());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(get_filter_vqa(v), nullptr);
    free_vqa(v);
}

// Follows the counters through each change of filter. A spot owns its filter and one engine of it,
// while the vqa owns the global filter but makes no engine for it.
TEST(VqaSpot, FiltersAreOwnedAndEnginesFreedOnTheFilterThatMadeThem)
{
    counted_filter first, second, global_first, global_second;
    vqa *v = init_vqa();
    vqa_spot *s = get_new_spot_vqa(v);
    set_filter_vqa_spot(s, counting_filter(&first));
    EXPECT_EQ(first.engines_made, 1);
    // Replacing the filter must free the old engine while its filter still exists, since the
    // engine is released through that filter's callback.
    set_filter_vqa_spot(s, counting_filter(&second));
    EXPECT_EQ(first.engines_freed, 1);
    EXPECT_EQ(first.freed, 1) << "the previous filter goes with its engine";
    EXPECT_EQ(second.engines_made, 1);
    // Setting the filter already held must not free it first, or the spot would keep a dead
    // pointer. Only the engine is renewed: two made, one freed.
    set_filter_vqa_spot(s, second.filter);   // the filter held: kept, with a fresh engine
    EXPECT_EQ(second.freed, 0);
    EXPECT_EQ(second.engines_freed, 1);
    EXPECT_EQ(second.engines_made, 2);
    clear_vqa_spot(s);
    EXPECT_EQ(s->filter, second.filter) << "clearing a spot keeps its filter";

    set_filter_vqa(v, counting_filter(&global_first));
    EXPECT_EQ(global_first.engines_made, 0) << "the global filter's engines are the callers'";
    set_filter_vqa(v, counting_filter(&global_second));
    EXPECT_EQ(global_first.freed, 1);
    // The same rule holds for the global filter: handing back the one in place must not free it.
    set_filter_vqa(v, get_filter_vqa(v));
    EXPECT_EQ(global_second.freed, 0);
    EXPECT_EQ(get_filter_vqa(v), global_second.filter);

    free_vqa(v);
    // The second engine goes with the vqa, so the two engines made on this filter are matched by
    // two freed.
    EXPECT_EQ(second.engines_freed, 2);
    EXPECT_EQ(second.freed, 1);
    EXPECT_EQ(global_second.freed, 1);
}

// The cursor belongs to the spot and keeps its place between calls, so successive requests are
// spread over the points. A point that refuses the connection is passed over within the same send.
TEST(VqaSpot, PointCursorTurnsAcrossRunsAndSkipsRefusedPoints)
{
    server live({fake_query_server::answer({one_answer("Paris", 3)}), fake_query_server::answer({one_answer("Paris", 3)})});
    fusion_run f;
    const int refused = fake_query_server::closed_port();
    vqa_spot *s = f.spot("s", 1, {refused, live.port(), refused});
    std::vector<vqa_point *> order;
    // Four calls over three points show the wrap: first, second, third, then the first again.
    for (int i = 0; i < 4; i++) order.push_back(get_next_point_vqa_spot(s));
    EXPECT_EQ(order, (std::vector<vqa_point *>{s->points[0], s->points[1], s->points[2], s->points[0]}));

    // The cursor is back on the refused point: the same send goes on to the live one.
    set_timeout_vqa(f.v, 5000000);
    vqa_spot_result *r = init_vqa_spot_result();
    // Called directly, without process_vqa, the send returns 0 and leaves the open socket in r for
    // the caller to read from and close.
    ASSERT_EQ(send_query_vqa_spot(r, f.q, f.v, 0, f.e), 0);
    EXPECT_GE(r->socket, 0);
    EXPECT_GT(r->send_time, 0);
    // The refused point must not be left holding a socket from the failed attempt.
    EXPECT_EQ(s->points[0]->socket, -1);
    ASSERT_EQ(get_result_from_socket_vqa_spot_result(r, r->socket, 5000000, f.e), 1);
    EXPECT_STREQ(get_answer_text_qa_client_result(r->result, 0), "Paris");
    // The test closes the socket itself, because no run is there to do it.
    skt_close(r->socket);
    ASSERT_EQ(live.requests().size(), 1u);
    // No answer range was set on the request, so this is the default one, answers 0 to 9.
    EXPECT_EQ(live.requests()[0].rfind("QASEARCH FROM_A=0 TO_A=9 ", 0), 0u);

    {
        qv_test::ErrorRecorder errors;
        // There is one spot, so number 1 is out of range. The call also resets the socket in r,
        // which still held the number of the descriptor closed above.
        EXPECT_EQ(send_query_vqa_spot(r, f.q, f.v, 1, f.e), -1);
        EXPECT_EQ(errors.last(), "corrupt data");
        EXPECT_EQ(r->socket, -1);
    }
    free_vqa_spot_result(r);
}

// Two answers merge when their keys are equal, so this test fixes how a key is made and which of
// two merged texts is shown.
TEST(VqaFusion, AnswerKeysAndTheBetterText)
{
    fusion_run f;
    d_string *key = init_d_string(10);
    normalize_answer_vqa_fusion(key, "Paris, France", get_fusion_vqa(f.v), f.e);
    EXPECT_STREQ(get_buff_d_string(key), "Paris, France") << "without a tokenizer the text is its key";
    f.word_tokenizer();
    normalize_answer_vqa_fusion(key, "Paris, FRANCE", get_fusion_vqa(f.v), f.e);
    // Each word is lower-cased and followed by a slash, and the comma and space between them leave
    // nothing.
    EXPECT_STREQ(get_buff_d_string(key), "paris/france/");
    normalize_answer_vqa_fusion(key, " ,; ", get_fusion_vqa(f.v), f.e);
    // A text of separators alone has no words, so its key is empty.
    EXPECT_STREQ(get_buff_d_string(key), "");

    // Single words the normalisation classifier knows give its info in the key.
    classifier *cl = build_classifier_with_exact_strings(f.dir.write("norm.txt", "nyc,newyork\n").c_str(), '/', ',', 0);
    ASSERT_NE(cl, nullptr);
    const std::string norm = f.dir.at("norm.cl");
    ASSERT_EQ(save_classifier(norm.c_str(), cl), 1);
    rm_classifier(cl, 0);
    ASSERT_EQ(set_single_word_normalization_vqa_fusion(get_fusion_vqa(f.v), norm.c_str()), 1);
    normalize_answer_vqa_fusion(key, "NYC Boston", get_fusion_vqa(f.v), f.e);
    // "NYC" is lower-cased to nyc, which the classifier turns into newyork. It does not know
    // boston, which stays as it is.
    EXPECT_STREQ(get_buff_d_string(key), "newyork/boston/");
    // Both texts get the key newyork/ and so become one answer, though they share no spelling.
    add_spot_answer_vqa_result(f.w, 0, "NYC", 3, f.v, f.e);
    add_spot_answer_vqa_result(f.w, 1, "Newyork", 3, f.v, f.e);
    ASSERT_EQ(get_number_of_answers_qa_client_result(f.result()), 1u);
    EXPECT_STREQ(get_answer_text_qa_client_result(f.result(), 0), "Newyork") << "the longer text is kept";
    {
        // Both loads fail and return 0. The key made afterwards still needs the old tokenizer and
        // the old classifier, so it proves that neither was dropped.
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(set_single_word_normalization_vqa_fusion(get_fusion_vqa(f.v), f.dir.at("none.cl").c_str()), 0);
        EXPECT_EQ(set_tokenizer_vqa_fusion(get_fusion_vqa(f.v), f.dir.at("none.tok").c_str()), 0);
        normalize_answer_vqa_fusion(key, "NYC", get_fusion_vqa(f.v), f.e);
        EXPECT_STREQ(get_buff_d_string(key), "newyork/") << "a file that cannot be loaded keeps the previous one";
    }
    free_d_string(key);

    // A longer text wins, as "Paris!" does over "Paris", and at equal length "Paris" beats
    // "paris". "PARIS" does not replace "paris", nor "Paris" replace "PARIS": without a clear gain
    // the held text stays.
    const struct {
        const char *candidate, *held;
        int better;
    } cases[] = {
        {"Paris", "paris", 1}, {"paris", "Paris", 0}, {"PARIS", "paris", 0}, {"Paris!", "Paris", 1},
        {"Pa", "", 1},         {"", "", 0},           {"Paris", "par1s", 1}, {"Paris", "PARIS", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(is_answer_better_vqa_fusion(c.candidate, c.held), c.better) << c.candidate << " over " << c.held;
}

// Replies arrive in no fixed order, so the merged text and relevance must not depend on which spot
// is added first.
TEST(VqaResult, MergesEqualAnswersWhicheverSpotComesFirst)
{
    for (const bool upper_first : {true, false}) {
        fusion_run f;
        f.word_tokenizer();
        // The call returns the index of the merged answer, so equal indexes show that the second
        // text joined the first.
        const uint32_t a = add_spot_answer_vqa_result(f.w, 0, upper_first ? "Paris" : "paris", upper_first ? 3 : 4, f.v, f.e);
        const uint32_t b = add_spot_answer_vqa_result(f.w, 1, upper_first ? "paris" : "Paris", upper_first ? 4 : 3, f.v, f.e);
        EXPECT_EQ(a, b);
        ASSERT_EQ(get_number_of_answers_qa_client_result(f.result()), 1u);
        EXPECT_STREQ(get_answer_text_qa_client_result(f.result(), 0), "Paris");
        // Relevances 3 and 4 from two spots give 6, more than either one alone, in both orders.
        EXPECT_EQ(get_answer_relevancy_qa_client_result(f.result(), 0), 6u);
        add_spot_answer_vqa_result(f.w, 2, "PARIS", 9, f.v, f.e);
        // A third spot lifts the merged 6 to 7, even though it reports 9 itself.
        EXPECT_EQ(get_answer_relevancy_qa_client_result(f.result(), 0), 7u);
    }
    fusion_run f;   // no tokenizer: only byte-equal texts merge; one spot keeps the larger relevance
    add_spot_answer_vqa_result(f.w, 0, "Paris", 2, f.v, f.e);
    add_spot_answer_vqa_result(f.w, 0, "Paris", 5, f.v, f.e);
    add_spot_answer_vqa_result(f.w, 0, "Paris", 1, f.v, f.e);
    add_spot_answer_vqa_result(f.w, 1, "paris", 4, f.v, f.e);
    ASSERT_EQ(get_number_of_answers_qa_client_result(f.result()), 2u);
    // The relevances 2, 5 and 1 come from the same spot and leave 5. Repeats from one spot are not
    // agreement, so they earn no raise.
    EXPECT_EQ(get_answer_relevancy_qa_client_result(f.result(), 0), 5u);
    // The supporting spots are listed once per added answer, repeats included. The length of this
    // list is therefore not the number of different spots.
    EXPECT_EQ(f.w->supporting_spots[0], (std::vector<int32_t>{0, 0, 0}));
}

// Four spots cover the outcomes of a run: two that agree, one that stays silent until the deadline
// and one that replies with no answers.
TEST(VqaRun, MergesFastSpotsAndNamesLateAndEmptyOnes)
{
    // The servers are declared before the fixture, so they are destroyed after it and outlast its
    // connections.
    server upper({fake_query_server::answer({one_answer("Paris", 3)})});
    server lower({fake_query_server::answer({one_answer("paris", 4, "URL=http://b\nsource=atlas\n")})});
    server late({fake_query_server::stall()});
    server empty({fake_query_server::answer({"NB_ANSWERS 0 0\n"})});
    fusion_run f;
    f.word_tokenizer();
    vqa_spot *up = f.spot("upper", 20, {upper.port()});
    // The reply of this spot names no source, so its document falls under web and takes the type
    // and the weight set for web.
    set_default_source_vqa_spot(up, "web");
    set_source_type_vqa_spot(up, "web", "page");
    set_source_weight_vqa_spot(up, "web", 30);
    f.spot("lower", 10, {lower.port()});
    f.spot("late", 1, {late.port()});
    f.spot("empty", 1, {empty.port()});
    // The time-out is in microseconds, so the silent spot holds this run for one second.
    set_timeout_vqa(f.v, 1000000);
    set_answer_range_qa_client_request(f.q, 2, 5);

    ASSERT_EQ(process_vqa(f.w, f.q, f.v, f.e), 0);
    ASSERT_EQ(get_number_of_answers_qa_client_result(f.result()), 1u);
    EXPECT_STREQ(get_answer_text_qa_client_result(f.result(), 0), "Paris");
    EXPECT_EQ(get_answer_relevancy_qa_client_result(f.result(), 0), 6u);
    // This is the weight of 30 set for the source web, not the 20 of its spot.
    EXPECT_EQ(get_answer_weight_qa_client_result(f.result(), 0), 30u) << "the heaviest document weighs the answer";
    ASSERT_EQ(get_answer_number_of_docs_qa_client_result(f.result(), 0), 2u);
    // The two spots announce one answer each and the empty one none. The total keeps that sum of 2
    // although the answers were merged into one.
    EXPECT_EQ(get_total_number_of_answers_qa_client_result(f.result()), 2u);

    // The order of the two documents is not fixed, so each is recognised by the line naming its
    // spot.
    std::string from_upper, from_lower;
    for (uint32_t d = 0; d < 2; d++) {
        const std::string info = f.doc_info(0, d);
        (info.find("_vqa_source_=upper\n") != std::string::npos ? from_upper : from_lower) = info;
    }
    // The source and type lines were not in the reply: they are added after the document's own
    // lines, and before the spot's name and time.
    EXPECT_EQ(from_upper.rfind("URL=http://a\nsource=web\ntype=page\n_vqa_source_=upper\n_vqa_source_time_=", 0), 0u)
        << from_upper;
    // The source line appears twice, once from the reply and once added. No type was set for atlas
    // or for this spot, so there is no type line.
    EXPECT_EQ(from_lower.rfind("URL=http://b\nsource=atlas\nsource=atlas\n_vqa_source_=lower\n", 0), 0u) << from_lower;
    // The info ends with the unit of the time, without a newline.
    EXPECT_EQ(from_upper.back(), 's');

    const std::string info = f.answer_info(0);
    // A spot that replied with no answers is listed as absent, with its time. One that did not
    // reply before the deadline is listed as delinquent, by name only.
    EXPECT_EQ(info.rfind("_vqa_absent_spots=empty:", 0), 0u) << info;
    EXPECT_NE(info.find("s;\n_vqa_total_time="), std::string::npos) << info;
    EXPECT_NE(info.find("s\n_vqa_delinquent_spots=late;\n"), std::string::npos) << info;
    ASSERT_EQ(upper.requests().size(), 1u);
    // The caller asked for answers 2 to 5, but the spot is asked from 0. An answer's rank in one
    // reply does not tell its rank after merging.
    EXPECT_EQ(upper.requests()[0].rfind("QASEARCH FROM_A=0 TO_A=5 FROM_D=0 TO_D=2 ", 0), 0u);
}

TEST(VqaRun, ThresholdStripAndZeroTimeOut)
{
    {
        server high({fake_query_server::answer({one_answer("Lyon", 5)})});
        server low({fake_query_server::answer({one_answer("Lyon", 1)})});
        fusion_run f;
        f.spot("high", 1, {high.port()});
        vqa_spot *s = f.spot("low", 1, {low.port()});
        s->strip_parameters = 1;
        // With a threshold of 2, the answer of relevance 1 is dropped before merging. Its document
        // goes too, which is why one is counted below.
        f.v->answer_quality_threshold = 2;
        set_timeout_vqa(f.v, 2000000);
        add_parameter_qa_client_request(f.q, "lang", "fr");
        process_vqa(f.w, f.q, f.v, f.e);
        ASSERT_EQ(get_number_of_answers_qa_client_result(f.result()), 1u);
        EXPECT_EQ(get_answer_relevancy_qa_client_result(f.result(), 0), 5u) << "a dropped answer raises nothing";
        EXPECT_EQ(get_answer_number_of_docs_qa_client_result(f.result(), 0), 1u);
        ASSERT_EQ(high.requests().size(), 1u);
        ASSERT_EQ(low.requests().size(), 1u);
        // Stripping is set per spot: the same request goes out with its parameter to one spot and
        // without it to the other.
        EXPECT_NE(high.requests()[0].find("lang=\"fr\""), std::string::npos);
        EXPECT_EQ(low.requests()[0].find("lang="), std::string::npos);
    }
    server spot({fake_query_server::answer({one_answer("Lyon", 5)})});
    fusion_run f;
    f.spot("only", 1, {spot.port()});
    // No time-out was set, so it is 0 and the run ends without waiting. That is not an error: the
    // return value is still 0.
    EXPECT_EQ(process_vqa(f.w, f.q, f.v, f.e), 0);
    EXPECT_EQ(get_number_of_answers_qa_client_result(f.result()), 0u);
    // There is no answer 0 here, and asking for its info leaves the string empty.
    EXPECT_EQ(f.answer_info(0), "");
    EXPECT_EQ(f.w->spot_results[0]->socket, -1) << "the run closes what it opened";
}

// The request and the merged result are UTF-8 whatever a spot uses, so the question is converted
// on the way out and the answer and document info on the way back.
TEST(VqaRun, Latin1SpotsAreConvertedBothWays)
{
    // A hex escape runs on through every hex digit that follows. Here a v and a backslash end it,
    // and a letter from a to f would have been swallowed.
    server spot({fake_query_server::answer({one_answer("Gen\xe8ve", 4, "TTL=caf\xe9\n")})});
    fusion_run f;
    vqa_spot *s = f.spot("latin", 1, {spot.port()});
    set_encoding_vqa_spot(s, 3);
    // The accented letter is two bytes in UTF-8, c3 a9, and must reach the spot as the single byte
    // e9.
    set_question_qa_client_request(f.q, "caf\xc3\xa9?");
    set_timeout_vqa(f.v, 2000000);
    process_vqa(f.w, f.q, f.v, f.e);
    ASSERT_EQ(spot.requests().size(), 1u);
    EXPECT_NE(spot.requests()[0].find("QUERY={caf\xe9?}"), std::string::npos);
    ASSERT_EQ(get_number_of_answers_qa_client_result(f.result()), 1u);
    EXPECT_STREQ(get_answer_text_qa_client_result(f.result(), 0), "Gen\xc3\xa8ve");
    EXPECT_EQ(f.doc_info(0, 0).rfind("TTL=caf\xc3\xa9\n", 0), 0u);
}

// A spot's filter keeps the questions it rejects from that spot only; the global filter is
// the callers' to use, the run does not apply it.
TEST(VqaRun, ASpotFilterKeepsTheQuestionFromThatSpotOnly)
{
    // One session is enough for this spot, because only the second question may reach it. The
    // other spot answers both.
    server picky({fake_query_server::answer({one_answer("Paris", 4)})});
    server open({fake_query_server::answer({one_answer("Paris", 3)}), fake_query_server::answer({one_answer("Paris", 3)})});
    fusion_run f;
    vqa_spot *s = f.spot("picky", 1, {picky.port()});
    f.spot("open", 1, {open.port()});
    vqa_filter *words = init_regex_vqa_filter("[a-z]+ [a-z]+ [a-z]+");
    ASSERT_NE(words, nullptr);
    // The spot and the vqa take over their filters, so the test does not free them.
    set_filter_vqa_spot(s, words);
    set_filter_vqa(f.v, init_inverse_vqa_filter(init_generic_vqa_filter()));
    set_timeout_vqa(f.v, 2000000);

    vqa_spot_result *r = init_vqa_spot_result();
    // The filter is asked before a connection is opened, hence no socket and a send time of 0.
    EXPECT_EQ(send_query_vqa_spot(r, f.q, f.v, 0, f.e), -1) << "the question ends in ?";
    EXPECT_EQ(r->socket, -1);
    EXPECT_EQ(r->send_time, 0);
    free_vqa_spot_result(r);

    process_vqa(f.w, f.q, f.v, f.e);
    ASSERT_EQ(get_number_of_answers_qa_client_result(f.result()), 1u);
    EXPECT_EQ(get_answer_relevancy_qa_client_result(f.result(), 0), 3u) << "from the open spot alone";
    EXPECT_EQ(f.w->spot_results[0]->send_time, 0);
    // A spot that was not asked because of its filter is listed with the late ones.
    EXPECT_NE(f.answer_info(0).find("_vqa_delinquent_spots=picky;\n"), std::string::npos) << f.answer_info(0);

    set_question_qa_client_request(f.q, "capital of France");
    // The same result object is used again. The single answer with relevance 6, made from 4 and 3,
    // shows that nothing of the first run was carried over.
    process_vqa(f.w, f.q, f.v, f.e);
    ASSERT_EQ(get_number_of_answers_qa_client_result(f.result()), 1u);
    EXPECT_EQ(get_answer_relevancy_qa_client_result(f.result(), 0), 6u) << "both spots asked";
    EXPECT_EQ(picky.connections(), 1) << "the rejected question never connected";
    ASSERT_EQ(picky.requests().size(), 1u);
    EXPECT_NE(picky.requests()[0].find("QUERY={capital of France}"), std::string::npos);
    EXPECT_EQ(open.requests().size(), 2u);
}

// A reply cut off after an ANSWER line still parses; the answer it never sent the text of
// must not reach the merged result as a blank one.
TEST(VqaRun, ACutReplyAddsNoBlankAnswer)
{
    server cut({fake_query_server::answer(
        {"NB_ANSWERS 2 2\nANSWER 0\nANS=Lyon\nREL=3\nNB_DOCS 0 0\nEND_ANSWER\nANSWER 1\nREL=5\n"})});
    fusion_run f;
    f.spot("cut", 1, {cut.port()});
    set_timeout_vqa(f.v, 2000000);
    process_vqa(f.w, f.q, f.v, f.e);
    // The header promises two answers, but the second has a relevance of 5 and no text. Only Lyon
    // with its 3 may come through.
    ASSERT_EQ(get_number_of_answers_qa_client_result(f.result()), 1u);
    EXPECT_STREQ(get_answer_text_qa_client_result(f.result(), 0), "Lyon");
    EXPECT_EQ(get_answer_relevancy_qa_client_result(f.result(), 0), 3u);
}

// Two spots served by one thread in a fixed order, so that the second spot's reply comes in
// while the run is reading the first: the first reply begins with more bytes than the
// sockets buffer, a write that ends only once the run reads it; only then does the second
// spot answer, and the first goes silent until the run closes it.
class reading_order_spots {
  public:
    reading_order_spots()
    {
        // Listening starts before the thread does, so port() is valid at once and early
        // connections wait in the queue.
        for (int &l : listeners_) l = skt_listen("127.0.0.1", 0);
        // poll ignores negative descriptors, so without a pipe wait_for still works and ends at
        // its 5 s limit.
        if (pipe(stop_) != 0) stop_[0] = stop_[1] = -1;
        thread_ = std::thread([this] { run(); });
    }
    ~reading_order_spots()
    {
        // The byte is never read, so the pipe stays readable and every later wait fails at once.
        // The thread must be joined before the descriptors it uses are closed.
        if (stop_[1] >= 0 && write(stop_[1], "x", 1) < 0) {
            // The thread then ends at its next deadline.
        }
        thread_.join();
        for (int fd : {listeners_[0], listeners_[1], stop_[0], stop_[1]})
            if (fd >= 0) close(fd);
    }
    // The thread holds this, and the object owns descriptors that a copy would close a second
    // time.
    reading_order_spots(const reading_order_spots &) = delete;
    reading_order_spots &operator=(const reading_order_spots &) = delete;
    int port(int n) const { return skt_local_port(listeners_[n]); }

  private:
    // Until fd has the events (true), or the server stops or 5 s pass (false).
    bool wait_for(int fd, short events)
    {
        pollfd fds[2] = {{fd, events, 0}, {stop_[0], POLLIN, 0}};
        // A stop wins even when fd is ready too. An error or hang-up on fd also counts as ready,
        // and the read or send that follows then reports it.
        return poll(fds, 2, 5000) > 0 && fds[1].revents == 0 && fds[0].revents != 0;
    }
    int accept_request(int listener)
    {
        if (!wait_for(listener, POLLIN)) return -1;
        const int socket = skt_accept(listener);
        // Reading byte by byte stops exactly at the first newline. A wait or read that fails still
        // returns the socket, so that run() closes it.
        for (char c = 0; socket >= 0 && c != '\n';)
            if (!wait_for(socket, POLLIN) || read(socket, &c, 1) != 1) break;
        return socket;
    }
    bool send_all(int socket, const std::string &text)
    {
        for (size_t done = 0; done < text.size();) {
            if (!wait_for(socket, POLLOUT)) return false;
            // MSG_DONTWAIT keeps the call from blocking where the stop pipe could not end it.
            // MSG_NOSIGNAL turns a closed peer into an error instead of a signal that would kill
            // the test.
            const ssize_t n = send(socket, text.data() + done, text.size() - done, MSG_DONTWAIT | MSG_NOSIGNAL);
            // A full buffer or an interrupted call leaves done unchanged, and the loop waits and
            // tries again.
            if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
            if (n > 0) done += static_cast<size_t>(n);
        }
        return true;
    }
    void run()
    {
        // Both requests are in before a reply starts, so the run has already sent to both spots
        // when it begins to read.
        const int busy = accept_request(listeners_[0]);
        const int quick = accept_request(listeners_[1]);
        std::string start = "NB_ANSWERS 1 1\nANSWER 0\n";
        // 2048 lines of 1000 bytes make 2,048,000 bytes. None of them gives a text for answer 0,
        // so this spot adds nothing to the result.
        for (int line = 0; line < 2048; line++) start += std::string(999, 'x') + "\n";
        const int small = 4096;   // a fixed size, so the kernel does not grow the buffer
        const bool started = busy >= 0 && quick >= 0 &&
                             setsockopt(busy, SOL_SOCKET, SO_SNDBUF, &small, sizeof small) == 0 &&
                             send_all(busy, start);
        // send_all has returned, so all but what the buffers hold was already read by the run.
        // Replying earlier would let both spots be ready at once and test nothing.
        if (started) send_all(quick, one_answer("Paris", 3));
        if (quick >= 0) skt_close(quick);
        char rest[64];   // the request's last line end, then the run's close
        // The socket is kept open and silent until the run closes it, when read returns 0, or
        // until a wait fails.
        while (started && wait_for(busy, POLLIN) && read(busy, rest, sizeof rest) > 0) {
        }
        if (busy >= 0) skt_close(busy);
    }
    int listeners_[2] = {-1, -1};
    int stop_[2] = {-1, -1};
    std::thread thread_;
};

// The run reads the busy spot until its time is used up. The quick reply that came in meanwhile
// must be picked up before the run ends.
TEST(VqaRun, AReplyThatCameInWhileAnotherWasReadIsTaken)
{
    reading_order_spots spots;
    fusion_run f;
    f.spot("busy", 1, {spots.port(0)});
    f.spot("quick", 1, {spots.port(1)});
    set_timeout_vqa(f.v, 2000000);   // room to read the busy spot's 2 MB on a loaded machine
    process_vqa(f.w, f.q, f.v, f.e);
    ASSERT_EQ(get_number_of_answers_qa_client_result(f.result()), 1u);
    EXPECT_STREQ(get_answer_text_qa_client_result(f.result(), 0), "Paris");
    // The list is empty, so the quick spot was not mistaken for a late one.
    EXPECT_NE(f.answer_info(0).find("_vqa_delinquent_spots=\n"), std::string::npos) << f.answer_info(0);
}

// A spot that takes the connection but never reads cannot hold the send of a request
// longer than the sockets buffer: the write has the run's time-out too.
TEST(VqaRun, ASpotThatNeverReadsCannotHoldTheSend)
{
    // Held in an optional so that the server can be destroyed in the middle of the test.
    std::optional<server> deaf(std::in_place, std::vector<fake_query_server::session>{fake_query_server::stall()});
    fusion_run f;
    vqa_spot *s = f.spot("deaf", 1, {deaf->port()});
    // 4u << 20 is 4,194,304 bytes, so the write cannot finish while the spot reads nothing.
    set_question_qa_client_request(f.q, std::string(4u << 20, 'q').c_str());
    set_timeout_vqa(f.v, 300000);
    vqa_spot_result *r = init_vqa_spot_result();
    // The send runs on its own thread, so a write that hangs fails the test instead of stopping
    // it. The launch policy is needed: a deferred call would not start until get().
    auto send = std::async(std::launch::async, [&] { return send_query_vqa_spot(r, f.q, f.v, 0, f.e); });
    const bool ended = send.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the write waited on the deaf spot";
    if (!ended) deaf.reset();   // its close ends the write, so the send can be joined
    // The return value is 0 even though the request was not written whole. The socket of -1 is
    // what tells the run not to wait for this spot.
    EXPECT_EQ(send.get(), 0);
    EXPECT_EQ(r->socket, -1) << "a request not written whole is not waited for";
    EXPECT_EQ(s->points[0]->socket, -1);
    free_vqa_spot_result(r);
}

// Spots that send part of a reply and go silent cost the run its one deadline, not a fresh
// wait each: six of them at 1 s would take 6 s with a wait per spot, so the bound below
// holds a wide margin for a loaded machine. The answers that came in time stay.
TEST(VqaRun, ASlowSpotCannotStretchTheDeadline)
{
    // In spot order the slow ones may be read first: they spend the time left, and the
    // reply already waiting from the fast one is still taken.
    for (const bool slow_first : {false, true}) {
        SCOPED_TRACE(slow_first ? "slow first" : "fast first");
        server fast({fake_query_server::answer({one_answer("Paris", 3)})});
        // The servers are held by pointer, so the vector can grow without moving a server whose
        // session is running.
        std::vector<std::unique_ptr<server>> slow;
        for (int i = 0; i < 6; i++)
            slow.push_back(std::make_unique<server>(
                std::vector<fake_query_server::session>{fake_query_server::pause("NB_ANSWERS 1 1\nANSWER 0\n")}));
        fusion_run f;
        // Adds slow0 to slow5 as six spots. Whether it runs before or after the fast one sets
        // their place in spot order.
        const auto add_slow = [&] {
            for (size_t i = 0; i < slow.size(); i++)
                f.spot(("slow" + std::to_string(i)).c_str(), 1, {slow[i]->port()});
        };
        if (slow_first) add_slow();
        f.spot("fast", 1, {fast.port()});
        if (!slow_first) add_slow();
        set_timeout_vqa(f.v, 1000000);
        process_vqa(f.w, f.q, f.v, f.e);
        // The run's times are in seconds, while the time-out is set in microseconds.
        EXPECT_LT(f.w->end_time - f.w->start_time, 4.0);
        // The slow spots sent an ANSWER line but no text, so their partial replies must leave no
        // answer beside Paris.
        ASSERT_EQ(get_number_of_answers_qa_client_result(f.result()), 1u);
        EXPECT_STREQ(get_answer_text_qa_client_result(f.result(), 0), "Paris");
    }
}

}   // namespace
