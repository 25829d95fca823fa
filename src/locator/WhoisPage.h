#pragma once
// The whois web page of a registry, with a located address as its query value.

#include "model/IPv4Types.h"

#include <string>

// "http://<host><path>?<key>=<address>" for a registry with a whois page (IANA's segments use ARIN's
// page), AFRINIC's RDAP address with the address as its last step; the empty text for any other code,
// so that no page is offered. The address is inserted unescaped.
std::string WhoisURL(TNicCode nic, const std::string& address);
