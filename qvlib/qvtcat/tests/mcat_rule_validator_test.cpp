// Tests of the rule syntax validator: verdicts and messages under each switch, the working
// copy's treatment of escaped quotes and non-ASCII bytes, rules the lexer refuses, the empty
// OR, deep nesting, and messages that do not outlive the next validation.
#include "qvtcat/mcatrules/mcat_rule_validator.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace {

struct validator_deleter {
    void operator()(mcat_rule_validator *v) const { free_mcat_rule_validator(v); }
};
struct engine_deleter {
    void operator()(mcat_rule_validator_engine *e) const { free_mcat_rule_validator_engine(e); }
};
using validator_ptr = std::unique_ptr<mcat_rule_validator, validator_deleter>;
using engine_ptr = std::unique_ptr<mcat_rule_validator_engine, engine_deleter>;

// A validator with an engine to validate with.
struct validation {
    validator_ptr v;
    engine_ptr engine;
    explicit validation(bool strict = false)
        : v(strict ? init_strict_mcat_rule_validator() : init_mcat_rule_validator()),
          engine(init_mcat_rule_validator_engine())
    {
    }
    bool made() const { return v != nullptr && engine != nullptr; }
    int valid(const char *rule) { return rule_is_valid_mcat_rule_validator(v.get(), engine.get(), rule); }
    const char *message() const { return get_error_message_mcat_rule_validator_engine(engine.get()); }
};

const char kNot[] = "A NOT operator must occur underneath an AND operator to be valid.";
const char kXPathStart[] = "Syntax error: XPath expression must start with /.";

// Which switches a case turns on besides the defaults (nesting and field names).
enum switches { defaults = 0, counts = 1, fields = 2, no_nesting = 4, no_names = 8 };

struct validation_case {
    int on;
    const char *rule;
    int valid;
    const char *message;
};

const validation_case kCases[] = {
    // NOT nesting (on by default).
    {defaults, R"((AND,"a",(NOT,"b")))", 1, ""},
    {defaults, R"((OR,"a",(NOT,"b")))", 0, kNot},
    {defaults, R"((NOT,"a"))", 0, kNot},
    {no_nesting, R"((NOT,"a"))", 1, ""},
    {defaults, R"((AND,(OR,"x",(NOT,"b")),"a"))", 0, kNot},
    // Argument counts (off by default).
    {defaults, R"((MIN_3,"a","b"))", 1, ""},
    {counts, R"((MIN_3,"a","b"))", 0, ""},
    {counts, R"((MIN_2,"a","b"))", 1, ""},
    {counts, R"((AND,"a"))", 1, ""},
    {counts, R"((OR,(AND,"a"),"b"))", 0, ""},
    {counts, R"((DIST_3,"a"))", 0, ""},
    {counts, R"((SENT,"a"))", 0, ""},
    {counts, R"((PAR,"a"))", 0, ""},
    {counts, R"((SENT,(OR,"a","b")))", 1, ""},
    {counts, R"((ORD,"a"))", 0, ""},
    {counts, R"((ORDDIST_3,"a","b"))", 1, ""},
    {counts, R"((NOTIN,"a","b"))", 1, ""},
    {counts, R"((NOTINDIST_4,"a",(OR,"b","c")))", 1, ""},
    {counts, R"((MIN_4294967296,"a"))", 0, ""},
    // One field under proximity operators (off by default).
    {defaults, R"((SENT,_title:"a","b"))", 1, ""},
    {fields, R"((SENT,_title:"a","b"))", 0, ""},
    {fields, R"((AND,_title:"a","b"))", 1, ""},
    {fields, R"((SENT,_title:"a",_title:"b"))", 1, ""},
    {fields, R"((AND,"c",(PAR,"a",(OR,"b",_body:"d"))))", 0, ""},
    {fields, R"((NOTINSENT,"a","b"))", 1, ""},
    // Field names (on by default).
    {defaults, R"((OR,_a:"x"))", 0, "Syntax error: invalid XML field name a"},
    {no_names, R"((OR,_a:"x"))", 1, ""},
    {defaults, R"((OR,_title:"x"))", 1, ""},
    {defaults, R"((OR,_1title:"x"))", 0, "Syntax error: invalid XML field name 1title"},
    {defaults, R"((OR,_ti.tle-2:"x"))", 1, ""},
    {defaults, R"((OR,_meta\name="v":"x",_meta\a/b:"x"))", 0, kXPathStart},
    {defaults, R"((OR,_meta\name="v":"x"))", 1, ""},
    {defaults, R"((OR,_/doc/title:"x"))", 1, ""},
    {defaults, R"((OR,_price>12.5,_price<-3,_flag:1,_title="y"))", 1, ""},
    // Texts the lexer or the grammar refuses: no message.
    {defaults, R"((OR,_doc/title:"x"))", 0, ""},
    {defaults, R"((OR,""))", 0, ""},
    {defaults, R"((OR,"a")", 0, ""},
    {defaults, R"((FOO,"a"))", 0, ""},
    {defaults, R"("a")", 0, ""},   // a rule is an operator, never a bare term
    {defaults, "", 0, ""},
    // The compiler's node weights and term metadata are not part of this syntax.
    {defaults, R"((AND[0.5],"a"))", 0, ""},
    {defaults, R"((OR,"a":12:))", 0, ""},
    // Escaped quotes and non-ASCII bytes.
    {defaults, R"((OR,"a\"b"))", 1, ""},
    {defaults, "(OR,\"caf\xc3\xa9\",_t\xc3\xaftre:\"x\")", 1, ""},
    // The empty OR: a rule without terms, passed unless argument counts are on.
    {defaults, "(OR)", 1, ""},
    {counts, "(OR)", 0, ""},
    {defaults, R"((AND,"a",(OR)))", 1, ""},
    {fields, R"((SENT,(OR)))", 0, ""},
};

validator_ptr validator_for(int on)
{
    validator_ptr v(init_mcat_rule_validator());
    EXPECT_NE(v, nullptr);
    if (v == nullptr)
        return v;
    set_strict_argument_counts_mcat_rule_validator(v.get(), (on & counts) != 0);
    set_strict_fields_mcat_rule_validator(v.get(), (on & fields) != 0);
    set_strict_nesting_mcat_rule_validator(v.get(), (on & no_nesting) == 0);
    set_strict_field_names_mcat_rule_validator(v.get(), (on & no_names) == 0);
    return v;
}

TEST(McatRuleValidator, VerdictsAndMessagesFollowTheSwitches)
{
    engine_ptr engine(init_mcat_rule_validator_engine());
    ASSERT_NE(engine, nullptr);
    std::map<int, validator_ptr> validators;
    for (const validation_case &c : kCases) {
        validator_ptr &v = validators[c.on];
        if (v == nullptr)
            v = validator_for(c.on);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(rule_is_valid_mcat_rule_validator(v.get(), engine.get(), c.rule), c.valid) << c.rule;
        EXPECT_STREQ(get_error_message_mcat_rule_validator_engine(engine.get()), c.message) << c.rule;
    }
}

TEST(McatRuleValidator, StrictValidatorTurnsEveryCheckOn)
{
    validation t(true);
    ASSERT_TRUE(t.made());
    EXPECT_EQ(t.v->strict_argument_counts, 1);
    EXPECT_EQ(t.v->strict_nesting, 1);
    EXPECT_EQ(t.v->strict_fields, 1);
    EXPECT_EQ(t.v->strict_field_names, 1);
    EXPECT_EQ(t.valid(R"((SENT,_title:"a","b"))"), 0);
    EXPECT_EQ(t.valid(R"((AND,_title:"a",(NOT,"b")))"), 1);
}

TEST(McatRuleValidator, MessageLastsUntilTheNextValidationOnly)
{
    validation t;
    ASSERT_TRUE(t.made());
    EXPECT_EQ(t.valid(R"((NOT,"a"))"), 0);
    EXPECT_STREQ(t.message(), kNot);
    EXPECT_EQ(t.valid(R"((OR,"a")"), 0);
    EXPECT_STREQ(t.message(), "");
    EXPECT_EQ(t.valid(R"((OR,_a:"x"))"), 0);
    EXPECT_EQ(t.valid(R"((AND,"a"))"), 1);
    EXPECT_STREQ(t.message(), "");
}

TEST(McatRuleValidator, XPathFieldsGoToTheXPathChecker)
{
    validation t;
    ASSERT_TRUE(t.made());
    EXPECT_EQ(t.valid(R"((OR,_/doc/title:"x"))"), 1);
    EXPECT_EQ(t.valid(R"((OR,_/doc[[:"x"))"), 0);
    const std::string message = t.message();
    EXPECT_EQ(message.rfind("Syntax error: XPath ", 0), 0u) << message;
    // The checker's earlier errors do not leak into the next field.
    EXPECT_EQ(t.valid(R"((OR,_/doc/title:"x"))"), 1);
}

TEST(McatRuleValidator, DeepNestingAndReusedNodes)
{
    validation t(true);
    ASSERT_TRUE(t.made());
    std::string deep;
    constexpr int depth = 20000;
    for (int i = 0; i < depth; i++)
        deep += "(AND,\"a\",";
    deep += "\"b\"";
    for (int i = 0; i < depth; i++)
        deep += ")";
    EXPECT_EQ(t.valid(deep.c_str()), 1);
    const size_t made = t.engine->nodes.size();
    EXPECT_EQ(t.engine->pool.size(), made);
    EXPECT_EQ(t.valid(deep.c_str()), 1);
    EXPECT_EQ(t.engine->nodes.size(), made);   // the second validation took every node from the pool
    EXPECT_TRUE(t.engine->used.empty());
}

TEST(McatRuleValidator, NullArgumentsAreInvalid)
{
    validation t;
    ASSERT_TRUE(t.made());
    EXPECT_EQ(t.valid(nullptr), 0);
    EXPECT_EQ(rule_is_valid_mcat_rule_validator(nullptr, t.engine.get(), R"((OR,"a"))"), 0);
    EXPECT_EQ(rule_is_valid_mcat_rule_validator(t.v.get(), nullptr, R"((OR,"a"))"), 0);
}

}   // namespace
