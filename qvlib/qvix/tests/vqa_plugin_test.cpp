// The calculator answer plug-ins: which questions count as calculations, the answer and its
// document, the address of "ozt-calc", and the factory's exact names.
#include "qvix/client/vqa/vqa_plugin.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvix/client/qa_client_request.h"
#include "qvix/client/qa_client_result.h"
#include "qvltk/tcalc.h"
#include "qvstd/d_string.h"

namespace {

struct VqaPluginFree {
    void operator()(vqa_plugin *p) const { free_vqa_plugin(p); }
};
using VqaPluginPtr = std::unique_ptr<vqa_plugin, VqaPluginFree>;

class VqaPlugin : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(register_qvfs_kinds(), 1);
        factory_ = init_vqa_plugin_factory();
        ASSERT_NE(factory_, nullptr);
        calculator_ = init_tcalc();
        ASSERT_NE(calculator_, nullptr);
        tcalc_plugin_ = instantiate_plugin_vqa_plugin_factory(factory_, "tcalc");
        ASSERT_NE(tcalc_plugin_, nullptr);
    }
    static void TearDownTestSuite()
    {
        free_vqa_plugin_factory(factory_);
        free_tcalc(calculator_);
        free_vqa_plugin(tcalc_plugin_);
    }
    void SetUp() override
    {
        request_ = init_qa_client_request();
        result_ = init_qa_client_result();
        ASSERT_NE(request_, nullptr);
        ASSERT_NE(result_, nullptr);
    }
    void TearDown() override
    {
        free_qa_client_request(request_);
        free_qa_client_result(result_);
    }

    // The calculator's own value for an expression, or "" when it cannot evaluate it.
    static std::string direct(const char *expression)
    {
        tcalc_engine *engine = init_tcalc_engine();
        d_string *out = init_d_string(16);
        const int32_t rc = calculate_tcalc(calculator_, engine, expression, out);
        std::string value = rc >= 0 ? get_buff_d_string(out) : "";
        free_d_string(out);
        free_tcalc_engine(engine);
        return value;
    }

    int ask(const vqa_plugin *plugin, const char *question)
    {
        void *engine = create_engine_vqa_plugin(plugin);
        EXPECT_EQ(engine == nullptr, plugin->create_engine == nullptr);
        EXPECT_EQ(set_question_qa_client_request(request_, question), 1);
        const int rc = get_answer_vqa_plugin(plugin, engine, request_, result_);
        free_engine_vqa_plugin(plugin, engine);
        return rc;
    }

    std::string doc_info(uint32_t a, uint32_t d)
    {
        d_string *out = init_d_string(64);
        get_answer_doc_info_qa_client_result(result_, a, d, out);
        std::string text = get_buff_d_string(out);
        free_d_string(out);
        return text;
    }

    static inline vqa_plugin_factory *factory_ = nullptr;
    static inline tcalc *calculator_ = nullptr;
    static inline vqa_plugin *tcalc_plugin_ = nullptr;   // its calculator is slow to make: one per suite
    qa_client_request *request_ = nullptr;
    qa_client_result *result_ = nullptr;
};

TEST_F(VqaPlugin, CalculationsAnswerWithTheirContext)
{
    struct Case {
        const char *question;
        const char *expression;   // what the plug-in evaluates
    };
    const Case cases[] = {
        {"What is 2 + 3?", "2 + 3"},                       // question form, trailing mark dropped
        {"  how much is\tthe value of 7 -\t\t 2!!", "7 - 2"},  // blanks collapsed, caseless
        {"whats 6 / 3", "6 / 3"},
        {"convert 1 mile in km", "1 mile in km"},           // no operator: the question form suffices
        {"12 * 4.", "12 * 4"},                              // bare: explicit through its operator
        {"What is 2 * (3 + 4)?", "2 * (3 + 4)"},            // a closing parenthesis is not dropped
        {"(1 + 2) * (3 + 4))", "(1 + 2) * (3 + 4)"},        // only those the expression lacks
    };
    for (const Case &c : cases) {
        const std::string value = direct(c.expression);
        ASSERT_FALSE(value.empty()) << c.expression;
        ASSERT_EQ(ask(tcalc_plugin_, c.question), 1) << c.question;
        ASSERT_EQ(get_number_of_answers_qa_client_result(result_), 1u) << c.question;
        EXPECT_EQ(std::string(get_answer_text_qa_client_result(result_, 0)), value) << c.question;
        EXPECT_EQ(get_answer_relevancy_qa_client_result(result_, 0), 6u);
        ASSERT_EQ(get_answer_number_of_docs_qa_client_result(result_, 0), 1u);
        EXPECT_EQ(get_answer_doc_id_qa_client_result(result_, 0, 0), 0u);
        EXPECT_EQ(get_answer_doc_relevancy_qa_client_result(result_, 0, 0), 0u);
        EXPECT_EQ(doc_info(0, 0),
                  std::string("CONTEXT=") + c.expression + " = " + value + "\nsource=Calculator\ntype=calculator")
            << c.question;
    }
}

TEST_F(VqaPlugin, AnswersTheFourReferenceQuestionsExactly)
{
    struct Case {
        const char *question;
        const char *answer;    // null: no answer
        const char *context;   // the document's CONTEXT line
    };
    const Case cases[] = {
        {"What is 2 + 3?", "5", "CONTEXT=2 + 3 = 5"},
        {"convert 10 miles to km", "16.0934", "CONTEXT=10 miles to km = 16.0934"},
        {"12 * 4.", "48", "CONTEXT=12 * 4 = 48"},
        {"paris", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        add_answer_qa_client_result(result_, "stale", 1);
        ASSERT_EQ(ask(tcalc_plugin_, c.question), c.answer != nullptr ? 1 : 0) << c.question;
        if (c.answer == nullptr) {
            EXPECT_EQ(get_number_of_answers_qa_client_result(result_), 0u);
            continue;
        }
        ASSERT_EQ(get_number_of_answers_qa_client_result(result_), 1u) << c.question;
        EXPECT_STREQ(get_answer_text_qa_client_result(result_, 0), c.answer);
        EXPECT_EQ(doc_info(0, 0), std::string(c.context) + "\nsource=Calculator\ntype=calculator");
    }
}

TEST_F(VqaPlugin, ConversionsReadToAsTheCalculatorsIn)
{
    struct Case {
        const char *question;
        const char *same_as;   // the calculator's own form; null: no answer
    };
    const Case cases[] = {
        {"Convert 3 km TO miles?", "3 km in miles"},
        {"convert 100 degrees C to F", "100 degrees C in F"},
        {"convert (2 to the power of 3) km to m", "(2 to the power of 3) km in m"},   // the last "to" only
        {"convert 2 to the power of 3", "2 to the power of 3"},   // read as it stands
        {"convert 5 tons to", nullptr},                            // nothing to convert into
        {"convert tomatoes to km", nullptr},
        {"10 miles to km", nullptr},   // no question form and no operator: not a calculation
    };
    for (const Case &c : cases) {
        if (c.same_as == nullptr) {
            EXPECT_EQ(ask(tcalc_plugin_, c.question), 0) << c.question;
            continue;
        }
        const std::string value = direct(c.same_as);
        ASSERT_FALSE(value.empty()) << c.same_as;
        ASSERT_EQ(ask(tcalc_plugin_, c.question), 1) << c.question;
        EXPECT_EQ(std::string(get_answer_text_qa_client_result(result_, 0)), value) << c.question;
    }
}

TEST_F(VqaPlugin, NonCalculationsAndFailuresLeaveTheResultEmpty)
{
    // A stale answer proves the result is cleared before the plug-in runs.
    for (const char *question : {"paris", "Who is Paris?", "what is 1 / 0", "what is", "", "?!", "2 +"}) {
        add_answer_qa_client_result(result_, "stale", 1);
        EXPECT_EQ(ask(tcalc_plugin_, question), 0) << question;
        EXPECT_EQ(get_number_of_answers_qa_client_result(result_), 0u) << question;
    }
}

TEST_F(VqaPlugin, OztCalcAddsItsAddressAndTheFactoryMatchesNamesExactly)
{
    EXPECT_EQ(instantiate_plugin_vqa_plugin_factory(factory_, "calc"), nullptr);
    EXPECT_EQ(instantiate_plugin_vqa_plugin_factory(factory_, "TCALC"), nullptr);
    EXPECT_EQ(instantiate_plugin_vqa_plugin_factory(factory_, nullptr), nullptr);

    VqaPluginPtr ozt(instantiate_plugin_vqa_plugin_factory(factory_, "ozt-calc"));
    ASSERT_NE(ozt, nullptr);
    ASSERT_EQ(ask(ozt.get(), "what is 2 + 3"), 1);
    const std::string value = direct("2 + 3");
    EXPECT_EQ(doc_info(0, 0), "CONTEXT=2 + 3 = " + value + "\nsource=Calculator\ntype=calculator\nURL=" +
                                  VQA_OZT_CALC_URL);

    ASSERT_EQ(ask(tcalc_plugin_, "what is 2 + 3"), 1);
    EXPECT_EQ(doc_info(0, 0).find("URL="), std::string::npos);
}

vqa_plugin *make_fixed_plugin()
{
    vqa_plugin *p = _init_vqa_plugin();
    p->get_answer = [](const vqa_plugin *, void *, const qa_client_request *, qa_client_result *r) {
        add_answer_qa_client_result(r, "fixed", 2);
        return 1;
    };
    return p;
}

TEST_F(VqaPlugin, RegisteredPluginsAndEmptyRecords)
{
    vqa_plugin_factory *factory = init_vqa_plugin_factory();
    ASSERT_NE(factory, nullptr);
    add_plugin_vqa_plugin_factory(factory, "fixed", make_fixed_plugin);
    add_plugin_vqa_plugin_factory(factory, "fixed", [] { return static_cast<vqa_plugin *>(nullptr); });
    VqaPluginPtr fixed(instantiate_plugin_vqa_plugin_factory(factory, "fixed"));   // the first registration
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(create_engine_vqa_plugin(fixed.get()), nullptr);   // no slot: no engine, no call
    EXPECT_EQ(ask(fixed.get(), "anything"), 1);
    EXPECT_EQ(std::string(get_answer_text_qa_client_result(result_, 0)), "fixed");
    free_vqa_plugin_factory(factory);

    VqaPluginPtr empty(_init_vqa_plugin());
    add_answer_qa_client_result(result_, "stale", 1);
    EXPECT_EQ(get_answer_vqa_plugin(empty.get(), nullptr, request_, result_), 0);
    EXPECT_EQ(get_number_of_answers_qa_client_result(result_), 0u);
}

}   // namespace
