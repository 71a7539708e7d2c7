// web_record: the record files of the web and URL-list collections, the outside text those
// kinds read. Kept apart from the collections so that the fuzz targets need nothing else.
//
// A web record is the lines "_URL:...", "_TITLE:<title>", any lines up to one beginning
// "_META:", any lines up to one beginning "_TIME:", "_LENGTH:<n>", "_CONTENT", then n bytes
// of content and "_END" (on the line the content ends in, or on the next one when that is
// empty). A URL-list record is a line "XURL=<url>" followed by its text lines.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;

// The bytes between the file's current offset and its end (0 when not known). The offset
// is kept.
uint64_t bytes_left_web_record(FILE *file);

// Reads one web record from the file's current offset into title and content (content
// NUL-ended after its n bytes). 1 when the record is whole, the file then just after its
// "_END" line; 0 when it is malformed (also at the end of the file). A "_LENGTH:" that is not
// a decimal number from 0 to the bytes left after the "_CONTENT" line is refused: 0 after
// "%s: content length \"%s\" is not within the %llu bytes left\n" is raised (code 0), and
// nothing past the file's end is read. name names the file in that message.
int read_web_record(FILE *file, const char *name, d_string *title, d_string *content);

// Reads one URL-list record from the file's current offset. first: lines are passed over
// until one begins "XURL="; else exactly one line is taken. When that line does not begin
// "XURL=" (or the file ended), url and content are empty and 1 is returned; otherwise url is
// its rest and content the following lines up to the next "XURL=" line or the end, each
// line after the first behind a "\n" so that words of two lines stay apart. *position gets
// the offset just after the last line taken (a following "XURL=" line is left for the next
// call). 0 only when memory ran out.
int read_xurl_record(FILE *file, bool first, d_string *url, d_string *content, uint64_t *position);
