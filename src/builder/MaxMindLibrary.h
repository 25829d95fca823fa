#pragma once
// libmaxminddb, loaded when `build` first reads a MaxMind DB input instead of when ornavo-cli starts
// (base/SharedLibrary.h tells why). Its header gives the types only.

#include <maxminddb.h>

// The libmaxminddb functions the MaxMind DB reader calls, with their own types.
struct TMaxMindFunctions {
    decltype(&MMDB_open) Open;
    decltype(&MMDB_close) Close;
    decltype(&MMDB_strerror) Strerror;
    decltype(&MMDB_read_node) ReadNode;
    decltype(&MMDB_aget_value) GetValue; // the path as a null-terminated array
};

// The loaded library, loaded once. Raises Exception "Cannot load libmaxminddb (libmaxminddb.so.0):
// REASON" when it is missing or lacks a function.
const TMaxMindFunctions& MaxMind();
