// qvskt: TCP for every server and client of the system. The library's modules:
//   skt.h        sockets: open, accept, readiness waits, options, raw reads and writes;
//                its portable part (skt.cpp) stands on the platform part declared at its
//                end: skt_posix.cpp on POSIX systems, qvlib/platform/windows/skt_win32.cpp
//                on Windows, both over the shared Berkeley-socket code of skt_bsd.h
//   skt_frame.h  framed values (network longs, counted strings and blobs, interchange
//                integers and texts) and byte-at-a-time line readers with logs
//   bsockin.h    buffered socket input, its per-thread pool, and the line reader over a
//                string, a file or a buffered socket
// This header only maps the library: include the module headers themselves.
#pragma once
