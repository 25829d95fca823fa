#pragma once
// libcurl, loaded when the updater first needs it instead of when ornavo-cli starts. Linked in, it brings
// some thirty libraries (TLS, Kerberos, LDAP, ...) whose loading and initialisers cost every run about
// 17 ms, the whole start-up of a one-address `locate`, while only `update` fetches anything.

#include <curl/curl.h>

// The libcurl functions the updater calls, with their own types; the library is loaded, resolved and
// globally initialised once, and cleaned up at exit.
struct TCurlFunctions {
    decltype(&curl_easy_init) EasyInit;
    decltype(&curl_easy_cleanup) EasyCleanup;
    decltype(&curl_easy_reset) EasyReset;
    decltype(&curl_easy_setopt) EasySetopt;
    decltype(&curl_easy_perform) EasyPerform;
    decltype(&curl_easy_getinfo) EasyGetinfo;
    decltype(&curl_easy_header) EasyHeader;
    decltype(&curl_easy_strerror) EasyStrerror;
    decltype(&curl_slist_append) SlistAppend;
    decltype(&curl_slist_free_all) SlistFreeAll;
    decltype(&curl_url) Url;
    decltype(&curl_url_cleanup) UrlCleanup;
    decltype(&curl_url_set) UrlSet;
    decltype(&curl_url_get) UrlGet;
    decltype(&curl_free) Free;
};

// The loaded library. Raises Exception "Cannot load libcurl (libcurl.so.4): REASON" when it is missing
// or lacks a function, and "Cannot initialise libcurl" when its global set-up fails.
const TCurlFunctions& Curl();
