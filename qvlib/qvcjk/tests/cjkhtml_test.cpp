// The CJK HTML entry: the Japanese codes warn through the error hook, every other code is
// silent, and the language code is never changed.
#include <gtest/gtest.h>

#include "qvcjk/cjkhtml/cjkhtml.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace {

TEST(CjkHtml, DispatchWarnsOnlyForTheJapaneseCodes)
{
    const char page[] = "<html><body>\xE4\xB8\xAD\xE6\x96\x87</body></html>";
    struct Case {
        int32_t language;
        bool warns;
    };
    const Case cases[] = {{0, true},   {1, true},  {2, true},  {14, true}, {3, false},
                          {4, false},  {5, false}, {6, false}, {-1, false}, {100000000, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        qv_test::ErrorRecorder errors;
        int32_t language = c.language;
        get_unicode_text(page, sizeof page - 1, &language);
        EXPECT_EQ(language, c.language);
        if (c.warns) {
            ASSERT_EQ(errors.count(), 1u);
            EXPECT_EQ(errors.raised()[0].code, QV_ERR_WARNING);
            EXPECT_EQ(errors.last(), "get_unicode_text(): no call to get_jp_unicode_text()\n");
        } else {
            EXPECT_EQ(errors.count(), 0u);
        }
    }
    qv_test::ErrorRecorder errors;
    get_unicode_text(page, sizeof page - 1, nullptr);
    EXPECT_EQ(errors.count(), 0u);
}

}  // namespace
