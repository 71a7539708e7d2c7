// qvhttp: the HTTP client side of the system and its addresses. The library's modules:
//   headers_http.h  the ordered header fields of one message, with cached dates and length
//   cgi.h           name=value parameters of queries and form bodies, and their escaping
//   uri.h           qvuri, the parsed absolute URL: parse, render, edit, sort, resolve
//   url.h           url_http, the transport view of a target, and url_list_http
//   qvssl.h         the TLS client entry points (OpenSSL loaded at run time, verifying peer and host)
//   request.h       request and response objects, their renderings and the status texts
//   transfer.h      the two transfer engines: send a request, read the response head and body
//   transfer_read.h the reader under them, over a plain socket, a TLS client or memory
//   digest_cipher.h MD4, MD5, HMAC-MD5 and one-block DES encryption for authentication
//   authentication.h Basic, NTLM and Digest answers to challenges; the origin-keyed authorization jar
//   crc32_http.h    the standard CRC-32 of a buffer
//   http_settings.h the HTTP manager's limits: retries, time-out, delay, body size, agent, redirects
//   cookie_rules.h  domain, public-suffix, path and date rules shared by the two cookie stores
//   cookie_jar.h    the client's cookies: Set-Cookie values, cookies files, the locked jar
//   http_cookies.h  the flat cookie table offered to embedding hosts
//   robot_http.h    robots.txt Disallow rules for one agent, and URLs checked against them
//   httpd.h         a small threaded HTTP server for embedding: GET and POST parameters to a callback
//   binsite.h       an archive of a site's pages: a table of contents and chunk files of packed pages
//   http_manager.h  the crawler's client: cookies, authentication, redirects and retries per fetch
// This header only maps the library: include the module headers themselves.
#pragma once
