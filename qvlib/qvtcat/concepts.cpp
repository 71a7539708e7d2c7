// Concept extraction, concepts from a fixed list for now: each listed text is looked for in
// the text, with case-blind ASCII and word edges.
#include "qvtcat/concepts.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

struct concepts {
    std::vector<std::string> texts;    // as the file spells them
    std::vector<std::string> lowered;  // ASCII letters in lower case, for matching
};

struct concepts_context {
    std::string format = "text";
    int32_t match_type = 0;
};

struct concepts_engine {
    std::string lowered;   // the text being searched, in lower case
};

struct concepts_result {
    const concepts *extractor;
    std::vector<uint32_t> found;   // indexes into the extractor's list
};

namespace {

char lower_ascii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Bytes that continue a word: a concept's edge must not fall inside a word of the text.
bool is_word_byte(char c)
{
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x80 || (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// The line without its line end and surrounding blanks, NUL bytes read as spaces.
std::string concept_of_line(const char *line, size_t length)
{
    std::string text(line, length);
    for (char &c : text)
        if (c == '\0')
            c = ' ';
    size_t start = 0, end = text.size();
    while (end > 0 && (text[end - 1] == '\n' || is_blank(text[end - 1])))
        end--;
    while (start < end && is_blank(text[start]))
        start++;
    return text.substr(start, end - start);
}

// Whether the lowered concept stands at an edge-respecting place of the lowered text.
bool occurs(const std::string &text, const std::string &concept_text)
{
    const size_t n = concept_text.size();
    const bool word_start = is_word_byte(concept_text.front()), word_end = is_word_byte(concept_text.back());
    for (size_t at = text.find(concept_text); at != std::string::npos; at = text.find(concept_text, at + 1)) {
        if (word_start && at > 0 && is_word_byte(text[at - 1]))
            continue;
        if (word_end && at + n < text.size() && is_word_byte(text[at + n]))
            continue;
        return true;
    }
    return false;
}

}  // namespace

concepts *read_concepts(FILE *file)
{
    if (file == nullptr)
        return nullptr;
    auto *extractor = new (std::nothrow) concepts;
    if (extractor == nullptr)
        return nullptr;
    char *line = nullptr;
    size_t room = 0;
    ssize_t n;
    bool sound = true;
    try {
        while ((n = getline(&line, &room, file)) >= 0) {
            std::string text = concept_of_line(line, static_cast<size_t>(n));
            if (text.empty())
                continue;
            std::string lowered = text;
            for (char &c : lowered)
                c = lower_ascii(c);
            extractor->texts.push_back(std::move(text));
            extractor->lowered.push_back(std::move(lowered));
        }
    } catch (const std::bad_alloc &) {
        sound = false;
    }
    free(line);
    if (!sound || std::ferror(file) != 0) {
        delete extractor;
        return nullptr;
    }
    return extractor;
}

concepts *load_concepts(const char *path)
{
    FILE *file = path != nullptr ? std::fopen(path, "r") : nullptr;
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file", path != nullptr ? path : "(null)");
        return nullptr;
    }
    concepts *extractor = read_concepts(file);
    std::fclose(file);
    if (extractor == nullptr)
        QV_RAISE(QV_ERR_ERROR, "%s: cannot read the concepts", path);
    return extractor;
}

void rm_concepts(concepts *extractor, int32_t)
{
    delete extractor;
}

uint32_t nb_concepts(const concepts *extractor)
{
    return extractor != nullptr ? static_cast<uint32_t>(extractor->texts.size()) : 0;
}

concepts_context *init_concepts_context()
{
    return new (std::nothrow) concepts_context;
}

int set_format_concepts_context(concepts_context *context, const char *format)
{
    if (context == nullptr || format == nullptr || std::strcmp(format, "text") != 0)
        return 0;
    context->format = "text";
    return 1;
}

int set_match_type_concepts_context(concepts_context *context, int32_t match_type)
{
    if (context == nullptr || match_type != 0)
        return 0;
    context->match_type = match_type;
    return 1;
}

void rm_concepts_context(concepts_context *context, int32_t)
{
    delete context;
}

concepts_engine *init_concepts_engine()
{
    return new (std::nothrow) concepts_engine;
}

void rm_concepts_engine(concepts_engine *engine, int32_t)
{
    delete engine;
}

concepts_result *init_concepts_result(const concepts *extractor)
{
    auto *result = new (std::nothrow) concepts_result;
    if (result != nullptr)
        result->extractor = extractor;
    return result;
}

void rm_concepts_result(concepts_result *result, int32_t)
{
    delete result;
}

int32_t extract_concepts(concepts_result *result, const char *text, const concepts *extractor,
                         const concepts_context *, concepts_engine *engine)
{
    if (result == nullptr)
        return -1;
    result->found.clear();
    result->extractor = extractor;
    if (text == nullptr || extractor == nullptr || engine == nullptr)
        return 0;
    try {
        std::string &lowered = engine->lowered;
        lowered.assign(text);
        for (char &c : lowered)
            c = lower_ascii(c);
        for (size_t i = 0; i < extractor->lowered.size(); i++)
            if (occurs(lowered, extractor->lowered[i]))
                result->found.push_back(static_cast<uint32_t>(i));
    } catch (const std::bad_alloc &) {
        result->found.clear();
        return -1;
    }
    return static_cast<int32_t>(result->found.size());
}

uint32_t nb_concepts_result(const concepts_result *result)
{
    return result != nullptr ? static_cast<uint32_t>(result->found.size()) : 0;
}

int get_string_concepts_result(d_string *out, uint32_t index, const concepts_result *result)
{
    if (out == nullptr || result == nullptr || result->extractor == nullptr || index >= result->found.size())
        return 0;
    const std::string &text = result->extractor->texts[result->found[index]];
    return memcpy_d_string(out, text.data(), text.size());
}
