// flatsite_text.cpp — the escape of tag-like text lines in flat files. A line is tag-like when
// any suffix after part of its leading backslashes is a tag, so tags that themselves begin
// with a backslash are covered too, and "x is tag-like" always follows from "\x is".
#include "qvstd/flatsite_text.h"

namespace {

bool is_tag_flatsite_text(std::string_view rest, const flatsite_text_tags &tags)
{
    return rest == tags.doc_start || rest == tags.doc_end ||
           (!tags.url_start.empty() && rest.starts_with(tags.url_start)) ||
           (!tags.type_start.empty() && rest.starts_with(tags.type_start));
}

}   // namespace

bool is_tag_like_flatsite_text(std::string_view line, const flatsite_text_tags &tags)
{
    // The reader compares lines without their line end, so "FLATSITE_END\r" ends a record.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    for (;;) {
        if (is_tag_flatsite_text(line, tags))
            return true;
        if (line.empty() || line.front() != '\\')
            return false;
        line.remove_prefix(1);
    }
}

int write_line_flatsite_text(FILE *out, std::string_view line, const flatsite_text_tags &tags)
{
    if (is_tag_like_flatsite_text(line, tags) && fputc('\\', out) == EOF)
        return 0;
    if (!line.empty() && fwrite(line.data(), 1, line.size(), out) != line.size())
        return 0;
    return fputc('\n', out) != EOF;
}

std::string_view unescape_line_flatsite_text(std::string_view line, const flatsite_text_tags &tags)
{
    if (!line.empty() && line.front() == '\\' && is_tag_like_flatsite_text(line.substr(1), tags))
        line.remove_prefix(1);
    return line;
}
