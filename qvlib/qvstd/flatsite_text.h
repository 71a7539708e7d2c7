// flatsite_text.h — how a document's text lines are kept apart from the boundaries and tags of
// a flat file. A text line that the reader would take, after any backslashes, for a document
// start or end line, or for a URL or type line, is written with one more leading backslash
// and read back without it, so no text can end its record early or give a record its URL.
// The event reduction and the index builder's record writers write text lines through this,
// and both flat file readers (the collection's and the index builder's) read every text line
// through it; other lines are read as they stand.
#pragma once

#include <cstdio>
#include <string_view>

// The tags a reader matches lines against: the document start and end lines whole, the URL
// and type lines by their beginning. An empty URL or type tag marks no line (it would mark
// every one, which no escape can undo); an empty start or end tag is the empty line.
struct flatsite_text_tags {
    std::string_view doc_start;
    std::string_view doc_end;
    std::string_view url_start;
    std::string_view type_start;
};

// The tags of the flat files of added documents that the index builds take.
inline constexpr flatsite_text_tags FLATSITE_UPDATE_TAGS = {"FLATSITE_START", "FLATSITE_END", "DB_DOC_URL=",
                                                           "DB_DOC_TYPE="};

// True when the line, seen as the reader sees it (trailing CR and LF removed), is some
// backslashes (none or more) followed by a start or end line or by the beginning of a URL
// or type line.
bool is_tag_like_flatsite_text(std::string_view line, const flatsite_text_tags &tags);

// Writes a text line and its line feed to out, with one more leading backslash when it is
// tag-like. 1, or 0 when the write failed.
int write_line_flatsite_text(FILE *out, std::string_view line, const flatsite_text_tags &tags);

// The text line as the document held it: one leading backslash dropped when the rest is
// tag-like (the writer added it), otherwise the line unchanged.
std::string_view unescape_line_flatsite_text(std::string_view line, const flatsite_text_tags &tags);
