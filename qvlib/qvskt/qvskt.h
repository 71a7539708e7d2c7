// qvskt: TCP for every server and client of the system. The library's modules:
//   skt.h        sockets: open, accept, readiness waits, options, raw reads and writes
//   skt_frame.h  framed values (network longs, counted strings and blobs, interchange
//                integers and texts) and byte-at-a-time line readers with logs
//   bsockin.h    buffered socket input, its per-thread pool, and the line reader over a
//                string, a file or a buffered socket
// This header only maps the library: include the module headers themselves.
#pragma once
