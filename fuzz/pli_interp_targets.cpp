// Rule-script source from outside bytes: the text is cut into lines and given to an
// interpreter line by line, as the file compiler does, so statements spanning lines,
// syntax errors and failing actions all meet the code generator. Seeds: the language's
// small statements, loops, conditions and function definitions.
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvkowa/pli/pli_interp.h"
#include "qvkowa/pli/pli_repository.h"

QV_FUZZ_TARGET(pli_interp)
{
    if (get_pli_repository() == nullptr && !create_pli_repository())
        return 0;
    pli_interp *interp = init_pli_interp();
    if (interp == nullptr)
        return 0;
    const std::string text = qv_fuzz::text_of(data, size);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        push_input_pli_interp(interp, line.c_str());
        start = end + 1;
    }
    rm_pli_interp(interp, 0);
    return 0;
}

QV_FUZZ_SEEDS(pli_interp)
{
    for (const char *source : {
             "1 + 2;",
             "int x;\nx += 1;\nx = 5;\n-3;\nx++;",
             "int c;\nc ? 1 : 2;\nif (c) { } else { }",
             "int x;\nwhile (x) { x = x - 1; break; }\nfor (;;) { break; }",
             "int i;\nfor (i = 0; i < 3; i++) { add_item(i); }",
             "void f()\n{ }\nint g() { return 1; }",
             "int a = 1, b;\nint\nx;\nint y\n= 3;",
             "# comment\n\nint s;\ns = \"text\";\nint t = ;\nclass c;",
         })
        sink.add(source);
}
