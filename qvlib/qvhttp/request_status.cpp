// Status texts of HTTP/1.0 and 1.1 responses: the reason phrases as the protocol spells
// them and a one-sentence description of each code.
#include "qvhttp/request.h"

namespace {

// Both lookups fall back to this one array, and the 306 row points at it as well, so the short
// text for 306 and for a code without a row is the same pointer. It has to be declared ahead of
// the table that uses its address. Unlike the short texts of the other rows, it does not begin
// with a number.
const char kUnknown[] = "Unknown Response Code";

// One row per status code. Both text members point at constant character arrays that live as long
// as the program, so a row owns nothing and copying one copies only pointers.
struct status_row {
    int32_t code;
    // Holds the code's digits as well as the reason, as in "404 Not Found", so a status line can
    // be made by putting the protocol version in front. The digits repeat the code member by hand
    // and nothing checks that the two agree.
    const char *short_text;
    const char *long_text;
};

// Fixed at compile time and never written, so lookups need no set-up and no lock. A new code needs
// just a row here, since the search takes its bounds from the array. Long sentences are split into
// adjacent literals that the compiler joins, so each piece keeps its own trailing blank. The comma
// between short and long text matters: without it the two would merge and the long text would be
// null.
constexpr status_row kStatuses[] = {
    {100, "100 Continue", "The client should continue with its request."},
    {101, "101 Switching Protocols",
     "The server understands and is willing to comply with the client's request for a change in the application "
     "protocol being used on this connection."},
    {200, "200 OK", "The request has succeeded."},
    {201, "201 Created", "The request has been fulfilled and resulted in a new resource being created."},
    {202, "202 Accepted", "The request has been accepted for processing, but the processing has not been completed."},
    {203, "203 Non-Authoritative Information",
     "The returned metainformation is not the definitive set as available from the origin server, but is gathered "
     "from a local or a third-party copy."},
    {204, "204 No Content",
     "The server has fulfilled the request but does not need to return an entity-body."},
    {205, "205 Reset Content",
     "The server has fulfilled the request and the user agent should reset the document view which caused the "
     "request to be sent."},
    {206, "206 Partial Content", "The server has fulfilled the partial GET request for the resource."},
    {300, "300 Multiple Choices",
     "The requested resource corresponds to any one of a set of representations, each with its own specific "
     "location."},
    {301, "301 Moved Permanently",
     "The requested resource has been assigned a new permanent URI and any future references to this resource "
     "should use one of the returned URIs."},
    {302, "302 Found", "The requested resource resides temporarily under a different URI."},
    {303, "303 See Other",
     "The response to the request can be found under a different URI and should be retrieved using a GET method "
     "on that resource."},
    {304, "304 Not Modified",
     "The client has performed a conditional GET request and access is allowed, but the document has not been "
     "modified."},
    {305, "305 Use Proxy", "The requested resource must be accessed through the proxy given by the Location field."},
    {306, kUnknown,
     "The 306 status code was used in a previous version of HTTP, is no longer used, and the code is reserved."},
    {307, "307 Temporary Redirect", "The requested resource resides temporarily under a different URI."},
    {400, "400 Bad Request", "The request could not be understood by the server due to malformed syntax."},
    {401, "401 Unauthorized", "The request requires user authentication."},
    {402, "402 Payment Required", "This code is reserved for future use."},
    {403, "403 Forbidden", "The server understood the request, but is refusing to fulfill it."},
    {404, "404 Not Found", "The server has not found anything matching the Request-URI."},
    {405, "405 Method Not Allowed",
     "The method specified in the Request-Line is not allowed for the resource identified by the Request-URI."},
    {406, "406 Not Acceptable",
     "The resource identified by the request is only capable of generating response entities which have content "
     "characteristics not acceptable according to the accept headers sent in the request."},
    {407, "407 Proxy Authentication Required",
     "The client must first authenticate itself with the proxy."},
    {408, "408 Request Time-out",
     "The client did not produce a request within the time that the server was prepared to wait."},
    {409, "409 Conflict", "The request could not be completed due to a conflict with the current state of the resource."},
    {410, "410 Gone",
     "The requested resource is no longer available at the server and no forwarding address is known."},
    {411, "411 Length Required", "The server refuses to accept the request without a defined Content-Length."},
    {412, "412 Precondition Failed",
     "The precondition given in one or more of the request-header fields evaluated to false when it was tested on "
     "the server."},
    {413, "413 Request Entity Too Large",
     "The server is refusing to process a request because the request entity is larger than the server is willing "
     "or able to process."},
    {414, "414 Request-URI Too Large",
     "The server is refusing to service the request because the Request-URI is longer than the server is willing "
     "to interpret."},
    {415, "415 Unsupported Media Type",
     "The server is refusing to service the request because the entity of the request is in a format not supported "
     "by the requested resource for the requested method."},
    {416, "416 Requested range not satisfiable",
     "None of the range-specifier values in the request's Range field overlap the current extent of the selected "
     "resource."},
    {417, "417 Expectation Failed",
     "The expectation given in an Expect request-header field could not be met by this server."},
    {500, "500 Internal Server Error",
     "The server encountered an unexpected condition which prevented it from fulfilling the request."},
    {501, "501 Not Implemented", "The server does not support the functionality required to fulfill the request."},
    {502, "502 Bad Gateway",
     "The server, while acting as a gateway or proxy, received an invalid response from the upstream server it "
     "accessed in attempting to fulfill the request."},
    {503, "503 Service Unavailable", "The server is unable to handle the request."},
    {504, "504 Gateway Time-out",
     "The server, while acting as a gateway or proxy, did not receive a timely response from the upstream server."},
    {505, "505 HTTP Version not supported",
     "The server does not support, or refuses to support, the HTTP protocol version that was used in the request "
     "message."},
};

// Linear search from the top: 404 matches at the 22nd of 41 rows. Rows need no sorting for this to
// work, but with two rows for one code the first would win.
const status_row *find_status(int32_t code)
{
    // Iterating by reference is essential, because the address of the row is returned; a by-value
    // loop variable would be gone once the function ends.
    for (const status_row &row : kStatuses)
        if (row.code == code)
            return &row;
    // Reached for zero, negative numbers and gaps such as 299; both callers test for this null
    // before reading a text.
    return nullptr;
}

}  // namespace

// The result is borrowed static text, never null, and must not be freed: 200 gives "200 OK", 299
// gives the unknown text.
const char *to_short_desc_http_response_code(int32_t code)
{
    const status_row *row = find_status(code);
    // For 306 the row is found, yet its short text is already the unknown text, so both branches
    // give the same answer.
    return row != nullptr ? row->short_text : kUnknown;
}

// Differs from the short lookup at 306, which has a sentence of its own here. The result is static
// text too, without the code's digits in front.
const char *to_long_desc_http_response_code(int32_t code)
{
    const status_row *row = find_status(code);
    // The null test covers the row, not the text inside it, so each row must supply a long text.
    return row != nullptr ? row->long_text : kUnknown;
}
